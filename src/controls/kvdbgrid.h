// Data grids over one dataset: TkvDBGridV shows one record per row, TkvDBGridH one record per
// column. Both share the model over the dataset, the list of selected records, the in-place
// editor (with its paste of tab-separated records and its delete of the selected records) and
// the selection, key, mouse and clipboard rules, written once in TkvCustomDBGrid and turned on
// their side for the record-per-column grid.
//
// The dataset is a TkvQuery. The grid reads rows through the dataset's random row access, asks
// for more rows only as far as the user scrolls, and moves the dataset's current row only when
// the user moves the current record. Lookup fields and nested datasets have no counterpart in
// PostgreSQL results and are not offered.
#pragma once

#include "kvdb.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

class QListWidget;
class TkvCustomDBGrid;

// ---------------------------------------------------------------------------------------------
// Options

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};
using TDBGridOptions = unsigned;

constexpr TDBGridOptions kDefaultDBGridOptions = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator
                                                 | dgColumnResize | dgColLines | dgRowLines | dgTabs
                                                 | dgConfirmDelete | dgCancelOnExit;

// Confirmations of Ctrl+Del.
extern const QString kDeleteRecordText;   // "レコードを削除しますか？"
extern const QString kDeleteSelectedText; // "選択されたレコードをすべて削除してよいですか？"

// ---------------------------------------------------------------------------------------------
// Unit routines

// The edit commands a data grid answers, by their keys (Ctrl+C, Ctrl+V, Ctrl+A) or by the main
// window's 編集 menu and edit tool bar: every road runs TkvCustomDBGrid::EditCommand.
// Delete is the menu's 削除 (the selected records, or the cell editor's selected text).
enum class TkvGridEditCommand { Copy, Paste, Delete, SelectAll };

// Select-all of the edit commands for a data grid or its in-place editor: unless the user is
// editing the cell's text, every record of the grid is marked and the whole field range
// selected. False for any other control, and while the cell's text is being edited (the
// editor's own select-all applies).
bool KvDBGridSelectAll(QWidget *control);

// The hexadecimal text of a blob value: the text's UTF-16 little-endian bytes (cut to count
// bytes when count >= 0), two upper-case digits per byte.
QString BlobHexText(const QString &text, int count = -1);

// One value as the grids copy it: a value holding a tab, CR, LF or double quote has its line
// breaks reduced to LF and is enclosed in double quotes with inner quotes doubled; any other value
// is copied unchanged.
QString GridClipboardValue(const QString &value);

// Splits clipboard text into records of values. Values end at a tab, records at a line feed (a
// carriage return just before it is dropped). A value that begins with a double quote is quoted:
// tabs and line breaks inside belong to it, a doubled quote stands for one, and the value ends at
// its closing quote; text between the closing quote and the next separator is kept after it. The
// text after the last line feed forms no record (callers append CR LF when the text lacks one).
QList<QStringList> ParseGridClipboard(const QString &text);

// A field's display width in characters when no column says otherwise: from its type and size,
// at most the option DataColWidthV.
int FieldDisplayWidth(const TkvField &f);

// The text the grids show for a field's value as the server wrote it: dates and times in the
// user's formats, a binary value's hexadecimal digits without the server's "\x", any other
// value as it stands. Every window that shows a result's values shows them through this.
QString KvFieldDisplayText(const TkvField &f, const QString &text);

// Sets the auto-commit switch of the dataset's connection to the option UpdateToCommit for its
// lifetime and puts the earlier state back at the end (also when an error ends the scope);
// nested scopes leave it to the outermost one.
class TkvAutoCommitScope {
public:
    explicit TkvAutoCommitScope(TkvQuery *query);
    ~TkvAutoCommitScope();
    TkvAutoCommitScope(const TkvAutoCommitScope &) = delete;
    TkvAutoCommitScope &operator=(const TkvAutoCommitScope &) = delete;

private:
    QPointer<TkvConnection> FConnection;
};

