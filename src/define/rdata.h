// The data frame: one SELECT of the owner window shown in a record-per-row or a record-per-column
// grid, with sorting by column, the row limit of the owner's row-count box, record navigation,
// editing through the dataset's own row editing (insert, delete of several records, copy and
// paste of records), the cell editors, the aggregate commands and the column widths kept per
// table. Its output to a spreadsheet file and to the clipboard lives in rdata_output.cpp.
//
// The frame holds no connection of its own: its query is bound to the owner window's connection
// (a TkvForm rebinds it with the window's), or, for owners that are not TkvForm windows, to the
// connection given with SetConnection.
#pragma once

#include "kvdb.h"
#include "kvdbgrid.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;

// The kind of window that embeds the frame, from its object name.
enum TDataOwnerKind { okOther, okTable, okView, okMView, okSQL };

// Texts of the frame that tests and owners compare with.
extern const QString kDataReadOnlyText;     // "この結果セットには書き込み出来ません。"
extern const QString kDataDeleteText;       // "レコードを削除しますか？"
extern const QString kDataAggregateError;   // "集計情報を求めることができません。"
extern const QString kDataNoRecords;        // "レコードがありません"

// What a statement needs before a clause is appended: the text without the ";" that ends the
// statement (only one outside quotes and comments, followed by nothing but blanks and comments),
// and ending with a line break.
QString DataStatementBody(const QString &SQL);
// Whether the statement holds ORDER BY outside quotes and comments (any case).
bool DataHasOrderBy(const QString &SQL);
// The number of items of the select list (commas at the outer level between SELECT and the
// FROM of the same level); 0 when the text is not a SELECT.
int DataSelectListCount(const QString &SQL);
// The statement as the sort runs it: the body and "ORDER BY n [DESC]" unless it has its own
// ORDER BY (then unchanged); a statement with its own LIMIT, OFFSET or FETCH is ordered as a
// subquery.
QString DataSortedStatement(const QString &SQL, const QString &Sort, bool Desc);

// Whether a column of this type holds numbers (integers, floating point, numeric, oid).
bool DataIsNumberType(unsigned TypeOid);
// How the record-per-column grid places a field's text by the option DataShowMode: 0 (standard)
// numbers right and the rest left, 1 every field left, 2 (or more) every field right, binary
// fields among them.
Qt::Alignment DataRowAlignment(int ShowMode, unsigned TypeOid);

// The editors a value of the data page offers beside the grid's own (typing, paste): chosen by
// the field's type, reached by the … button, Ctrl+Enter and a double-click.
enum TDataCellEditor {
    deInPlace, // the grid's editor alone
    deText,    // the text dialog (character types, json, xml)
    deDate,    // the date picker with its calendar (date, timestamp with and without zone)
    deBinary,  // the binary value dialog (bytea)
};
constexpr int kDataCellEditorCount = deBinary + 1;
TDataCellEditor DataCellEditor(unsigned TypeOid);

enum TDataAggregate { agCount, agSum, agAverage, agMax, agMin };

class TfraData : public QWidget {
    Q_OBJECT
public:
    // AOwner: the window that embeds the frame; it also becomes the frame's parent widget.
    explicit TfraData(QWidget *AOwner);
    ~TfraData() override;

