/*
 * Builds the shared frame of a window that runs a PostgreSQL command-line program and shows its
 * output. The base constructor makes and connects the controls, and the derived window places them
 * on its pages and then calls StartTool, which hands over to the connection combo. A connection
 * chosen there comes back through bindOwner, which prepares the query and calls OwnerChanged. Run
 * calls the derived Execute, for which BeginLog, RunProgram and SaveLog are the steps in that
 * order. FRunning, which they share, blocks a second run and keeps the log page from loading the
 * saved file over live output.
 */
#include "fpgtool.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvwait.h"

#include <QAction>
#include <QHBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringConverter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

TfrmMain *mainWindow()
{
    // The cast gives null when there is no main window or it is of another class, so callers test
    // the result.
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

} // namespace

// Without a main window the icon is empty and the action shows its text alone.
QIcon TkvPgToolForm::Image(int Index)
{
    IkvMainWindow *m = KvMainWindow();
    return m ? m->ImageIcon(Index) : QIcon();
}

// The box has no parent yet; the layout it is put in gives it one, and with that an owner.
TkvCheckBox *TkvPgToolForm::NewCheck(const char *Name, const QString &Caption)
{
    auto *c = new TkvCheckBox(Caption);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QGroupBox *TkvPgToolForm::NewGroup(const QString &Title, const QList<QWidget *> &Items)
{
    auto *g = new QGroupBox(Title);
    auto *v = new QVBoxLayout(g);
    v->setSpacing(2);
    // Adding a widget to the group's layout makes the group its parent, so the items are deleted
    // with the group.
    for (QWidget *w : Items)
        v->addWidget(w);
    return g;
}

// The row comes back without a parent, and the caller must add it to a page's layout. The controls
// exist once per window, so a second row would take them out of the first.
QHBoxLayout *TkvPgToolForm::NewLogRow()
{
    auto *row = new QHBoxLayout;
    row->addWidget(chkLog);
    row->addWidget(txtLogFile, 1);
    row->addWidget(btnLogFile);
    return row;
}

QHBoxLayout *TkvPgToolForm::NewProgramRow()
{
    auto *row = new QHBoxLayout;
    row->addWidget(lblPgm);
    row->addWidget(txtPgm, 1);
    row->addWidget(btnPgm);
    return row;
}

// "a\r\nb\n" splits into "a", "b" and "", and the last is dropped, which leaves two lines. One
// empty line at most goes: "a\n\n" still gives "a" and "". An empty text gives an empty list.
QStringList TkvPgToolForm::SplitLines(const QString &Text)
{
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

// A page that keeps its controls' room: as wide as they need, and scrolling down when the window
// is lower than they need.
class TkvPageScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override
    {
        const QSize inner = widget() ? widget()->minimumSizeHint() : QSize();
        // The width always leaves room for the vertical scroll bar, because the horizontal one is
        // switched off and cut-off controls could not be reached. The height asks for 120 at most:
        // a body of 400 x 300 with a 16-pixel bar and no frame gives 416 x 120, while one 80 high
        // asks for 80.
        return QSize(inner.width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), qMin(inner.height(), 120));
    }
};

} // namespace

