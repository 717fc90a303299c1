#include "kveditcmd.h"

#include "kvdb.h"
#include "kvdbgrid.h"
#include "kvdberror.h"
#include "kvmemo.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_sqlformat.h"
#include "kvsub_types.h"
#include "kvdb_savepoint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVariant>

namespace {

// The control that takes an edit request for the focused one: an editable combo box's edit.
QWidget *Target(QWidget *Active)
{
    if (auto *c = qobject_cast<QComboBox *>(Active); c && c->lineEdit())
        return c->lineEdit();
    return Active;
}

// Whether the control answers the request by a method of that signature ("copy()").
bool Answers(QWidget *Active, const char *Signature)
{
    Active = Target(Active);
    return Active && Active->metaObject()->indexOfMethod(Signature) >= 0;
}

// Whether the control is a text box the user may not change (its "readOnly" property).
bool ReadOnly(QWidget *Active)
{
    Active = Target(Active);
    const QVariant v = Active ? Active->property("readOnly") : QVariant();
    return v.isValid() && v.toBool();
}

// Whether the control can take a request that changes its text: an SQL editor or a text box
// with that method, either not read-only.
bool Changeable(QWidget *Active, const char *Signature)
{
    if (auto *m = qobject_cast<TkvMemo *>(Active))
        return !m->isReadOnly();
    return Answers(Active, Signature) && !ReadOnly(Active);
}

// Runs the first of the requests the control answers; false when it answers none.
bool Request(QWidget *Active, std::initializer_list<const char *> Signatures)
{
    for (const char *signature : Signatures)
        if (Answers(Active, signature)) {
            Active = Target(Active);
            const QByteArray name = QByteArray(signature).left(QByteArray(signature).indexOf('('));
            if (QByteArray(signature).endsWith("(int,int)"))
                return QMetaObject::invokeMethod(Active, name.constData(), Q_ARG(int, 0), Q_ARG(int, -1));
            return QMetaObject::invokeMethod(Active, name.constData());
        }
    return false;
}

// Whether the control can delete its selected text: a grid as it says, a text box or an SQL
// editor that is not read-only.
bool CanDelete(QWidget *Active)
{
    if (TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(Active))
        return grid->CanEditCommand(TkvGridEditCommand::Delete);
    if (auto *m = qobject_cast<TkvMemo *>(Active))
        return !m->isReadOnly();
    return (qobject_cast<QLineEdit *>(Active) || qobject_cast<QPlainTextEdit *>(Active) ||
            qobject_cast<QTextEdit *>(Active)) &&
           !ReadOnly(Active);
}

// Whether the control can rename its selected row now: a list that renames its rows its own way
// says so (the object lists rename the object behind the row on the server, as F2 does); another
// view, when its selected current item may be edited.
bool CanRename(QWidget *Active)
{
    if (Answers(Active, "CanRename()")) {
        bool can = false;
        QMetaObject::invokeMethod(Target(Active), "CanRename", Q_RETURN_ARG(bool, can));
        return can;
    }
    auto *view = qobject_cast<QAbstractItemView *>(Active);
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    return current.isValid() && view->selectionModel() && view->selectionModel()->isSelected(current) &&
           (current.flags() & Qt::ItemIsEditable);
}

const QString MsgNotFound = QStringLiteral("検索文字列 %1 は見つかりませんでした。");
const QString MsgReplaceNotFound = QStringLiteral("検索文字列%1は見つかりませんでした。");
const QString MsgReplaced = QStringLiteral("個の置換を行いました。");
const QString MsgLineTooLong = QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。");
const QString MsgLineNotFound = QStringLiteral("指定行 %1 は見つかりませんでした。");
const QString MsgNoConnection = QStringLiteral("定義情報: 接続がありません。");
const QString MsgNoName = QStringLiteral("定義情報: オブジェクト名が選択されていません。");
const QString MsgNoObject = QStringLiteral("定義情報: オブジェクト %1 は見つかりませんでした。");
const QString CapMacroStart = QStringLiteral("マクロ記録開始");
const QString HintMacroStart = QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。");
const QString CapMacroEnd = QStringLiteral("マクロ記録終了");
const QString HintMacroEnd = QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。");

// Case-insensitive for the letters A to Z only.
bool sameIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128 && y.unicode() < 128) {
            if (QChar::toLower(x.unicode()) != QChar::toLower(y.unicode()))
                return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

QString lineText(const TkvMemo *m, int line)
{
    QString t = m->text(line);
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialogs

namespace {
const char16_t *const kFindLabel = u"検索する文字列(&N):";

// A field's label: its letter takes the focus to the field.
QLabel *fieldLabel(const char16_t *Caption, QWidget *Field)
{
    auto *label = new QLabel(QString::fromUtf16(Caption), Field->parentWidget());
    label->setBuddy(Field);
    return label;
}
} // namespace

TkvFindDialog::TkvFindDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("検索"));
    setModal(false);
    auto *lay = new QGridLayout(this);
    edtFind = new QLineEdit(this);
    chkCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    btnFind = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    auto *btnClose = new QPushButton(QStringLiteral("キャンセル"), this);
    lay->addWidget(fieldLabel(kFindLabel, edtFind), 0, 0);
    lay->addWidget(edtFind, 0, 1);
    lay->addWidget(btnFind, 0, 2);
    lay->addWidget(chkCase, 1, 0, 1, 2);
    lay->addWidget(btnClose, 1, 2);
    btnFind->setDefault(true);
    connect(btnFind, &QPushButton::clicked, this, &TkvFindDialog::findNext);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::hide);
}

