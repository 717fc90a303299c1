#include "findexadviser_analysis.h"

#include "ftablelist.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_sqlparse.h"

#include <cmath>

#include <QLocale>
#include <QSet>
#include <QRegularExpression>

const QString MsgAdviserParse = QStringLiteral("この SQL を解析することは出来ません。");
const QString MsgAdviserRefused = QStringLiteral("この SQL を解析することが出来ません。");

namespace {

const QString MsgChangesData =
    QStringLiteral("(解析では SQL を EXPLAIN ANALYZE で実際に実行するため、行を追加する SQL や定義を変更する SQL は実行しません。)");
const QString MsgNoTime = QStringLiteral("実行計画に実行時間がありません。");

const QString kIndexType = QStringLiteral("NONUNIQUE INDEX");
const QString kUniqueType = QStringLiteral("UNIQUE INDEX");

const QString SqlTableCheck = QStringLiteral(
    " SELECT c.relname \"tbl_name\" FROM pg_class c LEFT JOIN pg_namespace ns ON c.relnamespace = ns.oid WHERE 0 = 0 "
    "AND c.relkind = 'r' AND ns.nspname = :SCHEMA AND c.relname = :TBLNAME");
const QString SqlIndexes = QStringLiteral(
    " SELECT N.nspname AS \"schema_name\", C.relname AS \"table_name\", I.indisunique, CASE WHEN I.indexprs IS null "
    "THEN ''  ELSE 'FUNCTION'  END AS \"isfunc\", pg_get_indexdef(I.indexrelid) as \"indexdef\" FROM pg_class C  "
    "LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_index I ON C.oid = I.indexrelid  LEFT JOIN "
    "pg_am AM ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = T.oid LEFT JOIN pg_class C2 ON "
    "I.indrelid = C2.oid WHERE 0 = 0 AND C.relkind = 'i' AND N.nspname = :SCHEMA AND C2.relname = :TBLNAME"
    " ORDER BY C.relname");
// The indexes of a partitioned table counted with its partitions' (partitions of partitions too):
// the table's own, and every index of a partition that is not attached to an index of the table
// or of a partition above it (an attached index is one index with the one it is attached to).
// "leaves" are the partitions holding rows that each index covers, "all_leaves" the table's.
const QString SqlPartitionedIndexes = QStringLiteral(
    "WITH RECURSIVE t(oid, path) AS (SELECT c.oid, ARRAY[c.oid] FROM pg_class c JOIN pg_namespace ns ON "
    "ns.oid = c.relnamespace WHERE ns.nspname = :SCHEMA AND c.relname = :TBLNAME AND c.relkind IN ('r', 'p') "
    "UNION ALL SELECT h.inhrelid, t.path || h.inhrelid FROM pg_inherits h JOIN t ON h.inhparent = t.oid "
    "JOIN pg_class p ON p.oid = h.inhrelid WHERE p.relispartition) "
    "SELECT N.nspname AS \"schema_name\", C.relname AS \"table_name\", I.indisunique, CASE WHEN I.indexprs IS null "
    "THEN '' ELSE 'FUNCTION' END AS \"isfunc\", pg_get_indexdef(I.indexrelid) AS \"indexdef\", "
    "(SELECT string_agg(l.oid::text, ',' ORDER BY l.oid) FROM t l JOIN pg_class lc ON lc.oid = l.oid "
    "WHERE lc.relkind <> 'p' AND I.indrelid = ANY (l.path)) AS \"leaves\", "
    "(SELECT string_agg(l.oid::text, ',' ORDER BY l.oid) FROM t l JOIN pg_class lc ON lc.oid = l.oid "
    "WHERE lc.relkind <> 'p') AS \"all_leaves\" "
    "FROM t JOIN pg_index I ON I.indrelid = t.oid JOIN pg_class C ON C.oid = I.indexrelid "
    "JOIN pg_namespace N ON N.oid = C.relnamespace "
    "WHERE NOT EXISTS (SELECT 1 FROM pg_inherits h JOIN pg_index pi ON pi.indexrelid = h.inhparent "
    "JOIN t above ON above.oid = pi.indrelid WHERE h.inhrelid = I.indexrelid) "
    "ORDER BY array_length(t.path, 1), C.relname");
// The partitions' own indexes that a partitioned index stands for (the plan names those).
const QString SqlPartitionIndexes = QStringLiteral(
    "WITH RECURSIVE d(oid) AS (SELECT h.inhrelid FROM pg_inherits h JOIN pg_class p ON p.oid = h.inhparent "
    "JOIN pg_namespace n ON n.oid = p.relnamespace WHERE n.nspname = :SCHEMA AND p.relname = :IDXNAME "
    "UNION ALL SELECT h.inhrelid FROM pg_inherits h JOIN d ON h.inhparent = d.oid) "
    "SELECT c.relname FROM d JOIN pg_class c ON c.oid = d.oid");
const QString SqlIndexColumns = QStringLiteral(
    "SELECT A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_attribute A ON "
    "C.oid = A.attrelid LEFT JOIN pg_index I ON C.oid = I.indexrelid LEFT JOIN pg_am AM ON C.relam = AM.oid LEFT "
    "JOIN pg_tablespace T ON C.reltablespace = T.oid WHERE C.relkind = 'i' AND A.attnum > 0 AND A.attisdropped = "
    "False AND N.nspname = :SCHEMA AND C.relname = :IDXNAME ORDER BY A.attnum");
// Every column of the table at once (the candidates of one table are looked up in it).
const QString SqlTableColumns = QStringLiteral(
    " SELECT a.attname FROM pg_attribute a LEFT JOIN pg_class c ON c.oid = a.attrelid LEFT JOIN pg_namespace ns ON "
    "ns.oid = c.relnamespace WHERE 0 = 0 AND c.relkind = 'r' AND a.attnum > 0 AND ns.nspname = :SCHEMA_NAME AND "
    "c.relname = :TABLE_NAME ORDER BY a.attnum ASC");

// The catalogue queries on a server with declarative partitioning (11 and later): a partitioned
// table is a table to analyse too, and its indexes are partitioned indexes.
bool partitioning(TkvConnection *Conn)
{
    return Conn->ServerVersion() >= kvPartitionedIndexVersion;
}

QString forServer(TkvConnection *Conn, QString Sql)
{
    if (partitioning(Conn)) {
        Sql.replace(QStringLiteral("relkind = 'r'"), QStringLiteral("relkind IN ('r', 'p')"));
        Sql.replace(QStringLiteral("relkind = 'i'"), QStringLiteral("relkind IN ('i', 'I')"));
    }
    return Sql;
}

// Opens a catalogue query with named text values and returns every row's columns.
QList<QStringList> readRows(TkvConnection *Conn, const QString &Sql, const QList<QPair<QString, QString>> &Values)
{
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetSQL(forServer(Conn, Sql));
    for (const auto &v : Values)
        q.ParamByName(v.first).value = v.second;
    q.Open();
    QList<QStringList> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.AsString(i);
        rows << row;
    }
    q.Close();
    return rows;
}

