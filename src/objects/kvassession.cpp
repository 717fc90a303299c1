// The Advanced Server windows' reads and statements through the owner's connection window.
#include "kvassession.h"

#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"

namespace KvAsSession {

// The function-local static starts out empty, and the returned reference lets a caller assign or
// clear the hook.
RowsFunction &RowsHook()
{
    static RowsFunction hook;
    return hook;
}

ExecuteFunction &ExecuteHook()
{
    static ExecuteFunction hook;
    return hook;
}

QList<QStringList> Rows(TfrmObject *Owner, const QString &SQL, const QStringList &Values)
{
    // The hook is asked before the owner is checked, so recorded rows work with a null Owner.
    if (RowsHook())
        return RowsHook()(SQL, Values);
    if (!Owner)
        throw EkvDBError(QStringLiteral("接続が閉じられました。"));
    TkvQuery *q = Values.isEmpty() ? Owner->OpenSQL(SQL) : Owner->OpenSQL(SQL, Values);
    // Closes the query however the function is left, including when FetchAll raises.
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{q};
    q->FetchAll();
    QList<QStringList> rows;
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList row;
        for (int i = 0; i < q->FieldCount(); ++i)
            row << q->AsString(i);
        rows << row;
    }
    return rows;
}

void Execute(TfrmObject *Owner, const QString &SQL)
{
    if (ExecuteHook()) {
        ExecuteHook()(SQL);
        return;
    }
    if (!Owner)
        throw EkvDBError(QStringLiteral("接続が閉じられました。"));
    Owner->ExecuteSQL(SQL);
}

} // namespace KvAsSession

// Blanks around the text are ignored, and whatever else it holds counts as false, the empty text
// of a NULL included.
bool KvAsBool(const QString &Text)
{
    const QString t = Text.trimmed().toLower();
    return t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")
           || t == QLatin1String("on");
}
