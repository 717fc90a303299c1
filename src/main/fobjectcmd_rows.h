// The rows of a pasted table carried from one session to another (another
// database): read from the source through a cursor and written to the new table
// in blocks of multi-row INSERTs.
#pragma once

#include <QString>

#include <functional>

class TkvConnection;

// Thrown when the copy was stopped by its progress callback; all it wrote is
// undone.
struct TkvRowCopyStopped {
  qint64 Rows = 0; // rows read before the stop
};

// Copies every row of the table Source (quoted "schema"."name") read through
// From into the table Target (quoted "schema"."name") written through To. The
// columns are those of Target that take a value (generated columns are computed
// by the server again), matched by name in Source; identity columns keep their
// values (OVERRIDING SYSTEM VALUE) and their sequences are moved past the
// highest value copied. Values travel as the server's own text, NULL as NULL.
// The writing is one unit on To: outside a transaction block it is committed at
// the end, inside the user's block it runs under a savepoint; a failure or a
// stop undoes all of it. The source is only read (inside a transaction of its
// own when it has none open, rolled back afterwards). Progress is called after
// every block with the rows written so far; returning true stops the copy
// (TkvRowCopyStopped is thrown). Raises EkvDBError when a server refuses.
// Returns the number of rows copied.
qint64 KvCopyTableRows(TkvConnection *From, const QString &Source,
                       TkvConnection *To, const QString &Target,
                       const std::function<bool(qint64 Rows)> &Progress = {},
                       int BlockRows = 500);