QString TkvFindDialog::FindText() const { return edtFind->text(); }
void TkvFindDialog::SetFindText(const QString &Text) { edtFind->setText(Text); }
bool TkvFindDialog::MatchCase() const { return chkCase->isChecked(); }

TkvReplaceDialog::TkvReplaceDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("置換"));
    setModal(false);
    auto *lay = new QGridLayout(this);
    edtFind = new QLineEdit(this);
    edtReplace = new QLineEdit(this);
    chkCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    btnFind = new QPushButton(QStringLiteral("次を検索(&F)"), this);
    btnReplace = new QPushButton(QStringLiteral("置換して次に(&R)"), this);
    btnReplaceAll = new QPushButton(QStringLiteral("すべて置換(&A)"), this);
    auto *btnClose = new QPushButton(QStringLiteral("キャンセル"), this);
    lay->addWidget(fieldLabel(kFindLabel, edtFind), 0, 0);
    lay->addWidget(edtFind, 0, 1);
    lay->addWidget(btnFind, 0, 2);
    lay->addWidget(fieldLabel(u"置換後の文字列(&P):", edtReplace), 1, 0);
    lay->addWidget(edtReplace, 1, 1);
    lay->addWidget(btnReplace, 1, 2);
    lay->addWidget(chkCase, 2, 0, 1, 2);
    lay->addWidget(btnReplaceAll, 2, 2);
    lay->addWidget(btnClose, 3, 2);
    btnFind->setDefault(true);
    connect(btnFind, &QPushButton::clicked, this, &TkvReplaceDialog::findNext);
    connect(btnReplace, &QPushButton::clicked, this, &TkvReplaceDialog::replaceOne);
    connect(btnReplaceAll, &QPushButton::clicked, this, &TkvReplaceDialog::replaceAll);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::hide);
}

QString TkvReplaceDialog::FindText() const { return edtFind->text(); }
void TkvReplaceDialog::SetFindText(const QString &Text) { edtFind->setText(Text); }
QString TkvReplaceDialog::ReplaceText() const { return edtReplace->text(); }
bool TkvReplaceDialog::MatchCase() const { return chkCase->isChecked(); }

// ---------------------------------------------------------------------------------------------
// Commands

namespace {
// The control that last had the focus other than a menu bar or a menu.
QPointer<QWidget> GLastControl;

bool isMenu(const QWidget *W)
{
    return qobject_cast<const QMenuBar *>(W) || qobject_cast<const QMenu *>(W);
}
} // namespace

