/*
 * Gathers the choices for a pg_restore run in a two-page window, starts the program once for each
 * argument list that KvRestoreRuns returns, and reports the exit codes. Saved choices travel from
 * ImpOption through loadSettings into the controls, and ApplyOptionRules keeps the controls
 * consistent after each change that affects them. An execute command goes through the checks in
 * btnExecClick, then a confirmation, writeSettings and runRestore. The run takes its data from the
 * controls through Settings(), not from ImpOption. The mode has to be set before rows enter the
 * list, because changing the mode empties it.
 */
#include "fimp.h"

#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("リストア");
// The line between two runs in the log.
const QString kRunSeparator(200, QLatin1Char('-'));

} // namespace

// The base form supplies the program path edit, the role combo, the user group, the actions and
// the two pages; this constructor adds its own controls and lays them all out. The signals are
// connected last, since ApplyOptionRules and rdoModeClick touch controls from both pages and would
// meet null pointers if a signal reached them halfway through. No saved setting is read here;
// loadSettings does that later.
TfrmImp::TfrmImp(TfrmObject *AOwner)
    : TkvPgToolForm(AOwner, kCaption, QStringLiteral("IMP"), QStringLiteral("pg_restore"), QSize(668, 568))
{
    setObjectName(QStringLiteral("frmImp"));
    // This is a second name for the base form's edit, not a second widget, so a path written
    // through either pointer shows in both.
    txtImpPgm = txtPgm;
    txtImpPgm->setObjectName(QStringLiteral("txtImpPgm"));
    btnPgm->setObjectName(QStringLiteral("btnImpPgm"));

    // ---- page "選択"
    lblImpFile = new QLabel(QStringLiteral("ファイル名"));
    txtImpFile = new TkvStrEdit;
    txtImpFile->setObjectName(QStringLiteral("txtImpFile"));
    btnImpFile = new QToolButton;
    btnImpFile->setObjectName(QStringLiteral("btnImpFile"));
    btnImpFile->setText(QStringLiteral("..."));

    grpMode = new QGroupBox(QStringLiteral(" リストア方法 "));
    grpMode->setObjectName(QStringLiteral("grpMode"));
    rdoMode = new QButtonGroup(this);
    auto *modeLayout = new QVBoxLayout(grpMode);
    int id = 0;
    // The position in this list becomes the button id, and Mode() returns that id. Mode 1 and mode
    // 2 are tested by number in many places, so reordering the texts would change their meaning
    // and that of the saved ImpOption.Mode.
    for (const QString &t : {QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"), QStringLiteral("テーブル指定")}) {
        auto *r = new TkvRadioButton(t, grpMode);
        rdoMode->addButton(r, id++);
        modeLayout->addWidget(r);
    }
    grpFormat = new QGroupBox(QStringLiteral("フォーマット"));
    grpFormat->setObjectName(QStringLiteral("grpFormat"));
    rdoFormat = new QButtonGroup(this);
    auto *formatLayout = new QVBoxLayout(grpFormat);
    id = 0;
    // Here too the position is the id: 0 and 1 are compared with rfCustomOrTar and rfDirectory and
    // saved as ImpOption.Format.
    for (const char *t : {"custom or tar", "directory"}) {
        auto *r = new TkvRadioButton(QLatin1String(t), grpFormat);
        rdoFormat->addButton(r, id++);
        formatLayout->addWidget(r);
    }
    formatLayout->addStretch(1);
    txtJobNo = new TkvNumEdit;
    txtJobNo->setObjectName(QStringLiteral("txtJobNo"));
    txtJobNo->setMaxLength(5);
    txtJobNo->setMaximumWidth(60);
    auto *params = new QGridLayout;
    params->addWidget(new QLabel(QStringLiteral("ジョブ番号")), 0, 0);
    params->addWidget(txtJobNo, 0, 1, Qt::AlignLeft);
    params->addWidget(new QLabel(QStringLiteral("ロール名")), 1, 0);
    params->addWidget(cmbRoleName, 1, 1);
    params->setRowStretch(2, 1);
    params->setColumnStretch(1, 1);

    grpSchema = new QGroupBox(QStringLiteral(" 対象スキーマ指定 "));
    grpSchema->setObjectName(QStringLiteral("grpSchema"));
    cmbSchema = new TkvComboBox;
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setInsertPolicy(QComboBox::NoInsert);
    cmbSchema->SetCharCase(ecLowerCase);
    cmbSchema->setMinimumContentsLength(16);
    // The schema names are fetched anew each time the list drops down, so a schema created
    // meanwhile shows up. Clearing the combo also wipes its edit field, so the typed text is kept
    // aside and put back after the refill.
    cmbSchema->OnDropDown = [this] {
        KvGuard([this] {
            if (!Owner())
                return;
            QStringList schemas;
            Owner()->GetSchemaInfo(schemas, false);
            for (QString &s : schemas)
                s = s.trimmed();
            std::sort(schemas.begin(), schemas.end());
            const QString text = cmbSchema->currentText();
            cmbSchema->clear();
            cmbSchema->addItems(schemas);
            cmbSchema->setEditText(text);
        });
    };
    txtFromTable = new TkvStrEdit;
    txtFromTable->setObjectName(QStringLiteral("txtFromTable"));
    txtFromTable->SetCharCase(ecLowerCase);
    btnAddUser = new QPushButton(QStringLiteral("追加"));
    btnAddUser->setObjectName(QStringLiteral("btnAddUser"));
    btnDelUser = new QPushButton(QStringLiteral("取消"));
    btnDelUser->setObjectName(QStringLiteral("btnDelUser"));
    lstSchema = new TkvListView;
    lstSchema->setObjectName(QStringLiteral("lstSchema"));
    lstSchema->setRootIsDecorated(false);
    lstSchema->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSchema->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstSchema->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *schemaRow = new QHBoxLayout;
    schemaRow->addWidget(cmbSchema, 1);
    schemaRow->addWidget(txtFromTable, 1);
    schemaRow->addWidget(btnAddUser);
    schemaRow->addWidget(btnDelUser);
    auto *schemaLayout = new QVBoxLayout(grpSchema);
    schemaLayout->addLayout(schemaRow);
    schemaLayout->addWidget(lstSchema, 1);

    auto *select = new QVBoxLayout(PageBody(tabSelect));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblImpFile);
    fileRow->addWidget(txtImpFile, 1);
    fileRow->addWidget(btnImpFile);
    select->addLayout(fileRow);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->addWidget(grpMode);
    choiceRow->addWidget(grpFormat);
    choiceRow->addLayout(params, 1);
    select->addLayout(choiceRow);
    select->addWidget(grpSchema, 1);
    select->addStretch(0);

    // ---- page "オプション"
    chkPreData = NewCheck("chkPreData", QStringLiteral("pre-data"));
    chkSecData = NewCheck("chkSecData", QStringLiteral("data"));
    chkPostData = NewCheck("chkPostData", QStringLiteral("post-data"));
    chkSchema = NewCheck("chkSchema", QStringLiteral("スキーマのみ"));
    chkData = NewCheck("chkData", QStringLiteral("データのみ"));
    chkGrants = NewCheck("chkGrants", QStringLiteral("権限"));
    chkOwner = NewCheck("chkOwner", QStringLiteral("所有権"));
    chkTablespaces = NewCheck("chkTablespaces", QStringLiteral("テーブルスペース"));
    chkSecuritylbl = NewCheck("chkSecuritylbl", QStringLiteral("セキュリティラベル"));
    chkClean = NewCheck("chkClean", QStringLiteral("リストア前にオブジェクトをクリア"));
    chkCreateDataBase = NewCheck("chkCreateDataBase", QStringLiteral("CREATE DATABASE 構文を含む"));
    chkTransaction = NewCheck("chkTransaction", QStringLiteral("単一トランザクション"));
    chkNoData = NewCheck("chkNoData", QStringLiteral("テーブル作成失敗のデータはリストアしない"));
    chkTrigger = NewCheck("chkTrigger", QStringLiteral("トリガ"));
    // Stays disabled until chkData is ticked; ApplyOptionRules looks after it from then on.
    chkTrigger->setEnabled(false);
    chkError = NewCheck("chkError", QStringLiteral("エラー発生時処理を終了"));
    chkAuthorization = NewCheck("chkAuthorization", QStringLiteral("SET SESSION AUTHORIZATION "));
    chkIfexists = NewCheck("chkIfexists", QStringLiteral("エラーを無視する"));
    grpSection = NewGroup(QStringLiteral("セクション"), {chkPreData, chkSecData, chkPostData});
    grpSection->setObjectName(QStringLiteral("grpSection"));
    auto *left = new QVBoxLayout;
    left->addWidget(grpUserID);
    left->addWidget(grpSection);
    left->addWidget(NewGroup(QStringLiteral("リストアするオブジェクト "), {chkSchema, chkData}));
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(NewGroup(QStringLiteral("リストアから除外するオブジェクト "),
                              {chkGrants, chkOwner, chkTablespaces, chkSecuritylbl}));
    right->addWidget(NewGroup(QStringLiteral("クエリー実行"), {chkClean, chkCreateDataBase, chkTransaction}));
    right->addStretch(1);
    auto *third = new QVBoxLayout;
    third->addWidget(NewGroup(QStringLiteral("無効にするコマンド"), {chkNoData, chkTrigger}));
    third->addWidget(NewGroup(QStringLiteral("その他"), {chkError, chkAuthorization, chkIfexists}));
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
    connect(rdoMode, &QButtonGroup::idClicked, this, [this] { rdoModeClick(); });
    connect(rdoFormat, &QButtonGroup::idClicked, this, [this] { ApplyOptionRules(); });
    for (TkvCheckBox *c : {chkData, chkSchema, chkPreData, chkSecData, chkPostData, chkTransaction})
        connect(c, &QCheckBox::toggled, this, [this] { ApplyOptionRules(); });
    connect(txtJobNo, &QLineEdit::textChanged, this, [this] { ApplyOptionRules(); });
    // textEdited reports typing but not setText. loadSettings can therefore fill in the saved path
    // without emptying the list, while chooseFile has to call fileChanged on its own.
    connect(txtImpFile, &QLineEdit::textEdited, this, [this] { fileChanged(); });
    connect(btnImpFile, &QToolButton::clicked, this, [this] { chooseFile(); });
    connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddSchemaClick(); });
    connect(btnDelUser, &QPushButton::clicked, this, [this] { btnDelSchemaClick(); });

    CreateFormMenu(QStringLiteral("リストア(&E)"), {actExec, nullptr, actExit});
}

