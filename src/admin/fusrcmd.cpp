// The user-command editor: list, create, change, renumber and delete the command files.
#include "fusrcmd.h"

#include "fmain.h"
#include "fusercmd.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvdoc.h"
#include "kvdlgctl.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// SaveCommand writes the element under this name and readSeq and LoadCommand look it up by it;
// changing it would leave existing command files unrecognised.
const QString kElement = QStringLiteral("USERCMD");
const QString kChangedQuestion = QStringLiteral("情報が変更されています。登録しますか？");
const QString kSameName = QStringLiteral("同名のコマンドが既に存在しています。");

// Resets a flag when the scope ends, also on an exception.
struct FlagScope {
    // The end of the scope sets false, not the former value, so scopes on one flag must not be
    // nested: the inner one would switch the flag off while the outer one is still at work. The
    // methods below close their block before calling another method that opens one.
    bool &Flag;
    explicit FlagScope(bool &F) : Flag(F) { Flag = true; }
    ~FlagScope() { Flag = false; }
};

int readSeq(const QString &Name)
{
    try {
        // Only the number is taken from the file; the other values are read when the command is
        // shown.
        return KvDocFirst(KvReadDoc(KvDocPath(TkvDocKind::UserCmd, Name)), kElement).IntAttr(QStringLiteral("SEQ"));
    } catch (const std::exception &) {
        // A command that cannot be read or is refused is still listed, with number 0.
        return 0;
    }
}

// The shortcut field, as a hot-key control: the key combination pressed is the field's value the
// moment it is pressed, one combination at a time. Qt's own recorder gathers up to four keys and
// reports them a second after the last one is let go and again whenever the focus leaves, so a
// save in between wrote one value and the late report then marked the command changed; and it
// cleared the field as soon as a modifier went down, also Alt on its way to a button's letter.
class THotKeyEdit : public QKeySequenceEdit {
public:
    using QKeySequenceEdit::QKeySequenceEdit;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const int key = e->key();
        e->accept();
        // Backspace or Delete alone sets the key back to none; with a modifier they are keys a
        // command may take.
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            clear();
            return;
        }
        // A modifier alone is no key yet and changes nothing.
        if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
            key == Qt::Key_Meta || key == Qt::Key_unknown || key == 0)
            return;
        // Kept for the comparison below: the steps in between change the field with its signals
        // blocked, so the change has to be reported by hand.
        const QKeySequence before = keySequence();
        {
            const QSignalBlocker quiet(this);
            // Qt's recorder reads the key as it reads any shortcut; its recording then ends at
            // once, with that key only.
            QKeySequenceEdit::keyPressEvent(e);
            const QKeySequence pressed = keySequence();
            // Only the first combination is kept, so the field never holds a sequence such as
            // Ctrl+K, Ctrl+C.
            setKeySequence(pressed.isEmpty() ? QKeySequence() : QKeySequence(pressed[0]));
        }
        // Outside the blocker's scope, or the signal would be swallowed too. Pressing the
        // combination already shown emits nothing and so does not mark the command changed.
        if (keySequence() != before)
            emit keySequenceChanged(keySequence());
    }

    void focusOutEvent(QFocusEvent *e) override
    {
        // Nothing is pending here: the recorder's report on leaving would only repeat the key.
        const QSignalBlocker quiet(this);
        QKeySequenceEdit::focusOutEvent(e);
    }
};

} // namespace

// Returns a reference to the one hook of the program, so a caller can assign it; it is empty until
// then. ShowWindow hands it to KvRunDialog.
std::function<void(TfrmUserCommand *)> &TfrmUserCommand::ExecHook()
{
    static std::function<void(TfrmUserCommand *)> hook;
    return hook;
}

