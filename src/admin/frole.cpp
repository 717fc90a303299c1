/*
 * Shows one PostgreSQL role, a login user or a group role, and turns the edited controls into the
 * statements that create, alter or drop it. One base form serves both kinds through FIsUser, and
 * its two subclasses fix the object type and the window size. Loading fills the controls from the
 * catalogs and then records them as the baseline, against which a later compile of the definition
 * page is worked out. A compile of the source page instead drops the role and makes it again,
 * after a trial drop and a question about what would be lost. Control signals meet in Changed,
 * which is deaf while a load runs.
 */
#include "frole.h"

#include "fdb.h"
#include "fobject.h"
#include "kvchklst.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvadmin.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_funcargs.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvwait.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include <optional>

namespace {

const char16_t *const MsgNoPassword = u"パスワードを入力して下さい。";
const char16_t *const MsgPasswordMismatch = u"パスワードが一致しません。";
const char16_t *const MsgConnLimitInt = u"接続制限数は整数を入力して下さい。";
const char16_t *const MsgBarePassword = u"パスワード（PASSWORD句）を入力してください。";
const char16_t *const MsgNoLoginRights = u"ログインユーザーの権限を読み込めませんでした。";
const char16_t *const MsgCannotRecreate =
    u"このロールは削除できないため、ソースから作り直せません（所有するオブジェクトや権限は"
    u"作り直しで失われるためです）。サーバーの理由:";
const char16_t *const MsgAskLose = u"ソースから作り直すと次のものが失われます。";
const char16_t *const MsgAskLoseEnd = u"作り直しますか？";

// The placeholder of a password edit of an existing user: ten blanks, which count as empty.
const QString kPasswordPlaceholder(10, QLatin1Char(' '));
// Set on a password edit while it shows the placeholder as loaded, untouched.
const char *const kPlaceholderShown = "kvPlaceholderShown";
// Both formats must match the TO_CHAR patterns in LoadDefinition: the server's text is parsed with
// them, and Definition writes the expiry back with them.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Each schema takes two lines of the list, one for each privilege. The blank after "[USAGE]" gives
// both endings the same nine characters.
QString itemText(const QString &Schema, bool Create)
{
    return Schema + (Create ? QStringLiteral(" [CREATE]") : QStringLiteral(" [USAGE] "));
}

} // namespace

// Makes the password verifier on the client through libpq, so that only the verifier goes into a
// statement. Throws EkvDBError without a connection or when libpq refuses, so a caller never gets
// the clear password back. User must be the name the role will bear, because an md5 verifier is
// computed from the name as well.
QString KvEncryptRolePassword(TkvConnection *Connection, const QString &User, const QString &Password)
{
    pg_conn *conn = Connection ? Connection->Handle() : nullptr;
    if (!conn)
        throw EkvDBError(QStringLiteral("パスワードを暗号化できません: 接続がありません。"));
    // The server's own choice, read through the data layer (never a clear password in a query).
    QString algorithm;
    {
        TkvQuery q;
        q.SetConnection(Connection);
        q.SetSQL(QStringLiteral("SHOW password_encryption"));
        TkvSavepoint guard(Connection);
        q.Open();
        // An empty answer gives an empty name, which the test below turns into md5 like any other
        // value that is not scram-sha-256.
        algorithm = q.IsEmpty() ? QString() : q.AsString(0).trimmed().toLower();
        q.Close();
        guard.End();
    }
    // Servers before 10 say on / off for md5.
    if (algorithm != QLatin1String("scram-sha-256"))
        algorithm = QStringLiteral("md5");
    // The byte arrays are named variables because the libpq call reads through their constData
    // pointers and they have to live until it returns.
    const QByteArray pw = Password.toUtf8(), user = User.toUtf8(), alg = algorithm.toLatin1();
    char *result = PQencryptPasswordConn(conn, pw.constData(), user.constData(), alg.constData());
    if (!result)
        throw EkvDBError(QStringLiteral("パスワードを暗号化できません: ") + QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // The text is copied before PQfreemem, as the buffer belongs to libpq and the pointer is dead
    // after that call.
    const QString verifier = QString::fromLatin1(result);
    PQfreemem(result);
    return verifier;
}

// Gives each role kind a function that opens its window and one that only writes its script. The
// two user kinds share both functions, and TfrmUser settles them on otUserName.
void KvRegisterRoleWindows()
{
    auto openUser = [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmUser::Open(Owner, Request); };
    auto userScript = [](TfrmObject *Owner, const TkvObjectRequest &Request) {
        return KvDefineScript<TfrmUser>(Owner, Request);
    };
    KvRegisterObjectKind(otUser, openUser, userScript);
    KvRegisterObjectKind(otUserName, openUser, userScript);
    KvRegisterObjectKind(
        otRole, [](TfrmObject *Owner, const TkvObjectRequest &Request) -> QWidget * { return TfrmRole::Open(Owner, Request); },
        [](TfrmObject *Owner, const TkvObjectRequest &Request) { return KvDefineScript<TfrmRole>(Owner, Request); });
}

// ---------------------------------------------------------------------------------------------

QString TfrmRoleBase::RoleCaption(TfrmObject *Owner, bool IsUser, const QString &Name)
{
    // The schema is passed empty because a role belongs to the whole server and to no schema.
    return DefineCaption(Owner, IsUser ? QStringLiteral("USER") : QStringLiteral("ROLE"), QString(), Name);
}

// The copy is brought to one form before Id() is taken from it, so a schema left in the caller's
// request plays no part in the identity of the window.
TfrmRole *TfrmRole::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    TkvObjectRequest r = Request;
    r.ObjectType = otRole;
    r.Schema.clear();
    return OpenWindow<TfrmRole>(Owner, r, r.Id(), r.OpenMode);
}

// A request of kind otUser is turned into otUserName before its Id() is taken, so both registered
// kinds lead to the same identity for one user.
TfrmUser *TfrmUser::Open(TfrmObject *Owner, const TkvObjectRequest &Request)
{
    TkvObjectRequest r = Request;
    r.ObjectType = otUserName;
    r.Schema.clear();
    return OpenWindow<TfrmUser>(Owner, r, r.Id(), r.OpenMode);
}

