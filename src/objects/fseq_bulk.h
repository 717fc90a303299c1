// The catalogue read of sequences that the sequence window and the bulk script writer share (the
// row of the definition statement read into one record, and that record turned into the script
// record the window fills), and the script writer of many sequences at once.
#pragma once

#include "fseq_ddl.h"
#include "kvcommands.h"

class TkvQuery;

// A stored sequence as the catalogue gives it.
struct TkvSeqCatalog {
    QString Start, Min, Max, Inc, Cache, DataType, Oid;
    bool Cycle = false;
    bool Unlogged = false;
    // The sequence relation's own position.
    QString LastValue;
    bool IsCalled = false;
    // The owning column (OWNED BY, serial); Owned false: none.
    bool Owned = false;
    QString OwnedSchema, OwnedTable, OwnedColumn;
};

// The definition columns of KvSeqDefinitionSQL (start, minimum, maximum, increment, cycle, cache,
// type, oid, unlogged) of the current row, from column First on.
void KvSeqReadDefinition(const TkvQuery *Query, int First, TkvSeqCatalog &Catalog);

// The script record of a stored sequence as the window fills it from the catalogue: the bounds
// read as NO MINVALUE / NO MAXVALUE where they mean it, a cache of 0 as none, the position
// written where the sequence has handed out a number or was set elsewhere than its start.
// CreatePrefix: the quoted schema and "." that CREATE puts before the name, or empty.
TkvSeqDef KvSeqStoredDef(const TkvSeqCatalog &Catalog, const QString &Schema, const QString &Name,
                         const QString &CreatePrefix, int ServerVersion);

// The statement that reads every sequence named by the parallel text[] values :SCHEMAS and
// :NAMES: the sequence's schema and name, the definition columns, the position and the owning
// column. The position is read by the server from each sequence relation (as XML text), so
// that no name is spliced into the statement; it is NULL for a sequence this session may not
// read.
QString KvSeqBulkSQL(int ServerVersion);

// The script writer of many sequences at once (TkvBulkScriptWriter): one statement for every
// requested sequence, each sequence's lines built by KvSeqCreateSQL as the window builds them in
// script output.
QList<TkvBulkScript> KvSeqBulkScripts(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests);