TkvEditCommands::TkvEditCommands(QWidget *MainWindow) : QObject(MainWindow)
{
    dlgFind = new TkvFindDialog(MainWindow);
    dlgReplace = new TkvReplaceDialog(MainWindow);
    // The find dialog's button gives the keys back to the editor searched, found or not (its
    // message answered): the next key typed goes there, not over the dialog's text, and F3
    // searches on from there. The dialog stays open.
    connect(dlgFind, &TkvFindDialog::findNext, this, [this] {
        if (TkvMemo *m = findFrom(dlgFind->FindText(), true, dlgFind->MatchCase())) {
            m->activateWindow();
            m->setFocus();
        }
    });
    // The replace dialog's find button searches its own text with its own match-case choice.
    connect(dlgReplace, &TkvReplaceDialog::findNext, this,
            [this] { findFrom(dlgReplace->FindText(), true, dlgReplace->MatchCase()); });
    connect(dlgReplace, &TkvReplaceDialog::replaceOne, this, &TkvEditCommands::ReplaceOne);
    connect(dlgReplace, &TkvReplaceDialog::replaceAll, this, &TkvEditCommands::ReplaceAll);
    // Select-all on a data grid marks its records.
    SetSelectAllHandler(&KvDBGridSelectAll);
    // The control the commands act on while a menu bar holds the focus.
    if (QWidget *focus = QApplication::focusWidget(); focus && !isMenu(focus))
        GLastControl = focus;
    connect(qApp, &QApplication::focusChanged, this, [](QWidget *, QWidget *Now) {
        if (Now && !isMenu(Now))
            GLastControl = Now;
    });
}

QWidget *TkvEditCommands::ActiveControl()
{
    QWidget *focus = QApplication::focusWidget();
    // A menu bar takes the focus while its menus are opened from the keyboard (Alt and a letter,
    // F10): the commands are the control's that had it before, as with a menu opened by mouse.
    if (isMenu(focus) && GLastControl && GLastControl->window() == focus->window())
        return GLastControl;
    return focus;
}

bool TkvEditCommands::KeyClaimed(QWidget *Active, const QKeySequence &Key)
{
    if (!Active || Key.count() != 1)
        return false;
    // The question the shortcut machinery asks the focused control before it runs a command.
    QKeyEvent ask(QEvent::ShortcutOverride, Key[0].key(), Key[0].keyboardModifiers());
    ask.ignore();
    QApplication::sendEvent(Active, &ask);
    return ask.isAccepted();
}

namespace {
// Presses and releases Key on the control, as the keyboard does.
void pressKey(QWidget *Active, const QKeySequence &Key)
{
    const QPointer<QWidget> target(Active);
    QKeyEvent press(QEvent::KeyPress, Key[0].key(), Key[0].keyboardModifiers());
    QApplication::sendEvent(Active, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, Key[0].key(), Key[0].keyboardModifiers());
        QApplication::sendEvent(target, &release);
    }
}
} // namespace

bool TkvEditCommands::RunClaimedKey(QWidget *Active, const QKeySequence &Key)
{
    if (!KeyClaimed(Active, Key))
        return false;
    pressKey(Active, Key);
    return true;
}

TkvMemo *TkvEditCommands::EditorOf(QWidget *Active)
{
    return qobject_cast<TkvMemo *>(Active);
}

bool TkvEditCommands::OnEditorUpdate(QWidget *Active)
{
    return EditorOf(Active) != nullptr;
}

bool TkvEditCommands::OnEditorNotReadOnlyUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return !m || !m->isReadOnly();
}

// Undo, redo, cut and delete are on wherever the control is not a read-only SQL editor, copy and
// select all always: the commands themselves then do nothing where the control cannot.
bool TkvEditCommands::actEditUndoUpdate(QWidget *Active)
{
    return OnEditorNotReadOnlyUpdate(Active);
}

