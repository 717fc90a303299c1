// The test-data generator's catalogue reads, set-type lists, default set types, the list texts
// of a column's settings and the checks before a run.
#include "fdatagen_catalog.h"

#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvsession_scope.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"

#include <QHash>
#include <QRegularExpression>

#include <QtMath>

namespace {

// Columns of a table in column order. adsrc is gone from servers 12 on: the default's text comes
// from pg_get_expr there. Dropped columns are left out; identity and generated columns are read
// where the server has them.
QString columnSql(int Version)
{
    const QString def = Version >= 120000 ? QStringLiteral("pg_get_expr(ColDef.adbin, ColDef.adrelid)")
                                          : QStringLiteral("ColDef.adsrc");
    // Where the server has no such column, a constant takes its place in the select list, so
    // ReadGenTable can read the same positions on old and new servers.
    const QString ident = Version >= 100000 ? QStringLiteral("ColInf.attidentity::text") : QStringLiteral("''");
    const QString gen = Version >= 120000 ? QStringLiteral("ColInf.attgenerated::text") : QStringLiteral("''");
    // pg_get_serial_sequence parses its first argument as an identifier, so schema and table go
    // through quote_ident, or a name with capitals would not be found. The second argument is
    // taken literally, so the column name must stay unquoted.
    const QString identSeq = Version >= 100000
                                 ? QStringLiteral("pg_get_serial_sequence(quote_ident(TblNsp.nspname) || '.' || "
                                                  "quote_ident(TblInf.relname), ColInf.attname)")
                                 : QStringLiteral("NULL::text");
    // The rows are read by position: 0 name, 1 type without modifier, 2 full type text, 3 "1" for
    // NOT NULL, 4 default, 5 identity, 6 generated, 7 sequence. A new column belongs at the end,
    // or the indexes in ReadGenTable shift.
    return QStringLiteral("SELECT ColInf.attname, format_type(DatTyp.oid, null), "
                          "format_type(ColInf.atttypid, ColInf.atttypmod), "
                          "CASE WHEN ColInf.attnotnull THEN '1' ELSE '' END, ")
           + def + QStringLiteral(", ") + ident + QStringLiteral(", ") + gen + QStringLiteral(", ") + identSeq
           + QStringLiteral(
               " FROM pg_attribute ColInf"
               " LEFT JOIN pg_class TblInf ON TblInf.oid = ColInf.attrelid"
               " LEFT JOIN pg_namespace TblNsp ON TblNsp.oid = TblInf.relnamespace"
               " LEFT JOIN pg_type DatTyp ON DatTyp.oid = ColInf.atttypid"
               " LEFT JOIN pg_attrdef ColDef ON ColDef.adrelid = TblInf.oid AND ColDef.adnum = ColInf.attnum"
               " WHERE ColInf.attnum > 0 AND NOT ColInf.attisdropped"
               " AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME ORDER BY ColInf.attnum");
}

// Length and scale from the full type text: "(a,b)", "(a)".
void lengthAndScale(const QString &TypeText, QString &L, QString &S)
{
    // "numeric(10,2)" gives L "10" and S "2", "character varying(20)" gives L "20" and an empty S,
    // and a type without parentheses leaves both empty.
    L.clear();
    S.clear();
    const int open = TypeText.indexOf(QLatin1Char('('));
    if (open < 0)
        return;
    const int close = TypeText.indexOf(QLatin1Char(')'), open);
    const int comma = TypeText.indexOf(QLatin1Char(','), open);
    // A comma counts only when it stands inside the parentheses. Without a closing one the scale
    // runs to the end of the text.
    if (comma > open && (close < 0 || comma < close)) {
        L = TypeText.mid(open + 1, comma - open - 1).trimmed();
        S = TypeText.mid(comma + 1, (close < 0 ? TypeText.size() : close) - comma - 1).trimmed();
    } else if (close > open) {
        L = TypeText.mid(open + 1, close - open - 1).trimmed();
    }
}

// Runs one read-only query and copies its rows as text, so the query object is gone before the
// caller works on them. Names and Values run in parallel: Values needs an entry for each name.
QList<QStringList> openRows(TkvConnection *Conn, const QString &Sql, const QStringList &Names, const QStringList &Values)
{
    TkvQuery q;
    q.SetConnection(Conn);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetSQL(Sql);
    for (int i = 0; i < Names.size(); ++i)
        q.ParamByName(Names[i]).value = Values[i];
    q.Open();
    QList<QStringList> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList r;
        // NULL becomes a null QString, which isEmpty() treats like an empty text. The callers rely
        // on that for missing defaults, identities and sequences.
        for (int f = 0; f < q.FieldCount(); ++f)
            r << (q.IsNull(f) ? QString() : q.AsString(f));
        rows << r;
    }
    return rows;
}