// Normalises the request again instead of relying on Open, because the constructor is public to
// other callers too. The lambda runs before the base exists and therefore touches nothing but
// Request.
TfrmRole::TfrmRole(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TfrmRoleBase(AOwner, [&] {
          TkvObjectRequest r = Request;
          r.ObjectType = otRole;
          r.Schema.clear();
          return r;
      }(), Mode, false)
{
    setObjectName(QStringLiteral("frmRole"));
    resize(754, 511);
}

// Follows the same steps as the role window, with the user type and with true for IsUser, which
// makes BuildControls add the login controls.
TfrmUser::TfrmUser(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode)
    : TfrmRoleBase(AOwner, [&] {
          TkvObjectRequest r = Request;
          r.ObjectType = otUserName;
          r.Schema.clear();
          return r;
      }(), Mode, true)
{
    setObjectName(QStringLiteral("frmUser"));
    resize(800, 511);
}

// The order matters: the server's version is copied first because BuildControls shows or hides
// controls by it, and the name can be set only once BuildControls has made its edit.
TfrmRoleBase::TfrmRoleBase(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode, bool IsUser)
    : TkvDefineForm(AOwner, Request.Id(), IsUser ? QStringLiteral("USER") : QStringLiteral("ROLE"),
                    IsUser ? QStringLiteral("USER") : QStringLiteral("ROLE"), Mode),
      FIsUser(IsUser)
{
    // Without an owner these fields keep their initial values, and LoadDefinition later returns
    // false.
    if (AOwner) {
        FDBVer = AOwner->DBVer;
        FServerVersion = AOwner->ServerVersion;
        FPostgresPlus = AOwner->g_bPostgresPlus;
    }
    CreateFormMenu(IsUser ? QStringLiteral("USER(&O)") : QStringLiteral("ROLE(&O)"), {actCompile, actDelete});
    // Each hint is its own short and long text: the tool tip and the status bar say the same.
    const QPair<QAction *, QString> hints[] = {
        {actCompile, QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。")},
        {actRefresh, QStringLiteral("表示中の情報を変更前の状態に戻します。")},
        {actDelete, QStringLiteral("オブジェクトを削除します。")},
        {actExit, QStringLiteral("画面を閉じます。")},
    };
    for (const auto &h : hints) {
        h.first->setToolTip(h.second);
        h.first->setStatusTip(h.second);
    }
    BuildControls();
    // setText does not send textEdited, so filling in the name does not mark the form as modified.
    txtName->setText(Request.ObjectName);
    // The name keeps its case when upper-case names are allowed (as the window base does when it
    // starts): the text is set before that, and a window that only writes the script never starts.
    if (Option.UseLowerName)
        txtName->SetCharCase(ecNormal);
    // A script window never starts, so it gets its owner here; without one LoadDefinition gives up
    // and there is nothing to write a script from.
    if (Mode == smText && AOwner)
        SetOwnerForm(AOwner);
}

TfrmRoleBase::~TfrmRoleBase() = default;

// Packs the three server facts copied at construction into the form in which the SQL builders take
// them, so that all statements of this window are built for the same server.
TkvRoleServer TfrmRoleBase::Server() const
{
    TkvRoleServer s;
    s.DBVer = FDBVer;
    s.ServerVersion = FServerVersion;
    s.PostgresPlus = FPostgresPlus;
    return s;
}

// Builds the name bar, the definition page and the source page. The controls for passwords, expiry
// and connection limit are made for a user only, so code that touches them must first have asked
// FIsUser; for a group role their pointers lead nowhere.
void TfrmRoleBase::BuildControls()
{
    // The name bar: only a name, typed only for a new role.
    pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(8, 0, 0, 0);
    nameRow->addWidget(new QLabel(QStringLiteral("　名前"), pnlName));
    txtName = new TkvStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecLowerCase);
    txtName->setMinimumWidth(200);
    nameRow->addWidget(txtName);
    tolCmd->addWidget(pnlName);
    // textEdited reports typing only, so names set by code, as AfterCompile does, cause no change
    // mark.
    connect(txtName, &QLineEdit::textEdited, this, [this] { Changed(); });

    tabDefine = AddPage(QStringLiteral("tabDefine"), QStringLiteral("定義情報"));
    AddSourcePage();
    auto *def = PageLayout(tabDefine);

    pnlUser = new QWidget(tabDefine);
    pnlUser->setObjectName(QStringLiteral("pnlUser"));
    auto *top = new QHBoxLayout(pnlUser);
    top->setContentsMargins(0, 0, 0, 0);
    def->addWidget(pnlUser);

    // Makes a privilege box with its object name and puts it into the given layout; the caller
    // connects its signal.
    auto check = [this](QWidget *Parent, QLayout *Layout, const char *Name, const QString &Text) {
        auto *c = new TkvCheckBox(Text, Parent);
        c->setObjectName(QLatin1String(Name));
        Layout->addWidget(c);
        return c;
    };
    if (FIsUser) {
        pnlLeft = new QWidget(pnlUser);
        pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
        auto *grid = new QGridLayout(pnlLeft);
        grid->setContentsMargins(4, 4, 4, 4);
        auto label = [&](const char *Name, const QString &Text, int Row) {
            auto *l = new QLabel(Text, pnlLeft);
            l->setObjectName(QLatin1String(Name));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(l, Row, 0);
            return l;
        };
        auto password = [&](const char *Name, int Row) {
            auto *e = new TkvStrEdit(pnlLeft);
            e->setObjectName(QLatin1String(Name));
            e->setEchoMode(QLineEdit::Password);
            // A password is taken exactly as typed, whatever the name case option says.
            e->SetCharCase(ecNormal);
            grid->addWidget(e, Row, 1, 1, 2);
            // The placeholder has to be taken out before Changed runs. The setText in
            // passwordEdited sends no textEdited, so this handler does not call itself.
            connect(e, &QLineEdit::textEdited, this, [this, e] {
                passwordEdited(e);
                Changed();
            });
            return e;
        };
        lblPassword1 = label("lblPassword1", QStringLiteral("パスワード"), 0);
        txtPassword1 = password("txtPassword1", 0);
        lblPassword2 = label("lblPassword2", QStringLiteral("(確認入力)"), 1);
        txtPassword2 = password("txtPassword2", 1);
        chkPass = new TkvCheckBox(QStringLiteral("パスワード有効期限"), pnlLeft);
        chkPass->setObjectName(QStringLiteral("chkPass"));
        grid->addWidget(chkPass, 2, 1, 1, 2);
        lblLapse = label("lblLapse", QStringLiteral("アカウント失効"), 3);
        dtpLapseDate = new QDateEdit(QDate::currentDate(), pnlLeft);
        dtpLapseDate->setObjectName(QStringLiteral("dtpLapseDate"));
        dtpLapseDate->setDisplayFormat(kDateFormat);
        dtpLapseDate->setCalendarPopup(true);
        // The date and the time start disabled; LoadLoginUserRights and chkPassClick enable them
        // when the login user has the right and the expiry box is ticked.
        dtpLapseDate->setEnabled(false);
        grid->addWidget(dtpLapseDate, 3, 1);
        dtpLapseTime = new QTimeEdit(QTime::currentTime(), pnlLeft);
        dtpLapseTime->setObjectName(QStringLiteral("dtpLapseTime"));
        dtpLapseTime->setDisplayFormat(kTimeFormat);
        dtpLapseTime->setEnabled(false);
        grid->addWidget(dtpLapseTime, 3, 2);
        lbltxtConRest = label("lbltxtConRest", QStringLiteral("接続制限数"), 4);
        txtConRest = new TkvNumEdit(pnlLeft);
        txtConRest->setObjectName(QStringLiteral("txtConRest"));
        // PostgreSQL writes "no limit" as -1, so the edit has to take a minus sign.
        txtConRest->SetAllowMinus(true);
        txtConRest->setText(QStringLiteral("-1"));
        grid->addWidget(txtConRest, 4, 1);
        grid->setRowStretch(5, 1);
        top->addWidget(pnlLeft);
        // clicked comes from the user only and not from setChecked, so loading a role does not run
        // chkPassClick.
        connect(chkPass, &QCheckBox::clicked, this, [this] { KvGuard([this] { chkPassClick(); }); });
        // Unlike clicked, dateChanged and timeChanged are also sent when code sets a value. That
        // is why LoadDefinition raises FLoading, which makes Changed ignore them.
        connect(dtpLapseDate, &QDateEdit::dateChanged, this, [this] { Changed(); });
        connect(dtpLapseTime, &QTimeEdit::timeChanged, this, [this] { Changed(); });
        connect(txtConRest, &QLineEdit::textEdited, this, [this] { Changed(); });
    }

    grpPrivilege = new QGroupBox(QStringLiteral("ロール特権"), pnlUser);
    grpPrivilege->setObjectName(QStringLiteral("grpPrivilege"));
    auto *priv = new QVBoxLayout(grpPrivilege);
    chkSuperUser = check(grpPrivilege, priv, "chkSuperUser", QStringLiteral("スーパーユーザ"));
    chkCreateDB = check(grpPrivilege, priv, "chkCreateDB", QStringLiteral("データベース作成権限"));
    chkCreateRole = check(grpPrivilege, priv, "chkCreateRole", QStringLiteral("ロール作成権限"));
    chkSucParRole = check(grpPrivilege, priv, "chkSucParRole", QStringLiteral("親ロール継承"));
    chkReplication = check(grpPrivilege, priv, "chkReplication", QStringLiteral("ストリーミングレプリケーション"));
    chkCatupdate = check(grpPrivilege, priv, "chkCatupdate", QStringLiteral("システムカタログ更新権限"));
    priv->addStretch(1);
    top->addWidget(grpPrivilege);

    grpPpasPrivilege = new QGroupBox(QStringLiteral("Postgres Plus 機能特権"), pnlUser);
    grpPpasPrivilege->setObjectName(QStringLiteral("grpPpasPrivilege"));
    auto *ppas = new QVBoxLayout(grpPpasPrivilege);
    chkCreateDbLink = check(grpPpasPrivilege, ppas, "chkCreateDbLink", QStringLiteral("データベースリンク作成権限"));
    chkCreatePublicDbLink = check(grpPpasPrivilege, ppas, "chkCreatePublicDbLink", QStringLiteral("パブリックDBリンク作成権限"));
    chkDeletePublicDbLink = check(grpPpasPrivilege, ppas, "chkDeletePublicDbLink", QStringLiteral("パブリックDBリンク削除権限"));
    ppas->addStretch(1);
    top->addWidget(grpPpasPrivilege);
    top->addStretch(1);

    // The REPLICATION attribute came with 9.1 and rolcatupdate went with 9.5, hence the limits
    // 90100 and 90499. The boxes are hidden and not left out, so the rest of the form can read and
    // set them on every server.
    chkReplication->setVisible(FDBVer >= 90100);
    chkCatupdate->setVisible(FDBVer <= 90499);
    grpPpasPrivilege->setVisible(FPostgresPlus);
    // This box has a handler of its own because it takes the catalog update box along with it; the
    // others only report a change.
    connect(chkSuperUser, &QCheckBox::clicked, this, [this] { KvGuard([this] { chkSuperUserClick(); }); });
    for (TkvCheckBox *c : {chkCreateDB, chkCreateRole, chkSucParRole, chkReplication, chkCatupdate, chkCreateDbLink,
                           chkCreatePublicDbLink, chkDeletePublicDbLink})
        connect(c, &QCheckBox::clicked, this, [this] { Changed(); });

    // The three lists side by side, one third of the page each.
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    def->addLayout(lists, 1);
    // Panel is a reference to the member pointer, so the call itself fills pnlRoleBack,
    // pnlSchemaBack or pnlObjBack. The returned layout takes the list below the title.
    auto panel = [&](const char *Name, const QString &Title, QWidget *&Panel) {
        Panel = new QWidget(tabDefine);
        Panel->setObjectName(QLatin1String(Name));
        auto *v = new QVBoxLayout(Panel);
        v->setContentsMargins(0, 0, 0, 0);
        auto *title = new QLabel(Title, Panel);
        title->setFrameShape(QFrame::Panel);
        title->setFrameShadow(QFrame::Raised);
        v->addWidget(title);
        lists->addWidget(Panel, 1);
        return v;
    };
    auto *roleBox = panel("pnlRoleBack", QStringLiteral("ロール / Admin Option"), pnlRoleBack);
    chkRole = new TkvCheckListBox(pnlRoleBack);
    chkRole->setObjectName(QStringLiteral("chkRole"));
    roleBox->addWidget(chkRole);
    // Only the object name differs between the two windows; the member behind it is the same.
    auto *schemaBox = panel(FIsUser ? "pnlSysBack" : "pnlSchemaBack", QStringLiteral("スキーマ / Grant Option"), pnlSchemaBack);
    chkSchema = new TkvCheckListBox(pnlSchemaBack);
    chkSchema->setObjectName(QStringLiteral("chkSchema"));
    schemaBox->addWidget(chkSchema);
    auto *objBox = panel("pnlObjBack", QStringLiteral("オブジェクト権限"), pnlObjBack);
    lstObj = new QListWidget(pnlObjBack);
    lstObj->setObjectName(QStringLiteral("lstObj"));
    lstObj->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObj->setContextMenuPolicy(Qt::CustomContextMenu);
    objBox->addWidget(lstObj);
    popObj = new QMenu(lstObj);
    popObj->setObjectName(QStringLiteral("popObj"));
    popRevoke = popObj->addAction(QStringLiteral("取消(&R)"));
    popRevoke->setObjectName(QStringLiteral("popRevoke"));
    connect(popRevoke, &QAction::triggered, this, [this] { KvGuard([this] { RevokeSelected(); }); });
    // The position arrives in the coordinates of the list's viewport and is mapped from there, not
    // from the list with its frame.
    connect(lstObj, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popObj->popup(lstObj->viewport()->mapToGlobal(p)); });
    // Through the filter the Delete key in the object list does the same as the menu entry.
    lstObj->installEventFilter(this);

    for (TkvCheckListBox *list : {chkRole, chkSchema}) {
        connect(list, &TkvCheckListBox::OnClickCheckL, this, [this] { Changed(); });
        connect(list, &TkvCheckListBox::OnClickCheckR, this, [this] { Changed(); });
    }
    connect(chkRole, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { KvGuard([&] { OpenRoleOfItem(chkRole->row(Item)); }); });
    connect(chkSchema, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { KvGuard([&] { OpenSchemaOfItem(chkSchema->row(Item)); }); });
}

