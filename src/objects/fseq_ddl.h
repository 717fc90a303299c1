// The DDL of sequences as free functions over a small record: the CREATE script (with the
// position of a stored sequence), the ALTER statement of the definition page's changes, the drop,
// the NO MINVALUE / NO MAXVALUE reading of the catalogue's bounds, and the catalogue statements
// the sequence window reads and steps the sequence with. The window fills the record from its
// controls; tests use the builders without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
// Names are quoted so that a name that itself looks like a quoted identifier still names that
// object (KvQuoteName).
#pragma once

#include <QString>
#include <QStringList>

// A sequence as the window shows it: the edits' texts as they stand, the boxes as ticked.
struct TkvSeqDef {
    QString Schema;       // the sequence's schema (ALTER, DROP and the position name it)
    QString Name;
    QString CreatePrefix; // what CREATE puts before the name: the quoted schema and ".", or empty
    QString DataType;     // the sequence's type as format_type writes it; empty or "bigint": no AS
    bool Unlogged = false; // an unlogged sequence (servers from 15)
    QString Start;        // START: the 初期値 of a new sequence, the start value of a stored one
    QString Min, Max, Inc, Cache;
    bool NoMin = true, NoMax = true, Cycle = false;
    bool OwnedNone = true;  // OWNED BY NONE
    QString OwnedSchema;    // the owning table's schema (empty: the sequence's)
    QString Table, Column;  // the owning column
    // A stored sequence's position after CREATE: setval to LastValue with IsCalled, written only
    // when WritePosition (it has handed out a number, or was set to start elsewhere).
    bool WritePosition = false;
    QString LastValue;
    bool IsCalled = false;
    // The definition page's "最終番号" (the last value); only its change matters to a compile.
    QString LastNo;
};

// The quoted "schema.name" of the sequence.
QString KvSeqQualifiedName(const QString &Schema, const QString &Name);

// "CREATE SEQUENCE" ("CREATE UNLOGGED SEQUENCE") with one clause a line (AS, INCREMENT, START, MAXVALUE, MINVALUE, CYCLE,
// CACHE, OWNED BY), ";", then the position's setval statement and ";" when there is one.
QStringList KvSeqCreateSQL(const TkvSeqDef &Def);

// "ALTER SEQUENCE" with the clauses of what changed from Saved to Now (one a line) and ";";
// nothing when no clause is due. The last number is part of it only beside a changed range:
// as RESTART, and as START when the stored start falls outside the new range (the window sets
// it with setval after the statement).
QStringList KvSeqAlterSQL(const TkvSeqDef &Saved, const TkvSeqDef &Now);

// "DROP SEQUENCE schema.name" and ";".
QStringList KvSeqDropSQL(const QString &Schema, const QString &Name);

// The largest value of the sequence's type (bigint when the type is empty or unknown).
qint64 KvSeqTypeMax(const QString &DataType);
// Whether the catalogue's bounds mean NO MAXVALUE and NO MINVALUE: an ascending sequence whose
// maximum is its type's largest value or whose minimum is "1"; a descending one whose maximum is
// "-1" or whose minimum is its type's smallest value (servers before 10, whose descending
// sequences stopped one above it: that value or below). The increment and the bounds are read as
// 64-bit numbers.
bool KvSeqNoMax(const QString &Inc, const QString &Max, const QString &DataType);
bool KvSeqNoMin(const QString &Inc, const QString &Min, const QString &DataType, int ServerVersion);

// The definition of a sequence from the catalogue, by schema (:SCHEMA) and name (:SEQNAME):
// start, minimum, maximum, increment, cycle, cache, type, the relation's oid and whether it is
// unlogged. Servers from 10
// keep it in pg_sequence; older ones in the sequence relation itself, which Qualified names.
QString KvSeqDefinitionSQL(int ServerVersion, const QString &Qualified);
// The definition columns of pg_sequence S and pg_class C, and the FROM clause that joins them
// with pg_namespace N (servers from 10).
QString KvSeqDefinitionColumns();
QString KvSeqDefinitionFrom();
// The sequence's own position: last_value and is_called of the relation Qualified names.
QString KvSeqPositionSQL(const QString &Qualified);
// The owning column of the sequence whose oid is :SEQOID: schema, table and column.
QString KvSeqOwnerSQL();
// The owning column of every sequence that has one: the sequence's oid (objid), then schema,
// table and column as KvSeqOwnerSQL gives them.
QString KvSeqOwnersSQL();

// The session's current value, the next value and a new last value, the sequence given as its
// quoted name in the parameter :SEQ (and the value in :VAL), never spliced into the text.
QString KvSeqCurrvalSQL();
QString KvSeqNextvalSQL();
QString KvSeqSetvalSQL();
