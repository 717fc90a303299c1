#include "fobject.h"
#include "kvsub_layout.h"

#include "fmain.h"
#include "fobject_schema.h"
#include "kvevents.h"
#include "kvimages.h"
#include "kvprogram_path.h"
#include "kvsub_catalogsql.h"
#include "kvsub_codeassist.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_typetext.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "kvdb_savepoint.h"

#include <QToolButton>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>
#include <climits>
#include <optional>

std::vector<TCopyObjectList> CopyObjectList;

namespace {

const char *const kGuiObjectKey = "\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT";
const char *const kObjectTreeKey = "\\Software\\Marlowen\\KVP2R\\OBJECTTREE\\";

// Restores the main window's status text however the connect sequence ends.
struct StatusRestore {
    ~StatusRestore()
    {
        if (frmMain)
            frmMain->SetDefMessage();
    }
};

// Decides the logon schema of a new session (Given when the database has it, see
// KvChooseLogonSchema) into "MetaDefSchema" and makes it the search path. Runs before any
// transaction of the session begins, so that no ROLLBACK of the user's undoes the path.
void applyLogonSchema(TfrmObject &Form, const QString &Given)
{
    QStringList schemas;
    Form.GetSchemaInfo(schemas, true);
    // The server's own choice for this user (role and database settings of search_path), read
    // before the program sets a path of its own.
    QString session;
    if (!schemas.isEmpty() && !schemas.contains(Given))
        session = KvSessionSchema(Form.dbsMain);
    const QString schema = KvChooseLogonSchema(schemas, Given, session);
    Form.dbsMain->SetParam(QStringLiteral("MetaDefSchema"), schema);
    Form.dbsMain->SetParam(QStringLiteral("MetaDefPath"), QString());
    // A database without any schema of its users keeps the search path the server gave: the
    // program reads and writes under that path (KvProgramPath), whatever the user sets later.
    if (schema.isEmpty()) {
        try {
            TkvQuery *q = Form.OpenSQL(QStringLiteral("SELECT pg_catalog.current_setting('search_path')"));
            Form.dbsMain->SetParam(QStringLiteral("MetaDefPath"), q->IsEmpty() ? QString() : q->AsString(0));
            Form.qryExec->Close();
        } catch (const EkvDBError &e) {
            KvShowError(e, MB_ICONWARNING);
        }
        return;
    }
    try {
        Form.ExecuteSQL(QStringLiteral("set search_path to ") + KvQuoteName(schema));
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONWARNING);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Server version

QString ParseServerVersion(const QString &VersionText, bool *LinuxVer)
{
    const int blank = VersionText.indexOf(QLatin1Char(' '));
    const int start = blank < 0 ? 0 : blank + 1;
    int end = -1;
    for (int i = start; i < VersionText.size(); ++i)
        if (VersionText[i] == QLatin1Char(',') || VersionText[i] == QLatin1Char(' ')) {
            end = i;
            break;
        }
    QString token = end < 0 ? QString() : VersionText.mid(start, end - start);
    if (LinuxVer)
        *LinuxVer = VersionText.contains(QLatin1String("linux"));
    // 9.6beta1 -> 9.6.0, 9.5rc1 -> 9.5.0
    for (const QLatin1String tag : {QLatin1String("beta"), QLatin1String("rc")}) {
        const int p = token.indexOf(tag);
        if (p >= 0) {
            token.replace(tag, QLatin1String("."));
            token = token.left(p + 1) + QLatin1Char('0');
        }
    }
    // At most three parts: 9.5.0.5 -> 9.5.0
    int dots = 0;
    for (int i = 0; i < token.size(); ++i)
        if (token[i] == QLatin1Char('.') && ++dots == 3) {
            token.truncate(i);
            break;
        }
    return token;
}

int VersionNumber(const QString &Token)
{
    const QStringList parts = Token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return 999999;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int major = parts[0].toInt(&ok1), minor = parts[1].toInt(&ok2), patch = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return 999999;
    return major * 10000 + minor * 100 + patch;
}

// ---------------------------------------------------------------------------------------------
// Connect sequence

TfrmObject::TfrmObject(TfrmMain *AOwner, const QString &Host, const QString &Port, const QString &SID,
                       const QString &Schema, const QString &UserID, const QString &Password)
    : QWidget(nullptr), FMain(AOwner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("HelpContext", int(hcConnection));
    dbsMain = new TkvConnection(this);
    qryExec = new TkvQuery(this);
    qryObject = new TkvQuery(this);
    qryObject2 = new TkvQuery(this);
    for (TkvQuery *q : {qryExec, qryObject, qryObject2})
        q->SetConnection(dbsMain);
    // Long statements of this session stop when the user presses Escape.
    dbsMain->SetWaitCallback([] { return IsEscapePressed(); });
    // Reading the rest of a large result (Ctrl+End, an output, select all) counts its rows on
    // the status bar and stops with Escape, keeping the rows read; the Escape poll watches from
    // the first block to the end.
    dbsMain->SetReadCallback([this, polling = false](qint64 Rows, bool Done) mutable {
        if (Done) {
            if (polling)
                KvEscapePoll::End();
            polling = false;
            SetDefMessage();
            return false;
        }
        if (!polling)
            KvEscapePoll::Begin();
        polling = true;
        SetLoopMessage(int(std::min<qint64>(Rows, INT_MAX)), 0);
        return KvEscapePoll::IsEscapePressed();
    });
    connect(dbsMain, &TkvConnection::connectionLost, this, &TfrmObject::connectionLostNoted);
    buildObjectPanes();
    buildObjectCommands();
    connectSession(Host, Port, SID, Schema, UserID, Password);
}

TfrmObject::~TfrmObject()
{
    // The object menu may stand in the main window's menu bar, where a dialog's loop can still be
    // dispatching one of its keys.
    KvRetireMenu(mnuObject);
    if (!FClosed && dbsMain && dbsMain->Connected()) {
        // Destroyed without a close (program end): the session still ends as a close would.
        try {
            if (!Option.UpdateToCommit)
                dbsMain->Rollback();
        } catch (const EkvDBError &) {
        }
    }
    if (FMain) {
        FMain->RemoveConnection(this);
        if (FTaskButton)
            FMain->RemoveTaskButton(FTaskButton);
    }
    delete FTaskButton;
}

QString TfrmObject::ConnectionKey() const
{
    const TRecParam p = MakeRecParam(dbsMain->Param(QStringLiteral("Server")), dbsMain->Param(QStringLiteral("Database")),
                                     dbsMain->Param(QStringLiteral("MetaDefSchema")), dbsMain->Param(QStringLiteral("Port")),
                                     dbsMain->Param(QStringLiteral("User_Name")), dbsMain->Param(QStringLiteral("Password")),
                                     QString(), QString(), QString());
    return GetConnectionName(p, 0, false);
}

QString TfrmObject::Schema() const
{
    return dbsMain->Param(QStringLiteral("MetaDefSchema"));
}

void TfrmObject::connectSession(const QString &Host, const QString &Port, const QString &SID, QString Schema,
                                const QString &UserID, const QString &Password)
{
    TkvWaitCursor wait;
    StatusRestore restore;
    if (FMain)
        FMain->SetStatusText(QStringLiteral("データベースに接続中です．．．"));

    const TRecParam rec = MakeRecParam(Host, SID, Schema, Port, UserID, Password, QString(), QString(), QString());
    setWindowTitle(QStringLiteral("オブジェクトリスト - ") + GetConnectionName(rec, 0, false));

    dbsMain->SetParam(QStringLiteral("Server"), Host);
    dbsMain->SetParam(QStringLiteral("Database"), SID);
    dbsMain->SetParam(QStringLiteral("MetaDefSchema"), Schema);
    dbsMain->SetParam(QStringLiteral("Port"), Port);
    dbsMain->SetParam(QStringLiteral("User_Name"), UserID);
    dbsMain->SetParam(QStringLiteral("Password"), Password);
    dbsMain->SetParam(QStringLiteral("ApplicationName"), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    dbsMain->SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
    dbsMain->SetParam(QStringLiteral("CharacterSet"), Option.CharacterSet);

    try {
        dbsMain->Open();
    } catch (const EkvDBError &e) {
        if (e.text().contains(QLatin1String("timeout")) && e.text().contains(QLatin1String("expired"))) {
            ShowMsg(QStringLiteral("タイムアウト時間が過ぎました。"), MB_ICONWARNING);
            throw EkvAbort();
        }
        throw;
    }
    DBName = SID;
    MYSID = GetMySID();

    // The version decides every version-dependent branch; a failure is shown, not hidden behind
    // the oldest branches.
    ServerVersion = dbsMain->ServerVersion();
    try {
        TkvQuery *q = OpenSQL(QStringLiteral("SELECT version()"));
        if (!q->IsEmpty()) {
            const QString text = q->AsString(0);
            g_bPostgresPlus = text.toLower().contains(QLatin1String("enterprisedb"));
            DBVer = VersionNumber(ParseServerVersion(text, &g_Linux_Ver));
        } else {
            DBVer = 999999;
        }
        qryExec->Close();
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONWARNING);
    }

    applyLogonSchema(*this, Schema);
    // The explicit transaction begins after the search path is set: a SET inside it would be
    // undone by the user's first ROLLBACK.
    if (!Option.UpdateToCommit)
        ExecuteSQL(QStringLiteral("BEGIN"));
    if (UserID.isEmpty())
        dbsMain->SetParam(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));

    registerWindow();
}

void TfrmObject::Reconnect()
{
    TkvWaitCursor wait;
    StatusRestore restore;
    if (FMain)
        FMain->SetStatusText(QStringLiteral("データベースに接続中です．．．"));
    // The same parameters, the password among them, as the window was opened with. The dead
    // session is let go without the "closed" notice: the windows that work on this connection
    // (an SQL window with the user's text in it) stay open and carry on with the new session.
    {
        const QSignalBlocker quiet(dbsMain);
        dbsMain->Close();
    }
    DropCodeAssistCache(dbsMain); // what the completion remembered belongs to the old session
    dbsMain->Open();
    MYSID = GetMySID();
    // The logon schema by the same rule as at the first logon (it may have been dropped while the
    // session was away), set before the transaction begins, as there.
    applyLogonSchema(*this, Schema());
    if (!Option.UpdateToCommit)
        ExecuteSQL(QStringLiteral("BEGIN"));
    for (QWidget *w : FMain ? FMain->ChildWindows() : QList<QWidget *>())
        KvSendMessage(w, KV_WM_DBCHANGE);
    RunListCommand([this] { ShowObject(false); });
    Q_EMIT reconnected();
}

void TfrmObject::connectionLostNoted()
{
    if (FMain)
        FMain->SetStatusText(QStringLiteral("データベースとの接続が切断されました。"));
    if (FReconnectOffered)
        return;
    FReconnectOffered = true;
    FLossNoted.start();
    // The command that found the loss shows its message first; the offer waits until that
    // message has been answered (or, for a command that shows none, a moment).
    QTimer::singleShot(100, this, &TfrmObject::offerReconnect);
}

void TfrmObject::offerReconnect()
{
    const bool told = KvLossTold(dbsMain->Session());
    // The message that told the loss comes first, also while it is only being opened.
    if (QApplication::activeModalWidget() || KvMessageOpen() || FFilling || (!told && FLossNoted.elapsed() < 1500)) {
        QTimer::singleShot(100, this, &TfrmObject::offerReconnect);
        return;
    }
    if (!dbsMain->Lost()) {
        FReconnectOffered = false;
        return;
    }
    // A loss that no message has told yet is told here, with the server's reason.
    const QString untold = KvTakeLossText(dbsMain->Session());
    const QString question = untold.isEmpty()
                                 ? QStringLiteral("データベースとの接続が切断されています。同じ設定で再接続しますか？")
                                 : untold + QStringLiteral("\r\n同じ設定で再接続しますか？");
    const int answer = ShowMsg(windowTitle().section(QStringLiteral(" - "), 1) + QStringLiteral("\r\n") + question,
                               MB_YESNO | MB_ICONQUESTION);
    FReconnectOffered = false;
    if (answer != IDYES)
        return;
    try {
        Reconnect();
    } catch (const EkvDBError &e) {
        ShowMsg(QStringLiteral("再接続できませんでした。\r\n") + e.text(), MB_ICONERROR);
    }
}

void TfrmObject::registerWindow()
{
    if (!FMain)
        return;
    setWindowIcon(KvIcon(94));
    resize(720, 480);
    FMain->AddChild(this);
    FMain->AddConnection(this, ConnectionKey());
    for (QWidget *w : FMain->ChildWindows())
        KvSendMessage(w, KV_WM_DBCHANGE);

    Disp = 0;
    const QString treeKey = QLatin1String(kObjectTreeKey) + dbsMain->Param(QStringLiteral("Database"));
    if (SettingsRegistry && SettingsRegistry->KeyExists(treeKey) && SettingsRegistry->OpenKey(treeKey, false)) {
        Disp = SettingsRegistry->GetInteger(QStringLiteral("Disp"), 0);
        SettingsRegistry->CloseKey();
    }
    setupTreeAndList();
    LoadWindowSettings();
    SetCommandList();
    SetReportList();
    // The main window's menus are read again after their setup: copy them again then.
    connect(FMain, &TfrmMain::commandListChanged, this, &TfrmObject::SetCommandList);
    connect(FMain, &TfrmMain::reportListChanged, this, &TfrmObject::SetReportList);
    SetShortCut();

    // Task-bar button: user and database, so that the connections are told apart; the caption,
    // its hint, names the server and port as well.
    const QString caption = KvConnectionTaskText(dbsMain->Param(QStringLiteral("User_Name")), DBName);
    FTaskButton = new QToolButton;
    FTaskButton->setIcon(KvIcon(94, 16));
    FTaskButton->setText(caption);
    FTaskButton->setToolTip(windowTitle());
    FTaskButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FTaskButton->setCheckable(true);
    connect(FTaskButton.data(), &QToolButton::clicked, this, &TfrmObject::TaskButtonClick);
    FMain->AddTaskButton(FTaskButton);
    FTaskButton->setChecked(true);
}

void TfrmObject::TaskButtonClick()
{
    if (QMdiSubWindow *sw = FMain ? FMain->SubWindowOf(this) : nullptr) {
        sw->showNormal();
        FMain->mdiArea->setActiveSubWindow(sw);
    }
}

void TfrmObject::FormActivate()
{
    // Two windows on the same key are told apart by the window itself.
    if (FMain)
        FMain->SelectConnectionForm(this);
    if (FTaskButton)
        FTaskButton->setChecked(true);
    mnuObjectClick();
    // The new-object commands and buttons this server has: materialized views from 9.3,
    // aggregates from 9.4, the Advanced Server kinds only there.
    const struct {
        const char *action;
        bool shown;
    } kinds[] = {{"actNewMView", TfrmMain::ServerHasKind(this, otMView)},
                 {"actNewAgrg", TfrmMain::ServerHasKind(this, otAggregate)},
                 {"actNewProc", TfrmMain::ServerHasKind(this, otProcedure)},
                 {"actNewPack", TfrmMain::ServerHasKind(this, otPackage)},
                 {"actNewPackB", TfrmMain::ServerHasKind(this, otPackageBody)},
                 {"actNewSynonym", TfrmMain::ServerHasKind(this, otSynonym)},
                 // Synonyms of the selected objects, as the database links, only on Advanced Server.
                 {"actSynonym", g_bPostgresPlus}};
    for (const auto &k : kinds)
        if (QAction *a = ObjectAction(QLatin1String(k.action)))
            a->setVisible(k.shown);
    if (FMain)
        FMain->ShowServerButtons(DBVer, g_bPostgresPlus, ServerVersion);
}

bool TfrmObject::event(QEvent *e)
{
    if (e->type() == KvEventType(KV_WM_RELOAD)) {
        // Objects made by other sessions show up in the completion popups after a reload, too.
        DropCodeAssistCache(dbsMain);
        RunListCommand([this] { ShowObject(false); });
        return true;
    }
    if (e->type() == KvEventType(KV_WM_DBCHANGE))
        return true; // connection windows ignore it
    if (e->type() == QEvent::WindowTitleChange && FTaskButton)
        FTaskButton->setToolTip(windowTitle());
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TfrmObject::FormCloseQuery()
{
    if (!FMain)
        return true;
    // Every window of this connection closes with it, the last opened first. Each one is asked
    // first (a modified one whether to compile), all of them before any closes: a refusal keeps
    // the connection and every one of its windows open.
    QList<QPointer<TkvForm>> forms;
    const QList<QWidget *> children = FMain->ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TkvForm *>(children[i]); form && form->OwnerForm() == this)
            forms << form;
    for (const QPointer<TkvForm> &form : forms) {
        // A failure of the compile the question offers keeps everything open, as a Cancel does.
        bool agreed = false;
        KvGuard([&] { agreed = !form || form->AskToClose(); });
        if (!agreed)
            return false;
    }
    for (const QPointer<TkvForm> &form : forms)
        if (form && !form->CloseWindowAgreed())
            return false;
    return true;
}

void TfrmObject::closeEvent(QCloseEvent *e)
{
    if (FClosed) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TfrmObject::FormClose()
{
    FClosed = true;
    if (FMain)
        FMain->SetStatusText(QString());
    SaveWindowSettings();
    saveColumnWidths();
    if (SettingsRegistry) {
        const QString treeKey = QLatin1String(kObjectTreeKey) + dbsMain->Param(QStringLiteral("Database"));
        if (SettingsRegistry->OpenKey(treeKey, true)) {
            SettingsRegistry->WriteInteger(QStringLiteral("Disp"), Disp);
            SettingsRegistry->CloseKey();
        }
    }
    CopyObjectList.clear();
    if (!Option.UpdateToCommit) {
        try {
            qryObject->SetParamCreate(false);
            qryObject->SetSQL(QStringLiteral("ROLLBACK"));
            qryObject->ExecSQL();
        } catch (const EkvDBError &) {
            // The session may be gone already; closing goes on.
        }
    }
    dbsMain->Close();
    if (FMain) {
        FMain->RemoveConnection(this);
        for (QWidget *w : FMain->ChildWindows())
            if (w != this)
                KvSendMessage(w, KV_WM_DBCHANGE);
    }
    if (FTaskButton) {
        if (FMain)
            FMain->RemoveTaskButton(FTaskButton);
        delete FTaskButton;
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfrmObject::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QLatin1String(kGuiObjectKey), true))
        return;
    KvMarkSizeStoredIfKept(this);
    QMdiSubWindow *sw = FMain ? FMain->SubWindowOf(this) : nullptr;
    if (sw && FMain->ChildWindows().size() == 1) {
        const int state = SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0);
        if (state == 2)
            sw->showMaximized();
        else if (sw->isMaximized() || sw->isMinimized())
            sw->showNormal();
    }
    if (sw && !sw->isMaximized())
        sw->resize(QSize(SettingsRegistry->GetInteger(QStringLiteral("Width"), sw->width()),
                         SettingsRegistry->GetInteger(QStringLiteral("Height"), sw->height()))
                       .expandedTo(KvMinimumSizeOf(sw)));
    if (sw)
        FMain->FitInWorkArea(sw);
    if (spl1) {
        const int total = spl1->sizes().value(0) + spl1->sizes().value(1);
        const int tree = std::max(30, SettingsRegistry->GetInteger(QStringLiteral("TreeWidth"), pnlTree->width()));
        spl1->setSizes({tree, std::max(total - tree, 1)});
    }
    SettingsRegistry->CloseKey();
}

