/*
 * Shows the privileges held on the objects selected in an object window and grants or revokes
 * them. The selected rows become FObjects, their access lists are read into FAcls, and from both
 * come the lower list (FHeld) and the tick boxes for the selected grantee. FSaved keeps the boxes
 * as they were shown; Compile plans its statements from the present boxes, FSaved and freshly read
 * access lists. Object numbers in held rows and plan steps are positions in FObjects, so these
 * lists belong together and are renewed together, objects first. Granting rereads the grants
 * afterwards, and revoking hands over LoadGrants for that purpose.
 */
#include "fgrant.h"

#include "fmain.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvadmin.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Loading and saving the window size both use this key, so a changed key leaves a stored size
// unfound.
const char *const kGuiKey = "\\Software\\Marlowen\\KVP2R\\GUI\\GRANT";
const QString kPublic = QStringLiteral("public");
// Qt::UserRole of column 0 is read as an icon number in lstUserDblClick, so the row index takes
// the next role.
constexpr int kHeldRole = Qt::UserRole + 1; // index of a lower-list row into the held privileges

const char16_t *const MsgNoGrantee = u"ユーザーを選択して下さい。";
const char16_t *const MsgAskGrant = u"権限を付与しますか？";
const char16_t *const MsgGranted = u"権限を付与しました。";
const char16_t *const MsgNothing = u"変更箇所が見つかりませんでした。";
const char16_t *const MsgReadFailed = u"権限を読み込めませんでした。";
const char16_t *const MsgGrantFailed = u"権限の付与に失敗しました。このオブジェクトの権限は元のままです。";
// %1 is the number of steps finished before the one that failed.
const char16_t *const MsgDoneBefore = u"それより前の %1 個のオブジェクトの権限は変更されました。";
const char16_t *const MsgNotRun = u"残りの %1 個のオブジェクトには何もしていません。";
// The total comes first (%1) and the changed objects second (%2); Compile fills them in that
// order.
const char16_t *const MsgStopped = u"[ESC]キーで中断しました。%1 個中 %2 個のオブジェクトの権限を変更しました。";

// Falls back to KvIcon when there is no main window to ask.
QIcon image(int Index)
{
    IkvMainWindow *main = KvMainWindow();
    return main ? main->ImageIcon(Index) : KvIcon(Index);
}

QLabel *titleBar(const QString &Text, const char *Name, QWidget *Parent)
{
    auto *title = new QLabel(Text, Parent);
    title->setObjectName(QLatin1String(Name));
    title->setFrameShape(QFrame::Panel);
    title->setFrameShadow(QFrame::Raised);
    return title;
}

} // namespace

// The caption carries the connection key, so a second call for the same connection finds the open
// window and returns it. Null comes back when there is no owner or the owner has no connection.
TfrmGrant *TfrmGrant::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    const QString caption = ToolName() + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
    if (IkvMainWindow *main = KvMainWindow())
        if (QWidget *open = main->FindWindow(&staticMetaObject, caption, true))
            return qobject_cast<TfrmGrant *>(open);
    auto *w = new TfrmGrant(AOwner);
    // Needs the concrete TfrmMain for AddChild; with another main window, or none, the form is
    // shown as a plain window.
    if (auto *main = dynamic_cast<TfrmMain *>(KvMainWindow()))
        main->AddChild(w);
    else
        w->show();
    // Becoming the active child reads the selection; a window that did not (no work area) reads
    // it here.
    if (!w->IsActiveChild())
        w->Reread();
    return w;
}

