/*
 * Drives the backup window: it gathers the choices for the PostgreSQL dump program, turns them
 * into an argument list and reports how the run ended. ShowWindow prepares the form in a fixed
 * order: server choices, saved settings, program, mode with its lists, then the names to choose
 * first. After that the controls hold the state, and rdoModeClick and ApplyOptionRules keep lists
 * and switches in line with mode and format. A confirmed run passes from btnExecClick, which
 * checks and asks, through writeSettings, which stores the controls in ExpOption, to runBackup.
 * Chosen tables are widened to their partitions only when Settings is built, so the lists keep
 * showing what was picked.
 */
#include "fexp.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvwait.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMap>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both the base form and the search for an open window in ShowWindow take this text, so the two
// stay alike when it changes.
const QString kCaption = QStringLiteral("バックアップ");

} // namespace

// Builds and wires the controls but checks no mode or format. Until one is checked, Mode() gives
// -1 and Format() gives 0 (plain).
TfrmExp::TfrmExp(TfrmObject *AOwner)
    : TkvPgToolForm(AOwner, kCaption, QStringLiteral("EXPORT"), QStringLiteral("pg_dump"), QSize(684, 560))
{
    setObjectName(QStringLiteral("frmExp"));
    // A second name for the base form's edit, not a new widget: text set through either pointer is
    // the same text.
    txtExpPgm = txtPgm;
    txtExpPgm->setObjectName(QStringLiteral("txtExpPgm"));
    btnPgm->setObjectName(QStringLiteral("btnExpPgm"));

    // ---- page "選択"
    lblExpFile = new QLabel(QStringLiteral("ファイル名"));
    txtExpFile = new TkvStrEdit;
    txtExpFile->setObjectName(QStringLiteral("txtExpFile"));
    btnExpFile = new QToolButton;
    btnExpFile->setObjectName(QStringLiteral("btnExpFile"));
    btnExpFile->setText(QStringLiteral("..."));

    grpMode = new QGroupBox(QStringLiteral("バックアップ方法 "));
    grpMode->setObjectName(QStringLiteral("grpMode"));
    rdoMode = new QButtonGroup(this);
    auto *modeLayout = new QVBoxLayout(grpMode);
    // The ids follow the order of the captions and are the numbers Mode() returns: 0, 1, 2. The
    // code compares against them directly, so reordering the captions would change what each
    // button does.
    int id = 0;
    for (const QString &t : {QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"), QStringLiteral("テーブル指定")}) {
        auto *r = new TkvRadioButton(t, grpMode);
        rdoMode->addButton(r, id++);
        modeLayout->addWidget(r);
    }
    grpFormat = new QGroupBox(QStringLiteral("フォーマット"));
    grpFormat->setObjectName(QStringLiteral("grpFormat"));
    rdoFormat = new QButtonGroup(this);
    auto *formatLayout = new QVBoxLayout(grpFormat);
    // Again the position is the id: "plain" gets 0 and "directory" gets 3. The id is also what
    // writeSettings stores, so a new order would give saved settings another meaning.
    id = 0;
    for (const char *t : {"plain", "custom", "tar", "directory"}) {
        auto *r = new TkvRadioButton(QLatin1String(t), grpFormat);
        rdoFormat->addButton(r, id++);
        formatLayout->addWidget(r);
    }
    txtCompres = new TkvNumEdit;
    txtCompres->setObjectName(QStringLiteral("txtCompres"));
    txtCompres->setMaxLength(1);
    txtCompres->setMaximumWidth(40);
    cmbEncoding = new TkvComboBox;
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    cmbEncoding->addItems(KvDumpEncodingNames());
    cmbEncoding->setMaxVisibleItems(20);
    auto *params = new QGridLayout;
    params->addWidget(new QLabel(QStringLiteral("圧縮レベル")), 0, 0);
    params->addWidget(txtCompres, 0, 1, Qt::AlignLeft);
    params->addWidget(new QLabel(QStringLiteral("エンコーディング")), 1, 0);
    params->addWidget(cmbEncoding, 1, 1);
    params->addWidget(new QLabel(QStringLiteral("ロール名")), 2, 0);
    params->addWidget(cmbRoleName, 2, 1);
    params->setRowStretch(3, 1);
    params->setColumnStretch(1, 1);

    pnlSelect2 = new QWidget;
    pnlSelect2->setObjectName(QStringLiteral("pnlSelect2"));
    auto newList = [](const char *Name) {
        auto *l = new TkvListView;
        l->setObjectName(QLatin1String(Name));
        l->setRootIsDecorated(false);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return l;
    };
    lstSelect = newList("lstSelect");
    lstAll = newList("lstAll");
    // Keys pressed in the two lists reach eventFilter through these filters; without them Enter
    // and Delete would move nothing.
    lstSelect->installEventFilter(this);
    lstAll->installEventFilter(this);
    auto button = [](const char *Name, const QString &Hint, int Index) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(Name));
        b->setToolTip(Hint);
        b->setIcon(Image(Index));
        // With no icon for the index the hint becomes the button's text, so the button is never
        // blank.
        if (b->icon().isNull())
            b->setText(Hint);
        return b;
    };
    btnInsAll = button("btnInsAll", QStringLiteral("全て追加"), 31);
    btnIns = button("btnIns", QStringLiteral("追加"), 32);
    btnDel = button("btnDel", QStringLiteral("削除"), 33);
    btnDelAll = button("btnDelAll", QStringLiteral("全て削除"), 34);
    lblSelect = new QLabel(QStringLiteral("対象オブジェクト"));
    lblAll = new QLabel(QStringLiteral("選択可能オブジェクト"));
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (QToolButton *b : {btnInsAll, btnIns, btnDel, btnDelAll})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *lists = new QGridLayout(pnlSelect2);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(lblSelect, 0, 0);
    lists->addWidget(lblAll, 0, 2);
    lists->addWidget(lstSelect, 1, 0);
    lists->addLayout(buttons, 1, 1);
    lists->addWidget(lstAll, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);

    auto *select = new QVBoxLayout(PageBody(tabSelect));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblExpFile);
    fileRow->addWidget(txtExpFile, 1);
    fileRow->addWidget(btnExpFile);
    select->addLayout(fileRow);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->addWidget(grpMode);
    choiceRow->addWidget(grpFormat);
    choiceRow->addLayout(params, 1);
    select->addLayout(choiceRow);
    select->addWidget(pnlSelect2, 1);

    // ---- page "オプション"
    chkGrants = NewCheck("chkGrants", QStringLiteral("権限"));
    chkOwner = NewCheck("chkOwner", QStringLiteral("所有権"));
    chkTablespaces = NewCheck("chkTablespaces", QStringLiteral("テーブルスペース"));
    chkUnlogTbl = NewCheck("chkUnlogTbl", QStringLiteral("Unlogged table data"));
    chkSecuritylbl = NewCheck("chkSecuritylbl", QStringLiteral("セキュリティラベル"));
    chkPreData = NewCheck("chkPreData", QStringLiteral("pre-data"));
    chkSecData = NewCheck("chkSecData", QStringLiteral("data"));
    chkPostData = NewCheck("chkPostData", QStringLiteral("post-data"));
    chkSchema = NewCheck("chkSchema", QStringLiteral("スキーマのみ"));
    chkData = NewCheck("chkData", QStringLiteral("データのみ"));
    chkBlobs = NewCheck("chkBlobs", QStringLiteral("ラージオブジェクトを含める"));
    chkDropDataBase = NewCheck("chkDropDataBase", QStringLiteral("DROP DATABASE 構文を含む"));
    chkCreateDataBase = NewCheck("chkCreateDataBase", QStringLiteral("CREATE DATABASE 構文を含む"));
    chkColumnInserts = NewCheck("chkColumnInserts", QStringLiteral("列名インサート使用"));
    chkInserts = NewCheck("chkInserts", QStringLiteral("インサートコマンド使用"));
    chkDollarQuoting = NewCheck("chkDollarQuoting", QStringLiteral("$引用符"));
    chkTrigger = NewCheck("chkTrigger", QStringLiteral("トリガ"));
    // Starts disabled because it needs both the plain format and "データのみ"; ApplyOptionRules enables
    // it once both hold.
    chkTrigger->setEnabled(false);
    chkOid = NewCheck("chkOid", QStringLiteral("OIDを含める"));
    chkAuthorization = NewCheck("chkAuthorization", QStringLiteral("SET SESSION AUTHORIZATION "));
    chkQuote = NewCheck("chkQuote", QStringLiteral("識別子に引用符を付与"));
    chkSerializable = NewCheck("chkSerializable", QStringLiteral("serializable　トランザクション使用"));
    chkIfexists = NewCheck("chkIfexists", QStringLiteral("エラーを無視する"));
    txtTimeOut = new TkvNumEdit;
    txtTimeOut->setObjectName(QStringLiteral("txtTimeOut"));
    auto *timeOutRow = new QWidget;
    auto *timeOutLayout = new QHBoxLayout(timeOutRow);
    timeOutLayout->setContentsMargins(0, 0, 0, 0);
    timeOutLayout->addWidget(new QLabel(QStringLiteral("タイムアウトを指定(ミリ秒)")));
    timeOutLayout->addWidget(txtTimeOut);

    grpSection = NewGroup(QStringLiteral("セクション"), {chkPreData, chkSecData, chkPostData});
    grpSection->setObjectName(QStringLiteral("grpSection"));
    auto *left = new QVBoxLayout;
    left->addWidget(NewGroup(QStringLiteral("バックアップから除外するオブジェクト "),
                          {chkGrants, chkOwner, chkTablespaces, chkUnlogTbl, chkSecuritylbl}));
    left->addWidget(grpUserID);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(grpSection);
    right->addWidget(NewGroup(QStringLiteral("バックアップするオブジェクト "), {chkSchema, chkData, chkBlobs}));
    right->addWidget(NewGroup(QStringLiteral("クエリー作成"), {chkDropDataBase, chkCreateDataBase, chkColumnInserts, chkInserts}));
    right->addStretch(1);
    auto *third = new QVBoxLayout;
    third->addWidget(NewGroup(QStringLiteral("無効にするコマンド"), {chkDollarQuoting, chkTrigger}));
    third->addWidget(NewGroup(QStringLiteral("その他"), {chkOid, chkAuthorization, chkQuote, chkSerializable, chkIfexists, timeOutRow}));
    third->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    columns->addLayout(third, 1);
    auto *option = new QVBoxLayout(PageBody(tabOption));
    option->addLayout(columns, 1);
    option->addLayout(NewLogRow());
    option->addLayout(NewProgramRow());

    // ---- handlers
    connect(rdoMode, &QButtonGroup::idClicked, this, [this] { KvGuard([this] { rdoModeClick(); }); });
    // idClicked comes from the user's clicks only. Code that checks a radio button with setChecked
    // gets no signal, which is why SetMode, SetFormat and InitFormat apply the rules themselves.
    connect(rdoFormat, &QButtonGroup::idClicked, this, [this] { ApplyOptionRules(); });
    // These five are the only check boxes whose state ApplyOptionRules reads. Unlike idClicked,
    // toggled also fires when code changes a box, so loading the settings runs the rules as well.
    for (TkvCheckBox *c : {chkData, chkSchema, chkPreData, chkSecData, chkPostData})
        connect(c, &QCheckBox::toggled, this, [this] { ApplyOptionRules(); });
    connect(btnExpFile, &QToolButton::clicked, this, [this] { chooseFile(); });
    connect(btnInsAll, &QToolButton::clicked, this, [this] { MoveItems(true, true); });
    connect(btnIns, &QToolButton::clicked, this, [this] { MoveItems(true, false); });
    connect(btnDel, &QToolButton::clicked, this, [this] { MoveItems(false, false); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { MoveItems(false, true); });
    // A double click leaves its row selected, so moving the selected rows moves the clicked one.
    connect(lstAll, &QTreeWidget::itemDoubleClicked, this, [this] { MoveItems(true, false); });
    connect(lstSelect, &QTreeWidget::itemDoubleClicked, this, [this] { MoveItems(false, false); });

    CreateFormMenu(QStringLiteral("バックアップ(&B)"), {actExec, nullptr, actExit});
}

