// The catalogue read of triggers that the trigger window and the bulk script writer share: the
// one statement that gives everything the window shows of a trigger (for one trigger, or for a
// list of them at once) and its row read into TkvTriggerCatalog; and the script writer of many
// triggers at once.
#pragma once

#include "ftrigger_ddl.h"
#include "kvcommands.h"

class TkvQuery;

// A stored trigger as the catalogue gives it.
struct TkvTriggerCatalog {
    QString Name, Schema, Table;
    int Type = 0;             // pg_trigger.tgtype
    bool Constraint = false;  // a constraint trigger (tgconstraint)
    QStringList UpdateColumns; // the columns of UPDATE OF, unquoted
    QString RefSchema, RefTable;
    bool Deferrable = false, InitiallyDeferred = false;
    QString Definition;        // pg_get_triggerdef's text
    QString FuncSchema, FuncName;
    QStringList Args;
    QString OldTable, NewTable;
    QString Enabled;           // pg_trigger.tgenabled
    bool HasComment = false;
    QString Comment;
};

// One trigger by the parameters :OWNER, :TBLNM and :TRGNM; Many: every trigger named by the
// parallel text[] values :SCHEMAS, :TABLES and :NAMES (KvTextArrayValue), followed by one more
// column: the kind ("TABLE", "VIEW", "MATERIALIZED VIEW", NULL for none) of the relation that the
// schema and table names in lower case name, as the window's boxes fold them while upper-case
// names are not allowed.
QString KvTriggerCatalogSQL(int DBVer, bool Many);
// The current row of the open statement.
TkvTriggerCatalog KvTriggerReadCatalog(const TkvQuery *Query);
// The text of the window's UPDATE OF box for the catalogue's columns: quoted, ", " between.
QString KvTriggerUpdateColumnsText(const QStringList &Columns);

// The script writer of many triggers at once (TkvBulkScriptWriter): one catalogue read for every
// requested trigger, each trigger's lines built by KvTriggerCreateSQL as the trigger window
// builds them in script output.
QList<TkvBulkScript> KvTriggerBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);