bool TkvEditCommands::actEditRedoUpdate(QWidget *Active)
{
    return OnEditorNotReadOnlyUpdate(Active);
}

bool TkvEditCommands::actEditCutUpdate(QWidget *Active)
{
    return OnEditorNotReadOnlyUpdate(Active);
}

bool TkvEditCommands::actEditCopyUpdate(QWidget *)
{
    return true;
}

bool TkvEditCommands::actEditDeleteUpdate(QWidget *Active)
{
    return OnEditorNotReadOnlyUpdate(Active);
}

bool TkvEditCommands::actEditSelectAllUpdate(QWidget *)
{
    return true;
}

bool TkvEditCommands::OnEditorSelectionUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return !m || (m->hasSelectedText() && !m->isReadOnly());
}

bool TkvEditCommands::OnEditorTextUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return m && !m->isReadOnly() && m->SelectionMode() == smLine && m->HasNonBlankText();
}

bool TkvEditCommands::actEditReplaceUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return m && !m->isReadOnly();
}

bool TkvEditCommands::actEditPasteUpdate(QWidget *Active)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && OnEditorNotReadOnlyUpdate(Active);
}

bool TkvEditCommands::actEditCommentUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return m && !m->isReadOnly() && (m->SelectionMode() == smLine || m->hasSelectedText());
}

bool TkvEditCommands::actEditMacroSaveUpdate(QWidget *Active, QString *Caption, QString *Hint)
{
    TkvMemo *m = EditorOf(Active);
    const bool on = m && !m->isReadOnly();
    const bool recording = on && m->MacroList() && m->MacroList()->Status() == msRecording;
    if (Caption)
        *Caption = recording ? CapMacroEnd : CapMacroStart;
    if (Hint)
        *Hint = recording ? HintMacroEnd : HintMacroStart;
    return on;
}

bool TkvEditCommands::actEditMacroExecUpdate(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return m && !m->isReadOnly() && m->MacroList() && m->MacroList()->Status() == msWaiting;
}

bool TkvEditCommands::actEditSelectModeChecked(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    return m && m->SelectionMode() == smBox;
}

void TkvEditCommands::actEditUndoExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->WMUndo(0);
    else if (Changeable(Active, "undo()"))
        Request(Active, {"undo()"});
}

void TkvEditCommands::actEditRedoExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->WMUndo(1);
    else if (Changeable(Active, "redo()"))
        Request(Active, {"redo()"});
}

void TkvEditCommands::actEditCutExecute(QWidget *Active)
{
    if (Changeable(Active, "cut()"))
        Request(Active, {"cut()"});
}

void TkvEditCommands::actEditCopyExecute(QWidget *Active)
{
    // A data grid, or its cell editor, runs the copy its key runs; the lists and string grids
    // answer with their own copy request (the selected rows, the cell).
    if (TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(Active)) {
        if (grid->CanEditCommand(TkvGridEditCommand::Copy))
            grid->EditCommand(TkvGridEditCommand::Copy);
    } else if (!Request(Active, {"copy()", "WMCopy()"}))
        if (auto *view = qobject_cast<QAbstractItemView *>(Active)) {
            // Another view copies its current item's text, as the view's own copy key does.
            const QVariant text = view->model() ? view->model()->data(view->currentIndex(), Qt::DisplayRole) : QVariant();
            if (text.canConvert<QString>())
                QApplication::clipboard()->setText(text.toString());
        }
}

void TkvEditCommands::actEditPasteExecute(QWidget *Active)
{
    // A grid's paste is its key's: tab-separated lines become records, never one cell's text.
    if (TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(Active)) {
        if (grid->CanEditCommand(TkvGridEditCommand::Paste))
            grid->EditCommand(TkvGridEditCommand::Paste);
    } else if (Changeable(Active, "paste()"))
        Request(Active, {"paste()"});
}

