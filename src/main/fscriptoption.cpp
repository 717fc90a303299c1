/*
 * Edits the global ScriptOption in a dialog, opened either for a script run of a connection window
 * or alone for the options. LoadOption fills the controls, UpdateControls derives which are
 * enabled from their present state, and btnOkClick checks the input before StoreOption writes it
 * back. The script-name table is kept per database as a "database=table" line in
 * ScriptOption.NameTable, and the dialog touches it only when it has an owner window. That entry
 * is also stored by the button that opens the table editor, before OK.
 */
#include "fscriptoption.h"

#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdlgctl.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_help.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The editor of script-name tables registers itself under this name.
const char *const kNameTableEditor = "TfrmNameTable";

} // namespace

// The "=" belongs to the prefix, so looking up sales does not find the line "sales2=names"; from
// "sales=public.names" it returns public.names. The comparison respects case, the first matching
// line counts, and a database without a line gives an empty string.
QString ScriptNameTable(const QString &Database)
{
    const QString prefix = Database + QLatin1Char('=');
    for (const QString &line : ScriptOption.NameTable)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

void SetScriptNameTable(const QString &Database, const QString &Table)
{
    const QString prefix = Database + QLatin1Char('=');
    // Runs backwards so that a removal does not shift the lines still to be checked. All lines of
    // the database go, which leaves at most one after the append; an empty Table just removes the
    // entry.
    for (int i = int(ScriptOption.NameTable.size()) - 1; i >= 0; --i)
        if (ScriptOption.NameTable[i].startsWith(prefix))
            ScriptOption.NameTable.removeAt(i);
    if (!Table.isEmpty())
        ScriptOption.NameTable << prefix + Table;
}

// The result goes into a text whose dots separate schema and table, so a name that itself holds a
// dot, such as my.table, has to be quoted to stay one part.
QString ScriptNameTablePart(const QString &Name)
{
    return IsQuotedIdent(Name) || Name.contains(QLatin1Char('.')) ? KvServerQuoted(Name) : Name;
}

QString ScriptNameTableSQL(const QString &Table)
{
    return KvQuoteDottedName(Table);
}

// Returned by reference so that a caller can set it; it is empty until then. Both ShowWindow
// functions hand it to KvRunDialog.
std::function<void(TfrmScriptOption *)> &TfrmScriptOption::ExecHook()
{
    static std::function<void(TfrmScriptOption *)> hook;
    return hook;
}

// Replaceable like ExecHook, but with a working default. The flag chooses between naming one file
// to save and picking an existing folder; an empty result means the user cancelled.
std::function<QString(const QString &, bool)> &TfrmScriptOption::ChoosePath()
{
    static std::function<QString(const QString &, bool)> choose = [](const QString &Current, bool OneFile) {
        // Over the options dialog, which stays on top.
        QWidget *parent = KvDialogParent(frmMain);
        if (OneFile)
            return QFileDialog::getSaveFileName(parent, QString(), Current,
                                                QStringLiteral("SQLファイル(*.sql);;すべてのファイル(*.*)"));
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("出力先を選択して下さい。"), Current);
    };
    return choose;
}