TfrmImp *TfrmImp::ShowWindow(TfrmObject *AOwner)
{
    // Null comes back both when there is no connection to restore into and when a window with this
    // caption was found. The caption holds the connection key, so two connections can each have a
    // window of their own.
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    const QString caption = kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
    if (IkvMainWindow *m = KvMainWindow())
        if (m->FindWindow(&TfrmImp::staticMetaObject, caption, true))
            return nullptr;
    auto *w = new TfrmImp(AOwner);
    w->StartTool(AOwner, 8);
    // loadSettings writes the saved path into the program edit, so FindProgram comes after it; the
    // other way round the saved path would overwrite whatever the search had put there. The test
    // for an empty path waits until both have run.
    w->loadSettings();
    w->FindProgram();
    w->show();
    if (w->txtImpPgm->text().isEmpty())
        w->WarnProgramMissing(QStringLiteral("リストアユーティリティ"));
    return w;
}

void KvRegisterImpWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminImport"),
                            [](TfrmObject *Owner, const TkvWindowArgs &) { TfrmImp::ShowWindow(Owner); });
}

// ---------------------------------------------------------------------------------------------
// Settings

void TfrmImp::loadSettings()
{
    const TImpOption &o = ImpOption;
    // Setting the controls below fires their toggled and textChanged signals. With the flag up
    // ApplyOptionRules returns at once, so a half-loaded set of choices can't clear the job number
    // or untick a box. The rules are applied once at the end, after the flag is down.
    FLoading = true;
    const bool given = !o.UserID.trimmed().isEmpty();
    (given ? rdoUserGiven : rdoUserCurrent)->setChecked(true);
    txtUserID->setText(given ? o.UserID : QString());
    rdoUserIDClick();
    txtJobNo->setText(o.JobNo);
    cmbRoleName->setEditText(o.RoleName);
    // Must come before the rows are added: SetMode ends in rdoModeClick, which empties the list
    // and sets its columns. qBound turns a saved value outside 0 to 2 into the nearest mode, so 7
    // becomes 2.
    SetMode(qBound(0, o.Mode, 2));
    txtImpFile->setText(o.ImpFile);
    // The two saved lists are paired by position: schemas "public, sales" and tables "orders,
    // items" give the rows public/orders and sales/items. If the table list is shorter, value(i)
    // yields an empty string instead of reading past the end.
    const QStringList schemas = SplitLines(o.SchemaList), tables = SplitLines(o.TableList);
    for (int i = 0; i < schemas.size(); ++i) {
        QStringList texts{schemas[i]};
        if (Mode() == 2)
            texts << tables.value(i);
        lstSchema->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    const QList<QPair<TkvCheckBox *, bool>> checks{
        {chkPreData, o.PreData},       {chkSecData, o.SecData},     {chkPostData, o.PostData},
        {chkData, o.Data},             {chkSchema, o.Schema},       {chkOwner, o.Owner},
        {chkGrants, o.Grants},         {chkTablespaces, o.Tablespaces}, {chkSecuritylbl, o.Securitylbl},
        {chkCreateDataBase, o.CreateDataBase}, {chkClean, o.Clean}, {chkTransaction, o.Transaction},
        {chkTrigger, o.Trigger},       {chkNoData, o.NoData},       {chkAuthorization, o.Authorization},
        {chkError, o.Error},           {chkIfexists, o.Ifexists && chkIfexists->isVisible()}};
    for (const auto &c : checks)
        c.first->setChecked(c.second);
    chkLog->setChecked(!o.LogFile.isEmpty());
    txtLogFile->setText(o.LogFile);
    txtImpPgm->setText(o.ImpPgm);
    FLoading = false;
    ApplyOptionRules();
}

// Copies the controls into ImpOption and is called from btnExecClick after the user has confirmed.
// A window closed without a restore therefore leaves the record as it was.
void TfrmImp::writeSettings()
{
    TImpOption &o = ImpOption;
    o.ImpFile = txtImpFile->text();
    o.UserID = txtUserID->text();
    o.Format = Format();
    o.Mode = Mode();
    o.JobNo = txtJobNo->text();
    o.RoleName = cmbRoleName->currentText();
    o.SchemaList.clear();
    o.TableList.clear();
    // Each row adds one line to SchemaList and, in mode 2, one to TableList. Both grow in the same
    // loop, which keeps line i of one matched to line i of the other, as loadSettings expects.
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        o.SchemaList += item->text(0) + QStringLiteral("\r\n");
        if (Mode() == 2)
            o.TableList += item->text(1) + QStringLiteral("\r\n");
    }
    o.PreData = chkPreData->isChecked();
    o.SecData = chkSecData->isChecked();
    o.PostData = chkPostData->isChecked();
    o.Data = chkData->isChecked();
    o.Schema = chkSchema->isChecked();
    o.Owner = chkOwner->isChecked();
    o.Grants = chkGrants->isChecked();
    o.Tablespaces = chkTablespaces->isChecked();
    o.Securitylbl = chkSecuritylbl->isChecked();
    o.CreateDataBase = chkCreateDataBase->isChecked();
    o.Clean = chkClean->isChecked();
    o.Transaction = chkTransaction->isChecked();
    o.Trigger = chkTrigger->isChecked();
    o.NoData = chkNoData->isChecked();
    o.Authorization = chkAuthorization->isChecked();
    o.Error = chkError->isChecked();
    o.Ifexists = chkIfexists->isChecked();
    o.ImpPgm = txtImpPgm->text();
    o.LogFile = txtLogFile->text().trimmed();
}

