// The connection window: one database session and that session's object browser. It owns the
// connection, knows the server's version, runs statements and short queries for the windows it
// owns, and keeps the global object clipboard.
#pragma once

#include "kvdb.h"
#include "kvforms.h"
#include "kvobjhost.h"
#include "kvsub_types.h"

#include <QHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <QToolButton>
class QAction;
class QLabel;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QIODevice;
class QMenu;
class TfrmMain;
class TkvComboBox;
class TkvListView;

class TfrmObject;

// One entry of the object clipboard shared by all connection windows.
struct TCopyObjectList {
    QString Schema;
    QString ObjectName;
    int ObjectType = 0;
    quint32 ObjectOID = 0;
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

class TfrmObject : public QWidget, public IkvConnectionWindow, public TkvObjectListHost {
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
    // Logs the window's session on again with the settings it was opened with, after the server
    // ended it; the window, its tree and what other windows hold stay as they are. Raises
    // EkvDBError when the server still cannot be reached.
    void Reconnect();

    // Statement services, all through the one statement query qryExec. Inside an open transaction
    // every statement but transaction control, and every look-up, runs under a savepoint: a
    // failure (or Escape) leaves the transaction usable.
    void ExecuteSQL(const QString &SQLText);
    // ExecuteSQL for a text the user wrote: under the session's path as the user shaped it.
    void ExecuteUserSQL(const QString &SQLText) override;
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
    // The server's own names (pg_type.typname) of the built-in types GetDataType lists by their
    // display names (int4 for integer, timestamptz for timestamp with time zone), and int.
    void GetDataTypeNames(QStringList &ListData);
    QString VerStr(int Version, const QString &S1, const QString &S2) const;

    // What the child windows ask of their owner.
    TkvConnection *OwnerConnection() const override { return dbsMain; }
    int OwnerDBVer() const override { return DBVer; }
    bool OwnerPostgresPlus() const override { return g_bPostgresPlus; }
    QWidget *ConnectionWidget() override { return this; }
    // Object tree and object list (the left and right panes of the window).
    QToolBar *tolTree = nullptr;
    QToolButton *btnTree1 = nullptr, *btnTree2 = nullptr, *btnLevel0 = nullptr, *btnLevel1 = nullptr;
    TkvComboBox *cmbTree = nullptr;
    QWidget *pnlTree = nullptr;
    QSplitter *spl1 = nullptr;
    QTreeWidget *lstTree = nullptr;
    QWidget *pnlFind = nullptr;
    TkvComboBox *cmbFind = nullptr;
    QToolButton *btnWhere = nullptr;
    TkvListView *lstObject = nullptr;

    // Rebuilds the whole tree from the catalogue and the settings.
    void ShowTree();
    // Reads the tree again (schemas made or dropped meanwhile, by this program or another
    // session) keeping the node the user stands on and the opened nodes where they still exist.
    // The list is not read: the caller reads it (the reload message does).
    void RefreshTree();
    // The list settings of the options: the search panel (Find) and whole-row selection
    // (RowSelect).
    void ApplyListOptions();
    // Rebuilds the object list for the selected tree node; IsGrep ignores the name filter.
    void ShowObject(bool IsGrep);
    // Tool-bar handlers of the tree.
    void btnTreeClick();
    void btnLevel0Click();
    void btnLevel1Click();
    void cmbTreeChange();
    // The tree's (delayed) change event: fills the list for the selected node.
    void lstTreeChange();
    // The logon schema: "MetaDefSchema", a schema of the catalogue as it is named there.
    QString LogonSchema() const;
    // The saved schema choice of this database ("OBJECTTREE\" + database, value "Schema").
    QStringList SavedSchemaChoice() const;
    // Level of a tree node: 0 the database, 1 and 2 below it.
    static int NodeLevel(const QTreeWidgetItem *Node);
    // Sub-item Index of a list row (0 = the column after the caption), also past the visible
    // columns: the rows keep schema, kind, oid, table and signature at fixed positions.
    static QString SubItem(const QTreeWidgetItem *Row, int Index);
    // A list row as the report, work-space and user-command routines read it: caption, object
    // type code and every sub item.
    static TkvObjectRow ObjectRow(const QTreeWidgetItem *Row);

