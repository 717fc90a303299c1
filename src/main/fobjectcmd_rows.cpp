// The rows of a pasted table carried between two sessions: cursor reads on the
// source, blocks of multi-row INSERTs with parameters on the target, one unit
// of work there.
#include "fobjectcmd_rows.h"

#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"
#include "kvsub_quote.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// The parameters of one INSERT: each one costs the data layer a look-up by
// name, so a block stays well below the server's limit of 65535.
constexpr int kParamsPerBlock = 1000;

// DECLARE, FETCH and CLOSE in KvCopyTableRows all use this one name. A session cannot declare a
// cursor whose name is still open, so each copy has to get rid of its cursor before the next one
// starts on the same source connection.
const QString kCursor = QStringLiteral("kv_paste_rows");

// The sequences (column "seq", a regclass) that the column of the
// pg_attribute row aliased Attribute draws from: those its default calls,
// owned by it or not, and its identity sequence.
QString drawnSequences(const QString &Attribute) {
  // The alias is spliced into the text as it is, so the caller's query must have a row of that
  // name in reach, with attrelid and attnum: KvCopyColumns through a correlated EXISTS,
  // KvMoveDrawnSequencesSQL through LATERAL. UNION, not UNION ALL, lists a sequence once even when
  // both halves find it.
  const QString a = Attribute;
  return QStringLiteral(
             "SELECT CAST(d.refobjid AS regclass) AS seq FROM pg_attrdef ad"
             " JOIN pg_depend d ON d.classid = 'pg_attrdef'::regclass"
             " AND d.objid = ad.oid AND d.refclassid = 'pg_class'::regclass"
             " JOIN pg_class c ON c.oid = d.refobjid AND c.relkind = 'S'"
             " WHERE ad.adrelid = ") +
         a + QStringLiteral(".attrelid AND ad.adnum = ") + a +
         QStringLiteral(
             ".attnum"
             " UNION SELECT CAST(d.objid AS regclass) FROM pg_depend d"
             " JOIN pg_class c ON c.oid = d.objid AND c.relkind = 'S'"
             " WHERE d.classid = 'pg_class'::regclass"
             " AND d.refclassid = 'pg_class'::regclass AND d.refobjid = ") +
         a + QStringLiteral(".attrelid AND d.refobjsubid = ") + a +
         QStringLiteral(".attnum AND d.deptype = 'i'");
}

} // namespace

// Table is cast to regclass, so it must be a relation name as SQL writes it, quoted where needed
// and without ONLY; a name that does not resolve is an error on the server, not an empty list.
// Dropped and system columns are left out, and the rest come in attnum order.
QList<TkvCopyColumn> KvCopyColumns(TkvConnection *Connection,
                                   const QString &Table) {
  // attidentity exists from server 10 and attgenerated from 12. Naming either on an older server
  // would make the whole query fail, so an empty SQL literal takes its place and the flag reads as
  // false.
  const int version = Connection->ServerVersion();
  const QString identity = version >= 100000
                               ? QStringLiteral("a.attidentity::text")
                               : QStringLiteral("''");
  const QString generated = version >= 120000
                                ? QStringLiteral("a.attgenerated::text")
                                : QStringLiteral("''");
  TkvQuery q;
  q.SetConnection(Connection);
  q.SetReadOnly(true);
  q.SetFetchSize(-1);
  q.SetSQL(
      QStringLiteral("SELECT a.attname, ") + identity + QStringLiteral(", ") +
      generated +
      QStringLiteral(
          ", EXISTS (SELECT 1 FROM pg_depend d JOIN pg_class s ON s.oid = "
          "d.objid AND s.relkind = 'S'"
          " WHERE d.classid = 'pg_class'::regclass AND d.refclassid = "
          "'pg_class'::regclass"
          " AND d.refobjid = a.attrelid AND d.refobjsubid = a.attnum AND "
          "d.deptype IN ('a', 'i')), "
          "a.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype)"
          " AND EXISTS (") +
      drawnSequences(QStringLiteral("a")) +
      QStringLiteral(
          ")"
          " FROM pg_attribute a WHERE a.attrelid = CAST(:REL "
          "AS regclass) AND a.attnum > 0"
          " AND NOT a.attisdropped ORDER BY a.attnum"));
  q.ParamByName(QStringLiteral("REL")).value = Table;
  q.Open();
  QList<TkvCopyColumn> columns;
  // The fields are read by position, so the SELECT list above and the member order of
  // TkvCopyColumn must change together. Booleans are compared as the text "t".
  for (q.First(); !q.Eof(); q.Next())
    columns << TkvCopyColumn{q.AsString(0), !q.AsString(1).isEmpty(),
                             !q.AsString(2).isEmpty(),
                             q.AsString(3) == QLatin1String("t"),
                             q.AsString(4) == QLatin1String("t")};
  q.Close();
  return columns;
}

