// The test-data generator "データ生成ツール": a modal window that fills one table of a connection
// with generated rows, adds rows depending on the rows of a parent table, or overwrites the
// non-key columns of existing rows; the column settings panel edits each column's set type.
#pragma once

#include "fdatagen_model.h"
#include "kvforms.h"

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QEventLoop;
class QGroupBox;
class QLabel;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class TfraData;
class TfraDataGenColumn;
class TfrmObject;
class TkvComboBox;
class TkvListView;
class TkvMemo;
class TkvNumEdit;
class TkvStrEdit;

class TfrmDataGenerate : public TkvForm {
    Q_OBJECT
public:
    // Opens the window modally for the table Schema.ObjectName of AOwner's connection and returns
    // when it closes. A failed read of the table raises before anything is shown.
    static void ShowWindow(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName);
    // For tests: called with the window once it is shown and its settings are in place (the
    // window closes when the hook closes it; the modal loop runs until then).
    static std::function<void(TfrmDataGenerate *)> &ShownHook();
    // The window open now, if any.
    static TfrmDataGenerate *Current();
    ~TfrmDataGenerate() override;

    // Controls.
    QToolBar *tolCmd = nullptr;
    QAction *btnExec = nullptr, *btnTest = nullptr, *btnExit = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtName = nullptr;
    QTabWidget *pagGenerate = nullptr;
    QWidget *tabOption = nullptr, *tabLog = nullptr;
    QGroupBox *grpMethod = nullptr;
    QRadioButton *rdoNormal = nullptr, *rdoMaster = nullptr, *rdoUpdate = nullptr;
    QLabel *lblCount = nullptr, *lblMaster = nullptr, *lblCount2 = nullptr, *lblCount3 = nullptr, *lblWhere = nullptr;
    TkvNumEdit *txtCount = nullptr, *txtCountFrom = nullptr, *txtCountTo = nullptr;
    TkvComboBox *cmbMasterSchema = nullptr, *cmbMasterTable = nullptr;
    TkvMemo *txtWhere = nullptr;
    TkvListView *lstColumn = nullptr;
    TfraDataGenColumn *fraColumn = nullptr;
    TkvMemo *txtLog = nullptr;
    TfraData *fraData = nullptr;
    QStatusBar *stsDatagen = nullptr;

    // The table with every column's settings, as the window holds them.
    TGenTable &Table() { return FTable; }
    // The run settings the controls show.
    TGenRunSettings RunSettings() const;
    TGenMode Mode() const;
    // The columns of the parent table now chosen (the page of 親テーブル値 lists them).
    QStringList MasterColumns() const { return FMasterColumns; }

    // Selects the column at Index of the list (its settings are shown); -1 none.
    void SelectColumn(int Index);
    // The checks before a run: false (after the message) when one failed.
    bool InputCheck();
    // The commands. Each returns whether it ran (false: a check failed or the user declined).
    bool btnExecClick();
    bool btnTestClick();
    void btnExitClick();
    // The mode radio buttons.
    void rdoNormalClick();
    // Refills the parent table's columns.
    void cmbMasterTableSelect();
    // The column list's 設定値 and パラメータ texts of one column, from its record.
    void UpdateColumnTexts(int Index);

protected:
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void closeEvent(QCloseEvent *e) override;

private:
    TfrmDataGenerate(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName);
    void buildControls();
    void ReadColumns();
    void FormActivate();
    void applyRunSettings(const TGenRunSettings &Run);
    void cmbMasterSchemaDropDown();
    void cmbMasterTableDropDown();
    void absoluteCount(TkvNumEdit *Edit);
    void appendLog(const QString &Line);
    void runStatus(const QString &Text);
    void saveSettings();

    QPointer<TfrmObject> FOwner;
    TGenTable FTable;
    QStringList FMasterColumns;
    bool FClosed = false;
    QEventLoop *FLoop = nullptr; // the modal loop of ShowWindow
};

// Registers the window as what the table and view windows' 生成(&W) commands open.
void KvRegisterDataGenerateWindow();