// The event type is tested before the cast, because the key can only be read from a key event.
// Returning true ends the event, so the list itself does not see the Delete key; all else goes on
// to the base.
bool TfrmRoleBase::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstObj && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        KvGuard([this] { RevokeSelected(); });
        return true;
    }
    return TkvDefineForm::eventFilter(Watched, Event);
}

// The meeting point of the control signals. Nothing happens during a load or in a window that is
// not shown; otherwise the right boxes are repainted, the form is marked as modified and the
// commands follow.
void TfrmRoleBase::Changed()
{
    if (FLoading || SourceMode != smShow)
        return;
    PaintLists();
    SetModified(true);
    UpdateCommands();
}

void TfrmRoleBase::passwordEdited(TkvStrEdit *Edit)
{
    // The placeholder is no part of a password: the first change of an edit that shows it gives
    // the edit what the user typed (however the caret came to stand among the blanks), or empties
    // it when the user deleted from it.
    if (!Edit->property(kPlaceholderShown).toBool())
        return;
    // Cleared at the first edit, whatever comes of it: from then on blanks in the edit are the
    // user's own and are kept.
    Edit->setProperty(kPlaceholderShown, false);
    const QString text = Edit->text();
    const auto blanks = [](const QString &Part) { return Part.count(QLatin1Char(' ')) == Part.size(); };
    QString typed = text;
    // Typing "a" with the caret after the fourth blank gives 11 characters and caret 5, so count
    // is 1 and start is 4; four blanks stand before and six after, and "a" remains. Backspace
    // leaves nine blanks, count is -1, and the edit is emptied. When "a" replaces the whole
    // placeholder, count is -9, the text is not blank and stays as it is.
    const int count = int(text.size() - kPasswordPlaceholder.size());
    const int start = Edit->cursorPosition() - count;
    if (count > 0 && start >= 0 && blanks(text.left(start)) && blanks(text.mid(start + count))) {
        // Typed (or pasted) at the caret, the placeholder's blanks still on both sides of it.
        typed = text.mid(start, count);
    } else if (blanks(text) && text.size() < kPasswordPlaceholder.size()) {
        // Deleted from the placeholder.
        typed.clear();
    }
    // Written back only when something was cut, since setText moves the caret, which is then put
    // behind the last typed character.
    if (typed != text) {
        Edit->setText(typed);
        Edit->setCursorPosition(int(typed.size()));
    }
}

