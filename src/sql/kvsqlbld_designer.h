// The query builder control: table boxes on a drawing surface, the join lines between them, and
// the mouse work (moving and resizing boxes, dragging a column onto another box's column to join
// them or onto the column grid to show it). It draws a TkvSQLDesignModel and keeps the host's
// column grid and SQL editor in step with it.
#pragma once

#include "kvsqlbld_geom.h"
#include "kvsqlbld_model.h"
#include "kvsqlbld_read.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

// The lines of the editor the builder works on: a statement of a script, ended by a line of
// ";" alone or by a ";" at a line's end (the ";" stays in the editor, outside Text).
struct TkvStatementLines {
    int First = 0, Last = 0; // line numbers, 0-based, both included
    bool Semicolon = false;  // the last line ends with the statement's ";"
    QString Text;            // the statement as the builder reads it
};
// The statement of Lines holding line First when First == Last (a caret), else lines First to
// Last as they stand (a selection).
TkvStatementLines KvStatementLinesAt(const QStringList &Lines, int First, int Last);
// The same over Count lines read one at a time by Line (without line ends): only the lines
// around the statement are read.
TkvStatementLines KvStatementLinesAt(const std::function<QString(int)> &Line, int Count, int First, int Last);

class QLabel;
class QLineEdit;
class QListWidgetItem;
class TkvConnection;
class TkvSQLDesigner;

// The drawing surface: the boxes are its children, and the join lines are painted on it.
class TkvGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TkvGraphicControl(QWidget *Parent = nullptr);
    std::function<void(QPainter &Painter, const QRect &Clip)> OnPaint;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// A box's column list: key columns in bold; scrolling it moves the line ends with the items.
class TListBoxEx : public TkvListBox {
    Q_OBJECT
public:
    explicit TListBoxEx(QWidget *Parent = nullptr);
    // The item's key flag (drawn in bold).
    static constexpr int KeyRole = Qt::UserRole + 1;
};

// One table box: header, alias edit and column list, in a frame the user drags to move and whose
// edges resize it.
class TkvSQLBuildTableBox : public QFrame {
    Q_OBJECT
public:
    TkvSQLBuildTableBox(TkvSQLDesigner *AOwner, TkvSQLBuildTable *ATable, QWidget *Parent);
    TkvSQLBuildTable *Table() const { return FTable; }
    QLabel *HeaderPanel() const { return FHeaderPanel; }
    QLineEdit *AliasEdit() const { return FAlias; }
    TListBoxEx *ItemList() const { return FItemList; }
    // Reads header, alias, columns and bounds from the model's table.
    void Refresh();
    void SetSelectedLook(bool Selected);
    // The y of a column's line end in the coordinates of Surface (the item's middle, pinned to
    // the list's edges when scrolled out of view); false when the list has no such column.
    bool ColumnY(const QString &Column, QWidget *Surface, int &Y) const;

    // The width of the frame's sizing border.
    static constexpr int kBorder = 4;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    Qt::Edges edgesAt(const QPoint &Pos) const;
    TkvSQLDesigner *FOwner;
    TkvSQLBuildTable *FTable;
    QLabel *FHeaderPanel;
    QLineEdit *FAlias;
    TListBoxEx *FItemList;
    bool FRefreshing = false;
    // Resizing by the frame's edges.
    Qt::Edges FResizeEdges;
    QPoint FResizeStart;
    QRect FResizeGeometry;
    // A column drag from the list.
    QPoint FPressPos;
    QString FPressItem;
    bool FColumnDrag = false;
};

class TkvSQLDesigner : public QScrollArea {
    Q_OBJECT
public:
    explicit TkvSQLDesigner(QWidget *Parent = nullptr);
    ~TkvSQLDesigner() override;

    TkvSQLDesignModel *Model() const { return FModel.get(); }