void TfrmObject::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QLatin1String(kGuiObjectKey), true))
        return;
    QMdiSubWindow *sw = FMain ? FMain->SubWindowOf(this) : nullptr;
    const int state = !sw ? 0 : sw->isMaximized() ? 2 : sw->isMinimized() ? 1 : 0;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    if (sw && state == 0) {
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), sw->width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), sw->height());
    }
    if (pnlTree)
        SettingsRegistry->WriteInteger(QStringLiteral("TreeWidth"), spl1->sizes().value(0));
    SettingsRegistry->CloseKey();
}

// ---------------------------------------------------------------------------------------------
// Catalogue look-ups and statement services

void TfrmObject::GetSchemaInfo(QStringList &ListData, bool ObjList)
{
    TkvWaitCursor wait;
    QString sql;
    if (ObjList)
        sql = QStringLiteral(" SELECT DISTINCT CASE WHEN nspname LIKE 'pg_temp%' THEN 'pg_temp' WHEN nspname LIKE "
                             "'pg_toast_temp%' THEN 'pg_toast_temp' ELSE nspname END \"schema_name\" FROM pg_namespace "
                             "WHERE (NOT(nspname LIKE 'pg_%') OR (nspname = 'pg_catalog') OR (nspname LIKE 'pg_temp%') "
                             "OR (nspname LIKE 'pg_toast') OR (nspname LIKE 'pg_toast_temp%'))");
    else
        sql = QStringLiteral(" SELECT nspname AS \"schema_name\" FROM pg_namespace WHERE ( NOT(nspname LIKE 'pg_%') OR "
                             "nspname = 'pg_catalog' )");
    if (g_bPostgresPlus)
        sql += DBVer >= 90200 ? QStringLiteral(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) )")
                              : QStringLiteral(" AND ( NOT(nspparent != 0)  )");
    sql += QStringLiteral(" ORDER BY 1");
    listToStrings(OpenSQL(sql), ListData);
}