// An empty brush gives a line back its normal colour, so calling this again after a box was
// cleared also removes the red. It runs after each load and each change.
void TfrmRoleBase::PaintLists()
{
    // A right box ticked (admin or grant option) paints its line red.
    for (TkvCheckListBox *list : {chkRole, chkSchema})
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setForeground(list->GetCheckedR(i) ? QBrush(Qt::red) : QBrush());
}

// The catalog update box takes the state of the superuser box. Whether it can be clicked is
// changed only if the login user has both rights; otherwise it stays as LoadLoginUserRights left
// it.
void TfrmRoleBase::chkSuperUserClick()
{
    chkCatupdate->setChecked(chkSuperUser->isChecked());
    if (G_Catupdate && G_SuperUser)
        chkCatupdate->setEnabled(chkSuperUser->isChecked());
    Changed();
}

// The edits need both the right to alter roles and a ticked expiry box. LoadLoginUserRights
// applies the same rule after a load, and the two must agree.
void TfrmRoleBase::chkPassClick()
{
    const bool rights = G_CreateRole || G_SuperUser;
    dtpLapseDate->setEnabled(rights && chkPass->isChecked());
    dtpLapseTime->setEnabled(rights && chkPass->isChecked());
    Changed();
}

// Values fill the named markers in the SQL, such as :USERNAME; callers pass a role name this way
// instead of joining it to the text. Columns come back as texts in the order of the SELECT.
QList<QStringList> TfrmRoleBase::Rows(const QString &SQL, const QStringList &Values)
{
    return KvAdminRows(Owner(), SQL, Values);
}

// Runs once for a window, so a refresh keeps the same lines. The saved states and the schema names
// are matched to the lines by position, which would break if the lists were filled anew without
// them.
void TfrmRoleBase::FillLists()
{
    if (FListsFilled || !Owner())
        return;
    FListsFilled = true;
    chkRole->clear();
    for (const QStringList &r : Rows(QStringLiteral("SELECT rolname FROM pg_roles WHERE NOT rolcanlogin ORDER BY 1"))) {
        // A group role is never offered as a member of itself.
        if (!FIsUser && r[0] == txtName->text())
            continue;
        chkRole->addItem(r[0]);
    }
    chkSchema->clear();
    FSchemaNames.clear();
    for (const QStringList &r : Rows(KvRoleSchemaSQL(Server(), false))) {
        chkSchema->addItem(itemText(r[0], true));
        chkSchema->addItem(itemText(r[0], false));
        FSchemaNames << r[0] << r[0];
    }
}

// Loads the role into the controls, or prepares empty lists for a new one. Returns false without
// an owner or when no role of this name and login kind exists. The lists come first, then the
// attributes, the ticks, the baseline and finally the login user's rights, and each step needs the
// ones before it.
bool TfrmRoleBase::LoadDefinition()
{
    FLoading = true;
    // Lowers FLoading on every way out, including an exception from a query; a flag left up would
    // make Changed ignore the user's edits from then on.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FLoading};
    if (!Owner())
        return false;
    FillLists();
    const QString name = IsNew() ? QString() : ObjectName();
    // One flag for each line, so these can be sized only after FillLists. They hold the admin and
    // grant options as loaded, for Definition to pass on.
    blAryRoleR = QList<bool>(chkRole->count(), false);
    blArySchemaR = QList<bool>(chkSchema->count(), false);
    // A refresh meets the ticks of the previous load, so they are cleared before the role's own
    // are set.
    for (TkvCheckListBox *list : {chkRole, chkSchema})
        for (int i = 0; i < list->count(); ++i) {
            list->SetCheckedL(i, false);
            list->SetCheckedR(i, false);
        }
    lstObj->clear();
    if (!IsNew()) {
        // A column the server does not have is selected as NULL, which keeps the positions of the
        // result the same on every version: r[5] is the catalog update right, r[9] replication and
        // r[14] the row security bypass.
        const QString catupdate = FDBVer < 90500 ? QStringLiteral("rolcatupdate") : QStringLiteral("NULL");
        const QString replication = FDBVer >= 90100 ? QStringLiteral("rolreplication") : QStringLiteral("NULL");
        const QString links = FPostgresPlus ? QStringLiteral("rolcreatedblink, rolcreatepublicdblink, roldroppublicdblink")
                                            : QStringLiteral("NULL, NULL, NULL");
        const QString bypassRls = FDBVer >= 90500 ? QStringLiteral("rolbypassrls") : QStringLiteral("NULL");
        const QList<QStringList> rows = Rows(
            QStringLiteral("SELECT rolname, rolinherit, rolcreaterole, rolcreatedb, rolsuper, ") + catupdate +
                QStringLiteral(", rolconnlimit, TO_CHAR(rolvaliduntil, 'YYYY/MM/DD'), TO_CHAR(rolvaliduntil, 'HH24:MI:SS'), ") +
                replication + QStringLiteral(", ") + links + QStringLiteral(", rolvaliduntil IS NULL, ") + bypassRls +
                QStringLiteral(" FROM pg_roles WHERE rolcanlogin = ") +
                (FIsUser ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" AND rolname = :USERNAME"),
            {name});
        if (rows.isEmpty())
            return false;
        const QStringList &r = rows.first();
        // Booleans come as the server's t and f.
        auto on = [&](int i) { return r[i] == QLatin1String("t"); };
        chkSucParRole->setChecked(on(1));
        chkCreateRole->setChecked(on(2));
        chkCreateDB->setChecked(on(3));
        chkSuperUser->setChecked(on(4));
        // Servers from 9.5 on have no column for this right, so the box shows the superuser
        // attribute; older ones overwrite it with their own column.
        chkCatupdate->setChecked(on(4));
        if (FDBVer < 90500)
            chkCatupdate->setChecked(on(5));
        if (FDBVer >= 90100)
            chkReplication->setChecked(on(9));
        chkCreateDbLink->setChecked(on(10));
        chkCreatePublicDbLink->setChecked(on(11));
        chkDeletePublicDbLink->setChecked(on(12));
        FBypassRls = on(14);
        // No validity and 'infinity' both arrive with empty date and time texts, and only column
        // 13 tells them apart. A group role has no edits for the expiry, so its text is kept in
        // FValidUntil for Definition.
        FNoValidity = r[7].isEmpty() && r[8].isEmpty() && on(13);
        // A validity that is no date is 'infinity'.
        FHasExpiry = !FNoValidity;
        FValidUntil = r[7].isEmpty() ? QStringLiteral("infinity") : r[7] + QLatin1Char(' ') + r[8];
        FConnLimit = r[6];
        if (FIsUser) {
            // Text and property belong together: passwordEdited takes the blanks out only while
            // the property is set.
            for (TkvStrEdit *e : {txtPassword1, txtPassword2}) {
                e->setText(kPasswordPlaceholder);
                e->setProperty(kPlaceholderShown, true);
            }
            txtConRest->setText(r[6]);
            // An empty date and 9999/12/31 23:59:59 both count as no expiry. The box is then
            // cleared and the edits show the present moment as a starting value.
            const bool never = r[7].isEmpty() || (r[7] == QLatin1String("9999/12/31") && r[8] == QLatin1String("23:59:59"));
            chkPass->setChecked(!never);
            dtpLapseDate->setDate(never ? QDate::currentDate() : QDate::fromString(r[7], kDateFormat));
            dtpLapseTime->setTime(never ? QTime::currentTime() : QTime::fromString(r[8], kTimeFormat));
        }
        LoadMemberships();
        LoadSchemaPrivileges();
        // The object list is only shown, never part of the script.
        if (SourceMode == smShow)
            LoadObjectPrivileges();
    } else if (FIsUser) {
        FNoValidity = false;
        // A new user: nothing typed yet.
        for (TkvStrEdit *e : {txtPassword1, txtPassword2}) {
            e->clear();
            e->setProperty(kPlaceholderShown, false);
        }
    }
    // The baseline is taken only now that every control holds its loaded value; taken earlier,
    // loaded values would look like edits. The rights follow last because they read the superuser
    // and expiry boxes, and a failure there is reported without making the load fail.
    PaintLists();
    SaveControls();
    if (!LoadLoginUserRights() && SourceMode == smShow)
        ShowMsg(QString::fromUtf16(MsgNoLoginRights), MB_ICONERROR);
    return true;
}