// Call it once per page and after the page has its object name: the names of the scroll area and
// the body derive from it ("tabOption" gives "tabOptionBody"), and a widget takes one layout only.
QWidget *TkvPgToolForm::PageBody(QWidget *Page)
{
    auto *scroll = new TkvPageScroll(Page);
    scroll->setObjectName(Page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(Page->objectName() + QStringLiteral("Body"));
    scroll->setWidget(body);
    // The page's own look, not a list's.
    scroll->viewport()->setAutoFillBackground(false);
    // This must follow setWidget, which turns the automatic background fill of its widget on.
    body->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return body;
}

// No virtual method is called directly here, since the derived part of the object does not exist
// yet. What depends on the owner waits for StartTool.
TkvPgToolForm::TkvPgToolForm(TfrmObject *AOwner, const QString &Caption, const QString &GuiKey,
                             const QString &ProgramName, const QSize &DefaultSize)
    : TkvForm(AOwner), FCaption(Caption), FGuiKey(GuiKey), FProgramName(ProgramName), FDefaultSize(DefaultSize)
{
    setWindowTitle(Caption);
    resize(DefaultSize);

    actExec = new QAction(Image(28), QStringLiteral("実行(&E)"), this);
    actExec->setObjectName(QStringLiteral("actExec"));
    actExit = new QAction(Image(42), QStringLiteral("終了(&X)"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    addAction(actExec);
    addAction(actExit);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    pnlName = new QLabel(QStringLiteral("　データベース "), tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    tolCmd->addWidget(pnlName);
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(32);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolCmd->addWidget(cmbDBName);

    pagMain = new QTabWidget(this);
    pagMain->setObjectName(QStringLiteral("pagMain"));
    // Name is set before addTab, and currentChanged is connected further down, so adding the first
    // page does not set off pageChanged.
    auto page = [this](const char *Name, const QString &Title) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(Name));
        pagMain->addTab(w, Title);
        return w;
    };
    tabSelect = page("tabSelect", QStringLiteral("選択"));
    tabOption = page("tabOption", QStringLiteral("オプション"));
    tabLog = page("tabLog", QStringLiteral("結果ログ"));
    txtLog = new TkvMemo;
    txtLog->setObjectName(QStringLiteral("txtLog"));
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    logLayout->addWidget(txtLog);

    // The controls every tool has; each window places them on its pages.
    grpUserID = new QGroupBox(QStringLiteral(" 接続ユーザーID "));
    grpUserID->setObjectName(QStringLiteral("grpUserID"));
    rdoUserCurrent = new TkvRadioButton(QStringLiteral("現行ユーザーIDを使用"), grpUserID);
    rdoUserCurrent->setObjectName(QStringLiteral("rdoUserCurrent"));
    rdoUserGiven = new TkvRadioButton(QStringLiteral("ユーザーIDを指定"), grpUserID);
    rdoUserGiven->setObjectName(QStringLiteral("rdoUserGiven"));
    rdoUserID = new QButtonGroup(this);
    rdoUserID->addButton(rdoUserCurrent, 0);
    rdoUserID->addButton(rdoUserGiven, 1);
    lblUserID = new QLabel(QStringLiteral("(ユーザーID)"), grpUserID);
    txtUserID = new TkvStrEdit(grpUserID);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    auto *userLayout = new QVBoxLayout(grpUserID);
    userLayout->addWidget(rdoUserCurrent);
    userLayout->addWidget(rdoUserGiven);
    auto *userRow = new QHBoxLayout;
    userRow->addSpacing(16);
    userRow->addWidget(lblUserID);
    userRow->addWidget(txtUserID, 1);
    userLayout->addLayout(userRow);

    cmbRoleName = new TkvComboBox;
    cmbRoleName->setObjectName(QStringLiteral("cmbRoleName"));
    cmbRoleName->setEditable(true);
    cmbRoleName->setInsertPolicy(QComboBox::NoInsert);
    cmbRoleName->SetCharCase(ecLowerCase);
    // The roles are read each time the list is opened, so they come from the connection that is
    // the owner at that moment.
    cmbRoleName->OnDropDown = [this] { KvGuard([this] { fillRoles(); }); };

    chkLog = new TkvCheckBox(QStringLiteral("ログ出力"));
    chkLog->setObjectName(QStringLiteral("chkLog"));
    // The box is checked before its signal is connected, so chkLogClick does not run here; the
    // file controls start enabled, which fits the checked state.
    chkLog->setChecked(true);
    txtLogFile = new TkvStrEdit;
    txtLogFile->setObjectName(QStringLiteral("txtLogFile"));
    btnLogFile = new QToolButton;
    btnLogFile->setObjectName(QStringLiteral("btnLogFile"));
    btnLogFile->setText(QStringLiteral("..."));
    lblPgm = new QLabel(QStringLiteral("使用ツール"));
    txtPgm = new TkvStrEdit;
    btnPgm = new QToolButton;
    btnPgm->setText(QStringLiteral("..."));

    qryList = new TkvQuery(this);
    qryList->setObjectName(QStringLiteral("qryList"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(pagMain, 1);

    connect(actExec, &QAction::triggered, this, [this] {
        // FRunning is true while RunProgram works, so a Run command that arrives meanwhile is
        // dropped instead of starting a second program into the same log.
        if (!FRunning)
            KvGuard([this] { Execute(); });
    });
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    // idClicked comes from a click and not from setChecked, so code that checks a radio button
    // itself must call rdoUserIDClick to bring the user field into line. The toggled signal of
    // chkLog does follow setChecked.
    connect(rdoUserID, &QButtonGroup::idClicked, this, [this] { rdoUserIDClick(); });
    connect(chkLog, &QCheckBox::toggled, this, [this] { chkLogClick(); });
    connect(pagMain, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    connect(btnLogFile, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, QString(), txtLogFile->text(),
                                                          QStringLiteral("ログファイル (*.log *.LOG);;すべてのファイル (*)"));
        if (!name.isEmpty())
            txtLogFile->setText(name);
    });
    connect(btnPgm, &QToolButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), txtPgm->text(),
                                                          FProgramName + QStringLiteral(" (") + FProgramName +
                                                              QStringLiteral(");;すべてのファイル (*)"));
        if (!name.isEmpty()) {
            txtPgm->setText(name);
            // setText does not emit editingFinished, so a path chosen in the dialog has to be
            // reported by hand.
            ProgramChanged();
        }
    });
    connect(txtPgm, &QLineEdit::editingFinished, this, [this] { ProgramChanged(); });
    // activated is emitted for the user's choice, not when code refills the list or sets its
    // index.
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    FDBCombo->OnOwner = [this](TfrmObject *Form) { bindOwner(Form); };
    // The query must let go of the connection when the combo releases it, or it would keep
    // pointing to a connection that may be closed.
    FDBCombo->OnRelease = [this] { qryList->SetConnection(nullptr); };
}