TfrmUserCommand::TfrmUserCommand(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserCommand"));
    setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    tolCommand = new QToolBar(this);
    tolCommand->setObjectName(QStringLiteral("tolCommand"));
    tolCommand->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The lambda takes the member pointer by reference and fills it, so each action must be made
    // here before the connections and UpdateActions further down use it.
    auto action = [this](QAction *&A, const char *Name, const QString &Caption, const char *Icon, const QString &Hint) {
        A = new QAction(QIcon::fromTheme(QLatin1String(Icon)), Caption, this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint);
        tolCommand->addAction(A);
        // A fixed width keeps the buttons equal however long their captions are.
        if (auto *b = qobject_cast<QToolButton *>(tolCommand->widgetForAction(A)))
            b->setFixedWidth(78);
    };
    action(actSave, "actSave", QStringLiteral("保存(&S)"), "document-save",
           QStringLiteral("現在の設定内容を選択中のコマンドに上書きします。"));
    action(actAdd, "actAdd", QStringLiteral("追加(&A)"), "list-add", QStringLiteral("現在の設定内容を新たに追加します。"));
    action(actDelete, "actDelete", QStringLiteral("削除(&D)"), "edit-delete", QStringLiteral("選択中のコマンドを削除します。"));
    action(actRefresh, "actRefresh", QStringLiteral("戻す(&R)"), "edit-undo",
           QStringLiteral("表示中の情報を変更前の状態に戻します。"));
    action(actExit, "actExit", QStringLiteral("終了(&X)"), "application-exit", QStringLiteral("画面を閉じます。"));
    layout->addWidget(tolCommand);

    splCommand = new QSplitter(Qt::Vertical, this);
    splCommand->setObjectName(QStringLiteral("splCommand"));
    auto *top = new QWidget(splCommand);
    auto *h = new QHBoxLayout(top);
    lstCommand = new QListWidget(top);
    lstCommand->setObjectName(QStringLiteral("lstCommand"));
    lstCommand->setFixedWidth(200);
    h->addWidget(lstCommand);
    auto *fields = new QGridLayout;
    fields->setAlignment(Qt::AlignTop);
    fields->addWidget(new QLabel(QStringLiteral("名　前"), top), 0, 0);
    txtName = new TkvStrEdit(top);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->SetCharCase(ecUpperCase);
    fields->addWidget(txtName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("コマンド番号"), top), 1, 0);
    txtSeq = new TkvNumEdit(top);
    txtSeq->setObjectName(QStringLiteral("txtSeq"));
    // Nine digits are at most 999999999, which still fits a 32-bit int.
    txtSeq->setMaxLength(9);
    txtSeq->setMaximumWidth(90);
    fields->addWidget(txtSeq, 1, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("ショートカット"), top), 2, 0);
    hotCommand = new THotKeyEdit(top);
    hotCommand->setObjectName(QStringLiteral("hotCommand"));
    fields->addWidget(hotCommand, 2, 1);
    chkDialog = new QCheckBox(QStringLiteral("実行時に確認画面を表示する"), top);
    chkDialog->setObjectName(QStringLiteral("chkDialog"));
    chkSQLWindow = new QCheckBox(QStringLiteral("SQL実行画面を使用する"), top);
    chkSQLWindow->setObjectName(QStringLiteral("chkSQLWindow"));
    chkError = new QCheckBox(QStringLiteral("エラーを無視する"), top);
    chkError->setObjectName(QStringLiteral("chkError"));
    fields->addWidget(chkDialog, 3, 0, 1, 2);
    fields->addWidget(chkSQLWindow, 4, 0, 1, 2);
    fields->addWidget(chkError, 5, 0, 1, 2);
    h->addLayout(fields, 1);
    // A label shows a doubled "&" as one.
    pnlBind = new QLabel(QStringLiteral("【 利用可能な置換変数 】\n"
                                        "&&0 または &&NAME  →オブジェクト名\n"
                                        "&&1 または &&OWNER →スキーマ名\n"
                                        "&&2 または &&TYPE  →オブジェクトタイプ\n"
                                        "&&3～ 　　        →その他の情報\n"
                                        "※数値はオブジェクトリスト中の詳細情報の連番です。")
                             .replace(QStringLiteral("&&"), QStringLiteral("&")),
                         top);
    pnlBind->setObjectName(QStringLiteral("pnlBind"));
    pnlBind->setFrameShape(QFrame::StyledPanel);
    pnlBind->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pnlBind->setMargin(6);
    h->addWidget(pnlBind);
    txtSQL = new TkvMemo(splCommand);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    splCommand->setStretchFactor(1, 1);
    layout->addWidget(splCommand, 1);

    // Each handler runs inside KvGuard because the file operations and LoadCommand can throw, and
    // an exception must not escape from a slot into Qt's event loop.
    connect(actSave, &QAction::triggered, this, [this] { KvGuard([this] { actSaveExecute(); }); });
    connect(actAdd, &QAction::triggered, this, [this] { KvGuard([this] { actAddExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this] { KvGuard([this] { actDeleteExecute(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { actRefreshExecute(); }); });
    // Closing a visible QDialog ends in reject, so this button, Esc and the title bar all pass the
    // question about changes there.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(txtName, &QLineEdit::textChanged, this, [this] { setModified(); });
    connect(txtSeq, &QLineEdit::textChanged, this, [this] { setModified(); });
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &Key) {
        // One key combination, and only one the command file can hold.
        if (Key.count() > 1 || (!Key.isEmpty() && KeySequenceToShortCut(Key) == 0)) {
            // Without the blocker the correction would emit the signal again and re-enter this
            // handler.
            const QSignalBlocker b(hotCommand);
            hotCommand->setKeySequence(Key.count() > 1 && KeySequenceToShortCut(QKeySequence(Key[0])) != 0
                                           ? QKeySequence(Key[0])
                                           : QKeySequence());
        }
        setModified();
    });
    for (QCheckBox *c : {chkDialog, chkSQLWindow, chkError})
        connect(c, &QCheckBox::clicked, this, [this] { setModified(); });
    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { setModified(); });
    connect(lstCommand, &QListWidget::currentRowChanged, this, [this](int Row) {
        // FBIndex is the row whose command the fields show, while the list's current row has
        // already moved when this signal comes. FLoading filters out the moves the program makes
        // itself.
        if (!FLoading && Row != FBIndex)
            KvGuard([this, Row] { lstCommandClick(Row, false); });
    });
    // Mouse presses in an item view arrive at its viewport, so a filter on the list itself would
    // not see them.
    lstCommand->viewport()->installEventFilter(this);
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [] { KvShowHelp(hcUserCommand); });
    UpdateActions();
}