// ---------------------------------------------------------------------------------------------
// Server, mode, list and rules

int TfrmImp::Mode() const
{
    // Gives -1 while no button is checked; btnExecClick tests for that before anything else.
    return rdoMode->checkedId();
}

// An id without a button leaves the choice as it is, but the handler still runs, so the list is
// emptied either way.
void TfrmImp::SetMode(int Mode)
{
    if (QAbstractButton *b = rdoMode->button(Mode))
        b->setChecked(true);
    rdoModeClick();
}

// checkedId gives -1 when nothing is checked; this turns it into 0, the file format, so callers
// needn't handle a missing choice.
int TfrmImp::Format() const
{
    return qMax(0, rdoFormat->checkedId());
}

void TfrmImp::SetFormat(int Format)
{
    if (QAbstractButton *b = rdoFormat->button(Format))
        b->setChecked(true);
    ApplyOptionRules();
}

// The version decides which choices are shown, so they are set up again for the new connection.
// InitFormat also drops the listed schemas and tables, which were named for the earlier database.
void TfrmImp::OwnerChanged()
{
    InitFormat();
    FindProgram();
}

void TfrmImp::InitFormat()
{
    const TfrmObject *o = Owner();
    // With no connection the version counts as newer than any tested below, so all choices are
    // shown. The numbers follow PostgreSQL's scheme: 90100 is 9.1 and 90400 is 9.4.
    const int ver = o ? o->DBVer : 999999;
    rdoFormat->button(rfDirectory)->setVisible(ver >= 90100);
    chkSecuritylbl->setVisible(ver >= 90100);
    grpSection->setVisible(ver >= 90200);
    chkIfexists->setVisible(ver >= 90400);
    if (ver < 90400)
        chkIfexists->setChecked(false);
    // The saved format is read here and not in loadSettings. A saved "directory" falls back to the
    // file format on a server older than 9.1, where that button is hidden. ImpOption itself keeps
    // the old value until the next confirmed restore.
    int format = qBound(0, ImpOption.Format, 1);
    if (format == rfDirectory && ver < 90100)
        format = rfCustomOrTar;
    rdoFormat->button(format)->setChecked(true);
    // Whatever loadSettings put into the list, the role and the schema is gone after this, so a
    // call that follows loadSettings discards the restored values.
    lstSchema->clear();
    cmbRoleName->setEditText(QString());
    cmbSchema->setEditText(QString());
    ApplyOptionRules();
}

