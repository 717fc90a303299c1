// The database-link window: controls, loading from edb_dblink, the compile hooks with the
// password rule, the connection test and the registration.
#include "fdblink.h"

#include "fobject.h"
#include "kvassession.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_types.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>

namespace {

// These are UTF-16 constants, so each goes through QString::fromUtf16 before it is shown.
// MsgNoPassword serves two cases in CheckInput: an empty password box, and a source statement
// whose password is blank or still the mask.
const char16_t *const MsgOtherOwner = u"他ユーザー所有のデータベースリンクは変更できません。";
const char16_t *const MsgNoOwner = u"所有者を入力して下さい。";
const char16_t *const MsgNoUser = u"接続先ユーザーIDを入力して下さい。";
const char16_t *const MsgNoPassword = u"接続先パスワードを入力して下さい。";
const char16_t *const MsgNoUsing = u"接続情報を入力して下さい。";
const char16_t *const MsgNoIdentifiedBy = u"パスワード（IDENTIFIED BY句）を入力してください。";
const char16_t *const MsgConnectable = u"接続可能です。";
const char16_t *const MsgConnectFailed = u"下記エラーにより接続に失敗しました。";

// Read when BuildControls sets up the name, owner and user boxes, so a change of the option has no
// effect on a window already built.
TEditCharCase nameCase()
{
    return Option.UseLowerName ? ecNormal : ecUpperCase;
}

// The stored link by object id, or by owner and name (the private one first) without one.
bool findLink(TfrmObject *Owner, const TkvObjectRequest &Request, TkvDBLinkRequest &Link)
{
    QList<QStringList> rows;
    // A non-zero object id wins over the names. Without one, the query sorts by lnkispublic, and
    // false sorts before true, so the first row is the private link when a public one shares its
    // name.
    if (Request.OID != 0)
        rows = KvAsSession::Rows(Owner, DBLinkByOidSQL(), {QString::number(Request.OID)});
    else
        rows = KvAsSession::Rows(Owner, DBLinkByOwnerSQL(), {Request.Schema, Request.ObjectName});
    // On failure Link keeps what the caller put in it. On success only these four fields are
    // written, so OpenMode remains the caller's business.
    if (rows.isEmpty() || rows.first().size() < 4)
        return false;
    Link.Owner = rows.first().at(0);
    Link.Name = rows.first().at(1);
    Link.Public = KvAsBool(rows.first().at(2));
    // The kind arrives as text: "1" is libpq, and whatever else the column holds is taken as OCI.
    Link.Kind = rows.first().at(3).trimmed() == QLatin1String("1") ? ptLibpq : ptOci;
    return true;
}

// Names the link as the request gave it, since there is no stored row to take the names from.
QString goneText(const TkvObjectRequest &Request)
{
    return QStringLiteral("定義情報を読み込めませんでした。 (") + Request.Schema + QLatin1Char('.') + Request.ObjectName
           + QLatin1Char(')');
}

} // namespace