// The plan of the statement under EXPLAIN ANALYZE, one line per row.
QStringList explainAnalyze(TkvConnection *Conn, const QString &Statement, const TkvBindParams &Bind)
{
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetParamCreate(true);
    q.SetSQL(QStringLiteral("EXPLAIN ANALYZE ") + Statement);
    if (Bind)
        Bind(&q);
    q.Open();
    QStringList lines;
    for (q.First(); !q.Eof(); q.Next())
        lines << q.AsString(0);
    q.Close();
    return lines;
}

// Schema and table of a statement's object name: without a period the logon schema.
void splitObjectName(const QString &Name, const QString &LogonSchema, QString &Schema, QString &Table, QString &Text)
{
    const int dot = Name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        Schema = LogonSchema;
        Table = EraseStr(Name);
        Text = Table;
    } else {
        Schema = EraseStr(Name.left(dot));
        Table = EraseStr(Name.mid(dot + 1));
        Text = Schema + QLatin1Char('.') + Table;
    }
}

bool tableExists(TkvConnection *Conn, const QString &Schema, const QString &Table)
{
    return !readRows(Conn, SqlTableCheck, {{QStringLiteral("SCHEMA"), Schema}, {QStringLiteral("TBLNAME"), Table}})
                .isEmpty();
}