void TkvEditCommands::actEditDeleteExecute(QWidget *Active)
{
    if (!CanDelete(Active))
        return;
    if (TkvCustomDBGrid *grid = TkvCustomDBGrid::Of(Active)) {
        grid->EditCommand(TkvGridEditCommand::Delete);
    } else if (TkvMemo *m = EditorOf(Active)) {
        m->removeSelectedText();
    } else if (auto *e = qobject_cast<QLineEdit *>(Active)) {
        e->del();
    } else if (auto *t = qobject_cast<QPlainTextEdit *>(Active)) {
        QTextCursor c = t->textCursor();
        c.removeSelectedText();
    } else if (auto *t = qobject_cast<QTextEdit *>(Active)) {
        QTextCursor c = t->textCursor();
        c.removeSelectedText();
    }
}

bool TkvEditCommands::actEditRenameUpdate(QWidget *)
{
    return true;
}

void TkvEditCommands::actEditRenameExecute(QWidget *Active)
{
    if (!CanRename(Active))
        return;
    if (Request(Active, {"Rename()"}))
        return;
    auto *view = qobject_cast<QAbstractItemView *>(Active);
    view->edit(view->currentIndex());
}

void TkvEditCommands::actEditSelectAllExecute(QWidget *Active)
{
    if (!Active)
        return;
    if (FSelectAll && FSelectAll(Active))
        return;
    // The lists' own select-all request first: it marks every row of both their styles.
    Request(Active, {"EMSetSel(int,int)", "selectAll()"});
}

void TkvEditCommands::actEditSelectModeExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->SetSelectionMode(m->SelectionMode() == smLine ? smBox : smLine);
}

void TkvEditCommands::actEditFindExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (!m)
        return;
    FEditor = m;
    dlgFind->SetFindText(m->hasSelectedText() ? m->selectedText() : QString());
    dlgFind->show();
    dlgFind->raise();
}

TkvMemo *TkvEditCommands::dialogEditor() const
{
    if (TkvMemo *m = EditorOf(ActiveControl()))
        return m;
    return FEditor;
}

TkvMemo *TkvEditCommands::findFrom(const QString &Text, bool Down, bool MatchCase)
{
    TkvMemo *m = dialogEditor();
    if (!m)
        return nullptr;
    m->setFocus();
    if (!m->Search(Text, Down, MatchCase))
        ShowMsg(MsgNotFound.arg(Text), MB_ICONWARNING);
    m->setFocus();
    return m;
}

void TkvEditCommands::actEditFindNextExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        FEditor = m;
    findFrom(dlgFind->FindText(), true, dlgFind->MatchCase());
}

void TkvEditCommands::actEditFindPrevExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        FEditor = m;
    findFrom(dlgFind->FindText(), false, dlgFind->MatchCase());
}

void TkvEditCommands::actEditReplaceExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (!m)
        return;
    FEditor = m;
    dlgReplace->SetFindText(m->hasSelectedText() ? m->selectedText() : QString());
    dlgReplace->show();
    dlgReplace->raise();
}

void TkvEditCommands::ReplaceOne()
{
    TkvMemo *m = dialogEditor();
    if (!m || m->isReadOnly())
        return;
    const QString find = dlgReplace->FindText();
    const bool cs = dlgReplace->MatchCase();
    const QString sel = m->selectedText();
    if (m->hasSelectedText() && (cs ? sel == find : sameIgnoringAsciiCase(sel, find)))
        m->replaceSelectedText(dlgReplace->ReplaceText());
    if (!m->Search(find, true, cs))
        ShowMsg(MsgReplaceNotFound.arg(find), MB_ICONWARNING);
}

void TkvEditCommands::ReplaceAll()
{
    TkvMemo *m = dialogEditor();
    if (!m || m->isReadOnly())
        return;
    const QString find = dlgReplace->FindText();
    const QString repl = dlgReplace->ReplaceText();
    const bool cs = dlgReplace->MatchCase();
    m->setCursorPosition(0, 0);
    int count = 0;
    m->beginUndoAction();
    while (m->Search(find, true, cs)) {
        m->replaceSelectedText(repl);
        ++count;
    }
    m->endUndoAction();
    ShowMsg(QString::number(count) + MsgReplaced, MB_ICONINFORMATION);
}

