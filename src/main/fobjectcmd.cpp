#include "fobjectcmd.h"

#include "fddlexec.h"
#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd_copy.h"
#include "fobjectcmd_rows.h"
#include "fscriptoption.h"
#include "kvdb.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"
#include "kvevents.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvdberror.h"
#include "kvsub_files.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_runfiles.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>

const char *const KvCopyWarning = "コピーできないオブジェクトが選択されていました。\r\npg_temp / pg_toast / pg_toast_tempスキーマに\r\n"
                                  "属するオブジェクト、INDEX / CONSTRAINT オブジェクトは\r\nコピーできないため、コピー対象から除外しました。";
const char *const KvIdentityCopyWarning = "IDENTITY 列のシーケンスはその列の一部であり、単独ではコピーできないため、\r\n"
                                          "コピー対象から除外しました。テーブルと共にコピーして下さい。";

namespace {
QString Q(const QString &Name)
{
    return KvQuoteName(Name);
}

QString qualified(const TkvObjectRef &Ref)
{
    return Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Name);
}

// Argument types of a routine from the list: they come from the catalogue's own type names.
QString routineArgs(const TkvObjectRef &Ref)
{
    return QStringLiteral("(") + Ref.ArgTypes + QStringLiteral(")");
}
} // namespace

// --- Rename -------------------------------------------------------------------------------------

bool KvCanRename(const TkvObjectRef &Ref, const QString &LogonSchema, int DBVer)
{
    static const QList<int> kinds{otTable, otIndex, otView, otProcedure, otFunction, otType, otTrigger,
                                  otSequence, otMView, otConstraint, otAggregate};
    if (!kinds.contains(Ref.Kind) || Ref.Schema != LogonSchema)
        return false;
    return Ref.Kind != otConstraint || DBVer >= 90200;
}

QString KvRenameTarget(const QString &Typed)
{
    return Option.UseLowerName ? Typed : QLocale().toLower(Typed);
}

QString KvRenameSQL(const TkvObjectRef &Ref, const QString &NewName, int ServerVersion)
{
    // The object by its catalogue names, the new name as the user typed it.
    const QString o = qualified(Ref);
    const QString w = QuoteIdent(NewName);
    switch (Ref.Kind) {
    case otTable:
        return QStringLiteral("ALTER TABLE ") + o + QStringLiteral(" RENAME TO ") + w;
    case otIndex:
        return QStringLiteral("ALTER INDEX  ") + o + QStringLiteral(" RENAME TO ") + w;
    case otView:
        return QStringLiteral("ALTER VIEW ") + o + QStringLiteral(" RENAME TO ") + w;
    case otProcedure:
        // Servers from 11 have procedures of their own, possibly overloaded: name the arguments.
        if (ServerVersion >= 110000)
            return QStringLiteral("ALTER PROCEDURE ") + o + QStringLiteral(" ") + routineArgs(Ref) + QStringLiteral(" RENAME TO ") + w;
        return QStringLiteral("ALTER PROCEDURE ") + o + QStringLiteral(" RENAME TO ") + w;
    case otFunction:
        return QStringLiteral("ALTER FUNCTION ") + o + QStringLiteral(" ") + routineArgs(Ref) + QStringLiteral("  RENAME TO ") + w;
    case otType:
        return QStringLiteral("ALTER TYPE ") + o + QStringLiteral(" RENAME TO ") + w;
    case otTrigger:
        // The table with its schema: the user's search path may find a namesake of it first.
        return QStringLiteral("ALTER TRIGGER ") + Q(Ref.Name) + QStringLiteral(" ON ") + Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Table)
            + QStringLiteral(" RENAME TO ") + w;
    case otSequence:
        return QStringLiteral("ALTER SEQUENCE ") + o + QStringLiteral(" RENAME TO ") + w;
    case otMView:
        return QStringLiteral("ALTER MATERIALIZED VIEW ") + o + QStringLiteral(" RENAME TO ") + w;
    case otConstraint:
        return QStringLiteral("ALTER TABLE ") + Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Table) + QStringLiteral(" RENAME CONSTRAINT ")
            + Q(Ref.Name) + QStringLiteral(" TO ") + w;
    case otAggregate:
        return QStringLiteral("ALTER AGGREGATE ") + o + QStringLiteral(" ") + routineArgs(Ref) + QStringLiteral("  RENAME TO ") + w;
    // Users, roles and schemas are named alone.
    case otUser:
    case otUserName:
        return QStringLiteral("ALTER USER ") + Q(Ref.Name) + QStringLiteral(" RENAME TO ") + w;
    case otRole:
        return QStringLiteral("ALTER ROLE ") + Q(Ref.Name) + QStringLiteral(" RENAME TO ") + w;
    case otSchema:
        return QStringLiteral("ALTER SCHEMA ") + Q(Ref.Name) + QStringLiteral(" RENAME TO ") + w;
    case otTablespace:
        return QStringLiteral("ALTER TABLESPACE ") + Q(Ref.Name) + QStringLiteral(" RENAME TO ") + w;
    default:
        return QString();
    }
}

int KvRoutineKind(TfrmObject *Form, const TkvObjectRef &Ref)
{
    if (Ref.Kind != otFunction || Ref.OID == 0 || Form->ServerVersion < 110000)
        return Ref.Kind;
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT prokind FROM pg_proc WHERE oid = :OID"), {QString::number(Ref.OID)});
    const bool procedure = !q->IsEmpty() && q->AsString(0) == QLatin1String("p");
    Form->qryExec->Close();
    return procedure ? int(otProcedure) : Ref.Kind;
}

bool KvIsForeignTable(TfrmObject *Form, const TkvObjectRef &Ref)
{
    if (Ref.Kind != otTable)
        return false;
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT C.relkind::text FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                               "WHERE N.nspname = :OWNER AND C.relname = :NAME"),
                                {Ref.Schema, Ref.Name});
    const bool foreign = !q->IsEmpty() && q->AsString(0) == QLatin1String("f");
    Form->qryExec->Close();
    return foreign;
}

bool KvRenameObject(TfrmObject *Form, const TkvObjectRef &Ref, const QString &Typed)
{
    const QString target = KvRenameTarget(Typed);
    if (KvTypedName(target) == Ref.Name || target.isEmpty())
        return false;
    TkvObjectRef ref = Ref;
    ref.Kind = KvRoutineKind(Form, Ref);
    const QString sql = KvRenameSQL(ref, target, Form->ServerVersion);
    if (sql.isEmpty())
        return false;
    // A routine's argument types are named as the list read them, for the logon schema's path.
    const KvProgramPathScope path(Form->dbsMain);
    Form->ExecuteSQL(sql);
    return true;
}

// --- Delete -------------------------------------------------------------------------------------

bool KvDropHasCascade(int Kind)
{
    return Kind == otTable || Kind == otType || Kind == otMView || Kind == otSchema;
}

bool KvDropTakesCascade(int Kind)
{
    return Kind != otIndex && Kind != otSequence;
}

QString KvDropSQL(const TkvObjectRef &Ref, bool Cascade, int ServerVersion, bool IfExists)
{
    const QString o = qualified(Ref);
    const QString c = Cascade ? QStringLiteral(" CASCADE") : QString();
    const QString e = IfExists ? QStringLiteral("IF EXISTS ") : QString();
    switch (Ref.Kind) {
    case otTable:
        return (Ref.Foreign ? QStringLiteral("DROP FOREIGN TABLE ") : QStringLiteral("DROP TABLE ")) + e + o + c;
    case otIndex:
        return QStringLiteral("DROP INDEX ") + e + o + c;
    case otView:
        return QStringLiteral("DROP VIEW ") + o;
    case otProcedure:
        if (ServerVersion >= 110000)
            return QStringLiteral("DROP PROCEDURE ") + o + routineArgs(Ref) + c;
        return QStringLiteral("DROP PROCEDURE ") + o + c;
    case otFunction:
        return QStringLiteral("DROP FUNCTION ") + o + routineArgs(Ref) + c;
    case otPackage:
        return QStringLiteral("DROP PACKAGE ") + o + c;
    case otPackageBody:
        return QStringLiteral("DROP PACKAGE BODY ") + o + c;
    case otType:
        return QStringLiteral("DROP TYPE ") + o + c;
    case otTrigger:
        return QStringLiteral("DROP TRIGGER ") + Q(Ref.Name) + QStringLiteral(" ON ") + Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Table);
    case otSequence:
        return QStringLiteral("DROP SEQUENCE ") + e + o + c;
    case otSynonym:
        return QStringLiteral("DROP SYNONYM ") + o;
    case otMView:
        return QStringLiteral("DROP MATERIALIZED VIEW ") + e + o + c;
    case otConstraint:
        return QStringLiteral("ALTER TABLE ") + Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Table) + QStringLiteral(" DROP CONSTRAINT ") + Q(Ref.Name);
    case otRule:
        return QStringLiteral("DROP RULE ") + Q(Ref.Name) + QStringLiteral(" ON ") + Q(Ref.Schema) + QStringLiteral(".") + Q(Ref.Table);
    case otAggregate:
        return QStringLiteral("DROP AGGREGATE ") + o + routineArgs(Ref) + c;
    // Users, roles and schemas are named alone.
    case otUser:
    case otUserName:
        return QStringLiteral("DROP USER ") + Q(Ref.Name);
    case otRole:
        return QStringLiteral("DROP ROLE ") + Q(Ref.Name);
    case otSchema:
        return QStringLiteral("DROP SCHEMA ") + Q(Ref.Name) + c;
    case otTablespace:
        return QStringLiteral("DROP TABLESPACE ") + Q(Ref.Name);
    default:
        return QString();
    }
}

bool KvDropOutsideTransaction(int Kind)
{
    return Kind == otTablespace;
}

TkvDeleteResult KvDeleteObjects(TfrmObject *Form, const QList<TkvObjectRef> &Items, bool Cascade, bool IgnoreErrors,
                                const QList<int> &CascadeKinds, const QList<int> &IfExistsKinds)
{
    TkvDeleteResult result;
    QList<TkvObjectRef> left = Items;
    // A routine's argument types are named as the list read them, for the logon schema's path.
    const KvProgramPathScope path(Form->dbsMain);
    KvEscapePoll::Begin();
    struct EndPoll {
        ~EndPoll() { KvEscapePoll::End(); }
    } endPoll;
    QHash<int, QString> lastErrors; // index into Items -> the last error of that object
    const auto itemIndex = [&Items](const TkvObjectRef &Ref) {
        for (int k = 0; k < Items.size(); ++k)
            if (Items[k].Kind == Ref.Kind && Items[k].Schema == Ref.Schema && Items[k].Name == Ref.Name
                && Items[k].Table == Ref.Table && Items[k].OID == Ref.OID)
                return k;
        return -1;
    };
    for (;;) {
        const int atStart = left.size();
        for (int i = 0; i < left.size();) {
            if (IsEscapePressed()) {
                result.Escaped = true;
                result.Left = left;
                return result;
            }
            TkvObjectRef ref = left[i];
            try {
                ref.Kind = KvRoutineKind(Form, ref);
                ref.Foreign = KvIsForeignTable(Form, ref);
                const bool cascade = Cascade && (CascadeKinds.isEmpty() ? KvDropTakesCascade(ref.Kind) : CascadeKinds.contains(ref.Kind));
                const QString sql = KvDropSQL(ref, cascade, Form->ServerVersion, IfExistsKinds.contains(ref.Kind));
                if (sql.isEmpty()) {
                    result.NotDone << left.takeAt(i);
                    continue;
                }
                if (KvDropOutsideTransaction(ref.Kind))
                    KvRunOutsideTransaction(Form, {sql});
                else
                    Form->ExecuteSQL(sql);
                result.Dropped << left.takeAt(i);
            } catch (const EkvDBError &e) {
                if (!IgnoreErrors || (left.size() == 1 && result.Dropped.isEmpty() && lastErrors.isEmpty())) {
                    result.Error = e.text();
                    result.Ended = true;
                    result.Left = left;
                    return result;
                }
                lastErrors.insert(itemIndex(left[i]), e.text());
                ++i;
            }
        }
        if (left.isEmpty() || left.size() == atStart)
            break;
    }
    result.Left = left;
    for (const TkvObjectRef &ref : left)
        result.Failed << (ref.Schema.isEmpty() ? ref.Name : ref.Schema + QStringLiteral(".") + ref.Name) + QStringLiteral(": ")
                + lastErrors.value(itemIndex(ref)).trimmed();
    return result;
}

// --- Sequences written by their tables -----------------------------------------------------------

namespace {

// The rows of a statement on the catalogue that gives a schema and a name.
QList<std::pair<QString, QString>> namePairs(TfrmObject *Form, const QString &Sql, const QStringList &Values)
{
    TkvQuery *q = Form->OpenSQL(Sql, Values);
    QList<std::pair<QString, QString>> out;
    for (q->First(); !q->Eof(); q->Next())
        out << std::make_pair(q->AsString(0), q->AsString(1));
    Form->qryExec->Close();
    return out;
}

// The table whose script (and whose copy's) writes the sequence Schema.Name (schema and name,
// KvSequenceTableSQL), none when the sequence has a script of its own.
std::optional<std::pair<QString, QString>> sequenceTable(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    const QList<std::pair<QString, QString>> table =
        namePairs(Form,
                  QStringLiteral("SELECT TN.nspname, T.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                 "JOIN pg_class T ON T.oid = ") +
                      KvSequenceTableSQL(QStringLiteral("C"), Form->DBVer, false) +
                      QStringLiteral(" JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                                     "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S'"),
                  {Schema, Name});
    if (table.isEmpty())
        return std::nullopt;
    return table.first();
}

// Whether the table (schema and name) is among Items.
bool tableSelected(const QList<TkvObjectRef> &Items, const std::pair<QString, QString> &Table)
{
    return std::any_of(Items.cbegin(), Items.cend(), [&Table](const TkvObjectRef &ref) {
        return ref.Kind == otTable && ref.Schema == Table.first && ref.Name == Table.second;
    });
}

// The column that owns the sequence Schema.Name (OWNED BY, serial), as its table's name and the
// column's; none for a sequence of its own (or an identity column's).
std::optional<std::pair<QString, QString>> sequenceOwningColumn(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    const QList<std::pair<QString, QString>> column =
        namePairs(Form,
                  QStringLiteral("SELECT T.relname, A.attname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                 "JOIN pg_depend D ON D.classid = 'pg_class'::regclass AND D.objid = C.oid "
                                 "AND D.refclassid = 'pg_class'::regclass AND D.refobjsubid > 0 AND D.deptype = 'a' "
                                 "JOIN pg_class T ON T.oid = D.refobjid JOIN pg_attribute A ON A.attrelid = T.oid AND A.attnum = D.refobjsubid "
                                 "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S' ORDER BY 1, 2"),
                  {Schema, Name});
    if (column.isEmpty())
        return std::nullopt;
    return column.first();
}

// Whether the relation (schema and name) is among Items, as a row of any kind of relation (a
// partition's, a view's): a schema holds one relation of a name.
bool relationSelected(const QList<TkvObjectRef> &Items, const std::pair<QString, QString> &Relation)
{
    return std::any_of(Items.cbegin(), Items.cend(), [&Relation](const TkvObjectRef &ref) {
        return (ref.Kind == otTable || ref.Kind == otTablePartition || ref.Kind == otView || ref.Kind == otMView) &&
               ref.Schema == Relation.first && ref.Name == Relation.second;
    });
}

// Whether the sequence Schema.Name belongs to an identity column.
bool identitySequence(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT 1 FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                               "JOIN pg_depend D ON D.classid = 'pg_class'::regclass AND D.objid = C.oid AND D.deptype = 'i' "
                                               "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S'"),
                                {Schema, Name});
    const bool identity = !q->IsEmpty();
    Form->qryExec->Close();
    return identity;
}

// The condition, as SQL, that the relation Schema.Name (a sequence only, with Sequence) stands
// where a script runs, read from the catalogue. Written without its schema (Bare), the relation
// is the one of the schema the session makes the bare name in, whatever Schema holds there.
QString relationStands(const QString &Schema, const QString &Name, bool Sequence, bool Bare)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
                          "WHERE N.nspname = %1 AND C.relname = %2%3)")
        .arg(KvScriptSchemaOf(Schema, Bare), QuoteLiteral(Name), Sequence ? QStringLiteral(" AND C.relkind = 'S'") : QString());
}

