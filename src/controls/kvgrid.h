// The editable table of the definition windows (columns, constraint and index columns, storage
// parameters, test-data settings, report definitions).
//
// Cells are addressed as (ACol, ARow) with the fixed header row as row 0 (FixedRows 1, the
// default) — the first data row is row 1. Each column has an edit style; the grid has one of
// three keyboard modes for Enter; like the input controls it keeps a snapshot taken by Save,
// against which windows ask what the user changed, row by row, column by column or cell by cell.
#pragma once

#include <QLineEdit>
#include <QTableWidget>
#include <QVariant>
#include <functional>

class QAction;
class QListWidget;
class QPainter;
class QDropEvent;
class TkvStringGrid;

enum TkvGridEditStyle { geSimple, geEllipsis, gePickList, geDropList, geCheckBox, geViewCheckBox };
enum TkvGridEditorMode { geAccess, geExcel, geNormal };

// The grid's in-place editor: commits edits, completes pick-list entries as the user types and
// forwards its events to the grid.
class TkvInplaceEditor : public QLineEdit {
    Q_OBJECT
public:
    TkvInplaceEditor(TkvStringGrid *Grid, TkvGridEditStyle Style, int ACol, int ARow,
                     QWidget *parent);

    TkvGridEditStyle Style() const { return FStyle; }
    int Col() const { return FCol; }
    int Row() const { return FRow; }
    // Writes the editor's text into its cell through the grid's edit-text path when it differs.
    void InputComplite();
    // Opens and closes the drop-down list of a pick-list column.
    void DropDown();
    void CloseUp(bool Accept);
    bool ListVisible() const;
    // The pick list as the grid's window supplies it, and the other spellings it takes.
    QStringList PickList() const;
    QStringList PickListAliases() const;
    // Presses the ellipsis button of a text-with-button cell (Ctrl+Enter presses it too).
    void EditButtonClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    TkvStringGrid *FGrid;
    TkvGridEditStyle FStyle;
    int FCol, FRow;
    QListWidget *FList = nullptr;
    QAction *FButton = nullptr; // the ellipsis button of a text-with-button cell
};

class TkvStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TkvStringGrid(QWidget *parent = nullptr);
    ~TkvStringGrid() override;

    // Size and addressing (fixed header row included in RowCount).
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int Value);
    int RowCount() const { return rowCount() + FFixedRows; }
    void SetRowCount(int Value);
    int ColCount() const { return columnCount(); }
    void SetColCount(int Value);
    int Row() const;
    int Col() const;
    void SetRow(int ARow);
    void SetCol(int ACol);
    void SetCurrentCell(int ACol, int ARow);

    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &Value);
    QVariant Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, const QVariant &Value);
    QStringList Rows(int ARow) const;
    // The texts of row 0.
    QStringList Header() const { return Rows(0); }
    void SetHeader(const QStringList &Texts);

    TkvGridEditStyle GetEditStyles(int Index) const;
    void SetEditStyles(int Index, TkvGridEditStyle Value);
    TkvGridEditorMode GridMode() const { return FGridMode; }
    void SetGridMode(TkvGridEditorMode Value);
    bool FlatCheckBox() const { return FFlatCheckBox; }
    void SetFlatCheckBox(bool Value);

    bool GetChecked(int ACol, int ARow) const;
    void SetChecked(int ACol, int ARow, bool Value);
    void DrawCheck(QPainter *Painter, int ACol, int ARow, const QRect &R, bool AEnabled) const;

    // The edit-text path: OnBeforeSetEditText, the cell's new text, OnSetEditText.
    void SetEditText(int ACol, int ARow, const QString &Value);

    void Clear();
    void MoveRow(int FromIndex, int ToIndex);
    void InsertRow(int Index);
    void DeleteRow(int Index);
    void InsertCol(int Index);

    // Snapshot and changes.
    void Save();
    int SaveRowCount() const { return FSaveRowCount; }
    QString GetSaveCells(int ACol, int ARow) const;
    QStringList GetSaveRows(int ARow) const;
    QStringList GetSaveCols(int ACol) const;
    bool IsChanged() const;
    bool GetIsChangedRow(int ARow) const;
    bool GetIsChangedCol(int ACol) const;
    bool GetIsChangedCell(int ACol, int ARow) const;
    bool GetIsNull(int ACol, int ARow) const;
    bool IsNull(int ACol, int ARow) const { return GetIsNull(ACol, ARow); }

    // The main window's copy request: the current cell's text when no cell is being edited.
    Q_INVOKABLE void WMCopy();

    // The open in-place editor, if any.
    TkvInplaceEditor *InplaceEditor() const;

    // Events.
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, TkvInplaceEditor *Editor)> OnShowEditor;
    std::function<void(int ACol, int ARow, QStringList &Items)> OnGetPickListitems;
    // Other spellings a pick-list cell takes for what its entries name (the server's own names of
    // the types a type list shows by their display names). One typed whole stays as typed, as an
    // entry typed whole does; they are never offered nor completed to.
    std::function<void(int ACol, int ARow, QStringList &Names)> OnGetPickListAliases;
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, int Index)> OnSelectListItems;
    std::function<void(TkvStringGrid *Sender)> OnEditButtonClick;
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, const QString &Value)> OnBeforeSetEditText;
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, const QString &Value)> OnSetEditText;
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, bool &CanSelect)> OnSelectCell;
    // Drag and drop onto the grid or its editor: X and Y in the grid's data area; Source is the
    // widget the drag started in (null from another program). Without OnDragOver nothing is
    // accepted.
    std::function<void(TkvStringGrid *Sender, QObject *Source, int X, int Y, bool &Accept)> OnDragOver;
    std::function<void(TkvStringGrid *Sender, QObject *Source, int X, int Y)> OnDragDrop;
    // Handles a drag event that reached the grid's data area or its editor (Pos in the data area).
    bool DragEvent(QDropEvent *e, const QPoint &Pos);
    // Raised for every data cell after the grid drew it, the painter clipped to the cell.
    std::function<void(TkvStringGrid *Sender, int ACol, int ARow, QPainter *Painter, const QRect &Rect, bool Selected)>
        OnDrawCell;

    // Used by the in-place editor: Enter and the arrow keys it hands on.
    void EditorEnter(bool Shift);
    void EditorMoveCol(int Delta);

    // The rows are read anew: an open editor goes without writing its text, which belonged to
    // the rows before.
    void reset() override;

protected:
    // An editor on a row that goes is closed without writing its text first, the focus back on
    // the grid (Qt would only hide it, and the focus moving on from it would commit it).
    void rowsAboutToBeRemoved(const QModelIndex &Parent, int Start, int End) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    QTableWidgetItem *CellItem(int ACol, int ARow, bool Create);
    bool IsCheckColumn(int ACol) const;
    void ToggleCurrentCheck();
    void ShowAccessEditor();
    // Closes the open editor (when it stands on the model rows First..Last, if given) without
    // writing its text.
    void DiscardEditor(int First = -1, int Last = -1);
    static QString RowText(const QStringList &Cells);

    int FFixedRows = 1;
    TkvGridEditorMode FGridMode = geNormal;
    int FSaveRowCount = 0;
    QList<QStringList> FSaveRows;
    QList<TkvGridEditStyle> FEditStyles;
    bool FFlatCheckBox = false;
    bool FSelecting = false;
    bool FForwardingKey = false; // a character is being handed to the open editor
};

// Fills many cells of a grid at once (a load, not an edit): while it lives, the grid's model
// keeps its per-cell signals to itself, and at its end the view hears once that every cell may
// have changed. Change the row and column counts before making it: those must reach the view.
class TkvGridFill {
public:
    explicit TkvGridFill(TkvStringGrid *Grid);
    ~TkvGridFill();
    TkvGridFill(const TkvGridFill &) = delete;
    TkvGridFill &operator=(const TkvGridFill &) = delete;

private:
    TkvStringGrid *FGrid;
    bool FWasBlocked;
};