int TfrmObject::GetMySID()
{
    try {
        TkvQuery *q = OpenSQL(QStringLiteral("SELECT pg_backend_pid()"));
        const int pid = q->IsEmpty() ? 0 : q->Value(0).toInt();
        qryExec->Close();
        return pid;
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONWARNING);
        return -1;
    }
}

void TfrmObject::listToStrings(TkvQuery *q, QStringList &ListData)
{
    ListData.clear();
    for (q->First(); !q->Eof(); q->Next())
        ListData << q->AsString(0);
}

void TfrmObject::ExecuteUserSQL(const QString &SQLText)
{
    qryExec->SetUserText(true);
    struct ProgramText {
        TkvQuery *q;
        ~ProgramText() { q->SetUserText(false); }
    } programText{qryExec};
    ExecuteSQL(SQLText);
}

void TfrmObject::ExecuteSQL(const QString &SQLText)
{
    TkvWaitCursor wait;
    qryExec->Close();
    // Inside an open transaction a failed statement must not abort the user's work around it.
    // The guard ends after the query is closed, so the rows of a SELECT are never read.
    std::optional<TkvSavepoint> guard;
    if (!IsTransactionControl(SQLText))
        guard.emplace(dbsMain);
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{qryExec};
    qryExec->SetParamCreate(false);
    qryExec->ClearParams();
    qryExec->SetSQL(SQLText);
    qryExec->Prepare();
    if (qryExec->StatementKind() == skSelect)
        qryExec->Open(); // the rows are not read
    else
        qryExec->ExecSQL();
}

