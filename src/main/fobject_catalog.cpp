/*
 * Builds the SQL text that lists PostgreSQL catalogue objects, for one kind of object or for all
 * kinds at once, and runs none of it. A request enters at ObjectListStatement, which works out the
 * kind codes and has ObjectListPart make one SELECT for each. A part is put together from a select
 * list held in the static tables, the FROM and WHERE text that GetObjectListSQL fills in, and the
 * schema and name conditions. The tables are constant and the functions keep no state, so calls do
 * not depend on each other. A separate statement fetches the names behind the argument type oids
 * that the routine lists return.
 */
#include "fobject_catalog.h"

#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <iterator>

namespace {

// A select list; the detailed TABLE and INDEX lists name the database between their two pieces.
struct SelectText {
    // Compared with the same TypeCode that is looked up in kRestrict, so the plain numbers in the
    // select tables have to equal the ot constants used there. A number that differs makes
    // findSelect miss the row, and the part comes out empty.
    int code;
    // Holds the select list only, without its main FROM. It ends in a space because the FROM text
    // is appended directly, and table aliases such as TblInf or Nms must be the ones that FROM
    // text defines.
    const char *text;
    // Null when the list is in one piece. When it is set, text must end with a single quote and
    // second must begin with one, because ObjectListPart cuts exactly one character off each side
    // before it puts the database name between them.
    const char *second;
};

// "[CRLF]" inside a literal stands for the carriage return and line feed that the server puts
// between array elements; the list splits those values into lines.
const SelectText kDetailedSelect[] = {
    {45, R"KV(SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, COALESCE(TblSpe.spcname,         (SELECT TblSpe.spcname            FROM pg_database D LEFT JOIN pg_tablespace TblSpe ON D.dattablespace = TblSpe.oid           WHERE D.datname = ')KV", R"KV('))  AS TBS_NAME, (TblInf.relpages * 8192) as USE_SIZE, CASE TblInf.relhasindex    WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_INDEX, CASE TblInf.relhastriggers WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_TRIGGER, CASE TblInf.relhasrules    WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_RULES, CASE TblInf.relhassubclass WHEN 'TRUE' THEN '○' ELSE '－' END AS TABLE_INHERITANCE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV"},
    {46, R"KV(SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, C.oid AS INDEX_OID, COALESCE(T.spcname , (SELECT T.spcname FROM pg_database D LEFT JOIN pg_tablespace T ON D.dattablespace = T.oid WHERE D.datname = ')KV", R"KV('))  AS tblsp_name, (C.relpages * 8192) as USE_SIZE, C2.relname AS TABLE_NAME, N2.nspname AS TABLE_SCHEMA, TblRol.rolname AS OWNER, D.description AS COMMENTS )KV"},
    {47, R"KV(SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {51, R"KV(SELECT 'PROCEDURE', Prc.proname, Nms.nspname, 'PROCEDURE', Prc.oid, CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL, Prc.oid, NULL, NULL, NULL, CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
    {52, R"KV(SELECT 'FUNCTION', Prc.proname, Nms.nspname, 'FUNCTION', Prc.oid, CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL, Prc.oid, NULL, NULL, NULL, CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
    {53, R"KV(SELECT 'PACKAGE' AS "OBJ_TYPE", pac.pkgname AS "OBJ_NAME", Nms.nspname AS "OBJ_SCHEMA_NAME", 'PACKAGE' AS "OBJ_TYPE_NAME", pac.oid::int8, TblRol.rolname AS "OWNER_NAME", obj_description(pac.oid, 'pg_namespace') AS "COMMENT" )KV", nullptr},
    {54, R"KV(SELECT 'PACKAGE BODY' AS "OBJ_TYPE", pac.pkgname AS "OBJ_NAME", Nms.nspname AS "OBJ_SCHEMA_NAME", 'PACKAGE BODY' AS "OBJ_TYPE_NAME", pac.oid::int8, TblRol.rolname AS "OWNER_NAME", obj_description(pac.oid, 'pg_namespace') AS "COMMENT" )KV", nullptr},
    {55, R"KV(SELECT 'TYPE', T.typname, N.nspname, 'TYPE', T.oid, T.typtype, TblRol.rolname AS OWNER, obj_description(T.oid, 'pg_type') AS Comment, NULL,  NULL,  T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype )KV", nullptr},
    {57, R"KV(SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TrgInf.oid, TblInf.relname, Nms.nspname, pg_get_triggerdef(TrgInf.oid, True) AS TrgTim, pg_get_triggerdef(TrgInf.oid, True) AS TrgEve, FncNms.nspname, FncInf.proname, TblRol.rolname AS OWNER, TrgCom.description, TblInf.relname )KV", nullptr},
    {58, R"KV(SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', C.oid, '' AS LAST_VALUE , '' AS MIN, '' AS MAX, '' AS INQ, '' AS CYCLE, '' AS CHACH, TblRol.rolname AS OWNER, obj_description(C.oid, 'pg_class') AS Comment )KV", nullptr},
    {60, R"KV(SELECT 'SYNONYM'      AS OBJECT_TYPE, Syn.synname      AS SYNONYM_NAME, Nms.nspname      AS SYNONYM_SCHEMA, 'SYNONYM'      AS OBJECT_TYPE, Syn.oid          AS TABLE_OID, Syn.synobjname   AS TABLE_NAME, Syn.synobjschema AS TABLE_SCHEMA, Syn.synlink      AS DBLINK, TblRol.rolname   AS OWNER, obj_description(Syn.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {61, R"KV(SELECT 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblInf.oid AS TABLE_OID, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {66, R"KV(SELECT 'CONSTRAINT',           ConInf.conname,           ConNsp.nspname,           'CONSTRAINT',           ConInf.oid,               UPPER(ConInf.contype) ,   TblInf.relname,           TblNsp.nspname,           TblRol.rolname AS OWNER,  obj_description(ConInf.oid, 'pg_constraint') AS Comment, NULL,                     NULL,                     NULL,                     TblInf.relname,           obj_description(ConInf.oid, 'pg_constraint') AS Comment )KV", nullptr},
    {127, R"KV( SELECT 'RULE', r.rulename, ns.nspname, 'RULE', r.oid, c.relname, ns.nspname, CASE ev_type WHEN '1' THEN 'SELECT' WHEN '2' THEN 'UPDATE' WHEN '3' THEN 'INSERT' WHEN '4' THEN 'DELETE' ELSE '(Unknown)' END AS ev_typename, CASE is_instead WHEN true THEN 'INSTEAD' ELSE 'ALSO' END AS ev_action, CASE ev_enabled WHEN 'O' THEN 'Origin' WHEN 'D' THEN 'Disable' WHEN 'R' THEN 'Replica' WHEN 'A' THEN 'Always' ELSE '(Unknown)' END AS ev_enabledname,TblRol.rolname AS OWNER,  cm.description, NULL,  c.relname )KV", nullptr},
    {128, R"KV(SELECT 'AGGREGATE', Prc.proname, Nms.nspname, 'AGGREGATE', Prc.oid, CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL, Prc.oid, NULL, NULL, NULL, CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
};

// Used for a single kind when TreeData is off; column 5 is not the object's oid here, as it is in
// the detailed lists. The runs of NULL are padding that keeps certain values at the same position
// in all three tables: the oid of a routine or type in column 11, the table of a trigger, rule or
// constraint in 14, argument modes in 15 and the type kind in 16. Adding or dropping a column
// before these shifts them.
const SelectText kSimpleSelect[] = {
    {45, R"KV(SELECT 'TABLE' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'TABLE' AS OBJECT_TYPE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {46, R"KV(SELECT 'INDEX' AS OBJECT_TYPE, C.relname AS INDEX_NAME, N.nspname AS INDEX_SCHEMA, 'INDEX' AS OBJECT_TYPE, TblRol.rolname AS OWNER, D.description AS COMMENTS )KV", nullptr},
    {47, R"KV(SELECT 'VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'VIEW' AS OBJECT_TYPE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {51, R"KV(SELECT 'PROCEDURE', Prc.proname, Nms.nspname, 'PROCEDURE', CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL , NULL , Prc.oid, NULL , NULL , NULL , CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
    {52, R"KV(SELECT 'FUNCTION', Prc.proname, Nms.nspname, 'FUNCTION', CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL , NULL , Prc.oid, NULL , NULL , NULL , CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
    {53, R"KV(SELECT 'PACKAGE'      AS OBJECT_TYPE, pac.pkgname      AS PACKAGE_NAME, Nms.nspname      AS PACKAGE_SCHEMA, 'PACKAGE'      AS OBJECT_TYPE, TblRol.rolname   AS OWNER, obj_description(pac.oid, 'pg_namespace') AS COMMENTS )KV", nullptr},
    {54, R"KV(SELECT 'PACKAGE BODY' AS OBJECT_TYPE, pac.pkgname      AS PACKAGE_NAME, Nms.nspname      AS PACKAGE_SCHEMA, 'PACKAGE BODY' AS OBJECT_TYPE, TblRol.rolname   AS OWNER, obj_description(pac.oid, 'pg_namespace') AS COMMENTS )KV", nullptr},
    {55, R"KV(SELECT 'TYPE', T.typname, N.nspname, 'TYPE', TblRol.rolname AS OWNER, obj_description(T.oid, 'pg_type') AS Comment, NULL,  NULL,  NULL,  NULL,  T.oid, NULL,  NULL,  NULL,  NULL,  T.typtype )KV", nullptr},
    {57, R"KV(SELECT 'TRIGGER', TrgInf.tgname, Nms.nspname, 'TRIGGER', TblInf.relname, TblRol.rolname AS OWNER, TrgCom.description, NULL, NULL, NULL, NULL, NULL, NULL, TblInf.relname )KV", nullptr},
    {58, R"KV(SELECT 'SEQUENCE', C.relname, N.nspname, 'SEQUENCE', TblRol.rolname AS OWNER, obj_description(C.oid, 'pg_class') AS Comment )KV", nullptr},
    {60, R"KV(SELECT 'SYNONYM'      AS OBJECT_TYPE, Syn.synname      AS SYNONYM_NAME, Nms.nspname      AS SYNONYM_SCHEMA, 'SYNONYM'      AS OBJECT_TYPE, Syn.synobjname   AS TABLE_NAME, TblRol.rolname   AS OWNER, obj_description(Syn.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {61, R"KV(SELECT 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblInf.relname AS TABLE_NAME, TblNsp.nspname AS TABLE_SCHEMA, 'MATERIALIZED VIEW' AS OBJECT_TYPE, TblRol.rolname AS OWNER, obj_description(TblInf.oid, 'pg_class') AS COMMENTS )KV", nullptr},
    {66, R"KV(SELECT 'CONSTRAINT', ConInf.conname, ConNsp.nspname, 'CONSTRAINT', UPPER(ConInf.contype), TblInf.relname, TblRol.rolname AS OWNER, obj_description(ConInf.oid, 'pg_constraint') AS Comment, NULL, NULL, NULL, NULL, NULL, TblInf.relname )KV", nullptr},
    {127, R"KV( SELECT 'RULE', r.rulename, ns.nspname, 'RULE', c.relname,TblRol.rolname AS OWNER,  cm.description, NULL, NULL, NULL, NULL, NULL, NULL, c.relname )KV", nullptr},
    {128, R"KV(SELECT 'AGGREGATE', Prc.proname, Nms.nspname, 'AGGREGATE', CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType, Typ.typname, TblRol.rolname AS OWNER, obj_description(Prc.oid, 'pg_proc') AS Comment, NULL , NULL , Prc.oid, NULL , NULL , NULL , CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS AryMode )KV", nullptr},
};

// These lists are joined by UNION ALL, so each one must have the same 16 columns in the same order
// and with types that the server can reconcile. A kind without a value for a column supplies NULL,
// or 0 for the second oid in column 11. The server names the result columns after the first part,
// so the aliases in later rows do not reach the result, and reading by position is the dependable
// way because OBJECT_TYPE, OBJECT_OID and TYPE_KIND each occur twice.
const SelectText kAllKindsSelect[] = {
    {45, R"KV(SELECT 'TABLE'      AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'TABLE'      AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TblInf.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {46, R"KV(SELECT 'INDEX' AS OBJECT_TYPE,   C.relname AS OBJECT_NAME,   N.nspname AS OBJECT_SCHEMA, 'INDEX' AS OBJECT_TYPE,   C.oid     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(C.oid, 'pg_class') AS COMMENTS, 0         AS OBJECT_OID,    NULL      AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  NULL      AS TYPE_KIND      )KV", nullptr},
    {47, R"KV(SELECT 'VIEW'       AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'VIEW'       AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TblInf.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {52, R"KV(SELECT 'FUNCTION'   AS OBJECT_TYPE,   Prc.proname    AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'FUNCTION'   AS OBJECT_TYPE,   Prc.oid        AS OBJECT_OID,    NULL           AS TABLE_NAME,    CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType ,      Typ.typname    AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(Prc.oid, 'pg_proc') AS COMMENTS, Prc.oid        AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS DEL_ARGUMENT, NULL AS TYPE_KIND                )KV", nullptr},
    {51, R"KV(SELECT 'PROCEDURE'   AS OBJECT_TYPE,   Prc.proname    AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'PROCEDURE'   AS OBJECT_TYPE,   Prc.oid        AS OBJECT_OID,    NULL           AS TABLE_NAME,    CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType ,      Typ.typname    AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(Prc.oid, 'pg_proc') AS COMMENTS, Prc.oid        AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS DEL_ARGUMENT, NULL AS TYPE_KIND                )KV", nullptr},
    {53, R"KV(SELECT 'PACKAGE'  AS OBJECT_TYPE,   pac.pkgname AS OBJECT_NAME,   Nms.nspname AS OBJECT_SCHEMA, 'PACKAGE'  AS OBJECT_TYPE,   pac.oid::int8     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(pac.oid, 'pg_namespace') AS COMMENTS, pac.oid::int8  AS OBJECT_OID,    NULL      AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  NULL      AS TYPE_KIND      )KV", nullptr},
    {54, R"KV(SELECT 'PACKAGE BODY'  AS OBJECT_TYPE,   pac.pkgname AS OBJECT_NAME,   Nms.nspname AS OBJECT_SCHEMA, 'PACKAGE BODY'  AS OBJECT_TYPE,   pac.oid::int8     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(pac.oid, 'pg_namespace') AS COMMENTS, pac.oid::int8  AS OBJECT_OID,    NULL      AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  NULL      AS TYPE_KIND      )KV", nullptr},
    {55, R"KV(SELECT 'TYPE'  AS OBJECT_TYPE,   T.typname AS OBJECT_NAME,   N.nspname AS OBJECT_SCHEMA, 'TYPE'  AS OBJECT_TYPE,   T.oid     AS OBJECT_OID,    NULL      AS TABLE_NAME,    NULL      AS ARGUMENT,      NULL      AS RETURN_VALUE,  TblRol.rolname AS OWNER,    obj_description(T.oid, 'pg_type') AS COMMENTS, T.oid     AS OBJECT_OID,    T.typtype AS TYPE_KIND,     NULL      AS DUMMY_COL1,    NULL      AS ARG_TBLNAME,   NULL      AS DEL_ARGUMENT,  T.typtype AS TYPE_KIND      )KV", nullptr},
    {57, R"KV(SELECT 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.tgname  AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'TRIGGER'    AS OBJECT_TYPE,   TrgInf.oid     AS OBJECT_OID,    TblInf.relname AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TrgInf.oid, 'pg_trigger') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {127, R"KV( SELECT 'RULE' AS OBJECT_TYPE, r.rulename AS OBJECT_NAME, ns.nspname AS OBJECT_SCHEMA, 'RULE' AS OBJECT_TYPE, r.oid AS OBJECT_OID, c.relname AS TABLE_NAME, NULL AS ARGUMENT, NULL AS RETURN_VALUE, TblRol.rolname AS OWNER, obj_description(r.oid, 'pg_rewrite') AS COMMENTS,  0 AS OBJECT_OID, NULL AS TYPE_KIND, NULL AS DUMMY_COL1, c.relname AS ARG_TBLNAME, NULL AS DEL_ARGUMENT, NULL AS TYPE_KIND )KV", nullptr},
    {58, R"KV(SELECT 'SEQUENCE' AS OBJECT_TYPE,   C.relname    AS OBJECT_NAME,   N.nspname    AS OBJECT_SCHEMA, 'SEQUENCE' AS OBJECT_TYPE,   C.oid        AS OBJECT_OID,    NULL         AS TABLE_NAME,    NULL         AS ARGUMENT,      NULL         AS RETURN_VALUE,  TblRol.rolname AS OWNER,       obj_description(C.oid, 'pg_class') AS COMMENTS, 0            AS OBJECT_OID,    NULL         AS TYPE_KIND,     NULL         AS DUMMY_COL1,    NULL         AS ARG_TBLNAME,   NULL         AS DEL_ARGUMENT,  NULL         AS TYPE_KIND      )KV", nullptr},
    {60, R"KV(SELECT 'SYNONYM'    AS OBJECT_TYPE,   Syn.synname    AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'SYNONYM'    AS OBJECT_TYPE,   Syn.oid        AS OBJECT_OID,    Syn.synobjname AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,       obj_description(Syn.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {66, R"KV(SELECT 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.conname AS OBJECT_NAME,   ConNsp.nspname AS OBJECT_SCHEMA, 'CONSTRAINT' AS OBJECT_TYPE,   ConInf.oid     AS OBJECT_OID,    TblInf.relname AS OBJECT_TYPE,   NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(ConInf.oid, 'pg_constraint') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    TblInf.relname AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {61, R"KV(SELECT 'MATERIALIZED VIEW'       AS OBJECT_TYPE,   TblInf.relname AS OBJECT_NAME,   TblNsp.nspname AS OBJECT_SCHEMA, 'MATERIALIZED VIEW'       AS OBJECT_TYPE,   TblInf.oid     AS OBJECT_OID,    NULL           AS TABLE_NAME,    NULL           AS ARGUMENT,      NULL           AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(TblInf.oid, 'pg_class') AS COMMENTS, 0              AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   NULL           AS DEL_ARGUMENT,  NULL           AS TYPE_KIND      )KV", nullptr},
    {128, R"KV(SELECT 'AGGREGATE'   AS OBJECT_TYPE,  Prc.proname    AS OBJECT_NAME,   Nms.nspname    AS OBJECT_SCHEMA, 'AGGREGATE'   AS OBJECT_TYPE,  Prc.oid        AS OBJECT_OID,    NULL           AS TABLE_NAME,    CASE   WHEN Prc.proallargtypes IS NULL     THEN  array_to_string(Prc.proargtypes, '[CRLF]')   ELSE    array_to_string(Prc.proallargtypes, '[CRLF]') END AS AryType ,      Typ.typname    AS RETURN_VALUE,  TblRol.rolname AS OWNER,         obj_description(Prc.oid, 'pg_proc') AS COMMENTS, Prc.oid        AS OBJECT_OID,    NULL           AS TYPE_KIND,     NULL           AS DUMMY_COL1,    NULL           AS ARG_TBLNAME,   CASE   WHEN Prc.proargmodes IS NULL     THEN  ''   ELSE    array_to_string(Prc.proargmodes, '[CRLF]') END AS DEL_ARGUMENT, NULL AS TYPE_KIND                )KV", nullptr},
};

// Schema and name pieces: WHERE form, AND form, name piece.
struct RestrictText {
    // One of the ot constants; the row is found by comparing this with the TypeCode passed to
    // ObjectListPart.
    int code;
    // Chosen when GetObjectListSQL left the WHERE text empty. It stops after the column name, so
    // the schema condition that follows has to begin with its own operator.
    const char *where;
    // The same column as in the WHERE form, chosen when there is already a condition to extend.
    // Both forms have to be changed together, or the schema filter would depend on whether the
    // kind has conditions of its own.
    const char *andForm;
    // Begins with AND because the schema condition always comes before it, and ends with LIKE and
    // a space, ready for the quoted pattern.
    const char *name;
};

// Triggers have no row because ObjectListPart writes their condition itself, testing two schema
// columns. Any other kind that is to be listed needs a row here as well as one in the select
// tables; without it ObjectListPart returns an empty string even though the select list was found.
const RestrictText kRestrict[] = {
    {otTable, "WHERE TblNsp.nspname ", "AND   TblNsp.nspname ", "AND   TblInf.relname LIKE "},
    {otView, "WHERE TblNsp.nspname ", "AND   TblNsp.nspname ", "AND   TblInf.relname LIKE "},
    {otMView, "WHERE TblNsp.nspname ", "AND   TblNsp.nspname ", "AND   TblInf.relname LIKE "},
    {otIndex, "WHERE N.nspname ", "AND   N.nspname ", "AND   C.relname LIKE "},
    {otSequence, "WHERE N.nspname ", "AND   N.nspname ", "AND   C.relname LIKE "},
    {otType, "WHERE N.nspname ", "AND   N.nspname ", "AND   T.typname LIKE "},
    {otFunction, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   Prc.proname LIKE "},
    {otProcedure, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   Prc.proname LIKE "},
    {otAggregate, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   Prc.proname LIKE "},
    {otPackage, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   pac.pkgname LIKE "},
    {otPackageBody, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   pac.pkgname LIKE "},
    {otSynonym, "WHERE Nms.nspname ", "AND   Nms.nspname ", "AND   Syn.synname LIKE "},
    {otConstraint, "WHERE ConNsp.nspname ", "AND   ConNsp.nspname ", "AND   ConInf.conname LIKE "},
    {otRule, "WHERE ns.nspname ", "AND   ns.nspname ", "AND   r.rulename LIKE "},
};

// Scans the table from the start and returns a pointer into it, which the caller does not own and
// which stays valid for the whole run. The length is passed separately because an array argument
// decays to a pointer; callers take it from std::size, so new rows are counted without further
// change.
const SelectText *findSelect(const SelectText *table, size_t n, int code)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].code == code)
            return &table[i];
    // A missing code is an ordinary outcome that ObjectListPart tests for, not an error.
    return nullptr;
}

// Turns a table literal into the text sent to the server. The conversion is from UTF-8 because the
// detailed TABLE list contains the marks ○ and －, which a Latin-1 conversion would garble.
QString fromText(const char *text)
{
    QString s = QString::fromUtf8(text);
    // Real control characters end up inside the SQL literal, in each place where the marker
    // occurs. With them as separator, array_to_string gives the argument types 23 and 25 as 23, a
    // line break, then 25. The marker must be spelled exactly the same in the tables, or it would
    // reach the server as plain text.
    s.replace(QLatin1String("[CRLF]"), QLatin1String("\r\n"));
    return s;
}

} // namespace

// Decides which kinds go into the combined list and in what order. Two version numbers are used:
// ServerVersion for procedures, DBVer for materialized views and aggregates. For example, without
// PostgresPlus and with ServerVersion below kvProcedureVersion, DBVer 90200 gives nine kinds,
// 90300 adds materialized views and 90400 adds aggregates too. With PostgresPlus, DBVer 90400
// gives all 15 kinds of kAllKindsSelect. A kind added here needs a row in that table, and one in
// kRestrict unless it is handled like triggers.
QList<int> ObjectListUnionKinds(int DBVer, int ServerVersion, bool PostgresPlus)
{
    // Tables come first, so the TABLE row of kAllKindsSelect is the one that names the columns of
    // the whole union.
    QList<int> kinds{otTable, otIndex, otView, otFunction};
    if (PostgresPlus)
        kinds << otProcedure << otPackage << otPackageBody;
    else if (ServerVersion >= kvProcedureVersion)
        kinds << otProcedure; // PostgreSQL's own procedures are not functions
    kinds << otType << otTrigger << otRule << otSequence;
    if (PostgresPlus)
        kinds << otSynonym;
    kinds << otConstraint;
    if (DBVer >= 90300)
        kinds << otMView;
    // A separate test rather than an else, so a DBVer of 90400 or more gets both materialized
    // views and aggregates.
    if (DBVer >= 90400)
        kinds << otAggregate;
    return kinds;
}

// Makes the complete SELECT for one kind, without a closing semicolon, so that it can stand alone
// or be a branch of a union. Family chooses the select table: 0 detailed, 1 simple, any other
// value the all-kinds lists. The result is an empty string when the code has no select list in
// that table or, triggers apart, no row in kRestrict. Request.SchemaCondition is inserted as it
// stands, so it must arrive as finished SQL that starts with an operator, such as = 'public'.
QString ObjectListPart(int TypeCode, int Family, const TkvObjectListRequest &Request)
{
    const SelectText *sel = nullptr;
    switch (Family) {
    case 0:
        sel = findSelect(kDetailedSelect, std::size(kDetailedSelect), TypeCode);
        break;
    case 1:
        sel = findSelect(kSimpleSelect, std::size(kSimpleSelect), TypeCode);
        break;
    default:
        sel = findSelect(kAllKindsSelect, std::size(kAllKindsSelect), TypeCode);
        break;
    }
    // This comes before any use of sel, so a code unknown to the chosen table ends here and the
    // lines below can rely on the pointer.
    if (!sel)
        return QString();

    QString select;
    if (sel->second) {
        // The database name goes in as a literal of its own, so a name holding a quote stays
        // one value: the pieces end and begin with the quotes that would have surrounded it.
        QString first = fromText(sel->text), second = fromText(sel->second);
        // Drops the quote that ends the first piece, and the next line drops the one that begins
        // the second. What remains stops at "D.datname = " and resumes at "))", and QuoteLiteral
        // supplies the value together with its quotes. Leaving either cut out would double a quote
        // and break the statement.
        first.chop(1);
        second.remove(0, 1);
        select = first + QuoteLiteral(Request.DBName) + second;
    } else {
        select = fromText(sel->text);
    }
    // From PostgreSQL 10 on, the NULL columns of the earlier parts of the union resolve to text,
    // which the "char" type kind does not match.
    if (Family == 2 && TypeCode == otType && Request.ServerVersion >= 100000)
        select.replace(QStringLiteral("T.typtype AS TYPE_KIND"), QStringLiteral("T.typtype::text AS TYPE_KIND"));

    // On Advanced Server its own procedures and functions are told apart by protype; the
    // procedures of PostgreSQL itself by prokind.
    const bool plus = (TypeCode == otFunction || TypeCode == otProcedure) && Request.PostgresPlus;
    // GetObjectListSQL fills both strings. The WHERE text may come back empty or already hold
    // conditions for the kind, and the code below copes with both by checking isEmpty before it
    // adds to it.
    QString from, where;
    GetObjectListSQL(TypeCode, from, where, Request.DBVer, plus, Request.ServerVersion);

    // The pattern is used with LIKE, so % and _ in it act as wildcards; a pattern of % alone
    // matches every name.
    const QString quotedName = QuoteLiteral(Request.NamePattern);
    // A trigger is accepted when the schema of either its table or its view fits, so
    // SchemaCondition is added twice. The brackets around the OR are needed because AND binds more
    // tightly: without them the conditions before it would apply only to the table test, and the
    // name pattern only to the view test.
    if (TypeCode == otTrigger) {
        where += QLatin1Char(' ') + (where.isEmpty() ? QStringLiteral("WHERE (") : QStringLiteral("AND   ("));
        where += QStringLiteral(" ") + QStringLiteral("            TblShe.schemaname ") + Request.SchemaCondition;
        where += QStringLiteral(" ") + QStringLiteral("        OR  VieShe.schemaname ") + Request.SchemaCondition;
        where += QStringLiteral(" ") + QStringLiteral("      )");
        where += QStringLiteral(" ") + QStringLiteral("AND   TrgInf.tgname LIKE ") + quotedName;
    } else {
        // The lookup gives the column names for this kind. For a table with the condition =
        // 'public', the pattern emp% and no conditions so far, the text becomes WHERE
        // TblNsp.nspname = 'public' AND TblInf.relname LIKE 'emp%'. The choice between WHERE and
        // AND is made before the append changes the string, so it reflects what GetObjectListSQL
        // left there.
        const RestrictText *r = nullptr;
        for (const RestrictText &x : kRestrict)
            if (x.code == TypeCode)
                r = &x;
        // The select list already built is dropped here, because a part without schema and name
        // conditions would list objects from every schema.
        if (!r)
            return QString();
        where += QLatin1Char(' ') + QLatin1String(where.isEmpty() ? r->where : r->andForm) + Request.SchemaCondition;
        where += QLatin1Char(' ') + QLatin1String(r->name) + quotedName;
    }
    // No space is added between the select list and FROM because each list ends in one; the WHERE
    // text gets its own.
    return select + from + QLatin1Char(' ') + where;
}

// Returns the statement as lines for the caller to join. The kind % gives the union of all kinds
// that the server version allows; any other kind gives one line, or an empty list when no
// statement can be built for it.
QStringList ObjectListStatement(const TkvObjectListRequest &Request)
{
    QStringList lines;
    if (Request.Kind == QLatin1String("%")) {
        const QList<int> kinds = ObjectListUnionKinds(Request.DBVer, Request.ServerVersion, Request.PostgresPlus);
        for (int code : kinds) {
            // Writes the separator before each part except the first, so three kinds give five
            // lines and the statement neither starts nor ends with UNION ALL.
            if (!lines.isEmpty())
                lines << QStringLiteral("UNION ALL");
            // The part is added without a check for empty text, unlike the single-kind path below.
            // This relies on each kind from ObjectListUnionKinds having its rows in the tables; an
            // empty part would leave two UNION ALL lines with nothing between them.
            lines << ObjectListPart(code, 2, Request);
        }
        return lines;
    }
    const int code = GetObjectTypeCode(Request.Kind);
    // TreeData selects the detailed lists, which carry the oid in column 5 and, for most kinds,
    // more columns; otherwise the simple lists are used. The column positions therefore differ
    // between the two, and whoever reads the rows has to know which was asked for.
    const QString part = ObjectListPart(code, Request.TreeData ? 0 : 1, Request);
    // Keeps an empty string out of the list, so the caller can recognise an unsupported kind by an
    // empty result.
    if (!part.isEmpty())
        lines << part;
    return lines;
}

// Builds the statement that gives name and schema for the type oids found in the argument columns
// of the routine lists. The array proallargtypes is null when a routine has only input arguments,
// hence the fallback to proargtypes. DISTINCT merges repeats: f(int4, text) and g(text) give the
// oids 23 and 25, so two rows. If no routine matches, the array is empty and no rows come back.
// SchemaCondition follows PN.nspname directly, so it needs the same form as in ObjectListPart, and
// the two brackets after it close ARRAY and ANY.
QString ObjectListTypeNamesSQL(const QString &SchemaCondition)
{
    // The oids as one array: the types are then looked up by their index, where a list of the
    // oids as a subquery has the server read the whole type catalogue (two rows for each table).
    return QStringLiteral(" SELECT  TY.oid,        TY.typname,        NA.nspname FROM    pg_type TY LEFT JOIN pg_namespace NA"
                          " ON TY.typnamespace = NA.oid WHERE TY.oid = ANY (ARRAY(SELECT DISTINCT"
                          " unnest(COALESCE(P.proallargtypes, P.proargtypes::oid[])) FROM pg_proc P JOIN pg_namespace PN"
                          " ON PN.oid = P.pronamespace WHERE PN.nspname ")
        + SchemaCondition + QStringLiteral(")) ORDER BY TY.oid");
}