// A paste that stopped at an error: the error of the failing line and how many lines were
// written to the table before it.
class EkvPasteError : public EkvDBError {
public:
    EkvPasteError(const EkvDBError &cause, int failedLine, int written);
    int failedLine = 0; // 1-based line of the pasted text that failed
    int written = 0;    // lines written before it (lines 1 .. written)
};

// A delete of selected records that stopped at an error: the error of the record that failed,
// which record that was, and how many of the selected records were deleted before it (those
// stay deleted: committed under auto-commit, else waiting in the open transaction).
class EkvDeleteError : public EkvDBError {
public:
    EkvDeleteError(const EkvDBError &cause, int selected, int deleted, int notTried, int failedRecord,
                   const QString &failedKey, bool uncommitted);
    int selected = 0;     // records selected for the delete
    int deleted = 0;      // records deleted before the failure
    int notTried = 0;     // selected records the delete did not come to
    int failedRecord = 0; // 1-based record number of the failed record in the grid
    QString failedKey;    // its key values ("id=3"), empty for a result without a key
};

// ---------------------------------------------------------------------------------------------
// Model over the dataset

// Table model over a TkvQuery: records and fields, or (transposed) fields and records. Reads
// values through the dataset's random row access and follows its notifications; rows come in as
// the view asks for them (canFetchMore / fetchMore on the record axis of an untransposed model).
class TkvDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TkvDBGridModel(TkvQuery *query, bool transposed, QObject *parent = nullptr);

    TkvQuery *DataSet() const { return FQuery; }
    bool Transposed() const { return FTransposed; }
    int RecordCount() const { return FRecords; } // rows the views know of
    int FieldCount() const { return FFields; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // How a grid shows one column (a field row of the record-per-column grid): defaults until a
    // value is assigned. A stored column was defined explicitly (RebuildColumns) and finds its
    // field by name; the others follow the data set's fields.
    struct FieldLook {
        QString fieldName;      // the field shown
        bool stored = false;
        QString title;          // empty: the field's name
        int alignment = -1;     // Qt::Alignment, -1: numbers right, other values left
        QColor color;           // invalid: the grid's colour
        bool readOnly = false;
        int buttonStyle = 0;    // TColumnButtonStyle
        bool fontAssigned = false;
        QFont font;             // when assigned: the column's own font
        QStringList pickList;   // values offered by the drop-down of the in-place editor
        int dropDownRows = 7;   // rows the drop-down shows at once
        QPointer<QMenu> popupMenu; // shown by a right click on the column's cells and title
        int width = -1;         // pixels, -1: from the display width
        int displayWidth = 0;   // characters, 0: the field's own width
        bool visible = true;
        bool operator==(const FieldLook &) const = default;
    };
    const FieldLook &Look(int field) const;
    void SetLook(int field, const FieldLook &look);
    void ResetLooks();
    // Columns defined explicitly: one stored column per field of the data set, in field order.
    void RebuildColumns();
    // Back to columns that follow the data set's fields.
    void DefaultColumns();
    // Finds the fields of the columns again (after a stored column changed its field).
    void Remap();
    bool Customized() const { return !FLooks.empty() && FLooks.front().stored; }
    // The data set's field index of a grid column, -1 when its field is missing.
    int DataField(int field) const
    {
        return field >= 0 && field < int(FMap.size()) ? FMap[size_t(field)] : -1;
    }
    // Moves a column (its look and its field) from one position to another.
    void MoveColumn(int from, int to);

    // Fetches the next step of rows whatever the orientation (the record-per-column grid asks
    // for more when its last record column comes into view).
    void FetchMoreRecords();
    // The text a cell shows.
    QString DisplayText(int record, int field) const;
    // While no view of the model is shown, the rows fetched meanwhile are told to the views in
    // one step when they show again, not one step per fetch: a view's header keeps an entry per
    // row, which for a large result costs time and memory a hidden grid does not need.
    void SetDeferred(bool on);

private:
    bool connectionWaits() const;
    void reset();
    void onFetched(int first, int count);
    void onInserted(int row);
    void onDeleted(int row);
    void onChanged(int row);
    void buildMap();

    QPointer<TkvQuery> FQuery;
    bool FTransposed;
    int FRecords = 0;
    int FFields = 0;
    bool FDeferred = false;
    bool FBehind = false; // deferred, with rows fetched that the views do not know of yet
    std::vector<FieldLook> FLooks;
    std::vector<int> FMap; // grid column -> data set field
};

