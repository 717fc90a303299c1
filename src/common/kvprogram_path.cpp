#include "kvprogram_path.h"

#include "kvdb.h"
#include "kvdb_blocks.h"
#include "kvdb_savepoint.h"
#include "kvsub_quote.h"

#include <memory>

namespace {
// Dynamic properties of the connection (they go with it): how many scopes of the program's work
// are open on it, and the path the innermost of them set.
const char *const kPathScopes = "kvProgramPathScopes";
const char *const kPathCurrent = "kvProgramPathCurrent";
// The schema a script being written names bare, quoted as the server reads it (KvBareSchemaScope).
const char *const kBarePath = "kvBareSchemaPath";

// A string literal that reads the same whatever the session's standard_conforming_strings.
QString literal(const QString &Text)
{
    QString inner = Text;
    inner.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("E'") + inner + QLatin1Char('\'');
}

// Runs one statement of the scope's own, which names pg_catalog itself and reads or sets the
// session's path as it stands: one round trip, its row read whole.
QStringList row(TkvConnection *Connection, const QString &Sql)
{
    TkvQuery q;
    q.SetConnection(Connection);
    q.SetUserText(true);
    q.SetParamCreate(false);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    q.SetSQL(Sql);
    q.Open();
    QStringList values;
    for (int i = 0; i < q.FieldCount(); ++i)
        values << q.AsString(i);
    q.Close();
    return values;
}

// The names of a path as the server reads them: a quoted one as written inside its quotes,
// another folded to lower case.
QStringList pathNames(const QString &Path)
{
    QStringList names;
    QString name;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < Path.size(); ++i) {
        const QChar c = Path[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < Path.size() && Path[i + 1] == QLatin1Char('"'))
                name += Path[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                name += c;
        } else if (c == QLatin1Char('"')) {
            quoted = any = true;
        } else if (c == QLatin1Char(',')) {
            names << name;
            name.clear();
            any = false;
        } else if (!c.isSpace()) {
            name += c.unicode() < 0x80 ? c.toLower() : c;
            any = true;
        }
    }
    if (any || !names.isEmpty())
        names << name;
    return names;
}

// SET LOCAL of the path as current_setting shows it: each name of the list as the server reads
// it, as a literal. It takes no snapshot, where set_config's SELECT would.
QString setLocalSql(const QString &Path)
{
    QStringList literals;
    for (const QString &n : pathNames(Path))
        literals << literal(n);
    return QStringLiteral("SET LOCAL search_path TO ") + (literals.isEmpty() ? QStringLiteral("''") : literals.join(QStringLiteral(", ")));
}

// The session's path as it stands, by a statement that takes no snapshot.
QString shownPath(TkvConnection *Connection)
{
    return row(Connection, QStringLiteral("SHOW search_path")).value(0);
}

QString setSql(const QString &Path, bool Local, bool WithCurrent)
{
    return (WithCurrent ? QStringLiteral("SELECT pg_catalog.current_setting('search_path'), ") : QStringLiteral("SELECT "))
           + QStringLiteral("pg_catalog.set_config('search_path', ") + literal(Path)
           + (Local ? QStringLiteral(", true)") : QStringLiteral(", false)"));
}

// The path of the program's own work: the session's temporary schema, which a path that does not
// name it searches first for relations (ahead of pg_catalog), comes last. A temporary view the
// user named like a table of the catalogue (pg_class) would else be what every read of the
// program's finds.
QString programPath(const QString &Path)
{
    if (Path.isEmpty() || pathNames(Path).contains(QLatin1String("pg_temp")))
        return Path;
    return Path + QStringLiteral(", pg_temp");
}
} // namespace

QString KvProgramPath(const TkvConnection *Connection)
{
    if (!Connection)
        return QString();
    const QString schema = Connection->Param(QStringLiteral("MetaDefSchema"));
    // Quoted as the server writes it (as SET writes the path it is given): a session whose path is
    // the logon schema already has nothing put back.
    return schema.isEmpty() ? Connection->Param(QStringLiteral("MetaDefPath")) : KvServerQuoted(schema);
}