// Rows have one text in mode 1 and two in mode 2, so rows from the previous mode would not fit and
// are removed first. In mode 0 the group is hidden, as the whole database is restored and the list
// has no use.
void TfrmImp::rdoModeClick()
{
    lstSchema->clear();
    cmbSchema->setEditText(QString());
    txtFromTable->clear();
    const int mode = Mode();
    grpSchema->setVisible(mode == 1 || mode == 2);
    txtFromTable->setVisible(mode == 2);
    if (mode == 2) {
        grpSchema->setTitle(QStringLiteral(" 対象テーブル指定 "));
        lstSchema->setColumnCount(2);
        lstSchema->setHeaderLabels({QStringLiteral("スキーマ"), QStringLiteral("テーブル")});
        lstSchema->setColumnWidth(0, 200);
        lstSchema->setColumnWidth(1, 300);
    } else {
        grpSchema->setTitle(QStringLiteral(" 対象スキーマ指定 "));
        lstSchema->setColumnCount(1);
        lstSchema->setHeaderLabels({QStringLiteral("スキーマ")});
        lstSchema->setColumnWidth(0, 200);
    }
}

// Changing a control in here can fire the signal that calls this method again. The nested call
// works from the new state and runs to its end before the outer one goes on. It stops there
// because clearing an empty edit or unticking an unticked box fires nothing.
void TfrmImp::ApplyOptionRules()
{
    if (FLoading)
        return;
    const bool directory = Format() == rfDirectory;
    lblImpFile->setText(directory ? QStringLiteral("フォルダ名") : QStringLiteral("ファイル名"));
    // Parallel jobs for directory archives and custom-format files, never for a tar archive nor
    // inside one transaction.
    const bool tar = !directory && KvArchiveKind(txtImpFile->text().trimmed()) == akTar;
    const bool jobsAllowed = !tar && !chkTransaction->isChecked();
    if (tar)
        txtJobNo->clear();
    txtJobNo->setEnabled(jobsAllowed);
    // The job number wins over the single transaction. If the saved settings hold "4" together
    // with a ticked transaction, the job field is first disabled, then the tick is removed; that
    // signal runs the rules again, and the nested pass enables the field.
    const bool jobs = !txtJobNo->text().trimmed().isEmpty();
    if (jobs)
        chkTransaction->setChecked(false);
    chkTransaction->setEnabled(!jobs);
    // Three choices shut each other out: data only, schema only, and the sections. Ticking one
    // section disables chkData and chkSchema; ticking chkData disables chkSchema and the three
    // sections but opens chkTrigger. Unticking it gives the others back.
    const bool section = chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
    chkData->setEnabled(!chkSchema->isChecked() && !section);
    chkSchema->setEnabled(!chkData->isChecked() && !section);
    chkTrigger->setEnabled(chkData->isChecked());
    const bool sectionsFree = !chkData->isChecked() && !chkSchema->isChecked();
    for (TkvCheckBox *c : {chkPreData, chkSecData, chkPostData})
        c->setEnabled(sectionsFree);
}