// AOwner and its connection must exist, as ShowWindow checks beforehand. The constructor fills the
// grantee list but reads no privileges: that waits for the first Reread, by activation or from
// ShowWindow.
TfrmGrant::TfrmGrant(TfrmObject *AOwner) : TkvForm(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmGrant"));
    resize(738, 446);
    CreateTaskButton();
    SetWindowImage(91);
    SetToolCaption(ToolName(), AOwner->dbsMain);

    actExec = new QAction(image(28), QStringLiteral("実行(&E)"), this);
    actExec->setObjectName(QStringLiteral("actExec"));
    actExec->setToolTip(QStringLiteral("権限の付与を行います。"));
    actExec->setStatusTip(QStringLiteral("権限の付与を行います。"));
    actExit = new QAction(image(42), QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));
    actExit->setStatusTip(QStringLiteral("画面を閉じます。"));
    addAction(actExec);
    addAction(actExit);
    // Nothing is selected yet; lstUserChange enables the command once a grantee is.
    actExec->setEnabled(false);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    main->addWidget(tolCmd);

    // Upper half: the grantees beside the privileges.
    pnlGrant = new QWidget(this);
    pnlGrant->setObjectName(QStringLiteral("pnlGrant"));
    pnlGrant->setFixedHeight(209);
    auto *upper = new QVBoxLayout(pnlGrant);
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    auto *titles = new QHBoxLayout;
    titles->setSpacing(0);
    pnlTop = titleBar(QStringLiteral(" ユーザー一覧"), "pnlTop", pnlGrant);
    lblTopRight = titleBar(QStringLiteral(" 権限一覧"), "lblTopRight", pnlGrant);
    lblTopRight->setFixedWidth(217);
    titles->addWidget(pnlTop, 1);
    titles->addWidget(lblTopRight);
    upper->addLayout(titles);
    auto *lists = new QHBoxLayout;
    lists->setSpacing(0);
    lstUser = new TkvListView(pnlGrant);
    lstUser->setObjectName(QStringLiteral("lstUser"));
    lstUser->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUser->setRootIsDecorated(false);
    lstUser->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ")});
    lstUser->header()->setStretchLastSection(false);
    lstUser->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstUser->header()->resizeSection(1, 60);
    chkGrant = new TkvCheckListBox(pnlGrant);
    chkGrant->setObjectName(QStringLiteral("chkGrant"));
    // The third state is needed because one box stands for several objects, which may differ in
    // that privilege.
    chkGrant->SetAllowGrayed(true);
    chkGrant->setFixedWidth(217);
    // Rows are addressed by privilege number from 0 to kvGrantItemCount - 1 throughout, so the
    // order of these texts must match that numbering.
    chkGrant->addItems(KvGrantItems());
    lists->addWidget(lstUser, 1);
    lists->addWidget(chkGrant);
    upper->addLayout(lists, 1);
    main->addWidget(pnlGrant);

    // Lower half: every privilege held on the objects.
    pnlBottom = titleBar(QStringLiteral(" 付与済みの権限"), "pnlBottom", this);
    main->addWidget(pnlBottom);
    lstGrant = new TkvListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    // Several rows may be marked, and RevokeSelected takes them back in one run.
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->setRootIsDecorated(false);
    lstGrant->setHeaderLabels({QStringLiteral("権限付与先"), QStringLiteral("権限名"), QStringLiteral("GRANT"),
                               QStringLiteral("オブジェクト名"), QStringLiteral("引数")});
    lstGrant->header()->resizeSection(0, 140);
    lstGrant->header()->resizeSection(1, 120);
    lstGrant->header()->resizeSection(2, 124);
    lstGrant->header()->resizeSection(3, 200);
    lstGrant->header()->resizeSection(4, 200);
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    popObj = new QMenu(this);
    popObj->setObjectName(QStringLiteral("popObj"));
    popRevoke = popObj->addAction(QStringLiteral("権限の取消(&R)"));
    popRevoke->setObjectName(QStringLiteral("popRevoke"));
    main->addWidget(lstGrant, 1);

    connect(actExec, &QAction::triggered, this, KvGuarded([this] { Compile(actExec); }));
    connect(actExit, &QAction::triggered, this, KvGuarded([this] { CloseWindow(); }));
    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, KvGuarded([this] { lstUserChange(); }));
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *Item) { KvGuard([&] { lstUserDblClick(Item); }); });
    // Both halves of a row share one handler. It needs no row number because it goes through the
    // whole list against FSaved.
    for (auto signal : {&TkvCheckListBox::OnClickCheckL, &TkvCheckListBox::OnClickCheckR})
        connect(chkGrant, signal, this, [this] { chkGrantClick(); });
    connect(popRevoke, &QAction::triggered, this, KvGuarded([this] { RevokeSelected(); }));
    connect(lstGrant, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popObj->popup(lstGrant->viewport()->mapToGlobal(p)); });
    // Lets eventFilter see the Delete key before the list does.
    lstGrant->installEventFilter(this);

    CreateFormMenu(QStringLiteral("権限付与(&O)"), {actExec});
    FormCreate();
    LoadGrantees();
}