bool KvBareNameReaches(TkvConnection *Connection, const QString &Bare, const QString &Qualified)
{
    if (!Connection || !Connection->Connected())
        return false;
    try {
        // A name the server cannot read fails: the user's open transaction stays usable.
        TkvSavepoint guard(Connection);
        const bool same = row(Connection, QStringLiteral("SELECT COALESCE(pg_catalog.to_regclass(%1) OPERATOR(pg_catalog.=) "
                                                         "pg_catalog.to_regclass(%2), false)")
                                              .arg(literal(Bare), literal(Qualified)))
                              .value(0) == QLatin1String("t");
        guard.End();
        return same;
    } catch (const EkvDBError &) {
        return false;
    }
}

QString KvSessionSchema(TkvConnection *Connection)
{
    if (!Connection || !Connection->Connected())
        return QString();
    try {
        return row(Connection, QStringLiteral("SELECT pg_catalog.current_schema()")).value(0);
    } catch (const EkvDBError &) {
        return QString();
    }
}

void KvInstallProgramPathHooks()
{
    TkvProgramPathHooks hooks;
    hooks.Needed = [](const TkvConnection *c) {
        return c->property(kPathScopes).toInt() == 0 && !KvProgramPath(c).isEmpty();
    };
    hooks.Open = [](TkvConnection *c) -> std::shared_ptr<void> {
        if (c->property(kPathScopes).toInt() > 0 || !c->Connected() || KvProgramPath(c).isEmpty())
            return nullptr;
        return std::make_shared<KvProgramPathScope>(c);
    };
    KvSetProgramPathHooks(std::move(hooks));
}

QString KvDefinitionPath(const TkvConnection *Connection)
{
    const QString bare = Connection ? Connection->property(kBarePath).toString() : QString();
    return bare.isEmpty() ? QStringLiteral("pg_catalog") : bare;
}

bool KvSchemaWrittenBare(const TkvConnection *Connection, const QString &Schema)
{
    const QString bare = Connection ? Connection->property(kBarePath).toString() : QString();
    return !bare.isEmpty() && !Schema.isEmpty() && bare == KvServerQuoted(Schema);
}

namespace {
// The path of the program's own reads: the written schema inside a KvBareSchemaScope.
QString readPath(const TkvConnection *Connection)
{
    const QString bare = Connection ? Connection->property(kBarePath).toString() : QString();
    return bare.isEmpty() ? KvProgramPath(Connection) : bare;
}
} // namespace

KvProgramPathScope::KvProgramPathScope(TkvConnection *Connection) : KvProgramPathScope(Connection, readPath(Connection))
{
}

KvProgramPathScope::KvProgramPathScope(TkvConnection *Connection, const QString &Path, TRole Role)
    : FPath(Role == ForUser ? Path : programPath(Path))
{
    if (!Connection || !Connection->Connected() || Path.isEmpty())
        return;
    if (Role == ForUser) {
        FUser = true;
        set(Connection);
        FConnection = Connection;
        return;
    }
    const int open = Connection->property(kPathScopes).toInt();
    FOuter = open > 0 ? Connection->property(kPathCurrent).toString() : QString();
    // The enclosing scope's path is this one's: nothing to set.
    if (open == 0 || FOuter != FPath)
        set(Connection);
    Connection->setProperty(kPathScopes, open + 1);
    Connection->setProperty(kPathCurrent, FPath);
    FCounted = true;
    FConnection = Connection;
}

