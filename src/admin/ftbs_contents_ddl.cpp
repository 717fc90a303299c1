// The stored-objects page's and the tablespace list's statements and size texts.
#include "ftbs_contents_ddl.h"

#include "kvsub_quote.h"

#include <QLocale>

#include <cmath>

namespace {

// Splits a comma list; a comma inside a double-quoted name belongs to the name.
QStringList splitNames(const QString &Text)
{
    QStringList items;
    QString current;
    bool quoted = false;
    for (const QChar c : Text) {
        // The quote flips the state and is still added to the item, so a quoted name keeps its
        // quotes, and a doubled quote inside it flips twice and leaves the state as it was. The
        // text "a,b",c gives two items: "a,b" with its quotes, and c.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item has no comma behind it, so it is added here; an empty text gives one empty
    // item, which TbsOwnerList drops.
    items << current;
    return items;
}

} // namespace

// A relation in the database's default tablespace has reltablespace 0, which joins no row of
// pg_tablespace, so coalesce falls back to the tablespace of :DB_NAME. Views and composite types
// have no storage and are listed there too. The filter sits outside the subselect because a WHERE
// cannot use the alias tblsp_name of its own SELECT.
QString TbsContentsSQL(int ServerVersion)
{
    // Partitioned tables and indexes (servers from 10 and 11) are tables and indexes too.
    QString newerKinds;
    if (ServerVersion >= 100000)
        newerKinds += QStringLiteral(" WHEN relkind='p' THEN 'TABLE'");
    if (ServerVersion >= 110000)
        newerKinds += QStringLiteral(" WHEN relkind='I' THEN 'INDEX'");
    // The size is the server's own count of the relation's bytes, as a bigint: the page count
    // is an estimate (nothing until the first VACUUM) and overflows an integer above 2 GiB.
    return QStringLiteral(" SELECT * FROM ( SELECT coalesce(t.spcname, ( SELECT t.spcname FROM pg_database d"
                          " LEFT JOIN pg_tablespace t ON d.dattablespace = t.oid WHERE d.datname = :DB_NAME) ) AS tblsp_name,"
                          " c.relname, CASE WHEN relkind='r' THEN 'TABLE' WHEN relkind='i' THEN 'INDEX'"
                          " WHEN relkind='S' THEN 'SEQUENCE' WHEN relkind='v' THEN 'VIEW' WHEN relkind='c' THEN 'TYPE'"
                          " WHEN relkind='t' THEN 'TABLE' WHEN relkind='f' THEN 'TABLE' WHEN relkind='m' THEN 'MATERIALIZED VIEW'")
           + newerKinds
           + QStringLiteral(" ELSE cast ( relkind as varchar ) END AS \"type_name\" , n.nspname, a.rolname,"
                            " coalesce(pg_relation_size(c.oid), 0)::int8 AS use_size, c.relkind::text AS relkind"
                            " FROM pg_class c LEFT OUTER JOIN pg_namespace n ON n.oid = c.relnamespace"
                            " LEFT OUTER JOIN pg_roles a ON a.oid = c.relowner"
                            " LEFT OUTER JOIN pg_tablespace t ON t.oid = c.reltablespace ) x"
                            " WHERE 0 = 0 AND x.tblsp_name = :TBL_SPACE");
}

QString TbsAllSizeSQL()
{
    // An unknown tablespace name gives no row rather than a size of 0.
    return QStringLiteral(" SELECT pg_tablespace_size(t.oid) AS \"all_db_size\" FROM pg_tablespace t WHERE t.spcname = :TBS_NAME");
}

QString TbsSuperUserSQL()
{
    return QStringLiteral("SELECT usesuper FROM pg_user WHERE usename = :USER_NAME");
}

QString TbsMoveTargetsSQL()
{
    return QStringLiteral("SELECT spcname FROM pg_tablespace WHERE spcname <> :SOURCE AND spcname <> 'pg_global' ORDER BY 1");
}

// The C locale leaves out group separators by default; setting the default number options turns
// them on, always as commas whatever the user's locale. 1536 bytes are 1.5 KB and show as 2;
// 1264196608 bytes show as 1,234,567 with three blanks in front.
QString TbsKBText(double Bytes)
{
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(std::round(Bytes / 1024.0), 'f', 0).rightJustified(12, QLatin1Char(' '));
}

bool TbsCanDropRelation(const QString &RelKind, const QString &Schema)
{
    // The schema is tested besides the kind because the index of a TOAST table has kind "i" like
    // any other index and is recognised only by lying in pg_toast.
    return RelKind != QLatin1String("t") && Schema != QLatin1String("pg_toast");
}

QString TbsOwnerList(const QString &Owners)
{
    QStringList quoted;
    for (const QString &item : splitNames(Owners.trimmed())) {
        const QString name = item.trimmed();
        // Empty items come from an empty text or from stray commas such as "a,,b"; quoted, they
        // would be invalid names in the statement.
        if (!name.isEmpty())
            quoted << QuoteIdent(name);
    }
    return quoted.join(QLatin1Char(','));
}

QStringList TbsMoveStatements(const QString &Source, const QString &Target, bool Tables, bool Indexes, bool MViews,
                              const QString &Owners)
{
    // Tested after the splitting, so owners given as blanks or bare commas leave out OWNED BY and
    // the move covers the objects of every owner.
    const QString owners = TbsOwnerList(Owners);
    const QString tail = (owners.isEmpty() ? QString() : QStringLiteral(" OWNED BY ") + owners) + QStringLiteral(" SET TABLESPACE ")
                         + KvQuoteName(Target);
    QStringList statements;
    // The order of this table is the order of the statements; with no kind chosen the result is an
    // empty list.
    const std::pair<bool, const char *> kinds[] = {
        {Tables, "ALTER TABLE"}, {Indexes, "ALTER INDEX"}, {MViews, "ALTER MATERIALIZED VIEW"}};
    for (const auto &[on, head] : kinds)
        if (on)
            statements << QLatin1String(head) + QStringLiteral(" ALL IN TABLESPACE ") + KvQuoteName(Source) + tail;
    return statements;
}

QString TbsListSQL(int ServerVersion, bool SuperUser, bool Search)
{
    // The location is a column of pg_tablespace before 9.2 and a function from then on. The -1 for
    // other users keeps the column in place and is the value TbsSizeText shows as hidden.
    QString sql = QStringLiteral(" SELECT t.spcname, a.rolname,")
                  + (ServerVersion >= 90200 ? QStringLiteral(" pg_tablespace_location(t.oid) as \"spclocation\", ")
                                            : QStringLiteral(" t.spclocation,"))
                  + (SuperUser ? QStringLiteral(" pg_tablespace_size(t.spcname) AS \"use_size\" , ")
                               : QStringLiteral(" -1 AS \"use_size\" , "))
                  + QStringLiteral(" array_to_string(t.spcacl,', ') AS \"role_grant\", array_to_string(t.spcoptions,', ') AS \"tbs_option\" "
                                   " FROM pg_tablespace t LEFT OUTER JOIN pg_roles a ON a.oid = t.spcowner WHERE 0 = 0");
    // The parentheses keep the OR inside the AND; both comparisons use the one parameter :kensaku.
    if (Search)
        sql += QStringLiteral(" AND ( ( spcname LIKE :kensaku ) OR ( rolname LIKE :kensaku )  )");
    return sql + QStringLiteral(" ORDER BY t.spcname ASC");
}

QStringList TbsSizeUnits()
{
    return {QStringLiteral("GB"), QStringLiteral("MB"), QStringLiteral("KB"), QStringLiteral("B")};
}

// -1 is a marker and is caught before any unit applies. A unit other than "GB", "MB" or "B" is
// treated as KB, one division.
QString TbsSizeText(qint64 Bytes, const QString &Unit)
{
    if (Bytes == -1)
        return QStringLiteral("(非表示)");
    if (Unit == QLatin1String("B"))
        return QString::number(Bytes);
    double value = double(Bytes);
    const int steps = Unit == QLatin1String("GB") ? 3 : Unit == QLatin1String("MB") ? 2 : 1;
    for (int i = 0; i < steps; ++i)
        value /= 1024.0;
    // 1572864 bytes in MB are 1.5 and show as "1.5"; 51200 bytes are about 0.049 MB and would
    // round to "0.0", so they get the text for less than 0.1 and only a true 0 shows as "0".
    if (value >= 0.1)
        return QString::number(value, 'f', 1);
    return value == 0 ? QStringLiteral("0") : QStringLiteral("0.1未満");
}
