// The DDL text of sequences, built from plain records.
#include "fseq_ddl.h"

#include "kvsub_quote.h"

#include <limits>

namespace {

const QString kEnd = QStringLiteral(";");

QString name(const QString &Name)
{
    return KvQuoteName(Name);
}

QString ownedBy(const TkvSeqDef &Def)
{
    if (Def.OwnedNone)
        return QStringLiteral("OWNED BY NONE");
    const QString schema = Def.OwnedSchema.isEmpty() ? Def.Schema : Def.OwnedSchema;
    return QStringLiteral("OWNED BY ") + name(schema) + QLatin1Char('.') + name(Def.Table) + QLatin1Char('.') +
           name(Def.Column);
}

bool isBigint(const QString &DataType)
{
    const QString t = DataType.trimmed().toLower();
    return t.isEmpty() || t == QLatin1String("bigint") || t == QLatin1String("int8");
}

qint64 toInt64(const QString &Text)
{
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

QString KvSeqQualifiedName(const QString &Schema, const QString &Name)
{
    return name(Schema) + QLatin1Char('.') + name(Name);
}

QStringList KvSeqCreateSQL(const TkvSeqDef &Def)
{
    QStringList s;
    s << (Def.Unlogged ? QStringLiteral("CREATE UNLOGGED SEQUENCE ") : QStringLiteral("CREATE SEQUENCE ")) + Def.CreatePrefix + name(Def.Name);
    // A serial column's sequence is an integer one: written as such, it is made again as it was.
    if (!isBigint(Def.DataType))
        s << QStringLiteral("AS ") + Def.DataType.trimmed();
    if (!Def.Inc.isEmpty())
        s << QStringLiteral("INCREMENT ") + Def.Inc;
    if (!Def.Start.isEmpty())
        s << QStringLiteral("START ") + Def.Start;
    if (Def.NoMax)
        s << QStringLiteral("NO MAXVALUE");
    else if (!Def.Max.isEmpty())
        s << QStringLiteral("MAXVALUE ") + Def.Max;
    if (Def.NoMin)
        s << QStringLiteral("NO MINVALUE");
    else if (!Def.Min.isEmpty())
        s << QStringLiteral("MINVALUE ") + Def.Min;
    s << (Def.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    if (!Def.Cache.isEmpty())
        s << QStringLiteral("CACHE ") + Def.Cache;
    s << ownedBy(Def) << kEnd;
    // The sequence made again goes on from where the stored one stands: no number is handed out
    // twice.
    if (Def.WritePosition && !Def.LastValue.isEmpty())
        s << QStringLiteral("SELECT setval(") + QuoteLiteral(Def.CreatePrefix + name(Def.Name)) + QStringLiteral(", ") +
                 Def.LastValue + (Def.IsCalled ? QStringLiteral(", true)") : QStringLiteral(", false)"))
          << kEnd;
    return s;
}

QStringList KvSeqAlterSQL(const TkvSeqDef &Saved, const TkvSeqDef &Now)
{
    QStringList clauses;
    if (Now.Inc != Saved.Inc && !Now.Inc.isEmpty())
        clauses << QStringLiteral("INCREMENT ") + Now.Inc;
    if (Now.NoMax) {
        if (!Saved.NoMax)
            clauses << QStringLiteral("NO MAXVALUE");
    } else if (Now.Max != Saved.Max && !Now.Max.isEmpty()) {
        clauses << QStringLiteral("MAXVALUE ") + Now.Max;
    }
    if (Now.NoMin) {
        if (!Saved.NoMin)
            clauses << QStringLiteral("NO MINVALUE");
    } else if (Now.Min != Saved.Min && !Now.Min.isEmpty()) {
        clauses << QStringLiteral("MINVALUE ") + Now.Min;
    }
    // The server checks a new range against the sequence's start and position: a last number
    // changed with it goes in with the range (the setval that follows the statement marks it
    // handed out), and becomes the start too where the stored one falls outside the range.
    const bool range = clauses.size() > (Now.Inc != Saved.Inc && !Now.Inc.isEmpty() ? 1 : 0);
    if (range && Now.LastNo != Saved.LastNo && !Now.LastNo.isEmpty()) {
        const bool ascending = toInt64(Now.Inc.isEmpty() ? Saved.Inc : Now.Inc) >= 0;
        const qint64 lo = Now.NoMin ? (ascending ? 1 : std::numeric_limits<qint64>::min()) : toInt64(Now.Min);
        const qint64 hi = Now.NoMax ? (ascending ? std::numeric_limits<qint64>::max() : -1) : toInt64(Now.Max);
        const qint64 start = toInt64(Now.Start);
        if (!Now.Start.isEmpty() && (start < lo || start > hi))
            clauses << QStringLiteral("START ") + Now.LastNo;
        clauses << QStringLiteral("RESTART ") + Now.LastNo;
    }
    if (Now.Cycle != Saved.Cycle)
        clauses << (Now.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    if (Now.Cache != Saved.Cache)
        clauses << (Now.Cache.isEmpty() ? QStringLiteral("CACHE 1") : QStringLiteral("CACHE ") + Now.Cache);
    if (Now.OwnedNone) {
        if (!Saved.OwnedNone)
            clauses << ownedBy(Now);
    } else if (Now.Table != Saved.Table || Now.Column != Saved.Column || Saved.OwnedNone) {
        clauses << ownedBy(Now);
    }
    if (clauses.isEmpty())
        return {};
    return QStringList{QStringLiteral("ALTER SEQUENCE ") + KvSeqQualifiedName(Now.Schema, Now.Name)} + clauses +
           QStringList{kEnd};
}

QStringList KvSeqDropSQL(const QString &Schema, const QString &Name)
{
    return {QStringLiteral("DROP SEQUENCE ") + KvSeqQualifiedName(Schema, Name), kEnd};
}

qint64 KvSeqTypeMax(const QString &DataType)
{
    const QString t = DataType.trimmed().toLower();
    if (t == QLatin1String("integer") || t == QLatin1String("int4"))
        return std::numeric_limits<qint32>::max();
    if (t == QLatin1String("smallint") || t == QLatin1String("int2"))
        return std::numeric_limits<qint16>::max();
    return std::numeric_limits<qint64>::max();
}

bool KvSeqNoMax(const QString &Inc, const QString &Max, const QString &DataType)
{
    const qint64 inc = toInt64(Inc);
    return (inc > 0 && toInt64(Max) >= KvSeqTypeMax(DataType)) || (inc < 0 && Max.trimmed() == QLatin1String("-1"));
}

bool KvSeqNoMin(const QString &Inc, const QString &Min, const QString &DataType, int ServerVersion)
{
    const qint64 inc = toInt64(Inc);
    if (inc > 0)
        return Min.trimmed() == QLatin1String("1");
    if (inc == 0)
        return false;
    // From 10 on a descending sequence without a minimum goes down to its type's smallest value;
    // one that stops a step above it has a minimum of its own, and keeps it when made again.
    const qint64 lowest = -KvSeqTypeMax(DataType);
    return ServerVersion >= 100000 ? toInt64(Min) == lowest - 1 : toInt64(Min) <= lowest;
}

QString KvSeqDefinitionColumns()
{
    return QStringLiteral("S.seqstart, S.seqmin, S.seqmax, S.seqincrement, S.seqcycle, S.seqcache, "
                          "format_type(S.seqtypid, NULL), C.oid, C.relpersistence = 'u'");
}

QString KvSeqDefinitionFrom()
{
    return QStringLiteral("FROM pg_sequence S JOIN pg_class C ON C.oid = S.seqrelid "
                          "JOIN pg_namespace N ON N.oid = C.relnamespace");
}

QString KvSeqDefinitionSQL(int ServerVersion, const QString &Qualified)
{
    if (ServerVersion >= 100000)
        return QStringLiteral("SELECT ") + KvSeqDefinitionColumns() + QLatin1Char(' ') + KvSeqDefinitionFrom() +
               QStringLiteral(" WHERE N.nspname = :SCHEMA AND C.relname = :SEQNAME");
    // Older servers keep the definition in the sequence relation itself.
    return QStringLiteral("SELECT Q.start_value, Q.min_value, Q.max_value, Q.increment_by, Q.is_cycled, Q.cache_value, "
                          "'bigint', C.oid, false FROM ") +
           Qualified +
           QStringLiteral(" Q, pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                          "WHERE N.nspname = :SCHEMA AND C.relname = :SEQNAME AND C.relkind = 'S'");
}

QString KvSeqPositionSQL(const QString &Qualified)
{
    return QStringLiteral("SELECT last_value, is_called FROM ") + Qualified;
}

namespace {

// The column a sequence belongs to (OWNED BY, serial): the automatic dependency of the sequence
// (D.objid) on that column.
const char *const kOwnerFrom = "FROM pg_depend D "
                               "JOIN pg_class T ON T.oid = D.refobjid JOIN pg_namespace TN ON TN.oid = T.relnamespace "
                               "JOIN pg_attribute A ON A.attrelid = T.oid AND A.attnum = D.refobjsubid "
                               "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass "
                               "AND D.refobjsubid > 0 AND D.deptype = 'a'";

} // namespace

QString KvSeqOwnerSQL()
{
    return QStringLiteral("SELECT TN.nspname, T.relname, A.attname ") + QLatin1String(kOwnerFrom) +
           QStringLiteral(" AND D.objid = CAST(:SEQOID AS oid) ORDER BY 1, 2, 3 LIMIT 1");
}

QString KvSeqOwnersSQL()
{
    // The first of several as KvSeqOwnerSQL takes it.
    return QStringLiteral("SELECT DISTINCT ON (D.objid) D.objid, TN.nspname, T.relname, A.attname ") +
           QLatin1String(kOwnerFrom) + QStringLiteral(" ORDER BY D.objid, 2, 3, 4");
}

QString KvSeqCurrvalSQL()
{
    return QStringLiteral("SELECT currval(CAST(:SEQ AS regclass))");
}

QString KvSeqNextvalSQL()
{
    return QStringLiteral("SELECT nextval(CAST(:SEQ AS regclass))");
}

QString KvSeqSetvalSQL()
{
    return QStringLiteral("SELECT setval(CAST(:SEQ AS regclass), CAST(:VAL AS bigint))");
}
