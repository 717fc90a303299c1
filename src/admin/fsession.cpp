// The session list: pg_stat_activity of the logon database, the statement pane, ending a session.
#include "fsession.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvwait.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QString AskKill = QStringLiteral("指定したセッションを切断しますか？");
// Shown alone when the server answers false, and with the server's own text on a second line when
// the statement raises an error.
const QString MsgKillFailed = QStringLiteral("切断に失敗しました。");
// How long the end of a session is waited for, where the server can wait (milliseconds).
constexpr int kTerminateWait = 5000;

} // namespace

// ShowSessions reads the result by column name, so a column renamed or dropped here must change
// there too. A 9.1 server gets procpid, waiting and current_query; a 9.4 server gets pid, waiting,
// state and query; from 9.6 on waiting is left out.
QString TfrmSession::SessionSQL(int ServerVersion)
{
    const bool pid = ServerVersion >= kvActivityPidVersion;
    const QString pidColumn = pid ? QStringLiteral("pid") : QStringLiteral("procpid");
    const QString queryColumn = pid ? QStringLiteral("query") : QStringLiteral("current_query");
    // Each optional column brings its own comma and the statement column comes last without one,
    // so leaving out waiting or state still gives a valid select list.
    return QStringLiteral("SELECT ") + QStringLiteral(" ") + pidColumn + QStringLiteral(",") + QStringLiteral("  usesysid, ")
           + QStringLiteral("  usename, ") + QStringLiteral("  datid, ") + QStringLiteral("  datname, ")
           + QStringLiteral("  host(client_addr) AS client_ip, ") + QStringLiteral("  application_name, ")
           + QStringLiteral("  TO_CHAR( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start, ")
           + (ServerVersion < kvActivityWaitingVersion ? QStringLiteral("  waiting, ") : QString())
           + (pid ? QStringLiteral("  state, ") : QString()) + QStringLiteral(" ") + queryColumn + QStringLiteral(" ")
           + QStringLiteral("FROM ") + QStringLiteral("  pg_stat_activity ") + QStringLiteral("WHERE 0 = 0 ")
           + QStringLiteral("  AND datname = :datname ") + QStringLiteral("ORDER BY ") + QStringLiteral(" ") + pidColumn;
}

