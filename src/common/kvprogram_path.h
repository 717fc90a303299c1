// The search path of the program's own work on a session, set for the length of a scope and the
// user's own path put back afterwards; every statement of the program's that runs outside such a
// scope gets one of its own (KvInstallProgramPathHooks).
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class TkvConnection;

// The search path of the program's own work on a session: the logon schema alone ("MetaDefSchema",
// the path the connection window set when it logged on), or for a database without a schema of
// its users the path the server gave at logon ("MetaDefPath"); empty for a session the program
// did not log on itself.
//
// The user shares the session (the SQL window's SET search_path) and may set any path; the
// program's reads and writes never follow it. A definition read under the logon schema alone
// names every object of another schema (but pg_catalog) with its schema; a name written without
// one, by the server or typed by the user on a page, is the logon schema's, as it was when the
// page was read. What a window compiles runs under the same path, so an unchanged text makes
// again exactly the object it was read from.
QString KvProgramPath(const TkvConnection *Connection);

// A text the program hands the user (a palette's statement, a script) names an object's schema
// unless the name alone reaches the object in the session as the user shaped it. These read the
// session's search path as it stands (a scope of the program's path open on the connection makes
// it the program's); a session that cannot answer counts as one the name alone does not reach.
// Whether the relation named Bare (quoted as written) is the one named Qualified.
bool KvBareNameReaches(TkvConnection *Connection, const QString &Bare, const QString &Qualified);
// The schema the session finds names without a schema in first (current_schema()); empty when
// it cannot tell.
QString KvSessionSchema(TkvConnection *Connection);

// Makes every statement of the program's own that the data-access layer sends outside a scope of
// the program's path run inside one of its own (KvSetProgramPathHooks): the program's path set
// before it and the session's put back after it. Called once at start.
void KvInstallProgramPathHooks();

// The path the program reads definitions under on Connection for a script that writes them:
// pg_catalog alone, so the server names every object of another schema with its schema; inside a
// KvBareSchemaScope the schema it writes bare.
QString KvDefinitionPath(const TkvConnection *Connection);

// Whether what the program reads on Connection is for a script that writes the objects of Schema
// without their schema (inside a KvBareSchemaScope of Schema).
bool KvSchemaWrittenBare(const TkvConnection *Connection, const QString &Schema);

// While it lives, the session's search path is the program's (KvProgramPath) or the one given;
// the path the session had is put back when it ends (End, or going out of scope).
//
// A scope of the program's work counts among the connection's open scopes: the program's
// statements run inside it take its path as they are, and a scope of the same path opened inside
// it sends nothing; one of another path (pg_catalog alone, to read definitions with every name
// qualified) sets its own and puts back the one it found. A scope for the user's statements of a
// window (ForUser: the schema the script window runs its scripts in) is the session's path as the
// user chose it there: the program's own statements still take the program's path inside it.
//
// Inside the user's transaction block the path is set and put back for that transaction alone
// (SET LOCAL), so its COMMIT or ROLLBACK leaves the session's path exactly as the user's own
// statements left it, and never in a later block; outside one, for the session. The path of the
// user's statements is read and set there by statements that take no snapshot (SHOW, SET LOCAL):
// the block's first query is still the user's, and SET TRANSACTION may still follow its BEGIN. A path set outside a block and put back
// inside a later one would be undone by that block's rollback. So no scope spans the start of a
// transaction block the program opens: the compile road opens its own inside its transaction and
// ends it before the commit or rollback.
// The path of a scope of the program's work names the session's temporary schema last (pg_temp,
// unless it names it itself): a path without it searches that schema first for relations, and a
// temporary view of the user's named like a catalogue table would be what the program reads.
// A null connection, one without a program path, or an empty path does nothing. Setting the path
// raises what the server says (a lost session, a block in error); putting it back never raises.
class KvProgramPathScope {
public:
    explicit KvProgramPathScope(TkvConnection *Connection);
    enum TRole { ForProgram, ForUser };
    // Path: names quoted as the server reads them, separated by ",".
    KvProgramPathScope(TkvConnection *Connection, const QString &Path, TRole Role = ForProgram);
    ~KvProgramPathScope();
    KvProgramPathScope(const KvProgramPathScope &) = delete;
    KvProgramPathScope &operator=(const KvProgramPathScope &) = delete;
    // Ends the scope now. A session that cannot put the path back keeps the one it has (a block
    // in error is rolled back, and the rollback undoes the path set inside it).
    void End();
    // Sets the path again when the session no longer has it (a transaction block it was set for
    // ended, a rollback undid it); the session's path then is the one put back at the end. For a
    // scope that spans statements of the user's own (COMMIT, ROLLBACK). Raises as the setting does.
    void Renew();
    // Puts the session's path back now and keeps the scope, whose end puts it back again: for a
    // transaction block the user's statements opened after the path was set, whose rollback would
    // undo what is put back inside it. Never raises.
    void PutBack();

private:
    void set(TkvConnection *Connection);
    void restore(TkvConnection *Connection);
    // The transaction block open now is the one the path was set for.
    bool sameBlock(const TkvConnection *Connection) const;

    QPointer<TkvConnection> FConnection;
    QString FPath;          // as given
    QString FShown;         // as the server shows it once set
    QString FBefore;        // the session's path before
    bool FRestore = false;  // FBefore is to be put back (it is not what the scope set)
    QString FOuter;         // the path of the enclosing scopes of the program's work
    bool FLocal = false;    // set for the user's transaction block alone
    bool FSent = false;     // this scope set the path
    bool FCounted = false;  // counted among the connection's scopes of the program's work
    bool FUser = false;     // the path of the user's statements (ForUser)
    quint64 FBlockSession = 0; // for a path set for a block alone: the session and the blocks it
    quint64 FBlockEnds = 0;    // had seen end then, to tell that block from a later one
};

// While it lives, what the program reads on Connection is for a script that writes the objects of
// Schema without their schema, to be run where the session finds that schema first: the program's
// path (KvProgramPathScope) and the path definitions are read under (KvDefinitionPath) are Schema
// alone, so the server names the objects of Schema bare in every expression and definition it
// writes, and those of any other schema with their schema. The session's path and the paths the
// program reads under are put back when it ends. A null connection or an empty schema does nothing.
class KvBareSchemaScope {
public:
    KvBareSchemaScope(TkvConnection *Connection, const QString &Schema);
    ~KvBareSchemaScope();
    KvBareSchemaScope(const KvBareSchemaScope &) = delete;
    KvBareSchemaScope &operator=(const KvBareSchemaScope &) = delete;

private:
    QPointer<TkvConnection> FConnection;
    QVariant FBefore; // the bare schema of an enclosing scope
    std::unique_ptr<KvProgramPathScope> FPath;
};
