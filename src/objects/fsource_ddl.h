// The DDL of stored program units and types (functions, procedures, packages, package bodies and
// types) as the source window shows, compiles and drops it and script output writes it: the
// catalogue SQL per kind, the text built from what the catalogue returns, the drop and re-create
// statements, the templates of new units, and the adjustment of the text when the user renames a
// unit. No widgets: the window reads its controls and calls these.
//
// The builders are free functions over small values, so they are tested without a display; the
// one routine that reads the catalogue (KvLoadUnitSource) fills those values and calls them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TkvQuery;

// What selects the catalogue SQL: the server's version (PQserverVersion, or the connection
// window's DBVer when that is unknown) and whether it is an Advanced Server.
struct TkvUnitServer {
    int Version = 0;
    bool PostgresPlus = false;
    // PostgreSQL 11 and later keep native procedures in pg_proc: their text is the server's own
    // definition, as for functions. Advanced Server's SPL procedures keep their own form.
    bool NativeProcedures() const;
};

// The catalogue statement of the unit itself (qrySource) for an object type code 51..55; empty
// for any other code. Functions and procedures take :OID, the other kinds :SCHEMA and :OBJNAME.
QString SourceQuerySQL(int ObjectType, const TkvUnitServer &Server);
// The routines' query for many at once: the object ids as one oid[] value in :OIDS.
QString RoutinesQuerySQL(int ObjectType, const TkvUnitServer &Server);

// Kinds of type details.
enum TkvTypeDetail { tdComposite = 0, tdEnum = 1, tdRange = 2, tdBase = 3, tdCompositeMax = 4 };
// The catalogue statement of a type's details (qryType, and qryColumMax for tdCompositeMax); all
// take :SCHEMA and :OBJNAME. Many: the details of many types (text[] values :SCHEMAS and
// :OBJNAMES), each row followed by its type's schema and name, the rows type by type.
QString TypeQuerySQL(TkvTypeDetail Kind, const TkvUnitServer &Server, bool Many = false);
// The types' query for many at once (text[] values :SCHEMAS and :OBJNAMES): the columns of
// SourceQuerySQL's, then each type's schema and name.
QString TypesQuerySQL(const TkvUnitServer &Server);

// --- Text builders ---------------------------------------------------------------------------

// Advanced Server SPL procedure: "CREATE OR REPLACE PROCEDURE " prefix name "(" arguments ")",
// "AUTHID CURRENT_USER" unless it runs as its definer, then "IS" followed by the stored body.
QStringList ProcedureSPLText(const QString &SchemaPrefix, const QString &Name, const QString &ArgString,
                             bool SecurityDefiner, const QString &Body);

// The server's definition of a function or procedure (pg_get_functiondef), split into lines.
// With Script set, the schema of the header's name (ServerSchema, quoted as the server quotes it,
// followed by ".") becomes SchemaPrefix; only the CREATE line is touched, never the body.
QStringList RoutineDefinitionText(const QString &Definition, const QString &ServerSchema,
                                  const QString &SchemaPrefix, bool Script);

// Advanced Server package head or body: the stored text; in script output its CREATE line is
// written anew for the schema prefix.
QStringList PackageText(const QString &Source, const QString &SchemaPrefix, const QString &Name, bool Body,
                        bool Script);

struct TkvTypeAttribute {
    QString Name;      // as the catalogue holds it
    QString TypeText;  // the SQL type, with its modifier
    QString Collation; // a qualified, quoted collation other than the type's default; else empty
    QString Comment;   // the attribute's comment; empty for none
};

struct TkvRangeType {
    QString Subtype;      // SQL type name, qualified where the server needs it
    QString Opclass;      // qualified, quoted; empty for the subtype's default
    QString Collation;    // qualified, quoted; empty when none
    QString Canonical;    // qualified, quoted function names; empty when none
    QString SubtypeDiff;
    QString Multirange;   // qualified, quoted; empty before PostgreSQL 14
};

struct TkvBaseType {
    QString Input, Output, Receive, Send, TypmodIn, TypmodOut, Analyze; // qualified, quoted; empty when none
    int Length = -1;
    bool ByValue = false;
    QString Align, Storage, Category;
    bool Preferred = false;
    bool HasDefault = false;
    QString Default;
    QString Element; // SQL type name; empty when none
    QString Delimiter;
    bool Collatable = false;
};

// "CREATE TYPE " prefix name, then the kind's part; every text ends with the line ";".
QStringList CompositeTypeText(const QString &QualifiedName, const QList<TkvTypeAttribute> &Attributes);
QStringList EnumTypeText(const QString &QualifiedName, const QStringList &Labels);
QStringList RangeTypeText(const QString &QualifiedName, const TkvRangeType &Range);
QStringList BaseTypeText(const QString &QualifiedName, const TkvBaseType &Base);
QStringList ShellTypeText(const QString &QualifiedName);