// Ticks the group roles that this role is a member of, the right box standing for the admin
// option. A parent that can log in comes back without a name, because the first join asks for
// rolcanlogin = false, and so matches no line.
void TfrmRoleBase::LoadMemberships()
{
    const QList<QStringList> rows =
        Rows(QStringLiteral("SELECT A1.rolname, M.admin_option FROM pg_auth_members M "
                            "LEFT JOIN pg_roles A1 ON M.roleid = A1.oid AND A1.rolcanlogin = false "
                            "LEFT JOIN pg_roles A2 ON M.member = A2.oid AND A2.rolcanlogin = ") +
                 (FIsUser ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral(" WHERE A2.rolname = :USERNAME ORDER BY 1"),
             {ObjectName()});
    for (const QStringList &r : rows) {
        for (int i = 0; i < chkRole->count(); ++i) {
            if (chkRole->item(i)->text() != r[0])
                continue;
            chkRole->SetCheckedL(i, true);
            chkRole->SetCheckedR(i, r[1] == QLatin1String("t"));
            blAryRoleR[i] = chkRole->GetCheckedR(i);
            break;
        }
    }
}

void TfrmRoleBase::LoadSchemaPrivileges()
{
    const QString name = ObjectName();
    for (const QStringList &r : Rows(KvRoleSchemaSQL(Server(), true))) {
        // indexOf finds the first of the two equal names, which is the CREATE line; create + 1 is
        // the USAGE line of the same schema.
        const int create = int(FSchemaNames.indexOf(r[0]));
        if (create < 0)
            continue;
        // No access list: the owner holds both privileges (without a grant option to show).
        if (r[3].isEmpty() && r[1] == name) {
            chkSchema->SetCheckedL(create, true);
            chkSchema->SetCheckedL(create + 1, true);
        }
        for (const QString &entry : r[2].split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            QString grantee, privileges;
            SplitAclItem(entry, r[1], grantee, privileges);
            // An entry that begins with "=" is granted to PUBLIC and is not counted as the role's
            // own.
            if (grantee != name || entry.startsWith(QLatin1Char('=')))
                continue;
            // Entries of several grantors for the role add up.
            const auto mark = [&](int Item, QChar Letter) {
                // A star after a letter is the grant option. With the privileges "UC*" the CREATE
                // line gets both boxes, as "C" and "C*" are found, and the USAGE line only the
                // left one, as there is no "U*".
                const QString starred = QString(Letter) + QLatin1Char('*');
                chkSchema->SetCheckedL(Item, chkSchema->GetCheckedL(Item) || privileges.contains(Letter));
                chkSchema->SetCheckedR(Item, chkSchema->GetCheckedR(Item) || privileges.contains(starred));
                blArySchemaR[Item] = chkSchema->GetCheckedR(Item);
            };
            mark(create, QLatin1Char('C'));
            mark(create + 1, QLatin1Char('U'));
        }
    }
}

// Works in passes: the catalog rows are read first, routines then get their argument texts, and at
// the end the privilege lines are built from the completed rows. rows and oids run in step, so
// both must be extended together.
void TfrmRoleBase::LoadObjectPrivileges()
{
    lstObj->clear();
    if (IsNew() || !Owner())
        return;
    QList<TkvRoleObjectRow> rows;
    QList<quint32> oids;
    const QString catalog = FPostgresPlus ? QStringLiteral("(") + PackageCatalogSQL(FDBVer) + QStringLiteral(")") : QString();
    for (const QStringList &r : Rows(KvRoleObjectSQL(FIsUser, Server(), catalog), {ObjectName()})) {
        TkvRoleObjectRow row;
        row.Class = r[0];
        row.Schema = r[1];
        row.Name = r[2];
        row.Owner = r[3];
        row.Acl = r[4];
        row.DefaultAcl = r[5].isEmpty();
        rows << row;
        oids << r[6].toUInt();
    }
    // Routines are named with their argument types.
    const QString defaultSchema = Owner()->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    TkvQuery work;
    work.SetConnection(Owner()->dbsMain);
    for (int i = 0; i < rows.size(); ++i) {
        // Only routines are looked up, since PostgreSQL tells functions of the same name apart by
        // their argument types. If the lookup fails, Args stays empty.
        if (rows[i].Class != QLatin1String("FUNCTION") && rows[i].Class != QLatin1String("PROCEDURE"))
            continue;
        FncArgArray args;
        TkvSavepoint guard(Owner()->dbsMain);
        if (GetFuncArguments(oids[i], &work, args, FDBVer))
            rows[i].Args = FuncArgumentText(args, 5, defaultSchema);
        work.Close();
        guard.End();
    }
    for (const TkvRoleObjectPriv &p : KvRoleObjectPrivileges(rows, ObjectName())) {
        // The text is more than a display: RevokeSelected reads it back and hands it to
        // KvRoleRevokeSQL, so its form must stay one that function understands. Red marks a
        // privilege held with the grant option.
        auto *item = new QListWidgetItem(p.Text, lstObj);
        item->setData(Qt::UserRole, p.Grant);
        if (p.Grant)
            item->setForeground(QBrush(Qt::red));
    }
}

// Finds out what the connected role may change and enables the controls accordingly. Returns false
// when its row is not found; the controls then keep the state they had.
bool TfrmRoleBase::LoadLoginUserRights()
{
    // The flags are cleared first, so a failed query leaves no rights over from an earlier load.
    G_SuperUser = G_CreateRole = G_Catupdate = false;
    const QString catupdate = FDBVer < 90500 ? QStringLiteral("rolcatupdate") : QStringLiteral("NULL");
    // The rights of the session's own role: what the server checks.
    const QList<QStringList> rows =
        Rows(QStringLiteral("SELECT rolcreaterole, rolsuper, ") + catupdate + QStringLiteral(" FROM pg_roles WHERE rolname = current_user"));
    if (rows.isEmpty())
        return false;
    G_CreateRole = rows[0][0] == QLatin1String("t");
    G_SuperUser = rows[0][1] == QLatin1String("t");
    G_Catupdate = rows[0][2] == QLatin1String("t");
    const bool rights = G_CreateRole || G_SuperUser;
    chkSuperUser->setEnabled(G_SuperUser);
    chkCreateDB->setEnabled(rights);
    chkCreateRole->setEnabled(rights);
    chkSucParRole->setEnabled(rights);
    // Ticking the superuser box later enables this box through chkSuperUserClick, which uses the
    // same two rights.
    chkCatupdate->setEnabled(G_Catupdate && G_SuperUser && chkSuperUser->isChecked());
    chkReplication->setEnabled(G_SuperUser);
    if (FIsUser) {
        // PostgreSQL lets a role change its own password without the right to alter roles, so the
        // password edits stay open in the login user's own window. The expiry and the limit do
        // not.
        const bool self = !IsNew() && txtName->text() == Owner()->dbsMain->Param(QStringLiteral("User_Name"));
        txtPassword1->setEnabled(rights || self);
        txtPassword2->setEnabled(rights || self);
        chkPass->setEnabled(rights);
        txtConRest->setEnabled(rights);
        dtpLapseDate->setEnabled(rights && chkPass->isChecked());
        dtpLapseTime->setEnabled(rights && chkPass->isChecked());
    }
    return true;
}

// Records the present controls as the unchanged state. FSaved goes to KvRoleAlterSQL, and the left
// ticks go into the list items of Definition.
void TfrmRoleBase::SaveControls()
{
    // false keeps the password out, so no encryption runs during a load. Only Attrs is used: the
    // list items in this result still carry the previous saved ticks, which are renewed further
    // down.
    FSaved = Definition(false).Attrs;
    for (TkvCheckBox *c : findChildren<TkvCheckBox *>())
        c->Save();
    if (FIsUser) {
        txtPassword1->Save();
        txtPassword2->Save();
        txtConRest->Save();
    }
    chkRole->Save();
    chkSchema->Save();
    FSavedRoleL.clear();
    for (int i = 0; i < chkRole->count(); ++i)
        FSavedRoleL << chkRole->GetCheckedL(i);
    FSavedSchemaL.clear();
    for (int i = 0; i < chkSchema->count(); ++i)
        FSavedSchemaL << chkSchema->GetCheckedL(i);
}

// Gathers the controls into the description from which the SQL builders work. Each list item
// carries its present ticks and the loaded ones. With WithPassword a typed password is encrypted
// here, which asks the server and can throw.
TkvRoleDef TfrmRoleBase::Definition(bool WithPassword)
{
    TkvRoleDef d;
    d.IsUser = FIsUser;
    // For an existing role the name comes from the object and not from the edit, so the statements
    // always address the role that was loaded.
    d.Name = IsNew() ? txtName->text().trimmed() : ObjectName();
    TkvRoleAttrs &a = d.Attrs;
    a.Super = chkSuperUser->isChecked();
    a.CreateDB = chkCreateDB->isChecked();
    a.CreateRole = chkCreateRole->isChecked();
    a.Inherit = chkSucParRole->isChecked();
    a.Replication = chkReplication->isChecked();
    a.Catupdate = chkCatupdate->isChecked();
    a.CreateDbLink = chkCreateDbLink->isChecked();
    a.CreatePublicDbLink = chkCreatePublicDbLink->isChecked();
    a.DropPublicDbLink = chkDeletePublicDbLink->isChecked();
    // There is no control for this attribute; the loaded value is passed on so that a script made
    // from the form does not lose it.
    a.BypassRls = FBypassRls && !IsNew();
    // The role window has no edits for expiry and connection limit either, so the values read by
    // LoadDefinition are handed through unchanged.
    if (!FIsUser && !IsNew()) {
        a.HasExpiry = FHasExpiry;
        a.ValidUntil = FValidUntil;
        a.ConnLimit = FConnLimit;
    }
    if (FIsUser) {
        // Needs a password that is not empty and that belongs to a new user or was changed. The
        // untouched placeholder fails this, and the password is left out.
        if (WithPassword && !txtPassword1->IsNull() && (IsNew() || txtPassword1->IsChanged()))
            a.Password = KvEncryptRolePassword(Owner()->dbsMain, d.Name, txtPassword1->text());
        a.HasExpiry = chkPass->isChecked();
        a.NoValidity = FNoValidity && !IsNew();
        a.ValidUntil = dtpLapseDate->date().toString(kDateFormat) + QLatin1Char(' ') + dtpLapseTime->time().toString(kTimeFormat);
        a.ConnLimit = txtConRest->text().trimmed();
    }
    // value(i) answers false beyond the end of a list. The first load depends on it, because
    // SaveControls calls this function before the saved ticks exist.
    for (int i = 0; i < chkRole->count(); ++i)
        d.Roles << TkvRoleListItem{chkRole->item(i)->text(), chkRole->GetCheckedL(i), chkRole->GetCheckedR(i),
                                   FSavedRoleL.value(i), blAryRoleR.value(i)};
    // The name is taken from FSchemaNames because the text of the line also carries " [CREATE]" or
    // " [USAGE] ".
    for (int i = 0; i < chkSchema->count(); ++i)
        d.Schemas << TkvRoleListItem{FSchemaNames.value(i), chkSchema->GetCheckedL(i), chkSchema->GetCheckedR(i),
                                     FSavedSchemaL.value(i), blArySchemaR.value(i)};
    return d;
}

QStringList TfrmRoleBase::GetSourceCreate()
{
    // The script never holds a password: none can be read back, and a typed one is sent only
    // encrypted, by the compile.
    return KvRoleCreateSQL(Definition(false), Server());
}

// Cascade has no effect, as DROP ROLE knows no such option. A role not made yet gives an empty
// script.
QStringList TfrmRoleBase::GetDropScript(bool Cascade)
{
    Q_UNUSED(Cascade);
    if (IsNew())
        return {};
    return KvRoleDropSQL(FIsUser, ObjectName());
}

// The target is given the same type and the same empty schema as the requests in Open, so that a
// role made here is addressed in the same way.
TkvCompileTarget TfrmRoleBase::CompileTarget() const
{
    TkvCompileTarget t = TkvDefineForm::CompileTarget();
    t.Object.Schema.clear();
    t.Object.ObjectType = FIsUser ? otUserName : otRole;
    return t;
}

// Runs after the base has taken over the new state, because the caption and the name bar are both
// read from IsNew().
void TfrmRoleBase::ChangedIsNew()
{
    TkvDefineForm::ChangedIsNew();
    SetWindowCaption(RoleCaption(Owner(), FIsUser, IsNew() ? QString() : ObjectName()));
    // The name is typed only before the role exists.
    if (pnlName)
        pnlName->setEnabled(IsNew());
}

void TfrmRoleBase::UpdateCommands()
{
    TkvDefineForm::UpdateCommands();
}

// Checks the user's entries on the definition page and returns false after showing the message,
// which stops the compile. A group role has no such edits, and the source page has its own checks
// in SourceRecreateScript.
bool TfrmRoleBase::CheckInput()
{
    if (!FIsUser || CurrentPage() != tabDefine)
        return true;
    // Returns false so that a check can report and leave in one line. The focus moves only to an
    // enabled edit, since the login user's rights may have locked it.
    auto fail = [](const char16_t *Text, QWidget *Focus) {
        ShowMsg(QString::fromUtf16(Text), MB_ICONWARNING);
        if (Focus && Focus->isEnabled())
            Focus->setFocus();
        return false;
    };
    const bool isNew = IsNew();
    // An existing user whose password was not touched passes: the placeholder counts as empty but
    // is unchanged. Emptying the edit is a change and is refused.
    if (txtPassword1->IsNull() && (isNew || txtPassword1->IsChanged()))
        return fail(MsgNoPassword, txtPassword1);
    if (txtPassword2->IsNull() && (isNew || txtPassword2->IsChanged()))
        return fail(MsgNoPassword, txtPassword2);
    if (txtPassword1->text() != txtPassword2->text() && (isNew || txtPassword1->IsChanged() || txtPassword2->IsChanged()))
        return fail(MsgPasswordMismatch, txtPassword2);
    // A minus sign alone is completed to -1, the value for no limit, before the number is checked.
    if (txtConRest->text().trimmed() == QLatin1String("-"))
        txtConRest->setText(QStringLiteral("-1"));
    const QString limit = txtConRest->text().trimmed();
    // An empty limit passes. toInt also fails outside the range of int, so 3000000000 is refused
    // like a word.
    bool isInt = true;
    if (!limit.isEmpty())
        limit.toInt(&isInt);
    if (limit.contains(QLatin1Char('.')) || !isInt)
        return fail(MsgConnLimitInt, txtConRest);
    return true;
}

bool TfrmRoleBase::AfterCompile(bool WasNew)
{
    Q_UNUSED(WasNew);
    // A source text that made the role under another name: the window shows that role now.
    const QString made = FRecreatedName;
    FRecreatedName.clear();
    if (!made.isEmpty() && made != ObjectName()) {
        SetObjectName(QString(), made);
        txtName->setText(made);
        ChangedIsNew();
    }
    return true;
}

// Chooses the script by the current page. The source page of an existing role leads to the
// recreation, the definition page to CREATE or ALTER; elsewhere Script stays as it came in and the
// answer is still true.
bool TfrmRoleBase::GetCompileScript(QStringList &Script, TkvCompileTarget &Target)
{
    FRecreatedName.clear();
    if (CurrentPage() == tabSource && txtSource && !IsNew()) {
        // The role is dropped and made again: a failure anywhere must leave it as it was.
        Target.AllOrNothing = true;
        return SourceRecreateScript(Script);
    }
    if (CurrentPage() != tabDefine)
        return true;
    const TkvRoleDef d = Definition(true);
    // An ALTER is built from the present definition and the attributes saved at the last load, so
    // FSaved must still be the baseline at this moment.
    Script = IsNew() ? KvRoleCreateSQL(d, Server()) : KvRoleAlterSQL(d, FSaved, Server());
    return true;
}

// Asks the server whether the role can be dropped by dropping it and taking that back. Returns an
// empty text when the drop would work, otherwise the server's reason.
QString TfrmRoleBase::TrialDrop()
{
    TkvConnection *c = Owner()->dbsMain;
    // Without an open transaction the trial gets one of its own. If the user already has one open,
    // a savepoint is set inside it instead, so that their uncommitted work is not rolled back with
    // the trial.
    const bool own = !c->InTransaction();
    QString reason;
    if (own)
        c->StartTransaction();
    try {
        std::optional<TkvSavepoint> undo;
        if (!own)
            undo.emplace(c);
        try {
            Owner()->ExecuteSQL(KvRoleDropSQL(FIsUser, ObjectName()).first());
        } catch (const EkvDBError &e) {
            // A session the server ended says nothing of the role: the loss is told as a loss.
            if (e.lostSession)
                throw;
            reason = e.text().trimmed();
        }
        if (undo)
            undo->End(true);
    } catch (...) {
        // On any other failure the trial's own transaction is closed before the error goes on, so
        // the connection is not left inside it.
        if (own)
            c->Rollback();
        throw;
    }
    // Rolled back after a successful drop too: the real one happens only with the script.
    if (own)
        c->Rollback();
    return reason;
}

// Builds the script that drops the role and runs the edited text in its place. The passwords in
// the text are encrypted, the drop is tried, what it would take is collected and, where it cannot
// be given back, the user is asked; only then is Script filled. false stops the compile.
bool TfrmRoleBase::SourceRecreateScript(QStringList &Script)
{
    QString text = txtSource->text();
    // With the carriage returns gone, a split at the line feeds gives lines whose ends can be
    // compared directly.
    text.remove(QLatin1Char('\r'));
    // An empty text is no failure: Script stays untouched and the answer is true.
    if (TrimWhite(text).isEmpty())
        return true;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (FIsUser) {
        for (const QString &line : std::as_const(lines)) {
            if (!line.contains(QLatin1String("PASSWORD")))
                continue;
            QString rest = line;
            rest.remove(QStringLiteral("PASSWORD"));
            // A line holding nothing but PASSWORD and blanks has no value to set, so it is refused
            // and the window is loaded again. A line such as PASSWORD 'x' leaves a rest and
            // passes.
            if (rest.trimmed().isEmpty()) {
                ShowMsg(QString::fromUtf16(MsgBarePassword), MB_ICONWARNING);
                SetModified(false);
                LoadAll();
                return false;
            }
        }
    }
    const QString name = ObjectName();
    // The name the text gives the role, which may differ from the present one; empty when the text
    // creates none. AfterCompile uses it to move the window to the new role.
    const QString newName = KvRoleCreatedName(text);
    FRecreatedName = newName;
    // A password typed into the text is sent only encrypted, in whatever form of string constant
    // it was written; one that cannot be read is not sent at all.
    TkvConnection *conn = Owner()->dbsMain;
    // This setting decides whether a backslash in a plain string constant is an escape, and so
    // where the constant ends. If the server has not reported it, it is taken as on.
    const char *conforming = conn->Handle() ? PQparameterStatus(conn->Handle(), "standard_conforming_strings") : nullptr;
    const TkvRolePasswordClauses passwords =
        KvRoleEncryptPasswordClauses(text, !conforming || qstrcmp(conforming, "off") != 0, [&](const QString &Clear) {
            // Encrypted for the new name where there is one, since an md5 verifier works only with
            // the name it was made for.
            return KvEncryptRolePassword(conn, newName.isEmpty() ? name : newName, Clear);
        });
    if (!passwords.Error.isEmpty()) {
        ShowMsg(passwords.Error, MB_ICONWARNING);
        return false;
    }
    text = passwords.Text;
    // Split again because the earlier lines still hold the password as it was typed; only the
    // rewritten text may go into the script.
    lines = text.split(QLatin1Char('\n'));

    // A role that owns objects or holds privileges cannot be dropped: the server says why.
    const QString reason = TrialDrop();
    if (!reason.isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgCannotRecreate) + QLatin1Char('\n') + reason, MB_ICONERROR);
        return false;
    }

    // What the drop takes with it, to be given back to the role made again.
    TkvRoleKeep keep;
    QStringList lost;
    bool canReadPasswords = false;
    {
        // Asked beforehand because pg_authid is normally closed to ordinary roles, and a plain
        // SELECT on it would end in an error.
        const QList<QStringList> r = Rows(QStringLiteral("SELECT has_table_privilege('pg_catalog.pg_authid', 'SELECT')"));
        canReadPasswords = !r.isEmpty() && r[0][0] == QLatin1String("t");
    }
    if (canReadPasswords) {
        const QList<QStringList> r =
            Rows(QStringLiteral("SELECT rolpassword IS NOT NULL, rolpassword FROM pg_catalog.pg_authid WHERE rolname = :N"), {name});
        keep.HasPassword = !r.isEmpty() && r[0][0] == QLatin1String("t");
        keep.PasswordVerifier = keep.HasPassword ? r[0][1] : QString();
    } else if (FIsUser) {
        // Whether it has one cannot be told either: the user hears that it may be lost.
        keep.HasPassword = true;
    }
    // The roles that are members of this one: DROP ROLE removes these memberships, and the edited
    // text need not mention them.
    for (const QStringList &r : Rows(QStringLiteral("SELECT m.rolname, a.admin_option FROM pg_auth_members a "
                                                    "JOIN pg_roles r ON r.oid = a.roleid JOIN pg_roles m ON m.oid = a.member "
                                                    "WHERE r.rolname = :N ORDER BY 1"),
                                     {name}))
        keep.Members << qMakePair(r[0], r[1] == QLatin1String("t"));
    // Groups that can themselves log in. chkRole lists only roles without login, so the form does
    // not show these memberships and they have to be kept from here.
    for (const QStringList &r : Rows(QStringLiteral("SELECT r.rolname, a.admin_option FROM pg_auth_members a "
                                                    "JOIN pg_roles r ON r.oid = a.roleid JOIN pg_roles m ON m.oid = a.member "
                                                    "WHERE m.rolname = :N AND r.rolcanlogin ORDER BY 1"),
                                     {name}))
        keep.LoginGroups << qMakePair(r[0], r[1] == QLatin1String("t"));
    {
        // Two columns are read because an empty text alone would not tell whether a comment
        // exists.
        const QList<QStringList> r = Rows(
            QStringLiteral("SELECT shobj_description(oid, 'pg_authid') IS NOT NULL, shobj_description(oid, 'pg_authid') "
                           "FROM pg_roles WHERE rolname = :N"),
            {name});
        keep.HasComment = !r.isEmpty() && r[0][0] == QLatin1String("t");
        keep.Comment = keep.HasComment ? r[0][1] : QString();
    }
    // One row for each setting and database. An empty database name marks a setting that holds in
    // all databases, for which the left join finds no row.
    for (const QStringList &r : Rows(QStringLiteral("SELECT COALESCE(d.datname, ''), c.setting FROM pg_db_role_setting s "
                                                    "JOIN pg_roles r ON r.oid = s.setrole "
                                                    "LEFT JOIN pg_database d ON d.oid = s.setdatabase "
                                                    "CROSS JOIN LATERAL unnest(s.setconfig) AS c(setting) "
                                                    "WHERE r.rolname = :N ORDER BY 1, 2"),
                                     {name}))
        keep.Settings << qMakePair(r[0], r[1]);

    QStringList carry;
    if (newName.isEmpty()) {
        // No role is made by the text: everything the drop takes is lost.
        if (keep.HasPassword)
            lost << QStringLiteral("パスワード");
        for (const auto &m : std::as_const(keep.Members))
            lost << QStringLiteral("メンバー ") + m.first;
        for (const auto &g : std::as_const(keep.LoginGroups))
            lost << QStringLiteral("ロール ") + g.first + QStringLiteral(" のメンバーシップ");
        if (keep.HasComment)
            lost << QStringLiteral("コメント");
        for (const auto &s : std::as_const(keep.Settings))
            lost << QStringLiteral("設定 ") + s.second;
    } else {
        // Returns the statements that give the kept things back under the new name and adds to
        // lost what they cannot restore. Whether the text sets a password itself is passed along,
        // as the old one matters only if it does not.
        carry = KvRoleCarryOverSQL(newName, keep, passwords.SetsPassword, lost);
        // Here the password was only assumed to exist, so its entry in the question is worded as a
        // possibility.
        if (!canReadPasswords && lost.contains(QStringLiteral("パスワード")))
            lost.replaceInStrings(QStringLiteral("パスワード"), QStringLiteral("パスワード（設定されている場合。読み取る権限がありません）"));
    }
    if (!lost.isEmpty()) {
        const QString question = QString::fromUtf16(MsgAskLose) + QLatin1Char('\n') + QStringLiteral("・") +
                                 lost.join(QStringLiteral("\n・")) + QLatin1Char('\n') + QString::fromUtf16(MsgAskLoseEnd);
        // The default button is No, and any answer but Yes leaves without a script, so the role is
        // not touched.
        if (ShowMsg(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    }

    // The carried statements follow the first statement (the CREATE), so that what the text says
    // later wins over them.
    int at = -1;
    // Finds the end of the first statement and gives its semicolon a line of its own. For "CREATE
    // ROLE r", "LOGIN;", "COMMENT ..." the match is at i = 1: the line becomes "LOGIN", ";" is
    // inserted at 2, and at becomes 3, in front of the COMMENT.
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.endsWith(QLatin1Char(';'))) {
            if (t != QLatin1String(";")) {
                lines[i] = lines[i].trimmed();
                lines[i].chop(1);
                lines.insert(i + 1, QStringLiteral(";"));
                ++i;
            }
            at = i + 1;
            break;
        }
    }
    // No line ends in a semicolon, so the whole text is one statement: it is closed here and the
    // carried statements go behind it.
    if (at < 0) {
        lines << QStringLiteral(";");
        at = int(lines.size());
    }
    // The growing offset keeps the carried statements in their own order; inserting each at the
    // same place would reverse them.
    for (int i = 0; i < carry.size(); ++i)
        lines.insert(at + i, carry[i]);
    if (!lines.isEmpty() && lines.last().trimmed() != QLatin1String(";") && !lines.last().trimmed().isEmpty())
        lines << QStringLiteral(";");
    // The drop comes first, as the text usually creates a role of the same name. GetCompileScript
    // has set AllOrNothing, so a failure in the later lines must not leave the role dropped.
    Script = KvRoleDropSQL(FIsUser, name) + lines;
    return true;
}