TfrmObject *TfrmGrant::Owner() const
{
    return FOwner;
}

// Put together from the owner at the time of the call; without an owner the default values are
// returned.
TkvGrantServer TfrmGrant::Server() const
{
    TkvGrantServer s;
    if (FOwner) {
        s.DBVer = FOwner->DBVer;
        s.ServerVersion = FOwner->ServerVersion;
        s.PostgresPlus = FOwner->g_bPostgresPlus;
    }
    return s;
}

// The selection in the object window may have changed while this window was in the background, so
// activation reads objects and grants again. This also sets the boxes back to what the server
// holds.
void TfrmGrant::ActiveChildChanged(bool Active)
{
    if (Active)
        KvGuard([this] { Reread(); });
}

void TfrmGrant::Reread()
{
    // While LoadGrants is at work a nested call is turned away; otherwise FObjects could be
    // replaced under the loop that is reading it.
    if (FLoading || !FOwner)
        return;
    // Must come before LoadGrants, which reads the access lists of whatever FObjects holds.
    LoadSelectedObjects();
    LoadGrants();
}

void TfrmGrant::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    KvSetCommandButtonWidths(tolCmd);
}

bool TfrmGrant::eventFilter(QObject *Watched, QEvent *e)
{
    // Delete does the same as the popup's revoke command. Returning true keeps the key from the
    // list's own handling.
    if (Watched == lstGrant && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete) {
        KvGuard([this] { RevokeSelected(); });
        return true;
    }
    return TkvForm::eventFilter(Watched, e);
}

void TfrmGrant::LoadWindowSettings()
{
    KvLoadWindowSize(this, QLatin1String(kGuiKey));
}

void TfrmGrant::SaveWindowSettings()
{
    KvSaveWindowSize(this, QLatin1String(kGuiKey));
}

// ---------------------------------------------------------------------------------------------
// Reading

void TfrmGrant::LoadGrantees()
{
    lstUser->clear();
    if (!FOwner)
        return;
    QStringList users, groups;
    FOwner->GetUser(users, true);
    FOwner->GetRole(groups);
    const QString me = FOwner->dbsMain->Param(QStringLiteral("User_Name"));
    for (const QString &u : std::as_const(users)) {
        // The user of this connection gets icon 3, other users icon 2.
        const int icon = u == me ? 3 : 2;
        lstUser->addTopLevelItem(new TkvListItem({u, QStringLiteral("USER")}, icon, image(icon)));
    }
    // otRole serves as both object kind and icon number, which is how lstUserDblClick later tells
    // a role from a user.
    for (const QString &g : std::as_const(groups))
        lstUser->addTopLevelItem(new TkvListItem({g, QStringLiteral("ROLE")}, otRole, image(otRole)));
}

void TfrmGrant::LoadSelectedObjects()
{
    FObjects.clear();
    if (!FOwner)
        return;
    // The position in FObjects is the object number used by FAcls, FHeld and the plan steps, so
    // the list must not be reordered while those are in use.
    for (int index : FOwner->SelectedRows())
        FObjects << KvGrantObjectOfRow(FOwner->Row(index));
}

