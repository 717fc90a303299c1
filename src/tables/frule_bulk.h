// The catalogue read of rules that the rule window and the bulk script writer share: the one
// statement that gives the rule's event, INSTEAD and text (for one rule, or for a list of them at
// once) and its row read into TkvRuleCatalog; and the script writer of many rules at once.
#pragma once

#include "frule_ddl.h"
#include "kvcommands.h"

class TkvQuery;

// A stored rule as the catalogue gives it.
struct TkvRuleCatalog {
    bool Known = false; // the event is one of the four
    TkvRuleDef::TEvent Event = TkvRuleDef::evInsert;
    bool Instead = false;
    QString Definition; // a view's query for its SELECT rule, else pg_get_ruledef's text
};

// One rule by the parameters :SCHEMA, :TABLE and :RULE; Many: every rule named by the parallel
// text[] values :SCHEMAS, :TABLES and :NAMES (KvTextArrayValue), its schema, table and name
// following as the last three columns. Read inside a KvQualifiedNamesScope, so that the text
// names everything with its schema.
QString KvRuleCatalogSQL(bool Many);
// The current row of the open statement.
TkvRuleCatalog KvRuleReadCatalog(const TkvQuery *Query);

// The script writer of many rules at once (TkvBulkScriptWriter): one catalogue read for every
// requested rule (with the statements that set the search path for it and put it back), each
// rule's lines built by KvRuleCreateSQL as the rule window builds them in script output.
QList<TkvBulkScript> KvRuleBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);
