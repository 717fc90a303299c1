// The connection window: one database session and that session's object browser. It owns the
// connection, knows the server's version, runs statements and short queries for the windows it
// owns, and keeps the global object clipboard.
#pragma once

#include "kvdb.h"
#include "kvsub_types.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QIODevice;
class TfrmMain;

class TfrmObject;

// One entry of the object clipboard shared by all connection windows.
struct TCopyObjectList {
    QString Schema;
    QString ObjectName;
    int ObjectType = 0;
    int ObjectOID = 0;
    QString ObjectTable;
    QString ArgTypes;               // argument types of a routine or aggregate
    QPointer<TfrmObject> Source;    // the connection window the object was copied from
};
// Filled by the copy command of any connection window, read by the paste command of any of them,
// emptied when it is refilled, when any connection window closes and at program end.
extern std::vector<TCopyObjectList> CopyObjectList;

// The version token of a "SELECT version()" text ("PostgreSQL 9.6beta1 on ..." gives "9.6.0"),
// and whether the text names Linux.
QString ParseServerVersion(const QString &VersionText, bool *LinuxVer = nullptr);
// major * 10000 + minor * 100 + patch of a version token; 999999 when it has not three numbers.
int VersionNumber(const QString &Token);

class TfrmObject : public QWidget {
    Q_OBJECT
public:
    // Opens the session and registers the window with the main window. Raises EkvDBError when the
    // connection, "BEGIN" or the schema list fails (the window does not come into being);
    // after a connection time-out it says so and raises EkvAbort.
    TfrmObject(TfrmMain *AOwner, const QString &Host, const QString &Port, const QString &SID,
               const QString &Schema, const QString &UserID, const QString &Password);
    ~TfrmObject() override;

    TkvConnection *dbsMain = nullptr;
    TkvQuery *qryExec = nullptr;
    TkvQuery *qryObject = nullptr;
    TkvQuery *qryObject2 = nullptr;

    bool g_Linux_Ver = false;
    QString g_TreeDispState = QStringLiteral("%");
    QPointer<QWidget> FieldWindow;
    bool DBAMODE = false;
    int MYSID = 0;
    QString DBName;
    int DBVer = 0;          // major*10000 + minor*100 + patch; 999999 for a two-part version
    int ServerVersion = 0;  // the server's real version number (150004 for 15.4)
    bool g_bPostgresPlus = false;
    int Disp = 0;           // schema filter of the tree: 0 all, 1 logon schema, 2 chosen schemas

    // The connection key: user " @ " database "/" server ":" port.
    QString ConnectionKey() const;
    QString Schema() const;

    // Schema names for the tree (ObjList: temporary schemas folded into "pg_temp" and
    // "pg_toast_temp") or for schema pickers.
    void GetSchemaInfo(QStringList &ListData, bool ObjList);
    // The backend process id of the session; -1 when the statement fails (the error is shown).
    int GetMySID();

    // Statement services, all through the one statement query qryExec.
    void ExecuteSQL(const QString &SQLText);
    // Statements separated by lines holding only ";". With IgnoreError every statement is tried;
    // FailedStatements (when given) receives the numbers (1-based) and texts of those that failed.
    void ExecuteSQL(const QStringList &SQLText, bool IgnoreError, QStringList *FailedStatements = nullptr);
    TkvQuery *OpenSQL(const QString &SQLText);
    TkvQuery *OpenSQL(const QString &SQLText, const QStringList &Values);
    void GetUser(QStringList &ListData, bool AddPublic);
    void GetRole(QStringList &ListData);
    void GetTBS(QStringList &ListData);
    void GetDBLink(QStringList &ListData);
    void GetObject(QStringList &ListData, const QString &Schema, const QString &ObjectType);
    void GetDataType(QStringList &ListData, int ObjType);
    QString VerStr(int Version, const QString &S1, const QString &S2) const;

    // Definition windows and object DDL, dispatched on the object type code through the kinds
    // that the definition windows register (kvcommands.h).
    // Opens the object's definition window; null when it could not be opened (a window that is
    // open already is brought to the front). A kind without a window says so in a message.
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, int p_intOID, const QString &p_strTblNm);
    // Appends the object's DDL to Stream (UTF-16 LE without byte-order mark into a QBuffer,
    // otherwise the options' encoding; empty lines left out with the script option NullLine).
    // Never raises: false when no DDL could be written, with the reason in Error.
    bool OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName, QIODevice *Stream,
                      const QString &NewSchema, const QString &NewObjectName, int p_intOID,
                      const QString &p_strTblNm, QString *Error = nullptr);
    // The object's DDL lines; raises when they cannot be produced.
    QStringList ObjectScript(int ObjectType, const QString &Schema, const QString &ObjectName,
                             const QString &NewSchema, const QString &NewObjectName, int p_intOID,
                             const QString &p_strTblNm);
    // Appends GRANT statements (each followed by a ";" line) rebuilt from the catalogue's access
    // lists. intMode 1: the one object Schema.ObjectName of kind strObjCls ("TABLE", "FUNCTION" ...;
    // strOid the routine's oid); any other mode: every object owned by or granted to the user
    // named in Schema. Statement errors propagate.
    void OutputGrant(const QString &Schema, const QString &ObjectName, QIODevice *Stream, int intMode,
                     const QString &strObjCls, const QString &strOid);
    // Source backups before and after a compile (options SaveBeforeSrc..., SaveAfterSrc...).
    // Raise when the backup is asked for and cannot be written.
    void SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType, int p_intOID,
                          const QString &p_strTblNm);
    void SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType, int p_intOID,
                         const QString &p_strTblNm);
    // The file a backup goes to (no dialog, no writing); empty when none is written.
    QString SourceBackupFileName(bool After, const QString &Schema, const QString &ObjectName, int ObjectType);

    // The window's task-bar button.
    QAction *TaskButton() const { return FTaskButton; }

    // Activation: selects this window's own session in the main window's combo.
    void FormActivate();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void connectSession(const QString &Host, const QString &Port, const QString &SID, QString Schema,
                        const QString &UserID, const QString &Password);
    void registerWindow();
    bool FormCloseQuery();
    void FormClose();
    void LoadWindowSettings();
    void SaveWindowSettings();
    void TaskButtonClick();
    void listToStrings(TkvQuery *q, QStringList &ListData);

    QPointer<TfrmMain> FMain;
    QAction *FTaskButton = nullptr;
    QString FViewType;
    bool FClosed = false;
};