// Lines (statements, each ending with a line holding only ";") that run only where every one of
// Conditions holds: one DO block that holds them as they are, but a query, whose rows nobody
// reads there (PERFORM for SELECT).
QStringList guardedScript(const QStringList &Lines, const QStringList &Conditions)
{
    if (Lines.isEmpty())
        return {};
    const QString text = Lines.join(QLatin1Char('\n')) + Conditions.join(QLatin1Char('\n'));
    QString tag = QStringLiteral("$kv$");
    for (int n = 1; text.contains(tag); ++n)
        tag = QStringLiteral("$kv%1$").arg(n);
    QStringList out{QStringLiteral("DO ") + tag, QStringLiteral("BEGIN")};
    for (qsizetype i = 0; i < Conditions.size(); ++i)
        out << (i == 0 ? QStringLiteral("IF ") : QStringLiteral("AND ")) + Conditions[i] +
                   (i + 1 == Conditions.size() ? QStringLiteral(" THEN") : QString());
    bool first = true; // the line begins a statement
    for (const QString &line : Lines) {
        out << (first && line.startsWith(QLatin1String("SELECT ")) ? QStringLiteral("PERFORM ") + line.mid(7) : line);
        first = line.trimmed() == QLatin1String(";");
    }
    out << QStringLiteral("END IF;") << QStringLiteral("END") << tag << QStringLiteral(";");
    return out;
}

// The sequences the script of the table Schema.Name writes (schema and name), by name.
QList<std::pair<QString, QString>> tableSequences(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    return namePairs(Form,
                     QStringLiteral("SELECT N.nspname, C.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                    "WHERE C.relkind = 'S' AND ") +
                         KvSequenceTableSQL(QStringLiteral("C"), Form->DBVer, false) +
                         QStringLiteral(" = (SELECT T.oid FROM pg_class T JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                                        "WHERE TN.nspname = :OWNER AND T.relname = :NAME) ORDER BY 2"),
                     {Schema, Name});
}

// The sequences read by the defaults of the columns of the table Schema.Name that its own script
// does not write (schema and name), by name, each with the table whose script writes it
// (KvSequenceTableSQL; schema and name, empty for a sequence no table's script writes).
struct TDefaultSequence {
    std::pair<QString, QString> Sequence;
    std::pair<QString, QString> Table;
};
QList<TDefaultSequence> defaultSequences(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    TkvQuery *q = Form->OpenSQL(
        QStringLiteral("SELECT DISTINCT N.nspname, C.relname, TN.nspname, T.relname FROM pg_attrdef F JOIN pg_depend D "
                       "ON D.classid = 'pg_attrdef'::regclass AND D.objid = F.oid AND D.refclassid = 'pg_class'::regclass "
                       "JOIN pg_class C ON C.oid = D.refobjid JOIN pg_namespace N ON N.oid = C.relnamespace "
                       "LEFT JOIN pg_class T ON T.oid = ") +
            KvSequenceTableSQL(QStringLiteral("C"), Form->DBVer, false) +
            QStringLiteral(" LEFT JOIN pg_namespace TN ON TN.oid = T.relnamespace WHERE C.relkind = 'S' AND F.adrelid = "
                           "(SELECT R.oid FROM pg_class R JOIN pg_namespace RN ON RN.oid = R.relnamespace "
                           "WHERE RN.nspname = :OWNER AND R.relname = :NAME) AND T.oid IS DISTINCT FROM F.adrelid ORDER BY 1, 2"),
        {Schema, Name});
    QList<TDefaultSequence> out;
    for (q->First(); !q->Eof(); q->Next())
        out << TDefaultSequence{{q->AsString(0), q->AsString(1)}, {q->AsString(2), q->AsString(3)}};
    Form->qryExec->Close();
    return out;
}

// The CREATE statement of a sequence made as a sequence of its own: its OWNED BY names no column.
void ownedByNone(QStringList &Lines)
{
    for (QString &line : Lines) {
        const QString text = line.trimmed();
        if (text == QLatin1String(";"))
            break;
        if (text.startsWith(QLatin1String("OWNED BY ")))
            line = QStringLiteral("OWNED BY NONE");
    }
}

// The tables (schema and name) whose columns' defaults read the sequence Schema.Name.
QList<std::pair<QString, QString>> sequenceReaders(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    return namePairs(Form,
                     QStringLiteral("SELECT DISTINCT TN.nspname, T.relname FROM pg_attrdef F JOIN pg_depend D ON D.classid = 'pg_attrdef'::regclass "
                                    "AND D.objid = F.oid AND D.refclassid = 'pg_class'::regclass JOIN pg_class C ON C.oid = D.refobjid "
                                    "JOIN pg_namespace N ON N.oid = C.relnamespace JOIN pg_class T ON T.oid = F.adrelid "
                                    "JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                                    "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S' ORDER BY 1, 2"),
                     {Schema, Name});
}

// The partitions (as "schema.name") holding rows under the partitioned table Schema.Name, at any
// depth, that Items does not hold as tables: the output writes no row of theirs.
QStringList partitionsLeftOut(TfrmObject *Form, const QString &Schema, const QString &Name, const QList<TkvObjectRef> &Items)
{
    const QList<std::pair<QString, QString>> leaves =
        namePairs(Form,
                  QStringLiteral("WITH RECURSIVE partition_tree(relid) AS (SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                 "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'p' UNION "
                                 "SELECT I.inhrelid FROM pg_inherits I JOIN partition_tree T ON I.inhparent = T.relid "
                                 "JOIN pg_class C ON C.oid = I.inhrelid WHERE C.relispartition) "
                                 "SELECT N.nspname, C.relname FROM partition_tree T JOIN pg_class C ON C.oid = T.relid "
                                 "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                 "WHERE C.relkind = 'r' ORDER BY 1, 2"),
                  {Schema, Name});
    QStringList out;
    for (const auto &leaf : leaves) {
        if (tableSelected(Items, leaf))
            continue;
        TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ONLY ") + KvQuoteName(leaf.first) + QLatin1Char('.') +
                                        KvQuoteName(leaf.second) + QStringLiteral(")::text"));
        const QString any = q->IsEmpty() ? QString() : q->AsString(0);
        Form->qryExec->Close();
        if (any == QLatin1String("t") || any == QLatin1String("true"))
            out << leaf.first + QLatin1Char('.') + leaf.second;
    }
    return out;
}

// Whether the sequence (schema and name) is among Items.
bool sequenceSelected(const QList<TkvObjectRef> &Items, const std::pair<QString, QString> &Sequence)
{
    return std::any_of(Items.cbegin(), Items.cend(), [&Sequence](const TkvObjectRef &ref) {
        return ref.Kind == otSequence && ref.Schema == Sequence.first && ref.Name == Sequence.second;
    });
}

// The schemas of the objects the script output under way writes; none outside a run.
QSet<QString> &writtenSchemas()
{
    static QSet<QString> schemas;
    return schemas;
}

// Whether script output writes an object of Schema without its schema: the option 0 writes every
// schema, 1 leaves out the logon schema's, any other leaves out every one. An object of a schema
// the run does not write (a sequence another schema's table reads) keeps its schema whatever the
// option: the script is meant to run where the written schema is found, not that one.
bool scriptNameIsBare(TfrmObject *Form, const QString &Schema)
{
    if (!writtenSchemas().isEmpty() && !writtenSchemas().contains(Schema))
        return false;
    return ScriptOption.Owner == 1 ? Schema == Form->dbsMain->Param(QStringLiteral("MetaDefSchema")) : ScriptOption.Owner != 0;
}

// What the script of a sequence writes: its CREATE (and position), its owner and its comment.
QStringList sequenceLines(TfrmObject *Form, const TkvObjectRef &Ref)
{
    QStringList lines = Form->ObjectScript(otSequence, Ref.Schema, Ref.Name, QString(), QString(), 0, QString());
    lines << KvOwnerScript(Form, Ref) << KvSequenceCommentScript(Form, Ref);
    return lines;
}

} // namespace

// "COMMENT ON SEQUENCE" and a ";" line for the sequence Ref when it has a comment, its name
// written as its owner's (KvOwnerScript) is.
QStringList KvSequenceCommentScript(TfrmObject *Form, const TkvObjectRef &Ref)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT E.description FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                               "JOIN pg_description E ON E.objoid = C.oid AND E.classoid = 'pg_class'::regclass AND E.objsubid = 0 "
                                               "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S'"),
                                {Ref.Schema, Ref.Name});
    const bool has = !q->IsEmpty();
    const QString text = has ? q->AsString(0) : QString();
    Form->qryExec->Close();
    if (!has)
        return {};
    return {QStringLiteral("COMMENT ON SEQUENCE ") + (scriptNameIsBare(Form, Ref.Schema) ? QString() : KvQuoteName(Ref.Schema) + QLatin1Char('.')) + KvQuoteName(Ref.Name) +
                QStringLiteral(" IS ") + QuoteLiteral(text),
            QStringLiteral(";")};
}

QStringList KvSequenceCopyLines(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    const TScriptOptionKeeper keep;
    ScriptOption.Insert = false;
    ScriptOption.Owner = 0;
    QStringList lines = Form->ObjectScript(otSequence, Schema, Name, QString(), QString(), 0, QString());
    // The copy belongs to no column.
    ownedByNone(lines);
    lines << KvSequenceCommentScript(Form, TkvObjectRef{otSequence, Schema, Name, QString(), QString(), 0});
    lines << KvGrantLines(Form, Schema, Name, GetObjectTypeName(otSequence));
    return lines;
}

// --- Copy and paste -----------------------------------------------------------------------------

bool KvCanCopy(const TkvObjectRef &Ref)
{
    if (Ref.Kind == otIndex || Ref.Kind == otConstraint)
        return false;
    return !Ref.Schema.startsWith(QLatin1String("pg_temp")) && !Ref.Schema.startsWith(QLatin1String("pg_toast"));
}

QString KvCopyObjects(TfrmObject *Source, const QList<TkvObjectRef> &Items, bool *NotTaken, bool *IdentityLeft)
{
    if (IdentityLeft)
        *IdentityLeft = false;
    CopyObjectList.clear();
    QStringList captions;
    bool left = false;
    for (const TkvObjectRef &ref : Items) {
        captions << ref.Name;
        if (!KvCanCopy(ref)) {
            left = true;
            continue;
        }
        if (ref.Kind == otSequence && Source) {
            if (const auto table = sequenceTable(Source, ref.Schema, ref.Name)) {
                const bool withTable = std::any_of(Items.begin(), Items.end(), [&table](const TkvObjectRef &r) {
                    return r.Kind == otTable && r.Schema == table->first && r.Name == table->second;
                });
                // A sequence a column owns copied without its table becomes a sequence of its own;
                // an identity column's is part of its column and comes with its table only.
                if (withTable)
                    continue;
                if (identitySequence(Source, ref.Schema, ref.Name)) {
                    left = true;
                    if (IdentityLeft)
                        *IdentityLeft = true;
                    continue;
                }
            }
        }
        TCopyObjectList entry;
        entry.Schema = ref.Schema;
        entry.ObjectName = ref.Name;
        entry.ObjectType = ref.Kind;
        entry.ObjectOID = (ref.Kind == otProcedure || ref.Kind == otFunction || ref.Kind == otAggregate) ? ref.OID : 0;
        entry.ObjectTable = (ref.Kind == otTrigger || ref.Kind == otRule) ? ref.Table : QString();
        entry.ArgTypes = ref.ArgTypes;
        entry.Source = Source;
        CopyObjectList.push_back(entry);
    }
    if (NotTaken)
        *NotTaken = left;
    return captions.join(QStringLiteral("\r\n"));
}

namespace {

// The end of the name that follows a schema prefix: the first blank or "(" after it, past the
// closing quote of a quoted name (which may hold either).
int nameEnd(const QString &L, int From)
{
    if (From < L.size() && L[From] == QLatin1Char('"')) {
        int i = From + 1;
        while (i < L.size()) {
            if (L[i] == QLatin1Char('"')) {
                if (i + 1 < L.size() && L[i + 1] == QLatin1Char('"')) {
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        From = qMin(i + 1, int(L.size()));
    }
    int e = L.indexOf(QLatin1Char(' '), From);
    const int paren = L.indexOf(QLatin1Char('('), From);
    if (e < 0 || (paren >= 0 && paren < e))
        e = paren;
    return e < 0 ? L.size() : e;
}

// Whether a name token (quoted or bare) names N.
bool namesObject(const QString &Token, const QString &N)
{
    return Token == N || Token == Q(N) || (IsQuotedIdent(Token) && ExtractQuotedIdent(Token.trimmed()) == N);
}

// A schema prefix of the line: the quoted form first, then the bare one.
int findSchemaPrefix(const QString &L, const QString &S, int *Length)
{
    for (const QString &form : {Q(S), S}) {
        const int p = L.indexOf(form + QStringLiteral("."));
        if (p >= 0 && (p == 0 || !(L[p - 1].isLetterOrNumber() || L[p - 1] == QLatin1Char('_')))) {
            *Length = form.size() + 1;
            return p;
        }
    }
    return -1;
}

QString replaceWord(QString Text, const QString &From, const QString &To)
{
    int from = 0;
    for (;;) {
        const int p = Text.indexOf(From, from);
        if (p < 0)
            return Text;
        const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('"'); };
        const bool startOk = p == 0 || !isWordChar(Text[p - 1]);
        const int end = p + From.size();
        const bool endOk = end >= Text.size() || !isWordChar(Text[end]);
        if (startOk && endOk) {
            Text.replace(p, From.size(), To);
            from = p + To.size();
        } else {
            from = p + 1;
        }
    }
}

// Renames the index Old where Line makes it ("CREATE [UNIQUE] INDEX name ..."), its name written
// as the table's script writes it or as the server writes an index definition (quoted only where
// it must be). False when the line makes no index of that name.
bool renameIndex(QString &Line, const QString &Old, const QString &New)
{
    for (const QString &form : {Q(Old), KvServerQuoted(Old)}) {
        const QString word = QStringLiteral("INDEX ") + form;
        for (int at = Line.indexOf(word); at >= 0; at = Line.indexOf(word, at + 1)) {
            const int end = at + int(word.size());
            if (end == Line.size() || Line[end] == QLatin1Char(' ')) {
                Line.replace(at, word.size(), QStringLiteral("INDEX ") + New);
                return true;
            }
        }
    }
    return false;
}

} // namespace

QStringList KvPasteScript(const QStringList &Script, int Kind, const QString &S, const QString &N, const QString &S2,
                          const QString &N2, const QList<QPair<QString, QString>> &IndexNames, const QStringList &Rows)
{
    QStringList lines = Script;
    if (lines.isEmpty())
        return lines;
    // The new name is the one the dialog offered (the object's own) or one the user typed.
    const QString n2 = KvQuoteEdited(N2, N);
    QString &L = lines[0];
    const bool routineLike = (Kind >= otProcedure && Kind <= otType) || Kind == otTrigger || Kind == otAggregate;
    if (routineLike) {
        int prefix = 0;
        const int p = Kind == otTrigger ? -1 : findSchemaPrefix(L, S, &prefix);
        if (p >= 0 && namesObject(L.mid(p + prefix, nameEnd(L, p + prefix) - (p + prefix)), N)) {
            const int e = nameEnd(L, p + prefix);
            L = L.left(p) + Q(S2) + QStringLiteral(".") + n2 + L.mid(e);
        } else if (Kind == otTrigger) {
            // "CREATE TRIGGER name ...": the trigger's own name carries no schema.
            L = replaceWord(replaceWord(L, Q(N), n2), N, n2);
            int prefix2 = 0;
            const int sp = findSchemaPrefix(L, S, &prefix2);
            if (sp >= 0)
                L = L.left(sp) + Q(S2) + QStringLiteral(".") + L.mid(sp + prefix2);
        } else {
            L = replaceWord(L, Q(N), Q(S2) + QStringLiteral(".") + n2);
        }
    } else if (Kind == otRule) {
        L = QStringLiteral("CREATE ") + GetObjectTypeName(static_cast<quint8>(Kind)) + QStringLiteral(" ") + n2 + QStringLiteral(" AS ");
    } else {
        L = QStringLiteral("CREATE ") + GetObjectTypeName(static_cast<quint8>(Kind)) + QStringLiteral(" ") + Q(S2) + QStringLiteral(".") + n2;
    }
    // A paste makes a new object: one of the copy's name in the target is never replaced, the
    // server refuses the paste instead, as it refuses a table's.
    static const QString orReplace = QStringLiteral("CREATE OR REPLACE ");
    if (L.startsWith(orReplace, Qt::CaseInsensitive))
        L = QStringLiteral("CREATE ") + L.mid(orReplace.size());

    if (Kind == otTable && !IndexNames.isEmpty()) {
        for (int i = 0; i < lines.size(); ++i) {
            // One name per line: a new name that is another index's old one is not renamed again.
            for (const auto &[oldName, newName] : IndexNames) {
                const QString cons = QStringLiteral("CONSTRAINT ") + Q(oldName);
                if (lines[i].contains(cons + QStringLiteral(" PRIMARY KEY")) || lines[i].contains(cons + QStringLiteral(" UNIQUE"))) {
                    lines[i].replace(cons, QStringLiteral("CONSTRAINT ") + KvQuoteEdited(newName, oldName));
                    break;
                }
                if (renameIndex(lines[i], oldName, KvQuoteEdited(newName, oldName))) {
                    for (int j = i; j < lines.size() && j <= i + 1; ++j) {
                        const QString on = QStringLiteral("ON ") + Q(S) + QStringLiteral(".") + Q(N);
                        if (lines[j].contains(on))
                            lines[j].replace(on, QStringLiteral("ON ") + Q(S2) + QStringLiteral(".") + n2);
                    }
                    break;
                }
            }
        }
    }
    if (Kind == otProcedure || Kind == otFunction || Kind == otType || Kind == otTrigger || Kind == otAggregate) {
        // What follows a routine's CREATE names the routine with its argument types, which stay
        // where they are: the routine's own name is rewritten below, nothing else of its schema.
        qsizetype end = lines.size();
        if (Kind == otProcedure || Kind == otFunction || Kind == otAggregate) {
            end = 0;
            while (end < lines.size() && lines[end].trimmed() != QLatin1String(";"))
                ++end;
        }
        for (qsizetype i = 1; i < end; ++i)
            if (lines[i].contains(S))
                lines[i].replace(Q(S) + QStringLiteral("."), Q(S2) + QStringLiteral("."));
    }
    if (Kind == otSequence) {
        // The statement that sets a sequence's position names it in a literal: the copy's, not
        // the original's.
        const QString from = QuoteLiteral(Q(S) + QStringLiteral(".") + Q(N));
        const QString to = QuoteLiteral(Q(S2) + QStringLiteral(".") + n2);
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("SELECT setval(") + from + QStringLiteral(", ")))
                lines[i].replace(QStringLiteral("setval(") + from, QStringLiteral("setval(") + to);
    }
    // What follows the statement that makes the copy (its comment, privileges, how a trigger
    // fires) is about the copy, not about an object of the original's name in either schema.
    if (Kind != otTable && Kind != otRule) {
        qsizetype first = 0;
        while (first < lines.size() && lines[first].trimmed() != QLatin1String(";"))
            ++first;
        if (first + 1 < lines.size()) {
            const QString copy = KvIdentifierValue(n2);
            TkvCopyNames names;
            // A trigger is named alone, after TRIGGER; its table keeps its name.
            if (Kind == otTrigger) {
                names.Triggers.insert(N, copy);
            } else {
                names.Objects.insert(TkvSchemaName(S, N), TkvSchemaName(S2, copy));
                names.Objects.insert(TkvSchemaName(S2, N), TkvSchemaName(S2, copy));
            }
            lines = lines.mid(0, first + 1) + KvCopyScript(lines.mid(first + 1), names);
        }
    }
    if (Kind == otTable)
        lines << Rows;
    return lines;
}

