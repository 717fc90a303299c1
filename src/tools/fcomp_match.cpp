/*
 * Lists the objects of two places through catalog SQL, pairs them by key and compares the DDL of
 * each pair as cleaned text. The list SQL and its reader agree on column positions alone, so the
 * two change together. Routine argument types arrive as ids and must be turned into names before
 * any key is built, because the keys of routines contain those names. Texts written in bulk are
 * held per entry, errors included, so that one failing kind spoils its own rows and not the whole
 * run. The comparison takes its DDL through a callback, and an abort raised there passes through
 * every handler and ends the run.
 */
#include "fcomp_match.h"

#include <algorithm>

#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <stdexcept>

namespace {

// One kind's SQL expressions for the shared column layout. The aliases in them (TblInf, Nms, C and
// so on) must match those in the FROM text GetObjectListSQL returns for that kind. Kinds without a
// value give '' or -1, so that every branch of the UNION has the same columns.
struct TKindColumns {
    int Code;
    const char *Kind;
    const char *Name;
    const char *Schema;
    const char *Param;
    const char *Rtn;
    const char *OID;
    const char *Table;
};

// proallargtypes is null when a routine has input arguments only, hence the fallback to
// proargtypes. The result is a list of type ids such as "23,25", or an empty string without
// arguments.
const char *const kArgIds = "array_to_string(COALESCE(Prc.proallargtypes, Prc.proargtypes::oid[]), ',')";

// In the order of the list (the ordinal is the position, counted from 1).
const TKindColumns kKinds[] = {
    {otTable, "TABLE", "TblInf.relname", "TblNsp.nspname", "''", "''", "-1", "''"},
    {otIndex, "INDEX", "C.relname", "N.nspname", "''", "''", "-1", "''"},
    {otView, "VIEW", "TblInf.relname", "TblNsp.nspname", "''", "''", "-1", "''"},
    {otFunction, "FUNCTION", "Prc.proname", "Nms.nspname", kArgIds, "Typ.typname", "Prc.oid::int8", "''"},
    {otType, "TYPE", "T.typname", "N.nspname", "''", "''", "-1", "''"},
    {otTrigger, "TRIGGER", "TrgInf.tgname", "Nms.nspname", "''", "''", "-1", "TblInf.relname"},
    {otSequence, "SEQUENCE", "C.relname", "N.nspname", "''", "''", "-1", "''"},
    {otRule, "RULE", "r.rulename", "ns.nspname", "''", "''", "-1", "c.relname"},
    {otMView, "MATERIALIZED VIEW", "TblInf.relname", "TblNsp.nspname", "''", "''", "-1", "''"},
    {otAggregate, "AGGREGATE", "Prc.proname", "Nms.nspname", kArgIds, "Typ.typname", "Prc.oid::int8", "''"},
    {otProcedure, "PROCEDURE", "Prc.proname", "Nms.nspname", kArgIds, "Typ.typname", "Prc.oid::int8", "''"},
    {otPackage, "PACKAGE", "pac.pkgname", "Nms.nspname", "''", "''", "pac.oid::int8", "''"},
    {otPackageBody, "PACKAGE BODY", "pac.pkgname", "Nms.nspname", "''", "''", "pac.oid::int8", "''"},
    {otSynonym, "SYNONYM", "Syn.synname", "Nms.nspname", "''", "''", "-1", "''"},
};

// These kinds can share a name within a schema, so their argument types become part of the key.
bool isRoutine(int Code)
{
    return Code == otFunction || Code == otAggregate || Code == otProcedure;
}

bool kindExists(int Code, int DBVer, int ServerVersion, bool PostgresPlus)
{
    switch (Code) {
    case otMView:
        return KvServerAtLeast(DBVer, kvMaterializedViewVersion);
    case otAggregate:
        return KvServerAtLeast(DBVer, kvAggregateVersion);
    case otProcedure:
        // PostgreSQL has procedures of its own from 11 on; the object list shows them apart.
        return PostgresPlus || ServerVersion >= kvProcedureVersion;
    case otPackage:
    case otPackageBody:
    case otSynonym:
        return PostgresPlus;
    default:
        return true;
    }
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

// Digits and $ may continue a name but not start one, so a $ inside a word such as a$b does not
// open a dollar quote.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Whether an unquoted name is Schema as the server reads it: its ASCII letters folded to lower
// case only. Compared in place: every word of every text passes here.
bool foldedEquals(QStringView Name, const QString &Schema)
{
    // Folding ASCII letters keeps the length, so names of different length are settled without
    // looking at a character.
    if (Name.size() != Schema.size())
        return false;
    for (qsizetype k = 0; k < Name.size(); ++k) {
        QChar c = Name[k];
        // Schema itself is not folded: APP matches the schema app, while a schema created as "App"
        // is matched by its quoted form alone.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        if (c != Schema[k])
            return false;
    }
    return true;
}

// A character no token starts with: copied as it stands.
bool plainChar(QChar c)
{
    // Must exclude every character that opens a branch in KvRemoveSchemaPrefix; one missed here
    // would be swallowed in a run of plain text and its token not recognised.
    return c != u'\'' && c != u'"' && c != u'$' && c != u'-' && c != u'/' && !isIdentStart(c) && !c.isDigit();
}

// The end (exclusive) of a string literal opening at Start (the quote); Backslash: an E'' literal.
qsizetype literalEnd(const QString &T, qsizetype Start, bool Backslash)
{
    // A doubled quote stays inside the literal: for 'a''b' starting at 0 the scan jumps from 2 to
    // 4 and returns 6. An unterminated literal runs to the end of the text.
    qsizetype i = Start + 1;
    while (i < T.size()) {
        const QChar c = T[i];
        if (Backslash && c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\'') {
            if (i + 1 < T.size() && T[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return T.size();
}

// A literal followed by a cast to one of the object-name types.
bool castToName(const QString &T, qsizetype At)
{
    // At is the position just after the closing quote; regclass, regproc, regtype and the like all
    // begin with "reg". Blanks before the :: are not skipped.
    if (!T.mid(At, 2).startsWith(QLatin1String("::")))
        return false;
    return QStringView(T).mid(At + 2, 3).compare(QLatin1String("reg"), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<TkvCompKind> KvCompKinds()
{
    QList<TkvCompKind> r;
    for (const TKindColumns &k : kKinds)
        r.append({QString::fromLatin1(k.Kind), k.Code});
    return r;
}

QList<int> KvCompTakenCodes(const QList<int> &Pressed, int DBVer, int ServerVersion, bool PostgresPlus)
{
    // The result follows the table's order, not the order of pressing. When nothing is pressed, or
    // no pressed kind exists on this server, all kinds the server has are taken, so the list is
    // not empty.
    QList<int> taken;
    for (const TKindColumns &k : kKinds)
        if (Pressed.contains(k.Code) && kindExists(k.Code, DBVer, ServerVersion, PostgresPlus))
            taken.append(k.Code);
    if (taken.isEmpty())
        for (const TKindColumns &k : kKinds)
            if (kindExists(k.Code, DBVer, ServerVersion, PostgresPlus))
                taken.append(k.Code);
    return taken;
}

QString KvCompListSQL(const QList<int> &Codes, int DBVer, int ServerVersion, bool PostgresPlus, const QStringList &Schemas)
{
    // The marker for every schema counts only when it stands alone; next to other names it would
    // be quoted like an ordinary schema. Schemas must hold at least one name, since an empty IN ()
    // is not valid SQL.
    const bool all = Schemas.size() == 1 && Schemas.first() == KvCompAllSchemas();
    QStringList quoted;
    for (const QString &s : Schemas)
        quoted << QuoteLiteral(s);
    QStringList lines;
    int ord = 0;
    for (const TKindColumns &k : kKinds) {
        // Counted before the skip, so a kind keeps its number whichever others are taken: INDEX is
        // 2 even without TABLE.
        ++ord;
        if (!Codes.contains(k.Code))
            continue;
        QString from, where;
        const bool flavour = k.Code == otFunction || k.Code == otProcedure || k.Code == otPackage || k.Code == otPackageBody;
        GetObjectListSQL(k.Code, from, where, DBVer, flavour && PostgresPlus, ServerVersion);
        if (!lines.isEmpty())
            lines << QStringLiteral("UNION ALL");
        // All ten values go into one arg() call, which replaces the markers in a single pass;
        // chained calls could take a % followed by a digit inside the FROM or WHERE text for a
        // marker. KvCompReadList reads these columns by position, from 0 for the kind to 7 for the
        // table.
        lines << QStringLiteral(" SELECT '%1', %2, %3, %4 AS OrdNo, %5 AS Param, %6 AS Rtn, %7 AS OIDNo, %8 AS TblNm %9 %10")
                     .arg(QLatin1String(k.Kind), QLatin1String(k.Name), QLatin1String(k.Schema), QString::number(ord),
                          QLatin1String(k.Param), QLatin1String(k.Rtn), QLatin1String(k.OID), QLatin1String(k.Table),
                          from, where);
        // The kind's own WHERE may be empty, and then the schema condition has to open the clause
        // instead of extending it.
        const QString glue = where.trimmed().isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ");
        const QString col = QLatin1String(k.Schema);
        // The backslashes make the underscores literal, as _ alone matches any character in LIKE;
        // a schema named pgXtoast1 therefore stays in the list.
        if (all)
            lines << glue + col + QStringLiteral(" NOT IN ('pg_catalog', 'information_schema') AND ") + col
                         + QStringLiteral(" NOT LIKE 'pg\\_toast%' AND ") + col + QStringLiteral(" NOT LIKE 'pg\\_temp\\_%'");
        else if (quoted.size() == 1)
            lines << glue + col + QStringLiteral(" = ") + quoted.first();
        else
            lines << glue + col + QStringLiteral(" IN (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
        // A sequence its table's script writes (identity, serial, OWNED BY) is compared with the table.
        if (k.Code == otSequence)
            lines << QStringLiteral(" AND ") + KvSequenceTableSQL(QStringLiteral("C"), DBVer, false) + QStringLiteral(" IS NULL");
    }
    // By kind number, then name, then schema. Positions are used because the branches name their
    // columns differently.
    lines << QStringLiteral("ORDER BY 4, 2, 3");
    return lines.join(QStringLiteral("\r\n"));
}

bool KvCompReadList(TkvQuery *Query, QList<TkvCompEntry> &List, const std::function<bool()> &Escape)
{
    // List is filled only after the last row, so after an Escape it is empty and not half read.
    List.clear();
    QList<TkvCompEntry> read;
    // Everything is fetched first so that RecordCount covers the whole result when the space is
    // reserved.
    Query->FetchAll();
    read.reserve(Query->RecordCount());
    for (Query->First(); !Query->Eof(); Query->Next()) {
        if (Escape && Escape())
            return false;
        TkvCompEntry e;
        e.Kind = Query->AsString(0);
        e.Name = Query->AsString(1);
        e.Schema = Query->AsString(2);
        e.Code = GetObjectTypeCode(e.Kind);
        const QString ids = Query->AsString(4);
        // Splitting an empty string yields one empty part, which would become a type id 0; a
        // routine without arguments must keep an empty list.
        if (!ids.isEmpty())
            for (const QString &id : ids.split(u','))
                e.ArgTypes.append(id.toUInt());
        e.Result = Query->AsString(5);
        // Read as 64 bits because an OID can exceed the signed 32-bit range. The -1 of kinds
        // without one turns into HasOID false and OID 0.
        const qint64 oid = Query->AsString(6).toLongLong();
        e.HasOID = oid >= 0;
        e.OID = e.HasOID ? quint32(oid) : 0;
        e.Table = Query->AsString(7);
        read.append(std::move(e));
    }
    List = std::move(read);
    return true;
}

QHash<quint32, QString> KvCompTypeNames(TkvConnection *Connection, const QSet<quint32> &Ids)
{
    QHash<quint32, QString> names;
    // An empty result is valid here: KvCompApplyTypeNames writes ids without a name as numbers.
    if (Ids.isEmpty() || !Connection)
        return names;
    QStringList list;
    for (quint32 id : Ids)
        list << QString::number(id);
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetReadOnly(true);
    // One query serves all ids, as in '{23,25}'::oid[]. The list is made from numbers, so nothing
    // in it needs quoting. Ids not in pg_type simply get no entry.
    q.SetSQL(QStringLiteral("SELECT oid::int8, typname FROM pg_type WHERE oid = ANY ('{") + list.join(u',')
             + QStringLiteral("}'::oid[])"));
    q.Open();
    q.FetchAll();
    for (q.First(); !q.Eof(); q.Next())
        names.insert(quint32(q.AsString(0).toLongLong()), q.AsString(1));
    q.Close();
    return names;
}

void KvCompApplyTypeNames(QList<TkvCompEntry> &List, const QHash<quint32, QString> &Names)
{
    // Names are used because the OIDs of user-defined types differ from database to database. Ids
    // 23 and 25 give "int4,text"; an id without a name, say 99999, gives "#99999". Must run before
    // KvCompKey or KvCompPaired sees the list, otherwise overloads of one routine share a key.
    for (TkvCompEntry &e : List) {
        if (!isRoutine(e.Code))
            continue;
        QStringList parts;
        for (quint32 id : e.ArgTypes) {
            const auto it = Names.constFind(id);
            parts << (it != Names.constEnd() ? *it : QStringLiteral("#") + QString::number(id));
        }
        e.Param = parts.join(u',');
    }
}

QString KvCompGrantsInOrder(const QString &Text)
{
    // Sorts each unbroken run of GRANT statements, so that the same privileges listed in another
    // order compare as equal. Other lines keep their place and separate the runs, so no GRANT
    // moves across another statement.
    const QString eol = QStringLiteral("\r\n");
    const QStringList lines = Text.split(eol);
    QStringList out;
    out.reserve(lines.size());
    QList<QStringList> run;
    const auto flush = [&out, &run] {
        // Statements are ordered by their GRANT line; the sort is stable, so equal lines keep
        // their order.
        std::stable_sort(run.begin(), run.end(), [](const QStringList &a, const QStringList &b) { return a.first() < b.first(); });
        for (const QStringList &statement : std::as_const(run))
            out << statement;
        run.clear();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("GRANT "))) {
            flush();
            out << lines[i];
            continue;
        }
        QStringList statement{lines[i]};
        // A ";" on a line of its own belongs to the GRANT above and travels with it; left alone it
        // would end the run after each statement and nothing would be sorted.
        if (i + 1 < lines.size() && lines[i + 1] == QLatin1String(";"))
            statement << lines[++i];
        run << statement;
    }
    // A run that reaches the last line has no following line to flush it.
    flush();
    return out.join(eol);
}

QString KvRemoveSchemaPrefix(const QString &Schema, const QString &Text)
{
    // Walks the text token by token, dropping the schema and its dot only where they qualify a
    // name. With schema app, app.t and "app".t become t, and 'app.t'::regclass becomes
    // 't'::regclass. Other literals, dollar-quoted bodies and comments are copied unchanged. Every
    // branch moves i forward, which is what ends the loop.
    if (Schema.isEmpty())
        return Text;
    const QString &T = Text;
    QString out;
    out.reserve(T.size());
    qsizetype i = 0;
    const qsizetype n = T.size();
    // A name [Start, End) that Matches: dropped with its "." when it qualifies a name.
    auto qualifier = [&](qsizetype Start, qsizetype End, bool Matches) {
        // A name after a dot is not a schema: in x.app.y the app is a member of x and stays. The
        // dot must follow the name directly.
        const bool first = Start == 0 || T[Start - 1] != u'.';
        return Matches && first && End < n && T[End] == u'.';
    };
    while (i < n) {
        const QChar c = T[i];
        if (c == u'\'') {
            const qsizetype end = literalEnd(T, i, false);
            // A literal cast to a reg type holds an object name, so its inside is cleaned by the
            // same rules. For 'app.s' at 0 the end is 7 and mid(1, 5) is app.s. An unterminated
            // literal cannot get here, as no cast follows the end of the text.
            if (castToName(T, end)) {
                out += u'\'';
                out += KvRemoveSchemaPrefix(Schema, T.mid(i + 1, end - i - 2));
                out += u'\'';
            } else {
                out += QStringView(T).mid(i, end - i);
            }
            i = end;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            bool doubled = false; // a "" inside: the name is read with one quote for each
            bool closed = false;
            while (j < n) {
                if (T[j] == u'"') {
                    if (j + 1 < n && T[j + 1] == u'"') {
                        doubled = true;
                        j += 2;
                        continue;
                    }
                    ++j;
                    closed = true;
                    break;
                }
                ++j;
            }
            // The name without its quotes; when the closing quote is missing there is only the
            // opening one to take off.
            const QStringView inner = QStringView(T).mid(i + 1, j - i - 1 - (closed ? 1 : 0));
            // Quoted names are compared exactly, without folding, because the server keeps their
            // case.
            const bool same = doubled ? inner.toString().replace(QLatin1String("\"\""), QLatin1String("\"")) == Schema
                                      : inner == Schema;
            // Going to j + 1 skips the dot as well as the name.
            if (qualifier(i, j, same))
                i = j + 1;
            else {
                out += QStringView(T).mid(i, j - i);
                i = j;
            }
        } else if (c == u'$' && (i == 0 || !isIdentChar(T[i - 1]))) {
            // A dollar-quoted body: $$ or $tag$ ... the same tag.
            qsizetype j = i + 1;
            const bool param = j < n && T[j].isDigit(); // $1: a parameter, not a tag
            while (!param && j < n && (T[j].isLetterOrNumber() || T[j] == u'_'))
                ++j;
            if (!param && j < n && T[j] == u'$') {
                const QString tag = T.mid(i, j - i + 1);
                // The search starts behind the opening tag, and the close must be the same tag, so
                // a $$ inside $body$ ... $body$ does not end the body. Without a close the rest of
                // the text is copied.
                const qsizetype close = T.indexOf(tag, j + 1);
                const qsizetype end = close < 0 ? n : close + tag.size();
                out += QStringView(T).mid(i, end - i);
                i = end;
            } else {
                out += c;
                ++i;
            }
        } else if (c == u'-' && i + 1 < n && T[i + 1] == u'-') {
            // Stops before the line feed, which the next round copies as plain text.
            const qsizetype eol = T.indexOf(u'\n', i);
            const qsizetype end = eol < 0 ? n : eol;
            out += QStringView(T).mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && T[i + 1] == u'*') {
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (T[j] == u'/' && j + 1 < n && T[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (T[j] == u'*' && j + 1 < n && T[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            out += QStringView(T).mid(i, j - i);
            i = j;
        } else if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(T[j]))
                ++j;
            // Tested before the word rule; otherwise the literal would be read without escapes,
            // and in E'it\'s' the escaped quote would end it too early.
            if (j - i == 1 && (c == u'E' || c == u'e') && j < n && T[j] == u'\'') {
                // E'...': a literal with backslash escapes.
                const qsizetype end = literalEnd(T, j, true);
                out += QStringView(T).mid(i, end - i);
                i = end;
                continue;
            }
            if (qualifier(i, j, foldedEquals(QStringView(T).mid(i, j - i), Schema)))
                i = j + 1;
            else {
                out += QStringView(T).mid(i, j - i);
                i = j;
            }
        } else if (c.isDigit()) {
            // Takes letters along with the digits, so the e5 of 1e5 is not read as the start of a
            // name.
            qsizetype j = i + 1;
            while (j < n && (T[j].isLetterOrNumber() || T[j] == u'_'))
                ++j;
            out += QStringView(T).mid(i, j - i);
            i = j;
        } else {
            qsizetype j = i + 1;
            while (j < n && plainChar(T[j]))
                ++j;
            out += QStringView(T).mid(i, j - i);
            i = j;
        }
    }
    return out;
}

QString KvCompKey(const TkvCompEntry &Entry, bool WithSchema)
{
    // The separator is a control character, so neighbouring fields cannot run together: ab with c
    // differs from a with bc. Without WithSchema the same object in two differently named schemas
    // gets one key.
    QString key = Entry.Kind + QChar(0x1f) + Entry.Name;
    if (isRoutine(Entry.Code))
        key += QChar(0x1f) + Entry.Param;
    if (Entry.Code == otTrigger || Entry.Code == otRule)
        key += QChar(0x1f) + Entry.Table;
    if (WithSchema)
        key += QChar(0x1f) + Entry.Schema;
    return key;
}

QString KvCompStateText(TkvCompState State, const QString &Reason)
{
    switch (State) {
    case TkvCompState::Equal:
        return QStringLiteral("内容一致");
    case TkvCompState::Different:
        return QStringLiteral("内容不一致");
    case TkvCompState::Only1:
        return QStringLiteral("比較先１にのみ存在");
    case TkvCompState::Only2:
        return QStringLiteral("比較先２にのみ存在");
    case TkvCompState::Failed:
        return QStringLiteral("比較不可 (") + Reason + u')';
    }
    return QString();
}

namespace {

// The DDL of one side, or the reason it could not be written.
bool sideDDL(const TkvCompDDL &DDL, int Side, const TkvCompEntry &E, QString &Text, QString &Reason)
{
    const QString side = Side == 1 ? QStringLiteral("比較先１: ") : QStringLiteral("比較先２: ");
    try {
        // The prefix goes first so that GRANT lines are sorted by text that no longer depends on
        // the schema's name. The schema removed is the entry's own, which may differ between the
        // two sides.
        Text = KvCompGrantsInOrder(KvRemoveSchemaPrefix(E.Schema, DDL(Side, E)));
        // Blank text counts as a failure; two blank sides would otherwise be reported as equal.
        if (Text.trimmed().isEmpty()) {
            Reason = side + QStringLiteral("DDLが出力されませんでした。");
            return false;
        }
        return true;
    } catch (const EkvAbort &) {
        // Caught ahead of the other handlers so that an abort ends the whole comparison instead of
        // becoming a failed row.
        throw;
    } catch (const EkvDBError &e) {
        Reason = side + e.text();
    } catch (const std::exception &e) {
        Reason = side + QString::fromUtf8(e.what());
    }
    // The reason is shown within a one-line result text, so line breaks become blanks.
    Reason.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
    return false;
}

} // namespace

bool KvCompCompare(QList<TkvCompEntry> List1, QList<TkvCompEntry> List2, bool WithSchema, const TkvCompDDL &DDL,
                   const std::function<bool()> &Escape, QList<TkvCompRow> &Rows)
{
    // Partners are looked up by key: the later entry of a key is found first, as a scan from
    // the end would find it.
    QHash<QString, QList<int>> index2;
    // Positions are appended in rising order, so the last one in each list is the latest entry.
    for (int i = 0; i < List2.size(); ++i)
        index2[KvCompKey(List2[i], WithSchema)].append(i);
    QList<bool> used1(List1.size(), false), used2(List2.size(), false);

    // Rows are appended in three groups: pairs, then side 1 alone, then side 2 alone, each from
    // the end of its list. Escape returns false and leaves the rows made so far in Rows.
    for (int i = List1.size() - 1; i >= 0; --i) {
        if (Escape && Escape())
            return false;
        const auto it = index2.find(KvCompKey(List1[i], WithSchema));
        if (it == index2.end() || it->isEmpty())
            continue;
        // Taking the position out gives each entry at most one partner. With positions 3 and 7
        // under one key, the first match gets 7, the next 3, and a third finds the list empty and
        // ends up as side 1 only.
        const int j = it->takeLast();
        used1[i] = used2[j] = true;
        TkvCompRow row;
        row.Entry1 = List1[i];
        row.Entry2 = List2[j];
        row.Has1 = row.Has2 = true;
        QString text1, text2, reason1, reason2;
        // Both sides are written even if the first fails, so that the row can give both reasons.
        const bool ok2 = sideDDL(DDL, 2, List2[j], text2, reason2);
        const bool ok1 = sideDDL(DDL, 1, List1[i], text1, reason1);
        if (!ok1 || !ok2) {
            row.State = TkvCompState::Failed;
            row.Reason = !ok1 && !ok2 ? reason1 + QStringLiteral(" / ") + reason2 : (!ok1 ? reason1 : reason2);
        } else {
            row.State = text1 == text2 ? TkvCompState::Equal : TkvCompState::Different;
        }
        Rows.append(std::move(row));
    }
    for (int i = List1.size() - 1; i >= 0; --i) {
        if (used1[i])
            continue;
        if (Escape && Escape())
            return false;
        TkvCompRow row;
        row.State = TkvCompState::Only1;
        row.Entry1 = List1[i];
        row.Has1 = true;
        Rows.append(std::move(row));
    }
    for (int j = List2.size() - 1; j >= 0; --j) {
        if (used2[j])
            continue;
        if (Escape && Escape())
            return false;
        TkvCompRow row;
        row.State = TkvCompState::Only2;
        row.Entry2 = List2[j];
        row.Has2 = true;
        Rows.append(std::move(row));
    }
    return true;
}

QList<TkvCompEntry> KvCompPaired(const QList<TkvCompEntry> &List1, const QList<TkvCompEntry> &List2, bool WithSchema,
                                 int Side)
{
    const QList<TkvCompEntry> &own = Side == 1 ? List1 : List2;
    const QList<TkvCompEntry> &other = Side == 1 ? List2 : List1;
    // Narrows one side to entries whose key also occurs on the other, in their own order.
    // Duplicates of such a key are all kept, even one that KvCompCompare then leaves without a
    // partner. WithSchema must be the same as in the comparison, or the keys will not correspond.
    QSet<QString> keys;
    for (const TkvCompEntry &e : other)
        keys.insert(KvCompKey(e, WithSchema));
    QList<TkvCompEntry> paired;
    paired.reserve(own.size());
    for (const TkvCompEntry &e : own)
        if (keys.contains(KvCompKey(e, WithSchema)))
            paired.append(e);
    return paired;
}

QString TkvCompTexts::key(const TkvCompEntry &Entry)
{
    // Unlike KvCompKey this identifies an entry within one side, so the schema is always included.
    // The OID tells overloaded routines apart; kinds without one all carry 0 and rely on the
    // names.
    const QChar sep(0x1f);
    return QString::number(Entry.Code) + sep + Entry.Schema + sep + Entry.Name + sep + Entry.Table + sep +
           QString::number(Entry.OID);
}

void TkvCompTexts::Prefetch(const QList<TkvCompEntry> &Entries, const std::function<bool(int Code)> &HasBulk,
                            const TkvCompBulkWriter &Bulk)
{
    QList<int> codes;
    QHash<int, QList<TkvCompEntry>> byKind;
    for (const TkvCompEntry &e : Entries) {
        // Entries of kinds without a bulk writer are left out, and those already held are not
        // written again.
        if (!HasBulk || !HasBulk(e.Code) || Has(e))
            continue;
        // Keeps the kinds in order of first appearance, since a QHash has no dependable order.
        if (!byKind.contains(e.Code))
            codes.append(e.Code);
        byKind[e.Code].append(e);
    }
    for (int code : codes) {
        const QList<TkvCompEntry> &list = byKind[code];
        QList<TkvCompBulkText> texts;
        QString error;
        try {
            texts = Bulk(code, list);
            // Texts are matched to entries by position alone, so with a differing count none of
            // them can be assigned.
            if (texts.size() != list.size())
                error = QStringLiteral("DDLの一括取得の結果が対象の数と一致しません。");
        } catch (const EkvAbort &) {
            throw;
        } catch (const EkvDBError &e) {
            error = e.text();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // An error is stored for every entry of the kind and the next kind still runs. The error
        // is tested before texts[i] is touched, as texts may be shorter than the list.
        for (qsizetype i = 0; i < list.size(); ++i)
            FTexts.insert(key(list[i]), error.isEmpty() ? texts[i] : TkvCompBulkText{QString(), error});
    }
}

bool TkvCompTexts::Has(const TkvCompEntry &Entry) const
{
    // Also true for an entry whose bulk write failed; Text then throws the stored error.
    return FTexts.contains(key(Entry));
}

QString TkvCompTexts::Text(const TkvCompEntry &Entry) const
{
    const TkvCompBulkText t = FTexts.value(key(Entry));
    // Thrown as UTF-8, the encoding in which sideDDL reads it back for a failed row. An entry that
    // was not stored yields an empty text and no error, so Has must be asked first.
    if (!t.Error.isEmpty())
        throw std::runtime_error(t.Error.toStdString());
    return t.Text;
}

bool KvCompSchemaLess(const QString &DB1, const QString &Schema1, const QString &DB2, const QString &Schema2)
{
    // True when the places differ and each is a single schema: app against test in one database,
    // or app in two databases. If either side takes every schema the result is false, since names
    // from several schemas could then collide.
    const QString all = KvCompAllSchemas();
    return (Schema1 != Schema2 || DB1 != DB2) && Schema1 != all && Schema2 != all;
}