// The listed names belong to the previous archive, so they go. The rules run again because the new
// path may name a tar file, which takes no job number.
void TfrmImp::fileChanged()
{
    lstSchema->clear();
    ApplyOptionRules();
}

void TfrmImp::chooseFile()
{
    QString name;
    if (Format() == rfDirectory)
        name = QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダの選択"), txtImpFile->text());
    else
        name = QFileDialog::getOpenFileName(this, QString(), txtImpFile->text(),
                                            QStringLiteral("エクスポートファイル (*.dmp *.DMP);;すべてのファイル (*)"));
    // A cancelled dialog returns an empty name; the path and the list then stay as they are.
    if (name.isEmpty())
        return;
    txtImpFile->setText(QDir::toNativeSeparators(name));
    fileChanged();
}

void TfrmImp::btnAddSchemaClick()
{
    const QString schema = cmbSchema->currentText().trimmed();
    const QString table = txtFromTable->text().trimmed();
    if (schema.isEmpty()) {
        ShowMsg(QStringLiteral("スキーマ名を指定して下さい。"), MB_ICONWARNING);
        cmbSchema->setFocus();
        return;
    }
    const bool tables = Mode() == 2;
    if (tables && table.isEmpty()) {
        ShowMsg(QStringLiteral("テーブル名を指定して下さい。"), MB_ICONWARNING);
        txtFromTable->setFocus();
        return;
    }
    // An entry already in the list is skipped without a message. In mode 2 both names must match,
    // so public/orders and public/items can stand side by side, while in mode 1 the schema alone
    // decides.
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        if (item->text(0).trimmed() == schema && (!tables || item->text(1).trimmed() == table))
            return;
    }
    lstSchema->addTopLevelItem(new QTreeWidgetItem(tables ? QStringList{schema, table} : QStringList{schema}));
}