TfrmObject *TkvPgToolForm::Owner() const
{
    return FOwner;
}

TkvPgToolForm::~TkvPgToolForm()
{
    // The combo helper is told first, while the members its callbacks use still exist.
    FDBCombo->WindowClosing();
}

// The derived constructor calls this last: Start can lead through bindOwner to OwnerChanged, whose
// override needs the derived window's controls to be in place.
void TkvPgToolForm::StartTool(TfrmObject *AOwner, int ImageIndex)
{
    CreateTaskButton();
    SetWindowImage(ImageIndex);
    FormCreate();
    // The log is plain text: every syntax colour is the font colour.
    TkvEditorOption plain = EditorOption;
    plain.CommentColor = plain.ConstColor = plain.ReserveColor = plain.FontColor;
    plain.CommentBkColor = plain.ConstBkColor = plain.ReserveBkColor = plain.Color;
    txtLog->ApplyEditorOption(plain, QStringList());
    txtLog->setBraceMatching(QsciScintilla::NoBraceMatch);
    txtLog->setReadOnly(true);
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    FDBCombo->Start(AOwner);
}

void TkvPgToolForm::bindOwner(TfrmObject *Form)
{
    // A window without a connection object is ignored, so an override of OwnerChanged can count on
    // dbsMain.
    if (!Form->dbsMain)
        return;
    // The query is bound before OwnerChanged so that the override can already use it.
    FDBCombo->BindQueryAndTitle(qryList, FCaption);
    OwnerChanged();
}

void TkvPgToolForm::cmbDBNameChange()
{
    FDBCombo->Select();
}

void TkvPgToolForm::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

void TkvPgToolForm::LoadWindowSettings()
{
    // The stored size, or the designed one, and never less than the pages need: the fonts of the
    // desktop may want more room than the designed size gives.
    KvLoadWindowSize(this, QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\") + FGuiKey);
}

void TkvPgToolForm::SaveWindowSettings()
{
    const QString key = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\") + FGuiKey;
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(key, true))
        return;
    // The call takes no key, so it depends on the one opened above; the key is closed afterwards
    // because SettingsRegistry is shared.
    KvWriteWindowSize(this);
    SettingsRegistry->CloseKey();
}

