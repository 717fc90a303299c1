// The object comparison without a display: the list query of one side, the reading of its rows
// with the argument type names of routines looked up once per run, the matching of the two
// sides by key, the schema qualifiers taken out of a DDL text, and the run that pairs, writes
// and compares the DDL of both members of each pair.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TkvConnection;
class TkvQuery;

// The schema text that stands for every schema of a side.
inline QString KvCompAllSchemas()
{
    return QStringLiteral("(全て)");
}

// One listed object of a side.
struct TkvCompEntry {
    QString Schema;
    QString Name;
    QString Kind;         // "TABLE", "FUNCTION", ...
    int Code = 0;         // the object type code of the kind
    QList<quint32> ArgTypes; // a routine's argument type ids in order (output ones included)
    QString Param;        // their names joined by "," (after KvCompApplyTypeNames)
    QString Result;       // a routine's return type name
    quint32 OID = 0;      // routines, aggregates and packages; 0 for the other kinds
    bool HasOID = false;
    QString Table;        // the table of a trigger or rule
};
// Lists of tens of thousands of entries grow by moving their memory, not entry by entry.
Q_DECLARE_TYPEINFO(TkvCompEntry, Q_RELOCATABLE_TYPE);

// The kinds of the comparison in the order of the kind bar: kind text, object type code.
struct TkvCompKind {
    QString Kind;
    int Code;
};
QList<TkvCompKind> KvCompKinds();

// The kinds a run takes on a server: the pressed ones (none pressed: every kind), each only
// where the server has it (materialized views from 9.3, aggregates from 9.4, procedures on
// Advanced Server and on PostgreSQL from 11, packages and synonyms on Advanced Server).
QList<int> KvCompTakenCodes(const QList<int> &Pressed, int DBVer, int ServerVersion, bool PostgresPlus);

// The list query of one side: one SELECT per taken kind joined by UNION ALL, columns kind,
// name, schema, ordinal, argument type ids (comma separated), return type, object id, table.
// Schemas restricts the rows to those schemas, each schema's rows in the order a list of it alone
// gives them; {KvCompAllSchemas()} takes every schema but the server's own (pg_catalog,
// information_schema, the toast and temporary schemas).
QString KvCompListSQL(const QList<int> &Codes, int DBVer, int ServerVersion, bool PostgresPlus, const QStringList &Schemas);

// Reads the open list query's rows into List. Escape (polled per row) stops the reading:
// false, and List is left empty.
bool KvCompReadList(TkvQuery *Query, QList<TkvCompEntry> &List, const std::function<bool()> &Escape);

// The names of the type ids, read with one statement; an id without a row is missing from the
// result.
QHash<quint32, QString> KvCompTypeNames(TkvConnection *Connection, const QSet<quint32> &Ids);
// Fills Param of every routine entry from Names; an id without a name is written as its number
// preceded by "#", so that it never matches an unknown type of the other side by an empty name.
void KvCompApplyTypeNames(QList<TkvCompEntry> &List, const QHash<quint32, QString> &Names);

// The text with every qualifier naming schema Schema taken out: the name, quoted or not, in
// front of "." of a qualified name; an unquoted name matches in any letter case (as the server
// folds it), a quoted one exactly. Names inside string literals, dollar-quoted bodies and
// comments are left alone, except a literal cast to a reg* type (nextval('s1.seq'::regclass)),
// which names an object.
QString KvRemoveSchemaPrefix(const QString &Schema, const QString &Text);

// The text with each run of GRANT statements (a "GRANT ..." line, with the ";" line that ends
// it) put in one fixed order: an access list keeps its items in the order they were granted,
// which is no part of what is granted, so the same privileges compare equal however made.
QString KvCompGrantsInOrder(const QString &Text);

// The key two entries of the sides match on: kind and name; the argument type names of a
// routine; the table of a trigger or rule; and the schema in with-schema mode.
QString KvCompKey(const TkvCompEntry &Entry, bool WithSchema);

enum class TkvCompState { Equal, Different, Only1, Only2, Failed };

// One result of a run: the entry of side 1 and of side 2 (one of them empty for an object of
// one side only), and for Failed why the DDL could not be compared.
struct TkvCompRow {
    TkvCompState State = TkvCompState::Equal;
    TkvCompEntry Entry1, Entry2;
    bool Has1 = false, Has2 = false;
    QString Reason;
};

// The text of a result state as the list shows it.
QString KvCompStateText(TkvCompState State, const QString &Reason = QString());

// The DDL of an entry of side 1 or 2 (Side 1 or 2); raises when it cannot be produced.
using TkvCompDDL = std::function<QString(int Side, const TkvCompEntry &Entry)>;

// The entries of side Side (1 or 2) that have a partner on the other side: the ones whose DDL
// a run compares.
QList<TkvCompEntry> KvCompPaired(const QList<TkvCompEntry> &List1, const QList<TkvCompEntry> &List2, bool WithSchema,
                                 int Side);

// One object's DDL written ahead, or why it could not be written.
struct TkvCompBulkText {
    QString Text;
    QString Error;
};
// Writes the DDL of Entries, all of kind Code, at once: one result per entry, in order.
using TkvCompBulkWriter = std::function<QList<TkvCompBulkText>(int Code, const QList<TkvCompEntry> &Entries)>;

// The DDL texts of one side written ahead kind by kind, so that the statements a run sends do
// not grow with the number of objects; a kind without a bulk writer is left to the per-object
// writer.
class TkvCompTexts {
public:
    // One call of Bulk per kind of Entries that HasBulk accepts. A writer that raises marks every
    // entry of its kind with the error (an Escape, EkvAbort, propagates).
    void Prefetch(const QList<TkvCompEntry> &Entries, const std::function<bool(int Code)> &HasBulk,
                  const TkvCompBulkWriter &Bulk);
    bool Has(const TkvCompEntry &Entry) const;
    // The text written ahead; raises std::runtime_error with the reason it could not be written.
    QString Text(const TkvCompEntry &Entry) const;
    void Clear() { FTexts.clear(); }
    qsizetype Count() const { return FTexts.size(); }

private:
    static QString key(const TkvCompEntry &Entry);
    QHash<QString, TkvCompBulkText> FTexts;
};

// Pairs the entries of both lists, compares the DDL of each pair after taking each side's own
// schema qualifiers out, and lists what is left on one side only. WithSchema: entries pair only
// within the same schema. Escape (polled per pair and per object) stops the run: false, with
// the rows found so far in Rows.
bool KvCompCompare(QList<TkvCompEntry> List1, QList<TkvCompEntry> List2, bool WithSchema, const TkvCompDDL &DDL,
                   const std::function<bool()> &Escape, QList<TkvCompRow> &Rows);

// Whether a run of these two sides compares without the schema: two different places, neither
// naming every schema.
bool KvCompSchemaLess(const QString &DB1, const QString &Schema1, const QString &DB2, const QString &Schema2);