    // The status text that counts the rows of the list (and the selected ones); empty while
    // the window has never filled its list. A list whose reading was stopped says so.
    QString ObjectCountText() const;
    int ObjectCount() const;
    int SelectedCount() const;
    // Whether the last filling was stopped by Escape before the last row.
    bool ListIncomplete() const { return FListIncomplete; }
    // Where the last filling of the list spent its time, in ms from its start: the old rows out
    // and the columns set up, the type names read, the statement sent with its first rows, every
    // row read and made, the rows sorted and shown (the end). Waited: the part of it spent
    // waiting for the server's answers, when a measurement has the data layer keep its counters
    // (KvDbStats), else 0. For measurements; reading the clocks costs next to nothing.
    struct TkvFillSteps {
        double Prepared = 0, TypeNames = 0, Opened = 0, Read = 0, Done = 0, Waited = 0;
    };
    TkvFillSteps LastFillSteps() const { return FFillSteps; }
    // How often the rows read so far are shown while a list is read (the option Progress), in
    // ms; a test makes it 0 to have a short list shown while it is read.
    static inline int ProgressInterval = 100;
    // Kind of the list shown and the key word of its column widths.
    QString ViewType() const { return FViewType; }
    // Sorts the list by its current sort column and direction.
    void SortList();
    // The object list in the report style (the columns) or the list style (names and icons).
    void SetListStyle(bool Report);

    // Runs a tree or list command of the window; a database error is shown, not thrown on.
    void RunListCommand(const std::function<void()> &Command);
    // Definition windows and object DDL, dispatched on the object type code through the kinds
    // that the definition windows register (kvcommands.h).
    // Opens the object's definition window; null when it could not be opened (a window that is
    // open already is brought to the front). A kind without a window says so in a message.
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, quint32 p_intOID, const QString &p_strTblNm);
    // Appends the object's DDL to Stream (UTF-16 LE without byte-order mark into a QBuffer,
    // otherwise the options' encoding; empty lines left out with the script option NullLine).
    // Never raises: false when no DDL could be written, with the reason in Error.
    bool OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName, QIODevice *Stream,
                      const QString &NewSchema, const QString &NewObjectName, quint32 p_intOID,
                      const QString &p_strTblNm, QString *Error = nullptr);
    // The object's DDL lines; raises when they cannot be produced. ConstraintsApart: a table's
    // constraints that the caller writes on their own; OwnTable: a table written as one of its
    // own, without its parents (TkvObjectRequest).
    QStringList ObjectScript(int ObjectType, const QString &Schema, const QString &ObjectName,
                             const QString &NewSchema, const QString &NewObjectName, quint32 p_intOID,
                             const QString &p_strTblNm, const QStringList &ConstraintsApart = {}, bool OwnTable = false);
    // Appends GRANT statements (each followed by a ";" line) rebuilt from the catalogue's access
    // lists. intMode 1: the one object Schema.ObjectName of kind strObjCls ("TABLE", "FUNCTION" ...;
    // strOid the routine's oid); any other mode: every object owned by or granted to the user
    // named in Schema. Statement errors propagate.
    void OutputGrant(const QString &Schema, const QString &ObjectName, QIODevice *Stream, int intMode,
                     const QString &strObjCls, const QString &strOid);
    // Source backups before and after a compile (options SaveBeforeSrc..., SaveAfterSrc...).
    // Raise when the backup is asked for and cannot be written.
    void SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType, quint32 p_intOID,
                          const QString &p_strTblNm);
    void SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType, quint32 p_intOID,
                         const QString &p_strTblNm);
    // The file a backup goes to (no dialog, no writing); empty when none is written.
    QString SourceBackupFileName(bool After, const QString &Schema, const QString &ObjectName, int ObjectType);

    // The object list as the report, print and user-command routines walk it.
    QList<int> SelectedRows() const override;
    TkvObjectRow Row(int Index) const override;
    void Deselect(int Index) override;
    void MakeVisible(int Index) override;
    QStringList ColumnCaptions() const override;
    TkvConnection *Connection() override { return dbsMain; }
    void OpenSQLWindow(const QString &SQL) override;
    QStringList ObjectDDL(const TkvObjectRow &Row) override;
    void DetachListHandler() override;
    void AttachListHandler() override;
    void SetLoopMessage(int Done, int Total) override;
    void SetDefMessage() override;
    bool EscapePressed() override;

    // The window's task-bar button.
    QToolButton *TaskButton() const { return FTaskButton; }

    // Activation: selects this window's own session in the main window's combo.
    void FormActivate();

    // Object commands of the list and the tree (fobject_actions.cpp).
    QMenu *mnuObject = nullptr;   // "オブジェクトリスト(&O)", also the list's context menu
    QMenu *mnuNew1 = nullptr;     // "新規作成(&N)"
    QMenu *mnuReport = nullptr;   // "レポート出力(&X)", a copy of the main window's report menu
    QMenu *mnuCommand = nullptr;  // "ユーザー定義コマンド(&U)", a copy of its command menu
    QMenu *popTree = nullptr;
    QTreeWidgetItem *FRSelected = nullptr; // the tree node the tree's popup acts on
    // An object command by its name ("actOpen", "actNewTable" ...); null when there is none.
    QAction *ObjectAction(const QString &Name) const;
    // The enabling rules of the list's commands.
    void mnuObjectClick();
    // The tree popup's visibility rules for the node FRSelected.
    void popTreePopup();
    // The shortcuts of the main window's carriers onto this window's commands.
    void SetShortCut();
    // The copies of the main window's user-command and report menus.
    void SetCommandList();
    void SetReportList();
    // The commands (see the actions of the same names).
    void OpenSelected(TOpenMode Mode, int DefTopRecord = 0);
    void actOpenDataTopExecute();
    void actExecExecute();
    void actCrossExecute();
    void actNewExecute(int ObjectType);
    void actAddWorkSpaceExecute();
    void actGrepExecute();
    void actScriptExecute();
    void actCopyExecute();
    void actPasteExecute();
    void actDeleteExecute();
    void actRenameExecute();
    void actAnalyzeExecute();
    void actPrintExecute();
    void actIndexFragmentExecute();
    void actSynonymExecute();
    void actExportExecute(bool Load);
    void actDBExportExecute();
    void actLogonExecute();
    // Whether a list caption is being edited (rename).
    bool CaptionEditing() const;
    // Whether the first selected row's object may be renamed now (what F2 and 名前の変更 start).
    bool CanRenameSelected() const;
    // The schema a paste creates its copies in, from the tree's selected node.
    QString PasteTargetSchema() const;

