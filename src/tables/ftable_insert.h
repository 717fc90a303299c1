// A table's rows as INSERT statements for script output: read through a server-side cursor in
// batches (never the whole table in memory) and written as they come. Every value whose type is
// not numeric is quoted; NULL stays NULL, an empty text stays ''; bytea goes as its hex text;
// dates, times and timestamps go with their full precision and zone as literals cast to the
// column's type.
#pragma once

#include <QString>
#include <functional>

class QIODevice;
class TkvConnection;
class TkvTextEncoding;

// Where the statements go: the device is asked for only when the table has a row, so a table
// without rows leaves no file behind. Returns null to stop.
using TkvInsertSink = std::function<QIODevice *()>;

// Writes one "INSERT INTO <Target> VALUES(...)" statement and a ";" line per row of the
// relation Source (quoted schema.name): its own rows, not its inheritance children's (a
// partitioned table's are its partitions'). Target is the table name as the statements write it.
// A generated column is written DEFAULT (the server computes it again); an identity column keeps
// its values (OVERRIDING SYSTEM VALUE), and after the rows the sequences of identity and serial
// columns are set where the source's stand (last value and whether it was called), and for a
// partition those of the partitioned tables above it, which number its rows (each named with its
// schema when Target is); one the session may not read is moved past the rows instead
// (KvMoveSequenceSQL). A partitioned table above it for which RowsLater (given its schema and
// name) tells that rows of its partitions are written later has its sequences set after those
// instead, once.
// Lines end with CR LF; the text is in Encoding. Returns the number of rows written. Raises
// EkvDBError when the server refuses, std::runtime_error when the device cannot be written.
using TkvRowsLater = std::function<bool(const QString &Schema, const QString &Table)>;
qint64 KvWriteTableInserts(TkvConnection *Connection, const QString &Source, const QString &Target,
                           const TkvInsertSink &Sink, const TkvTextEncoding &Encoding, int BatchRows = 5000,
                           const TkvRowsLater &RowsLater = {});

// The literal of one value as the writer puts it into a statement (Text is the server's text of
// it, TypeOid its type, TypeName the column's format_type for the cast of date and time values).
QString KvInsertLiteral(const QString &Text, bool IsNull, unsigned TypeOid, const QString &TypeName);

// The data file of a table under Root for the script options: InsertMode 1 a file per table
// (Root/schema/DATA/table.SQL with schemas first, else Root/DATA/schema/table.SQL), 2 one file
// for all (with SubDir: Root/schema/_DATA.SQL or Root/TABLE/_DATA.SQL, else Root/_DATA.SQL).
// Every part made from a name goes through CleanFileName and the path never leaves Root.
QString KvInsertFilePath(const QString &Root, const QString &Schema, const QString &Table, int InsertMode,
                         bool SchemaFirst, bool SubDir);

class TfrmObject;
class TkvRunFiles;
// The table window's data writer of script output (registered with KvRegisterTableDataWriter):
// the rows of Schema.Table into Stream (one script or InsertMode 0) or into their data file
// under RootPath, begun afresh the first time this run writes it. A table's data file is named as
// its DDL file (TkvRunFiles::NameRows), and is its own even where the names of two tables clean to
// the same file name, as their DDL files are.
// The sequences of a partition's partitioned tables are set once, after the rows of the last of
// their partitions that the run writes (TkvRunFiles::PlanRows) and that holds a row.
void KvTableScriptData(TfrmObject *Owner, const QString &Schema, const QString &Table, QIODevice *Stream,
                       const QString &RootPath, bool SchemaFirst, TkvRunFiles &Files);