// Reload works on the list, the statement pane and the query object, so all three are built and
// connected before StartList is called.
TfrmSession::TfrmSession(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("SESSION"))
{
    setObjectName(QStringLiteral("frmSession"));
    resize(760, 480);
    const QString refreshHint = QStringLiteral("リストの内容を最新の状態に変更します。");
    actKill = AddCommand("actKill", QStringLiteral("切断(&D)"), 41, QStringLiteral("選択中のセッションをデータベースより切断します。"));
    actRefresh = AddCommand("actRefresh", QStringLiteral("最新(&R)"), 16, refreshHint);
    actExit = AddCommand("actExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    mnuTool = ListMenu(QStringLiteral("セッション情報(&O)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actKill);

    lstSession = NewList("lstSession");
    // The column order is fixed by the texts ShowSessions puts together. Column 0 is read back as
    // the process id by actKillExecute, and column 9 as the statement by lstSessionSelectItem.
    lstSession->setHeaderLabels({QStringLiteral("ﾌﾟﾛｾｽID"), QStringLiteral("状態"), QStringLiteral("ﾕｰｻﾞｰID"),
                                 QStringLiteral("ﾕｰｻﾞｰ名"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽID"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"),
                                 QStringLiteral("ｸﾗｲｱﾝﾄIP"), QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝ名"), QStringLiteral("開始時間"),
                                 QStringLiteral("クエリ")});
    const int widths[] = {70, 80, 70, 100, 90, 100, 120, 120, 170, 120};
    for (int c = 0; c < 10; ++c)
        lstSession->setColumnWidth(c, widths[c]);
    for (int c : {2, 4})
        lstSession->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    popSession = new QMenu(this);
    popSession->setObjectName(QStringLiteral("popSession"));
    popSession->addAction(actKill);
    lstSession->setContextMenuPolicy(Qt::CustomContextMenu);
    // The command state is brought up to date just before the menu opens, so a right click on
    // empty space with no row selected shows the command greyed.
    connect(lstSession, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        actKillUpdate();
        popSession->popup(lstSession->viewport()->mapToGlobal(p));
    });
    lstSession->installEventFilter(this);

    // The memo and the splitter are created without a parent; the splitter takes over the memo
    // when it is added, and the layout does the same for the splitter.
    txtQuery = new TkvMemo;
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    txtQuery->setReadOnly(true);
    splSession = new QSplitter(Qt::Vertical);
    splSession->setObjectName(QStringLiteral("splSession"));
    splSession->addWidget(lstSession);
    splSession->addWidget(txtQuery);
    splSession->setChildrenCollapsible(false);
    // The list takes the extra height when the window grows, and the statement pane keeps its own.
    splSession->setStretchFactor(0, 1);
    splSession->setSizes({320, 110});
    Body()->addWidget(splSession, 1);

    qrySession = new TkvQuery(this);
    qrySession->setObjectName(QStringLiteral("qrySession"));
    qrySession->SetReadOnly(true);
    qrySession->SetParamCreate(true);
    qrySession->SetFetchSize(-1);

    // Exceptions must not leave a Qt slot, and the database calls can throw EkvDBError, so the
    // handlers that reach the server run inside KvGuard.
    connect(actKill, &QAction::triggered, this, [this] { KvGuard([this] { actKillExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(lstSession, &QTreeWidget::itemSelectionChanged, this, [this] {
        lstSessionSelectItem();
        actKillUpdate();
    });

    StartList(AOwner, 5);
    actKillUpdate();
}

void TfrmSession::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    ShowSessions();
}

// The list, the pane and the command are emptied before anything is read, so a missing connection
// or a failed read leaves no sessions of an earlier read on the screen.
void TfrmSession::ShowSessions()
{
    lstSession->clear();
    ShowText(txtQuery, QString());
    actKillUpdate();
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain)
        return;
    const int version = owner->dbsMain->ServerVersion();
    QList<QTreeWidgetItem *> rows;
    // These two names repeat the version test of SessionSQL and must stay in step with it.
    const QString pidColumn = version >= kvActivityPidVersion ? QStringLiteral("pid") : QStringLiteral("procpid");
    const QString queryColumn = version >= kvActivityPidVersion ? QStringLiteral("query") : QStringLiteral("current_query");
    // The third argument names the parameter ":datname" of SessionSQL. The function reads the
    // current row of qrySession and turns it into one list row.
    ReadDatabaseRows(qrySession, SessionSQL(version), QStringLiteral("datname"), [&] {
        QString state;
        // Before 9.2 there is no state column, so the boolean waiting is put into words. From 9.2
        // to 9.5 waiting is still selected, but the state is what the list shows.
        if (version < kvActivityPidVersion)
            state = qrySession->Value(QStringLiteral("waiting")).toBool() ? QStringLiteral("wait") : QStringLiteral("not wait");
        else
            state = qrySession->AsString(QStringLiteral("state"));
        // Ten texts for ten columns: the process id is 0, the state 1, the seven fields of the
        // loop fill 2 to 8, and the statement ends up at 9.
        QStringList texts{qrySession->AsString(pidColumn), state};
        for (const char *field : {"usesysid", "usename", "datid", "datname", "client_ip", "application_name", "backend_start"})
            texts << qrySession->AsString(QLatin1String(field));
        texts << qrySession->AsString(queryColumn);
        auto *row = new TkvListItem(texts);
        // The program's own session in blue.
        if (texts[0].trimmed().toInt() == owner->MYSID)
            SetRowColor(row, Qt::blue);
        rows << row;
    });
    // The list owns the rows from here on. They are added in one step and sorted once, not row by
    // row.
    lstSession->addTopLevelItems(rows);
    lstSession->SortItems();
}

// The statement comes from the row's own text, so it is the one from the last read of the list and
// not what the session runs now.
void TfrmSession::lstSessionSelectItem()
{
    const QList<QTreeWidgetItem *> selected = lstSession->selectedItems();
    ShowText(txtQuery, selected.isEmpty() ? QString() : selected.first()->text(9));
}

// This governs the menu and the tool bar command. The Delete key calls actKillExecute directly,
// which is why that method tests the selection again.
void TfrmSession::actKillUpdate()
{
    actKill->setEnabled(!lstSession->selectedItems().isEmpty());
}

QString TfrmSession::KillQuestion(const QString &Pid, bool Own)
{
    // The process id the user picked under the question; ending the program's own session ends
    // this connection, which the question says.
    QString text = AskKill + QStringLiteral("\r\nプロセスID: ") + Pid;
    if (Own)
        text += QStringLiteral("\r\nこのセッションはこのプログラム自身の接続です。切断すると、この接続はデータベースから切り離されます。");
    return text;
}

void TfrmSession::actKillExecute()
{
    const QList<QTreeWidgetItem *> selected = lstSession->selectedItems();
    TfrmObject *owner = Owner();
    if (selected.isEmpty() || !owner || !owner->dbsMain)
        return;
    // The id is copied out of the row before the question opens, so the rest of the method does
    // not depend on the row still being there.
    const QString pid = selected.first()->text(0).trimmed();
    if (ShowMsg(KillQuestion(pid, pid.toInt() == owner->MYSID), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The process id goes as a value; a session that is not there (any more) answers false,
    // which is a failure as much as an error is. Where the server can, the end of the session is
    // waited for, so the list read next no longer shows it.
    const bool wait = owner->dbsMain->ServerVersion() >= kvTerminateTimeoutVersion;
    // Stays empty when the session has ended; a text in it means failure and is shown below.
    QString failure;
    try {
        // Where the server can wait, the statement becomes pg_terminate_backend(CAST(:pid AS
        // integer), 5000). A session still alive after those five seconds answers false and is
        // reported as a failure.
        TkvQuery *q = owner->OpenSQL(wait ? QStringLiteral("SELECT pg_terminate_backend(CAST(:pid AS integer), %1)").arg(kTerminateWait)
                                          : QStringLiteral("SELECT pg_terminate_backend(CAST(:pid AS integer))"),
                                     {pid});
        // The answer is read before the query is closed; a result without a row counts as not
        // ended.
        const bool ended = !q->IsEmpty() && q->Value(0).toBool();
        q->Close();
        if (!ended)
            failure = MsgKillFailed;
    } catch (const EkvDBError &e) {
        if (e.lostSession) {
            // The session that ended is the connection's own (or the server went with it): that is
            // no failure of the kill. The loss is told once, the offer to log on again follows, and
            // the list is read again from the new session (TkvListForm).
            KvShowError(e);
            return;
        }
        failure = MsgKillFailed + QStringLiteral("\r\n") + e.text();
    }
    if (!failure.isEmpty()) {
        ShowMsg(failure, MB_ICONERROR);
        // The program's own process id is read again, so that the reload below marks the right row
        // in blue.
        owner->MYSID = owner->GetMySID();
    }
    // The list is read again after a failure too, since the session may have been gone already and
    // its row would otherwise stay.
    Reload(this);
}

// Returning true keeps the key from the list itself. Delete together with Shift, Ctrl or Alt does
// not match and goes on to the base class.
bool TfrmSession::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstSession && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete
        && static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier) {
        KvGuard([this] { actKillExecute(); });
        return true;
    }
    return TkvListForm::eventFilter(Watched, e);
}

void KvRegisterSessionWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminSession"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmSession>(Owner); });
}