    // The connection the columns are read from (PostgresPlus: Advanced Server, whose synonyms
    // stand for tables and whose outer joins are written in "(+)" notation).
    void SetDatabase(TkvConnection *Value, bool PostgresPlus);
    TkvConnection *Database() const;
    // The host's column grid and SQL editor.
    void SetGrid(TkvStringGrid *Value);
    TkvStringGrid *Grid() const { return FGrid; }
    void SetSQLText(TkvMemo *Value);
    TkvMemo *SQLText() const { return FSQLText; }

    // Adds a table ("schema.name", "name" or a parenthesised subquery) with a new alias; the text
    // is not rewritten (call DesignToSQL once after adding). A subquery that cannot be described
    // is reported (the model's warning). Catalogue errors are raised.
    TkvSQLBuildTable *AddTable(const QString &ATableName);
    // Writes the statement into the editor; reads the editor back when it was edited by hand.
    void DesignToSQL();
    void SQLToDesign();
    // Removes the selected table (the host's delete command).
    void DeleteSelected();
    void SetSelected(TkvSQLBuildTable *Table);
    TkvSQLBuildTable *Selected() const { return FModel->Selected(); }

    // The box of a table, and the table box whose column list is List.
    TkvSQLBuildTableBox *BoxOf(const TkvSQLBuildTable *Table) const;
    TkvGraphicControl *Surface() const { return FBackGround; }
    // The four points of a join as last drawn (surface coordinates).
    TkvJoinPoints ConnectPoints(TkvSQLBuildConnect *Connect);
    // The first join (in list order) whose line passes through Pos (surface coordinates).
    TkvSQLBuildConnect *ConnectAt(const QPoint &Pos);
    // Redraws the join lines.
    void RepaintConnects();
    // Replaces the grid's data rows (the empty input row follows them); the text is not
    // rewritten. The grid's row commands (insert, delete, move) work through it.
    void SetRows(const QList<TkvSQLGridRow> &Rows);
    // Brings the boxes in line with the model's tables (made, refreshed, removed).
    void SyncDrawing() { SyncBoxes(); }

    // Drops from other windows belong to the host: whether it takes a drag from Source, and the
    // drop itself.
    std::function<bool(QObject *Source)> OnDragOver;
    std::function<void(QObject *Source)> OnDragDrop;
    // Raised on a double click on a join line; the host opens the join dialog.
    std::function<void(TkvSQLBuildConnect *)> OnConnectDblClick;

    TkvDesignState State() const { return FState; }

    // Used by the boxes.
    void BoxPressed(TkvSQLBuildTableBox *Box, const QPoint &GlobalPos);
    void BoxMoved(const QPoint &GlobalPos);
    void BoxReleased();
    void BoxGeometryChanged();
    void ColumnDropped(TkvSQLBuildTableBox *Source, const QString &Item, const QPoint &GlobalPos);
    void ColumnsToGrid(TkvSQLBuildTableBox *Source, bool ByDrop);
    bool ColumnDropAllowed(TkvSQLBuildTableBox *Source, const QString &Item, const QPoint &GlobalPos) const;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void PaintConnects(QPainter &Painter, const QRect &Clip);
    void SyncBoxes();
    void FillGrid();
    void UpdateExtent();
    void UpdateBoxesEnabled();
    // The statement at the editor's caret, or the lines of its selection.
    TkvStatementLines StatementLines() const;
    TkvSQLBuildTableBox *ListTarget(const QPoint &GlobalPos, QListWidgetItem **Item) const;
    bool OverGrid(const QPoint &GlobalPos) const;

    std::unique_ptr<TkvSQLDesignModel> FModel;
    TkvSQLBuildConnCatalog FCatalog;
    TkvGraphicControl *FBackGround;
    QPointer<TkvStringGrid> FGrid;
    QPointer<TkvMemo> FSQLText;
    QHash<const TkvSQLBuildTable *, TkvSQLBuildTableBox *> FBoxes;
    QHash<const TkvSQLBuildConnect *, QPair<int, int>> FLineY; // last known y of each side
    TkvDesignState FState = dsNormal;
    QPoint FDragStartPos;
    bool FFillingGrid = false;
};