// "COMMENT ON " kind " " object " IS " literal, and ";"; nothing for an empty comment.
QStringList CommentText(const QString &KindWord, const QString &Object, const QString &Comment);

// The statements that give the object exactly the access list AclItems (grantee=privileges/
// grantor items): every privilege of PUBLIC and of the owner revoked, then each item granted
// again. A null access list (the kind's defaults) needs nothing. The owner and the grantees are
// the catalogue's roles: each is named so that the server reads back exactly that role.
QStringList AclText(const QString &KindWord, const QString &Object, const QString &Owner, const QStringList &AclItems,
                    bool AclIsNull);

// The template of a new unit, its first line naming the schema (the catalogue's, as the schema
// box chose it: KvQuoteName) "." the typed name (QuoteIdent). A procedure's template follows the
// server: PostgreSQL's own CREATE PROCEDURE (11 and later, a PL/pgSQL body that compiles as it
// stands) or Advanced Server's SPL form.
QStringList UnitTemplate(int ObjectType, const QString &Schema, const QString &Name,
                         const TkvUnitServer &Server = TkvUnitServer());

// Whether the unit's DROP takes CASCADE: every kind but Advanced Server's SPL procedure.
bool UnitDropTakesCascade(int ObjectType, const TkvUnitServer &Server);
// The DROP statement of the unit Schema.Name (without its ";" line); routines that the server
// tells apart by their arguments are named with IdentityArgs (pg_get_function_identity_arguments),
// so exactly this overload goes. Cascade is written where the kind takes it. Empty for a code
// that is no program unit.
QString UnitDropStatement(int ObjectType, const TkvUnitServer &Server, const QString &Schema, const QString &Name,
                          const QString &IdentityArgs, bool Cascade);
// A type cannot be replaced: the script that makes the type Schema.Name again from Text drops it,
// runs Text, and gives back the access list it had (Owner, AclItems, AclIsNull as AclText takes
// them) right after Text's first statement (its CREATE), before anything else of the text runs.
// A text without a ";" line gets one.
QStringList TypeRecreateScript(const QString &Schema, const QString &Name, const QStringList &Text,
                               const QString &Owner, const QStringList &AclItems, bool AclIsNull);

// The file the stored body of a package is kept in before the package is compiled: the typed
// name cleaned of path characters plus ".SQL" inside Folder, numbered when that file exists so
// that nothing is overwritten.
QString PackageBodyBackupFile(const QString &Folder, const QString &Name);

// Rename inside the text: in the first line that contains Old (ignoring case), its first
// occurrence becomes New. Returns false when no line contains it (the text is unchanged).
bool ReplaceInFirstLine(QStringList &Lines, const QString &Old, const QString &New);
// The texts the name and schema edits look for and write: the schema is the catalogue's (as the
// schema box chose it), the name is typed.
QString SchemaRenameText(const QString &Schema); // KvQuoteName(schema) + "."
QString NameRenameText(const QString &Name);     // "." + QuoteIdent(name)


// --- Reading the catalogue ---------------------------------------------------------------------

struct TkvUnitRequest {
    int ObjectType = 0;
    QString Schema, Name;
    quint32 Oid = 0;         // functions and procedures
    QString SchemaPrefix;    // written before the name (empty: unqualified)
    bool Script = false;     // script output (the window shows the server's text unchanged)
    bool WithPrivileges = false; // script output: the access list's statements follow the DDL
    TkvUnitServer Server;
};

struct TkvUnitSource {
    bool Found = false;
    QStringList Lines;
    quint32 Oid = 0;
    QString DataType;        // a type's typtype letter
    QString PackageBody;     // a package's stored body (shown windows keep it for the backup)
    QString IdentityArgs;    // pg_get_function_identity_arguments: names the exact overload
    QString ObjectText;      // the object as GRANT, COMMENT and DROP name it: prefix name(args)
    QString KindWord;        // FUNCTION, PROCEDURE, TYPE, PACKAGE
    QString Owner, Comment;
    QStringList AclItems;
    bool AclIsNull = true;
};

// Reads the unit through Query (its SQL and parameters are replaced; closed afterwards in any
// case) and builds its text. Found is false when the catalogue does not return it. The type
// detail queries that fail leave their part short, as the composite one does not: its failure
// propagates.
TkvUnitSource KvLoadUnitSource(TkvQuery *Query, const TkvUnitRequest &Request);
// The texts of many functions or procedures (all of Requests' one ObjectType) read with one
// statement, each as KvLoadUnitSource gives it; one result per request, in order.
QList<TkvUnitSource> KvLoadRoutineSources(TkvQuery *Query, const QList<TkvUnitRequest> &Requests);
// The texts of many types, all their details read with one statement per kind of type; one
// result per request, in order, each as KvLoadUnitSource gives it.
QList<TkvUnitSource> KvLoadTypeSources(TkvQuery *Query, const QList<TkvUnitRequest> &Requests);
