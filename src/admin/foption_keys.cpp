// The key-assignment rules of the options dialog: command groups, accepted keys, shortcut texts.
#include "foption_keys.h"

#include <QHash>
#include <QKeySequence>

namespace {

// Turns a braced list of action names into a QStringList in the written order, which is the order
// in which a group's commands appear in Actions.
QStringList acts(std::initializer_list<const char *> Names)
{
    QStringList list;
    for (const char *n : Names)
        list << QString::fromLatin1(n);
    return list;
}

// The connection windows' object commands: their settings names begin with "Object".
const QStringList &objectCommands()
{
    // Membership in this list counts twice: it fills the third group of KvShortcutGroups, and it
    // decides in KvShortcutSettingName who gets the "Object" prefix. A name added here changes
    // both.
    static const QStringList list = acts({"actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData",
                                          "actOpenDataTop", "actExec", "actScript", "actPrint", "actCross", "actMatrix",
                                          "actGrant", "actAnalyze", "actDelete", "actGrep", "actExport", "actLoad"});
    return list;
}

} // namespace

// The groups hold 5, 23, 17, 4, 9 and 9 commands, 67 together. The list is built at the first call
// and lives until the program ends, so the returned reference may be kept.
const QList<TkvShortcutGroup> &KvShortcutGroups()
{
    static const QList<TkvShortcutGroup> groups = {
        {QStringLiteral("ファイルメニュー"), acts({"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "actFileExit"})},
        {QStringLiteral("編集メニュー"),
         acts({"actEditUndo", "actEditRedo", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
               "actEditRename", "actEditSelectAll", "actEditSelectMode", "actEditFind", "actEditFindNext",
               "actEditFindPrev", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
               "actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditMacroSave",
               "actEditMacroExec", "actEditOpen"})},
        {QStringLiteral("オブジェクトリストメニュー"), objectCommands()},
        {QStringLiteral("表示メニュー"), acts({"actViewSQL", "actViewScript", "actViewField", "actViewTemplate"})},
        {QStringLiteral("管理メニュー"),
         acts({"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
               "actAdminPerform", "actAdminExport", "actAdminImport", "actAdminLoad"})},
        {QStringLiteral("ツールメニュー"),
         acts({"actToolCommandSetup", "actToolReportSetup", "actViewComp", "actToolIndexAdviser", "actViewSQLCatch",
               "actViewSQLCRUD", "actToolOption", "actToolEditorOption", "actToolScriptOption"})},
    };
    return groups;
}

// Cuts the first three characters unchecked, so the name must begin with "act": "actEditOpen"
// becomes "EditOpen", while the object command "actOpen" becomes "ObjectOpen". Settings are stored
// under these names; a changed rule would lose the stored shortcuts.
QString KvShortcutSettingName(const QString &ActionName)
{
    const QString bare = ActionName.mid(3);
    return objectCommands().contains(ActionName) ? QStringLiteral("Object") + bare : bare;
}

QString KvShortcutCaption(const QString &ActionName)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("actNew"), QStringLiteral("新規作成(&N)")},
        {QStringLiteral("actOpen"), QStringLiteral("開く(&O)")},
        {QStringLiteral("actOpenDefine"), QStringLiteral("定義情報を開く")},
        {QStringLiteral("actOpenSource"), QStringLiteral("ソースを開く")},
        {QStringLiteral("actOpenData"), QStringLiteral("データを開く")},
        {QStringLiteral("actOpenDataTop"), QStringLiteral("データを開く(件数指定)")},
        {QStringLiteral("actExec"), QStringLiteral("実行(&E)")},
        {QStringLiteral("actScript"), QStringLiteral("スクリプト出力(&S)")},
        {QStringLiteral("actPrint"), QStringLiteral("印刷(&P)")},
        {QStringLiteral("actCross"), QStringLiteral("相関 - クロスリファレンス(&F)")},
        {QStringLiteral("actMatrix"), QStringLiteral("マトリックス表(&M)")},
        {QStringLiteral("actGrant"), QStringLiteral("権限(&G)")},
        {QStringLiteral("actAnalyze"), QStringLiteral("統計情報(&A)")},
        {QStringLiteral("actDelete"), QStringLiteral("削除(&D)")},
        {QStringLiteral("actGrep"), QStringLiteral("全文検索")},
        {QStringLiteral("actExport"), QStringLiteral("バックアップ(&R)")},
        {QStringLiteral("actLoad"), QStringLiteral("ロード(&L)")},
    };
    // A name outside the table comes back as it is, so a new object command without an entry here
    // shows its action name.
    return captions.value(ActionName, ActionName);
}

