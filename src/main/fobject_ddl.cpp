// The connection window's bridge to the definition windows: opening one object in its window,
// writing one object's DDL, and the source backups taken around a compile.
#include "fobject.h"

#include "fmain.h"
#include "fscriptoption.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_funcargs.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Gives the kind word used in messages, in backup folder names and as the OBJECT_TYPE value of the
// script-name look-up. Both schema codes fall back to "SCHEMA" when GetObjectTypeName gives
// nothing; another unnamed code gives an empty string, so callers have to cope with that, as
// notAvailableText does.
QString kindWord(int ObjectType)
{
    const QString name = GetObjectTypeName(static_cast<quint8>(ObjectType));
    return name.isEmpty() && (ObjectType == otSchema || ObjectType == 126) ? QStringLiteral("SCHEMA") : name;
}

// The code a kind registers under: both user codes share the user window, the second schema
// icon the schema window.
int registeredCode(int ObjectType)
{
    // The result serves to look up an opener or writer. The request handed to that window or
    // writer keeps the caller's own code, except for partitions, which OpenObject rewrites itself.
    switch (ObjectType) {
    case otUserName:
        return otUser;
    case 126:
        return otSchema;
    default:
        return ObjectType;
    }
}

// A code without a kind word is shown by its number, so the message still tells which kind was
// asked for.
QString notAvailableText(int ObjectType)
{
    const QString word = kindWord(ObjectType);
    return (word.isEmpty() ? QStringLiteral("種類 %1").arg(ObjectType) : word)
        + QStringLiteral(" の定義ウィンドウはまだ用意されていません。");
}

// One path component made from a name: characters a file name cannot hold are removed and a
// component that would name the folder itself or its parent is refused.
QString safeComponent(const QString &Name)
{
    QString part = CleanFileName(Name);
    part.remove(QChar(0));
    // "." becomes "_" and ".." becomes "__". Dots inside a longer name stay: "a.b" is not touched
    // here. The result can be empty, which SourceBackupFileName handles for the file name.
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        part.replace(QLatin1Char('.'), QLatin1Char('_'));
    return part;
}

} // namespace

// Fills one request from the arguments, adapts it to the kind and hands it to the opener
// registered for that kind. Returns the opener's window, or null when the kind has no opener or
// the opener threw; errors end here as messages and do not reach the caller.
QWidget *TfrmObject::OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                                bool ShowRefObject, int DefTopRecord, quint32 p_intOID, const QString &p_strTblNm)
{
    Q_UNUSED(ShowRefObject);
    TkvObjectRequest r;
    r.ObjectType = ObjectType;
    r.Schema = Schema;
    r.ObjectName = ObjectName;
    r.OpenMode = OpenMode;
    r.DefTopRecord = DefTopRecord;
    r.OID = p_intOID;
    r.TableName = p_strTblNm;
    int code = registeredCode(ObjectType);
    switch (ObjectType) {
    case otTablePartition:
    case otIndexPartition:
        // A partition opens the window of its table or index: the name's part before the first ".".
        code = ObjectType == otTablePartition ? otTable : otIndex;
        // The request changes its kind as well, so the window sees a plain table or index.
        // "orders.orders_2024" gives "orders"; a name without a dot gives an empty one. Top record
        // and table name belonged to the partition and are dropped.
        r.ObjectType = code;
        r.ObjectName = ObjectName.contains(QLatin1Char('.')) ? ObjectName.section(QLatin1Char('.'), 0, 0) : QString();
        r.DefTopRecord = 0;
        r.TableName.clear();
        break;
    case otIndex:
    case otSequence:
    case otSynonym:
    case otRole:
    case otTablespace:
    case otSchema:
    case 126:
    case otUser:
    case otUserName:
        // These kinds open without a table name, even if the caller passed one. For the kinds
        // under default it goes through as given.
        r.TableName.clear();
        break;
    default:
        break;
    }
    // Packages, package bodies and types go to their window without an OID, leaving schema and
    // name to identify them. ObjectScript applies the same rule, so both ways find the same
    // object.
    if (ObjectType == otPackage || ObjectType == otPackageBody || ObjectType == otType)
        r.OID = 0;

    const TkvObjectOpener open = KvObjectOpener(code);
    if (!open) {
        ShowMsg(notAvailableText(ObjectType), MB_ICONWARNING);
        return nullptr;
    }
    if (FMain)
        FMain->setFocus();
    // Handlers are tried from top to bottom, so the two specific ones have to stay above
    // std::exception. Its text is read as UTF-8 because the messages thrown in this code are made
    // with toStdString, which encodes as UTF-8.
    try {
        return open(this, r);
    } catch (const EkvAbort &) {
        // A window for the object is open already and was brought to the front.
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONWARNING);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), MB_ICONWARNING);
    }
    return nullptr;
}

