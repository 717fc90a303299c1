/*
 * Keeps process-wide tables of callbacks through which windows, DDL writers and the table data
 * writer are reached without this code knowing their classes. Registration fills the tables;
 * lookups hand back a copy of the callback, which is empty when nothing is registered, so callers
 * test it before the call. Main window commands, connection window commands and the new-object
 * commands share one map keyed by name, so a later registration under the same name replaces the
 * earlier one.
 */
#include "kvcommands.h"

#include "fobject.h"
#include "kvforms.h"

#include <QHash>

namespace {
QHash<QString, TkvWindowOpener> &openers()
{
    // Built on the first call, so registration works even during static initialisation.
    static QHash<QString, TkvWindowOpener> map;
    return map;
}

struct TkvObjectKind {
    TkvObjectOpener Opener;
    TkvScriptWriter Writer;
};

QHash<int, TkvObjectKind> &kinds()
{
    static QHash<int, TkvObjectKind> map;
    return map;
}

QString newCommandName(int ObjectType)
{
    // Type code 7 gives "new:7".
    return QStringLiteral("new:") + QString::number(ObjectType);
}
} // namespace

void KvRegisterWindowCommand(const QString &ActionName, TkvWindowOpener Opener)
{
    if (Opener)
        openers().insert(ActionName, std::move(Opener));
    else
        openers().remove(ActionName); // an empty opener takes the window away again
}

bool KvHasWindowCommand(const QString &ActionName)
{
    return openers().contains(ActionName);
}

QStringList KvWindowCommandNames()
{
    QStringList names = openers().keys();
    // QHash yields its keys in no fixed order. The sort is by text, so "new:10" comes before
    // "new:2".
    names.sort();
    return names;
}

bool KvRunWindowCommand(const QString &ActionName, TfrmObject *Owner, const TkvWindowArgs &Args)
{
    const auto it = openers().constFind(ActionName);
    if (it == openers().constEnd())
        return false;
    (*it)(Owner, Args);
    return true;
}

void KvRegisterObjectKind(int ObjectType, TkvObjectOpener Opener, TkvScriptWriter Writer)
{
    // Tested before the move below, which leaves Opener in an unspecified state.
    const bool canOpen = static_cast<bool>(Opener);
    kinds().insert(ObjectType, TkvObjectKind{std::move(Opener), std::move(Writer)});
    if (canOpen) {
        // The new-object command opens the kind's empty window in the logon schema.
        KvRegisterWindowCommand(newCommandName(ObjectType), [ObjectType](TfrmObject *Owner, const TkvWindowArgs &) {
            // The schema is read when the command runs, so it follows the connection in use.
            // Without an owner nothing opens, yet KvRunWindowCommand still returns true.
            if (Owner)
                Owner->OpenObject(ObjectType, Owner->dbsMain->Param(QStringLiteral("MetaDefSchema")), QString(), omDefine,
                                  false, 0, 0, QString());
        });
    } else {
        // Registering a kind again with only a writer must also drop the new-object command left
        // by an earlier opener.
        openers().remove(newCommandName(ObjectType));
    }
}

void KvUnregisterObjectKind(int ObjectType)
{
    kinds().remove(ObjectType);
    openers().remove(newCommandName(ObjectType));
    // The empty writer takes the removal branch there.
    KvRegisterBulkScriptWriter(ObjectType, {});
}

TkvObjectOpener KvObjectOpener(int ObjectType)
{
    const auto it = kinds().constFind(ObjectType);
    // Empty also for a kind registered with a writer alone.
    return it == kinds().constEnd() ? TkvObjectOpener() : it->Opener;
}

TkvScriptWriter KvScriptWriter(int ObjectType)
{
    const auto it = kinds().constFind(ObjectType);
    return it == kinds().constEnd() ? TkvScriptWriter() : it->Writer;
}

namespace {
QHash<int, TkvBulkScriptWriter> &bulkWriters()
{
    static QHash<int, TkvBulkScriptWriter> map;
    return map;
}
} // namespace

void KvRegisterBulkScriptWriter(int ObjectType, TkvBulkScriptWriter Writer)
{
    if (Writer)
        bulkWriters().insert(ObjectType, std::move(Writer));
    else
        bulkWriters().remove(ObjectType);
}

TkvBulkScriptWriter KvBulkScriptWriter(int ObjectType)
{
    return bulkWriters().value(ObjectType);
}

namespace {
TkvSQLWindowOpener &sqlWindowOpener()
{
    static TkvSQLWindowOpener opener;
    return opener;
}
} // namespace

void KvRegisterSQLWindowOpener(TkvSQLWindowOpener Opener)
{
    sqlWindowOpener() = std::move(Opener);
}

TkvSQLWindowOpener KvSQLWindowOpener()
{
    return sqlWindowOpener();
}

// The object windows share the one registry of window openers and its one argument record.
void KvRegisterObjectWindow(const QString &CommandName, TkvObjectWindowOpener Opener)
{
    // Both opener types are the same alias, so an empty opener removes the command here too.
    KvRegisterWindowCommand(CommandName, std::move(Opener));
}

void KvUnregisterObjectWindow(const QString &CommandName)
{
    openers().remove(CommandName);
}

TkvObjectWindowOpener KvObjectWindow(const QString &CommandName)
{
    return openers().value(CommandName);
}

namespace {
TkvTableDataWriter &tableDataWriter()
{
    static TkvTableDataWriter writer;
    return writer;
}
} // namespace

void KvRegisterTableDataWriter(TkvTableDataWriter Writer)
{
    // A single slot: the last registration wins, and an empty writer clears it.
    tableDataWriter() = std::move(Writer);
}

TkvTableDataWriter KvTableDataWriter()
{
    return tableDataWriter();
}