bool TfrmGrant::ReadAcls(QList<TkvGrantAcl> &Acls)
{
    // Fills one entry per object, in the order of FObjects. The first object that cannot be read
    // ends the run with a message and false, and Acls then holds just the objects before it, so
    // callers must not use it.
    Acls.clear();
    const TkvGrantServer server = Server();
    const QString packages = server.PostgresPlus ? PackageCatalogSQL(server.DBVer) : QString();
    for (TkvGrantObject &object : FObjects) {
        TkvGrantAcl acl;
        const TkvGrantQuery query = KvGrantQuery(object, server, packages);
        // An object without a query still adds an empty entry below, which keeps the positions in
        // step with FObjects.
        if (!query.SQL.isEmpty()) {
            QList<QStringList> rows;
            QString reason;
            bool failed = false;
            try {
                rows = KvAdminRows(FOwner, query.SQL, query.Values);
            } catch (const EkvDBError &e) {
                failed = true;
                reason = KvAdminFailure(e);
            }
            QString bad;
            // Rows that were fetched but cannot be understood count as a failed read too, so no
            // plan is built on half-known privileges.
            if (!failed && !KvGrantAclOfRows(rows, acl, &bad)) {
                failed = true;
                reason = QStringLiteral("読めないアクセス権限: ") + bad;
            }
            if (failed) {
                // A loss of the session told already is not told again.
                if (!reason.isEmpty())
                    ShowMsg(QString::fromUtf16(MsgReadFailed) + QStringLiteral("\n\n") + KvGrantClause(object) +
                                QLatin1Char('\n') + reason,
                            MB_ICONWARNING);
                return false;
            }
            KvGrantTakeRoutineKind(object, acl, server);
        }
        Acls << acl;
    }
    return true;
}

bool TfrmGrant::LoadGrants()
{
    TkvWaitCursor wait;
    FLoading = true;
    // Clears FLoading on every way out, including the early return and an exception; a flag left
    // set would block Reread and the box clicks for good.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    // Everything shown is emptied and disabled before reading, so a failed read leaves neither old
    // rows nor boxes that can be ticked.
    FRead = false;
    FAcls.clear();
    FHeld.clear();
    lstGrant->clear();
    for (int i = 0; i < kvGrantItemCount; ++i) {
        chkGrant->SetStateL(i, Qt::Unchecked);
        chkGrant->SetStateR(i, Qt::Unchecked);
        chkGrant->SetItemEnabledL(i, false);
        chkGrant->SetItemEnabledR(i, false);
    }
    chkGrant->Save();
    FSaved = Boxes();
    FChanged = false;
    // Read into a local list first: after a failure FAcls stays empty instead of half filled.
    QList<TkvGrantAcl> acls;
    if (!FOwner || !ReadAcls(acls))
        return false;
    FAcls = acls;
    FRead = true;
    FHeld = KvGrantHeldRows(FObjects, FAcls, Server());
    FillGrantList();
    FLoading = false;
    ShowBoxes();
    return true;
}

void TfrmGrant::FillGrantList()
{
    lstGrant->clear();
    QList<QTreeWidgetItem *> items;
    for (int r = 0; r < FHeld.size(); ++r) {
        const TkvGrantHeld &h = FHeld[r];
        const TkvGrantObject &o = FObjects[h.Object];
        // Item 1 is the execute privilege, the one whose rows show the argument types; other rows
        // leave that column blank.
        const bool execute = h.Item == 1;
        auto *item = new TkvListItem({h.Grantee, KvGrantItemWord(h.Item), h.GrantOption ? QStringLiteral("YES") : QStringLiteral("NO"),
                                      KvGrantTargetText(o), execute ? o.Signature : QString()});
        // SortItems moves the rows, so each carries its own index into FHeld for RevokeSelected.
        item->setData(0, kHeldRole, r);
        items << item;
    }
    lstGrant->addTopLevelItems(items);
    lstGrant->SortItems();
}