bool changesData(const QString &StatementText);

// Parses the statement and refuses what the analysis does not run; returns the parse lists.
struct TParsed {
    QString Text;
    TkvParseList Items, Tables, OrderBy;
    QStringList Where, GroupBy, Having;
};

void parseStatement(const QStringList &Lines, TParsed &P)
{
    // "$n" placeholders are asked for like bind variables (the server knows no values for them).
    P.Text = NamedPlaceholders(AdviserStatementText(Lines));
    // Refused before the parse too: a statement that would change data never gets further.
    if (changesData(P.Text))
        throw EkvAdviserRefused(AdviserRefusal(P.Text, sqltNone));
    int kind = sqltNone;
    if (!P.Text.trimmed().isEmpty()) {
        QString view;
        kind = ParseSQL(P.Text, P.Items, P.Tables, P.OrderBy, P.Where, P.GroupBy, P.Having, MsgAdviserParse, view);
    }
    const QString refusal = AdviserRefusal(P.Text, kind);
    if (!refusal.isEmpty())
        throw EkvAdviserRefused(refusal);
}

// A table the analysis found in the catalogue, named so that the server reads back exactly it.
QString qualifiedTable(const QString &Schema, const QString &Table)
{
    return KvQuoteNamePart(Schema) + QLatin1Char('.') + KvQuoteNamePart(Table);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text helpers

QString ExtractDQuote(const QString &Text)
{
    if (!Text.startsWith(QLatin1Char('"')))
        return Text;
    QString out;
    for (int i = 1; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('"')) {
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        out += Text[i];
    }
    return out;
}

QString EraseStr(const QString &Text)
{
    QString s = Text;
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s.startsWith(QLatin1Char('"')) ? ExtractDQuote(s) : s.toLower();
}

int HasKeyword(const QString &Word, const QString &Text)
{
    QString s = QLatin1Char(' ') + Text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QStringLiteral("/*"), QStringLiteral(" "));
    s.replace(QStringLiteral("*/"), QStringLiteral(" "));
    s.replace(QLatin1Char('*'), QStringLiteral(" * "));
    return int(s.toUpper().indexOf(QLatin1Char(' ') + Word + QLatin1Char(' '))) + 1;
}

QString QuoteColumnList(const QString &Text)
{
    QStringList items;
    for (const QString &item : Text.split(QLatin1Char(',')))
        items << QuoteIdent(item.trimmed());
    return items.join(QLatin1Char(','));
}

QStringList UsedIndexesOfPlan(const QStringList &PlanLines)
{
    // An index-only scan reads the index alone: that is use too, so such an index is never
    // offered for dropping as unused; so is a scan in the index's backward order.
    static const QString scanUsing[] = {QStringLiteral("Index Scan using "), QStringLiteral("Index Only Scan using "),
                                        QStringLiteral("Index Scan Backward using "),
                                        QStringLiteral("Index Only Scan Backward using ")};
    static const QString bitmapOn = QStringLiteral("Bitmap Index Scan on ");
    QStringList names;
    for (const QString &line : PlanLines) {
        bool found = false;
        for (const QString &label : scanUsing) {
            const int p = int(line.indexOf(label));
            if (p < 0)
                continue;
            QString rest = line.mid(p + label.size());
            const int on = int(rest.indexOf(QStringLiteral(" on ")));
            if (on >= 0)
                rest = rest.left(on);
            names << ExtractDQuote(rest.trimmed());
            found = true;
            break;
        }
        if (found)
            continue;
        const int p = int(line.indexOf(bitmapOn));
        if (p >= 0) {
            QString rest = line.mid(p + bitmapOn.size());
            const int cost = int(rest.indexOf(QStringLiteral("(cost")));
            if (cost >= 0)
                rest = rest.left(cost);
            // Plans read without costs end the name at the line's end or at " (".
            const int paren = int(rest.indexOf(QStringLiteral(" (")));
            if (paren >= 0)
                rest = rest.left(paren);
            names << ExtractDQuote(rest.trimmed());
        }
    }
    return names;
}