TfrmExp *TfrmExp::ShowWindow(TfrmObject *AOwner, int Mode, const QString &Schema, const QString &Table)
{
    // The caption's key and the object lists both come from the connection, so without one no
    // window is made.
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    const QString caption = kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
    if (IkvMainWindow *m = KvMainWindow())
        if (m->FindWindow(&TfrmExp::staticMetaObject, caption, true))
            return nullptr;
    auto *w = new TfrmExp(AOwner);
    // The server's choices first, then the settings into the controls (their rules apply at once),
    // then the program of the server's version when the saved path is no program.
    w->StartTool(AOwner, 7);
    // Must follow the server's choices: InitFormat empties the role text, and the saved role is
    // put back here.
    w->loadSettings();
    w->FindProgram();
    // A mode out of range is pulled to the nearest one: -1 becomes 0, 5 becomes 2. SetMode also
    // runs the rules once more, which clears loaded switches that send no signal of their own,
    // such as "ラージオブジェクトを含める" in mode 0.
    w->SetMode(qBound(0, Mode, 2));
    // Takes its rows from the offered list, so it can only run after SetMode has filled that list.
    w->preselect(Mode, SplitLines(Schema), SplitLines(Table));
    w->show();
    if (w->txtExpPgm->text().isEmpty())
        w->WarnProgramMissing(QStringLiteral("バックアップユーティリティ"));
    return w;
}

void KvRegisterExpWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminExport"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmExp::ShowWindow(Owner, Args.Mode, Args.SchemaList, Args.NameList);
    });
    KvRegisterObjectWindow(QStringLiteral("actExport"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        TfrmExp::ShowWindow(Owner, Args.Mode, Args.SchemaList, Args.NameList);
    });
    KvRegisterObjectWindow(QStringLiteral("actDBExport"), [](TfrmObject *Owner, const TkvWindowArgs &Args) {
        // When no schema list is given, the single Schema stands in for it, so Schema "public"
        // with an empty SchemaList opens with "public" as the name to choose.
        TfrmExp::ShowWindow(Owner, Args.Mode, Args.SchemaList.isEmpty() ? Args.Schema : Args.SchemaList, Args.NameList);
    });
}

// ---------------------------------------------------------------------------------------------
// Settings

void TfrmExp::loadSettings()
{
    // The format is not loaded here: InitFormat reads it from ExpOption, since the server's
    // version limits the choice.
    const TExpOption &o = ExpOption;
    // The radio choice is worked out from the saved name: an empty name, or one of spaces only,
    // means the current user.
    const bool given = !o.UserID.trimmed().isEmpty();
    (given ? rdoUserGiven : rdoUserCurrent)->setChecked(true);
    txtUserID->setText(given ? o.UserID : QString());
    rdoUserIDClick();
    txtExpFile->setText(o.ExpFile);
    txtCompres->setText(o.Compres);
    cmbEncoding->setCurrentText(o.Encoding);
    // The order decides between saved switches that exclude each other, because each of the first
    // five runs the rules when it changes. A checked section makes the rules clear "データのみ" and
    // "スキーマのみ" again. With no section, "データのみ" is set first and then cleared when "スキーマのみ" is set,
    // so the latter wins.
    const QList<QPair<TkvCheckBox *, bool>> checks{
        {chkPreData, o.PreData},         {chkSecData, o.SecData},           {chkPostData, o.PostData},
        {chkData, o.Data},               {chkSchema, o.Schema},             {chkBlobs, o.Blobs},
        {chkOwner, o.Owner},             {chkGrants, o.Grants},             {chkTablespaces, o.Tablespaces},
        {chkUnlogTbl, o.UnlogTbl},       {chkSecuritylbl, o.Securitylbl},   {chkCreateDataBase, o.CreateDataBase},
        {chkDropDataBase, o.DropDataBase}, {chkColumnInserts, o.ColumnInserts}, {chkInserts, o.Inserts},
        {chkTrigger, o.Trigger},         {chkDollarQuoting, o.DollarQuoting}, {chkAuthorization, o.Authorization},
        {chkOid, o.Oid},                 {chkQuote, o.Quote},               {chkSerializable, o.Serializable},
        {chkIfexists, o.Ifexists}};
    for (const auto &c : checks)
        c.first->setChecked(c.second);
    txtTimeOut->setText(o.TimeOutMil);
    // The log switch is derived from the path: any saved path ticks it, an empty one leaves it
    // off.
    chkLog->setChecked(!o.LogFile.isEmpty());
    txtLogFile->setText(o.LogFile);
    txtExpPgm->setText(o.ExpPgm);
    cmbRoleName->setEditText(o.RoleName);
}