void TfrmImp::btnDelSchemaClick()
{
    // Runs from the bottom up, because taking a row out shifts the ones below it. takeTopLevelItem
    // hands the item over to the caller, hence the delete.
    for (int i = lstSchema->topLevelItemCount() - 1; i >= 0; --i)
        if (lstSchema->topLevelItem(i)->isSelected())
            delete lstSchema->takeTopLevelItem(i);
}

// ---------------------------------------------------------------------------------------------
// The run

TkvRestoreSettings TfrmImp::Settings() const
{
    // A snapshot of the controls as they are now. An item's second part is filled in mode 2 and
    // stays empty otherwise, and a missing connection is again passed on as version 999999.
    TkvRestoreSettings s;
    s.Logon = Logon();
    s.Role = cmbRoleName->currentText();
    s.Format = Format();
    s.File = txtImpFile->text().trimmed();
    s.TarFile = s.Format == rfCustomOrTar && KvArchiveKind(s.File) == akTar;
    s.Mode = Mode();
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        s.Items << qMakePair(item->text(0), s.Mode == 2 ? item->text(1) : QString());
    }
    s.Jobs = txtJobNo->text();
    s.PreData = chkPreData->isChecked();
    s.SecData = chkSecData->isChecked();
    s.PostData = chkPostData->isChecked();
    s.Data = chkData->isChecked();
    s.Schema = chkSchema->isChecked();
    s.Owner = chkOwner->isChecked();
    s.Grants = chkGrants->isChecked();
    s.Tablespaces = chkTablespaces->isChecked();
    s.Securitylbl = chkSecuritylbl->isChecked();
    s.CreateDataBase = chkCreateDataBase->isChecked();
    s.Clean = chkClean->isChecked();
    s.Transaction = chkTransaction->isChecked();
    s.Trigger = chkTrigger->isChecked();
    s.NoData = chkNoData->isChecked();
    s.Authorization = chkAuthorization->isChecked();
    s.Error = chkError->isChecked();
    s.Ifexists = chkIfexists->isChecked();
    s.DBVer = Owner() ? Owner()->DBVer : 999999;
    return s;
}

