// The DDL of aggregate functions as free functions over the aggregate's catalogue values: the
// CREATE AGGREGATE statement and its argument text, the drop, the statements that give an
// aggregate made again its comment and privileges back, the template of a new aggregate and the
// rename of its header; and the reading of those values from the catalogue. The aggregate window
// (faggregate.h) calls these with what it shows; tests use them without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

#include "kvsub_funcargs.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TkvQuery;

// One support function: its schema and name (both empty when the aggregate has none).
struct TkvAggFunc {
    QString Schema;
    QString Name;
    bool isSet() const { return !Name.isEmpty(); }
};

// The aggregate as the catalogue describes it.
struct TRecAgrInf {
    QString Kind;     // "n" normal, "o" ordered-set, "h" hypothetical-set
    int SortArgNum = 0;
    TkvAggFunc SFunc, FinalFunc, MsFunc, MinVFunc, MFinalFunc, CombineFunc, SerialFunc, DeserialFunc;
    bool FinalFuncExtra = false;
    bool MFinalFuncExtra = false;
    QString FinalModify;  // "r", "s", "w" ("" on servers before 11)
    QString MFinalModify;
    QString SortOpSchema, SortOption;
    QString SType;
    int SSpace = 0;
    QString MSType;
    int MSSpace = 0;
    QString InitCond, MInitCond;
    bool HasInitCond = false, HasMInitCond = false;
    QString Parallel;     // "s", "r", "u" ("" on servers before 9.6)
    QString Comment;
    bool HasComment = false;
};

// The privileges of an aggregate as pg_proc holds them.
struct TkvAggPrivileges {
    QString ArgTypes;       // its argument types as GRANT names them: every type, without ORDER BY
    QString Owner;
    QStringList AclItems;   // grantee=privileges/grantor items
    bool AclIsNull = true;  // no access list: the defaults (EXECUTE for PUBLIC)
};

// The CREATE AGGREGATE statement and its ";" line. Schema and Name are written quoted (no schema:
// the name alone); Args is the text between the parentheses (already quoted).
QStringList BuildAggregateSource(const QString &Schema, const QString &Name, const QString &Args, const TRecAgrInf &Info);
// Info with its support functions of Schema named without it, for a script that writes the
// aggregate of Schema without its schema; those of other schemas keep theirs.
TRecAgrInf AggregateNamedBare(const TRecAgrInf &Info, const QString &Schema);
// The argument text of the CREATE statement: ORDER BY arguments after " ORDER BY ", VARIADIC and
// argument names where the routine has them. Kind ("n", "o", "h") and DirectArgs
// (aggnumdirectargs) are the aggregate's: an ordered-set or hypothetical-set aggregate whose
// direct arguments are all of its arguments, the last one VARIADIC, shares that variadic array
// between its direct and its aggregated arguments (rank(VARIADIC "any" ORDER BY VARIADIC "any"));
// the catalogue holds it once, the statement names it on both sides. Each type is written as
// Args holds it (strTypeNaCon): Args read under pg_catalog alone (KvQualifiedNamesScope) name
// every type outside pg_catalog with its schema.
QString AggregateArgumentText(const FncArgArray &Args, const QString &Kind, int DirectArgs);
// The type list of the window's caption (FuncArgumentText's form: types alone, ","). An aggregate
// whose direct arguments are all of its arguments (DirectArgs, aggnumdirectargs), the last one
// VARIADIC and read as its ORDER BY part, shares that array between both lists: the list names it
// on both sides (VARIADIC "any" ORDER BY VARIADIC "any"), its direct arguments before it.
QString AggregateCaptionArguments(const FncArgArray &Args, int DirectArgs);
// The number of direct arguments of the aggregate Oid (aggnumdirectargs; 0 before 9.4 or when
// the catalogue has no such aggregate). Through Query (replaced, closed afterwards).
int KvAggregateDirectArgs(TkvQuery *Query, quint32 Oid, int ServerVersion);
// The three-part template of a new aggregate in Schema (the catalogue's, as the schema box chose
// it) under the typed Name.
QStringList AggregateTemplate(const QString &Schema, const QString &Name);

// The aggregate as COMMENT names it: quoted schema "." name "(" Identity ")" (no schema: the
// name alone; Identity as
// pg_get_function_identity_arguments gives it under pg_catalog alone: every type of another
// schema with its schema, ORDER BY included).
QString AggregateSignature(const QString &Schema, const QString &Name, const QString &Identity);
// " DROP AGGREGATE " of exactly that aggregate among its overloads (all of them, "(*)", when
// Identity is empty), with " CASCADE" when asked; without its ";" line.
QString AggregateDropStatement(const QString &Schema, const QString &Name, const QString &Identity, bool Cascade);
// COMMENT ON AGGREGATE with the comment Info holds; nothing when it has none.
QStringList AggregateCommentStatements(const QString &Schema, const QString &Name, const QString &Identity,
                                       const TRecAgrInf &Info);
// The statements that give the aggregate exactly the access list Privileges holds (AclText);
// nothing for the defaults.
QStringList AggregatePrivilegeStatements(const QString &Schema, const QString &Name, const TkvAggPrivileges &Privileges);

// A new aggregate's text follows the schema and name boxes: on every CREATE AGGREGATE line the
// first "OldSchema." becomes "NewSchema." and the first ".OldName" ".NewName" (schemas as the
// catalogue names them, names quoted as typed, case ignored in the search). An empty old text or
// an unchanged one is left alone.
void AggregateRenameHeader(QStringList &Lines, const QString &OldSchema, const QString &NewSchema, const QString &OldName,
                           const QString &NewName);

// --- Reading the catalogue ---------------------------------------------------------------------

// The catalogue statement of one aggregate (:OID) on a server of ServerVersion: support functions
// with their schemas, the transition types, initial conditions, sort operator and comment, what
// later servers added where the server has it.
QString AggregateQuerySQL(int ServerVersion);
// Reads the aggregate Oid through Query (its SQL and parameters are replaced; closed afterwards):
// Info and Identity (pg_get_function_identity_arguments) receive it, both read under pg_catalog
// alone: the state types and the identity arguments name every type outside pg_catalog with its
// schema, the logon schema's too. False, with both left as
// they were, when the catalogue does not return it.
bool KvLoadAggregate(TkvQuery *Query, quint32 Oid, int ServerVersion, TRecAgrInf &Info, QString &Identity);
// The privileges of the routine Oid as pg_proc holds them now, read through Query (replaced and
// closed likewise); the defaults when it is gone.
TkvAggPrivileges KvLoadAggregatePrivileges(TkvQuery *Query, quint32 Oid);

// Many aggregates read through Query with two statements, however many they are: each one found,
// by its oid, as KvLoadAggregate and KvLoadAggregatePrivileges give it.
struct TkvAggregateRead {
    TRecAgrInf Info;
    QString Identity;
    TkvAggPrivileges Privileges;
};
QHash<quint32, TkvAggregateRead> KvLoadAggregates(TkvQuery *Query, const QList<quint32> &Oids, int ServerVersion);