// The counterpart of loadSettings. A new switch has to be added to both, and to Settings as well,
// or it would be lost between windows or never reach the dump program.
void TfrmExp::writeSettings()
{
    TExpOption &o = ExpOption;
    o.ExpFile = txtExpFile->text();
    o.UserID = txtUserID->text();
    o.Format = Format();
    o.Compres = txtCompres->text();
    o.Encoding = cmbEncoding->currentText().trimmed();
    o.RoleName = cmbRoleName->currentText().trimmed();
    o.PreData = chkPreData->isChecked();
    o.SecData = chkSecData->isChecked();
    o.PostData = chkPostData->isChecked();
    o.Data = chkData->isChecked();
    o.Schema = chkSchema->isChecked();
    o.Blobs = chkBlobs->isChecked();
    o.Owner = chkOwner->isChecked();
    o.Grants = chkGrants->isChecked();
    o.Tablespaces = chkTablespaces->isChecked();
    o.UnlogTbl = chkUnlogTbl->isChecked();
    o.Securitylbl = chkSecuritylbl->isChecked();
    o.CreateDataBase = chkCreateDataBase->isChecked();
    o.DropDataBase = chkDropDataBase->isChecked();
    o.ColumnInserts = chkColumnInserts->isChecked();
    o.Inserts = chkInserts->isChecked();
    o.Trigger = chkTrigger->isChecked();
    o.DollarQuoting = chkDollarQuoting->isChecked();
    o.Authorization = chkAuthorization->isChecked();
    o.Oid = chkOid->isChecked();
    o.Quote = chkQuote->isChecked();
    o.Serializable = chkSerializable->isChecked();
    o.Ifexists = chkIfexists->isChecked();
    o.TimeOutMil = txtTimeOut->text();
    o.LogFile = txtLogFile->text().trimmed();
    o.ExpPgm = txtExpPgm->text();
}

// ---------------------------------------------------------------------------------------------
// Server, mode and rules

int TfrmExp::Mode() const
{
    // Gives -1 while no button is checked; callers test for that before they rely on a mode.
    return rdoMode->checkedId();
}

// An id without a button leaves the current mode checked, but the lists are rebuilt all the same,
// and objects chosen so far are dropped.
void TfrmExp::SetMode(int Mode)
{
    if (QAbstractButton *b = rdoMode->button(Mode))
        b->setChecked(true);
    KvGuard([this] { rdoModeClick(); });
}

int TfrmExp::Format() const
{
    // No checked button gives -1, which is raised to 0, so callers always get a usable format.
    return qMax(0, rdoFormat->checkedId());
}

// An id without a button keeps the format that was checked; the rules run in either case.
void TfrmExp::SetFormat(int Format)
{
    if (QAbstractButton *b = rdoFormat->button(Format))
        b->setChecked(true);
    ApplyOptionRules();
}

// The server's version decides which formats and switches are offered, so InitFormat goes first.
// The lists come last and are read again, because the names in them belong to the previous
// connection. With no mode checked yet there is no list to read.
void TfrmExp::OwnerChanged()
{
    InitFormat();
    FindProgram();
    if (Mode() >= 0)
        KvGuard([this] { rdoModeClick(); });
}

