// Catalogue SQL fragments shared by every object list: per object type code, the FROM part (the
// base catalogue with its schema, owner and detail joins under fixed aliases) and the WHERE part
// that keeps that kind of object. Callers put their SELECT list in front and add their own
// conditions with "AND" when the WHERE part is not empty, with "WHERE" when it is.
//
// Aliases callers rely on: 45/47/61 TblInf, TblNsp, TblRol (45 also TblSpe); 46 C, N, I, AM, T,
// C2, N2, D, TblRol; 51/52/128 Prc, Nms, Typ, TblRol, Agr; 53/54 pac, Nms, TblRol; 55 T, N, C,
// TblRol; 57 TrgInf, TblInf, RefTblInf, FncInf, Nms, TblShe, VieShe, FncNms, TrgCom, TblRol;
// 58 C, N, TblRol; 60 Syn, Nms, TblRol; 64 Lnk, Rol, Nsp; 66 ConInf, ConNsp, TblInf, TblNsp,
// TblRol; 127 r, c, ns, cm, TblRol.
//
// On Advanced Server packages have no catalogue of their own: PackageCatalogSQL and
// PackageElementSQL give parenthesised subqueries that stand in for one.
#pragma once

#include <QString>

// Server versions at which the newer-server forms of the fragments start (PQserverVersion).
constexpr int kvPartitionedTableVersion = 100000; // relkind 'p'
constexpr int kvPartitionedIndexVersion = 110000; // relkind 'I'
constexpr int kvProcedureVersion = 110000;        // pg_proc.prokind, CREATE PROCEDURE
constexpr int kvStatisticsTargetVersion = 130000; // pg_statistic_ext.stxstattarget
constexpr int kvPublicationFilterVersion = 150000; // pg_publication_rel.prqual, prattrs
constexpr int kvTriggerInternalVersion = 90000;   // pg_trigger.tgisinternal
constexpr int kvTriggerParentVersion = 130000;    // pg_trigger.tgparentid (clones on partitions)
constexpr int kvConstraintParentVersion = 110000; // pg_constraint.conparentid (clones on partitions)

// Server versions the definition windows branch on. The windows compare the connection's DBVer
// (see GetObjectListSQL) with them.
constexpr int kvInsteadOfTriggerVersion = 90100;  // INSTEAD OF triggers on views; from here the trigger
                                                  // window also offers constraint triggers and their deferral
constexpr int kvMaterializedViewVersion = 90300;  // relkind 'm'
constexpr int kvAccessMethodTypeVersion = 90600;  // pg_am.amtype (pg_am.amgettuple is gone)
constexpr int kvTransitionTableVersion = 100000;  // pg_trigger.tgoldtable, tgnewtable (REFERENCING)
constexpr int kvIndexIncludeVersion = 110000;     // pg_index.indnkeyatts (INCLUDE columns)
constexpr int kvPartitionedKeyVersion = 110000;   // primary, unique and foreign keys on partitioned tables
constexpr int kvNullsNotDistinctVersion = 150000; // pg_index.indnullsnotdistinct (UNIQUE NULLS NOT DISTINCT)

// Server versions at which the view, aggregate and program-unit windows change their statements
// (compared with the connection's DBVer or its real ServerVersion). A site that reads an unknown
// version (0) as the newest server asks KvServerAtLeast; one that reads it as the oldest compares
// directly.
constexpr int kvTypeAclVersion = 90200;          // pg_type.typacl: privileges on types
constexpr int kvUpdatableViewVersion = 90300;    // simple views take INSERT (rows generated into a view)
constexpr int kvViewCheckOptionVersion = 90400;  // check_option kept with security_barrier as view options
constexpr int kvAggregateCombineVersion = 90600; // combine, serial and deserial functions; PARALLEL
constexpr int kvAggregateModifyVersion = 110000; // FINALFUNC_MODIFY, MFINALFUNC_MODIFY
constexpr int kvMultirangeVersion = 140000;      // pg_range.rngmultitypid, MULTIRANGE_TYPE_NAME (a multirange's
                                                 // privileges are its range type's)
// Advanced Server from 9.2.2 calls an SPL procedure in a SELECT; before, it needs a call block.
constexpr int kvSplProcedureSelectVersion = 90202;

// Whether a server of version Version (DBVer) has what came with Needed. An unknown version (0:
// no connection window, or its version could not be read) counts as the newest server.
inline bool KvServerAtLeast(int Version, int Needed)
{
    return Version == 0 || Version >= Needed;
}