TfrmScriptOption::TfrmScriptOption(TfrmObject *AOwner, QWidget *parent) : QDialog(parent), OwnerForm(AOwner)
{
    setObjectName(QStringLiteral("frmScriptOption"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);

    auto *target = new QGroupBox(QStringLiteral(" 出力先 "), this);
    auto *grid = new QGridLayout(target);
    grid->addWidget(new QLabel(QStringLiteral("出力先"), target), 0, 0);
    txtDir = new TkvStrEdit(target);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    txtDir->setMinimumWidth(320);
    grid->addWidget(txtDir, 0, 1);
    btnDialog = new QPushButton(QStringLiteral("..."), target);
    btnDialog->setObjectName(QStringLiteral("btnDialog"));
    grid->addWidget(btnDialog, 0, 2);
    chkOneScript = new QCheckBox(QStringLiteral("同時に出力するスクリプトを一つにまとめる"), target);
    chkDir = new QCheckBox(QStringLiteral("タイプに応じたサブフォルダを作成する"), target);
    chkSameName = new QCheckBox(QStringLiteral("すでに同じファイルが存在する場合は上書きする"), target);
    grid->addWidget(chkOneScript, 1, 1, 1, 2);
    grid->addWidget(chkDir, 2, 1, 1, 2);
    grid->addWidget(chkSameName, 3, 1, 1, 2);
    lblNameTable = new QLabel(QStringLiteral("名前TBL"), target);
    grid->addWidget(lblNameTable, 4, 0);
    auto *combo = new TkvComboBox(target);
    // The table names are fetched when the list is dropped down, so opening the dialog needs no
    // catalogue query.
    combo->OnDropDown = [this] { cmbNameTableDropDown(); };
    cmbNameTable = combo;
    cmbNameTable->setObjectName(QStringLiteral("cmbNameTable"));
    cmbNameTable->setEditable(true);
    // Typed text stays in the edit field and is not added to the list on Enter.
    cmbNameTable->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(cmbNameTable, 4, 1);
    btnNameTable = new QPushButton(QStringLiteral("設定"), target);
    btnNameTable->setObjectName(QStringLiteral("btnNameTable"));
    grid->addWidget(btnNameTable, 4, 2);
    layout->addWidget(target);

    rdoOwner = KvRadioGroup(this, QStringLiteral(" スキーマ名の出力 "), grpOwner,
                          {QStringLiteral("常に出力する"), QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"),
                           QStringLiteral("出力しない")},
                          false);
    layout->addWidget(rdoOwner);
    chkIndex = new QCheckBox(QStringLiteral("テーブルスクリプトに従属インデックスも追加する"), this);
    chkInsert = new QCheckBox(QStringLiteral("テーブルスクリプト出力時、データも出力(INSERT文)"), this);
    layout->addWidget(chkIndex);
    layout->addWidget(chkInsert);
    const QStringList modes{QStringLiteral("自身のスクリプトに追加"), QStringLiteral("別フォルダに出力"), QStringLiteral("別ファイルに出力")};
    rdoInsert = KvRadioGroup(this, QString(), grpInsert, modes, true);
    layout->addWidget(rdoInsert);
    chkStorage = new QCheckBox(QStringLiteral("テーブルスクリプトに領域情報も追加する"), this);
    chkListViewCol = new QCheckBox(QStringLiteral("ビューのスクリプト出力時、項目名を出力する"), this);
    chkGrant = new QCheckBox(QStringLiteral("オブジェクト権限を出力する"), this);
    layout->addWidget(chkStorage);
    layout->addWidget(chkListViewCol);
    layout->addWidget(chkGrant);
    rdoGrant = KvRadioGroup(this, QString(), grpGrant, modes, true);
    layout->addWidget(rdoGrant);
    chkNullLine = new QCheckBox(QStringLiteral("空白行を出力しない"), this);
    layout->addWidget(chkNullLine);

    KvDialogButtons(this, layout, hcScriptOption, [this] { btnOkClick(); }, btnOk, btnCancel, btnHelp);

    connect(btnDialog, &QPushButton::clicked, this, &TfrmScriptOption::btnDialogClick);
    connect(btnNameTable, &QPushButton::clicked, this, [this] { KvGuard([this] { btnNameTableClick(); }); });
    // One file and subfolders by type exclude each other. clicked comes only from the user, not
    // from setChecked, so LoadOption can set both boxes without running this. Unticking does not
    // bring the subfolder choice back.
    connect(chkOneScript, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chkDir->setChecked(false);
        UpdateControls();
    });
    for (QCheckBox *c : {chkInsert, chkGrant})
        connect(c, &QCheckBox::clicked, this, &TfrmScriptOption::UpdateControls);
    // Also emitted when the code sets the text, so the button follows LoadOption and the editor's
    // return as well.
    connect(cmbNameTable, &QComboBox::editTextChanged, this, &TfrmScriptOption::UpdateControls);
}

QString TfrmScriptOption::database() const
{
    return OwnerForm ? OwnerForm->dbsMain->Param(QStringLiteral("Database")) : QString();
}