void TfrmExp::InitFormat()
{
    const TfrmObject *o = Owner();
    // Versions are numbers such as 90100 for 9.1. At 90300 the directory format and the sections
    // are offered, but chkIfexists is hidden and cleared. Without an owner the high value passes
    // every gate, so everything is offered.
    const int ver = o ? o->DBVer : 999999;
    rdoFormat->button(dfDirectory)->setVisible(ver >= 90100);
    for (TkvCheckBox *c : {chkUnlogTbl, chkSecuritylbl, chkQuote, chkSerializable})
        c->setVisible(ver >= 90100);
    grpSection->setVisible(ver >= 90200);
    chkIfexists->setVisible(ver >= 90400);
    // Hiding is not enough: Settings reads the box whether or not it is visible, so a tick left
    // behind would still be passed on.
    if (ver < 90400)
        chkIfexists->setChecked(false);
    // Starts from the saved format, not the one now checked, so a change of server drops a format
    // that was clicked but never used in a confirmed backup. A damaged value is kept within 0 to
    // 3, and a saved directory format (3) falls back to plain on a server before 9.1.
    int format = qBound(0, ExpOption.Format, 3);
    if (format == dfDirectory && ver < 90100)
        format = dfPlain;
    rdoFormat->button(format)->setChecked(true);
    cmbRoleName->setEditText(QString());
    ApplyOptionRules();
}

void TfrmExp::ProgramChanged()
{
    // Kept in the field so that Settings can hand the version on without asking the program again.
    FProgramVersion = KvPgProgramVersion(txtExpPgm->text());
    // Dump programs from 12 on refuse OIDs in the data: the switch is offered only before that.
    const bool oids = KvDumpProgramTakesOids(FProgramVersion);
    chkOid->setVisible(oids);
    // The hidden box is cleared too, because Settings would still read its tick.
    if (!oids)
        chkOid->setChecked(false);
}

// Safe to call at any time and in any number: it works only from the present state of the
// controls. It can call itself, since clearing "データのみ" or "スキーマのみ" sends toggled; the nested call
// finds the box already cleared, so no further signal follows and the chain ends.
void TfrmExp::ApplyOptionRules()
{
    const int format = Format();
    const bool plain = format == dfPlain;
    const int mode = Mode();
    const bool compress = format == dfCustom || format == dfDirectory;
    txtCompres->setEnabled(compress);
    // Emptied as well as disabled, so a level typed for the custom format does not reach Settings
    // after a change to plain or tar.
    if (!compress)
        txtCompres->clear();
    lblExpFile->setText(format == dfDirectory ? QStringLiteral("フォルダ名") : QStringLiteral("ファイル名"));
    // Clears a box before disabling it, since a disabled box can still be checked and would still
    // be read by Settings.
    auto allow = [](TkvCheckBox *c, bool on) {
        if (!on)
            c->setChecked(false);
        c->setEnabled(on);
    };
    allow(chkDropDataBase, plain);
    allow(chkOwner, plain);
    allow(chkTablespaces, plain);
    // A dump of a whole database takes large objects by default, so the switch is offered only
    // when schemas or tables are picked.
    allow(chkBlobs, !plain && (mode == 1 || mode == 2));
    // Can be read once for the whole method: nothing below unchecks a section box.
    const bool section = chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
    // "データのみ", "スキーマのみ" and the sections exclude one another. Ticking "スキーマのみ", for example,
    // clears and disables "データのみ" and closes the sections until it is unticked.
    allow(chkData, plain && !chkSchema->isChecked() && !section);
    allow(chkSchema, plain && !chkData->isChecked() && !section);
    if (!plain)
        chkTrigger->setChecked(false);
    chkTrigger->setEnabled(plain && chkData->isChecked());
    // Read only now, because the lines above may have cleared either box. The sections are just
    // disabled, not cleared: a checked section has already forced both boxes off, so this is true
    // whenever one is ticked.
    const bool sectionsFree = !chkData->isChecked() && !chkSchema->isChecked();
    for (TkvCheckBox *c : {chkPreData, chkSecData, chkPostData})
        c->setEnabled(sectionsFree);
}