Q_SIGNALS:
    // The window's session was logged on again after its loss (Reconnect): what other windows
    // read from the old session is read again.
    void reconnected();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QTreeWidgetItem *firstSelectedRow() const;
    void connectSession(const QString &Host, const QString &Port, const QString &SID, QString Schema,
                        const QString &UserID, const QString &Password);
    void registerWindow();
    bool FormCloseQuery();
    void FormClose();
    void LoadWindowSettings();
    void SaveWindowSettings();
    void TaskButtonClick();
    void listToStrings(TkvQuery *q, QStringList &ListData);
    void buildObjectPanes();
    void buildObjectCommands();
    void objectLoop(bool ScrollIntoView, const std::function<void(QTreeWidgetItem *Row)> &Act);
    void lstObjectEdited(QTreeWidgetItem *Row, int Column);
    void setupTreeAndList();
    void saveColumnWidths();
    void lstObjectChange();
    void loadTypeNames(const QString &SchemaCondition);
    QString argumentTypes(const QString &Value, bool Quote);
    // The server ended the session: say so in the status bar and offer to log on again once
    // no dialog is open any more.
    void connectionLostNoted();
    void offerReconnect();

    QPointer<TfrmMain> FMain;
    QPointer<QToolButton> FTaskButton;
    QString FViewType;
    bool FClosed = false;
    bool FListFilled = false;
    bool FFilling = false;
    TkvFillSteps FFillSteps;
    bool FListIncomplete = false;
    bool FListUnread = false;      // the last filling failed before its rows were read
    bool FReconnectOffered = false; // the offer to log on again is pending
    QElapsedTimer FLossNoted;
    QTimer *FTreeChangeTimer = nullptr;
    bool FTreeChangeAttached = true;
    // Type-name lookup of the routine lists: oid -> (type name, schema).
    QHash<quint32, QPair<QString, QString>> FTypeNames;
    QStringList FArgOids; // the oid lines of the row's argument types, for its signature
    QHash<QString, QAction *> FObjectActions;
    QList<QAction *> FObjectActionOrder; // the same, in the order they were made: keys match in this order
    QTreeWidgetItem *FEditRow = nullptr; // the row whose caption is being edited (rename)
    QString FEditOld;
};