// Builds the request as OpenObject does, but passes it to the kind's script writer and returns the
// DDL as lines. Every refusal is a thrown exception, so an empty result is not used here to signal
// an error. OutputScript turns the exceptions into a return value; saveSource lets them pass.
QStringList TfrmObject::ObjectScript(int ObjectType, const QString &Schema, const QString &ObjectName,
                                     const QString &NewSchema, const QString &NewObjectName, quint32 p_intOID,
                                     const QString &p_strTblNm, const QStringList &ConstraintsApart, bool OwnTable)
{
    // Partitions are refused here, whereas OpenObject sends them to their parent's window. Of the
    // two schema codes 126 is refused and otSchema goes on to the writer look-up.
    if (ObjectType == 126 || ObjectType == otTablePartition || ObjectType == otIndexPartition)
        throw std::runtime_error(QStringLiteral("この種類のオブジェクトのスクリプトは出力されません。").toStdString());
    const TkvScriptWriter write = KvScriptWriter(registeredCode(ObjectType));
    if (!write)
        throw std::runtime_error(notAvailableText(ObjectType).toStdString());
    TkvObjectRequest r;
    r.ObjectType = ObjectType;
    r.Schema = Schema;
    r.ObjectName = ObjectName;
    r.OID = (ObjectType == otPackage || ObjectType == otPackageBody || ObjectType == otType) ? 0 : p_intOID;
    r.TableName = p_strTblNm;
    // Only tables, views and materialized views are written for another schema and name.
    if (ObjectType == otTable || ObjectType == otView || ObjectType == otMView) {
        r.NewSchema = NewSchema;
        r.NewObjectName = NewObjectName;
    }
    // Both fields are set for tables only; for other kinds the arguments are ignored and the
    // request keeps its defaults.
    if (ObjectType == otTable) {
        r.ConstraintsApart = ConstraintsApart;
        r.OwnTable = OwnTable;
    }
    // The definition as the program reads it, whatever search path the user set in the session.
    const KvProgramPathScope path(dbsMain);
    // The path object lives until the function returns, so the writer's own queries run while it
    // is in force. Moving it into a narrower block would end it before the definition is read.
    QStringList lines = write(this, r);
    if (ScriptOption.NullLine)
        RemoveEmptyLines(lines);
    return lines;
}

// Writes one object's DDL to Stream and reports failure by false and the optional Error text; the
// last handler takes whatever the others do not, so no exception leaves the try block. The whole
// text is built before the first byte is written: when the DDL cannot be read, Stream is still
// untouched.
bool TfrmObject::OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName, QIODevice *Stream,
                              const QString &NewSchema, const QString &NewObjectName, quint32 p_intOID,
                              const QString &p_strTblNm, QString *Error)
{
    try {
        const QString text = KvLinesText(ObjectScript(ObjectType, Schema, ObjectName, NewSchema, NewObjectName, p_intOID, p_strTblNm));
        const bool memory = qobject_cast<QBuffer *>(Stream) != nullptr;
        // An in-memory buffer receives UTF-16LE whatever encoding is set, other devices the
        // encoding from GetTextEncoding. Code that reads the buffer back has to decode it as
        // UTF-16LE. OutputGrant makes the same choice.
        const QByteArray bytes = KvEncodeText(text, memory ? TkvTextEncoding(TkvTextEncoding::Utf16LE) : GetTextEncoding(), false);
        // A null stream and a short write both count as failure. write returns -1 on error, which
        // differs from the size too, so one comparison covers both cases.
        if (!Stream || Stream->write(bytes) != bytes.size())
            throw std::runtime_error(QStringLiteral("スクリプトを書き込めません。").toStdString());
        return true;
    } catch (const EkvDBError &e) {
        if (Error)
            *Error = e.text();
    } catch (const std::exception &e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
    } catch (...) {
        if (Error)
            *Error = QStringLiteral("スクリプトを出力できませんでした。");
    }
    return false;
}