void TkvPgToolForm::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FFirstShow) {
        FFirstShow = false;
        // The tool bar creates the buttons for its actions itself, so they are found by their
        // default action. Run and close get the same minimum width, once, at the first show.
        for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
            if (b->defaultAction() == actExec || b->defaultAction() == actExit)
                b->setMinimumWidth(78);
    }
}

// ---------------------------------------------------------------------------------------------
// Logon, role and program

TkvPgLogon TkvPgToolForm::Logon() const
{
    TkvPgLogon l;
    // Without a connection the logon comes back with its default values.
    if (!FOwner || !FOwner->dbsMain)
        return l;
    const TkvConnection *c = FOwner->dbsMain;
    l.Server = c->Param(QStringLiteral("Server"));
    l.Port = c->Param(QStringLiteral("Port"));
    l.Database = c->Param(QStringLiteral("Database"));
    l.User = rdoUserGiven->isChecked() ? txtUserID->text().trimmed() : c->Param(QStringLiteral("User_Name")).trimmed();
    return l;
}

// A given user counts as the connection's own when the names match after trimming: " postgres"
// typed for a connection of "postgres" gives true. The comparison respects case. True also
// guarantees that FOwner and dbsMain are not null, which RunProgram relies on.
bool TkvPgToolForm::UsesConnectionUser() const
{
    return FOwner && FOwner->dbsMain &&
           (!rdoUserGiven->isChecked() ||
            txtUserID->text().trimmed() == FOwner->dbsMain->Param(QStringLiteral("User_Name")).trimmed());
}

void TkvPgToolForm::rdoUserIDClick()
{
    const bool given = rdoUserGiven->isChecked();
    txtUserID->setEnabled(given);
    lblUserID->setEnabled(given);
    // Going back to the connection's user discards the typed name.
    if (!given)
        txtUserID->clear();
}

void TkvPgToolForm::chkLogClick()
{
    const bool on = chkLog->isChecked();
    txtLogFile->setEnabled(on);
    btnLogFile->setEnabled(on);
    // Clearing the name means that checking the box again needs a new file name before
    // CheckLogAndProgram passes.
    if (!on)
        txtLogFile->clear();
}

void TkvPgToolForm::fillRoles()
{
    if (!FOwner)
        return;
    QStringList users, roles;
    FOwner->GetUser(users, false);
    FOwner->GetRole(roles);
    QStringList items{QString()};
    for (const QString &r : users + roles)
        items << r.trimmed();
    // Sorting starts at the second item, so the empty entry, which stands for no role, stays on
    // top.
    std::sort(items.begin() + 1, items.end());
    // Refilling the list would lose what the user has typed, so the text is kept and put back.
    const QString text = cmbRoleName->currentText();
    cmbRoleName->clear();
    cmbRoleName->addItems(items);
    cmbRoleName->setEditText(text);
}

void TkvPgToolForm::FindProgram()
{
    const QFileInfo current(txtPgm->text());
    // A path that is already an executable file is kept, even after a change of server. Otherwise
    // the search goes by the server's version, and when it finds nothing the old text stays.
    if (!(current.isFile() && current.isExecutable()) && FOwner) {
        const QString found = KvFindPgProgram(FProgramName, FOwner->ServerVersion);
        if (!found.isEmpty())
            txtPgm->setText(found);
    }
    // Called even when the path has not changed, so the derived window can bring its state up to
    // date.
    ProgramChanged();
}

void TkvPgToolForm::WarnProgramMissing(const QString &Purpose)
{
    pagMain->setCurrentWidget(tabOption);
    txtPgm->setFocus();
    ShowMsg(FProgramName + QStringLiteral("が見つかりませんでした。\r\nこの画面ではPostgreSQL の") + Purpose +
                QStringLiteral("である[") + FProgramName +
                QStringLiteral("]を使用します。パスワードは接続中のパスワード、またはパスワードファイル"
                               "（~/.pgpass、環境変数 PGPASSFILE で指定したファイル）から渡されます。"
                               "PostgreSQL のクライアントプログラムをインストールした後、使用ツールに「") +
                FProgramName + QStringLiteral("」を選択して下さい。"),
            MB_ICONWARNING);
}

// ---------------------------------------------------------------------------------------------
// Checks and the run

