// What the report, print and user-command routines need of a connection window's object list:
// its selected rows in list order, their columns, and the window's statement services. The
// connection window implements this; tests implement it over a plain connection.
#pragma once

#include <QString>
#include <QStringList>

class TkvConnection;

// One row of the object list: caption = object name, image index = object type code, and the
// sub items in their fixed places (0 schema, 1 kind name, 8 oid of a routine, 11 table of a
// trigger, constraint or rule).
struct TkvObjectRow {
    QString Caption;
    int ImageIndex = 0;
    QStringList SubItems;
    QString Sub(int Index) const { return SubItems.value(Index); }
};

class TkvObjectListHost {
public:
    virtual ~TkvObjectListHost() = default;

    // The selected rows, in list order (indexes into the list).
    virtual QList<int> SelectedRows() const = 0;
    virtual TkvObjectRow Row(int Index) const = 0;
    virtual void Deselect(int Index) = 0;
    virtual void MakeVisible(int Index) { (void)Index; }
    // The captions of the list's columns; column 0 is the name, column i (i >= 1) shows sub item
    // i - 1.
    virtual QStringList ColumnCaptions() const = 0;

    // The window's session.
    virtual TkvConnection *Connection() = 0;
    // Runs one statement the user wrote (a user command's) under the session's search path as the
    // user shaped it; raises the database error on failure.
    virtual void ExecuteUserSQL(const QString &SQL) = 0;
    // Opens a new SQL window with the text and runs it there.
    virtual void OpenSQLWindow(const QString &SQL) = 0;
    // The DDL of an object as the script output writes it; raises when it cannot be produced.
    virtual QStringList ObjectDDL(const TkvObjectRow &Row) = 0;

    // The list's change handler is detached while a loop walks the selection.
    virtual void DetachListHandler() {}
    virtual void AttachListHandler() {}
    // Status bar: loop progress and the list's own text afterwards.
    virtual void SetLoopMessage(int Done, int Total) { (void)Done, (void)Total; }
    virtual void SetDefMessage() {}
    // Escape polled between objects.
    virtual bool EscapePressed() { return false; }
};

// Keeps the host's list handler detached while a routine walks the selection, and restores it
// and the status text however the routine ends.
struct TkvHostListGuard {
    TkvObjectListHost &Host;
    explicit TkvHostListGuard(TkvObjectListHost &h) : Host(h) { Host.DetachListHandler(); }
    ~TkvHostListGuard()
    {
        Host.AttachListHandler();
        Host.SetDefMessage();
    }
    TkvHostListGuard(const TkvHostListGuard &) = delete;
    TkvHostListGuard &operator=(const TkvHostListGuard &) = delete;
};