// ---------------------------------------------------------------------------------------------
// Selected records

// The selected records of a grid, as bookmarks kept in the dataset's row order.
class TBookmarkList {
public:
    explicit TBookmarkList(TkvCustomDBGrid *grid);

    int Count() const { return int(FList.size()); }
    TkvBookmark GetItem(int index) const { return FList.at(index); }
    bool Contains(TkvBookmark b) const { return FSet.contains(b); }
    // Whether the current record is selected; raises when the dataset is closed.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    void SetSelected(TkvBookmark b, bool value);
    // Finds a bookmark: true when present; index receives its place (or its insertion place).
    bool Find(TkvBookmark b, int &index) const;
    int IndexOf(TkvBookmark b) const; // -1 when absent
    void Clear();
    // Deletes the selected records from the dataset, last to first, each leaving the list.
    void Delete();
    // Drops bookmarks whose record is gone; true when something was dropped.
    bool Refresh();
    // The link's active state changed: the list is emptied.
    void LinkActive(bool active);

private:
    TkvQuery *dataSet() const;
    void checkActive() const;
    void changed();

    TkvCustomDBGrid *FGrid;
    QList<TkvBookmark> FList;
    QSet<TkvBookmark> FSet;
    bool FLinkActive = false;
};

// ---------------------------------------------------------------------------------------------
// Column and field-row models

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

// One column of the record-per-row grid (or field row of the record-per-column grid), made by
// the grid from the data set's field of the same position. A handle: it reads and writes the
// grid's own record of how the field is shown.
class TColumn {
public:
    TColumn(TkvCustomDBGrid *grid, int index) : FGrid(grid), FIndex(index) {}
    int Index() const { return FIndex; }
    QString FieldName() const;
    QString TitleCaption() const; // the assigned caption, else the field's name
    void SetTitleCaption(const QString &caption);
    int Width() const; // pixels; -1 for a field row, which has no width of its own
    void SetWidth(int width);
    bool Visible() const;
    void SetVisible(bool visible);
    bool ReadOnly() const; // assigned, or the grid's or the field's
    void SetReadOnly(bool value);
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment a);
    QColor Color() const; // assigned, or the grid's base colour
    bool HasColor() const; // a colour of its own is assigned
    void SetColor(const QColor &c);
    TColumnButtonStyle ButtonStyle() const;
    void SetButtonStyle(TColumnButtonStyle style);
    QFont Font() const; // assigned, or the grid's font
    void SetFont(const QFont &font);
    QStringList PickList() const;
    void SetPickList(const QStringList &items);
    int DropDownRows() const;
    void SetDropDownRows(int rows);
    QMenu *PopupMenu() const;
    void SetPopupMenu(QMenu *menu);
    // The field's display width in characters: the width a user's resize wrote back, else the
    // field's own.
    int DisplayWidth() const;
    int DefaultWidth() const; // pixels, from the display width in the column's font
    int FieldIndex() const;   // the data set's field shown, -1 when missing
    bool Stored() const;
    // Copies the field name, every assigned value, title, drop-down rows, button style, pick
    // list, popup menu and visibility of another column.
    void Assign(const TColumn &source);
    void RestoreDefaults(); // drops every assigned value

private:
    TkvDBGridModel::FieldLook look() const;
    void setLook(const TkvDBGridModel::FieldLook &l);
    TkvCustomDBGrid *FGrid;
    int FIndex;
};

enum TDBGridColumnsState { csDefault, csCustomized };