QStringList KvTableIndexes(TfrmObject *Form, const QString &Schema, const QString &Table)
{
    QStringList names;
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = :SCHEMA AND tablename = :TABLE ORDER BY indexname"),
                                {Schema, Table});
    for (q->First(); !q->Eof(); q->Next())
        names << q->AsString(0);
    Form->qryExec->Close();
    return names;
}

QString KvFreeIndexName(TfrmObject *Target, const QString &Schema, const QString &Index, const QString &OldTable,
                        const QString &NewTable, const QStringList &Taken)
{
    QSet<QString> used(Taken.begin(), Taken.end());
    TkvQuery *q = Target->OpenSQL(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                 "WHERE n.nspname = :SCHEMA"),
                                  {Schema});
    for (q->First(); !q->Eof(); q->Next())
        used.insert(q->AsString(0));
    Target->qryExec->Close();
    if (!used.contains(Index))
        return Index;
    // The table's name where it stands as a word of the index's name ("t_pkey", not "ti_x").
    const QString stem = OldTable != NewTable ? KvCopyName(Index, OldTable, NewTable) : Index;
    return KvFreeName(stem, used);
}

namespace {

// The script of one paste in its parts.
struct TPasteParts {
    QStringList Before; // the copy (a table's: made empty)
    QStringList Rows;   // a table's rows copied inside one database, and its sequences moved past them
    QStringList After;  // a table's statements that wait for its rows
    bool RowsApart = false; // the rows of a table of another database: carried between Before and After
    QString Copy;       // a table's copy: quoted schema and name
    QList<TkvLinkedStatement> Linked; // a table's statements that name other tables of the paste (TkvTableCopy)
    TkvCopyNames Names; // the names of a table's copy and of its parts
    QStringList Notes;  // what the user is told once the copy stands (TkvTableCopy::Notes)
};

// The role owning the sequence Schema.Name, read through Form.
QString sequenceOwnerRole(TfrmObject *Form, const QString &Schema, const QString &Name)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT pg_get_userbyid(C.relowner) FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                               "WHERE N.nspname = :OWNER AND C.relname = :NAME AND C.relkind = 'S'"),
                                {Schema, Name});
    const QString owner = q->IsEmpty() ? QString() : q->AsString(0);
    Form->qryExec->Close();
    return owner;
}

// The owner of Ref as the catalogue holds it, read through Form: the role, whether it is another
// role than the session's, the kind's word in ALTER, Ref's name with its schema and without (a
// routine's followed by its argument types) and a routine's argument types alone. Empty when
// there is no such object, or it is a sequence a column owns (it follows its table).
struct TOwnerRow {
    QString Owner, Kind, Qualified, Bare, Args;
    bool Other = false;
};