// An empty name means that no grantee is selected; Compile and lstUserChange rely on this.
QString TfrmGrant::Grantee() const
{
    const QList<QTreeWidgetItem *> selected = lstUser->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

bool TfrmGrant::SelectGrantee(const QString &Name)
{
    // The name must match exactly, case included. Without a match the selection stays as it was
    // and the result is false.
    for (int i = 0; i < lstUser->topLevelItemCount(); ++i)
        if (lstUser->topLevelItem(i)->text(0) == Name) {
            lstUser->setCurrentItem(lstUser->topLevelItem(i));
            lstUser->topLevelItem(i)->setSelected(true);
            return true;
        }
    return false;
}

QList<TkvGrantBox> TfrmGrant::Boxes() const
{
    QList<TkvGrantBox> boxes;
    // Enabled is taken from the left half alone, since the right half may be disabled just because
    // the grantee is PUBLIC.
    for (int i = 0; i < kvGrantItemCount; ++i)
        boxes << TkvGrantBox{chkGrant->GetStateL(i), chkGrant->GetStateR(i), chkGrant->GetItemEnabledL(i)};
    return boxes;
}

void TfrmGrant::ShowBoxes()
{
    const QString grantee = Grantee();
    // Made at full length, so the loop below can index it even when the privileges were not read.
    QList<TkvGrantBox> boxes(kvGrantItemCount);
    if (FRead)
        boxes = KvGrantBoxes(FObjects, FAcls, grantee, Server());
    const bool option = grantee != kPublic;
    // Setting states from code must not count as a click; chkGrantClick returns at once while this
    // is set.
    FLoading = true;
    for (int i = 0; i < kvGrantItemCount; ++i) {
        chkGrant->SetStateL(i, boxes[i].Left);
        chkGrant->SetStateR(i, option ? boxes[i].Right : Qt::Unchecked);
        chkGrant->SetItemEnabledL(i, boxes[i].Enabled);
        // PUBLIC takes no grant option.
        chkGrant->SetItemEnabledR(i, boxes[i].Enabled && option);
    }
    FLoading = false;
    chkGrant->Save();
    // Taken after the boxes are set: this is the state that chkGrantClick and KvGrantPlan compare
    // with.
    FSaved = Boxes();
    FChanged = false;
}

void TfrmGrant::chkGrantClick()
{
    if (FLoading)
        return;
    // A box is greyed only where it was shown greyed ("leave it as it is on each object"): a clear
    // box clicked becomes ticked at once.
    for (int i = 0; i < kvGrantItemCount && i < FSaved.size(); ++i) {
        // Example: a grant option shown clear turns grey when clicked; here it becomes ticked and
        // the privilege beside it is ticked too, as a grant option needs the privilege itself. A
        // box that was shown grey may return to grey.
        if (chkGrant->GetStateR(i) == Qt::PartiallyChecked && FSaved[i].Right != Qt::PartiallyChecked) {
            chkGrant->SetStateR(i, Qt::Checked);
            chkGrant->SetStateL(i, Qt::Checked);
        }
        if (chkGrant->GetStateL(i) == Qt::PartiallyChecked && FSaved[i].Left != Qt::PartiallyChecked)
            chkGrant->SetStateL(i, Qt::Checked);
    }
    FChanged = true;
}

void TfrmGrant::lstUserChange()
{
    actExec->setEnabled(!Grantee().isEmpty());
    // The boxes always show the grantee selected, however it was selected.
    ShowBoxes();
}

void TfrmGrant::lstUserDblClick(QTreeWidgetItem *Item)
{
    if (!Item || !FOwner || Item->text(0) == kPublic)
        return;
    const int icon = Item->data(0, Qt::UserRole).toInt();
    // User rows carry icon 2 or 3, so whatever is not otRole opens as a user.
    const int kind = icon == otRole ? otRole : otUser;
    FOwner->OpenObject(kind, QString(), Item->text(0), TOpenMode(Option.OpenMode), false, 0, 0, QString());
}

// ---------------------------------------------------------------------------------------------
// Granting and revoking

void TfrmGrant::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    ExitActiveControl(this);
    const QString grantee = Grantee();
    if (grantee.isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoGrantee), MB_ICONWARNING);
        return;
    }
    if (!FOwner)
        return;
    if (ShowMsg(QString::fromUtf16(MsgAskGrant), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    FSent.clear();
    // The grant options of a greyed box are kept per object: read them as they are now.
    QList<TkvGrantAcl> acls;
    if (!ReadAcls(acls))
        return;
    // The plan weighs the boxes against FSaved and the access lists just read. An empty plan means
    // there is nothing to send.
    const QList<TkvGrantStep> steps = KvGrantPlan(FObjects, acls, grantee, Boxes(), FSaved, Server());
    if (steps.isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNothing), MB_ICONINFORMATION);
        return;
    }

    int done = 0;
    bool stopped = false, failed = false;
    QString failedObject, failedStatement, error;
    {
        TkvWaitCursor wait;
        TkvHostListGuard status(*FOwner);
        // A routine's argument types are named as the list read them, for the logon schema's path.
        const KvProgramPathScope path(FOwner->dbsMain);
        // The polling must be ended however the loop is left, so End sits in a destructor that
        // also runs when an exception passes through.
        KvEscapePoll::Begin();
        struct EndPoll {
            ~EndPoll() { KvEscapePoll::End(); }
        } endPoll;
        for (const TkvGrantStep &step : steps) {
            // Escape is looked at between objects, not inside one, so an object is never left with
            // half of its statements done. Objects already finished keep their changes.
            if (IsEscapePressed()) {
                stopped = true;
                break;
            }
            FOwner->SetLoopMessage(done + 1, int(steps.size()));
            try {
                // REVOKE and GRANT of one object stand or fall together.
                KvRunTogether(FOwner->dbsMain, [&] {
                    for (const QString &s : step.Statements) {
                        // Noted before the call, so that when ExecuteSQL throws, the message can
                        // name the statement that failed.
                        failedStatement = s;
                        FSent << s;
                        FOwner->ExecuteSQL(s);
                    }
                });
            } catch (const EkvDBError &e) {
                failed = true;
                failedObject = KvGrantClause(FObjects[step.Object]);
                error = KvAdminFailure(e);
                break;
            }
            // Reached only when the whole step went through, so done counts finished objects and
            // leaves out the failed one.
            ++done;
        }
    }
    // Runs after success, stop and failure alike and before the messages, so the window already
    // shows the real state when the user reads them.
    LoadGrants();
    if (failed) {
        // A loss of the session told already is not told again.
        if (error.isEmpty())
            return;
        QString text = QString::fromUtf16(MsgGrantFailed) + QStringLiteral("\n\n") + failedObject + QLatin1Char('\n') +
                       failedStatement + QLatin1Char('\n') + error;
        if (done > 0)
            text += QStringLiteral("\n\n") + QString::fromUtf16(MsgDoneBefore).arg(done);
        // The failed object is neither done nor left. With 5 steps and a failure in the third,
        // done is 2 and left is 5 - 2 - 1 = 2.
        if (const int left = int(steps.size()) - done - 1; left > 0)
            text += QLatin1Char('\n') + QString::fromUtf16(MsgNotRun).arg(left);
        ShowMsg(text, MB_ICONERROR);
        return;
    }
    if (stopped) {
        // Stopped after 2 of 5 steps, this gives 5 for %1 and 2 for %2.
        ShowMsg(QString::fromUtf16(MsgStopped).arg(steps.size()).arg(done), MB_ICONWARNING);
        return;
    }
    ShowMsg(QString::fromUtf16(MsgGranted), MB_ICONINFORMATION);
}