// The columns of a grid: one per field of the data set, in field order, until columns are
// stored (RebuildColumns); stored columns keep their order and find their fields by name.
class TDBGridColumns {
public:
    explicit TDBGridColumns(TkvCustomDBGrid *grid) : FGrid(grid) {}
    int Count() const;
    TColumn Items(int index) const { return TColumn(FGrid, index); }
    TColumn operator[](int index) const { return Items(index); }
    void RestoreDefaults(); // every column back to its defaults
    TDBGridColumnsState State() const;
    void SetState(TDBGridColumnsState state); // csCustomized rebuilds, csDefault follows the fields
    // One stored column per field of the data set.
    void RebuildColumns();
    // Moves a column as a title drag does (raises the grid's column-moved hook).
    void Move(int from, int to);
    void RebuildRows() { RebuildColumns(); }

private:
    TkvCustomDBGrid *FGrid;
};

// The field rows of the record-per-column grid are the same model turned on its side.
using TRow = TColumn;
using TDBGridRows = TDBGridColumns;

// ---------------------------------------------------------------------------------------------
// Cell painting

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using TGridDrawState = unsigned;

// What a drawing hook paints with: the painter, clipped to the cell, and the colours and font the
// grid chose for the cell (highlight colours for a selected cell). A hook changes them and calls
// the grid's default drawing, or paints the cell itself.
struct TkvGridCanvas {
    QPainter *Painter = nullptr;
    QColor BrushColor;
    QColor FontColor;
    QFont Font;
    int Record = -1; // the record being painted
    void FillRect(const QRect &r) const;
    // Text with its top-left corner at (x, y), in the font and font colour.
    void TextOut(int x, int y, const QString &text) const;
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
};

// OnDrawColumnCell / OnDrawRowCell: the cell of data column (data row) dataCol.
using TDrawColumnCellEvent =
    std::function<void(TkvGridCanvas &canvas, const QRect &rect, int dataCol, TColumn column, TGridDrawState state)>;
// OnDrawDataCell: the cell of a data set field (default columns only).
using TDrawDataCellEvent = std::function<void(TkvGridCanvas &canvas, const QRect &rect, int field, TGridDrawState state)>;
// OnColumnMoved / OnRowMoved: data-column (data-row) indexes.
using TMovedEvent = std::function<void(int fromIndex, int toIndex)>;

// ---------------------------------------------------------------------------------------------
// In-place editor

class TDBGridInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBGridInplaceEdit(TkvCustomDBGrid *grid);

    // The edit commands of the grid (TkvCustomDBGrid::EditCommand).
    void PasteFromClipboard(); // tab-separated text as new records, else plain text
    // Deletes the selected records without asking, else (and while the user edits the cell's
    // text) the editor's selected text.
    void ClearSelected();
    // Pastes the given text as new records (what the clipboard paste does with tab or CR LF).
    // Returns the number of records written; raises EkvPasteError when a line fails.
    int PasteRecords(QString text);
    // The ellipsis button of a column whose button style asks for one (also pressed by Ctrl+Enter).
    QAction *EllipsisButton() const { return FEllipsis; }
    // The drop-down button of a column with a pick list.
    QAction *DropDownButton() const { return FDropDown; }
    // The pick list's drop-down: opened by its button, Alt+Down or F4; Enter, a click or the key
    // that opened it takes the value, Escape closes it without.
    void DropDown();
    void CloseUp(bool accept);
    bool ListVisible() const;
    QListWidget *PickListBox() const { return FList; }
    TkvCustomDBGrid *Grid() const { return FGrid; }
    // Shows a value too wide for the editor from its start, where its significant characters
    // stand (a line edit shows the part around its caret), with a mark at the end saying that
    // more follows, until the user moves the caret or types. AppendOnTyping: the caret belongs
    // at the end (a value offered for appending) and goes there with the first key that edits.
    void ShowFromStart(bool AppendOnTyping);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool eventFilter(QObject *o, QEvent *e) override;
    TkvCustomDBGrid *FGrid;
    QAction *FEllipsis = nullptr;
    QAction *FDropDown = nullptr;
    QListWidget *FList = nullptr;
    bool FFromStart = false;      // the value shows from its start (ShowFromStart)
    bool FAppendOnTyping = false; // the first key that edits goes to the end first
};

// ---------------------------------------------------------------------------------------------
// Grids

class TkvDBGridIndicator;