    // The statement the frame shows. Setting it clears the sort.
    QString SQL() const { return FSQL; }
    void SetSQL(const QString &Value);
    QString FromSQL() const { return FFromSQL; }
    void SetFromSQL(const QString &Value) { FFromSQL = Value; }
    // "schema.name" of the table shown (names the spreadsheet file); given as schema and name it
    // also names the table's column-width file (WhereHistoryFileName), given whole it is a label
    // only ("SQL"). Another name closes a result still shown, so its widths are filed under the
    // name they were made under.
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &Value);
    void SetTableName(const QString &Schema, const QString &Name);
    bool GridType() const { return FGridType; }
    void SetGridType(bool Value) { FGridType = Value; }

    // For owners that are not TkvForm windows: the connection the query runs on.
    void SetConnection(TkvConnection *Connection);
    // Edit mode: the next Prepare makes the query writable when on.
    bool EditMode() const;
    void SetEditMode(bool On);

    // Shapes the query from SQL (sort clause, read-only switch), then Open runs it (row limit of
    // a table, view or materialized-view owner). Both raise the server's error.
    void Prepare();
    void Open();
    // Saves the column widths and closes the query.
    void Close();
    // Writes the record being edited (the text still in the grid's editor first) as leaving the
    // record writes it, under the commit rule of row changes; a new record nobody filled is
    // dropped. Raises the server's error, the record then staying in edit.
    void PostEditedRecord();

    TDataOwnerKind OwnerKind() const;
    QWidget *Owner() const { return FOwner; }
    TkvCustomDBGrid *VisibleGrid() const;
    // The field the column popup works on (set when it opens, or by the owner).
    int SelectedField() const { return FSelectedField; }
    void SetSelectedField(int Field) { FSelectedField = Field; }
    // The file that keeps the column widths of the table shown (empty without a table name).
    QString ColumnWidthFile() const;
    // The text of a cell as the outputs write it: the hexadecimal of the bytes of a binary value,
    // the value's text as the server wrote it otherwise (a date in the ISO style, which reads
    // back the same whatever the display formats; the grids show it in the user's formats).
    QString CellText(int Row, int Field) const;

    // Commands (the tool bar's and the popup menus').
    void btnUpdateClick();
    void btnGridTypeClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void btnInsClick();
    void btnDelClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuSortClick();
    void SortByField(int Field);
    // Runs an aggregate over the selected field; returns the text it showed.
    QString ShowAggregate(TDataAggregate Kind);
    // The cell editors of the current cell (edit button or double click).
    void EditCell();
    void EditTextCell();
    void EditDateCell();
    void EditLobCell();
    // Output (rdata_output.cpp).
    void btnExcelClick();
    void btnCopyClick();

    TkvQuery *qryData = nullptr;
    TkvDBGridV *grdData1 = nullptr;
    TkvDBGridH *grdData2 = nullptr;
    QToolBar *tolLeft = nullptr;
    QAction *btnUpdate = nullptr, *btnGridType = nullptr, *btnExcel = nullptr, *btnCopy = nullptr;
    QAction *btnIns = nullptr, *btnDel = nullptr;
    QAction *btnFirst = nullptr, *btnPrev = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QMenu *popRecord = nullptr, *popColumn = nullptr;
    QAction *mnuIns = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDel = nullptr;
    QAction *mnuSort = nullptr, *mnuCount = nullptr, *mnuSum = nullptr, *mnuAverage = nullptr;
    QAction *mnuMax = nullptr, *mnuMin = nullptr;
    QDateTimeEdit *dtpInputDate = nullptr;
    // Under the grid while the result's rows stop before its end: how many were read, and why the
    // rest cannot be (the transaction that held them ended, the session was lost, ...).
    QLabel *lblCutShort = nullptr;

private:
    void showCutShort();
    void buildControls();
    void qryDataAfterOpenClose();
    void qryDataBeforeClose();
    void applyColumnWidths();
    void applyEditButtons();
    void applyShowMode();
    void moveTo(void (TkvQuery::*Move)());
    void showColumnPopup(TkvCustomDBGrid *Grid, int Field, const QPoint &GlobalPos);
    void showRecordPopup(const QPoint &GlobalPos);
    bool writable() const;
    void dtpInputDateChange();
    // Takes back what the picker wrote while its calendar was down.
    void undoCalendarDate();
    // Hides the date picker and gives the focus back to the grid.
    void endDateEdit();
    // Puts the data set into edit state (begins a record when it has none).
    void editRecord();

    QPointer<QWidget> FOwner;
    QString FSQL, FFromSQL, FTableName, FSort;
    QString FTableSchema, FTableObject; // the table's own schema and name, when given
    bool FDesc = false;
    bool FGridType = false;
    int FSelectedField = 0;
    int FDateField = -1;
    // The record as the picker's calendar dropped down (its state, whether the field had a change
    // of its own then and which value), and whether the picker wrote since.
    struct {
        TkvDataSetState State = dsBrowse;
        bool Modified = false;
        QVariant Value;
        bool Written = false;
    } FDateBefore;
    QStackedWidget *FStack = nullptr;
};