TOwnerRow ownerRow(TfrmObject *Form, const TkvObjectRef &Ref)
{
    TOwnerRow row;
    QString sql;
    QStringList values;
    switch (Ref.Kind) {
    case otTable:
    case otView:
    case otMView:
    case otSequence:
        // A sequence a column owns belongs to the table's owner and follows it.
        sql = QStringLiteral("SELECT pg_get_userbyid(C.relowner), C.relowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                             "CASE C.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'S' THEN 'SEQUENCE' "
                             "WHEN 'f' THEN 'FOREIGN TABLE' ELSE 'TABLE' END, quote_ident(N.nspname) || '.' || quote_ident(C.relname), "
                             "quote_ident(C.relname), '' FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                             "WHERE N.nspname = :SCHEMA AND C.relname = :NAME AND NOT EXISTS (SELECT 1 FROM pg_depend D "
                             "WHERE D.classid = 'pg_class'::regclass AND D.objid = C.oid AND D.refclassid = 'pg_class'::regclass "
                             "AND D.deptype IN ('a', 'i') AND C.relkind = 'S')");
        values << Ref.Schema << Ref.Name;
        break;
    case otFunction:
    case otProcedure:
    case otAggregate:
        if (!Ref.OID)
            return row;
        sql = QStringLiteral("SELECT pg_get_userbyid(P.proowner), P.proowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), ") +
              (Form->ServerVersion >= 110000
                   ? QStringLiteral("CASE P.prokind WHEN 'p' THEN 'PROCEDURE' WHEN 'a' THEN 'AGGREGATE' ELSE 'FUNCTION' END, ")
                   : QStringLiteral("CASE WHEN P.proisagg THEN 'AGGREGATE' ELSE 'FUNCTION' END, ")) +
              // Written bare, the routine names the types of its own schema bare too.
              QStringLiteral("quote_ident(N.nspname) || '.' || quote_ident(P.proname) || A.args, quote_ident(P.proname) || A.bare, A.args "
                             "FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace CROSS JOIN LATERAL (SELECT '(' || "
                             "coalesce(string_agg(CASE WHEN TN.nspname = 'pg_catalog' THEN format_type(T.oid, NULL) "
                             "ELSE quote_ident(TN.nspname) || '.' || quote_ident(T.typname) END, ', ' ORDER BY K.o), '') || ')' AS args, "
                             "'(' || coalesce(string_agg(CASE WHEN TN.nspname = 'pg_catalog' THEN format_type(T.oid, NULL) "
                             "WHEN TN.nspname = N.nspname THEN quote_ident(T.typname) "
                             "ELSE quote_ident(TN.nspname) || '.' || quote_ident(T.typname) END, ', ' ORDER BY K.o), '') || ')' AS bare "
                             "FROM unnest(P.proargtypes::oid[]) WITH ORDINALITY K(t, o) JOIN pg_type T ON T.oid = K.t "
                             "JOIN pg_namespace TN ON TN.oid = T.typnamespace) A WHERE P.oid = :OID");
        values << QString::number(Ref.OID);
        break;
    case otType:
        sql = QStringLiteral("SELECT pg_get_userbyid(T.typowner), T.typowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                             "CASE T.typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END, quote_ident(N.nspname) || '.' || quote_ident(T.typname), "
                             "quote_ident(T.typname), '' FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace "
                             "WHERE N.nspname = :SCHEMA AND T.typname = :NAME");
        values << Ref.Schema << Ref.Name;
        break;
    case otSchema:
        sql = QStringLiteral("SELECT pg_get_userbyid(N.nspowner), N.nspowner <> (SELECT oid FROM pg_roles WHERE rolname = current_user), "
                             "'SCHEMA', quote_ident(N.nspname), quote_ident(N.nspname), '' FROM pg_namespace N WHERE N.nspname = :NAME");
        values << Ref.Name;
        break;
    default:
        return row;
    }
    TkvQuery *q = Form->OpenSQL(sql, values);
    if (!q->IsEmpty())
        row = TOwnerRow{q->AsString(0), q->AsString(2), q->AsString(3), q->AsString(4), q->AsString(5), q->AsString(1) == QLatin1String("t")};
    Form->qryExec->Close();
    return row;
}

// The statement (with its ";" line) that gives the copy of the view, materialized view, routine
// or type Ref of Source, made through Target and written Copy (its schema, its name as the paste
// writes it), its original's owner as a table's copy keeps it (KvCopyOwner); none when the
// session that makes it owns it. Notes gets the owner that could not be kept; CopyOwner, when
// given, the copy's owner, and Owner the original's (both empty when the original was not read).
QStringList copyOwnerLines(TfrmObject *Source, TfrmObject *Target, const TkvObjectRef &Ref, const QString &NewSchema, const QString &Copy,
                           QStringList *Notes, QString *CopyOwner = nullptr, QString *Owner = nullptr)
{
    if (Ref.Kind != otView && Ref.Kind != otMView && Ref.Kind != otFunction && Ref.Kind != otProcedure && Ref.Kind != otAggregate &&
        Ref.Kind != otType)
        return {};
    const TOwnerRow row = ownerRow(Source, Ref);
    const QString &original = row.Owner, &kind = row.Kind, &args = row.Args;
    if (original.isEmpty())
        return {};
    if (Owner)
        *Owner = original;
    const TkvCopyOwner owner = KvCopyOwner(Target, original, NewSchema, Copy, Notes);
    if (CopyOwner)
        *CopyOwner = owner.Owner;
    if (owner.Owner != original || owner.Owner == owner.Session)
        return {};
    return {QStringLiteral("ALTER ") + kind + QLatin1Char(' ') + Copy + args + QStringLiteral(" OWNER TO ") + Q(owner.Owner), QStringLiteral(";")};
}

// What a copy of the view (or materialized view) Schema.Name read through Source keeps besides its
// definition and comments, each statement followed by a ";" line, naming the copy Copy: what the
// CREATE cannot hold of its columns, its privileges and its columns' when they are its own (those of the original's owner go to the
// copy's owner, CopyOwner, when that is another role, as a table's do), its triggers and its
// rules, as a table's copy keeps them. Made through Target in another database, a trigger or rule
// that cannot stand there (KvPartsTargetLacks: Pasted the relations the paste makes) is left out
// and Notes says so; a trigger calling a routine of Routines (the paste made it) calls its copy.
QStringList viewPartsScript(TfrmObject *Source, const QString &Schema, const QString &Name, const TkvSchemaName &Copy,
                            const QString &CopyOwner, TfrmObject *Target, const QSet<TkvSchemaName> &Pasted,
                            const QHash<quint32, TkvSchemaName> &Routines, QStringList *Notes)
{
    TkvQuery *q = Source->OpenSQL(QStringLiteral("SELECT C.oid, pg_get_userbyid(C.relowner), C.relacl IS NOT NULL OR EXISTS (SELECT 1 FROM pg_attribute A "
                                                 "WHERE A.attrelid = C.oid AND A.attacl IS NOT NULL) FROM pg_class C "
                                                 "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = :SCHEMA AND C.relname = :NAME"),
                                  {Schema, Name});
    const QString oid = q->IsEmpty() ? QString() : q->AsString(0), owner = q->IsEmpty() ? QString() : q->AsString(1);
    const bool ownPrivileges = !q->IsEmpty() && q->AsString(2) == QLatin1String("t");
    Source->qryExec->Close();
    if (oid.isEmpty())
        return {};
    const auto names = [Source, &oid](const QString &Sql) {
        QStringList out;
        TkvQuery *r = Source->OpenSQL(Sql, {oid});
        for (r->First(); !r->Eof(); r->Next())
            out << r->AsString(0);
        Source->qryExec->Close();
        return out;
    };
    // What the CREATE cannot hold of its columns (a view's defaults, a materialized view's
    // statistics targets, storage, options and compression).
    QStringList script = KvViewColumnScript(Source->dbsMain, Schema, Name, KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name));
    const QList<TkvUnmadePart> unmade = KvPartsTargetLacks(Source, Target, {oid}, Pasted, Routines);
    const auto leftOut = [&unmade](const QString &Kind, const QString &Part) {
        return std::any_of(unmade.cbegin(), unmade.cend(), [&](const TkvUnmadePart &p) { return p.Kind == Kind && p.Name == Part; });
    };
    if (Notes)
        for (const TkvUnmadePart &part : unmade)
            *Notes << KvUnmadePartNote(KvQuoteName(Copy.first) + QLatin1Char('.') + KvQuoteName(Copy.second), part);
    const bool oneDatabase = !Target || Target == Source || Target->ConnectionKey() == Source->ConnectionKey();
    for (const QString &trigger :
         names(QStringLiteral("SELECT T.tgname || ' ' || T.tgfoid FROM pg_trigger T WHERE T.tgrelid = CAST(:OID AS oid) AND NOT T.tgisinternal ORDER BY T.tgname"))) {
        const QString name = trigger.section(QLatin1Char(' '), 0, -2);
        if (leftOut(QStringLiteral("trigger"), name))
            continue;
        const QStringList lines = Source->ObjectScript(otTrigger, Schema, name, QString(), QString(), 0, Name);
        const auto routine = Routines.constFind(trigger.section(QLatin1Char(' '), -1).toUInt());
        if (oneDatabase || routine == Routines.cend()) {
            script << lines;
            continue;
        }
        TkvQuery *r = Source->OpenSQL(QStringLiteral("SELECT N.nspname, P.proname FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                     "WHERE P.oid = CAST(:OID AS oid)"),
                                      {trigger.section(QLatin1Char(' '), -1)});
        TkvCopyNames calls;
        if (!r->IsEmpty())
            calls.Objects.insert(TkvSchemaName(r->AsString(0), r->AsString(1)), *routine);
        Source->qryExec->Close();
        script << KvCopyScript(lines, calls);
    }
    for (const QString &rule :
         names(QStringLiteral("SELECT R.rulename FROM pg_rewrite R WHERE R.ev_class = CAST(:OID AS oid) AND R.rulename <> '_RETURN' ORDER BY 1")))
        if (!leftOut(QStringLiteral("rule"), rule))
            script << Source->ObjectScript(otRule, Schema, rule, QString(), QString(), 0, Name) << KvRuleStateScript(Source, Schema, Name, rule);
    if (ownPrivileges)
        script << KvGrantLines(Source, Schema, Name, GetObjectTypeName(otTable));
    TkvCopyNames copyNames;
    copyNames.Objects.insert(TkvSchemaName(Schema, Name), Copy);
    if (!owner.isEmpty() && !CopyOwner.isEmpty() && CopyOwner != owner)
        copyNames.Roles.insert(owner, CopyOwner);
    return KvCopyScript(script, copyNames);
}

// Script (statements, each followed by a ";" line) without the statements that make an index.
QStringList withoutIndexes(const QStringList &Script)
{
    static const QRegularExpression createIndex(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s"), QRegularExpression::CaseInsensitiveOption);
    QStringList out, statement;
    for (const QString &line : Script) {
        statement << line;
        if (line.trimmed() != QLatin1String(";"))
            continue;
        if (!createIndex.match(statement.join(QLatin1Char('\n'))).hasMatch())
            out << statement;
        statement.clear();
    }
    return out << statement;
}

// Selection: the other tables the same paste copies from the same source.
TPasteParts pasteParts(const TkvPasteRequest &Request, const QSet<TkvSchemaName> &Selection = {})
{
    TfrmObject *source = Request.SourceForm.data();
    if (!source)
        throw std::runtime_error(QStringLiteral("コピー元の接続が閉じられました。").toStdString());
    const TkvObjectRef &s = Request.Source;
    TPasteParts parts;
    if (s.Kind == otTable) {
        // The table is written as script output writes it, with its partitions, and every name
        // of it and of its parts then becomes its copy's.
        TkvTableCopyRequest c;
        c.Source = source;
        c.Target = Request.TargetForm ? Request.TargetForm.data() : source;
        c.Schema = s.Schema;
        c.Table = s.Name;
        c.NewSchema = Request.NewSchema;
        c.NewName = Request.NewName;
        c.WithIndex = Request.WithIndex;
        c.WithRows = Request.WithData;
        c.IndexNames = Request.IndexNames;
        c.Copied = Request.Copied;
        c.Made = Request.Made;
        c.Routines = Request.Routines;
        c.Selection = Selection;
        const TkvTableCopy copy = KvTableCopyScript(c);
        if (KvLinesText(copy.Before).trimmed().isEmpty())
            return parts;
        parts.Before = copy.Before;
        parts.After = copy.After;
        parts.Copy = copy.Copy;
        parts.Linked = copy.Linked;
        parts.Names = copy.Names;
        parts.Notes = copy.Notes;
        // INSERT ... SELECT copies the rows inside one database only: from another one it would
        // read a table of the same name in the target database. The rows of another database are
        // carried over by the program (KvRunPaste).
        if (Request.WithData) {
            if (KvPasteInOneDatabase(Request))
                parts.Rows = KvCopyRowsScript(KvRowsSource(source->dbsMain, qualified(s)), copy.Copy,
                                              KvCopyColumns(source->dbsMain, qualified(s)), source->dbsMain->ServerVersion());
            else
                parts.RowsApart = true;
        }
        return parts;
    }
    const TScriptOptionKeeper keep;
    ScriptOption.Insert = false;
    ScriptOption.Owner = 0;
    ScriptOption.Index = false;
    if (s.Kind == otSequence) {
        // A sequence is written as script output writes it, with its comment and privileges, and
        // its names then become its copy's; it keeps its original's owner as a table's copy
        // does (KvCopyOwner), given to it before its privileges.
        QStringList ddl = KvSequenceCopyLines(source, s.Schema, s.Name);
        if (ddl.join(QString()).trimmed().isEmpty())
            return parts;
        TfrmObject *target = Request.TargetForm ? Request.TargetForm.data() : source;
        TkvCopyNames names;
        const TkvSchemaName copy(Request.NewSchema, KvIdentifierValue(KvQuoteEdited(Request.NewName, s.Name)));
        names.Objects.insert(TkvSchemaName(s.Schema, s.Name), copy);
        const QString original = sequenceOwnerRole(source, s.Schema, s.Name);
        const TkvCopyOwner kept = KvCopyOwner(target, original, Request.NewSchema, Q(copy.first) + QLatin1Char('.') + Q(copy.second), &parts.Notes);
        const QString &owner = kept.Owner;
        if (!original.isEmpty() && owner == original && owner != kept.Session) {
            qsizetype at = 0; // after the CREATE statement's ";" line
            while (at < ddl.size() && ddl[at].trimmed() != QLatin1String(";"))
                ++at;
            at = qMin(at + 1, ddl.size());
            ddl.insert(at, QStringLiteral("ALTER SEQUENCE ") + qualified(s) + QStringLiteral(" OWNER TO ") + Q(owner));
            ddl.insert(at + 1, QStringLiteral(";"));
        } else if (!original.isEmpty() && owner != original && !owner.isEmpty()) {
            names.Roles.insert(original, owner);
        }
        parts.Before = KvCopyScript(ddl, names);
        // A sequence a column owns is pasted without its table here: the log says why its copy
        // belongs to no column.
        if (const auto column = sequenceOwningColumn(source, s.Schema, s.Name))
            parts.Before.prepend(QStringLiteral("-- シーケンス %1 を所有する列 %2 はコピーしないため、どの列にも属さないシーケンスとして作成します。")
                                     .arg(qualified(s), KvQuoteName(column->first) + QLatin1Char('.') + KvQuoteName(column->second)));
        return parts;
    }
    const quint32 oid = (s.Kind == otProcedure || s.Kind == otFunction || s.Kind == otAggregate) ? s.OID : 0;
    const QString table = (s.Kind == otTrigger || s.Kind == otRule) ? s.Table : QString();
    QStringList ddl = source->ObjectScript(s.Kind, s.Schema, s.Name, Request.NewSchema, Request.NewName, oid, table);
    if (ddl.join(QString()).trimmed().isEmpty())
        return parts;
    // A materialized view's indexes are written as a pasted table's are, with their comments and
    // clustering and named after the copy, in place of the bare definitions its script holds.
    if (s.Kind == otMView)
        ddl = withoutIndexes(ddl);
    parts.Before = KvPasteScript(ddl, s.Kind, s.Schema, s.Name, Request.NewSchema, Request.NewName, {});
    if (s.Kind == otMView)
        parts.Before << KvMViewIndexCopyScript(source, Request.TargetForm ? Request.TargetForm.data() : source, s.Schema, s.Name,
                                               TkvSchemaName(Request.NewSchema, KvIdentifierValue(KvQuoteEdited(Request.NewName, s.Name))));
    QString copyOwner, originalOwner;
    const QStringList ownerLines = copyOwnerLines(source, Request.TargetForm ? Request.TargetForm.data() : source, s, Request.NewSchema,
                                                  Q(Request.NewSchema) + QLatin1Char('.') + KvQuoteEdited(Request.NewName, s.Name),
                                                  &parts.Notes, &copyOwner, &originalOwner);
    if (s.Kind == otFunction || s.Kind == otProcedure || s.Kind == otAggregate || s.Kind == otType) {
        // A routine's or a type's privileges are given once the copy has its owner, as a table's
        // are: what its original's owner holds and gave is the copy's owner's then. Where the
        // copy cannot keep that owner, the session owns it, and the privileges written for the
        // original's owner are written for the session.
        qsizetype at = 0; // the first statement after the CREATE that grants or revokes
        while (at < parts.Before.size() && parts.Before[at].trimmed() != QLatin1String(";"))
            ++at;
        for (bool start = true; at < parts.Before.size(); ++at) {
            const QString line = parts.Before[at].trimmed();
            if (start && (line.startsWith(QLatin1String("GRANT "), Qt::CaseInsensitive) ||
                          line.startsWith(QLatin1String("REVOKE "), Qt::CaseInsensitive)))
                break;
            start = line == QLatin1String(";");
        }
        if (!copyOwner.isEmpty() && !originalOwner.isEmpty() && copyOwner != originalOwner) {
            TkvCopyNames names;
            names.Roles.insert(originalOwner, copyOwner);
            parts.Before = parts.Before.mid(0, at) + KvCopyScript(parts.Before.mid(at), names);
        }
        for (qsizetype i = 0; i < ownerLines.size(); ++i)
            parts.Before.insert(at + i, ownerLines[i]);
    } else {
        parts.Before << ownerLines;
    }
    QSet<TkvSchemaName> pasted;
    for (const QHash<TkvSchemaName, TkvSchemaName> *made : {&Request.Copied, &Request.Made})
        for (auto it = made->cbegin(); it != made->cend(); ++it)
            pasted.insert(it.key());
    if (s.Kind == otView || s.Kind == otMView)
        parts.Before << viewPartsScript(source, s.Schema, s.Name,
                                        TkvSchemaName(Request.NewSchema, KvIdentifierValue(KvQuoteEdited(Request.NewName, s.Name))),
                                        copyOwner, Request.TargetForm ? Request.TargetForm.data() : source, pasted,
                                        Request.Routines, &parts.Notes);
    // A rule's firing state and comment go onto its copy, made on the same table.
    if (s.Kind == otRule)
        parts.Before << KvRuleStateScript(source, s.Schema, s.Table, s.Name, KvQuoteEdited(Request.NewName, s.Name));
    return parts;
}

} // namespace

QStringList KvPasteObjectScript(const TkvPasteRequest &Request)
{
    const TPasteParts parts = pasteParts(Request);
    return parts.Before + parts.Rows + parts.After;
}

bool KvPasteInOneDatabase(const TkvPasteRequest &Request)
{
    const TfrmObject *source = Request.SourceForm.data();
    return !Request.TargetForm || !source || Request.TargetForm == source
        || Request.TargetForm->ConnectionKey() == source->ConnectionKey();
}

namespace {

// KvRunPaste of one table of several (Selection: the others from the same source); Made gets
// the parts of the copy that ran.
bool runPaste(TfrmObject *Target, const TkvPasteRequest &Request, const QSet<TkvSchemaName> &Selection, QString *Error, TPasteParts *Made)
{
    TkvPasteRequest r = Request;
    r.TargetForm = Target;
    TPasteParts parts;
    try {
        parts = pasteParts(r, Selection);
    } catch (const EkvDBError &e) {
        // A lost session is told once: empty when a message has told it already.
        if (Error)
            *Error = KvLossText(e);
        return false;
    } catch (const std::exception &e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
        return false;
    }
    if (parts.Before.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("スクリプトが空です。");
        return false;
    }
    // The whole paste is one transaction: a statement that fails, rows that cannot be copied or
    // the user's stop leave nothing of the copy behind.
    TkvCompileTarget target;
    target.Object = TkvObjectId{r.Source.Kind, r.NewSchema, r.NewName, r.Source.Kind == otTrigger || r.Source.Kind == otRule ? r.Source.Table : QString(), 0};
    target.IsNew = true;
    target.AllOrNothing = true;
    target.SayCompiled = false;
    if (Made)
        *Made = parts;
    if (!parts.RowsApart)
        return KvCompileScript(Target, parts.Before + parts.Rows + parts.After, target);

    // The rows of a table of another database: read there and written here, block by block,
    // once the table stands and before what waits for them, as a step of the execution window,
    // which shows how far it is and stops on "中止(&A)" or Escape.
    TkvExecStep rows;
    rows.AfterLines = parts.Before.size();
    rows.Text = QStringList{QStringLiteral("-- ") + qualified(r.Source) + QStringLiteral(" の行をコピー元の接続から読み、ここでコピーします。")};
    QPointer<TfrmObject> sourceForm = r.SourceForm;
    const QString copy = parts.Copy;
    const TkvObjectRef original = r.Source;
    QPointer<TfrmObject> targetForm = Target;
    rows.Run = [sourceForm, targetForm, copy, original](const std::function<bool(qint64, qint64)> &Progress) {
        TfrmObject *source = sourceForm.data();
        if (!source || !source->dbsMain || !source->dbsMain->Connected())
            throw std::runtime_error(QStringLiteral("コピー元の接続が閉じられました。").toStdString());
        if (!targetForm)
            throw std::runtime_error(QStringLiteral("接続が閉じられました。").toStdString());
        try {
            KvCopyTableRows(source->dbsMain, qualified(original), targetForm->dbsMain, copy, Progress);
        } catch (const TkvRowCopyStopped &) {
            throw std::runtime_error(QStringLiteral("行のコピーが中断されました。").toStdString());
        }
    };
    target.Steps << rows;
    return KvCompileScript(Target, parts.Before + parts.After, target);
}

} // namespace

bool KvRunPaste(TfrmObject *Target, const TkvPasteRequest &Request, QString *Error)
{
    return runPaste(Target, Request, {}, Error, nullptr);
}

// --- Script output ------------------------------------------------------------------------------

namespace {
QString cleanPart(const QString &Name)
{
    QString part = CleanFileName(Name);
    // No hidden files and no "." or "..": leading periods become "_".
    for (qsizetype i = 0; i < part.size() && part[i] == QLatin1Char('.'); ++i)
        part[i] = QLatin1Char('_');
    return part.isEmpty() ? QStringLiteral("_") : part;
}

// The names of the objects the catalogue holds whose script files would go to the folder of Ref's
// and be named as FileName but for case and for the characters a file name cannot hold (Ref's own
// among them). Without folders every object shares one folder; with them, objects of one kind and
// schema do (schemas theirs, roles and users theirs). Read is false where the catalogue could not
// be read.
QStringList namesOfFile(TfrmObject *Form, const TkvObjectRef &Ref, const QString &FileName, bool *Read)
{
    *Read = true;
    const QString routines = Form->DBVer >= 110000
        ? QStringLiteral("CASE P.prokind WHEN 'p' THEN 51 WHEN 'a' THEN 128 ELSE 52 END")
        : QStringLiteral("CASE WHEN P.proisagg THEN 128 ELSE 52 END");
    // A schema of the system counts only for an object of its own.
    const QString user = QStringLiteral("(N.nspname = :OWNER OR (N.nspname NOT IN ('pg_catalog', 'information_schema') "
                                        "AND N.nspname NOT LIKE 'pg\\_toast%' AND N.nspname NOT LIKE 'pg\\_temp\\_%'))");
    // The server narrows the names down (cleaned, without leading periods or underscores, in
    // lower case); the exact rule is applied here.
    const QString sql =
        QStringLiteral("SELECT K.code, K.nspname, K.name FROM ("
                       "SELECT CASE C.relkind WHEN 'v' THEN 47 WHEN 'm' THEN 61 WHEN 'S' THEN 58 WHEN 'i' THEN 46 WHEN 'I' THEN 46 "
                       "ELSE 45 END AS code, N.nspname::text AS nspname, C.relname::text AS name FROM pg_class C "
                       "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE C.relkind IN ('r', 'p', 'f', 'v', 'm', 'S', 'i', 'I') AND ") + user +
        QStringLiteral(" UNION ALL SELECT ") + routines +
        QStringLiteral(", N.nspname, P.proname FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace WHERE ") + user +
        QStringLiteral(" UNION ALL SELECT 55, N.nspname, T.typname FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace "
                       "WHERE T.typtype <> 'p' AND T.typelem = 0 AND (T.typrelid = 0 OR (SELECT C.relkind FROM pg_class C WHERE C.oid = T.typrelid) = 'c') AND ") + user +
        QStringLiteral(" UNION ALL SELECT 66, N.nspname, Con.conname FROM pg_constraint Con JOIN pg_namespace N ON N.oid = Con.connamespace WHERE ") + user +
        QStringLiteral(" UNION ALL SELECT 57, N.nspname, G.tgname FROM pg_trigger G JOIN pg_class C ON C.oid = G.tgrelid "
                       "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE NOT G.tgisinternal AND ") + user +
        QStringLiteral(" UNION ALL SELECT 127, N.nspname, R.rulename FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class "
                       "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE R.rulename <> '_RETURN' AND ") + user +
        QStringLiteral(" UNION ALL SELECT 4, '', N.nspname FROM pg_namespace N WHERE ") + user +
        QStringLiteral(" UNION ALL SELECT 68, '', rolname FROM pg_roles"
                       " UNION ALL SELECT 69, '', spcname FROM pg_tablespace"
                       ") K WHERE lower(ltrim(translate(K.name, '/*?\\:<>\"|', ''), '._')) = lower(ltrim(:NAME, '._'))");
    struct Row {
        int Code;
        QString Schema, Name;
    };
    QList<Row> rows;
    const QString base = QFileInfo(FileName).completeBaseName();
    try {
        TkvQuery *q = Form->OpenSQL(sql, {Ref.Schema, base});
        for (q->First(); !q->Eof(); q->Next())
            rows << Row{q->AsString(0).toInt(), q->AsString(1), q->AsString(2)};
        Form->qryExec->Close();
    } catch (const EkvDBError &) {
        *Read = false;
        return {};
    }
    const auto folder = [](int Kind) {
        return (Kind == otUser || Kind == otUserName || Kind == otRole) ? QStringLiteral("ROLE") : GetObjectTypeName(static_cast<quint8>(Kind));
    };
    const QString suffix = FileName.mid(base.size());
    QStringList names;
    for (const Row &row : std::as_const(rows)) {
        if (ScriptOption.Dir) {
            if ((Ref.Kind == otSchema) != (row.Code == otSchema))
                continue;
            if (Ref.Kind != otSchema && (folder(row.Code) != folder(Ref.Kind) || row.Schema != Ref.Schema))
                continue;
        }
        if (cleanPart(row.Name + suffix).toLower() == FileName.toLower() && !names.contains(row.Name))
            names << row.Name;
    }
    return names;
}

// The file name an object's own name gives its script (no folder): its name cleaned. Where other
// objects' names give the folder the same file name but for case or for the characters a file
// name cannot hold, one of them keeps it: the one whose file name sorts last (lower case first
// where they differ), then one that needed no cleaning, then the first name. The others carry a
// mark of their own spelling, one no object's own file name in the folder has. The catalogue
// decides, not what a run holds, so an object's file is named alike by every run. The file of a
// table's rows is named alike.
QString ownFileName(TfrmObject *Form, const TkvObjectRef &Ref)
{
    const QString tail = (!ScriptOption.Dir && (Ref.Kind == otPackageBody || Ref.Kind == otTypeBody)) ? QStringLiteral("B.SQL")
                                                                                                      : QStringLiteral(".SQL");
    const QString file = cleanPart(Ref.Name + tail);
    bool read = false;
    QStringList names = namesOfFile(Form, Ref, file, &read);
    if (!read)
        return file; // unread, the name stays as it is; the run still gives every object a file of its own
    if (!names.contains(Ref.Name))
        names << Ref.Name;
    const auto keeps = [&tail](const QString &A, const QString &B) {
        const QString a = cleanPart(A + tail), b = cleanPart(B + tail);
        if (a != b)
            return a > b; // lower case sorts after upper case
        const bool cleanA = a == A + tail, cleanB = b == B + tail;
        if (cleanA != cleanB)
            return cleanA;
        return A < B;
    };
    if (std::all_of(names.begin(), names.end(), [&](const QString &n) { return n == Ref.Name || keeps(Ref.Name, n); }))
        return file;
    for (int round = 0;; ++round) {
        const QString marked = KvMarkedFileName(file, Ref.Name + tail.left(tail.size() - 4), round);
        if (namesOfFile(Form, Ref, marked, &read).isEmpty() || !read)
            return marked;
    }
}

QString scriptNameFromTable(TfrmObject *Form, const QString &NameTable, const TkvObjectRef &Ref)
{
    if (NameTable.isEmpty())
        return QString();
    const QString sql = QStringLiteral(" SELECT script_name FROM   ") + ScriptNameTableSQL(NameTable)
        + QStringLiteral(" WHERE  owner         = :OWNER AND    object_name   = :OBJECT_NAME AND    object_type   = :OBJECT_TYPE");
    TkvQuery *q = Form->OpenSQL(sql, {Ref.Schema, Ref.Name, GetObjectTypeName(static_cast<quint8>(Ref.Kind))});
    const QString name = q->IsEmpty() ? QString() : q->AsString(0);
    Form->qryExec->Close();
    return name;
}
} // namespace

namespace {
// Whether the script of an index's table, selected as well, writes the index already: a
// materialized view's script always does, a table's when the option Index asks for it.
bool indexComesWithTable(TfrmObject *Form, const TkvObjectRef &Index, const QList<TkvObjectRef> &Items)
{
    TkvQuery *q = Form->OpenSQL(QStringLiteral("SELECT TN.nspname, T.relname, T.relkind FROM pg_index I "
                                               "JOIN pg_class X ON X.oid = I.indexrelid JOIN pg_namespace N ON N.oid = X.relnamespace "
                                               "JOIN pg_class T ON T.oid = I.indrelid JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                                               "WHERE N.nspname = :OWNER AND X.relname = :NAME"),
                                {Index.Schema, Index.Name});
    const QString schema = q->IsEmpty() ? QString() : q->AsString(0), table = q->IsEmpty() ? QString() : q->AsString(1);
    const QString relkind = q->IsEmpty() ? QString() : q->AsString(2);
    Form->qryExec->Close();
    const int kind = relkind == QLatin1String("m") ? otMView : ScriptOption.Index ? otTable : 0;
    return kind && std::any_of(Items.begin(), Items.end(), [&](const TkvObjectRef &r) {
               return r.Kind == kind && r.Schema == schema && r.Name == table;
           });
}
} // namespace

namespace {
TkvTableExtrasWriter &tableExtrasWriter()
{
    static TkvTableExtrasWriter writer;
    return writer;
}
} // namespace

void KvRegisterTableExtrasWriter(TkvTableExtrasWriter Writer)
{
    tableExtrasWriter() = std::move(Writer);
}

TkvTableExtrasWriter KvTableExtrasWriter()
{
    return tableExtrasWriter();
}

namespace {
TkvTablePartsReader &tablePartsReader()
{
    static TkvTablePartsReader reader;
    return reader;
}
} // namespace

void KvRegisterTablePartsReader(TkvTablePartsReader Reader)
{
    tablePartsReader() = std::move(Reader);
}

TkvTablePartsReader KvTablePartsReader()
{
    return tablePartsReader();
}

QList<TkvScriptItem> KvTableIndexItems(TfrmObject *Form, const QString &Schema, const QString &Table, bool PartsToo)
{
    QList<TkvScriptItem> out;
    // A partitioned table's index is made on it alone (ON ONLY): it comes once the table's
    // partitions stand, for a partition attached to a table that has it would be given an index
    // of its own, which the partition's own script makes too.
    const QString sql = QStringLiteral("SELECT N.nspname, X.relname, pg_get_indexdef(I.indexrelid), X.oid, 'pg_class'::regclass::oid, "
                                       "CASE WHEN X.relkind = 'I' THEN (SELECT string_agg(H.inhrelid::text, ',') FROM pg_inherits H "
                                       "WHERE H.inhparent = I.indrelid) END FROM pg_index I "
                                       "JOIN pg_class X ON X.oid = I.indexrelid JOIN pg_namespace N ON N.oid = X.relnamespace "
                                       "JOIN pg_class T ON T.oid = I.indrelid JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                                       "WHERE TN.nspname = :SCHEMA AND T.relname = :TABLE AND NOT EXISTS (SELECT 1 FROM pg_constraint K "
                                       "WHERE K.conindid = I.indexrelid AND K.conrelid = I.indrelid AND K.contype IN ('p', 'u', 'x'))") +
                        (PartsToo ? QString() : QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pg_inherits H WHERE H.inhrelid = I.indexrelid)")) +
                        QStringLiteral(" ORDER BY X.relname");
    TkvQuery *q = Form->OpenSQL(sql, {Schema, Table});
    QList<QStringList> indexes;
    for (q->First(); !q->Eof(); q->Next())
        indexes << QStringList{q->AsString(0), q->AsString(1), q->AsString(2), q->AsString(3), q->AsString(4), q->AsString(5)};
    Form->qryExec->Close();
    for (const QStringList &index : std::as_const(indexes)) {
        TkvScriptItem item;
        item.Label = index[0] + QLatin1Char('.') + index[1];
        item.Makes << TkvCatalogObject{index[4].toUInt(), index[3].toUInt()};
        for (const QString &partition : index[5].split(QLatin1Char(','), Qt::SkipEmptyParts))
            item.Names << TkvCatalogObject{index[4].toUInt(), partition.toUInt()};
        item.Rank = kvRankIndex;
        item.Movable = true;
        try {
            item.Lines = Form->ObjectScript(otIndex, index[0], index[1], QString(), QString(), 0, QString());
        } catch (const EkvDBError &) {
            item.Lines = QStringList{index[2], QStringLiteral(";")};
        } catch (const std::exception &) {
            item.Lines = QStringList{index[2], QStringLiteral(";")};
        }
        out << item;
    }
    return out;
}

QStringList KvOwnerScript(TfrmObject *Form, const TkvObjectRef &Ref)
{
    const TOwnerRow row = ownerRow(Form, Ref);
    if (row.Owner.isEmpty() || !row.Other)
        return {};
    const bool bare = Ref.Kind != otSchema && scriptNameIsBare(Form, Ref.Schema);
    return {QStringLiteral("ALTER ") + row.Kind + QLatin1Char(' ') + (bare ? row.Bare : row.Qualified) + QStringLiteral(" OWNER TO ") +
                KvQuoteName(row.Owner),
            QStringLiteral(";")};
}

QStringList KvScriptHeader()
{
    return {QStringLiteral("SET check_function_bodies = false"), QStringLiteral(";")};
}

QString KvScriptFileName(TfrmObject *Form, const TkvObjectRef &Ref, const TkvScriptRun &Run)
{
    if (ScriptOption.OneScript)
        return Run.Path;
    const QString mapped = scriptNameFromTable(Form, Run.NameTable, Ref);
    const QString file = mapped.isEmpty() ? ownFileName(Form, Ref) : cleanPart(mapped);
    const QString root = AddPathDelimiter(QDir::fromNativeSeparators(Run.Path));
    if (!ScriptOption.Dir)
        return root + file;
    // A schema's own script goes to the output folder itself.
    if (Ref.Kind == otSchema)
        return root + file;
    const QString kind = cleanPart(GetObjectTypeName(static_cast<quint8>(Ref.Kind)));
    // A database link and a tablespace belong to no schema: their folder is the kind's alone.
    if (Ref.Kind == otDBLink || Ref.Kind == otTablespace)
        return root + kind + QStringLiteral("/") + file;
    // So do users and roles.
    if (Ref.Schema.isEmpty())
        return root + kind + QStringLiteral("/") + file;
    const QString schema = cleanPart(Ref.Schema);
    return Run.SchemaFirst ? root + schema + QStringLiteral("/") + kind + QStringLiteral("/") + file
                           : root + kind + QStringLiteral("/") + schema + QStringLiteral("/") + file;
}

TkvScriptResult KvOutputScripts(TfrmObject *Form, const QList<TkvObjectRef> &Items, const TkvScriptRun &Run,
                                const std::function<void(int Index)> &Deselect)
{
    TkvScriptResult result;
    // Written without their schema, the logon schema's objects must be what the names alone find
    // in the session as the user shaped it: under a search path of the user's that puts another
    // schema first, the option "when not the logon schema" writes every name with its schema.
    struct OwnerKept {
        int Owner = ScriptOption.Owner;
        ~OwnerKept() { ScriptOption.Owner = Owner; }
    } ownerKept;
    if (ScriptOption.Owner == 1 && KvSessionSchema(Form->dbsMain) != Form->dbsMain->Param(QStringLiteral("MetaDefSchema")))
        ScriptOption.Owner = 0;
    struct SchemasKept {
        ~SchemasKept() { writtenSchemas().clear(); }
    } schemasKept;
    writtenSchemas().clear();
    for (const TkvObjectRef &ref : Items) {
        const QString schema = ref.Kind == otSchema ? ref.Name : ref.Schema;
        if (!schema.isEmpty())
            writtenSchemas().insert(schema);
    }
    // Every object's definition is read under the program's path, once for the whole run.
    const KvProgramPathScope path(Form->dbsMain);
    if (ScriptOption.OneScript && (ScriptOption.SameName || !QFileInfo::exists(Run.Path)))
        QFile::remove(Run.Path);
    KvEscapePoll::Begin();
    struct EndPoll {
        ~EndPoll() { KvEscapePoll::End(); }
    } endPoll;
    // A constraint that its table's script writes is not written again; one file writes the
    // foreign keys of its tables apart.
    TkvScriptPlan plan;
    try {
        plan = KvScriptPlan(Form, Items, ScriptOption.OneScript);
    } catch (const EkvDBError &) {
        plan = TkvScriptPlan(); // the objects' own reads will say what is wrong
    }
    if (plan.Objects.size() < Items.size() || plan.Order.size() + plan.WithTable.size() != plan.Objects.size()) {
        plan = TkvScriptPlan();
        plan.Objects = Items;
        for (int i = 0; i < Items.size(); ++i)
            plan.Order << i;
    }
    const QList<TkvObjectRef> &objects = plan.Objects;
    const auto labelOf = [](const TkvObjectRef &Ref) {
        return Ref.Schema.isEmpty() ? Ref.Name : Ref.Schema + QStringLiteral(".") + Ref.Name;
    };
    // Rows are handled in the order their needs give but deselected in list order: a row as
    // soon as it and every row before it is handled, and at the end every handled row, so that
    // only the rows Escape left unhandled stay selected.
    QList<bool> handled(Items.size(), false);
    qsizetype deselected = 0;
    const auto done = [&](int Object) {
        if (Object >= Items.size())
            return;
        handled[Object] = true;
        for (; deselected < handled.size() && handled[deselected]; ++deselected)
            if (Deselect)
                Deselect(int(deselected));
    };
    for (int i : plan.WithTable) {
        result.Skipped << labelOf(objects[i]);
        done(i);
    }
    QList<QList<TkvCatalogObject>> identities;
    try {
        identities = KvObjectIdentities(Form, objects);
    } catch (const EkvDBError &) {
        identities = QList<QList<TkvCatalogObject>>(objects.size()); // written in the order of their kinds
    }

    // The items of every object written: its own (the group's first), and a table's parts.
    QList<TkvScriptItem> items;
    QList<int> groupObject, groupRanks; // a group's object (position in objects) and rank
    QHash<int, int> mainItem;           // a group's own item
    QSet<int> withoutTable;             // the groups of sequences a column owns, written without their tables
    const QList<int> &order = plan.Order;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order[k];
        if (IsEscapePressed()) {
            result.Escaped = true;
            for (int j = k; j < order.size(); ++j)
                result.Failed << labelOf(objects[order[j]]) + QStringLiteral(": 中断されました。");
            break;
        }
        const TkvObjectRef &ref = objects[i];
        const QString label = labelOf(ref);
        if (ref.Kind == otTablePartition || ref.Kind == otIndexPartition) {
            result.Skipped << label;
            done(i);
            continue;
        }
        try {
            // Written without its schema, an object is meant to run where the session finds its
            // schema first: its expressions and definitions are read under that schema alone, so
            // they name its objects bare as well and those of other schemas with their schema.
            std::optional<KvBareSchemaScope> bare;
            const QString ownSchema = ref.Kind == otSchema ? ref.Name : ref.Schema;
            if (!ownSchema.isEmpty() && scriptNameIsBare(Form, ownSchema))
                bare.emplace(Form->dbsMain, ownSchema);
            if (ref.Kind == otIndex) {
                // The index of a key or an exclusion constraint comes with its constraint.
                TkvQuery *q = Form->OpenSQL(QStringLiteral(" SELECT Con.conname FROM   pg_constraint       AS Con LEFT JOIN pg_namespace     AS Nms"
                                                           "  ON  Con.connamespace      =   Nms.oid WHERE  Con.contype         IN  ('p', 'u', 'x')"
                                                           " AND    Nms.nspname         =   :OWNER AND    Con.conname         =   :NAME"),
                                            {ref.Schema, ref.Name});
                const bool constraintIndex = !q->IsEmpty();
                Form->qryExec->Close();
                if (constraintIndex || indexComesWithTable(Form, ref, Items)) {
                    result.Skipped << label;
                    done(i);
                    continue;
                }
            }
            // A sequence of an identity or serial column, or owned by a column, comes with its
            // table's script when the table is written too; an identity sequence is part of its
            // table and has no script of its own at all. Written in an output that does not hold
            // its table, a sequence a column owns is made only where its table stands and it does
            // not: run before the table's script, that script makes it (with serial, or ahead of
            // the table), and run after it, that script has made it already.
            // A sequence no table owns that the default of a table outside the output reads is
            // made only where it does not stand: that table's script makes it where it is missing.
            std::optional<std::pair<QString, QString>> owningTable;
            bool madeByReaders = false;
            if (ref.Kind == otSequence) {
                if (const auto table = sequenceTable(Form, ref.Schema, ref.Name)) {
                    if (tableSelected(Items, *table) || identitySequence(Form, ref.Schema, ref.Name)) {
                        result.Skipped << label;
                        done(i);
                        continue;
                    }
                    if (!relationSelected(Items, *table))
                        owningTable = table;
                } else {
                    const QList<std::pair<QString, QString>> readers = sequenceReaders(Form, ref.Schema, ref.Name);
                    madeByReaders = std::any_of(readers.cbegin(), readers.cend(),
                                                [&Items](const std::pair<QString, QString> &t) { return !tableSelected(Items, t); });
                }
            }
            const quint32 oid = (ref.Kind == otFunction || ref.Kind == otProcedure || ref.Kind == otAggregate || ref.Kind == otDBLink) ? ref.OID : 0;
            const QString table = (ref.Kind == otTrigger || ref.Kind == otRule || ref.Kind == otConstraint) ? ref.Table : QString();
            const int group = int(groupObject.size());
            TkvScriptItem own;
            own.Label = label;
            own.Makes = identities.value(i);
            own.Rank = KvScriptKindRank(ref.Kind);
            own.Group = group;
            QList<TkvScriptItem> parts;
            if (ref.Kind == otTable) {
                // A table's indexes (with the option Index) are written as the index window
                // writes them, each an item of its own as the parts that hang on the table without
                // being objects of the list (its row security and policies, extended statistics,
                // comments of its constraints and sequences).
                const bool withIndexes = ScriptOption.Index;
                {
                    struct Restore {
                        bool was;
                        ~Restore() { ScriptOption.Index = was; }
                    } restore{withIndexes};
                    ScriptOption.Index = false;
                    own.Lines = Form->ObjectScript(ref.Kind, ref.Schema, ref.Name, QString(), QString(), oid, table, plan.KeysApart.value(i));
                }
                own.Lines << KvOwnerScript(Form, ref);
                // A sequence no table owns that a default reads and the output does not hold is
                // made ahead of the table where it does not stand, as its own script makes it, so
                // that the table's script runs before the sequences' as well as after it. One whose
                // script cannot be read is left to the sequences' script, as it always was.
                // So is one another table owns that the output does not write: made as a sequence
                // of its own, since the column that owns it is not made.
                QStringList ahead;
                for (const TDefaultSequence &read : defaultSequences(Form, ref.Schema, ref.Name)) {
                    const auto &[schema, name] = read.Sequence;
                    const bool owned = !read.Table.second.isEmpty();
                    if (owned ? tableSelected(Items, read.Table) : sequenceSelected(Items, read.Sequence))
                        continue;
                    const TkvObjectRef sequence{otSequence, schema, name, QString(), QString(), 0};
                    // Written with its schema where the option would leave it out but the run
                    // does not write its schema: the table's default names it there.
                    struct OwnerRestore {
                        int Owner = ScriptOption.Owner;
                        ~OwnerRestore() { ScriptOption.Owner = Owner; }
                    } ownerRestore;
                    if (!scriptNameIsBare(Form, schema))
                        ScriptOption.Owner = 0;
                    QStringList lines;
                    try {
                        lines = sequenceLines(Form, sequence);
                        if (owned)
                            ownedByNone(lines);
                        if (ScriptOption.Grant)
                            lines << KvGrantLines(Form, schema, name, GetObjectTypeName(otSequence));
                    } catch (const std::exception &) { // a database error among them
                        continue;
                    }
                    ahead << guardedScript(lines, {QStringLiteral("NOT ") + relationStands(schema, name, true, scriptNameIsBare(Form, schema))});
                }
                own.Lines = ahead + own.Lines;
                if (const TkvTablePartsReader reader = KvTablePartsReader())
                    parts << reader(Form, ref.Schema, ref.Name, plan.KeysApart.value(i));
                // A partition's indexes too: its parent's partitioned index is made on it alone
                // (ON ONLY) and takes each partition's when it is attached.
                if (withIndexes)
                    parts << KvTableIndexItems(Form, ref.Schema, ref.Name, true);
            } else {
                own.Lines = Form->ObjectScript(ref.Kind, ref.Schema, ref.Name, QString(), QString(), oid, table, plan.KeysApart.value(i));
                // A rule's CREATE leaves out how it fires and its comment.
                if (ref.Kind == otRule)
                    own.Lines << KvRuleStateScript(Form, ref.Schema, ref.Table, ref.Name, QString(), scriptNameIsBare(Form, ref.Schema));
                // A view's CREATE leaves out what it cannot hold of its columns (a view's defaults,
                // a materialized view's statistics targets and storage).
                if (ref.Kind == otView || ref.Kind == otMView)
                    own.Lines << KvViewColumnScript(Form->dbsMain, ref.Schema, ref.Name,
                                                    (scriptNameIsBare(Form, ref.Schema) ? QString() : KvQuoteName(ref.Schema) + QLatin1Char('.')) +
                                                        KvQuoteName(ref.Name));
                own.Lines << KvOwnerScript(Form, ref);
                if (ref.Kind == otSequence)
                    own.Lines << KvSequenceCommentScript(Form, ref);
                // The sequence is looked for as its script names it; the table its OWNED BY
                // names always with its schema.
                const bool bareSequence = scriptNameIsBare(Form, ref.Schema);
                if (madeByReaders)
                    own.Lines = guardedScript(own.Lines, {QStringLiteral("NOT ") + relationStands(ref.Schema, ref.Name, true, bareSequence)});
                if (owningTable) {
                    own.Lines = guardedScript(own.Lines, {relationStands(owningTable->first, owningTable->second, false, false),
                                                          QStringLiteral("NOT ") + relationStands(ref.Schema, ref.Name, true, bareSequence)});
                    withoutTable.insert(group);
                }
            }
            groupObject << i;
            groupRanks << own.Rank;
            mainItem.insert(group, int(items.size()));
            items << own;
            for (TkvScriptItem &p : parts) {
                p.Group = group;
                items << p;
            }
        } catch (const EkvDBError &e) {
            result.Failed << label + QStringLiteral(": ") + e.text();
            done(i);
        } catch (const std::exception &e) {
            result.Failed << label + QStringLiteral(": ") + QString::fromUtf8(e.what());
            done(i);
        }
    }

    // The list shows no domain: those that what is written uses, and every domain of a schema
    // written, are objects of the run of their own, each made ahead of what needs it where it
    // does not stand (the script of another run may have made it).
    if (!result.Escaped) {
        QList<TkvCatalogObject> users;
        for (const TkvScriptItem &item : std::as_const(items))
            users << item.Makes;
        QStringList schemas;
        for (int g = 0; g < groupObject.size(); ++g)
            if (objects[groupObject[g]].Kind == otSchema)
                schemas << objects[groupObject[g]].Name;
        QList<TkvDomainRef> domains;
        try {
            domains = KvUsedDomains(Form, users, schemas);
        } catch (const EkvDBError &e) {
            result.Failed << QStringLiteral("DOMAIN: ") + e.text();
        }
        for (const TkvDomainRef &domain : std::as_const(domains)) {
            const TkvObjectRef ref{otType, domain.Schema, domain.Name, QString(), QString(), 0};
            const QString label = labelOf(ref);
            try {
                // Written with its schema where the option would leave it out but the run does
                // not write its schema: what uses it names it there.
                const bool bareDomain = scriptNameIsBare(Form, domain.Schema);
                const QString name = (bareDomain ? QString() : KvQuoteName(domain.Schema) + QLatin1Char('.')) + KvQuoteName(domain.Name);
                // Written bare, its definition is read as the objects of its schema are: what it
                // names of that schema bare, of any other with its schema.
                std::optional<KvBareSchemaScope> bare;
                if (bareDomain)
                    bare.emplace(Form->dbsMain, domain.Schema);
                TkvScriptItem own;
                own.Label = label;
                own.Makes = {domain.Type};
                own.Rank = KvScriptKindRank(otType);
                own.Group = int(groupObject.size());
                own.Lines = guardedScript(KvDomainScript(Form, domain, name), {QStringLiteral("NOT ") + KvDomainStands(domain.Schema, domain.Name, bareDomain)});
                plan.Objects << ref;
                groupObject << int(objects.size() - 1);
                groupRanks << own.Rank;
                mainItem.insert(own.Group, int(items.size()));
                items << own;
            } catch (const EkvDBError &e) {
                result.Failed << label + QStringLiteral(": ") + e.text();
            } catch (const std::exception &e) {
                result.Failed << label + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }
    }

    // Every item after what it needs; a file each: the files in the order they run, a part in
    // the file of what it needs when that file runs later than its table's.
    try {
        KvScriptItemNeeds(Form->dbsMain, items);
    } catch (const EkvDBError &) {
        for (TkvScriptItem &item : items)
            item.Needs.clear(); // by kind and list order
    }
    const QList<int> itemOrder = KvScriptItemOrder(items);
    TkvItemFiles placing;
    if (ScriptOption.OneScript) {
        for (const TkvScriptItem &item : std::as_const(items))
            placing.FileOfItem << item.Group;
        for (int i : itemOrder)
            if (mainItem.value(items[i].Group, -1) == i)
                placing.GroupOrder << items[i].Group;
    } else {
        placing = KvScriptItemFiles(items, groupRanks);
    }
    // The files of this run: an object's own file, and whether the run begins a file.
    TkvRunFiles files;
    // The tables whose rows the run writes, in its order: a partition's rows tell whether the
    // position of its partitioned tables' sequences waits for a later partition's.
    if (ScriptOption.Insert) {
        QList<std::pair<QString, QString>> rows;
        for (int i : itemOrder) {
            const TkvObjectRef &ref = objects[groupObject[items[i].Group]];
            if (mainItem.value(items[i].Group, -1) == i && ref.Kind == otTable)
                rows << std::pair{ref.Schema, ref.Name};
        }
        files.PlanRows(rows);
    }
    QHash<int, QString> fileOfGroup;
    QHash<int, QString> nameOfGroup; // the file each object's name gives it
    for (int g : std::as_const(placing.GroupOrder))
        nameOfGroup.insert(g, KvScriptFileName(Form, objects[groupObject[g]], Run));
    for (int g : std::as_const(placing.GroupOrder)) {
        const TkvObjectRef &ref = objects[groupObject[g]];
        const QString name = nameOfGroup.value(g);
        // The overloads of one routine (same kind, schema and name) share their file.
        fileOfGroup.insert(g, ScriptOption.OneScript ? name
                                                     : files.Own(name, QString::number(ref.Kind) + QLatin1Char('\n') + labelOf(ref) +
                                                                           QLatin1Char('\n') + ref.Table));
        if (!result.Files.contains(fileOfGroup[g]))
            result.Files << fileOfGroup[g];
    }
    const auto openFile = [&](QFile &File, const QString &FileName) {
        QDir().mkpath(QFileInfo(FileName).path());
        File.setFileName(FileName);
        const bool first = files.Begin(FileName);
        const bool create = !ScriptOption.OneScript && first && ScriptOption.SameName;
        if (!File.open(create ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
            throw std::runtime_error(QStringLiteral("%1 を作成できません。").arg(FileName).toStdString());
    };
    QSet<int> failedGroups;
    for (int i : itemOrder) {
        const TkvScriptItem &item = items[i];
        const int group = placing.FileOfItem.value(i, item.Group);
        if (failedGroups.contains(item.Group))
            continue;
        const bool own = mainItem.value(item.Group, -1) == i;
        const int object = groupObject[item.Group];
        const TkvObjectRef &ref = objects[object];
        if (own && IsEscapePressed()) {
            result.Escaped = true;
            result.Failed << labelOf(ref) + QStringLiteral(": 中断されました。");
            failedGroups.insert(item.Group);
            continue;
        }
        // Where an object's own file stood before its script, so that an object that fails
        // leaves no file of its own looking complete.
        QString ownFile;
        qint64 ownStart = -1;
        // Rows that could not be written to a data file of their own: the table's own file is
        // still written whole, and the table is counted as not written.
        QString rowsFailure;
        const auto undoOwnFile = [&] {
            if (ownStart < 0)
                return;
            if (ownStart == 0) {
                QFile::remove(ownFile);
                result.Files.removeAll(ownFile);
            } else {
                QFile(ownFile).resize(ownStart);
            }
        };
        try {
            const QString fileName = fileOfGroup.value(group);
            QFile file;
            openFile(file, fileName);
            if (own && !ScriptOption.OneScript) {
                ownFile = fileName;
                ownStart = file.size();
            }
            // A file begins as pg_dump's scripts do: a routine's body written as a string is made
            // without being checked, so it may read or call what the file makes after it.
            const QByteArray bytes =
                KvEncodeText((file.size() == 0 ? KvLinesText(KvScriptHeader()) : QString()) + KvLinesText(item.Lines), GetTextEncoding(), false);
            if (file.write(bytes) != bytes.size())
                throw std::runtime_error(QStringLiteral("%1 に書き込めません。").arg(fileName).toStdString());
            if (!own)
                continue;
            if (ref.Kind == otTable && ScriptOption.Insert)
                if (const TkvTableDataWriter data = KvTableDataWriter()) {
                    // Rows that cannot be written leave the table not written: in one file its
                    // script stands without them, and the result says so. Rows written in the
                    // table's own file leave that file unfinished; rows written to a data file of
                    // their own (which takes none of them) leave the table's own file whole.
                    file.flush();
                    const qint64 rowsStart = file.size();
                    try {
                        files.NameRows(ref.Schema, ref.Name, QFileInfo(fileName).completeBaseName());
                        data(Form, ref.Schema, ref.Name, &file, Run.Path, Run.SchemaFirst, files);
                    } catch (const EkvDBError &e) {
                        const QString why = QStringLiteral("行を出力できませんでした。") + e.text();
                        // The rows read before the failure leave the one file too: run, it would
                        // make the table with part of its rows and say nothing.
                        if (ScriptOption.OneScript) {
                            file.flush();
                            file.resize(rowsStart);
                        }
                        if (ScriptOption.OneScript || ScriptOption.InsertMode == 0)
                            throw std::runtime_error(why.toStdString());
                        rowsFailure = why;
                    }
                    // A partitioned table's rows are its partitions': as an inheritance child's
                    // rows, those of a partition the output leaves out are not written, and the
                    // result names it.
                    if (rowsFailure.isEmpty())
                        for (const QString &partition : partitionsLeftOut(Form, ref.Schema, ref.Name, Items))
                            if (!result.RowsLeftOut.contains(partition))
                                result.RowsLeftOut << partition;
                }
            // A database link has no privileges of its own to write, nor has a schema's script
            // more than its own; a user's or role's are those granted to it and on what it owns.
            // A routine's and a type's scripts write their privileges themselves.
            const bool roleKind = ref.Kind == otUser || ref.Kind == otUserName || ref.Kind == otRole;
            const bool ownPrivileges = ref.Kind == otFunction || ref.Kind == otProcedure || ref.Kind == otType;
            if (ScriptOption.Grant && ref.Kind != otDBLink && ref.Kind != otSchema && !ownPrivileges) {
                const QString cls = GetObjectTypeName(static_cast<quint8>(ref.Kind));
                // The sequences a table's script makes have their privileges written with the table's.
                const QList<std::pair<QString, QString>> sequences =
                    ref.Kind == otTable ? tableSequences(Form, ref.Schema, ref.Name) : QList<std::pair<QString, QString>>();
                const auto writeGrant = [&](QIODevice *Stream) {
                    if (roleKind) {
                        Form->OutputGrant(ref.Name, QStringLiteral("%"), Stream, 2, QString(), QString());
                        return;
                    }
                    // A sequence written without its table has its privileges set where it stands:
                    // where the table's script makes it, that script sets them.
                    if (withoutTable.contains(item.Group)) {
                        const QStringList lines =
                            guardedScript(KvGrantLines(Form, ref.Schema, ref.Name, cls),
                                          {relationStands(ref.Schema, ref.Name, true, scriptNameIsBare(Form, ref.Schema))});
                        Stream->write(KvEncodeText(KvLinesText(lines), GetTextEncoding(), false));
                        return;
                    }
                    Form->OutputGrant(ref.Schema, ref.Name, Stream, 1, cls, QString());
                    for (const auto &[schema, name] : sequences)
                        Form->OutputGrant(schema, name, Stream, 1, GetObjectTypeName(otSequence), QString());
                };
                if (ScriptOption.GrantMode == 0 || ScriptOption.OneScript) {
                    writeGrant(&file);
                } else {
                    const QString root = AddPathDelimiter(QDir::fromNativeSeparators(Run.Path));
                    QString grantFile;
                    if (ScriptOption.GrantMode == 1) {
                        // An object without a schema (a user, a role) has no schema folder.
                        if (ref.Schema.isEmpty())
                            grantFile = root + QStringLiteral("GRANT/") + QFileInfo(fileName).fileName();
                        else
                            grantFile = Run.SchemaFirst ? QString(root + cleanPart(ref.Schema) + QStringLiteral("/GRANT/") + QFileInfo(fileName).fileName())
                                                        : QString(root + QStringLiteral("GRANT/") + cleanPart(ref.Schema) + QStringLiteral("/") + QFileInfo(fileName).fileName());
                    } else {
                        if (!ScriptOption.Dir)
                            grantFile = root + QStringLiteral("_GRANT.SQL");
                        else if (Run.SchemaFirst && !ref.Schema.isEmpty())
                            grantFile = root + cleanPart(ref.Schema) + QStringLiteral("/_GRANT.SQL");
                        else
                            grantFile = root + cleanPart(GetObjectTypeName(static_cast<quint8>(ref.Kind))) + QStringLiteral("/_GRANT.SQL");
                    }
                    // A file the run begins is emptied first when SameName asks for it; every
                    // later object of the run appends to it.
                    const bool fresh = files.Begin(grantFile) && ScriptOption.SameName;
                    QDir().mkpath(QFileInfo(grantFile).path());
                    QFile grants(grantFile);
                    if (!grants.open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
                        throw std::runtime_error(QStringLiteral("%1 を作成できません。").arg(grantFile).toStdString());
                    writeGrant(&grants);
                }
            }
            // Counted once its whole output is written. A foreign key one file adds is part of
            // its table's output. A table whose rows failed is not: its script is written, its
            // rows are not.
            if (!rowsFailure.isEmpty())
                result.Failed << labelOf(ref) + QStringLiteral(": ") + rowsFailure;
            else if (object < Items.size())
                ++result.Written;
            done(object);
        } catch (const EkvDBError &e) {
            undoOwnFile();
            result.Failed << labelOf(ref) + QStringLiteral(": ") + e.text();
            failedGroups.insert(item.Group);
            if (own)
                done(object);
        } catch (const std::exception &e) {
            undoOwnFile();
            result.Failed << labelOf(ref) + QStringLiteral(": ") + QString::fromUtf8(e.what());
            failedGroups.insert(item.Group);
            if (own)
                done(object);
        }
    }
    if (Deselect)
        for (; deselected < handled.size(); ++deselected)
            if (handled[deselected])
                Deselect(int(deselected));
    return result;
}

QString KvScriptResultText(const TkvScriptResult &Result)
{
    const bool complete = Result.Failed.isEmpty() && !Result.Escaped;
    if (complete && Result.RowsLeftOut.isEmpty())
        return QStringLiteral("スクリプトが出力されました。");
    QString text;
    if (complete) {
        text = QStringLiteral("スクリプトは出力されましたが、行の出力されなかったパーティションがあります。");
    } else {
        text = Result.Escaped ? QStringLiteral("スクリプト出力は中断されました。") : QStringLiteral("スクリプトの出力できなかったオブジェクトがあります。");
        text += QStringLiteral("\r\n出力: %1 件、未出力: %2 件").arg(Result.Written).arg(Result.Failed.size());
        for (const QString &line : Result.Failed)
            text += QStringLiteral("\r\n") + line;
    }
    if (!Result.RowsLeftOut.isEmpty()) {
        text += QStringLiteral("\r\n出力に含まれないため行が出力されていないパーティション:");
        for (const QString &partition : Result.RowsLeftOut)
            text += QStringLiteral("\r\n") + partition;
    }
    return text;
}

// --- Index rebuild ------------------------------------------------------------------------------

QStringList KvIndexRebuildScript(const QList<TkvObjectRef> &Items)
{
    QStringList script;
    for (const TkvObjectRef &ref : Items) {
        if (ref.Kind != otIndex)
            continue;
        script << QStringLiteral("REINDEX INDEX ") + qualified(ref) << QStringLiteral(";");
    }
    return script;
}

bool KvIndexRebuildCommand(TfrmObject *Form, const QList<TkvObjectRef> &Items, const std::function<void()> &Refill)
{
    bool ignore = false;
    TkvOptionList options;
    if (Items.size() > 1 && !Option.ShowDDL)
        options << TkvOptionItem{QStringLiteral("エラーを無視する"), &ignore};
    if (AskWithOptions(QStringLiteral("インデックス再構築を行いますか？"), MB_YESNO | MB_ICONQUESTION, options) != IDYES)
        return false;
    QStringList script = KvIndexRebuildScript(Items);
    if (Option.ShowDDL) {
        if (!TfrmDDLPreview::ShowWindow(script, QString(), QStringLiteral("インデックスの再構築")))
            return false;
        int errors = 0;
        try {
            errors = TfrmDDLExec::ShowWindow(Form, script);
        } catch (...) {
            TfrmDDLExec::WaitProc();
            return false;
        }
        TfrmDDLExec::WaitProc();
        if (Refill)
            Refill();
        ShowMsg(QStringLiteral("再構築が完了しました。"), MB_ICONINFORMATION);
        return errors == 0;
    }
    try {
        // Each statement on its own, so that a failure names the index and the ones before it stay rebuilt.
        for (int i = 0; i + 1 < script.size(); i += 2)
            Form->ExecuteSQL(script[i]);
    } catch (const EkvDBError &e) {
        if (!ignore) {
            ShowMsg(QStringLiteral("再構築に失敗しました。"), MB_ICONWARNING);
            KvShowError(e, MB_ICONERROR);
        }
        return false;
    }
    if (Refill)
        Refill();
    ShowMsg(QStringLiteral("再構築が完了しました。"), MB_ICONINFORMATION);
    return true;
}

// --- Analyze ------------------------------------------------------------------------------------

QString KvAnalyzeSQL(const QString &Schema, const QString &Table, const QStringList &Columns)
{
    QString sql = QStringLiteral("ANALYZE ") + Q(Schema) + QStringLiteral(".") + Q(Table);
    if (!Columns.isEmpty()) {
        QStringList quoted;
        for (const QString &c : Columns)
            quoted << Q(c);
        sql += QStringLiteral(" (") + quoted.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    return sql;
}

bool KvAnalyzeTableExists(TfrmObject *Form, const QString &Schema, const QString &Table)
{
    // Every kind of table the dialog offers can be analysed: foreign tables and, on newer
    // servers, partitioned tables (whose statistics cover all their partitions) as well.
    const QString sql = QStringLiteral("  SELECT relname, nspname FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace"
                                       " WHERE 0 = 0 AND (c.relkind = 'r' OR C.relkind = 'f'")
        + (Form->ServerVersion >= kvPartitionedTableVersion ? QStringLiteral(" OR C.relkind = 'p'") : QString())
        + (Form->DBVer >= 90300 ? QStringLiteral(" OR C.relkind = 'm')") : QStringLiteral(")"))
        + QStringLiteral(" AND nspname = :SCHEMA_NAME AND relname = :TBL_NAME");
    TkvQuery *q = Form->OpenSQL(sql, {Schema, Table});
    bool found = false;
    for (q->First(); !q->Eof(); q->Next())
        if (q->AsString(0).compare(Table, Qt::CaseInsensitive) == 0)
            found = true;
    Form->qryExec->Close();
    return found;
}

// --- Commands -------------------------------------------------------------------------------------

void KvCopyCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection)
{
    bool notTaken = false, identity = false;
    const QString text = KvCopyObjects(Form, Selection, &notTaken, &identity);
    // Each kind of object left out is told with its own reason.
    if (std::any_of(Selection.cbegin(), Selection.cend(), [](const TkvObjectRef &r) { return !KvCanCopy(r); }))
        ShowMsg(QString::fromUtf8(KvCopyWarning), MB_ICONWARNING);
    if (identity)
        ShowMsg(QString::fromUtf8(KvIdentityCopyWarning), MB_ICONWARNING);
    if (QClipboard *clip = QGuiApplication::clipboard())
        clip->setText(text);
}

namespace {

// The clipboard's entries in the order they are pasted: the sequences first (a copied table
// whose default draws from one draws from its copy), an inheritance parent before its children
// (so that they inherit from its copy), a function before the tables and views whose triggers
// call it (so that they call its copy), otherwise as they were copied.
std::vector<TCopyObjectList> pasteOrder(TfrmObject *Form, const std::vector<TCopyObjectList> &Entries)
{
    std::vector<TCopyObjectList> entries = Entries;
    std::stable_partition(entries.begin(), entries.end(), [](const TCopyObjectList &e) { return e.ObjectType == otSequence; });
    const auto sourceOf = [Form](const TCopyObjectList &e) { return e.Source ? e.Source.data() : Form; };
    const auto relation = [](const TCopyObjectList &e) { return e.ObjectType == otTable || e.ObjectType == otView || e.ObjectType == otMView; };
    const bool parents = std::count_if(entries.cbegin(), entries.cend(), [](const TCopyObjectList &e) { return e.ObjectType == otTable; }) >= 2;
    const bool routines = std::any_of(entries.cbegin(), entries.cend(), [](const TCopyObjectList &e) { return e.ObjectType == otFunction; }) &&
                          std::any_of(entries.cbegin(), entries.cend(), relation);
    if (!parents && !routines)
        return entries;
    QList<QPair<int, int>> needs;
    try {
        for (int i = 0; i < int(entries.size()); ++i) {
            if (routines && relation(entries[i]) && sourceOf(entries[i])) {
                TfrmObject *source = sourceOf(entries[i]);
                TkvQuery *q = source->OpenSQL(QStringLiteral("SELECT DISTINCT T.tgfoid FROM pg_trigger T JOIN pg_class C ON C.oid = T.tgrelid "
                                                             "JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                             "WHERE N.nspname = :SCHEMA AND C.relname = :NAME AND NOT T.tgisinternal"),
                                              {entries[i].Schema, entries[i].ObjectName});
                QSet<quint32> calls;
                for (q->First(); !q->Eof(); q->Next())
                    calls.insert(q->AsString(0).toUInt());
                source->qryExec->Close();
                for (int j = 0; j < int(entries.size()); ++j)
                    if (entries[j].ObjectType == otFunction && sourceOf(entries[j]) == source && calls.contains(entries[j].ObjectOID))
                        needs << qMakePair(i, j);
            }
            if (!parents || entries[i].ObjectType != otTable || !sourceOf(entries[i]))
                continue;
            for (const TkvSchemaName &parent : KvTableParents(sourceOf(entries[i]), entries[i].Schema, entries[i].ObjectName))
                for (int j = 0; j < int(entries.size()); ++j)
                    if (j != i && entries[j].ObjectType == otTable && sourceOf(entries[j]) == sourceOf(entries[i]) &&
                        TkvSchemaName(entries[j].Schema, entries[j].ObjectName) == parent)
                        needs << qMakePair(i, j);
        }
    } catch (const EkvDBError &) {
        // The paste of each entry tells what cannot be read.
        return entries;
    }
    std::vector<TCopyObjectList> ordered;
    for (int i : KvDependencyOrder(QList<int>(int(entries.size()), 0), needs))
        ordered.push_back(entries[size_t(i)]);
    return ordered;
}

// The types the columns of the tables of Entries pasted into Target's database from another one
// use (an array's element type for an array) that are not there and that the paste does not make
// (a type of Entries, a table's row type), each quoted with the tables that use it, in the order
// of their names. A read that fails gives none: the paste of each entry tells it.
QStringList lackingTypes(TfrmObject *Target, const std::vector<TCopyObjectList> &Entries)
{
    QStringList out;
    QList<TfrmObject *> sources;
    for (const TCopyObjectList &e : Entries) {
        TfrmObject *source = e.Source ? e.Source.data() : Target;
        if (e.ObjectType == otTable && source && Target && source != Target && source->ConnectionKey() != Target->ConnectionKey() &&
            !sources.contains(source))
            sources << source;
    }
    for (TfrmObject *source : std::as_const(sources)) {
        QStringList schemas, tables;
        QSet<TkvSchemaName> made;
        for (const TCopyObjectList &e : Entries) {
            if ((e.Source ? e.Source.data() : Target) != source)
                continue;
            if (e.ObjectType == otTable) {
                schemas << e.Schema;
                tables << e.ObjectName;
            }
            if (e.ObjectType == otTable || e.ObjectType == otType)
                made.insert(TkvSchemaName(e.Schema, e.ObjectName));
        }
        try {
            QString sql = QStringLiteral("WITH RECURSIVE r(oid, top) AS (SELECT C.oid, C.oid FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) "
                                         "AS x(s, n) JOIN pg_namespace N ON N.nspname = x.s JOIN pg_class C ON C.relnamespace = N.oid AND C.relname = x.n");
            if (source->ServerVersion >= 100000)
                sql += QStringLiteral(" UNION ALL SELECT I.inhrelid, r.top FROM r JOIN pg_inherits I ON I.inhparent = r.oid "
                                      "JOIN pg_class C ON C.oid = I.inhrelid WHERE C.relispartition");
            sql += QStringLiteral(") SELECT DISTINCT TN.nspname, T.typname, PN.nspname, P.relname FROM r "
                                  "JOIN pg_attribute A ON A.attrelid = r.oid AND A.attnum > 0 AND NOT A.attisdropped "
                                  "JOIN pg_type X ON X.oid = A.atttypid "
                                  "JOIN pg_type T ON T.oid = CASE WHEN X.typcategory = 'A' AND X.typelem <> 0 THEN X.typelem ELSE X.oid END "
                                  "JOIN pg_namespace TN ON TN.oid = T.typnamespace JOIN pg_class P ON P.oid = r.top "
                                  "JOIN pg_namespace PN ON PN.oid = P.relnamespace ORDER BY 1, 2, 3, 4");
            QList<TkvSchemaName> types;
            QHash<TkvSchemaName, QStringList> users;
            TkvQuery *q = source->OpenSQL(sql, {KvTextArrayValue(schemas), KvTextArrayValue(tables)});
            for (q->First(); !q->Eof(); q->Next()) {
                const TkvSchemaName type(q->AsString(0), q->AsString(1));
                if (made.contains(type))
                    continue;
                if (!users.contains(type))
                    types << type;
                users[type] << qualified(TkvObjectRef{otTable, q->AsString(2), q->AsString(3), QString(), QString(), 0});
            }
            source->qryExec->Close();
            if (types.isEmpty())
                continue;
            QStringList typeSchemas, typeNames;
            for (const TkvSchemaName &type : std::as_const(types)) {
                typeSchemas << type.first;
                typeNames << type.second;
            }
            TkvQuery *t = Target->OpenSQL(QStringLiteral("SELECT x.s, x.n FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) "
                                                         "WITH ORDINALITY AS x(s, n, i) WHERE NOT EXISTS (SELECT 1 FROM pg_type T "
                                                         "JOIN pg_namespace N ON N.oid = T.typnamespace WHERE N.nspname = x.s AND T.typname = x.n) "
                                                         "ORDER BY x.i"),
                                          {KvTextArrayValue(typeSchemas), KvTextArrayValue(typeNames)});
            for (t->First(); !t->Eof(); t->Next()) {
                const TkvSchemaName type(t->AsString(0), t->AsString(1));
                out << KvQuoteName(type.first) + QLatin1Char('.') + KvQuoteName(type.second) + QStringLiteral(" (使用するテーブル: ") +
                           users.value(type).join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            Target->qryExec->Close();
        } catch (const EkvDBError &) {
            continue;
        }
    }
    return out;
}

} // namespace

int KvPasteCommand(TfrmObject *Form, const QString &TargetSchema)
{
    int pasted = 0;
    const std::vector<TCopyObjectList> entries = pasteOrder(Form, CopyObjectList);
    // A table pasted into another database lacking a type of its columns could not be made: the
    // paste names each such type and makes nothing, not the other objects either.
    if (const QStringList lacking = lackingTypes(Form, entries); !lacking.isEmpty()) {
        ShowMsg(QStringLiteral("貼り付け先のデータベースに次の型がないため、何も貼り付けませんでした。型を作成してから貼り付けて下さい。\r\n") +
                    lacking.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
        return 0;
    }
    // The tables pasted so far, by their source: their children inherit from their copies.
    QHash<const TfrmObject *, QHash<TkvSchemaName, TkvSchemaName>> copied;
    // The tables of the paste, by their source: a copy names the copies of the others.
    QHash<const TfrmObject *, QSet<TkvSchemaName>> selected;
    for (const TCopyObjectList &e : entries)
        if (e.ObjectType == otTable)
            selected[e.Source ? e.Source.data() : Form].insert(TkvSchemaName(e.Schema, e.ObjectName));
    // What the copies made name of one another (keys, policies, rules, triggers), made once every
    // copy stands: each copy's statements with its names, and every name of the copies made from
    // its source.
    struct TLinked {
        const TfrmObject *Source;
        QList<TkvLinkedStatement> Statements;
        TkvCopyNames Names;
        TkvSchemaName Copy;
    };
    QList<TLinked> linked;
    QHash<const TfrmObject *, QHash<TkvSchemaName, TkvSchemaName>> copiedParts;
    // The functions pasted so far, by their source, each by its original's oid: a trigger of a
    // relation pasted into another database calls the copy.
    QHash<const TfrmObject *, QHash<quint32, TkvSchemaName>> copiedRoutines;
    // What the copies made left as the original does not have it (a parent not inherited from,
    // an owner not kept), told once the paste has run.
    QStringList notes;
    // Once the session of the window pasted into, or of the one copied from, is lost, no later
    // entry can be read or made: the loss is told once (its window then offers to log on again)
    // and the paste ends.
    const auto lost = [Form](const TfrmObject *Source) {
        for (const TfrmObject *f : {static_cast<const TfrmObject *>(Form), Source})
            if (f && f->dbsMain && f->dbsMain->Lost())
                return true;
        return false;
    };
    for (const TCopyObjectList &e : entries) {
        TkvPasteRequest r;
        r.Source = TkvObjectRef{e.ObjectType, e.Schema, e.ObjectName, e.ObjectTable, e.ArgTypes, e.ObjectOID};
        r.SourceForm = e.Source ? e.Source : QPointer<TfrmObject>(Form);
        r.NewSchema = TargetSchema;
        r.Copied = copied.value(r.SourceForm.data());
        r.Made = copiedParts.value(r.SourceForm.data());
        r.Routines = copiedRoutines.value(r.SourceForm.data());
        // The DDL must be there before new names are asked for.
        {
            TkvPasteRequest check = r;
            check.NewName = e.ObjectName;
            check.TargetForm = Form;
            QString why;
            try {
                if (KvPasteObjectScript(check).isEmpty())
                    why = QStringLiteral("スクリプトが空です。");
            } catch (const EkvDBError &err) {
                why = KvLossText(err);
                if (err.lostSession) {
                    if (!why.isEmpty())
                        ShowMsg(e.Schema + QStringLiteral(".") + e.ObjectName + QStringLiteral(": ") + why, MB_ICONWARNING);
                    break;
                }
            } catch (const std::exception &err) {
                why = QString::fromUtf8(err.what());
            }
            if (!why.isEmpty()) {
                ShowMsg(e.Schema + QStringLiteral(".") + e.ObjectName + QStringLiteral(": ") + why, MB_ICONWARNING);
                continue;
            }
        }
        QString name = e.ObjectName;
        bool withIndex = true, withData = true;
        TkvOptionList options;
        if (e.ObjectType == otTable)
            options = {{QStringLiteral("インデックスも含める"), &withIndex}, {QStringLiteral("テーブルデータも含める"), &withData}};
        if (!InputBoxEx(ApplicationTitle(), QStringLiteral("新規オブジェクト名"), name, options))
            break;
        r.NewName = name;
        r.WithIndex = e.ObjectType == otTable && withIndex;
        r.WithData = e.ObjectType == otTable && withData;
        if (r.WithIndex && r.SourceForm) {
            bool cancelled = false;
            try {
                QStringList proposed{name}; // the new table's own name is taken too
                for (const QString &index : KvTableIndexes(r.SourceForm, e.Schema, e.ObjectName)) {
                    // An index name is a relation name of the target schema: the proposal is a free one.
                    QString newIndex = KvFreeIndexName(Form, TargetSchema, index, e.ObjectName,
                                                       KvIdentifierValue(KvQuoteEdited(name, e.ObjectName)), proposed);
                    proposed << newIndex;
                    if (!InputBoxEx(ApplicationTitle(), QStringLiteral("新規インデックス名"), newIndex)) {
                        cancelled = true;
                        break;
                    }
                    r.IndexNames << qMakePair(index, newIndex);
                }
            } catch (const EkvDBError &err) {
                KvShowError(err, MB_ICONERROR);
                if (err.lostSession)
                    break;
                continue;
            }
            if (cancelled)
                break;
        }
        QString error;
        QSet<TkvSchemaName> others = selected.value(r.SourceForm.data());
        others.remove(TkvSchemaName(e.Schema, e.ObjectName));
        TPasteParts made;
        if (runPaste(Form, r, others, &error, &made)) {
            ++pasted;
            notes << made.Notes;
            // The copy's name as the server stores it (a table's paste names it so).
            const TkvSchemaName copy(TargetSchema, KvIdentifierValue(KvQuoteEdited(name, e.ObjectName)));
            for (auto it = made.Names.Objects.cbegin(); it != made.Names.Objects.cend(); ++it)
                copiedParts[r.SourceForm.data()].insert(it.key(), it.value());
            if (!made.Linked.isEmpty())
                linked << TLinked{r.SourceForm.data(), made.Linked, made.Names, copy};
            if (e.ObjectType == otTable)
                copied[r.SourceForm.data()].insert(TkvSchemaName(e.Schema, e.ObjectName), copy);
            // A copied table whose default draws from this sequence draws from its copy.
            if (e.ObjectType == otSequence)
                copiedParts[r.SourceForm.data()].insert(TkvSchemaName(e.Schema, e.ObjectName), copy);
            if (e.ObjectType == otFunction && e.ObjectOID)
                copiedRoutines[r.SourceForm.data()].insert(e.ObjectOID, copy);
        } else if (!error.isEmpty())
            ShowMsg(e.Schema + QStringLiteral(".") + e.ObjectName + QStringLiteral(": ") + error, MB_ICONWARNING);
        if (lost(r.SourceForm.data()))
            break;
    }
    if (!notes.isEmpty())
        ShowMsg(notes.join(QStringLiteral("\r\n")), MB_ICONINFORMATION);
    // A table of the selection whose copy was not made (refused, or the paste ended before it)
    // leaves its partners without what names it: under its own name that would reach the original
    // in the same database, or a namesake in another. What names only tables that were copied is
    // made all the same.
    QHash<const TfrmObject *, QSet<TkvSchemaName>> missing;
    for (auto s = selected.cbegin(); s != selected.cend(); ++s)
        for (const TkvSchemaName &t : s.value())
            if (!copied.value(s.key()).contains(t))
                missing[s.key()].insert(t);
    QStringList missingNames, leftOut;
    bool policyLeftOut = false;
    for (TLinked &l : linked) {
        const QSet<TkvSchemaName> gone = missing.value(l.Source);
        l.Statements.removeIf([&](const TkvLinkedStatement &Statement) {
            if (!Statement.Tables.intersects(gone))
                return false;
            QStringList names;
            for (const TkvSchemaName &t : Statement.Tables)
                if (gone.contains(t))
                    names << KvQuoteName(t.first) + QLatin1Char('.') + KvQuoteName(t.second);
            names.sort();
            for (const QString &n : std::as_const(names))
                if (!missingNames.contains(n))
                    missingNames << n;
            static const QHash<QString, QString> kinds{{QStringLiteral("constraint"), QStringLiteral("制約")},
                                                       {QStringLiteral("rule"), QStringLiteral("ルール")},
                                                       {QStringLiteral("policy"), QStringLiteral("ポリシー")},
                                                       {QStringLiteral("trigger"), QStringLiteral("トリガー")}};
            const QString copy = KvQuoteName(l.Copy.first) + QLatin1Char('.') + KvQuoteName(l.Copy.second);
            const QString what = Statement.Object.first.isEmpty()
                ? QString(copy + QStringLiteral(" の文: ") + Statement.Lines.value(0).simplified().left(80))
                : copy + QStringLiteral(" の") + kinds.value(Statement.Object.first) + QLatin1Char(' ') + KvQuoteName(Statement.Object.second);
            const QString line = what + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(" を参照)");
            if (!leftOut.contains(line))
                leftOut << line;
            policyLeftOut = policyLeftOut || Statement.Object.first == QLatin1String("policy");
            return true;
        });
    }
    linked.removeIf([](const TLinked &l) { return l.Statements.isEmpty(); });
    if (!leftOut.isEmpty()) {
        missingNames.sort();
        QString text = QStringLiteral("次のテーブルは貼り付けられなかったため、貼り付けたテーブルの外部キー、ポリシー、ルール、トリガーのうち、"
                                      "それを参照するものは作成しませんでした。\r\n")
            + missingNames.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n作成しなかったもの:\r\n") + leftOut.join(QStringLiteral("\r\n"));
        // Row security stays on as the original has it: a copy without its policy then shows no
        // row to anyone but its owner, the safe way round, and the user learns why.
        if (policyLeftOut)
            text += QStringLiteral("\r\n\r\nポリシーを作成しなかったテーブルの行単位セキュリティはそのままです。有効なテーブルの行は、"
                                   "ポリシーを作成するまで所有者以外は読み書きできません。");
        ShowMsg(text, MB_ICONWARNING);
    }
    // Once every copy stands, what names the others, with their copies' names, in one
    // transaction: when it fails, the copies stand without it, and the message says so.
    if (!linked.isEmpty() && !lost(linked.first().Source)) {
        QStringList script;
        for (const TLinked &l : linked) {
            TkvCopyNames names = l.Names;
            const QHash<TkvSchemaName, TkvSchemaName> parts = copiedParts.value(l.Source);
            for (auto it = parts.cbegin(); it != parts.cend(); ++it)
                if (!names.Objects.contains(it.key()))
                    names.Objects.insert(it.key(), it.value());
            for (const TkvLinkedStatement &statement : l.Statements)
                script << KvCopyScript(statement.Lines, names);
        }
        TkvCompileTarget target;
        target.Object = TkvObjectId{otTable, linked.first().Copy.first, linked.first().Copy.second, QString(), 0};
        target.IsNew = true;
        target.AllOrNothing = true;
        target.SayCompiled = false;
        target.UndoneText = QStringLiteral("テーブルは貼り付けましたが、エラーが発生したため、貼り付けたテーブルの間の外部キー、ポリシー、"
                                           "ルール、トリガーは作成しませんでした。");
        KvCompileScript(Form, script, target);
    }
    // The connection window pasted into shows the new objects (it is the active connection
    // window; the main window, active in the application's sense, has no list).
    if (Form && pasted > 0)
        KvSendMessage(Form, KV_WM_RELOAD);
    return pasted;
}

void KvDeleteCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection,
                     const std::function<void(const TkvObjectRef &)> &Removed, const QList<int> &CascadeKinds,
                     const QList<int> &IfExistsKinds)
{
    if (Selection.isEmpty())
        return;
    bool ignore = Option.DelErr;
    bool cascade = false;
    TkvOptionList options;
    if (Selection.size() > 1)
        options << TkvOptionItem{QStringLiteral("削除時のエラーを無視する"), &ignore};
    for (const TkvObjectRef &r : Selection) {
        if (CascadeKinds.isEmpty() ? KvDropHasCascade(r.Kind) : CascadeKinds.contains(r.Kind)) {
            options << TkvOptionItem{QStringLiteral("CASCADE オプション"), &cascade};
            break;
        }
    }
    if (AskWithOptions(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, options) != IDYES)
        return;
    if (Selection.size() > 1)
        Option.DelErr = ignore;
    TkvWaitCursor wait;
    const TkvDeleteResult r = KvDeleteObjects(Form, Selection, cascade, Selection.size() > 1 && ignore, CascadeKinds, IfExistsKinds);
    if (frmMain)
        frmMain->SetDefMessage();
    if (Removed) {
        for (const TkvObjectRef &ref : r.Dropped)
            Removed(ref);
    }
    if (r.Ended) {
        ShowMsg(r.Error, MB_ICONERROR);
        return;
    }
    if (!r.NotDone.isEmpty()) {
        QStringList names;
        for (const TkvObjectRef &ref : r.NotDone)
            names << (ref.Schema.isEmpty() ? ref.Name : ref.Schema + QStringLiteral(".") + ref.Name);
        ShowMsg(QStringLiteral("次のオブジェクトは削除できない種類のため、何もしませんでした。\r\n") + names.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
        if (r.Dropped.isEmpty())
            return;
    }
    if (r.Escaped)
        return;
    if (!r.Failed.isEmpty()) {
        // Errors were ignored: what went, what stayed and why.
        QStringList dropped;
        for (const TkvObjectRef &ref : r.Dropped)
            dropped << (ref.Schema.isEmpty() ? ref.Name : ref.Schema + QStringLiteral(".") + ref.Name);
        ShowMsg(QStringLiteral("削除したオブジェクト: %1 件\r\n").arg(dropped.size()) + dropped.join(QStringLiteral("\r\n"))
                    + QStringLiteral("\r\n\r\n削除できなかったオブジェクト: %1 件\r\n").arg(r.Failed.size())
                    + r.Failed.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
        return;
    }
    ShowMsg(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
}

bool KvRenameCommand(TfrmObject *Form, const TkvObjectRef &Ref, const QString &Typed)
{
    try {
        return KvRenameObject(Form, Ref, Typed);
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    }
    return false;
}

void KvEditListCaption(QTreeWidgetItem *Row)
{
    QTreeWidget *list = Row->treeWidget();
    {
        const QSignalBlocker block(list);
        Row->setFlags(Row->flags() | Qt::ItemIsEditable);
    }
    list->setCurrentItem(Row, 0, QItemSelectionModel::NoUpdate);
    list->editItem(Row, 0);
}

bool KvRenameListRow(TfrmObject *Form, QTreeWidgetItem *Row, const QString &Old, const std::function<TkvObjectRef()> &Ref)
{
    const QString typed = Row->text(0);
    TkvObjectRef ref;
    {
        const QSignalBlocker block(Row->treeWidget());
        Row->setText(0, Old);
        Row->setFlags(Row->flags() & ~Qt::ItemIsEditable);
        ref = Ref();
    }
    if (!KvRenameCommand(Form, ref, typed))
        return false;
    const QSignalBlocker block(Row->treeWidget());
    Row->setText(0, KvTypedName(KvRenameTarget(typed)));
    return true;
}

void KvScriptCommand(TfrmObject *Form, const QList<TkvObjectRef> &Selection, const TkvScriptRun &Run,
                     const std::function<void(int Index)> &Deselect)
{
    if (Selection.isEmpty())
        return;
    TkvScriptResult r;
    {
        TkvWaitCursor wait;
        r = KvOutputScripts(Form, Selection, Run, Deselect);
        if (frmMain)
            frmMain->SetDefMessage();
    }
    ShowMsg(KvScriptResultText(r), r.Failed.isEmpty() && !r.Escaped && r.RowsLeftOut.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
}