void KvProgramPathScope::set(TkvConnection *Connection)
{
    // Inside the user's transaction block the path is set for that transaction alone (as SET
    // LOCAL does) and put back the same way: the block's COMMIT or ROLLBACK then leaves the session
    // with exactly the path it would have had without the program's work, whether the user set
    // theirs for the session before the block, inside it, or for the transaction only. A path set
    // for the session and put back inside a block would turn a transaction's own path into the
    // session's. Outside a block (the program's reading transaction included, whose commit must
    // not take the path away while the scope lives) it is the session's.
    // The session is first made ready for the statement (a result still streaming is read to its
    // end, as the statement's own run would do): until then the server tells no block's state.
    const QString probe = setSql(FPath, false, true);
    Connection->ReadyForStatement(probe);
    const bool local = Connection->InTransaction();
    QString before;
    if (local && FUser) {
        // The user's block may not have taken its snapshot yet: nothing here takes it.
        before = shownPath(Connection);
        Connection->ExecUserText(setLocalSql(FPath));
        FShown = shownPath(Connection);
    } else {
        const QStringList values = row(Connection, setSql(FPath, local, true));
        before = values.value(0);
        FShown = values.value(1);
    }
    if (local) {
        FBlockSession = Connection->Session();
        FBlockEnds = KvBlocksEnded(Connection);
    }
    // Compared with the server's own spelling of what was set: a path written otherwise (quotes
    // no name needs) is the session's own all the same, and goes back as it was written.
    FRestore = before != FShown;
    FBefore = before;
    FLocal = local;
    FSent = true;
}

KvProgramPathScope::~KvProgramPathScope()
{
    End();
}

void KvProgramPathScope::Renew()
{
    if (!FConnection || !FSent)
        return;
    TkvConnection *c = FConnection;
    if (shownPath(c) == FShown)
        return;
    // What the session has now is what the user's statements left: it is what goes back.
    set(c);
}

void KvProgramPathScope::End()
{
    if (!FConnection)
        return;
    TkvConnection *c = FConnection;
    FConnection = nullptr;
    if (FCounted) {
        const int open = c->property(kPathScopes).toInt() - 1;
        c->setProperty(kPathScopes, qMax(open, 0));
        c->setProperty(kPathCurrent, open > 0 ? QVariant(FOuter) : QVariant());
    }
    restore(c);
}

void KvProgramPathScope::PutBack()
{
    if (FConnection)
        restore(FConnection);
}

bool KvProgramPathScope::sameBlock(const TkvConnection *c) const
{
    return c->Session() == FBlockSession && KvBlocksEnded(c) == FBlockEnds;
}

void KvProgramPathScope::restore(TkvConnection *c)
{
    if (!FSent || !FRestore || !c->Connected())
        return;
    try {
        const QString sql = setSql(FBefore, FLocal, false);
        c->ReadyForStatement(sql);
        // A path set for a block that has ended since went with it (a block open now may be a
        // later one, the user's, which is left alone).
        if (FLocal && (!c->InTransaction() || !sameBlock(c)))
            return;
        if (FLocal && FUser) {
            if (shownPath(c) == FShown)
                c->ExecUserText(setLocalSql(FBefore));
            return;
        }
        if (FLocal) {
            // One the user's own statements set since for their block (SET LOCAL) is theirs for
            // the rest of it, whose end takes it away as it does the one set here.
            row(c, QStringLiteral("SELECT CASE WHEN pg_catalog.current_setting('search_path') OPERATOR(pg_catalog.=) %1 "
                                  "THEN pg_catalog.set_config('search_path', %2, true) END")
                       .arg(literal(FShown), literal(FBefore)));
            return;
        }
        row(c, sql);
    } catch (const EkvDBError &) {
        // The session cannot run it (lost, or its block is in error and goes back with the path
        // set inside it); the failure that stopped the work is the one the user hears of.
    }
}

KvBareSchemaScope::KvBareSchemaScope(TkvConnection *Connection, const QString &Schema)
{
    if (!Connection || Schema.isEmpty())
        return;
    FConnection = Connection;
    FBefore = Connection->property(kBarePath);
    Connection->setProperty(kBarePath, KvServerQuoted(Schema));
    try {
        FPath = std::make_unique<KvProgramPathScope>(Connection);
    } catch (...) {
        Connection->setProperty(kBarePath, FBefore);
        throw;
    }
}

KvBareSchemaScope::~KvBareSchemaScope()
{
    FPath.reset();
    if (FConnection)
        FConnection->setProperty(kBarePath, FBefore);
}