void TkvPgToolForm::Refuse(const QString &Text, QWidget *Page, QWidget *Control)
{
    ShowMsg(Text, MB_ICONWARNING);
    // The page is brought up before the focus is set, so that the control is visible when it
    // receives it.
    pagMain->setCurrentWidget(Page);
    if (Control && Control->isEnabled())
        Control->setFocus();
}

bool TkvPgToolForm::CheckLogAndProgram()
{
    if (chkLog->isChecked() && txtLogFile->text().trimmed().isEmpty()) {
        Refuse(QStringLiteral("ログ出力ファイルを入力して下さい。"), tabOption, txtLogFile);
        return false;
    }
    return true;
}

void TkvPgToolForm::pageChanged()
{
    // The log page shows the saved log, except while a run writes the log itself.
    if (FRunning || !isEnabled() || pagMain->currentWidget() != tabLog)
        return;
    // Without a file name, or with a file that cannot be opened or decoded, the log in the window
    // stays as it is.
    const QString name = txtLogFile->text().trimmed();
    if (name.isEmpty())
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The same system encoding as in SaveLog, so a saved log reads back as it was written.
    QStringDecoder decode(QStringConverter::System);
    const QString text = decode(f.readAll());
    if (decode.hasError())
        return;
    txtLog->setText(text);
}

// Switching the page emits currentChanged at once, and the flag keeps pageChanged from loading the
// old log file. Call it before RunProgram and not during it, since it leaves FRunning false.
void TkvPgToolForm::BeginLog()
{
    FRunning = true;
    pagMain->setCurrentWidget(tabLog);
    txtLog->clear();
    FRunning = false;
}

void TkvPgToolForm::AddLogLine(const QString &Line)
{
    txtLog->append(Line + QLatin1Char('\n'));
    const int last = txtLog->lines() - 1;
    txtLog->setCursorPosition(last, 0);
    txtLog->ensureLineVisible(last);
}

TkvToolRun TkvPgToolForm::RunProgram(const QStringList &Arguments)
{
    TkvToolRun run;
    const QString program = txtPgm->text();
    AddLogLine(KvCommandLineText(program, Arguments));
    AddLogLine(QString());
    const QProcessEnvironment env =
        KvPgToolEnvironment(UsesConnectionUser() ? FOwner->dbsMain->Param(QStringLiteral("Password")) : QString());
    FRunning = true;
    // The destructor clears the flag on every way out, including an exception, which would
    // otherwise leave the Run command blocked.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FRunning};
    run.Started = RunCommandLine(program, Arguments, [this](const QString &Line) { AddLogLine(Line); }, &run.ExitCode, &env);
    // Failing to start, an exit code and an abnormal end are logged differently: code 1 is logged
    // as a number, -1 as stopped or crashed. None of them raises an error here, so the caller must
    // look at the result.
    if (!run.Started)
        AddLogLine(program + QStringLiteral(" の実行に失敗しました。"));
    else if (run.ExitCode >= 0)
        AddLogLine(QStringLiteral("終了コード: ") + QString::number(run.ExitCode));
    else
        AddLogLine(QStringLiteral("終了コード: なし（中止されたか異常終了しました）"));
    return run;
}

void TkvPgToolForm::SaveLog()
{
    if (!chkLog->isChecked())
        return;
    const QString name = txtLogFile->text().trimmed();
    if (name.isEmpty())
        return;
    QStringEncoder encode(QStringConverter::System);
    QSaveFile f(name);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an earlier log intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(encode(txtLog->text())) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("ログファイルに書き込めませんでした。\n%1\n%2")
                                     .arg(name, f.errorString())
                                     .toLocal8Bit()
                                     .toStdString());
}

// The answer follows the settings, not what was written, so the file is worth naming only after
// SaveLog has returned without an error.
QString TkvPgToolForm::LogPlace() const
{
    const QString name = txtLogFile->text().trimmed();
    if (chkLog->isChecked() && !name.isEmpty())
        return QStringLiteral("「結果ログ」ページ、またはログファイル ") + name + QStringLiteral(" を確認して下さい。");
    return QStringLiteral("「結果ログ」ページを確認して下さい。");
}
