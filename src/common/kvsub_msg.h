// Messages, questions and one-line input: every message box of the program goes through these
// routines. They take the Windows message-box flags and return the Windows result codes, so a
// caller reads `if (ShowMsg(text, MB_YESNO | MB_ICONQUESTION) == IDYES)`. The caption is the
// application title. The data-access prefix "[AnyDAC][Phys][PG][libpq] " is removed from texts,
// and a text left as ": " is shown as "ERROR: SQL構文エラー".
//
// Test seam: a test answers every dialog without showing anything by installing a hook:
//
//     TkvDialogHookScope answer([](TkvDialogRequest &r) {
//         QCOMPARE-free checks of r.Kind, r.Text, r.Flags, r.Options ...
//         r.Checked[0] = true;        // tick the first check box
//         return IDYES;               // the button pressed
//     });
//
// While a hook is installed, ShowMsg, ShowMsgFmt, AskWithOptions and InputBoxEx call it instead
// of opening a dialog. The hook receives what the dialog would show and returns the result code
// (for InputBoxEx: IDOK to accept, anything else to cancel); it may change r.Checked (check-box
// states) and r.Value (the input text), which the routine then hands back as the dialog would.
#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;

#if defined(_WIN32)
#include <windows.h> // the same names with the same values
#else
// Buttons (bits 0-2).
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_YESNOCANCEL = 0x0003;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
// Icons.
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONSTOP = 0x0010;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_ICONASTERISK = 0x0040;
// Default button (bits 8-9).
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr unsigned MB_DEFBUTTON4 = 0x0300;
// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
#endif

// One check box of a question or input dialog: its caption and the caller's variable, which
// gives the first state and receives the final one (only when the dialog is accepted, for
// InputBoxEx).
struct TkvOptionItem {
    QString Caption;
    bool *Value = nullptr;
};
using TkvOptionList = QList<TkvOptionItem>;

enum TkvDialogKind {
    dkMessage,  // ShowMsg, ShowMsgFmt
    dkQuestion, // AskWithOptions
    dkInput     // InputBoxEx
};

struct TkvDialogRequest {
    TkvDialogKind Kind = dkMessage;
    QString Caption;        // window caption
    QString Text;           // message (cleaned), or the input prompt
    unsigned Flags = 0;     // message-box flags (0 for input)
    QStringList Options;    // check-box captions
    QList<bool> Checked;    // check-box states: first states; the hook may change them
    QString Value;          // input text: first text; the hook may change it
    bool Numeric = false;   // input: digits only, at most 9 characters
};

using TkvDialogHook = std::function<int(TkvDialogRequest &)>;

void SetDialogHook(TkvDialogHook Hook); // an empty function removes the hook
TkvDialogHook DialogHook();

// Installs a hook for its lifetime and puts the previous one back.
class TkvDialogHookScope {
public:
    explicit TkvDialogHookScope(TkvDialogHook Hook) : FPrevious(DialogHook()) { SetDialogHook(std::move(Hook)); }
    ~TkvDialogHookScope() { SetDialogHook(FPrevious); }
    TkvDialogHookScope(const TkvDialogHookScope &) = delete;
    TkvDialogHookScope &operator=(const TkvDialogHookScope &) = delete;

private:
    TkvDialogHook FPrevious;
};

// The text a message shows: without the data-access prefix, ": " as "ERROR: SQL構文エラー".
QString KvCleanMessage(const QString &Text);
// The caption of every dialog: the application title.
QString ApplicationTitle();

int ShowMsg(const QString &Text, unsigned Flags = MB_OK);
// True from the moment a message or question is asked until it is answered, the moment before
// its window opens included (the box lets waiting paints run first, timers among them): what
// must come after the message waits while this holds.
bool KvMessageOpen();
// Formats Fmt with Args ("%s", "%d", "%u", "%x", "%f", "%g", "%n", "%%", with width, precision
// and "-" as a C format string takes them) and shows it.
int ShowMsgFmt(const QString &Fmt, const QVariantList &Args, unsigned Flags = MB_OK);
QString KvFormat(const QString &Fmt, const QVariantList &Args);
// A question with one check box per option below the text. Returns the pressed button's code
// (8 for a result that has none).
int AskWithOptions(const QString &Text, unsigned Flags, const TkvOptionList &Options = {});
// A one-line input dialog ("OK", "キャンセル") with optional check boxes. On OK, Value and the
// options' variables receive the dialog's values and the result is true; otherwise they are
// left untouched. Numeric accepts digits and one period, at most 9 characters; otherwise at
// most 255 characters.
bool InputBoxEx(const QString &Caption, const QString &Prompt, QString &Value,
                const TkvOptionList &Options = {}, bool Numeric = false);
// The window a message, question, input or file dialog, or a window a dialog opens, belongs to
// and must appear above: the modal window in front (the last one shown), else the active window,
// else Fallback's window. Null when there is none of them.
QWidget *KvDialogParent(QWidget *Fallback = nullptr);
// Makes Window (a window about to be shown) a window of Parent's, so that the window manager keeps
// it above Parent and gives it the focus; it stays on top as well when Parent (or a window Parent
// belongs to) does. Nothing when Parent is null.
void KvPlaceOver(QWidget *Window, QWidget *Parent);
// Whether W's window, or a window it belongs to, stays on top.
bool KvStaysOnTop(const QWidget *W);
// Called for every window as it is shown (the application object does it, after the window's own
// show handling placed it). The window makes room for what it shows (KvGiveFieldsRoom) and grows
// to its contents' smallest size. A dialog or modal window opens above every window of the
// program that stays on top: it stays on top itself while such a window is shown, and a modal
// one, whatever its own make, belongs to the one in front of them (the window manager raises the
// two together). Such dialogs and every window that stays on top open wholly on the screen (their
// frame as well), moved and, where larger than the screen's work area, made smaller.
void KvPlaceShownWindow(QWidget *Window);

// The average character width and the character height of a font (dialog-unit layout).
QSize GetAveCharSize(const QFont &Font);