// Works out where a backup goes without creating anything: root, schema, kind word, then the file
// name. Table orders of schema app gives app/TABLE/orders.SQL below the root, or
// app/TABLE/orders_00.SQL when numbering is on. The name part may come from a script-name table
// instead of the object name.
QString TfrmObject::SourceBackupFileName(bool After, const QString &Schema, const QString &ObjectName, int ObjectType)
{
    const QString root = KvSourceBackupDir(After);
    const bool renum = After ? Option.SaveAfterSrcRenum : Option.SaveBeforeSrcRenum;
    // Schema, kind and name never climb out of the root folder.
    const QString folder = root + safeComponent(Schema) + QStringLiteral("/") + safeComponent(kindWord(ObjectType));

    QString base = ObjectName;
    const QString database = dbsMain->Param(QStringLiteral("Database"));
    QString nameTable;
    // Entries have the form database=table, and the first one for the connected database wins.
    // With eq > 0 an entry without "=" or with nothing before it is passed over. The split is at
    // the first "=", so a later one stays in the table name.
    for (const QString &entry : ScriptOption.NameTable) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0 && entry.left(eq) == database) {
            nameTable = entry.mid(eq + 1);
            break;
        }
    }
    if (!nameTable.isEmpty()) {
        const QString sql = QStringLiteral(" SELECT SCRIPT_NAME FROM   ") + ScriptNameTableSQL(nameTable)
            + QStringLiteral(" WHERE  OWNER         = :OWNER AND    OBJECT_NAME   = :OBJECT_NAME AND    OBJECT_TYPE   = :OBJECT_TYPE");
        // The three values fill the placeholders in the order they stand in the SQL. If no row is
        // found, or the script name is empty, the object name stays in use. The text is copied
        // into base before the query is closed.
        TkvQuery *q = OpenSQL(sql, {Schema, ObjectName, kindWord(ObjectType)});
        if (!q->IsEmpty() && !q->AsString(0).isEmpty())
            base = q->AsString(0);
        qryExec->Close();
    }
    // Cleaning comes after the look-up, so a script name from the table goes through the same
    // filter as an object name. A name of which nothing remains becomes "_"; otherwise the file
    // would be called just ".SQL".
    base = safeComponent(base);
    if (base.isEmpty())
        base = QStringLiteral("_");

    if (!renum)
        return folder + QStringLiteral("/") + base + QStringLiteral(".SQL");
    // Takes the lowest free number, so a gap left by a deleted file is filled again and the
    // numbers need not follow the order of saving. If 00 to 99 all exist, n leaves the loop as 100
    // and the name ends in "_100.SQL".
    int n = 0;
    for (; n < 100; ++n) {
        if (!QFileInfo::exists(folder + QStringLiteral("/") + base + QStringLiteral("_%1.SQL").arg(n, 2, 10, QLatin1Char('0'))))
            break;
    }
    // arg belongs to the literal alone, not to the joined path, so a "%1" inside a folder or
    // object name is left as it is. The width of 2 turns 7 into "07".
    return folder + QStringLiteral("/") + base + QStringLiteral("_%1.SQL").arg(n, 2, 10, QLatin1Char('0'));
}