// Digits and letters have the same values in Qt and Windows and pass through. Function keys are
// shifted by a fixed distance and the rest is looked up, with several Qt keys sharing a code where
// one physical key types them all.
int KvVirtualKeyOf(int QtKey)
{
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return QtKey; // 48..57
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return QtKey; // 65..90
    // F1 gives 112, F5 gives 116 and F10 gives 121, the last function key that KvCaptureKey
    // accepts.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return 112 + (QtKey - Qt::Key_F1);
    // The punctuation keys by the key that types them, shifted or not, as a Japanese keyboard
    // lays them out: ":" 186, ";" 187, "," 188, "-" 189, "." 190, "/" 191, "@" 192, "[" 219,
    // "\" and the yen sign 220, "]" 221, "^" 222, "_" 226; the shifted digits are their digits.
    static const QHash<int, int> keys = {
        {Qt::Key_Delete, 46},       {Qt::Key_Space, 32},       {Qt::Key_Insert, 45},
        {Qt::Key_Backspace, 8},     {Qt::Key_Tab, 9},          {Qt::Key_Return, 13},
        {Qt::Key_Enter, 13},        {Qt::Key_Escape, 27},      {Qt::Key_PageUp, 33},
        {Qt::Key_PageDown, 34},     {Qt::Key_End, 35},         {Qt::Key_Home, 36},
        {Qt::Key_Left, 37},         {Qt::Key_Up, 38},          {Qt::Key_Right, 39},
        {Qt::Key_Down, 40},         {Qt::Key_Colon, 186},      {Qt::Key_Asterisk, 186},
        {Qt::Key_Semicolon, 187},   {Qt::Key_Plus, 187},       {Qt::Key_Comma, 188},
        {Qt::Key_Less, 188},        {Qt::Key_Minus, 189},      {Qt::Key_Equal, 189},
        {Qt::Key_Period, 190},      {Qt::Key_Greater, 190},    {Qt::Key_Slash, 191},
        {Qt::Key_Question, 191},    {Qt::Key_At, 192},         {Qt::Key_QuoteLeft, 192},
        {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219},  {Qt::Key_Backslash, 220},
        {Qt::Key_Bar, 220},         {Qt::Key_yen, 220},        {Qt::Key_BracketRight, 221},
        {Qt::Key_BraceRight, 221},  {Qt::Key_AsciiCircum, 222}, {Qt::Key_AsciiTilde, 222},
        {Qt::Key_Underscore, 226},  {Qt::Key_Exclam, 49},      {Qt::Key_QuoteDbl, 50},
        {Qt::Key_NumberSign, 51},   {Qt::Key_Dollar, 52},      {Qt::Key_Percent, 53},
        {Qt::Key_Ampersand, 54},    {Qt::Key_Apostrophe, 55},  {Qt::Key_ParenLeft, 56},
        {Qt::Key_ParenRight, 57},
    };
    // The 0 for an unknown key lies in none of the ranges KvCaptureKey accepts, so such a key ends
    // up ignored.
    return keys.value(QtKey, 0);
}

// Judges the key by its Windows code but writes the text from the Qt key: Shift with Key_Exclam
// passes as digit 49 and is stored with "!", not with "1". Each early return leaves the action at
// Ignore.
TkvKeyCapture KvCaptureKey(int QtKey, Qt::KeyboardModifiers Modifiers)
{
    TkvKeyCapture c;
    const int vk = KvVirtualKeyOf(QtKey);
    // Tested before any modifier is looked at, so Ctrl+Space clears the shortcut just as Space
    // does.
    if (vk == 32) {
        c.Action = TkvKeyAction::Clear;
        return c;
    }
    // The keypad's keys have codes of their own, none of them accepted.
    if (Modifiers & Qt::KeypadModifier)
        return c;
    // "/" is 191 and "^" is 222, which fall into the gaps between the ranges, as Backspace (8) and
    // the cursor keys (37 to 40) fall below them.
    const bool accepted = vk == 46 || (vk >= 48 && vk <= 90) || (vk >= 112 && vk <= 121) || (vk >= 186 && vk <= 190)
        || (vk >= 192 && vk <= 221) || vk == 223;
    if (!accepted)
        return c;
    // Other modifier bits are dropped, so a letter held with only the Meta key counts as a bare
    // letter and is refused next.
    const Qt::KeyboardModifiers held = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Only codes 48 to 90 need a modifier: "A" alone is ignored and Ctrl+A is taken, while Delete,
    // F1 or "," pass without one.
    if (vk >= 48 && vk <= 90 && held == Qt::NoModifier)
        return c;
    c.Action = TkvKeyAction::Assign;
    // PortableText does not depend on the language of the desktop, so a stored text can be read
    // back under another one.
    c.Text = QKeySequence(QKeyCombination(held, Qt::Key(QtKey))).toString(QKeySequence::PortableText);
    return c;
}