bool TfrmUserCommand::eventFilter(QObject *Watched, QEvent *Event)
{
    // A click on the row already shown: the change question, never a silent reload.
    if (Watched == lstCommand->viewport() && Event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        if (QListWidgetItem *item = lstCommand->itemAt(m->position().toPoint())) {
            const int row = lstCommand->row(item);
            // The current row does not change on such a click, so currentRowChanged stays silent
            // and the press has to be caught here.
            if (row == FBIndex && row >= 0) {
                KvGuard([this, row] { lstCommandClick(row, true); });
                // The press is consumed: the question may have led to a save that re-sorted the
                // list, and the old position could then select another row.
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Changes made while a command is being loaded do not count as edits, but the buttons are brought
// up to date either way.
void TfrmUserCommand::setModified()
{
    if (!FLoading)
        FModified = true;
    UpdateActions();
}

void TfrmUserCommand::UpdateActions()
{
    const bool selected = lstCommand->currentRow() >= 0;
    // Saving is offered only under the name that was loaded. Once the name differs, Add is the way
    // to store it, and that checks for a command of the same name.
    actSave->setEnabled(selected && FModified && txtName->text() == FLoadedName);
    actAdd->setEnabled(FModified);
    actDelete->setEnabled(selected);
    actRefresh->setEnabled(FModified);
}

int TfrmUserCommand::ShortCutValue() const
{
    // Only the low 16 bits go into the file; LoadCommand gives the stored number back to
    // ShortCutToKeySequence.
    return KeySequenceToShortCut(hotCommand->keySequence()) & 0xFFFF;
}

// Moves the selection without the handler of currentRowChanged taking it for a user's click. The
// fields and FBIndex stay as they are, so the caller has to call LoadCommand or set FBIndex
// itself.
void TfrmUserCommand::selectRow(int Row)
{
    FlagScope loading(FLoading);
    lstCommand->setCurrentRow(Row);
}

// ---------------------------------------------------------------------------------------------

void TfrmUserCommand::LoadCommandList()
{
    {
        FlagScope loading(FLoading);
        lstCommand->clear();
        for (const QString &name : KvDocItems(TkvDocKind::UserCmd)) {
            auto *item = new QListWidgetItem(name, lstCommand);
            // The number is kept at the item so that SortCommandList can order the list without
            // reading the files again.
            item->setData(Qt::UserRole, readSeq(name));
        }
    }
    // The old row number means nothing in the refilled list; -1 keeps SortCommandList from
    // carrying it over to whatever item now stands there.
    FBIndex = -1;
    SortCommandList();
    // An empty list gives row -1, and LoadCommand then leaves all fields blank.
    selectRow(lstCommand->count() > 0 ? 0 : -1);
    LoadCommand();
}

// Rebuilds the list in order and keeps both the shown and the selected command. They are
// remembered by name because their rows change: when the shown command moves from row 0 to row 2,
// FBIndex becomes 2 and the fields need no reload.
void TfrmUserCommand::SortCommandList()
{
    const QString shown = FBIndex >= 0 && FBIndex < lstCommand->count() ? lstCommand->item(FBIndex)->text() : QString();
    const QString current = lstCommand->currentItem() ? lstCommand->currentItem()->text() : QString();
    QList<TkvUserCommandItem> items;
    for (int i = 0; i < lstCommand->count(); ++i)
        items.append({lstCommand->item(i)->text(), lstCommand->item(i)->data(Qt::UserRole).toInt(), 0});
    // Puts the names in order, ignoring case, before the items go to the sorting by number.
    std::stable_sort(items.begin(), items.end(), [](const TkvUserCommandItem &a, const TkvUserCommandItem &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    SortUserCommandsBySeq(items);
    // Clearing and refilling move the current row; without the flag each move would be taken for a
    // click and load a command.
    FlagScope loading(FLoading);
    lstCommand->clear();
    int shownRow = -1, currentRow = -1;
    for (const TkvUserCommandItem &c : items) {
        auto *item = new QListWidgetItem(c.Name, lstCommand);
        item->setData(Qt::UserRole, c.Seq);
        if (c.Name == shown)
            shownRow = lstCommand->row(item);
        if (c.Name == current)
            currentRow = lstCommand->row(item);
    }
    // A name not found leaves -1, that is no selection, and the same goes for FBIndex below.
    lstCommand->setCurrentRow(currentRow);
    FBIndex = shownRow;
}

void TfrmUserCommand::LoadCommand()
{
    {
        FlagScope loading(FLoading);
        // From here on this row is the shown command, whether or not its file can be read.
        FBIndex = lstCommand->currentRow();
        txtName->clear();
        txtSeq->clear();
        hotCommand->clear();
        for (QCheckBox *c : {chkDialog, chkSQLWindow, chkError})
            c->setChecked(false);
        txtSQL->clear();
        FLoadedName.clear();
        // Blank fields, no loaded name and no change are in place before the file is read, so a
        // file that fails leaves an empty form instead of the previous command's values under the
        // new row.
        FModified = false;
        if (FBIndex >= 0) {
            const QString name = lstCommand->item(FBIndex)->text();
            QList<TkvDocElement> items;
            try {
                items = KvReadDoc(KvDocPath(TkvDocKind::UserCmd, name));
            } catch (const EkvDocFormat &) {
                ShowMsg(QStringLiteral("指定されたファイルの形式を認識できません。"), MB_ICONERROR);
                // The user has already been told; the exception only keeps the rest of the load
                // from running.
                throw EkvAbort();
            }
            const TkvDocElement e = KvDocFirst(items, kElement);
            txtName->setText(name);
            txtSeq->setText(QString::number(e.IntAttr(QStringLiteral("SEQ"))));
            hotCommand->setKeySequence(ShortCutToKeySequence(e.IntAttr(QStringLiteral("SHORTCUT"))));
            chkDialog->setChecked(e.FlagAttr(QStringLiteral("DIALOG")));
            chkSQLWindow->setChecked(e.FlagAttr(QStringLiteral("SQLWINDOW")));
            chkError->setChecked(e.FlagAttr(QStringLiteral("ERROR")));
            txtSQL->setText(e.Attr(QStringLiteral("SQL")));
            // Taken from the field rather than from the list, so that UpdateActions compares like
            // with like if the field changes the text it is given, such as to upper case.
            FLoadedName = txtName->text();
        }
        // Otherwise Undo in the editor could bring back the SQL of the command shown before.
        txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        txtSQL->setCursorPosition(0, 0);
    }
    FModified = false;
    UpdateActions();
}

// Writes the fields to the file of that name and brings the list in line. False means an input was
// refused, with a message and the focus on the field; failures of writing come as exceptions. It
// replaces an existing file without asking, so callers who allow a new name check nameTakenByOther
// first.
bool TfrmUserCommand::SaveCommand()
{
    const QString name = txtName->text();
    if (name.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (txtSQL->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_ICONWARNING);
        txtSQL->setFocus();
        return false;
    }
    // The name is the file's name: a separator would put the file into another folder.
    if (KvNameLeavesFolder(name)) {
        ShowMsg(QStringLiteral("コマンド名に \"/\" は使用できません。"), MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    const int seq = txtSeq->ValueInt();
    TkvDocElement e;
    e.Name = kElement;
    e.SetAttr(QStringLiteral("SEQ"), seq);
    e.SetAttr(QStringLiteral("NAME"), name);
    e.SetAttr(QStringLiteral("SHORTCUT"), ShortCutValue());
    e.SetFlag(QStringLiteral("DIALOG"), chkDialog->isChecked());
    e.SetFlag(QStringLiteral("SQLWINDOW"), chkSQLWindow->isChecked());
    e.SetFlag(QStringLiteral("ERROR"), chkError->isChecked());
    e.SetAttr(QStringLiteral("SQL"), txtSQL->text());
    // Written before the list and the flags are touched: if this throws, the command still counts
    // as changed and nothing is listed that has no file.
    KvWriteDoc(KvDocPath(TkvDocKind::UserCmd, name), e);

    QListWidgetItem *item = nullptr;
    // Case is ignored as in nameTakenByOther, so a command already listed is updated in place and
    // not entered twice.
    for (int i = 0; i < lstCommand->count() && !item; ++i)
        if (lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            item = lstCommand->item(i);
    if (!item) {
        // The first item of a list can become current by being added, so the handler is kept quiet
        // here too.
        FlagScope loading(FLoading);
        item = new QListWidgetItem(name, lstCommand);
    }
    item->setData(Qt::UserRole, seq);
    selectRow(lstCommand->row(item));
    // FBIndex has to point at the saved item before the sorting, which carries it to the new row
    // by name. Left on the old row, the command edited before would count as shown after an Add.
    FBIndex = lstCommand->row(item);
    SortCommandList();
    // The saved name becomes the loaded one, so further edits can be stored with Save.
    FLoadedName = txtName->text();
    FModified = false;
    UpdateActions();
    return true;
}

bool TfrmUserCommand::nameTakenByOther() const
{
    const QString name = txtName->text();
    // The shown command may keep its own name, hence the skipped row. With FBIndex -1 no row is
    // skipped and every listed name counts as taken.
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != FBIndex && lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// True means the caller may leave the shown command: nothing was changed, the changes are given
// up, or they are saved. After "No" FModified is still set, so the caller must reload or close.
bool TfrmUserCommand::askSave()
{
    if (!FModified)
        return true;
    const int answer = ShowMsg(kChangedQuestion, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    // Saving under the name of another listed command would replace that command's file.
    if (nameTakenByOther()) {
        ShowMsg(kSameName, MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    return SaveCommand();
}

// ---------------------------------------------------------------------------------------------

void TfrmUserCommand::actSaveExecute()
{
    if (!actSave->isEnabled())
        return;
    SaveCommand();
}

void TfrmUserCommand::actAddExecute()
{
    if (!actAdd->isEnabled())
        return;
    // The command loaded before keeps its file and its place in the list; storing under a new name
    // adds a command and does not rename the old one.
    if (nameTakenByOther()) {
        ShowMsg(kSameName, MB_ICONWARNING);
        txtName->setFocus();
        return;
    }
    SaveCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    if (!actDelete->isEnabled() || lstCommand->currentRow() < 0)
        return;
    // The second button, No, is the default, so a hasty Enter deletes nothing.
    if (ShowMsg(QStringLiteral("選択中のコマンドを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    const QString file = KvDocPath(TkvDocKind::UserCmd, lstCommand->currentItem()->text());
    // A file that is already gone counts as deleted. If the removal fails, the exception comes
    // before the reload and the list stays as it is.
    if (QFile::exists(file) && !QFile::remove(file))
        throw std::runtime_error(QStringLiteral("ファイル %1 を削除できません。").arg(file).toStdString());
    // Reads the folder anew and shows the first command; edits not yet saved are dropped with the
    // deleted one.
    LoadCommandList();
}

void TfrmUserCommand::actRefreshExecute()
{
    if (!actRefresh->isEnabled())
        return;
    if (ShowMsg(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The values come from the file again, so the state restored is the last one saved.
    LoadCommand();
}

// Row is the command to go to; Same marks a click on the one already shown. Unchanged, that one is
// simply read again; with changes it goes through the same question as a switch, and "No" then
// restores it from its file.
void TfrmUserCommand::lstCommandClick(int Row, bool Same)
{
    if (Same && !FModified) {
        LoadCommand();
        return;
    }
    // The name is noted before the question because a save can shift the rows.
    const QString target = Row >= 0 && Row < lstCommand->count() ? lstCommand->item(Row)->text() : QString();
    if (!askSave()) {
        // Cancel (or a refused save): the shown command stays selected with its edits.
        selectRow(FBIndex);
        return;
    }
    // Saving may have added and re-sorted the list: the clicked command by its name.
    int row = -1;
    // With A and C listed, A shown and edited to the name B, a click on C brings row 1. If the
    // save puts B between them, C is found again at row 2, where row 1 would have opened B.
    for (int i = 0; i < lstCommand->count() && row < 0; ++i)
        if (lstCommand->item(i)->text() == target)
            row = i;
    selectRow(row);
    // Also discards the edits after "No": the load overwrites all fields and clears FModified.
    LoadCommand();
}

void TfrmUserCommand::reject()
{
    // Set only when askSave returns, so a save that throws leaves it false and the window open
    // with the edits.
    bool close = false;
    KvGuard([this, &close] { close = askSave(); });
    if (close)
        QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

void TfrmUserCommand::ShowWindow()
{
    // The dialog lives on the stack and is built anew for each call, so no state is carried from
    // one opening to the next.
    TfrmUserCommand dlg(frmMain);
    ApplyUserFonts(dlg.txtSQL);
    // The list is loaded here and not in the constructor, which leaves a new window empty until
    // LoadCommandList is called.
    KvGuard([&dlg] { dlg.LoadCommandList(); });
    KvRunDialog(dlg, ExecHook());
}

void TfrmUserCommand::Register()
{
    // The command needs neither the object window nor the arguments it is handed, so both
    // parameters stay unnamed.
    KvRegisterWindowCommand(QStringLiteral("actToolCommandSetup"),
                            [](TfrmObject *, const TkvWindowArgs &) { TfrmUserCommand::ShowWindow(); });
}