void TkvEditCommands::actEditFormatExecute(QWidget *Active)
{
    // Every road to the command (a key of the user's, the pop-up menu) meets the test its menu item
    // is enabled by: a read-only editor's text is never rewritten.
    TkvMemo *m = EditorOf(Active);
    if (!m || !OnEditorTextUpdate(Active))
        return;
    for (int l = 0; l < m->lines(); ++l) {
        if (lineText(m, l).size() > 1000) {
            ShowMsg(MsgLineTooLong, MB_ICONWARNING);
            return;
        }
    }
    if (m->hasSelectedText()) {
        // The selection is widened to the start of the line it starts in.
        int l1, i1, l2, i2;
        m->getSelection(&l1, &i1, &l2, &i2);
        m->setSelection(l1, 0, l2, i2);
    } else {
        m->selectAll(true);
    }
    QString formatted;
    FormatSQL(m->selectedText(), formatted, FormatOption);
    m->replaceSelectedText(formatted);
}

void TkvEditCommands::actEditJumpExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (!m)
        return;
    QString value;
    if (!InputBoxEx(QStringLiteral("行ジャンプ"), QStringLiteral("指定行"), value, {}, true))
        return;
    const QString t = value.trimmed();
    // An empty answer names no line: there is nothing to jump to and nothing to report.
    if (t.isEmpty())
        return;
    bool ok = false;
    const int line = t.toInt(&ok);
    if (!ok || line > m->lines()) {
        ShowMsg(MsgLineNotFound.arg(t), MB_ICONWARNING);
        return;
    }
    m->Jump(line);
}

void TkvEditCommands::changeCase(QWidget *Active, bool Upper)
{
    const QLocale locale;
    auto convert = [&](const QString &s) { return Upper ? locale.toUpper(s) : locale.toLower(s); };
    if (TkvMemo *m = EditorOf(Active)) {
        if (m->isReadOnly() || !m->hasSelectedText())
            return;
        m->replaceSelectedText(convert(m->selectedText()));
        return;
    }
    QLineEdit *edit = qobject_cast<QLineEdit *>(Active);
    if (!edit)
        if (auto *combo = qobject_cast<QComboBox *>(Active))
            edit = combo->lineEdit();
    if (edit && edit->hasSelectedText() && !edit->isReadOnly()) {
        const int start = edit->selectionStart();
        const QString s = convert(edit->selectedText());
        edit->insert(s);
        edit->setSelection(start, int(s.size()));
    }
}

void TkvEditCommands::actEditUpperCaseExecute(QWidget *Active)
{
    changeCase(Active, true);
}

void TkvEditCommands::actEditLowerCaseExecute(QWidget *Active)
{
    changeCase(Active, false);
}

void TkvEditCommands::actEditIndentFExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->SelTabIndent();
}

void TkvEditCommands::actEditIndentRExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->SelTabUnIndent();
}

void TkvEditCommands::actEditCommentExecute(QWidget *Active)
{
    if (TkvMemo *m = EditorOf(Active))
        m->SelCommentOut();
}

void TkvEditCommands::actEditMacroSaveExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (!m || !m->MacroList())
        return;
    if (m->MacroList()->Status() == msRecording)
        m->EndRec();
    else
        m->BeginRec();
}

void TkvEditCommands::actEditMacroExecExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (m && m->MacroList() && m->MacroList()->Status() == msWaiting)
        m->Execute();
}