void TfrmScriptOption::LoadOption()
{
    chkOneScript->setChecked(ScriptOption.OneScript);
    chkDir->setChecked(ScriptOption.Dir);
    chkSameName->setChecked(ScriptOption.SameName);
    txtDir->setText(ScriptOption.Path);
    if (OwnerForm)
        cmbNameTable->setEditText(ScriptNameTable(database()));
    KvCheckRadio(grpOwner, ScriptOption.Owner);
    chkIndex->setChecked(ScriptOption.Index);
    chkInsert->setChecked(ScriptOption.Insert);
    KvCheckRadio(grpInsert, ScriptOption.InsertMode);
    chkStorage->setChecked(ScriptOption.Storage);
    chkListViewCol->setChecked(ScriptOption.ViewCol);
    chkGrant->setChecked(ScriptOption.Grant);
    KvCheckRadio(grpGrant, ScriptOption.GrantMode);
    chkNullLine->setChecked(ScriptOption.NullLine);
    // Needed because setChecked does not emit clicked: without it the controls would keep the
    // enabled state they had before loading.
    UpdateControls();
}

// Works from the present state of the controls alone, so it can be called at any time and in any
// order after a change. Without an owner window there is no database to keep a name table for, and
// the fields for it stay off.
void TfrmScriptOption::UpdateControls()
{
    const bool owner = !OwnerForm.isNull();
    chkDir->setEnabled(!chkOneScript->isChecked());
    cmbNameTable->setEnabled(!chkOneScript->isChecked() && owner);
    lblNameTable->setEnabled(owner);
    rdoInsert->setEnabled(chkInsert->isChecked());
    rdoGrant->setEnabled(chkGrant->isChecked());
    // The editor of script-name tables is a window of its own; without it the button stays off.
    btnNameTable->setEnabled(!cmbNameTable->currentText().trimmed().isEmpty() && owner
                             && KvHasWindowCommand(QLatin1String(kNameTableEditor)));
}

void TfrmScriptOption::StoreOption()
{
    ScriptOption.OneScript = chkOneScript->isChecked();
    ScriptOption.Dir = chkDir->isChecked();
    ScriptOption.SameName = chkSameName->isChecked();
    ScriptOption.Path = txtDir->text();
    // checkedId is -1 while no button of the group is checked; that is stored as 0, as for the two
    // modes below.
    ScriptOption.Owner = qMax(0, grpOwner->checkedId());
    ScriptOption.Index = chkIndex->isChecked();
    ScriptOption.Insert = chkInsert->isChecked();
    ScriptOption.InsertMode = qMax(0, grpInsert->checkedId());
    ScriptOption.Storage = chkStorage->isChecked();
    ScriptOption.ViewCol = chkListViewCol->isChecked();
    ScriptOption.Grant = chkGrant->isChecked();
    ScriptOption.GrantMode = qMax(0, grpGrant->checkedId());
    ScriptOption.NullLine = chkNullLine->isChecked();
    // Stored even while one-file mode has the field disabled, so the entry survives a switch
    // between the modes. An empty field removes it.
    if (OwnerForm)
        SetScriptNameTable(database(), cmbNameTable->currentText().trimmed());
}