// Every call empties both lists, even when the clicked mode was already checked, so the objects
// chosen so far are lost. preselect therefore has to come after it.
void TfrmExp::rdoModeClick()
{
    TkvWaitCursor wait;
    lstSelect->clear();
    lstAll->clear();
    const int mode = Mode();
    const bool lists = mode == 1 || mode == 2;
    pnlSelect2->setVisible(lists);
    lblSelect->setVisible(lists);
    lblAll->setVisible(lists);
    // Runs before the early return because mode 0 needs the rules as well, for instance to clear
    // the large object switch.
    ApplyOptionRules();
    if (!lists)
        return;
    const QStringList headers = mode == 1 ? QStringList{QStringLiteral("スキーマ")}
                                          : QStringList{QStringLiteral("スキーマ"), QStringLiteral("テーブル")};
    for (TkvListView *l : {lstSelect, lstAll}) {
        l->setColumnCount(int(headers.size()));
        l->setHeaderLabels(headers);
        for (int c = 0; c < headers.size(); ++c)
            l->setColumnWidth(c, 200);
    }
    TfrmObject *o = Owner();
    if (!o || !o->dbsMain)
        return;
    // The schema query supplies one column and the table query two, schema then table, matching
    // the headers above.
    const QString sql = mode == 1 ? KvBackupSchemaListSQL(o->DBVer, o->g_bPostgresPlus) : KvBackupTableListSQL(o->DBVer);
    QList<QTreeWidgetItem *> items;
    qryList->Close();
    qryList->SetConnection(o->dbsMain);
    qryList->SetParamCreate(false);
    qryList->SetSQL(sql);
    TkvSavepoint guard(o->dbsMain);
    qryList->Open();
    // The rows are collected first and added in one go after the query is closed, so the list is
    // filled once instead of row by row.
    for (qryList->First(); !qryList->Eof(); qryList->Next()) {
        QStringList texts{qryList->AsString(0)};
        if (mode == 2)
            texts << qryList->AsString(1);
        items << new QTreeWidgetItem(texts);
    }
    qryList->Close();
    guard.End();
    lstAll->addTopLevelItems(items);
}

QList<QPair<QString, QString>> TfrmExp::withPartitions(const QList<QPair<QString, QString>> &Tables) const
{
    TfrmObject *o = Owner();
    // Declarative partitioning came with PostgreSQL 10 (100000). For older servers, for an empty
    // list or without a connection the tables go back unchanged.
    if (!o || !o->dbsMain || o->ServerVersion < 100000 || Tables.isEmpty())
        return Tables;
    QStringList schemas, names;
    for (const auto &t : Tables) {
        schemas << t.first.trimmed();
        names << t.second.trimmed();
    }
    // Every partition below a listed partitioned table, each after the table it belongs to.
    TkvQuery q;
    q.SetConnection(o->dbsMain);
    q.SetReadOnly(true);
    q.SetFetchSize(-1);
    // WITH ORDINALITY numbers the listed pairs from 1, and that number is carried along as root.
    // The recursion starts at the listed partitioned tables and steps down through pg_inherits,
    // adding each name to path. An array sorts before any longer one that begins with it, so paths
    // {p1}, {p1,p1a}, {p2} put a parent ahead of its own partitions. The empty path is the listed
    // table itself and is left out.
    q.SetSQL(QStringLiteral(
        "WITH RECURSIVE parts (root, oid, path) AS ("
        " SELECT t.ord, c.oid, ARRAY[]::text[] COLLATE \"C\""
        " FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) WITH ORDINALITY AS t (nsp, rel, ord)"
        " JOIN pg_namespace n ON n.nspname = t.nsp JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = t.rel"
        " WHERE c.relkind = 'p'"
        " UNION ALL"
        " SELECT p.root, i.inhrelid, p.path || c.relname::text FROM parts p JOIN pg_inherits i ON i.inhparent = p.oid"
        " JOIN pg_class c ON c.oid = i.inhrelid)"
        " SELECT p.root, n.nspname, c.relname FROM parts p JOIN pg_class c ON c.oid = p.oid"
        " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE cardinality(p.path) > 0 ORDER BY p.root, p.path"));
    // The two arrays are paired by position, so both must have one entry per table, in the same
    // order.
    q.ParamByName(QStringLiteral("SCHEMAS")).value = KvTextArrayValue(schemas);
    q.ParamByName(QStringLiteral("NAMES")).value = KvTextArrayValue(names);
    TkvSavepoint guard(o->dbsMain);
    q.Open();
    // Keyed by the 1-based position of the listed table the partitions belong to.
    QMap<int, QList<QPair<QString, QString>>> below;
    for (q.First(); !q.Eof(); q.Next())
        below[q.AsString(0).toInt()] << qMakePair(q.AsString(1), q.AsString(2));
    q.Close();
    guard.End();
    QList<QPair<QString, QString>> out;
    // Position i in the list is key i + 1 in the map. For a, p with p split into p1 and p2, the
    // result is a, p, p1, p2. A table listed itself and also reached as a partition is kept once,
    // at its first place: p1, p gives p1, p, p2.
    for (int i = 0; i < Tables.size(); ++i) {
        if (!out.contains(Tables[i]))
            out << Tables[i];
        for (const auto &p : below.value(i + 1))
            if (!out.contains(p))
                out << p;
    }
    return out;
}

void TfrmExp::preselect(int Mode, const QStringList &Schemas, const QStringList &Tables)
{
    if (Mode != 1 && Mode != 2)
        return;
    // Only names the mode's list offers stay chosen; each leaves the offered list.
    for (int i = 0; i < Schemas.size(); ++i) {
        // Entry i of both lists names one table: schemas "public", "public" with tables "a", "b"
        // mean public.a and public.b. If the table list is shorter, the name is empty and matches
        // no named table.
        const QString schema = Schemas[i];
        const QString table = Mode == 2 ? Tables.value(i) : QString();
        for (int j = 0; j < lstAll->topLevelItemCount(); ++j) {
            QTreeWidgetItem *item = lstAll->topLevelItem(j);
            if (item->text(0) == schema && (Mode == 1 || item->text(1) == table)) {
                lstSelect->addTopLevelItem(lstAll->takeTopLevelItem(j));
                // Taking the row shifts the ones behind it, so the search stops at once. A name
                // given twice is not found the second time, because its row has already left the
                // offered list.
                break;
            }
        }
    }
}