// What the two grids share. "Record" is a row of the dataset; "field" a field position (data
// column of TkvDBGridV, data row of TkvDBGridH).
class TkvCustomDBGrid : public QTableView {
    Q_OBJECT
public:
    ~TkvCustomDBGrid() override;

    void SetDataSet(TkvQuery *query);
    TkvQuery *DataSet() const { return FQuery; }
    TkvDBGridModel *Model() const { return FModel; }
    bool LinkActive() const { return FQuery && FQuery->Active(); }

    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }

    int FieldCount() const;     // fields shown
    int SelectedIndex() const { return FCurField; } // the current field position
    void SetSelectedIndex(int field);
    int CurrentRecord() const;  // the dataset's current row, -1 when none
    TDBGridInplaceEdit *InplaceEditor() const { return FEditor; }
    bool EditorMode() const;
    void SetEditorMode(bool on);
    // The user is editing the current cell: typed into its editor, pressed F2 or double-clicked
    // into it. The editor merely standing on the cell (as it always does, a click on the cell
    // landing in it) is not editing; a move to another cell or Escape ends the editing.
    bool EditingCell() const;
    QPoint SelectedCell() const { return FSelectedCell; } // x: field (-1 indicator), y: record (-1 title)

    // Selection: the selected records and the range of fields (or all of them).
    TBookmarkList &Bookmarks() { return *FBookmarks; }
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    void SetSelRange(int start, int end) { FSelStart = start; FSelEnd = end; viewport()->update(); }
    bool AllSelected() const { return FAllSelected; }
    void ClearSelection();
    // Select all of the edit commands: every record marked, the whole field range.
    void SelectAllRecords();

    // The grid a control belongs to: the grid itself or its cell editor; null for any other.
    static TkvCustomDBGrid *Of(QWidget *control);
    // Runs an edit command as its key runs it, wherever the focus stands in the grid: while the
    // user edits the cell's text (EditingCell) the text commands are the cell editor's own,
    // otherwise the grid's: copy the selected records (or the current value), paste tab-separated
    // text as new records, delete the selected records, mark every record. A failure is said.
    void EditCommand(TkvGridEditCommand command);
    // Whether the command can do anything now (the main window's enabling rules); changes nothing.
    bool CanEditCommand(TkvGridEditCommand command) const;
    // The keys of the edit commands (Ctrl+C, Ctrl+V, Ctrl+A), pressed in the grid or its cell
    // editor: runs the command and returns true; false for any other key.
    bool EditKey(QKeyEvent *e);
    bool IsCellHighlighted(int record, int field) const;

    // Handles a key press as the grid does (with the auto-commit switch).
    void KeyDown(int key, Qt::KeyboardModifiers mods);
    // WM_COPY: the selection (or the current field's value) to the clipboard.
    void CopyToClipboard();
    // The clipboard text the copy would produce.
    QString SelectionText() const;
    // The edit text of a field of the current record, as the in-place editor shows it.
    QString EditText(int field) const;
    // The current cell can be modified; puts the dataset into edit state when it can (on a data
    // set without records that begins one).
    bool CanEditModify();
    // The data set has no record yet and takes new ones: the editor stands where the first one
    // will be, and typing or pasting there begins it.
    bool StartsRecord() const;
    // A control of the grid's owner that edits the current cell in the grid's place (a date
    // picker over the cell): the focus going there does not leave the record.
    void SetCellEditor(QWidget *Editor) { FCellEditor = Editor; }
    // Whether the focus moving to the widget keeps the current record: the grid, its editor, the
    // owner's cell editor, or a modal window in front.
    bool FocusStaysWithCell(QWidget *to) const;
    // The rectangle of a cell in the viewport; for record -1 of a data set without records (see
    // StartsRecord), the place of its first record.
    QRect CellRect(int record, int field) const;
    // Whether a field can be edited in the grid at all (without touching the dataset).
    bool FieldEditable(int field) const;
    // Writes the editor's pending text to the field.
    void UpdateData();
    // Whether the editor holds text typed and not yet written to the field.
    bool EditorTextPending() const { return FModified; }
    // Drops the editor's pending text: the editor shows the field's value again.
    void DropEditorText();
    // The indicator image of a record: -1 none, else 0 arrow, 1 edit, 2 insert, 3 dot, 4 multi-arrow.
    int IndicatorImage(int record) const;

    // Width shared by every record column of the record-per-column grid, and the pixel width of
    // data columns of the record-per-row grid when no field says otherwise.
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int w);

    TDBGridColumns &FieldColumns() { return FColumns; }
    // The data set's field index shown by a grid column (-1 when its field is missing).
    int DataField(int field) const { return FModel ? FModel->DataField(field) : -1; }
    // Moves a column (record-per-column grid: a field row) as a title drag does.
    void MoveColumn(int from, int to);

    // Painting. With DefaultDrawing the grid writes each cell's text itself before the hooks run.
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value) { FDefaultDrawing = value; viewport()->update(); }
    TDrawDataCellEvent OnDrawDataCell;
    TDrawColumnCellEvent OnDrawColumnCell;
    TMovedEvent OnColumnMoved;
    // Fills the cell in the canvas's brush colour and writes its display text 2 pixels in, with
    // the column's alignment, in the canvas's font and font colour. A text wider than the cell is
    // cut at its end with an ellipsis and starts at the cell's left.
    void DefaultDrawColumnCell(TkvGridCanvas &canvas, const QRect &rect, int dataCol, TColumn column,
                               TGridDrawState state);
    void DefaultDrawDataCell(TkvGridCanvas &canvas, const QRect &rect, int field, TGridDrawState state);
    // The text a cell shows.
    QString CellText(int record, int field) const;
    // Paints one data cell as the view does (colours, default text, hooks, focus rectangle).
    void PaintCell(QPainter *painter, const QRect &rect, int record, int field);
    // Whether the in-place editor leaves select-all to the grid: no editor shown, or no text
    // selected and the caret after the last character.
    bool SelectAllGoesToGrid() const;