QString TkvEditCommands::EditOpenSQL(int DBVer, bool PostgresPlus, int ServerVersion)
{
    struct TBranch {
        int no;
        QString kind;
        int code;
        QString schema, name, oid, table, conditions;
        bool flag;
    };
    const QString tblCond = QStringLiteral("TblInf.relname    =   :OBJNM AND     TblNsp.nspname    =   :OWNER");
    const QString nCond = QStringLiteral("C.relname   =   :OBJNM AND     N.nspname   =   :OWNER");
    const QString prcCond = QStringLiteral("Prc.proname   =   :OBJNM AND     Nms.nspname   =   :OWNER");
    // Function and aggregate oids are given as numbers like the 0 of the other kinds.
    const QString prcOid = QStringLiteral("Prc.oid::int8");
    QList<TBranch> branches = {
        {1, QStringLiteral("TABLE"), otTable, QStringLiteral("TblNsp.nspname"), QStringLiteral("TblInf.relname"),
         QStringLiteral("0"), QStringLiteral("TblInf.relname"), tblCond, false},
        {2, QStringLiteral("VIEW"), otView, QStringLiteral("TblNsp.nspname"), QStringLiteral("TblInf.relname"),
         QStringLiteral("0"), QStringLiteral("TblInf.relname"), tblCond, false},
        {3, QStringLiteral("INDEX"), otIndex, QStringLiteral("N.nspname"), QStringLiteral("C.relname"), QStringLiteral("0"),
         QStringLiteral("''"), nCond, false},
        {4, QStringLiteral("FUNCTION"), otFunction, QStringLiteral("Nms.nspname"), QStringLiteral("Prc.proname"), prcOid,
         QStringLiteral("''"), prcCond, PostgresPlus},
        {5, QStringLiteral("TYPE"), otType, QStringLiteral("N.nspname"), QStringLiteral("T.typname"), QStringLiteral("0"),
         QStringLiteral("''"), QStringLiteral("T.typname   =   :OBJNM AND     N.nspname   =   :OWNER"), false},
        {6, QStringLiteral("TRIGGER"), otTrigger, QStringLiteral("COALESCE(TblShe.schemaname, VieShe.schemaname)"),
         QStringLiteral("TrgInf.tgname"), QStringLiteral("0"), QStringLiteral("COALESCE(TblShe.tablename, VieShe.viewname)"),
         QStringLiteral("TrgInf.tgname   =   :OBJNM AND     (TblShe.schemaname = :OWNER OR VieShe.schemaname = :OWNER)"),
         false},
        {7, QStringLiteral("SEQUENCE"), otSequence, QStringLiteral("N.nspname"), QStringLiteral("C.relname"),
         QStringLiteral("0"), QStringLiteral("''"), nCond, false},
        {8, QStringLiteral("CONSTRAINT"), otConstraint, QStringLiteral("ConNsp.nspname"), QStringLiteral("ConInf.conname"),
         QStringLiteral("0"), QStringLiteral("TblInf.relname"),
         QStringLiteral("ConInf.conname    =   :OBJNM AND     ConNsp.nspname    =   :OWNER"), false},
        {9, QStringLiteral("RULE"), otRule, QStringLiteral("ns.nspname"), QStringLiteral("r.rulename"), QStringLiteral("0"),
         QStringLiteral("c.relname"), QStringLiteral("r.rulename    =   :OBJNM AND     ns.nspname    =   :OWNER"), false},
    };
    if (DBVer > 90299)
        branches.append({10, QStringLiteral("MATERIALIZED VIEW"), otMView, QStringLiteral("TblNsp.nspname"),
                         QStringLiteral("TblInf.relname"), QStringLiteral("0"), QStringLiteral("TblInf.relname"), tblCond,
                         false});
    if (DBVer > 90399)
        branches.append({11, QStringLiteral("AGGREGATE"), otAggregate, QStringLiteral("Nms.nspname"),
                         QStringLiteral("Prc.proname"), prcOid, QStringLiteral("''"), prcCond, false});
    // PostgreSQL's own procedures (11 and later) are no functions of the catalogue's lists: they
    // are found as procedures, as the object tree shows them.
    if (PostgresPlus || ServerVersion >= kvProcedureVersion)
        branches.append({12, QStringLiteral("PROCEDURE"), otProcedure, QStringLiteral("Nms.nspname"),
                         QStringLiteral("Prc.proname"), prcOid, QStringLiteral("''"), prcCond, PostgresPlus});
    if (PostgresPlus) {
        branches.append({13, QStringLiteral("PACKAGE"), otPackage, QStringLiteral("Nms.nspname"),
                         QStringLiteral("pac.pkgname"), QStringLiteral("pac.oid::int8"), QStringLiteral("''"),
                         QStringLiteral("pac.pkgname   =   :OBJNM AND     Nms.nspname   =   :OWNER"), true});
        branches.append({14, QStringLiteral("SYNONYM"), otSynonym, QStringLiteral("nms.nspname"),
                         QStringLiteral("syn.synname"), QStringLiteral("0"), QStringLiteral("''"),
                         QStringLiteral("syn.synname   =   :OBJNM AND     nms.nspname   =   :OWNER"), false});
    }
    QStringList selects;
    for (const TBranch &b : branches) {
        QString from, where;
        GetObjectListSQL(b.code, from, where, DBVer, b.flag, ServerVersion);
        QString s = QStringLiteral("SELECT  ") + b.schema + QStringLiteral("    AS SchemaNm, '") + b.kind +
                    QStringLiteral("' AS ObjTyp, ") + QString::number(b.no) + QStringLiteral(" AS ObjNo, ") + b.name +
                    QStringLiteral(" AS ObjNm, ") + b.oid + QStringLiteral(" AS OID, ") + b.table +
                    QStringLiteral(" AS TblNm ") + from;
        if (!where.isEmpty())
            s += QLatin1Char(' ') + where;
        s += (where.isEmpty() ? QStringLiteral(" WHERE   ") : QStringLiteral(" AND     ")) + b.conditions;
        selects.append(s);
    }
    return selects.join(QStringLiteral(" UNION ALL "));
}