void TfrmExp::MoveItems(bool Add, bool All)
{
    TkvListView *from = Add ? lstAll : lstSelect;
    TkvListView *to = Add ? lstSelect : lstAll;
    // Collected in list order before anything is taken, so the moved rows keep their order and are
    // appended at the end of the other list.
    QList<QTreeWidgetItem *> moved;
    for (int i = 0; i < from->topLevelItemCount(); ++i)
        if (All || from->topLevelItem(i)->isSelected())
            moved << from->topLevelItem(i);
    // Goes from the end to the start, so taking a row does not shift the rows still to be tested.
    // takeTopLevelItem does not delete the item, which then passes to the other list.
    for (int i = from->topLevelItemCount() - 1; i >= 0; --i)
        if (moved.contains(from->topLevelItem(i)))
            from->takeTopLevelItem(i);
    for (QTreeWidgetItem *item : moved)
        item->setSelected(false);
    to->addTopLevelItems(moved);
}

QList<QPair<QString, QString>> TfrmExp::SelectedObjects() const
{
    QList<QPair<QString, QString>> list;
    for (int i = 0; i < lstSelect->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSelect->topLevelItem(i);
        // Items made in mode 1 carry one text only, so their table name is left empty.
        list << qMakePair(item->text(0), item->columnCount() > 1 ? item->text(1) : QString());
    }
    return list;
}

bool TfrmExp::eventFilter(QObject *Watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (Watched == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            MoveItems(true, false);
            // The key is used up here; any other key goes on to the base form's filter.
            return true;
        }
        if (Watched == lstSelect && key == Qt::Key_Delete) {
            MoveItems(false, false);
            return true;
        }
    }
    return TkvPgToolForm::eventFilter(Watched, e);
}

void TfrmExp::chooseFile()
{
    QString name;
    // The directory format writes a folder, so it needs a folder dialog instead of a file dialog.
    if (Format() == dfDirectory)
        name = QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダの選択"), txtExpFile->text());
    else
        name = QFileDialog::getSaveFileName(this, QString(), txtExpFile->text(),
                                            QStringLiteral("エクスポートファイル (*.dmp *.DMP);;すべてのファイル (*)"));
    // A cancelled dialog returns an empty name, and the text already typed stays.
    if (!name.isEmpty())
        txtExpFile->setText(QDir::toNativeSeparators(name));
}

// ---------------------------------------------------------------------------------------------
// The run

TkvDumpSettings TfrmExp::Settings() const
{
    // Read afresh from the controls on each call. In table mode this also runs the partition query
    // on the connection, so it is more than a plain getter.
    TkvDumpSettings s;
    s.Logon = Logon();
    s.Role = cmbRoleName->currentText();
    s.Format = Format();
    s.Compress = txtCompres->text();
    s.Encoding = cmbEncoding->currentText();
    s.File = txtExpFile->text();
    s.Mode = Mode();
    for (const auto &o : SelectedObjects()) {
        if (s.Mode == 1)
            s.Schemas << o.first;
        else if (s.Mode == 2)
            s.Tables << o;
    }
    // Widened here and not in the list, so the chosen tables on screen stay as the user picked
    // them.
    if (s.Mode == 2)
        s.Tables = withPartitions(s.Tables);
    s.PreData = chkPreData->isChecked();
    s.SecData = chkSecData->isChecked();
    s.PostData = chkPostData->isChecked();
    s.Data = chkData->isChecked();
    s.Schema = chkSchema->isChecked();
    s.Blobs = chkBlobs->isChecked();
    s.Owner = chkOwner->isChecked();
    s.Grants = chkGrants->isChecked();
    s.Tablespaces = chkTablespaces->isChecked();
    s.UnlogTbl = chkUnlogTbl->isChecked();
    s.Securitylbl = chkSecuritylbl->isChecked();
    s.CreateDataBase = chkCreateDataBase->isChecked();
    s.DropDataBase = chkDropDataBase->isChecked();
    s.ColumnInserts = chkColumnInserts->isChecked();
    s.Inserts = chkInserts->isChecked();
    s.Trigger = chkTrigger->isChecked();
    s.DollarQuoting = chkDollarQuoting->isChecked();
    s.Authorization = chkAuthorization->isChecked();
    s.Oid = chkOid->isChecked();
    s.Quote = chkQuote->isChecked();
    s.Serializable = chkSerializable->isChecked();
    s.Ifexists = chkIfexists->isChecked();
    s.TimeOut = txtTimeOut->text();
    // Without an owner the same high value as in InitFormat is used, which counts as the newest
    // server.
    s.DBVer = Owner() ? Owner()->DBVer : 999999;
    s.ProgramVersion = FProgramVersion;
    return s;
}