Q_SIGNALS:
    void editButtonClick();
    void cellClick(int field);
    void titleClick(int field);
    void dblClick();
    void colEnter();
    void colExit();
    void columnMoved(int fromIndex, int toIndex);

protected:
    TkvCustomDBGrid(bool byColumn, QWidget *parent);

    // Orientation: where a record and a field sit in the view.
    QModelIndex cellIndex(int record, int field) const;
    int recordOf(const QModelIndex &index) const;
    int fieldOf(const QModelIndex &index) const;
    bool isHiddenField(int field) const;
    bool isTabStop(int field) const;
    int visibleRecordCount() const;
    int firstVisibleRecord() const;

    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *e) override;
public:
    void setVisible(bool visible) override;
protected:
    bool event(QEvent *e) override;
    bool focusNextPrevChild(bool next) override;

    virtual void layoutGrid();
    void checkFetchMore();

private:
    friend class TkvDBGridIndicator;
    friend class TDBGridInplaceEdit;
    friend class TColumn;
    friend class TDBGridColumns;
    friend bool KvDBGridSelectAll(QWidget *control);

    void dataSetChanged();
    void titleMoved(int logical, int oldVisual, int newVisual);
    void sectionResizedByUser(int section, int oldSize, int newSize);
    void applyColumnLayout();
    void dataSetScrolled();
    void stateChanged();
    void syncCurrent();
    void scrollToField(int field);
    void moveField(int target, int direction);
    void priorRecord(bool select);
    void nextRecord(bool select);
    void doSelection(bool select, int direction);
    void moveToRecord(int record);
    void tabKey(bool forward);
    void deleteKey();
    void resetLink();
    void pressCell(int record, int field, Qt::MouseButton button, Qt::KeyboardModifiers mods, bool onIndicator);
    void indicatorPress(int record, QMouseEvent *e);
    void showEditor();
    void hideEditor();
    void hideEditorWidget();
    void placeEditor();
    void loadEditor();
    void editorTextEdited(const QString &text);
    bool canModifyDataSet() const;
    void setFieldText(int field, const QString &text);
    void setDataFieldText(int dataField, const QString &text);
    void leaveGrid();
    bool confirmDelete(const QString &text);
    static void reportError(const QString &text);
    static void reportError(const EkvDBError &e);
    template <class F> void guarded(F f)
    {
        try {
            f();
        } catch (const EkvAbort &) {
        } catch (const EkvDBError &e) {
            reportError(e);
        } catch (const std::exception &e) {
            reportError(QString::fromLocal8Bit(e.what()));
        }
    }

    bool FByColumn;
    QPointer<TkvQuery> FQuery;
    TkvDBGridModel *FModel = nullptr;
    TkvDBGridIndicator *FIndicator = nullptr;
    TDBGridInplaceEdit *FEditor = nullptr;
    TBookmarkList *FBookmarks = nullptr;
    TDBGridOptions FOptions = kDefaultDBGridOptions;
    bool FReadOnly = false;
    int FCurField = 0;
    int FSelStart = 0, FSelEnd = 0;
    bool FAllSelected = false; // this grid's own all-fields state
    bool FSelecting = false;
    TkvBookmark FSelectionAnchor = 0;
    bool FEditorShown = false;
    bool FEditorMode = false;
    bool FModified = false; // the editor holds text not yet written to the field
    bool FCellEditing = false; // the user edits the current cell (F2, a double click into the editor, typing)
    // The editor holds the value of a record merely moved to (keys, the navigator): shown
    // unselected with the caret at its end, so typing never overwrites a value the user did not
    // choose to edit. A cell chosen by a click, a field move or typing into the hidden editor
    // offers its value selected instead.
    bool FEditorOffered = false;
    int FEditorRecord = -1; // the record the editor was last loaded for
    QString FEditText;
    Qt::KeyboardModifiers FMods = Qt::NoModifier; // of the key or press being handled
    bool FTabDown = false;
    bool FInColExit = false;
    int FSyncing = 0;
    QPoint FSelectedCell{-1, -1};
    int FDefaultColWidth = 64;
    TDBGridColumns FColumns{this};
    bool FWasActive = false;
    bool FFetching = false;
    bool FForwarding = false;
    bool FDefaultDrawing = true;
    QPointer<QWidget> FCellEditor;
};