void TkvEditCommands::actEditOpenExecute(QWidget *Active)
{
    TkvMemo *m = EditorOf(Active);
    if (!m)
        return;
    // Every failure is said: the user learns why nothing opened.
    TkvEditOpenContext ctx;
    if (!FOpenProvider || !FOpenProvider(ctx) || !ctx.Connection || !ctx.Connection->Connected()) {
        ShowMsg(MsgNoConnection, MB_ICONWARNING);
        return;
    }
    QString name = m->selectedText();
    QString schema;
    if (name.isEmpty()) {
        ShowMsg(MsgNoName, MB_ICONWARNING);
        return;
    }
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        schema = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (schema.isEmpty())
        schema = ctx.DefSchema;
    int opened = 0;
    try {
        TkvQuery q;
        q.SetConnection(ctx.Connection);
        q.SetParamCreate(true);
        q.SetReadOnly(true);
        q.SetSQL(EditOpenSQL(ctx.DBVer, ctx.PostgresPlus, ctx.ServerVersion));
        q.ParamByName(QStringLiteral("OBJNM")).value = name;
        q.ParamByName(QStringLiteral("OWNER")).value = schema.isEmpty() ? QVariant() : QVariant(schema);
        TkvSavepoint keepTransaction(ctx.Connection); // a failed look-up leaves an open transaction usable
        q.Open();
        q.FetchAll();
        struct TRow {
            int code;
            QString schema, table;
            quint32 oid;
        };
        QList<TRow> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            const quint32 oid = q.AsString(QStringLiteral("OID")).toUInt();
            rows.append({GetObjectTypeCode(q.AsString(QStringLiteral("ObjTyp"))), q.AsString(QStringLiteral("SchemaNm")),
                         q.AsString(QStringLiteral("TblNm")), oid});
        }
        q.Close();
        for (const TRow &r : rows) {
            if (ctx.OpenObject)
                ctx.OpenObject(r.code, r.schema, name, r.oid, r.table);
            ++opened;
        }
    } catch (const EkvAbort &) {
        return; // a window that is open already ends the loop quietly
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return;
    }
    if (opened == 0)
        ShowMsg(MsgNoObject.arg(dot >= 0 ? schema + QLatin1Char('.') + name : name), MB_ICONWARNING);
}