namespace {

// Shared body of SaveBeforeSource and SaveAfterSource; After selects the matching set of options
// at each step. Returning normally does not prove that a file was written: the option may be off
// or the dialog cancelled. Failures are thrown.
void saveSource(TfrmObject *form, bool After, const QString &Schema, const QString &ObjectName, int ObjectType,
                quint32 p_intOID, const QString &p_strTblNm)
{
    if (!(After ? Option.SaveAfterSrc : Option.SaveBeforeSrc))
        return;
    QString fileName = form->SourceBackupFileName(After, Schema, ObjectName, ObjectType);
    const QString folder = QFileInfo(fileName).path();
    // mkpath also succeeds when the folder exists already. It runs before the dialog, so the
    // proposed path lies in a real folder; a cancelled dialog leaves that folder behind.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("フォルダ %1 を作成できません。").arg(folder).toStdString());
    if (After ? Option.SaveAfterSrcDialog : Option.SaveBeforeSrcDialog) {
        fileName = QFileDialog::getSaveFileName(frmMain, After ? QStringLiteral("変更後ソースの保存") : QStringLiteral("変更前ソースの保存"),
                                                fileName,
                                                QStringLiteral("SQLファイル(*.sql);;テキストファイル(*.txt);;すべてのファイル(*.*)"));
        // Cancelling skips the backup without an error, so the caller carries on as if the option
        // were off.
        if (fileName.isEmpty())
            return;
    }
    // The DDL first: a backup without it would look like a good one.
    const QStringList lines = form->ObjectScript(ObjectType, Schema, ObjectName, QString(), QString(), p_intOID, p_strTblNm);
    QString text;
    // The heading is an SQL comment closed by its own line break, so the first line of the DDL
    // does not become part of it.
    if (After ? Option.SaveAfterSrcHead : Option.SaveBeforeSrcHead)
        text = QStringLiteral("-- ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
            + (After ? QStringLiteral(" 変更後ソース") : QStringLiteral(" 変更前ソース")) + KvLineBreak();
    text += KvLinesText(lines);
    if (!KvWriteTextFile(fileName, text, GetTextEncoding(), false))
        throw std::runtime_error(QStringLiteral("%1 に書き込めません。").arg(fileName).toStdString());
}

} // namespace

// Has to run before the compile, since the DDL is read from the database at the moment of the
// call. Exceptions pass through to the caller, which can then stop before anything is changed.
void TfrmObject::SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType, quint32 p_intOID,
                                  const QString &p_strTblNm)
{
    saveSource(this, false, Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

void TfrmObject::SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType, quint32 p_intOID,
                                 const QString &p_strTblNm)
{
    saveSource(this, true, Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

// --- Privileges -----------------------------------------------------------------------------------

namespace {

// Separates the entries when an access list is turned into text. The same constant is built into
// the SELECTs and used for the split in OutputGrant, so the two cannot drift apart. It stands
// inside a quoted SQL literal and therefore must not contain a single quote.
const QString kAclSep = QStringLiteral("\r\n");

// All the select builders here return the same seven columns: kind word, schema, name, owner,
// access list as text, its length, OID. OutputGrant joins them with UNION ALL and reads them by
// position, so a change to one has to be made in all. Views come out as 'TABLE' too, because
// PostgreSQL grants on them with ON TABLE. Condition may use the aliases cl, na and au.
QString tableSelect(const QString &Condition, int ServerVersion)
{
    // Partitioned tables (10+) carry privileges like plain ones, materialized views like views,
    // foreign tables (which the list shows as tables) too.
    const QString kinds = ServerVersion >= 100000
        ? QStringLiteral("(cl.relkind = 'r' or cl.relkind = 'v' or cl.relkind = 'm' or cl.relkind = 'p' or cl.relkind = 'f')")
        : QStringLiteral("(cl.relkind = 'r' or cl.relkind = 'v' or cl.relkind = 'm' or cl.relkind = 'f')");
    return QStringLiteral("SELECT 'TABLE' AS cls, na.nspname, cl.relname, au.rolname, array_to_string(cl.relacl, '") + kAclSep
        + QStringLiteral("') AS stracl, array_length(cl.relacl, 1) AS lenacl, NULL::int8 AS oid FROM   pg_class cl"
                         " LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid LEFT JOIN pg_roles au ON cl.relowner = au.oid WHERE  ")
        + kinds + QStringLiteral(" AND    ") + Condition;
}

// Cls is an SQL expression giving the kind word of the row.
QString procSelect(const QString &Cls, const QString &Condition)
{
    // Routines are the rows here that bring a real OID, which OutputGrant needs to fetch the
    // arguments. The cast to int8 matches the NULL::int8 of the other selects in the union.
    return QStringLiteral("SELECT ") + Cls + QStringLiteral(" AS cls, na.nspname, pr.proname, au.rolname, array_to_string(pr.proacl, '") + kAclSep
        + QStringLiteral("') AS stracl, array_length(pr.proacl, 1) AS lenacl, pr.oid::int8 AS oid FROM   pg_proc pr"
                         " LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid LEFT JOIN pg_roles au ON pr.proowner = au.oid WHERE  ")
        + Condition;
}

QString typeSelect(const QString &Condition)
{
    // PostgreSQL keeps a composite row type for every table; requiring relkind 'c' of the joined
    // class leaves those out and keeps the stand-alone composite types. Among base types the
    // category list drops array types ('A'), for example, while user-defined ones ('U') pass. The
    // outer brackets hold the OR branches together, so that Condition applies to each of them.
    return QStringLiteral("SELECT 'TYPE' AS cls, na.nspname, ty.typname, au.rolname, array_to_string(ty.typacl, '") + kAclSep
        + QStringLiteral("') AS stracl, array_length(ty.typacl, 1) AS lenacl, NULL::int8 AS oid FROM   pg_type ty"
                         " LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid LEFT JOIN pg_roles au ON ty.typowner = au.oid"
                         " LEFT JOIN pg_class cl ON ty.typrelid = cl.oid"
                         " WHERE  ((ty.typtype = 'c' AND cl.relkind = 'c') OR ty.typtype IN ('e', 'r')"
                         " OR (ty.typtype = 'b' AND ty.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))"
                         " AND ")
        + Condition;
}

QString sequenceSelect(const QString &Condition)
{
    // The alias cld has no effect on the result: a union takes its column names from its first
    // part, the table select, and the rows are read by position.
    return QStringLiteral("SELECT 'SEQUENCE' AS cls, na.nspname, cl.relname AS cld, au.rolname, array_to_string(cl.relacl, '") + kAclSep
        + QStringLiteral("') AS stracl, array_length(cl.relacl, 1) AS lenacl, NULL::int8 AS oid FROM   pg_class cl"
                         " LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid LEFT JOIN pg_roles au ON cl.relowner = au.oid"
                         " WHERE  cl.relkind = 'S' AND ")
        + Condition;
}

// Ties a letter of an access list to the start of its GRANT statement. Prefix has to end in
// exactly " ON ", since the column grants cut off those four characters to insert the column name.
struct GrantPrivilege {
    QChar Letter;
    const char *Prefix;
};
// Case matters: 'd' is DELETE and 'D' TRUNCATE, 'x' is REFERENCES and 'X' EXECUTE. The order here
// is the order of the statements for one grantee, and a letter without an entry yields no
// statement.
const GrantPrivilege kPrivileges[] = {
    {QLatin1Char('d'), "GRANT DELETE ON "},     {QLatin1Char('X'), "GRANT EXECUTE ON "}, {QLatin1Char('a'), "GRANT INSERT ON "},
    {QLatin1Char('x'), "GRANT REFERENCES ON "}, {QLatin1Char('r'), "GRANT SELECT ON "},  {QLatin1Char('t'), "GRANT TRIGGER ON "},
    {QLatin1Char('D'), "GRANT TRUNCATE ON "},   {QLatin1Char('w'), "GRANT UPDATE ON "},  {QLatin1Char('U'), "GRANT USAGE ON "},
    // PostgreSQL 17 and later: the MAINTAIN privilege of relations.
    {QLatin1Char('m'), "GRANT MAINTAIN ON "},
};

} // namespace

// Writes GRANT statements in one of two ways. With intMode 1 they are those of one object, named
// by Schema and ObjectName or, for a routine, by strOid. Otherwise Schema holds a user name, and
// the grants of that user over all listed objects are written. Rows are collected first, then
// turned into lines, then encoded. Exceptions are not caught here, unlike in OutputScript.
void TfrmObject::OutputGrant(const QString &Schema, const QString &ObjectName, QIODevice *Stream, int intMode,
                             const QString &strObjCls, const QString &strOid)
{
    QString sql;
    QStringList values;
    if (intMode == 1) {
        switch (GetObjectTypeCode(strObjCls)) {
        case otTable:
        case otView:
        case otMView:
            sql = tableSelect(QStringLiteral("na.nspname = :SCHEMA AND cl.relname = :OBJNAME"), ServerVersion);
            break;
        case otProcedure:
        case otFunction:
            // Overloaded routines share schema and name, so the OID picks the one that is meant.
            sql = procSelect(GetObjectTypeCode(strObjCls) == otProcedure ? QStringLiteral("'PROCEDURE'") : QStringLiteral("'FUNCTION'"),
                             QStringLiteral("pr.oid = :FUNCOID"));
            break;
        case otPackage:
        case otPackageBody:
            sql = QStringLiteral(" SELECT 'PACKAGE' AS cls , nsp.nspname , pkg.pkgname , rol.rolname , array_to_string(pkg.pkgacl, '") + kAclSep
                + QStringLiteral("') AS stracl , array_length(pkg.pkgacl, 1) AS lenacl , pkg.oid::int8 AS oid FROM ") + PackageCatalogSQL(DBVer)
                + QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid LEFT JOIN pg_roles     rol ON pkg.pkgowner = rol.oid"
                                 " WHERE 0 = 0 AND nsp.nspname = :SCHEMA AND pkg.pkgname = :OBJNAME");
            break;
        case otType:
            // Types carry privileges from PostgreSQL 9.2 on. On an older server the typacl column
            // does not exist and the query would fail, so nothing is written.
            if (DBVer < 90200)
                return;
            sql = typeSelect(QStringLiteral("na.nspname = :SCHEMA AND ty.typname = :OBJNAME"));
            break;
        case otSequence:
            sql = sequenceSelect(QStringLiteral("na.nspname = :SCHEMA AND cl.relname = :OBJNAME"));
            break;
        default:
            return;
        }
        const int code = GetObjectTypeCode(strObjCls);
        // The values have to match the placeholders of the SQL chosen above: one for a routine,
        // two for the other kinds. Text that is not a number converts to 0, an OID that no routine
        // has.
        if (code == otProcedure || code == otFunction)
            values << QString::number(strOid.toLongLong());
        else
            values << Schema << ObjectName;
    } else {
        // A coarse filter: position also finds "app" inside "app2", and the exact test on the
        // grantee follows when the entries are split. For an object without an access list
        // position gives NULL, so the row stays only if the user is the owner.
        const auto userCond = [](const QString &acl) -> QString {
            return QStringLiteral("(au.rolname = :UNAME OR position(:UNAME in array_to_string(") + acl + QStringLiteral(", '") + kAclSep
                + QStringLiteral("')) > 0 ) AND NOT(na.nspname LIKE 'pg_%') AND na.nspname <> 'information_schema' ");
        };
        QStringList parts{tableSelect(userCond(QStringLiteral("cl.relacl")), ServerVersion),
                          // PostgreSQL's own procedures (11 and later) take their grants as
                          // procedures: GRANT ... ON FUNCTION refuses them.
                          procSelect(ServerVersion >= kvProcedureVersion
                                         ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
                                         : QStringLiteral("'FUNCTION'"),
                                     userCond(QStringLiteral("pr.proacl"))),
                          sequenceSelect(userCond(QStringLiteral("cl.relacl")))};
        if (DBVer >= 90200)
            parts << typeSelect(userCond(QStringLiteral("ty.typacl")));
        sql = QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid FROM ( ") + parts.join(QStringLiteral(" UNION ALL "))
            + QStringLiteral(") acl_tbl ORDER BY 2,3");
        // Every :UNAME is the user's name.
        const int count = sql.count(QStringLiteral(":UNAME"));
        for (int i = 0; i < count; ++i)
            values << Schema;
    }

    struct Row {
        QString cls, schema, name, owner, acl, oid;
        bool noAcl;
    };
    // The rows are copied out and the query closed before any line is made, because the loops
    // below run further queries, among them OpenSQL for the column privileges.
    QList<Row> rows;
    TkvQuery *q = OpenSQL(sql, values);
    for (q->First(); !q->Eof(); q->Next())
        rows << Row{q->AsString(0), q->AsString(1), q->AsString(2), q->AsString(3), q->AsString(4), q->AsString(6), q->Value(5).isNull()};
    qryExec->Close();

    const QString defSchema = dbsMain->Param(QStringLiteral("MetaDefSchema"));
    QStringList lines;
    for (const Row &row : rows) {
        // Owner 0 always writes the schema, 1 leaves it out only for the connection's default
        // schema, and other values leave it out everywhere. With default schema app and Owner 1,
        // app.orders becomes orders while sales.orders keeps its schema.
        const bool bare = ScriptOption.Owner == 1 ? row.schema == defSchema : ScriptOption.Owner != 0;
        const QString name = bare ? KvQuoteName(row.name) : KvQuoteName(row.schema) + QStringLiteral(".") + KvQuoteName(row.name);
        QString object;
        if (row.cls == QLatin1String("PROCEDURE") || row.cls == QLatin1String("FUNCTION")) {
            FncArgArray args;
            // PostgreSQL tells overloaded routines apart by their argument types, so the name
            // alone could be ambiguous in a GRANT. The arguments are read through qryObject2,
            // apart from the query that delivered the rows.
            GetFuncArguments(row.oid.toUInt(), qryObject2, args, DBVer);
            object = row.cls + QStringLiteral(" ") + name + QStringLiteral("(") + FuncArgumentText(args, amfNotOut, defSchema) + QStringLiteral(")");
        } else {
            object = row.cls + QStringLiteral(" ") + name;
        }
        // Adds two list entries, the statement and a line with only ";". The lambda uses object by
        // reference and so speaks of the current row.
        auto grant = [&](const char *prefix, const QString &grantee, bool withGrant) {
            lines << QString::fromLatin1(prefix) + object + QStringLiteral(" TO ") + KvQuoteName(grantee)
                    + (withGrant ? QStringLiteral(" WITH GRANT OPTION") : QString());
            lines << QStringLiteral(";");
        };
        // A procedure holds EXECUTE by default as a function does.
        const bool table = row.cls == QLatin1String("TABLE"),
                   function = row.cls == QLatin1String("FUNCTION") || row.cls == QLatin1String("PROCEDURE"),
                   type = row.cls == QLatin1String("TYPE"), sequence = row.cls == QLatin1String("SEQUENCE");
        if (row.noAcl) {
            // No access list: the object holds its kind's defaults, which the object made from
            // the script holds too (as pg_dump, nothing is written: a GRANT would store a list).
            // The user's own objects name the owner's implied privileges.
            if (intMode == 1 || row.owner != Schema)
                continue;
            // The implied privileges come in the order in which kPrivileges would give them, so an
            // owner's list looks alike with and without a stored access list. A sequence gets
            // SELECT, UPDATE and USAGE.
            if (table)
                grant("GRANT DELETE ON ", Schema, false);
            if (function)
                grant("GRANT EXECUTE ON ", Schema, false);
            if (table) {
                grant("GRANT INSERT ON ", Schema, false);
                grant("GRANT REFERENCES ON ", Schema, false);
            }
            if (table || sequence)
                grant("GRANT SELECT ON ", Schema, false);
            if (table) {
                grant("GRANT TRIGGER ON ", Schema, false);
                grant("GRANT TRUNCATE ON ", Schema, false);
            }
            if (table || sequence)
                grant("GRANT UPDATE ON ", Schema, false);
            // Servers before 17 do not know MAINTAIN and would reject the statement.
            if (table && ServerVersion >= 170000)
                grant("GRANT MAINTAIN ON ", Schema, false);
            if (type || sequence)
                grant("GRANT USAGE ON ", Schema, false);
            continue;
        }
        if (intMode == 1) {
            // The access list stands in place of the defaults: what the owner and PUBLIC hold by
            // default is taken away first, so a privilege revoked here stays revoked where the
            // script runs.
            lines << QStringLiteral("REVOKE ALL ON ") + object + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";");
            lines << QStringLiteral("REVOKE ALL ON ") + object + QStringLiteral(" FROM ") + KvQuoteName(row.owner) << QStringLiteral(";");
        }
        for (const QString &item : row.acl.split(kAclSep, Qt::SkipEmptyParts)) {
            QString grantee, privileges;
            SplitAclItem(item, row.owner, grantee, privileges);
            // Drops what the coarse filter let through: entries of other grantees on the same
            // object, including users whose names merely contain this one.
            if (intMode != 1 && grantee != Schema)
                continue;
            for (const GrantPrivilege &p : kPrivileges) {
                const int at = privileges.indexOf(p.Letter);
                if (at < 0)
                    continue;
                // A "*" right after a letter marks the grant option for that privilege. In "r*w"
                // the r at 0 is followed by "*" and gets WITH GRANT OPTION; the w at 2 is the last
                // character, so the size test ends the check before it reads past the end.
                const bool withGrant = at + 1 < privileges.size() && privileges[at + 1] == QLatin1Char('*');
                grant(p.Prefix, intMode == 1 ? grantee : Schema, withGrant);
            }
        }
    }
    // The privileges a table grants on single columns ("GRANT UPDATE (note) ON TABLE ...").
    for (const Row &row : rows) {
        // Column privileges are stored apart from the table's own list, so rows without an access
        // list are examined here as well. This pass has to follow the first one: in PostgreSQL,
        // REVOKE ALL on a table also takes away the privileges on its columns and would undo these
        // grants.
        if (intMode != 1 || row.cls != QLatin1String("TABLE"))
            continue;
        const bool bare = ScriptOption.Owner == 1 ? row.schema == defSchema : ScriptOption.Owner != 0;
        const QString object = QStringLiteral("TABLE ") + (bare ? KvQuoteName(row.name) : KvQuoteName(row.schema) + QStringLiteral(".") + KvQuoteName(row.name));
        // attnum > 0 leaves out the system columns, and dropped columns remain in pg_attribute, so
        // they are excluded by name of the flag. The names come from the row, not from the
        // arguments.
        TkvQuery *c = OpenSQL(QStringLiteral("SELECT A.attname, array_to_string(A.attacl, '") + kAclSep +
                                  QStringLiteral("') FROM pg_attribute A JOIN pg_class C ON C.oid = A.attrelid JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                 "WHERE N.nspname = :SCHEMA AND C.relname = :OBJNAME AND A.attnum > 0 AND NOT A.attisdropped "
                                                 "AND A.attacl IS NOT NULL ORDER BY A.attnum"),
                              {row.schema, row.name});
        QList<std::pair<QString, QString>> columns;
        for (c->First(); !c->Eof(); c->Next())
            columns << std::make_pair(c->AsString(0), c->AsString(1));
        qryExec->Close();
        for (const auto &[column, acl] : columns)
            for (const QString &item : acl.split(kAclSep, Qt::SkipEmptyParts)) {
                QString grantee, privileges;
                SplitAclItem(item, row.owner, grantee, privileges);
                for (const GrantPrivilege &p : kPrivileges) {
                    const int at = privileges.indexOf(p.Letter);
                    if (at < 0)
                        continue;
                    QString prefix = QString::fromLatin1(p.Prefix);
                    // "GRANT UPDATE ON " becomes "GRANT UPDATE", to which the column in brackets
                    // and a new " ON " are added.
                    prefix.chop(4); // " ON "
                    lines << prefix + QStringLiteral(" (") + KvQuoteName(column) + QStringLiteral(") ON ") + object + QStringLiteral(" TO ") +
                                 KvQuoteName(grantee) + (at + 1 < privileges.size() && privileges[at + 1] == QLatin1Char('*') ? QStringLiteral(" WITH GRANT OPTION") : QString());
                    lines << QStringLiteral(";");
                }
            }
    }
    const QString text = KvLinesText(lines);
    const bool memory = qobject_cast<QBuffer *>(Stream) != nullptr;
    const QByteArray bytes = KvEncodeText(text, memory ? TkvTextEncoding(TkvTextEncoding::Utf16LE) : GetTextEncoding(), false);
    if (Stream)
        Stream->write(bytes);
}