// A partitioned table holds no rows itself, so ONLY would read nothing from it. Other tables get
// ONLY to keep the rows of inheritance children out of the copy.
QString KvRowsSource(TkvConnection *Connection, const QString &Table) {
  TkvQuery q;
  q.SetConnection(Connection);
  q.SetReadOnly(true);
  q.SetSQL(QStringLiteral(
      "SELECT relkind::text FROM pg_class WHERE oid = CAST(:REL AS regclass)"));
  q.ParamByName(QStringLiteral("REL")).value = Table;
  q.Open();
  const bool partitioned = q.AsString(0) == QLatin1String("p");
  q.Close();
  return partitioned ? Table : QStringLiteral("ONLY ") + Table;
}

QString KvMoveSequenceSQL(const QString &Target, const QString &Column,
                          int ServerVersion) {
  // The column goes in twice in different forms: as a quoted identifier inside max() and min(),
  // and as a string literal holding the bare name for pg_get_serial_sequence, which takes its
  // second argument literally and does not strip double quotes.
  const QString col = KvQuoteName(Column);
  const QString seq = QStringLiteral("pg_get_serial_sequence(") +
                      QuoteLiteral(Target) + QStringLiteral(", ") +
                      QuoteLiteral(Column) + QLatin1Char(')');
  // An aggregate without GROUP BY gives one row even for an empty table; max() is then NULL,
  // HAVING does not hold and setval is not called.
  if (ServerVersion < 100000)
    // No pg_sequence before 10: an ascending sequence (serial's) is assumed.
    return QStringLiteral("SELECT setval(CAST(") + seq +
           QStringLiteral(" AS regclass), max(") + col +
           QStringLiteral(")) FROM ") + Target +
           QStringLiteral(" HAVING max(") + col +
           QStringLiteral(") >= 1 AND ") + seq + QStringLiteral(" IS NOT NULL");
  // setval runs only for a row that passes the joins and the WHERE, so an empty table (NULL
  // bounds) or a column without a sequence changes nothing. With increment 1, start 1 and a
  // highest value of 42, the sequence is set to 42 and next gives 43; with a negative increment
  // the lowest value is used instead.
  return QStringLiteral("SELECT setval(q.seq, CASE WHEN s.seqincrement > 0 "
                        "THEN m.hi ELSE m.lo END) FROM (SELECT CAST(") +
         seq +
         QStringLiteral(" AS regclass) AS seq) q"
                        " JOIN pg_sequence s ON s.seqrelid = q.seq"
                        " CROSS JOIN (SELECT max(") +
         col + QStringLiteral(") AS hi, min(") + col +
         QStringLiteral(") AS lo FROM ") + Target +
         QStringLiteral(") m WHERE CASE WHEN s.seqincrement > 0 THEN m.hi >= "
                        "s.seqstart AND m.hi <= s.seqmax"
                        " ELSE m.lo <= s.seqstart AND m.lo >= s.seqmin END");
}

// Unlike KvMoveSequenceSQL, this finds the sequences through drawnSequences, so it also reaches
// one that the default calls but the column does not own, and one statement may move several.
QString KvMoveDrawnSequencesSQL(const QString &Target, const QString &Column,
                                int ServerVersion) {
  const QString col = KvQuoteName(Column);
  // The subquery is aliased "a" because drawnSequences is called with that name below. A column
  // that is not int2, int4 or int8 gives no row here, so no sequence is moved for it.
  const QString column =
      QStringLiteral("(SELECT a.attrelid, a.attnum FROM pg_attribute a"
                     " WHERE a.attrelid = CAST(") +
      QuoteLiteral(Target) +
      QStringLiteral(" AS regclass) AND a.attname = ") + QuoteLiteral(Column) +
      QStringLiteral(" AND NOT a.attisdropped AND a.atttypid IN "
                     "('int2'::regtype, 'int4'::regtype, 'int8'::regtype)) a");
  const QString sequences = QStringLiteral("(SELECT x.seq FROM ") + column +
                            QStringLiteral(" CROSS JOIN LATERAL (") +
                            drawnSequences(QStringLiteral("a")) +
                            QStringLiteral(") x) q");
  // From 10 on, the last condition compares with where the sequence stands: with a highest row of
  // 42, an ascending sequence at 10 is set to 42, while one at 100 fails 42 > 100 and stays.
  if (ServerVersion < 100000)
    // No pg_sequence before 10: an ascending sequence (serial's) is assumed.
    return QStringLiteral("SELECT setval(q.seq, m.hi) FROM ") + sequences +
           QStringLiteral(" CROSS JOIN (SELECT max(") + col +
           QStringLiteral(") AS hi FROM ") + Target +
           QStringLiteral(") m WHERE m.hi >= 1");
  // A sequence that already stands beyond the rows (its last value, NULL
  // before its first) is not touched: neither moved back nor written.
  return QStringLiteral(
             "SELECT setval(q.seq, CASE WHEN s.seqincrement > 0"
             " THEN m.hi ELSE m.lo END) FROM ") +
         sequences +
         QStringLiteral(" JOIN pg_sequence s ON s.seqrelid = q.seq"
                        " CROSS JOIN (SELECT max(") +
         col + QStringLiteral(") AS hi, min(") + col +
         QStringLiteral(") AS lo FROM ") + Target +
         QStringLiteral(") m WHERE CASE WHEN s.seqincrement > 0 THEN m.hi >= "
                        "s.seqstart AND m.hi <= s.seqmax"
                        " ELSE m.lo <= s.seqstart AND m.lo >= s.seqmin END"
                        " AND (pg_sequence_last_value(q.seq) IS NULL"
                        " OR CASE WHEN s.seqincrement > 0"
                        " THEN m.hi > pg_sequence_last_value(q.seq)"
                        " ELSE m.lo < pg_sequence_last_value(q.seq) END)");
}