// The checks go from the mode through the path and the list to the log and program, and the first
// that fails ends the method through Refuse, which is given the page and the control concerned.
// Nothing is saved or started before the question is answered with yes.
void TfrmImp::btnExecClick()
{
    if (Mode() < 0) {
        Refuse(QStringLiteral("インポート方法を選択して下さい。"), tabSelect, grpMode);
        return;
    }
    const QString name = txtImpFile->text().trimmed();
    if (Format() == rfDirectory) {
        if (name.isEmpty()) {
            Refuse(QStringLiteral("入力フォルダ名を入力して下さい。"), tabSelect, txtImpFile);
            return;
        }
        // Trailing separators are cut because QFileInfo gives an empty fileName for "dump/", and
        // the test for a dot would then look at nothing. "/data/dump//" becomes "/data/dump"; a
        // lone "/" is kept. A last part with a dot, such as "all.dmp", is taken for a file and
        // refused.
        QString folder = name;
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
        if (QFileInfo(folder).fileName().contains(QLatin1Char('.'))) {
            Refuse(QStringLiteral("directoryはフォルダ名を入力して下さい。"), tabSelect, txtImpFile);
            return;
        }
        if (!QFileInfo(folder).isDir()) {
            Refuse(QStringLiteral("指定したフォルダは存在しません。"), tabSelect, txtImpFile);
            return;
        }
    } else if (name.isEmpty()) {
        Refuse(QStringLiteral("入力ファイル名を入力して下さい。"), tabSelect, txtImpFile);
        return;
    }
    if (Mode() == 1 && lstSchema->topLevelItemCount() == 0) {
        Refuse(QStringLiteral("対象スキーマを選択して下さい。"), tabSelect, cmbSchema);
        return;
    }
    if (Mode() == 2 && lstSchema->topLevelItemCount() == 0) {
        Refuse(QStringLiteral("対象テーブルを選択して下さい。"), tabSelect, txtFromTable);
        return;
    }
    if (!CheckLogAndProgram())
        return;
    if (ShowMsg(QStringLiteral("リストアを開始します。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    writeSettings();
    runRestore();
}

void TfrmImp::runRestore()
{
    BeginLog();
    FLastRuns.clear();
    // The argument lists are built once, before the first run, so later changes to the controls
    // don't affect the series.
    const QList<QStringList> runs = KvRestoreRuns(Settings());
    for (int i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            AddLogLine(QString());
            AddLogLine(kRunSeparator);
        }
        // The outcome is stored before it is judged, so FLastRuns also holds the run that ended
        // the series. An exit code above 0 does not end it: the remaining schemas or tables still
        // get their turn.
        const TkvToolRun run = RunProgram(runs[i]);
        FLastRuns << run;
        if (!run.Started) {
            ShowMsg(txtImpPgm->text() + QStringLiteral(" の実行に失敗しました。"), MB_ICONWARNING);
            return;
        }
        // Escape (or a crash) ends the series.
        if (run.ExitCode < 0)
            break;
    }
    SaveLog();
    QStringList failed;
    bool stopped = false;
    for (int i = 0; i < FLastRuns.size(); ++i) {
        if (FLastRuns[i].ExitCode < 0)
            stopped = true;
        else if (FLastRuns[i].ExitCode != 0)
            failed << QStringLiteral("%1 回目: %2").arg(i + 1).arg(FLastRuns[i].ExitCode);
    }
    // A stopped series is reported first, even when earlier runs had failed; their codes are added
    // to the same message. The loop breaks right after the stopped run, so the size of FLastRuns
    // is its number: five planned and stopped in the third reads "5 回中 3 回目".
    if (stopped)
        ShowMsg(QStringLiteral("リストアは中止されたか異常終了しました（%1 回中 %2 回目、終了コードなし）。\n")
                        .arg(runs.size())
                        .arg(FLastRuns.size()) +
                    (failed.isEmpty() ? QString() : QStringLiteral("失敗した実行の終了コード: ") + failed.join(QStringLiteral("、")) + QLatin1Char('\n')) +
                    LogPlace(),
                MB_ICONWARNING);
    else if (!failed.isEmpty())
        ShowMsg(QStringLiteral("リストアは失敗しました（%1 回中 %2 回が失敗、終了コード %3）。\n")
                        .arg(runs.size())
                        .arg(failed.size())
                        .arg(failed.join(QStringLiteral("、"))) +
                    LogPlace(),
                MB_ICONWARNING);
    else
        ShowMsg(QStringLiteral("インポートを完了しました。"), MB_ICONINFORMATION);
}