// Each failed check shows its message, moves the focus to the field and returns, so the dialog
// stays open and ScriptOption is unchanged. StoreOption runs only after all of them have passed.
void TfrmScriptOption::btnOkClick()
{
    // Blanks alone are no table: the database's entry goes.
    const QString table = cmbNameTable->currentText().trimmed();
    // Naming the four columns in the query makes the server refuse a table that is missing or
    // lacks one of them; the rows themselves are not looked at. A disabled field is not tested, as
    // one-file mode does not offer the table.
    if (cmbNameTable->isEnabled() && !table.isEmpty() && OwnerForm) {
        // Every dotted part is one identifier, so the text can never add to the statement.
        try {
            // ExecuteSQL runs it under a savepoint: a missing table must not abort the open transaction.
            OwnerForm->ExecuteSQL(QStringLiteral(" SELECT owner,       object_name,       object_type,       script_name FROM   ")
                                            + ScriptNameTableSQL(table));
        } catch (const EkvDBError &e) {
            ShowMsg(QStringLiteral("名前TBL名が無効です。\r\n") + e.text(), MB_ICONWARNING);
            cmbNameTable->setFocus();
            return;
        }
    }
    if (!chkOneScript->isChecked()) {
        // An empty folder would put the scripts at the root of the file system.
        if (txtDir->text().trimmed().isEmpty()) {
            ShowMsg(QStringLiteral("出力先を指定して下さい。"), MB_ICONWARNING);
            txtDir->setFocus();
            return;
        }
        // The place ends with a slash when each object has its own file: /tmp/out becomes
        // /tmp/out/. One that already has it is left alone, so repeated runs add no second slash.
        if (!txtDir->text().endsWith(QLatin1Char('/')))
            txtDir->setText(txtDir->text().trimmed() + QLatin1Char('/'));
    } else if (OwnerForm) {
        // One file is written where the place names a file; a folder (as the place is left
        // after a run of a file each) would fail for every object.
        const QString path = txtDir->text().trimmed();
        // /tmp/out/ and an existing folder /tmp/out are turned down, /tmp/out.sql is taken.
        // Without an owner window nothing is written now, so the options can be saved without a
        // file name.
        if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || QFileInfo(path).isDir()) {
            ShowMsg(QStringLiteral("スクリプトを一つにまとめる場合は、出力先にファイル名を指定して下さい。"), MB_ICONWARNING);
            txtDir->setFocus();
            return;
        }
    }
    StoreOption();
    accept();
}

void TfrmScriptOption::btnDialogClick()
{
    QString current = txtDir->text();
    const bool oneFile = chkOneScript->isChecked();
    // A folder run leaves a slash at the end; dropped, /tmp/out/ reaches the file dialog as
    // /tmp/out.
    if (oneFile && current.endsWith(QLatin1Char('/')))
        current.chop(1);
    const QString chosen = ChoosePath()(current, oneFile);
    // A cancelled choice is empty and must not wipe the place already entered.
    if (!chosen.isEmpty())
        txtDir->setText(chosen);
}

void TfrmScriptOption::cmbNameTableDropDown()
{
    if (!OwnerForm)
        return;
    // Kept aside because clear empties the edit field and addItems then puts the first table
    // there; what the user typed is restored at the end.
    const QString text = cmbNameTable->currentText();
    QStringList tables;
    KvGuard([&] { OwnerForm->GetObject(tables, OwnerForm->LogonSchema(), QStringLiteral("TABLE")); });
    // The catalogue's names, each as the text names it.
    for (QString &t : tables)
        t = ScriptNameTablePart(t);
    cmbNameTable->clear();
    cmbNameTable->addItems(tables);
    cmbNameTable->setEditText(text);
}

void TfrmScriptOption::btnNameTableClick()
{
    if (!OwnerForm)
        return;
    // The editor is handed only the owner window, not the table name, so the name is stored first.
    // It is read back afterwards because the editor may have changed the entry.
    SetScriptNameTable(database(), cmbNameTable->currentText().trimmed());
    KvRunWindowCommand(QLatin1String(kNameTableEditor), OwnerForm);
    cmbNameTable->setEditText(ScriptNameTable(database()));
}

bool TfrmScriptOption::ShowWindow(TfrmObject *AOwner, QString &ScriptPath, QString &NameTable)
{
    TfrmScriptOption dlg(AOwner, frmMain);
    dlg.setWindowTitle(QStringLiteral("スクリプト出力"));
    dlg.btnOk->setText(QStringLiteral("開始"));
    dlg.LoadOption();
    // On cancel both output parameters keep the caller's values.
    if (!KvRunDialog(dlg, ExecHook()))
        return false;
    // Read from the control after OK, so a folder already carries the slash that btnOkClick added.
    ScriptPath = dlg.txtDir->text();
    NameTable = dlg.cmbNameTable->currentText().trimmed();
    return true;
}

bool TfrmScriptOption::ShowWindow()
{
    // No owner window: the name table fields stay disabled, the table is not tested, and the
    // stored entries for the databases are left as they are.
    TfrmScriptOption dlg(nullptr, frmMain);
    dlg.setWindowTitle(QStringLiteral("スクリプト出力オプション"));
    dlg.LoadOption();
    return KvRunDialog(dlg, ExecHook());
}
