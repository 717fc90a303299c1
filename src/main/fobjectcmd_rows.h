// The rows of a pasted table carried from one session to another (another
// database): read from the source through a cursor and written to the new table
// in blocks of multi-row INSERTs.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TkvConnection;

// A column of a table whose rows a paste copies, as the catalogue has it.
struct TkvCopyColumn {
  QString Name;
  bool Identity = false;  // GENERATED ... AS IDENTITY
  bool Generated = false; // GENERATED ALWAYS AS (...) STORED: the server computes it
  bool Numbered = false;  // a sequence the column owns numbers it (serial, identity)
  bool Drawn = false;     // an integer column whose default or identity takes its values from a sequence
};

// The columns of Table (quoted "schema"."name") read through Connection, in
// their order.
QList<TkvCopyColumn> KvCopyColumns(TkvConnection *Connection,
                                   const QString &Table);

// What a copy of Table's rows reads (Table quoted "schema"."name"): "ONLY"
// and Table, so that the rows of its inheritance children stay theirs; a
// partitioned table alone, whose rows are its partitions'.
QString KvRowsSource(TkvConnection *Connection, const QString &Table);

// The statements that copy the rows of Source into Target inside one database
// (Source as KvRowsSource gives it, Target quoted "schema"."name"), each
// followed by a ";" line: an INSERT ...
// SELECT of the columns that take a value (identity values kept with
// OVERRIDING SYSTEM VALUE, generated columns computed again by the server),
// then for every column drawn from a sequence a statement that moves the
// sequences it draws from past the copied rows (KvMoveDrawnSequencesSQL).
// ServerVersion: the target server's.
QStringList KvCopyRowsScript(const QString &Source, const QString &Target,
                             const QList<TkvCopyColumn> &Columns,
                             int ServerVersion);

// The statement that moves the sequence of column Column of Target (quoted
// "schema"."name") to the highest value the column holds (the lowest for a
// descending one), so that the next row the server numbers is a new one. A
// column without a sequence of its own, a table without rows or values beyond
// the sequence's bounds leave it as it stands.
QString KvMoveSequenceSQL(const QString &Target, const QString &Column,
                          int ServerVersion);

// The statement that moves every sequence that column Column of Target (quoted
// "schema"."name") draws its values from, as Target's catalogue has it (the
// sequences its default calls, owned or not, and its identity sequence), past
// the values the column holds: to the highest (the lowest for a descending
// sequence) unless it already stands beyond them, so that no table copied
// after another moves a shared sequence back. Only columns of an integer type
// (smallint, integer, bigint) are moved; other columns, a table without rows
// or values beyond a sequence's bounds leave it as it stands.
QString KvMoveDrawnSequencesSQL(const QString &Target, const QString &Column,
                                int ServerVersion);

// Thrown when the copy was stopped by its progress callback; all it wrote is
// undone.
struct TkvRowCopyStopped {
  qint64 Rows = 0; // rows read before the stop
};

// Copies every row of the table Source (quoted "schema"."name") read through
// From into the table Target (quoted "schema"."name") written through To: the
// table's own rows, not those of its inheritance children (KvRowsSource). The
// columns are those of Target that take a value (generated columns are computed
// by the server again), matched by name in Source; identity columns keep their
// values (OVERRIDING SYSTEM VALUE), and the sequences integer columns draw from
// are moved past the values copied (KvMoveDrawnSequencesSQL). Values travel as the server's own text, NULL as NULL.
// The writing is one unit on To: outside a transaction block it is committed at
// the end, inside the user's block it runs under a savepoint; a failure or a
// stop undoes all of it. The source is only read (inside a transaction of its
// own when it has none open, rolled back afterwards). Progress is called once
// the rows are counted (none written yet) and after every block with the rows
// written so far and the number the source held when counted; returning true
// stops the copy (TkvRowCopyStopped is thrown). Raises EkvDBError when a server
// refuses. Returns the number of rows copied.
qint64 KvCopyTableRows(TkvConnection *From, const QString &Source,
                       TkvConnection *To, const QString &Target,
                       const std::function<bool(qint64 Rows, qint64 Total)> &Progress = {},
                       int BlockRows = 500);