// Source and Target are spliced in as SQL text, so Source may carry the ONLY that KvRowsSource
// adds. Each statement is closed by a line holding only ";".
QStringList KvCopyRowsScript(const QString &Source, const QString &Target,
                             const QList<TkvCopyColumn> &Columns,
                             int ServerVersion) {
  QStringList names;
  bool identity = false;
  for (const TkvCopyColumn &c : Columns)
    if (!c.Generated) {
      names << KvQuoteName(c.Name);
      identity = identity || c.Identity;
    }
  // With generated columns alone there is nothing to insert, and an empty column list would not be
  // valid SQL.
  if (names.isEmpty())
    return {};
  // The same list serves INSERT and SELECT, so values pair up by name even if the two tables order
  // their columns differently.
  const QString list = names.join(QStringLiteral(", "));
  // Without OVERRIDING SYSTEM VALUE the server refuses explicit values for a GENERATED ALWAYS
  // identity column.
  QStringList script{QStringLiteral("INSERT INTO ") + Target +
                         QStringLiteral(" (") + list + QLatin1Char(')') +
                         (identity ? QStringLiteral(" OVERRIDING SYSTEM VALUE")
                                   : QString()),
                     QStringLiteral("SELECT ") + list +
                         QStringLiteral(" FROM ") + Source,
                     QStringLiteral(";")};
  // These statements read max() and min() from the target, so they must follow the INSERT.
  for (const TkvCopyColumn &c : Columns)
    if (c.Drawn && !c.Generated)
      script << KvMoveDrawnSequencesSQL(Target, c.Name, ServerVersion)
             << QStringLiteral(";");
  return script;
}

namespace {

// The INSERT of Rows rows into Target: ":Pn" parameters numbered in the order
// the values come.
QString insertText(const QString &Target, const QStringList &Columns,
                   bool Overriding, int Rows) {
  QString sql = QStringLiteral("INSERT INTO ") + Target + QStringLiteral(" (") +
                Columns.join(QStringLiteral(", ")) + QStringLiteral(")");
  if (Overriding)
    sql += QStringLiteral(" OVERRIDING SYSTEM VALUE");
  sql += QStringLiteral(" VALUES ");
  // Numbering runs on across rows: 2 rows of 3 columns give (:P1,:P2,:P3),(:P4,:P5,:P6).
  // KvCopyTableRows fills the parameters by index in this same order.
  int n = 0;
  for (int r = 0; r < Rows; ++r) {
    if (r > 0)
      sql += QLatin1Char(',');
    sql += QLatin1Char('(');
    for (int c = 0; c < Columns.size(); ++c) {
      if (c > 0)
        sql += QLatin1Char(',');
      sql += QStringLiteral(":P") + QString::number(++n);
    }
    sql += QLatin1Char(')');
  }
  return sql;
}

} // namespace

