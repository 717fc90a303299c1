// The lock list: pg_locks of the logon database with holders, waiters and transaction ages.
#include "flock.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvwait.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

// Shows the rows of pg_locks for the logon database in a list, with the selected row's statement
// in a pane below. Reload is the entry for a refresh: it renews the caption and calls ShowLocks,
// which empties both panes, builds the statement for the server's version with LockSQL and turns
// the rows read into list items. The age arrives as a number of milliseconds and KvLockAgeText
// writes it out. The statement text travels in the last list column, from where the selection
// handler copies it to the pane without a second query.
QString KvLockAgeText(qint64 Milliseconds)
{
    const qint64 ms = qMax<qint64>(0, Milliseconds);
    // The days are split off first, so the hours stay below 24. 273906789 ms gives 3 days and a
    // rest of 14706789, which is 4 hours, 245 % 60 = 5 minutes, 6 seconds and 789 ms: "3日
    // 04:05:06.789".
    const qint64 days = ms / 86400000;
    const qint64 rest = ms % 86400000;
    const QString time = QStringLiteral("%1:%2:%3.%4")
                             .arg(rest / 3600000, 2, 10, QLatin1Char('0'))
                             .arg(rest / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(rest / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 1000, 3, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1日 ").arg(days) + time : time;
}

// The joins to the activity view and pg_class are outer ones, so a lock without a matching session
// or relation still gives a row, with nulls in those columns. The condition on d.datname drops
// locks that carry no database, such as those on transaction ids. It also matters for the names:
// pg_class describes only the connected database.
QString TfrmLock::LockSQL(int ServerVersion)
{
    // PostgreSQL 9.2 renamed procpid and current_query of pg_stat_activity to pid and query.
    // ShowLocks makes the same choice for the query column, so both places must change together.
    const bool pid = ServerVersion >= kvActivityPidVersion;
    const QString pidColumn = pid ? QStringLiteral("pid") : QStringLiteral("procpid");
    const QString queryColumn = pid ? QStringLiteral("query") : QStringLiteral("current_query");
    // The age is read as milliseconds and written here, so that it keeps its days.
    return QStringLiteral("SELECT ") + QStringLiteral("  l.pid, ") + QStringLiteral("  l.locktype, ")
           + QStringLiteral("  a.usename, ") + QStringLiteral("  d.datname, ") + QStringLiteral("  c.relname, ")
           + QStringLiteral("  l.mode, ") + QStringLiteral("  l.granted, ")
           + QStringLiteral("  round(extract(epoch FROM (current_timestamp - a.xact_start)) * 1000)::bigint AS duration_ms, ")
           + QStringLiteral("  a.") + queryColumn + QStringLiteral(" ") + QStringLiteral("FROM ") + QStringLiteral("  pg_locks l ")
           + QStringLiteral("  LEFT OUTER JOIN pg_database d") + QStringLiteral("  ON l.database = d.oid ")
           + QStringLiteral("  LEFT OUTER JOIN pg_stat_activity a ") + QStringLiteral("  ON l.pid = a.") + pidColumn
           + QStringLiteral(" ") + QStringLiteral("  LEFT OUTER JOIN pg_class c ") + QStringLiteral("  ON l.relation = c.oid ")
           + QStringLiteral("WHERE ") + QStringLiteral("  d.datname = :db_name ") + QStringLiteral("ORDER BY ")
           + QStringLiteral("  l.pid ");
}

TfrmLock::TfrmLock(TfrmObject *AOwner) : TkvListForm(AOwner, ToolName(), QStringLiteral("LOCK"))
{
    setObjectName(QStringLiteral("frmLock"));
    resize(900, 480);
    lblName->setText(QStringLiteral(" データベース"));
    const QString refreshHint = QStringLiteral("リストの内容を最新の状態に変更します。");
    btnRollback = AddCommand("btnRollback", QStringLiteral("最新(&R)"), 16, refreshHint);
    btnExit = AddCommand("btnExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。"));
    mnuTool = ListMenu(QStringLiteral("ロック情報(&O)"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(QStringLiteral("（機能無し）"));

    pnlLock = new QWidget;
    pnlLock->setObjectName(QStringLiteral("pnlLock"));
    auto *lockLayout = new QVBoxLayout(pnlLock);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    lstLock = NewList("lstLock");
    lstLock->setHeaderLabels({QStringLiteral("ﾌﾟﾛｾｽID"), QStringLiteral("ﾛｯｸ種別"), QStringLiteral("ﾕｰｻﾞｰ名"),
                              QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ名"), QStringLiteral("ﾃｰﾌﾞﾙ名"), QStringLiteral("ﾓｰﾄﾞ"),
                              QStringLiteral("ﾛｯｸ保持"), QStringLiteral("経過時間"), QStringLiteral("ｸｴﾘ")});
    const int widths[] = {70, 100, 90, 120, 120, 160, 80, 110, 140};
    for (int c = 0; c < 9; ++c)
        lstLock->setColumnWidth(c, widths[c]);
    lockLayout->addWidget(lstLock);
    pnlQuery = new QWidget;
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    auto *queryLayout = new QVBoxLayout(pnlQuery);
    queryLayout->setContentsMargins(0, 2, 0, 0);
    txtQuery = new TkvMemo(pnlQuery);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    txtQuery->setReadOnly(true);
    queryLayout->addWidget(txtQuery);
    pnlQuery->setFixedHeight(110);
    Body()->addWidget(pnlLock, 1);
    Body()->addWidget(pnlQuery);

    qryLock = new TkvQuery(this);
    qryLock->setObjectName(QStringLiteral("qryLock"));
    qryLock->SetReadOnly(true);
    qryLock->SetParamCreate(true);
    qryLock->SetFetchSize(-1);

    connect(btnRollback, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(lstLock, &QTreeWidget::itemSelectionChanged, this, [this] { lstLockSelectItem(); });

    StartList(AOwner, 6);
}

void TfrmLock::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TkvWaitCursor wait;
    ShowCaption();
    ShowLocks();
}

// The panes are emptied before the owner is checked, so without a connection the window shows
// nothing rather than the locks of an earlier read.
void TfrmLock::ShowLocks()
{
    lstLock->clear();
    ShowText(txtQuery, QString());
    TfrmObject *owner = Owner();
    if (!owner || !owner->dbsMain)
        return;
    const int version = owner->dbsMain->ServerVersion();
    QList<QTreeWidgetItem *> rows;
    const QString queryColumn = version >= kvActivityPidVersion ? QStringLiteral("query") : QStringLiteral("current_query");
    ReadDatabaseRows(qryLock, LockSQL(version), QStringLiteral("db_name"), [&] {
        const bool granted = qryLock->Value(QStringLiteral("granted")).toBool();
        const int age = qryLock->FieldIndex(QStringLiteral("duration_ms"));
        QStringList texts;
        // The order of these texts is the order of the header labels. The statement has to stay at
        // index 8, where lstLockSelectItem reads it.
        for (const char *field : {"pid", "locktype", "usename", "datname", "relname", "mode"})
            texts << qryLock->AsString(QLatin1String(field));
        texts << (granted ? QStringLiteral("保持") : QStringLiteral("待ち"));
        // A null age, from a session without an open transaction, becomes an empty text. Converted
        // to a number it would show as "00:00:00.000".
        texts << (qryLock->IsNull(age) ? QString() : KvLockAgeText(qryLock->Value(age).toLongLong()));
        texts << qryLock->AsString(queryColumn);
        auto *row = new TkvListItem(texts);
        // Waiting locks in red, also the own session's; the own session's other locks in blue.
        if (!granted)
            SetRowColor(row, Qt::red);
        else if (texts[0].trimmed().toInt() == owner->MYSID)
            SetRowColor(row, Qt::blue);
        rows << row;
    });
    // The rows are collected first and added in one call, then sorted.
    lstLock->addTopLevelItems(rows);
    lstLock->SortItems();
}

void TfrmLock::lstLockSelectItem()
{
    // Clearing the list can also change the selection, so an empty selection is a normal case here
    // and empties the pane.
    const QList<QTreeWidgetItem *> selected = lstLock->selectedItems();
    ShowText(txtQuery, selected.isEmpty() ? QString() : selected.first()->text(8));
}

void KvRegisterLockWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminLock"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { KvShowListWindow<TfrmLock>(Owner); });
}