std::vector<TkvNewIndexList> IndexCandidates(const QStringList &WhereTokens, int &OrCount)
{
    std::vector<TkvNewIndexList> list;
    OrCount = 0;
    for (const QString &token : WhereTokens) {
        if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
            ++OrCount;
        TkvNewIndexList e;
        const int dot = int(token.indexOf(QLatin1Char('.')));
        if (dot >= 0) {
            e.FTableName = EraseStr(token.left(dot));
            e.FColumnName = EraseStr(token.mid(dot + 1));
        } else {
            e.FColumnName = EraseStr(token);
        }
        e.FIndexNo = OrCount;
        list.push_back(e);
    }
    return list;
}

QList<QStringList> RotatedColumnLists(const QStringList &Columns, int Limit)
{
    QList<QStringList> lists;
    const int n = int(Columns.size());
    const int count = qMin(qMax(Limit, 1), n);
    for (int k = 0; k < n; ++k) {
        QStringList l;
        for (int i = 0; i < count; ++i)
            l << Columns[(k + i) % n];
        lists << l;
    }
    return lists;
}

namespace {

// Whether the statement is of a kind the analysis does not run: one that adds rows or changes
// definitions (such words anywhere outside literals, comments and quoted names, a WITH clause
// included), or SELECT ... INTO. UPDATE and DELETE are analysed: their EXPLAIN ANALYZE runs in a
// scope that is always undone.
bool changesData(const QString &StatementText)
{
    const QString mask = MaskSQLText(StatementText);
    static const QRegularExpression changing(
        QStringLiteral("(?<![A-Za-z0-9_$])(INSERT|MERGE|TRUNCATE|CREATE|DROP|ALTER)(?![A-Za-z0-9_$])"),
        QRegularExpression::CaseInsensitiveOption);
    if (changing.match(mask).hasMatch())
        return true;
    return HasKeyword(QStringLiteral("SELECT"), mask) > 0 && HasKeyword(QStringLiteral("INTO"), mask) > 0;
}

} // namespace

QString AdviserRefusal(const QString &StatementText, int Kind)
{
    if (Kind == sqltInsert || Kind == sqltCreateView || changesData(StatementText))
        return MsgAdviserRefused + QStringLiteral("\r\n") + MsgChangesData;
    const TkvStatementKind k = ClassifyStatement(StatementText);
    const bool query = Kind == sqltSelect && (k == skSelect || k == skSelectForUpdate);
    const bool change = (Kind == sqltUpdate && k == skUpdate) || (Kind == sqltDelete && k == skDelete);
    if (!query && !change)
        return MsgAdviserRefused;
    return QString();
}