void TfrmGrant::RevokeSelected()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : lstGrant->selectedItems())
        rows << item->data(0, kHeldRole).toInt();
    if (rows.isEmpty() || !FOwner)
        return;
    // Puts the statements in the order of FHeld, whatever order the list is sorted or was clicked
    // in.
    std::sort(rows.begin(), rows.end());
    // Copies, because the reload passed below replaces FHeld; the row numbers collected above are
    // valid only for the list as it is now.
    const QList<TkvGrantHeld> held = FHeld;
    const QList<TkvGrantObject> objects = FObjects;
    FSent.clear();
    KvRevokeTogether(
        FOwner,
        [&](bool Cascade) {
            // Builds the statements anew for the Cascade value given, from the same rows, so the
            // plain and the cascading form cover the same privileges.
            QStringList statements;
            for (int r : std::as_const(rows)) {
                const TkvGrantHeld &h = held.value(r);
                const QString s = KvGrantRevokeSQL(objects.value(h.Object), h.Item, h.Grantee, Cascade);
                // A privilege given by two grantors is two rows but one statement.
                if (!statements.contains(s))
                    statements << s;
            }
            return statements;
        },
        [this] { LoadGrants(); }, &FSent);
}

void KvRegisterGrantWindow()
{
    // Ties the command to ShowWindow. Its result is dropped, so without an owner or a connection
    // the command simply opens nothing.
    KvRegisterWindowCommand(QStringLiteral("actGrant"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { TfrmGrant::ShowWindow(Owner); });
}