// One record per row: fields are columns, the indicator is the left header.
class TkvDBGridV : public TkvCustomDBGrid {
    Q_OBJECT
public:
    explicit TkvDBGridV(QWidget *parent = nullptr);

    TDBGridColumns &Columns() { return FieldColumns(); }
    TBookmarkList &SelectedRows() { return Bookmarks(); }
    int ColStart() const { return SelStart(); }
    int ColEnd() const { return SelEnd(); }
    void SetColStart(int v) { SetSelRange(v, SelEnd()); }
    void SetColEnd(int v) { SetSelRange(SelStart(), v); }
    bool AllColumnsSelected() const { return AllSelected(); }

protected:
    void layoutGrid() override;
};

// One record per column: fields are rows, the indicator is the top header and field captions
// are the title column.
class TkvDBGridH : public TkvCustomDBGrid {
    Q_OBJECT
public:
    explicit TkvDBGridH(QWidget *parent = nullptr);

    TDBGridRows &Rows() { return FieldColumns(); }
    TBookmarkList &SelectedCols() { return Bookmarks(); }
    int RowStart() const { return SelStart(); }
    int RowEnd() const { return SelEnd(); }
    void SetRowStart(int v) { SetSelRange(v, SelEnd()); }
    void SetRowEnd(int v) { SetSelRange(SelStart(), v); }
    bool AllRowsSelected() const { return AllSelected(); }
    int GetColWidth(int i) const { return columnWidth(i); }
    // The record-per-column grid's names of the shared hooks.
    TDrawColumnCellEvent &OnDrawRowCell = OnDrawColumnCell;
    TMovedEvent &OnRowMoved = OnColumnMoved;
    void DefaultDrawRowCell(TkvGridCanvas &canvas, const QRect &rect, int dataRow, TRow row, TGridDrawState state)
    {
        DefaultDrawColumnCell(canvas, rect, dataRow, row, state);
    }

protected:
    void layoutGrid() override;
};