void TfrmObject::ExecuteSQL(const QStringList &SQLText, bool IgnoreError, QStringList *FailedStatements)
{
    TkvWaitCursor wait;
    QStringList buffer;
    int number = 0;
    auto run = [&]() {
        QString text;
        for (const QString &line : buffer)
            text += line + QLatin1Char('\n');
        buffer.clear();
        if (text.trimmed().isEmpty())
            return;
        ++number;
        try {
            ExecuteSQL(text);
        } catch (const EkvDBError &e) {
            if (!IgnoreError)
                throw;
            if (FailedStatements)
                FailedStatements->append(QStringLiteral("%1: %2").arg(number).arg(e.text()));
        }
    };
    for (const QString &line : SQLText) {
        if (line.trimmed() == QLatin1String(";"))
            run();
        else
            buffer << line;
    }
    run();
}

TkvQuery *TfrmObject::OpenSQL(const QString &SQLText)
{
    qryExec->Close();
    qryExec->SetParamCreate(false);
    qryExec->ClearParams();
    qryExec->SetSQL(SQLText);
    TkvSavepoint guard(dbsMain); // a failed or stopped look-up leaves an open transaction usable
    qryExec->Open();
    guard.End();
    return qryExec;
}

TkvQuery *TfrmObject::OpenSQL(const QString &SQLText, const QStringList &Values)
{
    qryExec->Close();
    qryExec->SetParamCreate(true);
    qryExec->SetSQL(SQLText);
    if (Values.size() < qryExec->ParamCount())
        throw EkvDBError(QStringLiteral("パラメータ %1 個に対して値が %2 個しかありません。")
                             .arg(qryExec->ParamCount())
                             .arg(Values.size()));
    for (int i = 0; i < qryExec->ParamCount(); ++i)
        qryExec->Param(i).value = Values[i];
    TkvSavepoint guard(dbsMain);
    qryExec->Open();
    guard.End();
    return qryExec;
}