// Returns the number of rows written. Progress gets the rows done and the total, and returning
// true stops the copy by throwing TkvRowCopyStopped; that and any other error leave through the
// same clean-up of the source session.
qint64 KvCopyTableRows(TkvConnection *From, const QString &Source,
                       TkvConnection *To, const QString &Target,
                       const std::function<bool(qint64, qint64)> &Progress,
                       int BlockRows) {
  // The columns written: those of the new table that take a value and that the
  // source has.
  QSet<QString> sourceNames;
  // Generated columns of the source count too: their values can be read and may fill an ordinary
  // column of the target.
  for (const TkvCopyColumn &c : KvCopyColumns(From, Source))
    sourceNames.insert(c.Name);
  QList<TkvCopyColumn> columns;
  for (const TkvCopyColumn &c : KvCopyColumns(To, Target))
    if (!c.Generated && sourceNames.contains(c.Name))
      columns << c;
  if (columns.isEmpty())
    throw EkvDBError(
        QStringLiteral("テーブル %1 にはコピーできる列がありません。")
            .arg(Target));
  QStringList quoted;
  bool identity = false;
  for (const TkvCopyColumn &c : columns) {
    quoted << KvQuoteName(c.Name);
    identity = identity || c.Identity;
  }
  const int fields = int(columns.size());
  // 7 columns give 1000 / 7 = 142 rows a block, 994 parameters. The outer max keeps one row a
  // block when a table has over 1000 columns or BlockRows is below 1; fields cannot be 0 after the
  // check above.
  const int block = std::max(1, std::min(BlockRows, kParamsPerBlock / fields));

  // A cursor declared without WITH HOLD lives only inside a transaction, so one is started if the
  // session has none. "own" later decides whether to end that transaction or just the savepoint.
  const bool own = !From->InTransaction();
  if (own)
    From->StartTransaction();
  // In the user's block the reading runs under a savepoint: whatever happens,
  // the block goes on as it was.
  std::optional<TkvSavepoint> keep;
  if (!own)
    keep.emplace(From);
  qint64 rows = 0;
  try {
    const QString source = KvRowsSource(From, Source);
    // The number of rows, for the progress: counted before they are read.
    qint64 total = 0;
    {
      TkvQuery count;
      count.SetConnection(From);
      count.SetReadOnly(true);
      count.SetSQL(QStringLiteral("SELECT count(*) FROM ") + source);
      count.Open();
      total = count.AsString(0).toLongLong();
      count.Close();
    }
    // Asked inside the try, so stopping here still ends the transaction or savepoint.
    if (Progress && Progress(0, total))
      throw TkvRowCopyStopped{0};
    From->Exec(QStringLiteral("DECLARE ") + kCursor +
               QStringLiteral(" NO SCROLL CURSOR FOR SELECT ") +
               quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
               source);
    TkvQuery in;
    in.SetConnection(From);
    in.SetReadOnly(true);
    in.SetFetchSize(-1);
    // Each Open of this statement goes on from where the cursor stands, so the text never changes.
    in.SetSQL(QStringLiteral("FETCH FORWARD %1 FROM ").arg(block) + kCursor);
    TkvQuery out;
    out.SetConnection(To);
    // The text is rebuilt only when the row count changes: 1000 rows in blocks of 142 make seven
    // full blocks and one of 6, so it is made twice.
    int prepared = -1; // the number of rows the INSERT's text is made for
    KvRunTogether(To, [&] {
      for (;;) {
        in.Open();
        const int count = in.RecordCount();
        if (count == 0) {
          in.Close();
          break;
        }
        if (count != prepared) {
          out.SetSQL(insertText(Target, quoted, identity, count));
          prepared = count;
        }
        // p runs on across rows to match insertText's numbering. An SQL NULL becomes an empty
        // QVariant, which keeps it apart from an empty string.
        int p = 0;
        for (in.First(); !in.Eof(); in.Next())
          for (int f = 0; f < fields; ++f)
            out.Param(p++).value =
                in.IsNull(f) ? QVariant()
                             : QVariant(QString::fromUtf8(in.TextBytes(f)));
        in.Close();
        out.ExecSQL();
        rows += count;
        // The count came from an earlier statement and may be lower than what the cursor reads, so
        // the total is raised to keep the progress from passing its end.
        if (Progress && Progress(rows, std::max(total, rows)))
          throw TkvRowCopyStopped{rows};
      }
      // Comes after the last block, since the statement looks at the rows now in the target, and
      // inside the same KvRunTogether call as the INSERTs.
      for (const TkvCopyColumn &c : columns)
        if (c.Drawn)
          To->Exec(KvMoveDrawnSequencesSQL(Target, c.Name,
                                           To->ServerVersion()));
    });
    // In the user's own block the cursor would otherwise stay open after the copy, and its name
    // would clash at the next one.
    From->Exec(QStringLiteral("CLOSE ") + kCursor);
  } catch (...) {
    // The source was only read: its own transaction goes, in the user's block
    // the savepoint is rolled back to (which closes the cursor).
    try {
      // A failure while cleaning up is swallowed so that the rethrow below passes on the error
      // that ended the copy.
      if (own && From->InTransaction())
        From->Rollback();
      else if (keep)
        keep->End(true);
    } catch (...) {
    }
    throw;
  }
  // Rolling back after success loses nothing, as this transaction only read; a transaction the
  // user had open is left open.
  if (own && From->InTransaction())
    From->Rollback();
  else if (keep)
    keep->End();
  return rows;
}
