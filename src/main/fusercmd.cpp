/*
 * Fills menus with the user commands and reports stored as documents, and runs the chosen one on
 * the rows selected in an object list. Commands are listed by their sequence number with their
 * shortcuts, and a click reads the document again by name. SQL without "&" runs once as it stands;
 * otherwise ExpandCommandSQL builds a statement for each selected row. Reports go to one workbook,
 * to files in a folder, or to one sheet per object, depending on the mode. The last two forms find
 * their writers by the row's ImageIndex, so RegisterReportWriters must have been called for that
 * kind first.
 */
#include "fusercmd.h"

#include "fmain.h"
#include "fobjreport.h"
#include "kvdb.h"
#include "kvdoc.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvxls.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>

#include <stdexcept>

namespace {

const QString kDone = QStringLiteral("コマンドを実行しました。");

// --- menus -----------------------------------------------------------------------------------

// Removes the items of Menu that stand before its first separator.
void clearBeforeSeparator(QMenu *Menu)
{
    // The loop runs over a copy of the list, since removeAction changes the menu's own. Without a
    // separator every item goes. deleteLater puts off the deletion, so an item whose triggered
    // signal is still being handled is not destroyed under it.
    const auto actions = Menu->actions();
    for (QAction *a : actions) {
        if (a->isSeparator())
            break;
        Menu->removeAction(a);
        a->deleteLater();
    }
}

// Null when the menu has no separator; insertAction then appends, so addItem still works with the
// result.
QAction *firstSeparator(QMenu *Menu)
{
    for (QAction *a : Menu->actions())
        if (a->isSeparator())
            return a;
    return nullptr;
}

QAction *addItem(QMenu *Menu, QAction *Before, const QString &Caption, const QKeySequence &Key, int Tag,
                 const TkvMenuClick &OnClick)
{
    auto *a = new QAction(Caption, Menu);
    a->setShortcut(Key);
    // The tag is the sequence number for a command and the mode for a report.
    a->setData(Tag);
    // Command names are file names: "&" in them is text, not a mnemonic.
    a->setText(QString(Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Keeps the name as stored, because the text shown differs from it: "R&D" is set as "R&&D",
    // and a key may be added after a tab. CopyCommandMenu reads the name from here.
    a->setProperty("kvCaption", Caption);
    // The action is also the context object, so the connection and its copy of OnClick end with
    // the item.
    QObject::connect(a, &QAction::triggered, a, [a, OnClick] {
        if (OnClick)
            OnClick(a);
    });
    Menu->insertAction(Before, a);
    return a;
}

// --- placeholders ----------------------------------------------------------------------------

enum class Ctx { Bare, Literal, ELiteral, QuotedIdent, Dollar, LineComment, BlockComment };

// Tells whether the character before an E or a "$" belongs to a longer word, in which case no
// string starts there.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Writes a value so that it stays inside the piece of SQL where its placeholder stood. Each
// context has its own way to end early, and so its own escaping. In bare SQL, my_table and 42 stay
// as they are, while MyTable becomes "MyTable" in double quotes.
QString placeValue(const QString &Value, Ctx Context, const QString &DollarTag, bool KindWord)
{
    switch (Context) {
    case Ctx::Literal:
        return QString(Value).replace(QLatin1Char('\''), QStringLiteral("''"));
    case Ctx::ELiteral:
        // In an E'' string the backslash escapes too, so it is doubled as well as the quote: a\b
        // becomes a\\b.
        return QString(Value).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
    case Ctx::QuotedIdent:
        return QString(Value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    case Ctx::Dollar:
        // Dollar quoting has no escape. A value that holds the tag would end the string early, so
        // it is refused, and UserCommandClick treats that as an error of the row.
        if (Value.contains(DollarTag))
            throw std::runtime_error(
                QStringLiteral("値 %1 は %2 で囲まれた文字列の中に置き換えられません。").arg(Value, DollarTag).toStdString());
        return Value;
    case Ctx::LineComment:
        // A line break would end the comment and leave the rest of the value to run as SQL.
        return QString(Value).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    case Ctx::BlockComment:
        return QString(Value).replace(QStringLiteral("*/"), QStringLiteral("* /")).replace(QStringLiteral("/*"), QStringLiteral("/ *"));
    case Ctx::Bare:
        break;
    }
    static const QRegularExpression plain(QStringLiteral("^(?:[a-z_][a-z0-9_$]*|[0-9]+)$"));
    static const QRegularExpression kind(QStringLiteral("^[A-Z]+(?: [A-Z]+)*$"));
    // KindWord lets capital words such as MATERIALIZED VIEW through unquoted, because there they
    // are keywords and not a name. It is set for &TYPE alone.
    if (plain.match(Value).hasMatch() || (KindWord && kind.match(Value).hasMatch()))
        return Value;
    return QLatin1Char('"') + QString(Value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// --- reading files ---------------------------------------------------------------------------

int readSeq(const QString &Name, int *ShortCut)
{
    try {
        const auto items = KvReadDoc(KvDocPath(TkvDocKind::UserCmd, Name), 0);
        const TkvDocElement e = KvDocFirst(items, QStringLiteral("USERCMD"));
        // ShortCut may be null. It is written only once the document has been read, so the caller
        // must give it a starting value.
        if (ShortCut)
            *ShortCut = e.IntAttr(QStringLiteral("SHORTCUT"));
        return e.IntAttr(QStringLiteral("SEQ"));
    } catch (const std::exception &) {
        // An unreadable command is still listed, with number 0 and no shortcut.
        return 0;
    }
}

QString failureList(const QStringList &Failed)
{
    return Failed.join(QStringLiteral("\r\n"));
}

QMap<int, QPair<TkvReportFileWriter, TkvReportSheetWriter>> &writers()
{
    // Created on first use, so registering works even while other static objects are still being
    // set up.
    static QMap<int, QPair<TkvReportFileWriter, TkvReportSheetWriter>> map;
    return map;
}

QString withSlash(QString Folder)
{
    // An empty folder stays empty and does not become "/", because ReportClick takes an empty
    // result as a cancel.
    Folder = Folder.trimmed();
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

} // namespace

// --- menus -----------------------------------------------------------------------------------

void SortUserCommandsBySeq(QList<TkvUserCommandItem> &Items)
{
    // Exchanging over a distance does not keep the order of equal numbers. A, B and C with the
    // numbers 2, 2 and 1 become C, B, A, since C changes places with A.
    for (int i = 0; i < Items.size(); ++i)
        for (int j = i + 1; j < Items.size(); ++j)
            if (Items[i].Seq > Items[j].Seq)
                std::swap(Items[i], Items[j]);
}

QList<TkvUserCommandItem> ListUserCommands()
{
    QList<TkvUserCommandItem> items;
    for (const QString &name : KvDocItems(TkvDocKind::UserCmd)) {
        TkvUserCommandItem item;
        item.Name = name;
        item.Seq = readSeq(name, &item.ShortCut);
        items << item;
    }
    SortUserCommandsBySeq(items);
    return items;
}

namespace {

// Windows key codes of the keys other than letters, digits and function keys. A key listed twice
// (the keypad's and the main keyboard's minus) is written with its later code.
const QList<QPair<int, int>> &virtualKeys()
{
    static const QList<QPair<int, int>> keys = {
        {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},     {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
        {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},  {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
        {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},    {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
        {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},  {0x2E, Qt::Key_Delete},
        {0x6A, Qt::Key_Asterisk},  {0x6B, Qt::Key_Plus},    {0x6D, Qt::Key_Minus},  {0x6E, Qt::Key_Period},
        {0x6F, Qt::Key_Slash},
        {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},   {0xBC, Qt::Key_Comma},  {0xBD, Qt::Key_Minus},
        {0xBE, Qt::Key_Period},    {0xBF, Qt::Key_Slash},   {0xC0, Qt::Key_At},     {0xDB, Qt::Key_BracketLeft},
        {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}};
    return keys;
}

} // namespace

QKeySequence ShortCutToKeySequence(int ShortCut)
{
    // The low byte is the key code and the bits above it are modifiers. 0x4074 splits into 0x74
    // and 0x4000: 0x74 - 0x70 = 4 gives F1 + 4 = F5, and the bit adds Ctrl.
    const int vk = ShortCut & 0xFF;
    if (vk == 0)
        return {};
    int key = 0;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        key = vk; // Qt::Key_A.. and Qt::Key_0.. have the same codes
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69)
        key = Qt::Key_0 + (vk - 0x60) + int(Qt::KeypadModifier);
    else {
        for (const auto &k : virtualKeys())
            if (k.first == vk)
                key = k.second;
        // A code found nowhere gives no shortcut at all, even when modifier bits are set.
        if (key == 0)
            return {};
    }
    if (ShortCut & 0x2000)
        key |= int(Qt::ShiftModifier);
    if (ShortCut & 0x4000)
        key |= int(Qt::ControlModifier);
    if (ShortCut & 0x8000)
        key |= int(Qt::AltModifier);
    return QKeySequence(key);
}

int KeySequenceToShortCut(const QKeySequence &Key)
{
    if (Key.isEmpty())
        return 0;
    // The reverse of ShortCutToKeySequence. Only the first key combination of a sequence is
    // stored; further ones are dropped.
    const QKeyCombination c = Key[0];
    const int key = int(c.key());
    const bool keypad = c.keyboardModifiers() & Qt::KeypadModifier;
    int vk = 0;
    // Digits are the one case where the keypad flag decides: 5 on the main keyboard gives 0x35,
    // and on the keypad 0x60 + 5 = 0x65.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad))
        vk = key;
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = 0x60 + (key - Qt::Key_0);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 0x70 + (key - Qt::Key_F1);
    else {
        // The search does not stop at a match, so the last entry wins. Keypad period 0x6E is read
        // as Key_Period and written back as 0xBE.
        for (const auto &k : virtualKeys())
            if (k.second == key)
                vk = k.first;
    }
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers m = c.keyboardModifiers();
    // Modifiers other than Shift, Ctrl and Alt have no bit here and are lost.
    return vk | (m & Qt::ShiftModifier ? 0x2000 : 0) | (m & Qt::ControlModifier ? 0x4000 : 0) | (m & Qt::AltModifier ? 0x8000 : 0);
}

int ReportMode(const QString &RepName)
{
    try {
        const TkvReportDef def = ReadReportDefinition(RepName, false);
        // A report whose first term is rtObject gets mode 0. Otherwise OutputType 0 and 1 become
        // modes 1 and 2, and ReportClick refuses higher ones. An unreadable definition also counts
        // as mode 0, so it stays in the menu.
        const quint8 term = FindReportTerm(def.Type, 1);
        if (term == rtObject)
            return 0;
        return def.OutputType + 1;
    } catch (const std::exception &) {
        return 0;
    }
}

void SetCommandList(QMenu *Menu, const TkvMenuClick &OnClick)
{
    clearBeforeSeparator(Menu);
    QAction *before = firstSeparator(Menu);
    // Two commands may be given the same key (a copy made by adding under a new name keeps it).
    // A key on two items is ambiguous and runs neither; it runs the first item of the menu that
    // has it, and a later item shows the key beside its caption without taking it.
    QList<QKeySequence> taken;
    // Commands arrive in sequence order, so the one with the lower number gets a contested key.
    // Commands without a key never count as sharing.
    for (const auto &c : ListUserCommands()) {
        const QKeySequence key = ShortCutToKeySequence(c.ShortCut);
        const bool shared = !key.isEmpty() && taken.contains(key);
        QAction *a = addItem(Menu, before, c.Name, shared ? QKeySequence() : key, c.Seq, OnClick);
        if (shared) {
            // Stored apart from the text because this item has no shortcut of its own;
            // CopyCommandMenu uses it to show the key in the copy.
            a->setProperty("kvKeyText", key.toString(QKeySequence::NativeText));
            a->setText(a->text() + QLatin1Char('\t') + a->property("kvKeyText").toString());
        }
        else if (!key.isEmpty())
            taken << key;
    }
}

void SetReportList(QMenu *Menu, const TkvMenuClick &OnClick)
{
    clearBeforeSeparator(Menu);
    QAction *before = firstSeparator(Menu);
    for (const QString &name : KvDocItems(TkvDocKind::XlsDef))
        addItem(Menu, before, name, QKeySequence(), ReportMode(name), OnClick);
}

void CopyCommandMenu(const QMenu *From, QMenu *To, const TkvMenuClick &OnClick)
{
    // Unlike clearBeforeSeparator, this empties the whole menu, separators included. Actions that
    // belong to another parent are only taken out, not deleted.
    const auto old = To->actions();
    for (QAction *a : old) {
        To->removeAction(a);
        if (a->parent() == To)
            a->deleteLater();
    }
    for (QAction *a : From->actions()) {
        if (a->isSeparator())
            break;
        // The copy gets no shortcut, since the same key on two actions would be ambiguous and run
        // neither. The key is shown as text after a tab instead.
        QAction *copy = addItem(To, nullptr, a->property("kvCaption").toString(), QKeySequence(), a->data().toInt(), OnClick);
        const QString keyText = !a->shortcut().isEmpty() ? a->shortcut().toString(QKeySequence::NativeText)
                                                         : a->property("kvKeyText").toString();
        if (!keyText.isEmpty())
            copy->setText(copy->text() + QLatin1Char('\t') + keyText);
    }
}

// --- commands --------------------------------------------------------------------------------

TkvUserCommand GetCommandValue(const QString &AName)
{
    // Read errors pass to the caller. A document without a USERCMD element gives a default
    // TkvUserCommand; if there are several, the first counts.
    const auto items = KvReadDoc(KvDocPath(TkvDocKind::UserCmd, AName), 99.9);
    TkvUserCommand c;
    for (const auto &e : items)
        if (e.Name == QStringLiteral("USERCMD")) {
            c.Dialog = e.FlagAttr(QStringLiteral("DIALOG"));
            c.SQLWindow = e.FlagAttr(QStringLiteral("SQLWINDOW"));
            c.Error = e.FlagAttr(QStringLiteral("ERROR"));
            c.SQL = e.Attr(QStringLiteral("SQL"));
            break;
        }
    return c;
}

QString ExpandCommandSQL(const QString &SQL, const TkvObjectRow &Row)
{
    // One pass copies the text while ctx follows how PostgreSQL would read it. Placeholders are
    // looked for in each context, quoted text and comments included. Inserted values are not
    // scanned again, so a quote or "&NAME" inside one changes nothing. With the caption O'Neil,
    // '&NAME' gives 'O''Neil', and a bare &NAME gives "O'Neil".
    QString out;
    out.reserve(SQL.size() + 64);
    Ctx ctx = Ctx::Bare;
    QString dollarTag;
    int depth = 0;
    const int n = int(SQL.size());
    // Gives a null character past the end, so looking one character ahead needs no check of its
    // own.
    auto at = [&](int i) { return i < n ? SQL[i] : QChar(); };
    // Compares a prefix without regard to case and does not ask for a word end: &name works, and
    // &NAMES is the caption followed by S.
    auto startsAt = [&](int i, const QString &s) { return SQL.mid(i, s.size()).compare(s, Qt::CaseInsensitive) == 0; };

    for (int i = 0; i < n;) {
        const QChar c = SQL[i];
        if (c == QLatin1Char('&')) {
            QString value;
            int len = 0;
            bool kind = false;
            if (startsAt(i, QStringLiteral("&NAME"))) {
                value = Row.Caption, len = 5;
            } else if (startsAt(i, QStringLiteral("&OWNER"))) {
                value = Row.Sub(0), len = 6;
            } else if (startsAt(i, QStringLiteral("&TYPE"))) {
                value = Row.Sub(1), len = 5, kind = true;
            } else if (at(i + 1).isDigit() && at(i + 1).unicode() < 128) {
                // All digits are taken together, so &12 means column 12 and not &1 followed by 2.
                int j = i + 1;
                while (j < n && SQL[j].isDigit() && SQL[j].unicode() < 128)
                    ++j;
                bool ok = false;
                const int number = SQL.mid(i + 1, j - i - 1).toInt(&ok);
                // &0 is the caption and &1 is Sub(0). A number too large for an int, or beyond the
                // columns of the row, leaves len at 0, and the text stays as typed: &5 with three
                // columns remains &5.
                if (ok && number == 0)
                    value = Row.Caption, len = j - i;
                else if (ok && number <= Row.SubItems.size())
                    value = Row.Sub(number - 1), len = j - i;
            }
            // The length decides, not the value, so an empty value still replaces its placeholder;
            // in bare SQL it becomes an empty pair of double quotes. An "&" that starts no
            // placeholder goes on as ordinary text.
            if (len > 0) {
                out += placeValue(value, ctx, dollarTag, kind);
                i += len;
                continue;
            }
        }
        switch (ctx) {
        case Ctx::Bare:
            if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
                ctx = Ctx::LineComment;
                out += QStringLiteral("--");
                i += 2;
                continue;
            }
            if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                ctx = Ctx::BlockComment;
                depth = 1;
                out += QStringLiteral("/*");
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                // E starts an escape string only when it is a word by itself: E'a' does, but the E
                // ending a longer word before the quote does not.
                const bool e = i > 0 && (SQL[i - 1] == QLatin1Char('E') || SQL[i - 1] == QLatin1Char('e')) &&
                               (i < 2 || !isIdentChar(SQL[i - 2]));
                ctx = e ? Ctx::ELiteral : Ctx::Literal;
            } else if (c == QLatin1Char('"')) {
                ctx = Ctx::QuotedIdent;
            } else if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(SQL[i - 1]))) {
                static const QRegularExpression tag(QStringLiteral("^\\$(?:[A-Za-z_\\x{80}-\\x{FFFF}][A-Za-z0-9_\\x{80}-\\x{FFFF}]*)?\\$"));
                // The tag is sought from this "$" within the next 128 characters. $$ and $body$
                // match; a parameter such as $1 does not, as a tag cannot begin with a digit.
                const auto m = tag.match(SQL.mid(i, 128));
                if (m.hasMatch()) {
                    dollarTag = m.captured(0);
                    ctx = Ctx::Dollar;
                    out += dollarTag;
                    i += int(dollarTag.size());
                    continue;
                }
            }
            break;
        case Ctx::Literal:
            if (c == QLatin1Char('\'')) {
                // A doubled quote is taken as a pair. Read singly, the first would close the
                // literal and the rest would be treated as bare SQL.
                if (at(i + 1) == QLatin1Char('\'')) {
                    out += QStringLiteral("''");
                    i += 2;
                    continue;
                }
                ctx = Ctx::Bare;
            }
            break;
        case Ctx::ELiteral:
            // The character after a backslash is copied unread, so \' does not end the string.
            // This also means that an "&" right after a backslash starts no placeholder here.
            if (c == QLatin1Char('\\') && i + 1 < n) {
                out += c;
                out += SQL[i + 1];
                i += 2;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                if (at(i + 1) == QLatin1Char('\'')) {
                    out += QStringLiteral("''");
                    i += 2;
                    continue;
                }
                ctx = Ctx::Bare;
            }
            break;
        case Ctx::QuotedIdent:
            if (c == QLatin1Char('"')) {
                if (at(i + 1) == QLatin1Char('"')) {
                    out += QStringLiteral("\"\"");
                    i += 2;
                    continue;
                }
                ctx = Ctx::Bare;
            }
            break;
        case Ctx::Dollar:
            // The closing tag must match the opening one exactly, including case; other "$" signs
            // inside are plain text.
            if (c == QLatin1Char('$') && SQL.mid(i, dollarTag.size()) == dollarTag) {
                out += dollarTag;
                i += int(dollarTag.size());
                ctx = Ctx::Bare;
                continue;
            }
            break;
        case Ctx::LineComment:
            if (c == QLatin1Char('\n'))
                ctx = Ctx::Bare;
            break;
        case Ctx::BlockComment:
            if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                ++depth;
                out += QStringLiteral("/*");
                i += 2;
                continue;
            }
            if (c == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                out += QStringLiteral("*/");
                i += 2;
                if (--depth == 0)
                    ctx = Ctx::Bare;
                continue;
            }
            break;
        }
        // Opening and closing quotes are copied here too, after ctx has already changed for the
        // character that follows.
        out += c;
        ++i;
    }
    return out;
}

void UserCommandClick(TkvObjectListHost &Host, const QString &AName)
{
    const QString file = KvDocPath(TkvDocKind::UserCmd, AName);
    TkvUserCommand cmd;
    try {
        // The document is read at each click, so changes saved since the menu was filled take
        // effect. Only the two document errors are reported here; others pass to the caller.
        cmd = GetCommandValue(AName);
    } catch (const EkvDocVersion &e) {
        // Say why the command cannot run instead of ending silently.
        ShowMsg(QStringLiteral("ユーザー定義コマンド %1 を実行できません。\r\n%2\r\n%3")
                    .arg(AName, e.text(), KvDocRefusalReason(file)),
                MB_ICONERROR);
        return;
    } catch (const EkvDocFormat &e) {
        ShowMsg(QStringLiteral("ユーザー定義コマンド %1 を実行できません。\r\n%2\r\n%3")
                    .arg(AName, e.text(), QDir::toNativeSeparators(file)),
                MB_ICONERROR);
        return;
    }
    if (cmd.Dialog && ShowMsg(AName + QStringLiteral(" を実行しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    TkvWaitCursor wait;
    // The test is for the character, not for a real placeholder. SQL that uses "&" as an operator
    // therefore also needs a selection and runs once for each row.
    if (!cmd.SQL.contains(QLatin1Char('&'))) {
        if (cmd.SQLWindow) {
            Host.OpenSQLWindow(cmd.SQL);
            return;
        }
        try {
            Host.ExecuteUserSQL(cmd.SQL);
            ShowMsg(kDone, MB_ICONINFORMATION);
        } catch (const EkvDBError &e) {
            // The ERROR flag chooses how a failure is told: set, as a warning added to the normal
            // completion text; not set, as an error together with the SQL.
            if (cmd.Error)
                ShowMsg(kDone + QStringLiteral("\r\nエラーが発生しました。\r\n") + e.text(), MB_ICONWARNING);
            else
                ShowMsg(e.text() + QStringLiteral("\r\n\r\n") + cmd.SQL, MB_ICONERROR);
        }
        return;
    }

    // A copy taken before the loop, since Deselect changes the selection while the rows are worked
    // through.
    const QList<int> selected = Host.SelectedRows();
    if (selected.isEmpty())
        return;
    TkvHostListGuard guard(Host);
    QStringList failed;
    int done = 0;
    for (int index : selected) {
        if (Host.EscapePressed())
            break;
        Host.MakeVisible(index);
        Host.SetLoopMessage(++done, int(selected.size()));
        const TkvObjectRow row = Host.Row(index);
        QString sql;
        try {
            sql = ExpandCommandSQL(cmd.SQL, row);
            if (cmd.SQLWindow)
                Host.OpenSQLWindow(sql);
            else
                Host.ExecuteUserSQL(sql);
            // Reached only when the row succeeded, so failed rows and rows not yet reached stay
            // selected.
            Host.Deselect(index);
        } catch (const std::exception &e) {
            const QString text = dynamic_cast<const EkvDBError *>(&e) ? static_cast<const EkvDBError &>(e).text()
                                                                       : QString::fromStdString(e.what());
            // With the flag set, the failure is noted and the next row runs. Without it the run
            // stops at the first failure, though earlier rows have already been carried out. The
            // message shows the expanded SQL, or the command's own text when the expansion itself
            // failed and sql is still empty.
            if (cmd.Error) {
                failed << row.Sub(0) + QLatin1Char('.') + row.Caption + QStringLiteral(" : ") + text.trimmed();
                continue;
            }
            ShowMsg(text + QStringLiteral("\r\n\r\n") + (sql.isEmpty() ? cmd.SQL : sql), MB_ICONERROR);
            return;
        }
    }
    if (!failed.isEmpty())
        ShowMsg(QStringLiteral("次のオブジェクトでエラーが発生しました。\r\n") + failureList(failed), MB_ICONWARNING);
    else if (!cmd.SQLWindow)
        ShowMsg(kDone, MB_ICONINFORMATION);
}

// --- reports ---------------------------------------------------------------------------------

std::function<QString(const QString &)> KvChooseReportFolder = [](const QString &StartDir) {
    // Held in a variable so that the dialog can be replaced. An empty answer counts as a cancel,
    // as it does for KvChooseReportFile.
    return QFileDialog::getExistingDirectory(KvDialogParent(frmMain), QStringLiteral("出力先を選択して下さい。"), StartDir);
};

std::function<QString(const QString &, const QString &)> KvChooseReportFile = [](const QString &Proposed,
                                                                                  const QString &Filter) {
    return QFileDialog::getSaveFileName(KvDialogParent(frmMain), QString(), Proposed, Filter, nullptr, QFileDialog::Options());
};

void RegisterReportWriters(int ObjectType, TkvReportFileWriter FileWriter, TkvReportSheetWriter SheetWriter)
{
    // Registering a kind again replaces both of its writers. Either may be empty, as ReportClick
    // tests the one it needs before calling it.
    writers().insert(ObjectType, {std::move(FileWriter), std::move(SheetWriter)});
}

void ReportClick(TkvObjectListHost &Host, const QString &RepName, int Mode)
{
    // Mode 0 passes the selection to WriteExcelReport, mode 1 calls a file writer for each object,
    // and mode 2 gives each object a sheet in one workbook. The output place is asked for before
    // any work starts, and a cancel there leaves everything as it was.
    if (Host.SelectedRows().isEmpty())
        return;
    if (Mode > 2) {
        ShowMsg(QStringLiteral("レポート定義 %1 の出力形式には対応していません。").arg(RepName), MB_ICONWARNING);
        return;
    }
    QString folder, file;
    if (Mode == 1) {
        folder = withSlash(KvChooseReportFolder(KvExcelDir()));
        if (folder.isEmpty())
            return;
    } else {
        const QString ext = Option.ExcelExt.isEmpty() ? QStringLiteral(".xlsx") : Option.ExcelExt.toLower();
        const QString proposed = NumberedFileName(KvExcelDir() + RepName + ext);
        file = KvChooseReportFile(proposed, QStringLiteral("Excel ブック (*.xlsx);;すべてのファイル (*.*)"));
        if (file.isEmpty())
            return;
        folder = withSlash(QFileInfo(file).absolutePath());
    }

    QStringList failed;
    bool nothingWritten = false; // mode 1: no selected object had a writer for its kind
    {
        TkvHostListGuard guard(Host);
        if (Mode == 0) {
            WriteExcelReport(Host, RepName, file);
        } else if (Mode == 1) {
            const QList<int> selected = Host.SelectedRows();
            int done = 0, written = 0;
            for (int index : selected) {
                if (Host.EscapePressed())
                    break;
                Host.MakeVisible(index);
                Host.SetLoopMessage(++done, int(selected.size()));
                const TkvObjectRow row = Host.Row(index);
                // A kind that was never registered yields a pair of empty writers. Such a row is
                // passed over without an error and does not add to written.
                const auto w = writers().value(row.ImageIndex);
                try {
                    if (w.first) {
                        w.first(Host, RepName, row.Sub(0), row.Caption, folder);
                        ++written;
                    }
                } catch (const EkvAbort &) {
                    failed << row.Sub(0) + QLatin1Char('.') + row.Caption;
                } catch (const std::exception &e) {
                    failed << row.Sub(0) + QLatin1Char('.') + row.Caption + QStringLiteral(" : ") + QString::fromStdString(e.what());
                }
                // Unlike in UserCommandClick, a failed row is deselected too; the failure list is
                // what remains of it.
                Host.Deselect(index);
            }
            nothingWritten = written == 0;
        } else {
            TkvReportDef def;
            try {
                def = ReadReportDefinition(RepName, false);
            } catch (const EkvDocFormat &e) {
                ShowMsg(e.text(), MB_ICONERROR);
                return;
            }
            auto book = OpenReportWorkbook(ReportTemplatePath(def.XlsFile, file));
            // The copies below need a sheet to start from, so an empty workbook is given one.
            if (book->SheetCount() == 0)
                book->AddSheet(QStringLiteral("~kv~model"));
            // Position of the sheet that is copied for each object. It has to be kept in step with
            // each sheet added or removed in front of it.
            int model = book->ActiveSheet();
            const QList<int> selected = Host.SelectedRows();
            int done = 0, made = 0;
            for (int index : selected) {
                if (Host.EscapePressed())
                    break;
                Host.MakeVisible(index);
                Host.SetLoopMessage(++done, int(selected.size()));
                const TkvObjectRow row = Host.Row(index);
                // Only these three kinds can have a sheet. Other rows are skipped and do not count
                // as failures.
                if (row.ImageIndex != 45 && row.ImageIndex != 47 && row.ImageIndex != 61) {
                    Host.Deselect(index);
                    continue;
                }
                const QString label = row.Sub(0) + QLatin1Char('.') + row.Caption;
                try {
                    const auto w = writers().value(row.ImageIndex);
                    // Thrown so that the object ends up in the failure list through the handler
                    // below.
                    if (!w.second)
                        throw std::runtime_error(QStringLiteral("この種類のレポートは出力できません。").toStdString());
                    QString name = CleanFileName(label);
                    name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                    // Excel allows at most 31 characters. A suffix takes its room from the end:
                    // for a full-length name, _2 keeps 29 characters and _10 keeps 28. It is added
                    // to the previous try, so a short name x becomes x_2 and then x_2_3.
                    name = name.left(31);
                    // Names cut to 31 characters may meet: number the later ones.
                    for (int k = 2; !book->CheckSheetName(name).isEmpty() && k < 1000; ++k)
                        name = name.left(31 - int(QString::number(k).size()) - 1) + QLatin1Char('_') + QString::number(k);
                    // The copy goes in at the model's place and pushes the model one further, from
                    // 0 to 1 for the first object. Finished sheets thus stand in the order of the
                    // selection, with the model behind them.
                    const int sheet = book->CopySheet(model, model, name);
                    ++model;
                    try {
                        w.second(Host, RepName, row.Sub(0), row.Caption, *book, sheet);
                        ++made;
                    } catch (...) {
                        // Takes the half-filled sheet out again and moves the index back, so the
                        // next copy is still made from the model. The rethrow lets the outer
                        // handlers record the object.
                        book->DeleteSheet(sheet);
                        --model;
                        throw;
                    }
                } catch (const EkvAbort &) {
                    failed << label;
                } catch (const std::exception &e) {
                    failed << label + QStringLiteral(" : ") + QString::fromStdString(e.what());
                }
                Host.Deselect(index);
            }
            // The model goes only when at least one finished sheet remains beside it.
            if (made > 0)
                book->DeleteSheet(model);
            // When there were failures and no sheet was made, no file is saved. With no failures
            // the workbook is saved even if each row was skipped, and then it still holds the
            // model.
            if (made > 0 || failed.isEmpty())
                SaveReportWorkbook(*book, file);
        }
    }
    // Remembered after runs with failed objects too, but not after a cancel, an unreadable
    // definition or an exception that leaves the method.
    Option.ExcelDir = folder;
    // An empty failure list is required as well, since a run in which each writer failed also
    // leaves written at 0 and must show its errors instead.
    if (nothingWritten && failed.isEmpty())
        ShowMsg(RepName + QStringLiteral(" は、選択したオブジェクトの種類には出力できないため、何も出力しませんでした。"),
                MB_ICONWARNING);
    else if (failed.isEmpty())
        ShowMsg(RepName + QStringLiteral(" の出力が完了しました。"), MB_ICONINFORMATION);
    else
        ShowMsg(RepName + QStringLiteral(" の出力中に、次のオブジェクトでエラーが発生しました。\r\n") + failureList(failed),
                MB_ICONWARNING);
}