// Revokes all selected privileges together. Their texts are copied before anything runs, because
// the list is filled anew afterwards. The statements come from a function of Cascade, so they can
// be built for either value from the same selection.
bool TfrmRoleBase::RevokeSelected()
{
    if (SourceMode != smShow || !Owner() || IsNew())
        return false;
    QStringList privileges;
    for (int i = 0; i < lstObj->count(); ++i)
        if (lstObj->item(i)->isSelected())
            privileges << lstObj->item(i)->text();
    if (privileges.isEmpty())
        return false;
    return KvRevokeTogether(
        Owner(),
        [&](bool Cascade) {
            QStringList statements;
            for (const QString &p : std::as_const(privileges))
                statements << KvRoleRevokeSQL(p, ObjectName(), Cascade);
            return statements;
        },
        [this] { LoadObjectPrivileges(); });
}

// The index comes from a double-clicked line and is checked against the list; the text of a line
// in this list is the bare role name and can be used as it is.
void TfrmRoleBase::OpenRoleOfItem(int Index)
{
    if (!Owner() || Index < 0 || Index >= chkRole->count())
        return;
    Owner()->OpenObject(otRole, QString(), chkRole->item(Index)->text(), Option.OpenMode, false, 0, 0, QString());
}

void TfrmRoleBase::OpenSchemaOfItem(int Index)
{
    if (!Owner() || Index < 0 || Index >= FSchemaNames.size())
        return;
    // The schema window is reached through the connection window's registry of kinds.
    const QString schema = FSchemaNames[Index];
    Owner()->OpenObject(otSchema, schema, schema, Option.OpenMode, false, 0, 0, QString());
}