QString NamedPlaceholders(const QString &StatementText)
{
    const QString mask = MaskSQLText(StatementText);
    static const QRegularExpression placeholder(QStringLiteral("(?<![A-Za-z0-9_$])\\$(\\d+)(?![A-Za-z0-9_$])"));
    QString out = StatementText;
    QList<QRegularExpressionMatch> found;
    for (auto it = placeholder.globalMatch(mask); it.hasNext();)
        found << it.next();
    for (int i = int(found.size()) - 1; i >= 0; --i)
        out.replace(found[i].capturedStart(0), found[i].capturedLength(0), QStringLiteral(":p") + found[i].captured(1));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Running

EkvAdviserRefused::EkvAdviserRefused(const QString &Message)
    : std::runtime_error(Message.toStdString()), FMessage(Message)
{
}

void KvRunAndUndo(TkvConnection *Conn, const std::function<void()> &Work)
{
    const bool own = !Conn->InTransaction();
    if (own)
        Conn->StartTransaction();
    try {
        // Inside the user's transaction: a savepoint of our own, always rolled back to.
        TkvSavepoint savepoint(Conn);
        try {
            // The statement's names without a schema are the logon schema's, where the analysis
            // looks for its tables and makes its trial indexes: it runs under the program's path,
            // not one the user set in the session.
            const KvProgramPathScope path(Conn);
            Work();
        } catch (...) {
            try {
                savepoint.End(true);
            } catch (...) {
                // The first failure is the one the user hears of.
            }
            throw;
        }
        savepoint.End(true);
    } catch (...) {
        if (own)
            try {
                Conn->Rollback();
            } catch (...) {
            }
        throw;
    }
    if (own)
        Conn->Rollback();
}

QString AdviserStatementText(const QStringList &Lines)
{
    QStringList lines = Lines;
    StripSQLComments(lines, true);
    QString text = lines.join(QLatin1Char('\n')).trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    return text;
}

TkvAdviserResult AnalyzeStatement(TkvConnection *Conn, const QStringList &Lines, const QString &LogonSchema,
                                  int ColumnLimit, const TkvBindParams &Bind)
{
    TParsed p;
    parseStatement(Lines, p);
    TkvAdviserResult r;
    KvRunAndUndo(Conn, [&] {
        // The plan: which indexes the server uses.
        r.PlanLines = explainAnalyze(Conn, p.Text, Bind);
        r.UsedIndexes = UsedIndexesOfPlan(r.PlanLines);

        // Existing indexes of every table the statement names.
        for (int t = 0; t < p.Tables.Count(); ++t) {
            TkvAdviserTable table;
            splitObjectName(p.Tables.ObjectName(t), LogonSchema, table.Schema, table.Table, table.Text);
            bool listed = false;
            for (const TkvAdviserTable &x : r.Tables)
                listed = listed || (x.Schema == table.Schema && x.Table == table.Table);
            if (listed || !tableExists(Conn, table.Schema, table.Table))
                continue;
            const auto indexes = readRows(Conn, partitioning(Conn) ? SqlPartitionedIndexes : SqlIndexes,
                                          {{QStringLiteral("SCHEMA"), table.Schema}, {QStringLiteral("TBLNAME"), table.Table}});
            for (const QStringList &row : indexes) {
                TkvAdviserIndex idx;
                idx.Schema = row.value(0);
                idx.Name = row.value(1);
                idx.Type = row.value(2) == QLatin1String("t") ? kUniqueType : kIndexType;
                idx.Covers = row.value(5).split(QLatin1Char(','), Qt::SkipEmptyParts);
                table.Leaves = row.value(6).split(QLatin1Char(','), Qt::SkipEmptyParts);
                if (row.value(3) == QLatin1String("FUNCTION")) {
                    const QString def = row.value(4);
                    const QString marker = QStringLiteral("USING btree (");
                    const int at = int(def.indexOf(marker));
                    idx.Columns = at >= 0 ? def.mid(at + marker.size()) : def.mid(12);
                } else {
                    QStringList cols;
                    for (const QStringList &c : readRows(Conn, SqlIndexColumns, {{QStringLiteral("SCHEMA"), idx.Schema},
                                                                                  {QStringLiteral("IDXNAME"), idx.Name}}))
                        cols << c.value(0);
                    idx.Columns = cols.join(QStringLiteral(", "));
                }
                idx.Used = r.UsedIndexes.contains(idx.Name);
                // A partitioned index is used where the plan uses one of its partitions' indexes.
                if (!idx.Used && partitioning(Conn))
                    for (const QStringList &c : readRows(Conn, SqlPartitionIndexes, {{QStringLiteral("SCHEMA"), idx.Schema},
                                                                                      {QStringLiteral("IDXNAME"), idx.Name}}))
                        idx.Used = idx.Used || r.UsedIndexes.contains(c.value(0));
                table.Indexes.push_back(idx);
            }
            r.Tables.push_back(table);
        }

        // Proposals from the WHERE columns, one OR group at a time.
        int orCount = 0;
        std::vector<TkvNewIndexList> candidates = IndexCandidates(p.Where, orCount);
        auto nameTaken = [&r](const QString &name) {
            for (const TkvAdviserTable &t : r.Tables)
                for (const TkvAdviserIndex &i : t.Indexes)
                    if (i.Name == name)
                        return true;
            for (const TkvAdviserProposal &x : r.Proposals)
                if (x.Name == name)
                    return true;
            return false;
        };
        for (int t = 0; t < p.Tables.Count(); ++t) {
            QString schema, tableName, text;
            splitObjectName(p.Tables.ObjectName(t), LogonSchema, schema, tableName, text);
            const QString alias = EraseStr(p.Tables.Alias(t));
            if (!tableExists(Conn, schema, tableName))
                continue;
            QStringList tableColumns;
            for (const QStringList &c : readRows(Conn, SqlTableColumns, {{QStringLiteral("SCHEMA_NAME"), schema},
                                                                          {QStringLiteral("TABLE_NAME"), tableName}}))
                tableColumns << c.value(0);
            const TkvAdviserTable *existing = nullptr;
            for (const TkvAdviserTable &x : r.Tables)
                if (x.Schema == schema && x.Table == tableName)
                    existing = &x;
            for (int g = 0; g <= orCount; ++g) {
                QStringList columns;
                for (TkvNewIndexList &c : candidates) {
                    if (c.FColumnName.trimmed().isEmpty() || c.FIndexNo != g || c.FFind)
                        continue;
                    // A qualified token is the table's when the qualifier names it; it must
                    // also be one of its columns ("x.a::text" is no column an index can take).
                    const bool belongs = (c.FTableName.isEmpty() || c.FTableName == (alias.isEmpty() ? tableName : alias))
                        && tableColumns.contains(c.FColumnName);
                    if (!belongs)
                        continue;
                    c.FFind = true;
                    if (!columns.contains(c.FColumnName, Qt::CaseInsensitive))
                        columns << c.FColumnName;
                }
                for (const QStringList &cols : RotatedColumnLists(columns, ColumnLimit)) {
                    TkvAdviserProposal x;
                    x.TableText = existing ? existing->Text : text;
                    x.Schema = schema;
                    x.Table = tableName;
                    x.Columns = cols;
                    const QString base = QStringLiteral("IDX_") + tableName;
                    x.Name = base;
                    for (int n = 2; nameTaken(x.Name); ++n)
                        x.Name = base + QString::number(n);
                    x.Type = kIndexType;
                    // Made when indexes of exactly these columns cover the table: of a
                    // partitioned table, every partition that holds rows (an index on the table,
                    // or one on each partition); of a plain table, one such index.
                    const TkvAdviserIndex *first = nullptr;
                    QSet<QString> covered;
                    if (existing)
                        for (const TkvAdviserIndex &i : existing->Indexes)
                            if (i.Columns == x.ColumnText()) {
                                if (!first)
                                    first = &i;
                                for (const QString &leaf : i.Covers)
                                    covered.insert(leaf);
                            }
                    bool covers = first != nullptr;
                    for (const QString &leaf : existing ? existing->Leaves : QStringList())
                        covers = covers && covered.contains(leaf);
                    if (covers) {
                        x.Name = first->Name;
                        x.Type = first->Type;
                        x.Created = true;
                    }
                    r.Proposals.push_back(x);
                }
            }
        }
    });
    return r;
}

// ---------------------------------------------------------------------------------------------
// Cost test

QString PlanTimeLabel(int ServerVersion)
{
    return ServerVersion < kvExplainExecutionTimeVersion ? QStringLiteral("Total runtime: ") : QStringLiteral("Execution time: ");
}

bool PlanTime(const QStringList &PlanLines, const QString &Label, QString &Value, QString &Unit)
{
    for (int i = int(PlanLines.size()) - 1; i >= 0; --i) {
        const QString line = PlanLines[i].trimmed();
        if (!line.startsWith(Label, Qt::CaseInsensitive))
            continue;
        const QString rest = line.mid(Label.size());
        const int blank = int(rest.indexOf(QLatin1Char(' ')));
        Value = blank < 0 ? rest : rest.left(blank);
        Unit = blank < 0 ? QString() : rest.mid(blank);
        return true;
    }
    return false;
}

int TimeDecimals(const QString &Value)
{
    const QString v = Value.trimmed();
    const qsizetype point = v.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(v.size() - point - 1);
}

QString CostDifference(double Before, double After, int Decimals)
{
    double d = Before - After;
    const QLocale c = QLocale::c();
    // Rounded to the places the server measured: a difference of two times written with three
    // places has three places too, not the binary remainder of the subtraction.
    if (Decimals >= 0) {
        const double scale = std::pow(10.0, Decimals);
        d = double(std::llround(d * scale)) / scale;
    }
    auto text = [&](double v) { return Decimals >= 0 ? c.toString(v, 'f', Decimals) : c.toString(v, 'g', 15); };
    if (d > 0)
        return QStringLiteral("-") + text(d);
    if (d < 0)
        return QStringLiteral("+") + text(-d);
    return QStringLiteral(" ±0");
}

QStringList ProposalDDLLines(const TkvAdviserProposal &Proposal)
{
    // The table and its columns are the catalogue's; the index name is the proposal's (the user may
    // have typed it).
    QStringList cols;
    for (const QString &c : Proposal.Columns)
        cols << KvQuoteNamePart(c);
    return {QStringLiteral("CREATE INDEX ") + QuoteIdent(Proposal.Name),
            QStringLiteral("ON ") + qualifiedTable(Proposal.Schema, Proposal.Table) + QLatin1Char('(') + cols.join(QLatin1Char(','))
                + QLatin1Char(')')};
}

QString ProposalDDL(const TkvAdviserProposal &Proposal)
{
    return ProposalDDLLines(Proposal).join(QLatin1Char(' '));
}

TkvCostTestResult RunCostTest(TkvConnection *Conn, const QStringList &Lines, const TkvAdviserProposal &Proposal,
                              const TkvBindParams &Bind)
{
    TParsed p;
    parseStatement(Lines, p);
    TkvCostTestResult r;
    KvRunAndUndo(Conn, [&] {
        // Fresh statistics, the plan without the index, the trial index, the plan with it; the
        // scope undoes the index (and the statistics) afterwards.
        Conn->Exec(QStringLiteral("ANALYZE ") + qualifiedTable(Proposal.Schema, Proposal.Table));
        r.Before = explainAnalyze(Conn, p.Text, Bind);
        Conn->Exec(ProposalDDL(Proposal));
        r.After = explainAnalyze(Conn, p.Text, Bind);
    });
    const QString label = PlanTimeLabel(Conn->ServerVersion());
    bool okBefore = false, okAfter = false;
    if (!PlanTime(r.Before, label, r.BeforeValue, r.BeforeUnit) || !PlanTime(r.After, label, r.AfterValue, r.AfterUnit))
        throw EkvDBError(MsgNoTime);
    // The server writes its times with a decimal point whatever the user's settings.
    r.BeforeMs = QLocale::c().toDouble(r.BeforeValue.trimmed(), &okBefore);
    r.AfterMs = QLocale::c().toDouble(r.AfterValue.trimmed(), &okAfter);
    if (!okBefore || !okAfter)
        throw EkvDBError(MsgNoTime);
    r.Difference = CostDifference(r.BeforeMs, r.AfterMs, qMax(TimeDecimals(r.BeforeValue), TimeDecimals(r.AfterValue)));
    return r;
}

QString CostTestMessage(const TkvCostTestResult &Result)
{
    return QStringLiteral("               【テスト結果】               \r\n\r\n[インデックス作成前]　　") + Result.BeforeValue
        + Result.BeforeUnit + QStringLiteral("\r\n") + QStringLiteral("[インデックス作成後]　　") + Result.AfterValue
        + Result.AfterUnit + QStringLiteral("\r\n") + QString(43, QLatin1Char('-')) + QStringLiteral("\r\n")
        + QStringLiteral("[　　　結果　　　]　　　") + Result.Difference + Result.BeforeUnit;
}

QStringList CostTestDetails(const QStringList &EditorLines, const TkvAdviserProposal &Proposal,
                            const TkvCostTestResult &Result)
{
    const QString rule(80, QLatin1Char('-'));
    QStringList l;
    l << QStringLiteral("[ SQL ]") << EditorLines << rule << QStringLiteral("[ インデックス ]")
      << QStringLiteral("CREATE INDEX ") + QuoteIdent(Proposal.Name) + QStringLiteral(" ON ") + Proposal.TableText
             + QLatin1Char('(') + Proposal.ColumnText() + QLatin1Char(')')
      << rule << QStringLiteral("[ インデックス作成前 ]") << Result.Before << rule << QStringLiteral("[ インデックス作成後 ]")
      << Result.After << rule << QStringLiteral("[ 結果 ]")
      << QStringLiteral("Total runtime: ") + Result.Difference + QLatin1Char(' ') + Result.BeforeUnit;
    return l;
}