void KvRegisterDBLinkWindow()
{
    // The first function opens the window and the second produces the script. Both resolve a
    // stored link through findLink, because the window needs the public state and the kind, which
    // the object request does not carry.
    KvRegisterObjectKind(
        otDBLink,
        [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * {
            TkvDBLinkRequest link;
            link.OpenMode = Request.OpenMode;
            // An empty name alone decides that the link is new; the object id is not looked at in
            // that case.
            if (Request.ObjectName.isEmpty()) {
                // A new link belongs to the connection's user.
                link.Owner = Owner ? Owner->dbsMain->Param(QStringLiteral("User_Name")) : QString();
            } else if (!findLink(Owner, Request, link)) {
                // The user is told here, and the EkvAbort that follows ends the opening. The
                // script function below shows nothing itself and raises an EkvDBError with the
                // text instead.
                ShowMsg(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
                throw EkvAbort();
            }
            link.OpenMode = Request.OpenMode;
            return TfrmDBLink::Open(Owner, link);
        },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) {
            TkvDBLinkRequest link;
            if (!findLink(Owner, Request, link))
                throw EkvDBError(goneText(Request));
            return TfrmDBLink::GetScript(Owner, link);
        });
}

TfrmDBLink *TfrmDBLink::Open(TfrmObject *Owner, const TkvDBLinkRequest &Request)
{
    // Must run before the window is built. The id is put together from the same fields as the one
    // the constructor passes to TkvDefineForm, so the two have to be changed together.
    CheckDuplicate(staticMetaObject, Owner, TkvObjectId{otDBLink, Request.Owner, Request.Name, QString(), 0});
    auto *w = new TfrmDBLink(Owner, Request, smShow);
    StartAndShow(w, Request.OpenMode);
    return w;
}

QStringList TfrmDBLink::GetScript(TfrmObject *Owner, const TkvDBLinkRequest &Request)
{
    // The window is built in smText mode and never shown; the unique_ptr destroys it once the
    // lines are returned, also when Script() throws.
    std::unique_ptr<TfrmDBLink> w(new TfrmDBLink(Owner, Request, smText));
    return w->Script();
}

TfrmDBLink::TfrmDBLink(TfrmObject *AOwner, const TkvDBLinkRequest &Request, TSourceMode Mode)
    : TkvDefineForm(AOwner, TkvObjectId{otDBLink, Request.Owner, Request.Name, QString(), 0},
                    QStringLiteral("DATABASE LINK"), QStringLiteral("DBLINK"), Mode),
      L_bPublic(Request.Public), L_bDbLinkKind(Request.Kind)
{
    setObjectName(QStringLiteral("frmDBLink"));
    resize(720, 400);
    // BuildControls has to come before CreateFormMenu, because the menu takes actOpen, which is
    // created there.
    BuildControls();
    CreateFormMenu(QStringLiteral("DATABASE LINK(&O)"), {actCompile, actOpen, actDelete});
    // While FLoading is set, Changed() returns at once, so filling in the boxes does not mark the
    // window as modified.
    FLoading = true;
    cmbOwner->addItem(Request.Owner);
    cmbOwner->setCurrentText(Request.Owner);
    cmbOwner->setEnabled(false);
    txtName->setText(Request.Name);
    FLoading = false;
    // GetScript calls Script() straight after construction and does not go through StartAndShow,
    // so the owner form is set here for that mode.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmDBLink::~TfrmDBLink() = default;

void TfrmDBLink::BuildControls()
{
    // The owner and name bar: the owner is the one the opener passed, never chosen here.
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *row = new QHBoxLayout(pnlName);
    row->setContentsMargins(8, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("所有者"), pnlName));
    cmbOwner = new TkvComboBox(pnlName);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(true);
    cmbOwner->SetCharCase(nameCase());
    cmbOwner->setMinimumWidth(130);
    row->addWidget(cmbOwner);
    row->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    txtName = new TkvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(nameCase());
    txtName->setMinimumWidth(170);
    row->addWidget(txtName);
    tolCmd->addWidget(pnlName);

    actOpen = new QAction(QStringLiteral("接続(&O)"), this);
    actOpen->setObjectName(QStringLiteral("actOpen"));
    actOpen->setToolTip(QStringLiteral("データベースリンクの接続チェックを行います。"));
    if (IkvMainWindow *main = KvMainWindow())
        actOpen->setIcon(main->ImageIcon(64));
    // Inserted before actDelete, so the test button stands directly to its left in the toolbar
    // order.
    tolCmd->insertAction(actDelete, actOpen);
    connect(actOpen, &QAction::triggered, this, [this] { KvGuard([this] { actOpenExecute(); }); });
    actCompile->setToolTip(QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"));
    actRefresh->setToolTip(QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    actDelete->setToolTip(QStringLiteral("オブジェクトを削除します。"));
    actExit->setToolTip(QStringLiteral("画面を閉じます。"));

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(QStringLiteral("pnlDefine"));
    auto *grid = new QGridLayout(pnlDefine);
    chkPublic = new TkvCheckBox(QStringLiteral("パブリック"), pnlDefine);
    chkPublic->setObjectName(QStringLiteral("chkPublic"));
    grid->addWidget(chkPublic, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("接続方法"), pnlDefine), 1, 0);
    auto *kinds = new QWidget(pnlDefine);
    auto *kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    // Both radio buttons have the same parent widget, which is what makes Qt treat them as one
    // exclusive group. Code elsewhere relies on this: it sets only the wanted button and reads
    // only rdoLibpq.
    rdoOci = new TkvRadioButton(QStringLiteral("OCI DBリンク"), kinds);
    rdoOci->setObjectName(QStringLiteral("rdoOci"));
    rdoLibpq = new TkvRadioButton(QStringLiteral("libpq DBリンク"), kinds);
    rdoLibpq->setObjectName(QStringLiteral("rdoLibpq"));
    rdoOci->setChecked(true);
    kindRow->addWidget(rdoOci);
    kindRow->addWidget(rdoLibpq);
    kindRow->addStretch();
    grid->addWidget(kinds, 1, 1, 1, 2);
    auto edit = [&](const char *name, const QString &label, int row, TEditCharCase charCase, int width) {
        auto *e = new TkvStrEdit(pnlDefine);
        e->setObjectName(QLatin1String(name));
        e->SetCharCase(charCase);
        e->setMinimumWidth(width);
        grid->addWidget(new QLabel(label, pnlDefine), row, 0);
        // A box wider than 300 spans two grid columns: txtUsing with 420 reaches into the
        // stretching column 2, while the user and password boxes with 200 stay in column 1.
        grid->addWidget(e, row, 1, 1, width > 300 ? 2 : 1);
        // textEdited fires for the user's typing but not for setText, so code that fills a box and
        // means it as a change has to call Changed() itself, as rdoKindClick does.
        connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
        return e;
    };
    txtUser = edit("txtUser", QStringLiteral("接続先ユーザーID"), 2, nameCase(), 200);
    // The password and the connection text keep what is typed: a remote password or a libpq
    // keyword in capitals would no longer be the same.
    txtPassword = edit("txtPassword", QStringLiteral("接続先パスワード"), 3, ecNormal, 200);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtUsing = edit("txtUsing", QStringLiteral("接続情報"), 4, ecNormal, 420);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    PageLayout(tabDefine)->addWidget(pnlDefine);

    connect(chkPublic, &QCheckBox::clicked, this, [this] { Changed(); });
    connect(rdoOci, &QRadioButton::clicked, this, [this] { KvGuard([this] { rdoKindClick(ptOci); }); });
    connect(rdoLibpq, &QRadioButton::clicked, this, [this] { KvGuard([this] { rdoKindClick(ptLibpq); }); });
    connect(txtName, &QLineEdit::textEdited, this, [this] { Changed(); });

    AddSourcePage();
}

void TfrmDBLink::Changed()
{
    // Both conditions matter: values being loaded are not edits, and a window built only for its
    // script has no commands to update.
    if (FLoading || SourceMode != smShow)
        return;
    SetModified(true);
    UpdateCommands();
}

void TfrmDBLink::rdoKindClick(TDbLinkKind Kind)
{
    // The former value is put back at the end instead of false, so a call made during loading does
    // not end the loading state early.
    const bool loading = FLoading;
    FLoading = true;
    (Kind == ptLibpq ? rdoLibpq : rdoOci)->setChecked(true);
    // Only a new link gets a template. With the OCI template "//ホスト名:ポート/データベース名" still in the
    // box, choosing libpq puts the "host=..." template there; a typed "//db1:5444/app" stays as it
    // is. The text of a stored link is never replaced here.
    if (IsNew())
        txtUsing->setText(DBLinkUsingForKind(txtUsing->text(), Kind));
    // FLoading has to be restored before Changed() is called, or the user's click would not count
    // as a modification.
    FLoading = loading;
    Changed();
}

TkvDBLinkDef TfrmDBLink::Definition() const
{
    TkvDBLinkDef d;
    d.Public = chkPublic->isChecked();
    d.Name = txtName->text().trimmed();
    d.Kind = rdoLibpq->isChecked() ? ptLibpq : ptOci;
    d.User = txtUser->text().trimmed();
    // Not trimmed, unlike the other texts: leading and trailing blanks are part of a password.
    d.Password = txtPassword->text();
    d.Using = txtUsing->text().trimmed();
    // What the window read and shows unchanged is named as stored.
    d.NameRead = !IsNew();
    d.UserRead = !IsNew() && !txtUser->IsChanged();
    return d;
}

bool TfrmDBLink::LoadDefinition()
{
    FLoading = true;
    // The destructor clears FLoading on each way out: the early returns and an exception from the
    // query alike. Left set, the flag would make Changed() ignore all later edits.
    struct LoadingOff {
        bool &f;
        ~LoadingOff() { f = false; }
    } loadingOff{FLoading};
    if (IsNew()) {
        (L_bDbLinkKind == ptLibpq ? rdoLibpq : rdoOci)->setChecked(true);
        // Fills the empty box of a new link with its kind's template; text that is neither empty
        // nor the other kind's template survives.
        txtUsing->setText(DBLinkUsingForKind(txtUsing->text(), L_bDbLinkKind));
        return true;
    }
    // The public state is part of the key, since one owner may have a private and a public link of
    // the same name. The values stand in the order :OWNER, :NAME, :PUBLIC.
    const QList<QStringList> rows =
        KvAsSession::Rows(Owner(), DBLinkDefinitionSQL(),
                          {Schema(), ObjectName(), L_bPublic ? QStringLiteral("true") : QStringLiteral("false")});
    // False tells the caller that no such link was found, and the controls keep their contents.
    if (rows.isEmpty() || rows.first().size() < 4)
        return false;
    const QStringList &r = rows.first();
    chkPublic->setChecked(KvAsBool(r.at(0)));
    (r.at(1).trimmed() == QLatin1String("1") ? rdoLibpq : rdoOci)->setChecked(true);
    txtUser->setText(r.at(2));
    // Has to follow the setText: Definition() uses IsChanged() to tell the stored user name from a
    // typed one, and that decides how the name is quoted.
    txtUser->Save();
    // The stored password is never read: it has to be typed again for a compile.
    txtPassword->clear();
    txtUsing->setText(r.at(3));
    return true;
}

QString TfrmDBLink::ShownText(const QString &Text) const
{
    // The clause mask works on the statement's form and needs no typed password; the replacement
    // below then covers text where the password stands without its IDENTIFIED BY.
    QString shown = KvMaskLinkPassword(Text);
    // An error may quote a part of the statement: the typed password never shows there either.
    const QString password = txtPassword->text();
    // The length is measured without outer blanks, but the password is replaced as typed. Shorter
    // ones are left out: a password "a" would otherwise turn each "a" of a message into asterisks.
    if (password.trimmed().size() >= 4)
        shown.replace(password, QStringLiteral("********"));
    return shown;
}

QStringList TfrmDBLink::GetSourceCreate()
{
    // The lines are joined before masking so that a password containing a line break is seen as
    // one constant; masking line by line would leave its later part readable.
    return KvMaskLinkPassword(DBLinkCreateStatement(Definition()).join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
}

bool TfrmDBLink::CheckInput()
{
    // Shows the message, moves the focus when a box is given and returns false, so that a check
    // can report and stop in one statement. The first failing check ends CheckInput.
    auto fail = [](const char16_t *Text, QWidget *Box) {
        ShowMsg(QString::fromUtf16(Text), MB_ICONWARNING);
        if (Box)
            Box->setFocus();
        return false;
    };
    const QString owner = cmbOwner->currentText().trimmed();
    // The comparison is case-sensitive and needs an owner form to ask for the connection's user;
    // without one it is skipped. The owner box is disabled, so no box gets the focus.
    if (!owner.isEmpty() && Owner() && owner != Owner()->dbsMain->Param(QStringLiteral("User_Name")))
        return fail(MsgOtherOwner, nullptr);
    if (owner.isEmpty())
        return fail(MsgNoOwner, nullptr);
    if (txtUser->text().trimmed().isEmpty())
        return fail(MsgNoUser, txtUser);
    const bool source = CurrentPage() == tabSource;
    // With the source page open, the password that counts is the one in the statement, so the box
    // may be empty and the text is examined further down.
    if (!source && txtPassword->text().trimmed().isEmpty())
        return fail(MsgNoPassword, txtPassword);
    if (txtUsing->text().trimmed().isEmpty())
        return fail(MsgNoUsing, txtUsing);
    if (source) {
        // The source page shows the password masked: a statement that still carries the mask (or
        // no password at all) would replace the link's password with it. The edits stay.
        bool complete = true;
        const QStringList passwords = KvLinkPasswords(txtSource->text(), &complete);
        // Complete turns false when a clause has nothing after it, as in "IDENTIFIED BY" followed
        // directly by USING.
        if (!complete)
            return fail(MsgNoIdentifiedBy, txtSource);
        // The mask goes through the same parser as the source text, so both are compared unquoted:
        // '********' becomes ******** on either side. A change of the mask's text therefore needs
        // no change here.
        const QString mask = KvLinkPasswords(QStringLiteral("IDENTIFIED BY ") + KvLinkPasswordMask()).value(0);
        for (const QString &p : passwords)
            if (p.trimmed().isEmpty() || p == mask)
                return fail(MsgNoPassword, txtSource);
    }
    return true;
}

bool TfrmDBLink::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    // A stored link is dropped and created again, so both have to succeed together; otherwise a
    // failing CREATE would leave the user without the old link. A new link has only the CREATE.
    Target.AllOrNothing = !IsNew();
    // The function holds a pointer to this window and reads its password box on each call, so it
    // must not be used after the window is gone.
    Target.Shown = [this](const QString &Text) { return ShownText(Text); };
    // The drop names the link by its stored public state, not by the check box. When a private
    // LNK1 is made public, the script is DROP DATABASE LINK for LNK1, then CREATE PUBLIC DATABASE
    // LINK.
    if (!IsNew())
        Script << DBLinkDropStatement(ObjectName(), L_bPublic) << QStringLiteral(";");
    // The source page's text is sent as edited, which is why CheckInput refuses it while it still
    // carries the mask. From the other page the statement is built with the password as typed.
    if (CurrentPage() == tabSource)
        Script << txtSource->text().split(QLatin1Char('\n'));
    else
        Script << DBLinkCreateStatement(Definition());
    return true;
}

bool TfrmDBLink::AfterCompile(bool WasNew)
{
    Q_UNUSED(WasNew);
    L_bPublic = chkPublic->isChecked();
    return true;
}

QStringList TfrmDBLink::GetDropScript(bool Cascade)
{
    // The DROP built for a link has no cascade form, so the choice makes no difference. A new link
    // has nothing to drop and gives an empty script.
    Q_UNUSED(Cascade);
    if (IsNew())
        return {};
    return {DBLinkDropStatement(ObjectName(), L_bPublic), QStringLiteral(";")};
}

TkvCompileTarget TfrmDBLink::CompileTarget() const
{
    TkvCompileTarget t = TkvDefineForm::CompileTarget();
    // The backups find the link by owner and name: a compile gives it a new object id.
    t.Object.OID = 0;
    return t;
}

void TfrmDBLink::UpdateCommands()
{
    // The base class runs first, so the states set below are the ones that remain.
    TkvDefineForm::UpdateCommands();
    const bool shown = SourceMode == smShow;
    // On the source page compiling is offered even without a modification. The null test matters
    // before that page exists, when a null current page would equal a null tabSource.
    actCompile->setEnabled(shown && (Modified() || (tabSource && CurrentPage() == tabSource)));
    // The test runs against the link stored on the server, so it is offered only when the controls
    // show exactly that link.
    actOpen->setEnabled(shown && !Modified() && !IsNew());
    actRefresh->setEnabled(shown);
}

void TfrmDBLink::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    pnlName->setEnabled(IsNew());
    cmbOwner->setEnabled(false);
    // The test command depends on IsNew(), so the commands are worked out again after the switch.
    UpdateCommands();
}

void TfrmDBLink::actOpenExecute()
{
    // The method is public and can be called without the action, so the action's state is checked
    // again here.
    if (!actOpen->isEnabled() || !Owner())
        return;
    const TDbLinkKind kind = rdoLibpq->isChecked() ? ptLibpq : ptOci;
    try {
        // The rows are not looked at: a query through the link that raises no error is the proof.
        // For libpq it selects from pg_tables with WHERE 0 = 1, which contacts the remote side but
        // returns no rows.
        KvAsSession::Rows(Owner(), DBLinkTestSQL(ObjectName(), kind));
    } catch (const std::exception &e) {
        // The pointer form of dynamic_cast gives null for other exceptions, whose what() is then
        // read as UTF-8; a database error supplies its own text.
        const auto *db = dynamic_cast<const EkvDBError *>(&e);
        ShowMsg(QString::fromUtf16(MsgConnectFailed) + QStringLiteral("\r\n\r\n")
                    + (db ? db->text() : QString::fromUtf8(e.what())),
                MB_ICONWARNING);
        return;
    }
    ShowMsg(QString::fromUtf16(MsgConnectable), MB_ICONINFORMATION);
}