void TfrmObject::GetUser(QStringList &ListData, bool AddPublic)
{
    TkvWaitCursor wait;
    listToStrings(OpenSQL(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = True ORDER BY 1")), ListData);
    if (AddPublic)
        ListData << QStringLiteral("public");
}

void TfrmObject::GetRole(QStringList &ListData)
{
    TkvWaitCursor wait;
    listToStrings(OpenSQL(QStringLiteral("SELECT rolname FROM pg_roles WHERE rolcanlogin = False ORDER BY 1")), ListData);
}

void TfrmObject::GetTBS(QStringList &ListData)
{
    TkvWaitCursor wait;
    listToStrings(OpenSQL(QStringLiteral("SELECT spcname FROM pg_tablespace ORDER BY 1")), ListData);
}

void TfrmObject::GetDBLink(QStringList &ListData)
{
    TkvWaitCursor wait;
    listToStrings(OpenSQL(QStringLiteral("select lnkname from edb_dblink order by 1")), ListData);
}

void TfrmObject::GetObject(QStringList &ListData, const QString &Schema, const QString &ObjectType)
{
    TkvWaitCursor wait;
    const QString schema = Schema.trimmed().isEmpty() ? QStringLiteral("%") : Schema;
    const QString kind = ObjectType.trimmed().isEmpty() ? QStringLiteral("%") : ObjectType;
    const int code = GetObjectTypeCode(kind);
    struct Columns {
        int code;
        const char *schema;
        const char *name;
    };
    static const Columns columns[] = {
        {otTable, "TblNsp.nspname", "TblInf.relname"}, {otView, "TblNsp.nspname", "TblInf.relname"},
        {otMView, "TblNsp.nspname", "TblInf.relname"}, {otProcedure, "Nms.nspname", "Prc.proname"},
        {otFunction, "Nms.nspname", "Prc.proname"},    {otAggregate, "Nms.nspname", "Prc.proname"},
        {otPackage, "Nms.nspname", "pac.pkgname"},     {otPackageBody, "Nms.nspname", "pac.pkgname"},
        {otType, "n.nspname", "t.typname"},            {otSequence, "n.nspname", "c.relname"},
        {otSynonym, "Nms.nspname", "Syn.synname"},     {otDBLink, "Nsp.nspname", "Lnk.lnkname"},
    };
    const Columns *col = nullptr;
    for (const auto &c : columns)
        if (c.code == code)
            col = &c;
    if (!col)
        throw EkvDBError(QStringLiteral("オブジェクトの種類 \"%1\" の一覧は取得できません。").arg(kind));
    QString from, where;
    GetObjectListSQL(code == otPackageBody ? otPackage : code, from, where, DBVer,
                     code == otFunction ? g_bPostgresPlus : false, ServerVersion);
    where += (where.trimmed().isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   "))
             + QLatin1String(col->schema) + QStringLiteral(" = :SCHEMA");
    const QString sql = QStringLiteral(" SELECT  ") + QLatin1String(col->name) + QLatin1Char(' ') + from + QLatin1Char(' ')
                        + where + QStringLiteral(" ORDER BY      ") + QLatin1String(col->name);
    listToStrings(OpenSQL(sql, {schema}), ListData);
}

void TfrmObject::GetDataType(QStringList &ListData, int ObjType)
{
    Q_UNUSED(ObjType)
    TkvWaitCursor wait;
    // The row types of tables, views, sequences and the like are never column types; they are
    // recognised by the relation behind them, not by a name that a user type may share.
    static const QString relationRowType = QStringLiteral(
        "EXISTS (SELECT 1 FROM pg_catalog.pg_class r WHERE r.oid = t.typrelid AND r.relkind <> 'c')");
    static const QString candidate = QStringLiteral(
        "((x.typtype = 'c' AND EXISTS (SELECT 1 FROM pg_catalog.pg_class r WHERE r.oid = x.typrelid AND r.relkind = 'c'))"
        " OR x.typtype IN ('e', 'r', 'p')"
        " OR (x.typtype = 'b' AND x.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))");
    QString intervals;
    for (const char *f : {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "YEAR TO MONTH", "DAY TO HOUR",
                          "DAY TO MINUTE", "DAY TO SECOND", "HOUR TO MINUTE", "HOUR TO SECOND", "MINUTE TO SECOND"}) {
        const QString field = QLatin1String(f);
        intervals += QStringLiteral(" UNION ALL SELECT 'interval %1', 'interval %1', 0, 0, 'pg_catalog'"
                                    " UNION ALL SELECT 'interval %1[]', '_interval %1', 0, 1, 'pg_catalog'")
                         .arg(field);
    }
    const QString sql =
        QStringLiteral("SELECT CASE WHEN typname LIKE '%.%' THEN replace(typname, '\"', '')"
                       " WHEN ord1 = 1 THEN nspname || '.' || replace(typname, '\"', '')"
                       " ELSE replace(typname, '\"', '') END FROM ("
                       " SELECT DISTINCT pg_catalog.format_type(oid, NULL) AS typname, intname, ord1, ord2, nspname FROM ("
                       "  SELECT t.oid, t.typname AS intname, 0 AS ord1, CASE WHEN t.typarray = 0 THEN 1 ELSE 0 END AS ord2, n.nspname"
                       "  FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
                       "  WHERE n.nspname = 'pg_catalog' AND t.typtype <> 'd' AND t.typname NOT LIKE 'pg\\_%' AND NOT ")
        + relationRowType
        + QStringLiteral("  UNION ALL"
                         "  SELECT t.oid, t.typname, 1, CASE WHEN t.typarray = 0 THEN 1 ELSE 0 END, n.nspname"
                         "  FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
                         "  WHERE n.nspname <> 'pg_catalog' AND t.typtype <> 'd' AND t.typname NOT LIKE 'pg\\_%' AND NOT ")
        + relationRowType
        + QStringLiteral("  AND EXISTS (SELECT 1 FROM pg_catalog.pg_type x WHERE (x.oid = t.oid OR x.oid = t.typelem) AND ")
        + candidate
        + QStringLiteral(")) b"
                         " UNION ALL SELECT 'smallserial', 'smallserial', 0, 0, 'pg_catalog'"
                         " UNION ALL SELECT 'serial', 'serial', 0, 0, 'pg_catalog'"
                         " UNION ALL SELECT 'bigserial', 'bigserial', 0, 0, 'pg_catalog'")
        + intervals + QStringLiteral(") a ORDER BY ord1, typname");
    static const QStringList skipped = {
        QStringLiteral("any"),       QStringLiteral("anyarray"), QStringLiteral("anyelement"), QStringLiteral("anyenum"),
        QStringLiteral("anynonarray"), QStringLiteral("cstring"), QStringLiteral("cstring[]"), QStringLiteral("internal"),
        QStringLiteral("language_handler"), QStringLiteral("opaque"), QStringLiteral("record"), QStringLiteral("record[]"),
        QStringLiteral("trigger"),   QStringLiteral("void")};
    static const QStringList timeTypes = {
        QStringLiteral("time with time zone"),         QStringLiteral("time with time zone[]"),
        QStringLiteral("time without time zone"),      QStringLiteral("time without time zone[]"),
        QStringLiteral("timestamp with time zone"),    QStringLiteral("timestamp with time zone[]"),
        QStringLiteral("timestamp without time zone"), QStringLiteral("timestamp without time zone[]")};
    TkvQuery *q = OpenSQL(sql);
    ListData.clear();
    for (q->First(); !q->Eof(); q->Next()) {
        const QString name = q->AsString(0);
        if (skipped.contains(name))
            continue;
        ListData << (timeTypes.contains(name) ? FormatTypeText(name, 6) : name);
    }
}

void TfrmObject::GetDataTypeNames(QStringList &ListData)
{
    TkvWaitCursor wait;
    listToStrings(OpenSQL(QStringLiteral(
                      "SELECT t.typname FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
                      " WHERE n.nspname = 'pg_catalog' AND t.typtype NOT IN ('d', 'p') AND t.typname NOT LIKE 'pg\\_%'"
                      " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class r WHERE r.oid = t.typrelid AND r.relkind <> 'c')"
                      " ORDER BY 1")),
                  ListData);
    // The SQL spelling of integer, which no catalogue row holds.
    ListData << QStringLiteral("int");
}

QString TfrmObject::VerStr(int Version, const QString &S1, const QString &S2) const
{
    return DBVer < Version ? S2 : S1;
}
