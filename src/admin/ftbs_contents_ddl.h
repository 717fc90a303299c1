// What the page of stored objects of the tablespace window and the tablespace list say and send,
// as free functions over plain values: the catalogue statements (relations stored in a
// tablespace with their sizes, the tablespace list), the size texts and the statements that move
// every table, index or materialized view of a tablespace to another one. Tests call them
// without a display.
#pragma once

#include <QString>
#include <QStringList>

// The relations of the connected database stored in a tablespace (:TBL_SPACE); relations
// without a tablespace of their own count for the database's (:DB_NAME). Columns: tblsp_name,
// relname, type_name ("TABLE", "INDEX", "SEQUENCE", "VIEW", "TYPE", "MATERIALIZED VIEW" or the
// kind letter), nspname, rolname, use_size (bytes of the main fork, pg_relation_size, bigint),
// relkind.
QString TbsContentsSQL(int ServerVersion);
// The bytes the tablespace takes in every database (:TBS_NAME), bigint.
QString TbsAllSizeSQL();
// Whether the user (:USER_NAME) is a superuser: one row, a boolean, or no row.
QString TbsSuperUserSQL();
// The tablespaces the objects of one (:SOURCE) can move to, ordered: every other one but
// pg_global, which holds only the catalogues shared by all databases.
QString TbsMoveTargetsSQL();

// A size in bytes as the page shows it: kilobytes, rounded, thousands separated, right-aligned
// in 12 characters.
QString TbsKBText(double Bytes);

// Whether a relation of the page is one the drop offers: TOAST tables belong to their table.
bool TbsCanDropRelation(const QString &RelKind, const QString &Schema);

// The statements of a move of everything of the chosen kinds in Source to Target: "ALTER TABLE
// ALL IN TABLESPACE", "ALTER INDEX ...", "ALTER MATERIALIZED VIEW ..." (in that order), each with
// " OWNED BY " and the owners when Owners (names separated by commas, double-quoted names kept
// whole) names any, and " SET TABLESPACE " Target.
QStringList TbsMoveStatements(const QString &Source, const QString &Target, bool Tables, bool Indexes, bool MViews,
                              const QString &Owners);
// The owners of a move as the OWNED BY list: each name trimmed and quoted, empty ones left out.
QString TbsOwnerList(const QString &Owners);

// --- The tablespace list ------------------------------------------------------------------------
// The tablespaces with owner, location, size (bytes; -1 when the user may not see it: not a
// superuser), access list and options (items separated by ", "); with Search the name or the
// owner is LIKE :kensaku.
QString TbsListSQL(int ServerVersion, bool SuperUser, bool Search);
// The units the list offers, in order: "GB", "MB", "KB", "B".
QStringList TbsSizeUnits();
// A size as the list shows it in Unit: "(非表示)" for -1; "B" the bytes as they are; otherwise
// the size in the unit with one decimal, "0.1未満" below 0.1 and "0" for nothing.
QString TbsSizeText(qint64 Bytes, const QString &Unit);