void TfrmExp::btnExecClick()
{
    // The checks run from the first page to the second and stop at the first failure, so one
    // message is shown at a time. Nothing is stored or started before all of them have passed.
    if (Mode() < 0) {
        Refuse(QStringLiteral("エクスポート方法を選択して下さい。"), tabSelect, grpMode);
        return;
    }
    if (Format() == dfDirectory) {
        QString name = txtExpFile->text().trimmed();
        if (name.isEmpty()) {
            Refuse(QStringLiteral("出力フォルダ名を入力して下さい。"), tabSelect, txtExpFile);
            return;
        }
        // A closing separator is dropped; the folder's own name must not look like a file name.
        while (name.size() > 1 && (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))))
            name.chop(1);
        txtExpFile->setText(name);
        // Only the last part of the path is tested: "/data.d/nightly" passes, "/data/nightly.dmp"
        // is refused.
        if (QFileInfo(name).fileName().contains(QLatin1Char('.'))) {
            Refuse(QStringLiteral("directoryはフォルダ名を入力して下さい。"), tabSelect, txtExpFile);
            return;
        }
        if (QFileInfo::exists(name)) {
            Refuse(QStringLiteral("指定したフォルダは既に存在しています。"), tabSelect, txtExpFile);
            return;
        }
    } else if (txtExpFile->text().trimmed().isEmpty()) {
        Refuse(QStringLiteral("出力ファイル名を入力して下さい。"), tabSelect, txtExpFile);
        return;
    }
    // A schema or table backup with nothing chosen would name no object to the dump program, so it
    // is refused.
    if ((Mode() == 1 || Mode() == 2) && lstSelect->topLevelItemCount() == 0) {
        Refuse(QStringLiteral("対象オブジェクトを選択して下さい。"), tabSelect, txtExpFile);
        return;
    }
    if (!CheckLogAndProgram())
        return;
    const QString program = txtExpPgm->text();
    if (program.trimmed().isEmpty()) {
        Refuse(QStringLiteral("使用ツールを選択して下さい。"), tabOption, txtExpPgm);
        return;
    }
    // Also turns away a path that names a folder.
    if (!QFileInfo(program).isFile()) {
        Refuse(QStringLiteral("使用ツールが存在しません。"), tabOption, txtExpPgm);
        return;
    }
    // The offered switches follow the program as it is now (a path typed just before).
    ProgramChanged();
    // "No" is the default button, so pressing Enter by mistake starts nothing.
    if (ShowMsg(QStringLiteral("バックアップを開始します。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (Format() != dfDirectory) {
        // The directory format needs none of this, since its target was already required not to
        // exist. A name without a folder is resolved against the working directory.
        const QFileInfo file(txtExpFile->text().trimmed());
        const QString folder = file.absolutePath();
        if (!QFileInfo(folder).isDir()) {
            // Without its folder there is nowhere to write the dump: declining ends the backup.
            if (ShowMsg(QStringLiteral("指定したフォルダが存在しないため、\rフォルダを作成しますがよろしいですか？"),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return;
            // mkpath creates missing parent folders as well, so a path several levels deep needs
            // only this one question.
            if (!QDir().mkpath(folder)) {
                ShowMsg(QStringLiteral("フォルダを作成できませんでした。\n") + folder, MB_ICONWARNING);
                return;
            }
        }
        if (file.exists() &&
            ShowMsg(QStringLiteral("指定したファイルは既に存在しています。上書きしますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            pagMain->setCurrentWidget(tabSelect);
            txtExpFile->setFocus();
            return;
        }
    }
    // Stored after the last question and before the run, so a declined backup leaves the saved
    // settings alone while a failed run still keeps them.
    writeSettings();
    runBackup();
}

void TfrmExp::runBackup()
{
    BeginLog();
    // In table mode the partition query runs here, while the arguments are being built and before
    // the program starts.
    FLastRun = RunProgram(KvDumpArguments(Settings()));
    // A program that never started has no exit code to judge, so the log is not saved and the
    // messages below are skipped.
    if (!FLastRun.Started) {
        ShowMsg(txtExpPgm->text() + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
        return;
    }
    SaveLog();
    // Three outcomes: 0 is success, a positive code is the program's own failure and is shown with
    // its number, and a negative one means it ended without a code, as after being stopped. Both
    // failure messages add LogPlace().
    if (FLastRun.ExitCode == 0)
        ShowMsg(QStringLiteral("バックアップを完了しました。"), MB_ICONINFORMATION);
    else if (FLastRun.ExitCode > 0)
        ShowMsg(QStringLiteral("バックアップは失敗しました（終了コード %1）。\n").arg(FLastRun.ExitCode) + LogPlace(), MB_ICONWARNING);
    else
        ShowMsg(QStringLiteral("バックアップは中止されたか異常終了しました（終了コードなし）。\n") + LogPlace(), MB_ICONWARNING);
}