// Server versions at which a window's catalogue reads and choices change (compared with the
// connection's DBVer or its real ServerVersion; each site keeps its own reading of 0, unknown).
constexpr int kvUnloggedTableVersion = 90100;   // pg_class.relpersistence (before: relistemp)
constexpr int kvAggregateVersion = 90400;       // aggregates told from functions through pg_aggregate
constexpr int kvExplainExecutionTimeVersion = 90400; // EXPLAIN ANALYZE says "Execution time:", not "Total runtime:"
constexpr int kvIdentityVersion = 100000;       // identity columns, pg_attribute.attidentity
constexpr int kvGeneratedColumnVersion = 120000; // stored generated columns, pg_attribute.attgenerated
constexpr int kvColumnCompressionVersion = 140000; // pg_attribute.attcompression, SET COMPRESSION
constexpr int kvSqlBodyVersion = 140000;         // pg_proc.prosqlbody (BEGIN ATOMIC, RETURN bodies)
constexpr int kvGenericPlanVersion = 160000;    // EXPLAIN (GENERIC_PLAN) for statements with $n parameters
constexpr int kvDomainNotNullConstraintVersion = 170000; // a domain's NOT NULL is a named row of pg_constraint (contype 'n')

// Server versions at which the session, lock and server-information windows change their
// statements (compared with the connection's real ServerVersion).
constexpr int kvActivityPidVersion = 90200;      // pg_stat_activity.pid, query and state (before: procpid, current_query)
constexpr int kvActivityWaitingVersion = 90600;  // pg_stat_activity.waiting is gone (wait_event instead)
constexpr int kvAlterSystemVersion = 90400;      // ALTER SYSTEM, postgresql.auto.conf
constexpr int kvTerminateTimeoutVersion = 140000; // pg_terminate_backend(pid, timeout) waits for the end
constexpr int kvDatLastSysOidVersion = 150000;   // pg_database.datlastsysoid is gone

// Fills FromClause and WhereClause (both emptied first) for the object type code; a code without
// fragments leaves both empty. DBVer is the connection's version number as the connection window
// keeps it (999999 for a two-part version, 0 when unknown); PostgresPlus tells an Advanced Server
// connection.
//
// ServerVersion is the server's real version number (PQserverVersion, 150004 for 15.4). When it
// is given (not 0) the fragments take the forms that are right on that server: partitioned
// tables and indexes are listed, procedures are not listed as functions (and code 51 lists them
// on PostgreSQL), internal triggers, the copies of triggers and constraints that partitions take
// from their partitioned table and the "_RETURN" rules of views are left out, and the description
// joins match the object's own catalogue only, so they cannot double a
// row. With 0 the texts are the base forms, which know none of these newer catalogue features.
void GetObjectListSQL(int TypeCode, QString &FromClause, QString &WhereClause, int DBVer,
                      bool PostgresPlus, int ServerVersion = 0);

// Whether the sequence Seq (a pg_class alias) is a serial column's own, as serial makes it: the
// column (pg_attribute alias Attr of the table Table, with its pg_attrdef row under Default) is
// a smallint, integer or bigint whose default is nextval of the sequence, and the sequence is
// named <table>_<column>_seq in the table's schema. The caller joins the sequence's ownership.
QString KvSerialSequenceSQL(const QString &Seq, const QString &Table, const QString &Attr, const QString &Default);

// The oid of the table whose script writes the sequence (a pg_class row under Alias), as a
// scalar subquery; NULL for any other relation. A table writes, as pg_dump does, the sequence of
// its identity column (GENERATED ... AS IDENTITY) and, on servers from 10 (DBVer), every sequence
// a column of it owns (OWNED BY): with serial, or ahead of the table when the column is not
// written so. Such a sequence has no script or comparison of its own. Copy: what a copy of the
// table under another name writes: the identity and serial columns' sequences (KvSerialSequenceSQL)
// only, made anew for the copy.
QString KvSequenceTableSQL(const QString &Alias, int DBVer, bool Copy);

// The access list Acl (an aclitem[] expression) of an object owned by the role Owner (an oid
// expression), as its items one a line in the order they are stored (so an object made again
// from them stores them alike); NULL when the list grants exactly what the object holds by
// default (acldefault with Kind: 'f' for routines, 'T' for types), whether it is stored (a GRANT
// that changed nothing) or not, in whatever order: the default always reads the same.
QString KvAclItemsSQL(const QString &Acl, const QString &Kind, const QString &Owner);

// The argument types of the routine Proc (a pg_proc row alias) as GRANT, COMMENT ON FUNCTION and
// the like name it, as a scalar subquery: every input type in order, comma separated, without
// argument names, modes or the ORDER BY of an ordered-set aggregate; NULL when there are none.
// Read under pg_catalog alone (KvQualifiedNamesScope) every type of another schema carries it.
QString KvRoutineArgTypesSQL(const QString &Proc);

// Advanced Server: a parenthesised subquery standing for the package catalogue, with the columns
// oid, pkgname, pkgnamespace, pkgowner, pkgheadsrc, pkgbodysrc, pkgproperties and pkgacl. Starts
// with " (" and ends with " ) "; the caller adds the alias.
QString PackageCatalogSQL(int DBVer);

// Advanced Server: a subquery of the package elements (variables and routines), ending in
// ") AS " so that the caller appends the alias. Its visibility column is named "visibilty".
QString PackageElementSQL();