bool isTimestamp(const QString &T) { return T.startsWith(QLatin1String("timestamp")); }

// The timestamp test must come before the "time" test, as "timestamp" also starts with "time".
// Types that are no date or time, text included, get the number sequence.
TSetType seqKind(const QString &T)
{
    if (T == QLatin1String("date"))
        return TSetType::stSeqDate;
    if (isTimestamp(T))
        return TSetType::stSeqDtTm;
    if (T.startsWith(QLatin1String("time")))
        return TSetType::stSeqTime;
    return TSetType::stSeqNum;
}

// Same order of tests as seqKind, for the same reason. What is neither date, time nor number gets
// random strings.
TSetType randKind(const QString &T)
{
    if (T == QLatin1String("date"))
        return TSetType::stRandDate;
    if (isTimestamp(T))
        return TSetType::stRandDtTm;
    if (T.startsWith(QLatin1String("time")))
        return TSetType::stRandTime;
    if (GenIsNumericType(T))
        return TSetType::stRandNum;
    return TSetType::stRandStr;
}

// Text that is no number counts as 0, so an empty length box never exceeds the column length in
// GenInputCheck.
double toNumber(const QString &Text)
{
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

// Fills the model in three reads: the columns, the key and foreign key constraints, and the column
// numbers that turn the constraints' number lists into names.
TGenTable ReadGenTable(TkvConnection *Conn, const QString &Schema, const QString &Table)
{
    TGenTable t;
    t.Schema = Schema;
    t.Table = Table;
    const int version = Conn->ServerVersion();
    // The defaults are read with every name qualified (nextval('s.seq'::regclass)): the run
    // writes them into its statements, which must reach the same sequence whatever path the
    // session has then.
    const auto cols = [&] {
        // The scope object lives until the lambda returns, by which time openRows has copied the
        // rows. The constraint reads below run outside it.
        const KvQualifiedNamesScope qualified(Conn);
        return openRows(Conn, columnSql(version), {QStringLiteral("SCHEMA"), QStringLiteral("TBLNAME")}, {Schema, Table});
    }();
    for (const QStringList &r : cols) {
        TColParams c;
        c.ColumnName = r[0];
        c.DataType = r[1];
        c.TypeText = r[2];
        QString len, scale;
        lengthAndScale(r[2], len, scale);
        if (GenIsCharType(c.DataType)) {
            // toInt on an empty text gives 0, so a character type without a declared length has
            // Length 0.
            c.Length = len.toInt();
            c.CharUsed = true;
        } else if (GenIsSizedType(c.DataType)) {
            // A plain "numeric" has no parentheses and keeps the record's initial Length and
            // Scale, while "numeric(10,2)" sets 10 and 2.
            if (!len.isEmpty()) {
                c.Length = len.toInt();
                c.Scale = scale.toInt();
            }
        } else {
            c.Length = len.toInt();
        }
        c.NotNull = r[3] == QLatin1String("1");
        c.Default = r[4];
        const QString identity = r[5];
        // Both the identity mark and the sequence name must be there. The sequence call then
        // replaces whatever was read as the default, so SetDefaultTypes later proposes it as a
        // fixed value like any other default.
        if (!identity.isEmpty() && !r[7].isEmpty()) {
            // An identity column draws from its sequence as a serial column does.
            c.Default = QStringLiteral("nextval(%1::regclass)").arg(QuoteLiteral(r[7]));
            // PostgreSQL marks GENERATED ALWAYS with "a" and BY DEFAULT with "d".
            c.IdentityAlways = identity == QLatin1String("a");
        }
        // GenOfferedSetTypes offers nothing but stNone for such a column, as the server computes
        // its value and refuses one from outside.
        c.Generated = !r[6].isEmpty();
        t.Columns << c;
    }

    // Constraints in name order. consrc is gone from servers 12 on.
    const QString src = version >= 120000 ? QStringLiteral("pg_get_constraintdef(C.oid)") : QStringLiteral("C.consrc");
    // Read by position: 1 type letter, 3 column numbers such as "1,3", 4 to 6 schema, table and
    // first column of the referenced key. The LEFT JOINs keep primary and unique constraints,
    // which refer to no table.
    const auto cons = openRows(
        Conn,
        QStringLiteral("SELECT C.conname, C.contype, ") + src
            + QStringLiteral(", array_to_string(C.conkey, ','), FN.nspname, FC.relname, "
                             "(SELECT A.attname FROM pg_attribute A WHERE A.attrelid = C.confrelid AND A.attnum = C.confkey[1]) "
                             "FROM pg_constraint C JOIN pg_class CL2 ON C.conrelid = CL2.oid "
                             "JOIN pg_namespace N ON CL2.relnamespace = N.oid "
                             "LEFT JOIN pg_class FC ON FC.oid = C.confrelid LEFT JOIN pg_namespace FN ON FN.oid = FC.relnamespace "
                             "WHERE N.nspname = :SCHEMA AND CL2.relname = :TABNAME AND C.contype IN ('p', 'u', 'f') "
                             "ORDER BY C.conname"),
        {QStringLiteral("SCHEMA"), QStringLiteral("TABNAME")}, {Schema, Table});
    // Column names by number.
    const auto nums = openRows(Conn,
                               QStringLiteral("SELECT A.attnum::text, A.attname FROM pg_attribute A JOIN pg_class CL ON CL.oid = A.attrelid "
                                              "JOIN pg_namespace N ON N.oid = CL.relnamespace WHERE A.attnum > 0 "
                                              "AND N.nspname = :SCHEMA AND CL.relname = :TBLNAME"),
                               {QStringLiteral("SCHEMA"), QStringLiteral("TBLNAME")}, {Schema, Table});
    // Keyed by the number as text, because the split number list is text too.
    QHash<QString, QString> nameOf;
    for (const QStringList &n : nums)
        nameOf.insert(n[0], n[1]);
    bool foreignFound = false;
    for (const QStringList &r : cons) {
        // "1,3" becomes the names of columns 1 and 3, in the order of the constraint and not of
        // the table.
        QStringList names;
        for (const QString &k : r[3].split(QLatin1Char(','), Qt::SkipEmptyParts))
            names << nameOf.value(k);
        if (r[1] == QLatin1String("p")) {
            t.Primary = names;
        } else if (r[1] == QLatin1String("u")) {
            // Columns of several constraints merge without repeats: UNIQUE (a, b) and UNIQUE (b,
            // c) give a, b, c. Each of them then counts as unique by itself.
            for (const QString &n : names)
                if (!t.Unique.contains(n))
                    t.Unique << n;
        } else if (r[1] == QLatin1String("f") && !foreignFound && names.size() == 1 && !r[6].isEmpty()) {
            // The rows come in name order, so the flag lets the first match win. Only
            // single-column keys qualify, since the query reads just the first referenced column.
            foreignFound = true;
            t.Foreign1 = names;
            // Foreign1 and Foreign2 are parallel lists: SetDefaultTypes looks up a column's index
            // in the first and takes the parent column from the second.
            t.Foreign2 = {r[6]};
            t.MasterSchema = r[4];
            t.MasterTable = r[5];
        }
    }
    return t;
}

// Uses the same statement as ReadGenTable, so order and left-out columns agree. A table that does
// not exist gives an empty list, not an error.
QStringList ReadGenColumnNames(TkvConnection *Conn, const QString &Schema, const QString &Table)
{
    QStringList names;
    for (const QStringList &r : openRows(Conn, columnSql(Conn->ServerVersion()),
                                         {QStringLiteral("SCHEMA"), QStringLiteral("TBLNAME")}, {Schema, Table}))
        names << r[0];
    return names;
}

// This list is the one source of what a column may take: the panel fills its combo box from it and
// GenNormaliseColumns clears what it lacks. For a NOT NULL integer primary key outside the parent
// mode it is stSeqNum, stVar, stLink.
QList<TSetType> GenOfferedSetTypes(const TColParams &C, const TGenTable &Table, bool MasterMode)
{
    if (!GenIsSupportedType(C.DataType) || C.Generated)
        return {TSetType::stNone};
    QList<TSetType> l;
    if (!C.NotNull)
        l << TSetType::stNone;
    l << seqKind(C.DataType) << TSetType::stVar;
    // Random picks, list values and templates can repeat, which a key or unique constraint would
    // refuse.
    if (!Table.IsPrimary(C.ColumnName) && !Table.IsUnique(C.ColumnName))
        l << randKind(C.DataType) << TSetType::stIn << TSetType::stTemplate;
    l << TSetType::stLink;
    if (MasterMode)
        l << TSetType::stMaster;
    return l;
}

// The clearing runs first, so that the NULL share below is judged by the set type the column ends
// up with.
void GenNormaliseColumns(TGenTable &Table, bool MasterMode)
{
    for (TColParams &c : Table.Columns) {
        if (!GenOfferedSetTypes(c, Table, MasterMode).contains(c.SetType))
            c.ClearSettings();
        // NULL shares make no sense where the value is fixed or absent, or where NULL is refused.
        // Primary key columns need no test of their own, as PostgreSQL makes them NOT NULL.
        if (c.SetType == TSetType::stVar || c.SetType == TSetType::stNone || c.NotNull
            || Table.IsUnique(c.ColumnName))
            c.NullPar = 0;
        // As the settings panel stores it: a text column's empty maximum length is 100.
        if (c.SetType == TSetType::stRandStr && c.DataType.toLower() == QLatin1String("text") && c.StrDigit.trimmed().isEmpty())
            c.StrDigit = QStringLiteral("100");
    }
}

void GenClearMasterColumns(TGenTable &Table)
{
    for (TColParams &c : Table.Columns)
        if (c.SetType == TSetType::stMaster)
            c.ClearSettings();
}

// The rules form one else-if chain, so their order is their priority. A column that matches none,
// such as a nullable integer outside keys without a default, keeps the set type it came with.
void SetDefaultTypes(TGenTable &Table, bool MasterMode, const QStringList &MasterColumns, const QDateTime &Now)
{
    for (TColParams &c : Table.Columns) {
        if (!GenIsSupportedType(c.DataType))
            continue;
        const int fk = Table.Foreign1.indexOf(c.ColumnName);
        const bool key = Table.IsPrimary(c.ColumnName) || Table.IsUnique(c.ColumnName);
        if (MasterMode && fk >= 0 && fk < Table.Foreign2.size()) {
            c.SetType = TSetType::stMaster;
            c.LinkColumn = Table.Foreign2[fk];
        } else if (MasterMode && MasterColumns.contains(c.ColumnName)) {
            // Without a foreign key entry, a parent column of the same name is taken as the
            // source.
            c.SetType = TSetType::stMaster;
            c.LinkColumn = c.ColumnName;
        } else if (!TrimWhite(c.Default).isEmpty()) {
            c.SetType = TSetType::stVar;
            // A default of several lines becomes one list entry per line, the form in which the
            // panel's memo shows and stores a fixed value.
            c.Variable = c.Default.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        } else if (!key) {
            if (c.NotNull) {
                if (GenIsNumericType(c.DataType))
                    c.SetType = TSetType::stRandNum;
                else if (GenIsDateTimeType(c.DataType))
                    c.SetType = randKind(c.DataType); // the column's own kind: date, time or date-time
                else
                    c.SetType = TSetType::stRandStr;
            } else if (GenIsCharType(c.DataType)) {
                // Of the nullable columns outside keys only character types get a proposal here.
                c.SetType = TSetType::stRandStr;
            }
        } else if (!GenIsDateTimeType(c.DataType)) {
            // Start 1 and step 1 give a run of distinct numbers. For key columns that are not
            // numeric the numbers are padded with zeros (the 全桁埋める setting).
            c.SetType = TSetType::stSeqNum;
            c.NumFrom = 1;
            c.Marume = 1;
            c.StrFull = !GenIsNumericType(c.DataType);
        } else {
            // The sequence of the column's own kind, so that a time or timestamp key column is
            // not left without a setting.
            c.SetType = seqKind(c.DataType);
            c.DateFrom = Now;
        }
    }
    // Must come last, because the rules above do not look at the offered list. The expression of a
    // generated column, for example, is read as its default and proposed as stVar, and is cleared
    // again here.
    GenNormaliseColumns(Table, MasterMode);
}

// The lines "'a'" and "|| 'b'," become "'a' || 'b'". Only one comma is dropped, and blank lines
// give an empty text.
QString GenFixedValueSql(const TColParams &C)
{
    QString s = TrimWhite(C.Variable.join(QLatin1Char(' ')));
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

// A number sequence with prefix "A", start 1 and step 1 reads "A + 1～(1)". Settings that are empty
// or 0 are left out, so the text may be empty.
QString GenParamText(const TColParams &C)
{
    QString p;
    switch (C.SetType) {
    case TSetType::stSeqNum:
    case TSetType::stRandNum:
        if (C.FlgPrefix && !C.StrPrefix.isEmpty())
            p += C.StrPrefix + QStringLiteral(" + ");
        // Zero stands for "not set": 5 and 0 read "5～", 0 and 10 read "0～10", and two zeros show
        // no range.
        if (C.NumFrom != 0 || C.NumTo != 0)
            p += GenNumberText(C.NumFrom) + QStringLiteral("～") + (C.NumTo != 0 ? GenNumberText(C.NumTo) : QString());
        if (C.Marume != 0)
            p += QStringLiteral("(") + GenNumberText(C.Marume) + QStringLiteral(")");
        break;
    case TSetType::stRandStr:
        p = StrTypeCaptions().value(C.StrType);
        break;
    case TSetType::stSeqDate:
    case TSetType::stSeqTime:
    case TSetType::stSeqDtTm:
        p = GenDateTimeText(C.DateFrom) + QStringLiteral("～");
        break;
    case TSetType::stRandDate:
    case TSetType::stRandTime:
    case TSetType::stRandDtTm:
        p = GenDateTimeText(C.DateFrom) + QStringLiteral("～") + GenDateTimeText(C.DateTo);
        break;
    case TSetType::stIn: {
        QStringList parts;
        for (const QString &v : C.Variable)
            parts << TrimWhite(v);
        p = parts.join(QLatin1Char(','));
        // Blank entries at the end would leave bare commas: "a", "b", "" shows as "a,b". Blank
        // entries in the middle stay visible.
        while (p.endsWith(QLatin1Char(',')))
            p.chop(1);
        break;
    }
    case TSetType::stVar:
        p = GenFixedValueSql(C);
        break;
    case TSetType::stTemplate:
        p = C.TemplateName1 + QStringLiteral(" ") + C.TemplateName2;
        break;
    case TSetType::stMaster:
        p = C.LinkColumn;
        break;
    case TSetType::stLink:
        p = C.LinkColumn;
        // Schema and table are put in front only when filled, giving "s.t.c" for a complete link.
        if (!C.LinkTable.isEmpty())
            p = C.LinkTable + QStringLiteral(".") + p;
        if (!C.LinkOwner.isEmpty())
            p = C.LinkOwner + QStringLiteral(".") + p;
        break;
    case TSetType::stNone:
        break;
    }
    // Added after the switch, so it follows the text of whatever set type the column has, as in
    // "1～10 NULL20%".
    if (C.NullPar != 0)
        p += QStringLiteral(" NULL") + QString::number(C.NullPar) + QStringLiteral("%");
    return p;
}

bool GenFixedValueWorks(TkvConnection *Conn, const QString &Sql)
{
    // Under a savepoint of the open transaction, or in a transaction of its own that is rolled
    // back: the user's pending work is neither committed nor undone.
    const bool own = !Conn->InTransaction();
    if (own)
        Conn->Exec(QStringLiteral("BEGIN"));
    bool ok = true;
    try {
        // After an error PostgreSQL refuses further statements until the transaction is rolled
        // back, at least to a savepoint. Without one, a wrong fixed value would cost the user the
        // open transaction.
        TkvSavepoint sp(Conn);
        try {
            TkvQuery q;
            q.SetConnection(Conn);
            q.SetParamCreate(false);
            q.SetReadOnly(true);
            q.SetSQL(QStringLiteral("SELECT ") + Sql);
            q.Open();
            q.Close();
        } catch (const EkvDBError &) {
            // A database error is the answer "does not work" and stays here. Other exceptions go
            // on to the outer handler.
            ok = false;
        }
        sp.End(true);
    } catch (...) {
        // A transaction begun here must be ended before the exception leaves, or the session would
        // stay inside it.
        if (own)
            Conn->Exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // Rolled back on success too, since the value may call a function that writes rows.
    if (own)
        Conn->Exec(QStringLiteral("ROLLBACK"));
    return ok;
}

// Stops at the first problem: first the run settings, then the columns in table order, so the
// message fits one control. Column is the index in Table.Columns.
TGenCheck GenInputCheck(const TGenTable &Table, const TGenRunSettings &Run, TkvConnection *Conn)
{
    auto fail = [](const QString &m, TGenCheck::Focus f, int col = -1) {
        TGenCheck c;
        c.Message = m;
        c.Control = f;
        c.Column = col;
        return c;
    };
    if (Run.Mode == TGenMode::Normal && Run.Count < 1)
        return fail(QStringLiteral("作成件数を入力して下さい。"), TGenCheck::fcCount);
    if (Run.Mode == TGenMode::Master) {
        if (Run.MasterSchema.isEmpty())
            return fail(QStringLiteral("親テーブルを指定して下さい。"), TGenCheck::fcMasterSchema);
        if (Run.MasterTable.isEmpty())
            return fail(QStringLiteral("親テーブルを指定して下さい。"), TGenCheck::fcMasterTable);
        if (Run.CountFrom < 1)
            return fail(QStringLiteral("作成件数を入力して下さい。"), TGenCheck::fcCountFrom);
        if (Run.CountTo < 1)
            return fail(QStringLiteral("作成件数を入力して下さい。"), TGenCheck::fcCountTo);
    }
    // An UPDATE finds its rows by the primary key.
    if (Run.Mode == TGenMode::Update && Table.Primary.isEmpty())
        return fail(QStringLiteral("主キーのないテーブルのUPDATEは行えません。"), TGenCheck::fcNone);
    bool any = false;
    for (int i = 0; i < Table.Columns.size(); ++i) {
        const TColParams &c = Table.Columns[i];
        // In an update the key columns identify the rows and get no new values. They are neither
        // checked nor counted, so a table with settings on its key alone fails the last check.
        if (Run.Mode == TGenMode::Update && Table.IsPrimary(c.ColumnName))
            continue;
        if (c.SetType == TSetType::stNone)
            continue;
        any = true;
        switch (c.SetType) {
        case TSetType::stSeqNum:
        case TSetType::stRandNum:
            if (c.Length > 0) {
                // The digits before the decimal point set the limit: numeric(5,2) gives 10^3 =
                // 1000, so 1500 is refused. Length 0 means no declared size and skips the test.
                const double limit = qPow(10, c.Length - c.Scale);
                if (c.NumFrom > limit)
                    return fail(QStringLiteral("開始値の値が大きすぎます。"), TGenCheck::fcColumns, i);
                if (c.SetType == TSetType::stRandNum && c.NumTo > limit)
                    return fail(QStringLiteral("終了値の値が大きすぎます。"), TGenCheck::fcColumns, i);
            }
            // A sequence with step 0 would repeat its first value. For random numbers 0 is
            // accepted and means no rounding unit is set.
            if (c.SetType == TSetType::stSeqNum && c.Marume == 0)
                return fail(QStringLiteral("増分値が指定されていません。"), TGenCheck::fcColumns, i);
            if (c.FlgPrefix && c.StrPrefix.isEmpty())
                return fail(QStringLiteral("接頭句が指定されていません。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stRandStr:
            if (c.StrType < 0 || c.StrType > 7)
                return fail(QStringLiteral("設定内容が指定されていません。"), TGenCheck::fcColumns, i);
            // varchar(10) with a maximum of 12 is refused, and the focus goes to the length box
            // itself. Type text has no length to compare with.
            if (c.DataType != QLatin1String("text") && toNumber(c.StrDigit) > c.Length)
                return fail(QStringLiteral("指定した長さが列の長さを超えています。"), TGenCheck::fcStrDigit, i);
            break;
        case TSetType::stRandDate:
        case TSetType::stRandTime:
        case TSetType::stRandDtTm:
            // The conditional takes the whole "both valid" test as its condition. With two valid
            // values From must not be later than To; otherwise a From without a valid To is
            // refused, while a missing From passes.
            if (c.DateFrom.isValid() && c.DateTo.isValid() ? c.DateFrom > c.DateTo : c.DateFrom.isValid())
                return fail(QStringLiteral("From ＞ To の指定はできません。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stIn:
            if (c.Variable.isEmpty())
                return fail(QStringLiteral("選択値が指定されていません。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stVar:
            if (c.Variable.isEmpty())
                return fail(QStringLiteral("固定値が指定されていません。"), TGenCheck::fcColumns, i);
            // The cheap test comes first, as this one asks the server once per fixed-value column.
            // The set type of the check decides nothing here: any statement error gives the same
            // message.
            if (Conn && !GenFixedValueWorks(Conn, c.Variable.join(QLatin1Char('\n'))))
                return fail(QStringLiteral("固定値として設定された値が無効です。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stTemplate:
            // One template is enough, whichever of the two it is.
            if (c.TemplateName1.isEmpty() && c.TemplateName2.isEmpty())
                return fail(QStringLiteral("テンプレートファイルが指定されていません。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stLink:
            // Table and column are required, the schema is not.
            if (c.LinkTable.isEmpty())
                return fail(QStringLiteral("リンクテーブルが指定されていません。"), TGenCheck::fcColumns, i);
            if (c.LinkColumn.isEmpty())
                return fail(QStringLiteral("リンクテーブル列が指定されていません。"), TGenCheck::fcColumns, i);
            break;
        case TSetType::stMaster:
            if (c.LinkColumn.isEmpty())
                return fail(QStringLiteral("マスターテーブル列が指定されていません。"), TGenCheck::fcColumns, i);
            // Catches parent settings left over from the parent mode, which GenClearMasterColumns
            // would have removed.
            if (Run.Mode != TGenMode::Master)
                return fail(QStringLiteral("親テーブル値は親テーブルのデータに従属するデータを作成する場合にのみ指定できます。"),
                            TGenCheck::fcColumns, i);
            break;
        default:
            break;
        }
    }
    if (!any)
        return fail(QStringLiteral("いずれかの項目に設定値を指定して下さい。"), TGenCheck::fcColumns);
    return {};
}
