// The work space: the main window's list of favourite objects. Objects dragged from a connection
// window's object list are kept in WorkSpaceList (stored by SaveWorkSpace); the list shows the
// entries whose connection is open and opens them again.
//
// The main window places the widget (TkvWorkSpaceView) and its splitter and answers the
// placement requests; the connection window hands dropped rows over with DropRows.
#pragma once

#include "kvobjhost.h"
#include "kvsub_types.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>

class QMenu;
class TfrmObject;
class TkvConnection;

// The title of a new entry: name and schema, with the argument types of a function or
// aggregate, or the table of a trigger, constraint or rule.
QString WorkSpaceTitle(const TkvObjectRow &Row);
// Appends the rows of the connection Key that are not in WorkSpaceList yet; returns how many.
// With the connection, a function's or aggregate's title names its own arguments as the catalogue
// lists them (KvRoutineArgTypeTexts), whatever columns the list showed.
int AddToWorkSpace(const QString &Key, const QList<TkvObjectRow> &Rows, TkvConnection *Connection = nullptr);

// Whether a routine of this kind, name, schema and object id exists on the connection.
bool FunctionOidExists(TfrmObject *Owner, int Code, const QString &Name, const QString &Schema, quint32 Oid);
// The object ids of every routine of this kind, name and schema, in the server's order.
QList<quint32> FindFunctionOids(TfrmObject *Owner, int Code, const QString &Name, const QString &Schema);
// The same two on a plain connection (the catalogue text depends on the server's version).
bool FunctionOidExists(TkvConnection *Connection, int DBVer, bool PostgresPlus, int ServerVersion, int Code,
                       const QString &Name, const QString &Schema, quint32 Oid);
QList<quint32> FindFunctionOids(TkvConnection *Connection, int DBVer, bool PostgresPlus, int ServerVersion, int Code,
                            const QString &Name, const QString &Schema);
// The record count asked before opening data ("レコード件数", "既定値にする"); DefTopRecord when
// the question is cancelled.
int AskRecordCount();

class TkvWorkSpaceView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TkvWorkSpaceView(QWidget *parent = nullptr);
    using QTreeWidget::edit;

    // Reloads the list from the store; the entries of EraseForm's connection are left out.
    void ShowWorkSpace(TfrmObject *EraseForm = nullptr);
    // A drop of rows from the object list of the connection window Source.
    void DropRows(TfrmObject *Source, const QList<TkvObjectRow> &Rows);
    // Drag and drop: a drag is accepted only from the object list of an open connection window;
    // a drop adds that list's selected rows. Source is the drag's source widget.
    bool lstWorkSpaceDragOver(const QObject *Source) const;
    void lstWorkSpaceDragDrop(const QObject *Source);
    // Opens the selected entries.
    void OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode Mode);
    // Deletes the selected entries from the work space (no question).
    void DeleteSelected();
    // Starts editing the current entry's title.
    void RenameCurrent();

    QMenu *popWorkSpace = nullptr;
    // "アイコン表示(&V)" / "リスト表示(&L)".
    bool IconStyle() const { return FIcons; }
    void SetIconStyle(bool Icons);

    // The open connection windows, from the last child window to the first. Set by the main
    // window; tests set their own.
    std::function<QList<TfrmObject *>()> OpenConnections;
    // Opening an object window (the connection window's OpenObject) and the execution window.
    std::function<void(TfrmObject *Owner, int Code, const QString &Schema, const QString &Name, TOpenMode Mode,
                       int Count, quint32 Oid, const QString &Table)>
        OpenObject;
    std::function<void(TfrmObject *Owner, const QString &Schema, const QString &Name, int Code, quint32 Oid)> OpenExec;
    // The dock edge the user chose: 0 top, 1 bottom, 2 left, 3 right; CurrentEdge tells the
    // menu which one is checked.
    std::function<void(int Edge)> OnPlacement;
    std::function<int()> CurrentEdge;

Q_SIGNALS:
    void placementChanged(int Edge);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    // Every in-place edit (the popup's rename, the edit menu's rename) edits the title and
    // remembers it, so that an unchanged title writes nothing.
    bool edit(const QModelIndex &Index, EditTrigger Trigger, QEvent *Event) override;

private:
    void itemEdited(QTreeWidgetItem *Item, int Column);
    void popWorkSpacePopup();
    void buildPopup();
    QList<TfrmObject *> connections() const;
    TfrmObject *sourceForm(const QObject *Source) const;

    QHash<QString, QAction *> FActions;
    bool FIcons = false;
    bool FFilling = false;
};
