// "レポート定義": the editor of the spreadsheet report definitions, one KVDOC file
// "xlsdef/<name>.def" in the data folder per definition (template workbook, detail rows, output
// type, report kind and the cells of the header and detail items), which the report menus and
// the report writers of the connection, table and view windows read.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QTabBar;
class QToolBar;
class QToolButton;
class TkvNumEdit;
class TkvStrEdit;
class TkvStringGrid;

class TfrmXLSSetup : public QDialog {
    Q_OBJECT
public:
    // The row commands of each grid, in the order of its small tool bar.
    enum TRowAction { raAdd, raDelete, raUp, raDown };

    // Shows the editor modally; the main window rebuilds its report menus afterwards.
    static void ShowWindow();
    // The editor's caller: the main window's command "レポート定義の登録(&R)".
    static void Register();
    // Test seam: called in place of the modal run.
    static std::function<void(TfrmXLSSetup *)> &ExecHook();

    explicit TfrmXLSSetup(QWidget *parent = nullptr);

    QToolBar *tolReport = nullptr;
    QAction *actOk = nullptr, *actAdd = nullptr, *actDelete = nullptr, *actRefresh = nullptr, *actExit = nullptr;
    QTabBar *tabReport = nullptr;
    TkvStrEdit *txtName = nullptr;
    TkvStrEdit *txtXlsFile = nullptr;
    QToolButton *btnXLSFile = nullptr;
    TkvNumEdit *txtBodyTop = nullptr, *txtBodyCount = nullptr;
    QComboBox *cmbDataType = nullptr;
    QGroupBox *grpOutputType = nullptr;
    QButtonGroup *rdoOutputType = nullptr; // 0 別ファイル, 1 別シート
    // The header grid, detail grid 1 and detail grid 2, with their row commands.
    TkvStringGrid *grdHeaderCol = nullptr, *grdBodyCol1 = nullptr, *grdBodyCol2 = nullptr;
    std::array<std::array<QAction *, 4>, 3> actRow{};

    std::array<TkvStringGrid *, 3> Grids() const { return {grdHeaderCol, grdBodyCol1, grdBodyCol2}; }

    // One tab per definition file; the first one loaded.
    void ListDefinitions();
    // The definition of the selected tab into the controls (empty controls for a new tab).
    void LoadDefinitions();
    // Checks and writes the definition shown; false when a check failed or the user declined.
    bool SaveDefinitions();
    // The checks of saving, with the message shown and the focus on the offending control.
    bool CheckDefinition();

    void actOkExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void actRowExecute(int Grid, TRowAction Action);
    // The enabling rules of the tool bar and of the row commands.
    void UpdateActions();
    // A kind picked (also while loading): a different kind empties the grids and proposes a name.
    void cmbDataTypeSelect(int Index);
    // The items the item column of a grid offers for the kind selected.
    QStringList PickList(int Grid) const;

    bool Changed() const { return FChanged; }
    QString LoadedName() const { return FLoadedName; }

protected:
    // Closing (終了, Escape, the frame's button) asks about unsaved changes first.
    void reject() override;

private:
    void setChanged();
    // Writes any open cell editor into its cell.
    void commitCellEdits();
    // Asks "情報が変更されています。保存しますか？" when there are unsaved changes: IDYES (saved),
    // IDNO, or IDCANCEL (also when Yes failed to save).
    int askSave();
    void tabReportChange(int Index);
    void selectTab(int Index);
    void gridSetEditText(TkvStringGrid *Grid, int ARow, const QString &Value);
    void readLayout();
    void writeLayout() const;

    bool FChanged = false;
    bool FLoading = false;
    int FShownTab = -1;
    int FKind = -1;
    QString FLoadedName;
};
