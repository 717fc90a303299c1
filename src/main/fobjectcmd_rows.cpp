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

const QString kCursor = QStringLiteral("kv_paste_rows");

struct ColumnInfo {
  QString Name;
  bool Identity = false; // GENERATED ... AS IDENTITY
  bool Generated =
      false; // GENERATED ALWAYS AS (...) STORED: the server computes it
};

// The columns of Table (quoted "schema"."name") read through Connection, in
// their order.
QList<ColumnInfo> readColumns(TkvConnection *Connection, const QString &Table) {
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
  q.SetSQL(QStringLiteral("SELECT a.attname, ") + identity +
           QStringLiteral(", ") + generated +
           QStringLiteral(" FROM pg_attribute a WHERE a.attrelid = CAST(:REL "
                          "AS regclass) AND a.attnum > 0"
                          " AND NOT a.attisdropped ORDER BY a.attnum"));
  q.ParamByName(QStringLiteral("REL")).value = Table;
  q.Open();
  QList<ColumnInfo> columns;
  for (q.First(); !q.Eof(); q.Next())
    columns << ColumnInfo{q.AsString(0), !q.AsString(1).isEmpty(),
                          !q.AsString(2).isEmpty()};
  q.Close();
  return columns;
}

// The INSERT of Rows rows into Target: ":Pn" parameters numbered in the order
// the values come.
QString insertText(const QString &Target, const QStringList &Columns,
                   bool Overriding, int Rows) {
  QString sql = QStringLiteral("INSERT INTO ") + Target + QStringLiteral(" (") +
                Columns.join(QStringLiteral(", ")) + QStringLiteral(")");
  if (Overriding)
    sql += QStringLiteral(" OVERRIDING SYSTEM VALUE");
  sql += QStringLiteral(" VALUES ");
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

// An identity column that received copied values: its sequence is moved to the
// highest value (the lowest for a descending one) so that the next row the
// server numbers is a new one. A sequence that already stands beyond the copied
// values stays where it is.
void moveIdentity(TkvConnection *Connection, const QString &Target,
                  const QString &Column) {
  const QString col = KvQuoteName(Column);
  TkvQuery q;
  q.SetConnection(Connection);
  q.SetFetchSize(-1);
  q.SetSQL(QStringLiteral("SELECT setval(q.seq, CASE WHEN s.seqincrement > 0 "
                          "THEN m.hi ELSE m.lo END) FROM"
                          " (SELECT CAST(pg_get_serial_sequence(:TBL, :COL) AS "
                          "regclass) AS seq) q"
                          " JOIN pg_sequence s ON s.seqrelid = q.seq"
                          " CROSS JOIN (SELECT max(") +
           col + QStringLiteral(") AS hi, min(") + col +
           QStringLiteral(") AS lo FROM ") + Target +
           QStringLiteral(") m WHERE CASE WHEN s.seqincrement > 0 THEN m.hi >= "
                          "s.seqstart AND m.hi <= s.seqmax"
                          " ELSE m.lo <= s.seqstart AND m.lo >= s.seqmin END"));
  q.ParamByName(QStringLiteral("TBL")).value = Target;
  q.ParamByName(QStringLiteral("COL")).value = Column;
  q.Open();
  q.Close();
}

} // namespace

qint64 KvCopyTableRows(TkvConnection *From, const QString &Source,
                       TkvConnection *To, const QString &Target,
                       const std::function<bool(qint64)> &Progress,
                       int BlockRows) {
  // The columns written: those of the new table that take a value and that the
  // source has.
  QSet<QString> sourceNames;
  for (const ColumnInfo &c : readColumns(From, Source))
    sourceNames.insert(c.Name);
  QList<ColumnInfo> columns;
  for (const ColumnInfo &c : readColumns(To, Target))
    if (!c.Generated && sourceNames.contains(c.Name))
      columns << c;
  if (columns.isEmpty())
    throw EkvDBError(
        QStringLiteral("テーブル %1 にはコピーできる列がありません。")
            .arg(Target));
  QStringList quoted;
  bool identity = false;
  for (const ColumnInfo &c : columns) {
    quoted << KvQuoteName(c.Name);
    identity = identity || c.Identity;
  }
  const int fields = int(columns.size());
  const int block = std::max(1, std::min(BlockRows, kParamsPerBlock / fields));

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
    From->Exec(QStringLiteral("DECLARE ") + kCursor +
               QStringLiteral(" NO SCROLL CURSOR FOR SELECT ") +
               quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
               Source);
    TkvQuery in;
    in.SetConnection(From);
    in.SetReadOnly(true);
    in.SetFetchSize(-1);
    in.SetSQL(QStringLiteral("FETCH FORWARD %1 FROM ").arg(block) + kCursor);
    TkvQuery out;
    out.SetConnection(To);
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
        int p = 0;
        for (in.First(); !in.Eof(); in.Next())
          for (int f = 0; f < fields; ++f)
            out.Param(p++).value =
                in.IsNull(f) ? QVariant()
                             : QVariant(QString::fromUtf8(in.TextBytes(f)));
        in.Close();
        out.ExecSQL();
        rows += count;
        if (Progress && Progress(rows))
          throw TkvRowCopyStopped{rows};
      }
      for (const ColumnInfo &c : columns)
        if (c.Identity)
          moveIdentity(To, Target, c.Name);
    });
    From->Exec(QStringLiteral("CLOSE ") + kCursor);
  } catch (...) {
    // The source was only read: its own transaction goes, in the user's block
    // the savepoint is rolled back to (which closes the cursor).
    try {
      if (own && From->InTransaction())
        From->Rollback();
      else if (keep)
        keep->End(true);
    } catch (...) {
    }
    throw;
  }
  if (own && From->InTransaction())
    From->Rollback();
  else if (keep)
    keep->End();
  return rows;
}
