#include "kvsub_msg.h"
#include "kvsub_layout.h"
#include "kvwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QVBoxLayout>

namespace {

TkvDialogHook &Hook()
{
    static TkvDialogHook hook;
    return hook;
}

const char *const DataAccessPrefix = "[AnyDAC][Phys][PG][libpq] ";

struct ButtonSpec {
    int id;
    const char *text;
};

QList<ButtonSpec> ButtonsOf(unsigned flags)
{
    static const ButtonSpec Ok{IDOK, "OK"}, Cancel{IDCANCEL, "キャンセル"}, Abort{IDABORT, "中止(&A)"},
        Retry{IDRETRY, "再試行(&R)"}, Ignore{IDIGNORE, "無視(&I)"}, Yes{IDYES, "はい(&Y)"},
        No{IDNO, "いいえ(&N)"};
    switch (flags & 0x7) {
    case MB_OKCANCEL: return {Ok, Cancel};
    case MB_ABORTRETRYIGNORE: return {Abort, Retry, Ignore};
    case MB_YESNOCANCEL: return {Yes, No, Cancel};
    case MB_YESNO: return {Yes, No};
    case MB_RETRYCANCEL: return {Retry, Cancel};
    default: return {Ok};
    }
}

// The message dialog: icon, text, optional check boxes, buttons in the Windows order.
class MessageDialog : public QDialog {
public:
    MessageDialog(const QString &text, unsigned flags, bool question, const TkvOptionList &options)
    {
        setWindowTitle(ApplicationTitle());
        setModal(true);
        auto *grid = new QGridLayout(this);
        QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
        switch (flags & 0x70) {
        case MB_ICONERROR: icon = QStyle::SP_MessageBoxCritical; break;
        case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
        case MB_ICONWARNING: icon = QStyle::SP_MessageBoxWarning; break;
        case MB_ICONINFORMATION: icon = QStyle::SP_MessageBoxInformation; break;
        default:
            // A question dialog without an icon bit is an information dialog.
            if (question)
                icon = QStyle::SP_MessageBoxInformation;
        }
        FIconKind = int(flags & 0x70);
        if (icon != QStyle::SP_CustomBase) {
            auto *iconLabel = new QLabel(this);
            iconLabel->setObjectName(QStringLiteral("Icon"));
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
            grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);
        }
        auto *label = new QLabel(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
        label->setObjectName(QStringLiteral("Message"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, 0, 1);
        int row = 1;
        for (int i = 0; i < options.size(); ++i) {
            auto *box = new QCheckBox(options[i].Caption, this);
            box->setObjectName(QStringLiteral("Check%1").arg(i));
            box->setChecked(options[i].Value && *options[i].Value);
            grid->addWidget(box, row++, 1);
            FChecks.append(box);
        }
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        const QList<ButtonSpec> specs = ButtonsOf(flags);
        int defIndex = int((flags >> 8) & 0x3);
        if (defIndex >= specs.size())
            defIndex = 0;
        for (int i = 0; i < specs.size(); ++i) {
            auto *b = new QPushButton(QString::fromUtf8(specs[i].text), this);
            b->setObjectName(QStringLiteral("Button%1").arg(specs[i].id));
            const int id = specs[i].id;
            connect(b, &QPushButton::clicked, this, [this, id] { done(id); });
            b->setAutoDefault(false);
            buttons->addWidget(b);
            FIds.append(id);
            if (i == defIndex) {
                b->setDefault(true);
                FDefault = b;
            }
        }
        buttons->addStretch();
        grid->addLayout(buttons, row, 0, 1, 2);
        // A message box keeps the size of its text and buttons, as a Windows one does: the window
        // manager offers neither resizing nor maximizing.
        grid->setSizeConstraint(QLayout::SetFixedSize);
    }

    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        if (FDefault)
            FDefault->setFocus();
    }

    // A letter answers as in a Windows message box: the button or check box whose caption
    // underlines it, with or without Alt (nothing here takes typed text).
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(e->key())));
            for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
                if (b->isEnabled() && QKeySequence::mnemonic(b->text()) == typed) {
                    b->setFocus(Qt::ShortcutFocusReason);
                    b->click();
                    return;
                }
            }
        }
        QDialog::keyPressEvent(e);
    }

    // Escape and the close box answer as a Windows message box does: Cancel when there is one,
    // OK when it is the only button, nothing otherwise.
    void reject() override
    {
        if (FIds.contains(IDCANCEL))
            done(IDCANCEL);
        else if (FIds.size() == 1 && FIds[0] == IDOK)
            done(IDOK);
    }

    QList<QCheckBox *> FChecks;
    QList<int> FIds;
    QPushButton *FDefault = nullptr;
    int FIconKind = 0;
};

QString ApplyFormatSpec(const QString &spec, QChar type, const QVariant &arg)
{
    // spec: [-][width][.prec]
    bool left = false;
    int width = 0, prec = -1;
    qsizetype i = 0;
    if (i < spec.size() && spec[i] == QLatin1Char('-')) {
        left = true;
        ++i;
    }
    QString num;
    while (i < spec.size() && spec[i].isDigit())
        num += spec[i++];
    width = num.toInt();
    if (i < spec.size() && spec[i] == QLatin1Char('.')) {
        ++i;
        QString p;
        while (i < spec.size() && spec[i].isDigit())
            p += spec[i++];
        prec = p.toInt();
    }
    QString out;
    switch (type.toLower().unicode()) {
    case 'd': {
        qlonglong v = arg.toLongLong();
        out = QString::number(qAbs(v));
        if (prec > out.size())
            out = out.rightJustified(prec, QLatin1Char('0'));
        if (v < 0)
            out.prepend(QLatin1Char('-'));
        break;
    }
    case 'u': out = QString::number(arg.toULongLong()); break;
    case 'x': {
        out = QString::number(arg.toULongLong(), 16).toUpper();
        if (prec > out.size())
            out = out.rightJustified(prec, QLatin1Char('0'));
        break;
    }
    case 'f': out = QString::number(arg.toDouble(), 'f', prec < 0 ? 2 : prec); break;
    case 'e': out = QString::number(arg.toDouble(), 'E', prec < 0 ? 15 : prec); break;
    case 'g': out = QString::number(arg.toDouble(), 'g', prec < 0 ? 15 : prec); break;
    case 'n': {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        out = c.toString(arg.toDouble(), 'f', prec < 0 ? 2 : prec);
        break;
    }
    default: // 's'
        out = arg.toString();
        if (prec >= 0)
            out = out.left(prec);
    }
    if (out.size() < width)
        out = left ? out.leftJustified(width) : out.rightJustified(width);
    return out;
}

} // namespace

void SetDialogHook(TkvDialogHook Hook_)
{
    Hook() = std::move(Hook_);
}

TkvDialogHook DialogHook()
{
    return Hook();
}

QString ApplicationTitle()
{
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("Kelvane for Postgres") : title;
}

QString KvCleanMessage(const QString &Text)
{
    QString t = Text;
    t.remove(QString::fromLatin1(DataAccessPrefix), Qt::CaseSensitive);
    if (t == QLatin1String(": "))
        t = QStringLiteral("ERROR: SQL構文エラー");
    return t;
}

// Messages and questions asked and not yet answered, the one being opened among them.
static int g_MessagesOpen = 0;

bool KvMessageOpen()
{
    return g_MessagesOpen > 0;
}

static int RunMessage(TkvDialogKind kind, const QString &Text, unsigned Flags, const TkvOptionList &Options)
{
    const QString text = KvCleanMessage(Text);
    ++g_MessagesOpen;
    struct Answered {
        ~Answered() { --g_MessagesOpen; }
    } answered;
    if (Hook()) {
        TkvDialogRequest r;
        r.Kind = kind;
        r.Caption = ApplicationTitle();
        r.Text = text;
        r.Flags = Flags;
        for (const auto &o : Options) {
            r.Options.append(o.Caption);
            r.Checked.append(o.Value && *o.Value);
        }
        const int result = Hook()(r);
        for (int i = 0; i < Options.size() && i < r.Checked.size(); ++i) {
            if (Options[i].Value)
                *Options[i].Value = r.Checked[i];
        }
        return result;
    }
    // Repaint what is waiting before the box appears.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    MessageDialog dlg(text, Flags, kind == dkQuestion, Options);
    // Above the window that asks, also when that window stays on top or is modal and has not
    // been activated yet (a question asked while it opens).
    KvPlaceOver(&dlg, KvDialogParent());
    // A question asked in the middle of a long operation shows the normal pointer over itself.
    const TkvWaitCursor pointer(Qt::ArrowCursor);
    int result = dlg.exec();
    if (!(result >= IDOK && result <= IDNO))
        result = 8;
    for (int i = 0; i < Options.size(); ++i) {
        if (Options[i].Value)
            *Options[i].Value = dlg.FChecks[i]->isChecked();
    }
    return result;
}

int ShowMsg(const QString &Text, unsigned Flags)
{
    return RunMessage(dkMessage, Text, Flags, {});
}

QString KvFormat(const QString &Fmt, const QVariantList &Args)
{
    QString out;
    int argIndex = 0;
    for (qsizetype i = 0; i < Fmt.size(); ++i) {
        const QChar c = Fmt[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < Fmt.size() && Fmt[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        QString spec;
        // An explicit argument index "n:".
        qsizetype k = j;
        while (k < Fmt.size() && Fmt[k].isDigit())
            ++k;
        if (k > j && k < Fmt.size() && Fmt[k] == QLatin1Char(':')) {
            argIndex = Fmt.mid(j, k - j).toInt();
            j = k + 1;
        }
        while (j < Fmt.size() && (Fmt[j].isDigit() || Fmt[j] == QLatin1Char('-') || Fmt[j] == QLatin1Char('.')))
            spec += Fmt[j++];
        if (j >= Fmt.size()) {
            out += Fmt.mid(i);
            break;
        }
        const QVariant arg = argIndex < Args.size() ? Args[argIndex] : QVariant();
        ++argIndex;
        out += ApplyFormatSpec(spec, Fmt[j], arg);
        i = j;
    }
    return out;
}

int ShowMsgFmt(const QString &Fmt, const QVariantList &Args, unsigned Flags)
{
    return ShowMsg(KvFormat(Fmt, Args), Flags);
}

int AskWithOptions(const QString &Text, unsigned Flags, const TkvOptionList &Options)
{
    return RunMessage(dkQuestion, Text, Flags, Options);
}

namespace {

// Digits and one period (the last one typed), as the program's numeric edit accepts them.
QString NumericFilter(const QString &text)
{
    QString out;
    bool period = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.prepend(c);
        else if (c == QLatin1Char('.') && !period) {
            period = true;
            out.prepend(c);
        }
    }
    return out;
}

} // namespace

bool InputBoxEx(const QString &Caption, const QString &Prompt, QString &Value,
                const TkvOptionList &Options, bool Numeric)
{
    const int maxLen = Numeric ? 9 : 255;
    if (Hook()) {
        TkvDialogRequest r;
        r.Kind = dkInput;
        r.Caption = Caption;
        r.Text = Prompt;
        r.Numeric = Numeric;
        r.Value = Numeric ? NumericFilter(Value).left(maxLen) : Value.left(maxLen);
        for (const auto &o : Options) {
            r.Options.append(o.Caption);
            r.Checked.append(o.Value && *o.Value);
        }
        if (Hook()(r) != IDOK)
            return false;
        Value = Numeric ? NumericFilter(r.Value).left(maxLen) : r.Value.left(maxLen);
        for (int i = 0; i < Options.size() && i < r.Checked.size(); ++i) {
            if (Options[i].Value)
                *Options[i].Value = r.Checked[i];
        }
        return true;
    }

    QDialog dlg;
    KvPlaceOver(&dlg, KvDialogParent());
    dlg.setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(Prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(maxLen);
    edit->setText(Numeric ? NumericFilter(Value) : Value);
    edit->selectAll();
    if (Numeric) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &t) {
            const QString f = NumericFilter(t);
            if (f != t)
                edit->setText(f);
        });
    }
    layout->addWidget(edit);
    QList<QCheckBox *> checks;
    for (int i = 0; i < Options.size(); ++i) {
        auto *box = new QCheckBox(Options[i].Caption, &dlg);
        box->setObjectName(QStringLiteral("Check%1").arg(i));
        box->setChecked(Options[i].Value && *Options[i].Value);
        layout->addWidget(box);
        checks.append(box);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), &dlg);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    const QSize ave = GetAveCharSize(dlg.font());
    dlg.setMinimumWidth(180 * ave.width() / 4);
    const TkvWaitCursor pointer(Qt::ArrowCursor);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Value = edit->text();
    for (int i = 0; i < Options.size(); ++i) {
        if (Options[i].Value)
            *Options[i].Value = checks[i]->isChecked();
    }
    return true;
}

namespace {

bool isDialogWindow(const QWidget *W)
{
    const Qt::WindowType type = W->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || W->windowModality() != Qt::NonModal;
}

// The windows of the program in the order they last had the focus, the latest last: the window
// manager brings a window to the front as it gives it the focus, so that among the windows that
// stay on top the latest of them stands in front.
QList<QPointer<QWindow>> &focusOrder()
{
    static QList<QPointer<QWindow>> order;
    return order;
}

void followFocus()
{
    static bool following = false;
    if (following || !qApp)
        return;
    following = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *Window) {
        QList<QPointer<QWindow>> &order = focusOrder();
        order.removeIf([Window](const QPointer<QWindow> &w) { return !w || w == Window; });
        if (Window)
            order.append(Window);
    });
}

// A shown window of the program other than W that stays on top, above which a dialog must open:
// the one in front (the active one when it is such a window, else the one that had the focus
// last). Null when there is none.
QWidget *otherWindowStayingOnTop(const QWidget *W)
{
    QWidget *found = nullptr;
    qsizetype latest = -1;
    for (QWidget *t : QApplication::topLevelWidgets()) {
        if (t == W || !t->isVisible() || t->isMinimized() || !(t->windowFlags() & Qt::WindowStaysOnTopHint))
            continue;
        const Qt::WindowType type = t->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        if (t->isActiveWindow())
            return t;
        const qsizetype at = t->windowHandle() ? focusOrder().indexOf(t->windowHandle()) : -1;
        if (!found || at > latest) {
            found = t;
            latest = at;
        }
    }
    return found;
}

// Marks a window that stays on top for the dialogs' sake only, not by its own make.
const char *const kRaisedForOnTop = "kvRaisedForOnTop";

// Makes W's native window belong to Owner's: the window manager keeps it above Owner and raises
// the two together.
void belongTo(QWidget *W, QWidget *Owner)
{
    QWindow *h = W->windowHandle();
    QWindow *belongs = Owner ? Owner->windowHandle() : nullptr;
    if (h && belongs && h->transientParent() != belongs)
        h->setTransientParent(belongs);
}

// Puts a dialog about to be shown above OnTop (a window of the program that stays on top), or
// lets it go back to its own place (OnTop null).
void raiseAbove(QWidget *W, QWidget *OnTop)
{
    const bool on = OnTop != nullptr;
    // The widget and its native window are told separately: the window exists already and is
    // about to be shown, which a change through the widget would hide again.
    Qt::WindowFlags flags = W->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    W->overrideWindowFlags(flags);
    W->setProperty(kRaisedForOnTop, on);
    QWindow *h = W->windowHandle();
    if (!h)
        return;
    h->setFlag(Qt::WindowStaysOnTopHint, on);
    // The window manager keeps a dialog above the window it belongs to; belonging to the main
    // window, it would stand among the main window's other windows, below one that stays on top.
    // A modal one belongs to the window in front that stays on top, whatever window asks: a click
    // on that window raises the dialog with it.
    QWidget *owner = W->parentWidget() ? W->parentWidget()->window() : nullptr;
    QWindow *belongs = owner ? owner->windowHandle() : nullptr;
    if (on && (!KvStaysOnTop(owner) || W->windowModality() != Qt::NonModal) && OnTop->windowHandle())
        belongs = OnTop->windowHandle();
    if (h->transientParent() != belongs)
        h->setTransientParent(belongs);
}

// The frame the window manager puts around W: the one it had when last shown, else a title bar
// and a border as wide as a window manager's usually are.
QMargins expectedFrame(const QWidget *W)
{
    if (W->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow *h = W->windowHandle()) {
        const QMargins m = h->frameMargins();
        if (!m.isNull())
            return m;
    }
    // Not mapped yet: the window manager frames it as it frames the program's other windows.
    for (const QWidget *t : QApplication::topLevelWidgets()) {
        const QWindow *h = t->windowHandle();
        if (t == W || !h || !t->isVisible() || (t->windowFlags() & Qt::FramelessWindowHint) || t->windowType() != W->windowType())
            continue;
        const QMargins m = h->frameMargins();
        if (!m.isNull())
            return m;
    }
    const int title = W->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, W);
    return QMargins(6, title + 6, 6, 8);
}

// Where W, its frame's top left at Corner and its size Size, stands wholly on the screen that
// holds its middle (the primary one when none does), frame included: the frame's top left and
// the window's size, smaller when the screen is.
QRect onScreen(const QWidget *W, const QMargins &Frame, QPoint Corner, QSize Size)
{
    const QMargins around(0, 0, Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
    QRect outer(Corner, Size.grownBy(around));
    QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(Corner, Size);
    const QRect area = screen->availableGeometry();
    if (outer.width() > area.width() || outer.height() > area.height()) {
        const QSize room = area.size().shrunkBy(Frame).expandedTo(W->minimumSize());
        Size = Size.boundedTo(room);
        outer.setSize(Size.grownBy(around));
    }
    QPoint to = outer.topLeft();
    to.setX(qMax(area.left(), qMin(to.x(), area.right() + 1 - outer.width())));
    to.setY(qMax(area.top(), qMin(to.y(), area.bottom() + 1 - outer.height())));
    return QRect(to, Size);
}

} // namespace

QWidget *KvDialogParent(QWidget *Fallback)
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return Fallback ? Fallback->window() : nullptr;
}

bool KvStaysOnTop(const QWidget *W)
{
    for (const QWidget *w = W ? W->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowFlags() & Qt::WindowStaysOnTopHint)
            return true;
    return false;
}

void KvPlaceOver(QWidget *Window, QWidget *Parent)
{
    if (!Window || !Parent)
        return;
    Parent = Parent->window();
    Qt::WindowFlags flags = Window->windowFlags();
    if (!(flags & Qt::Window))
        flags |= Qt::Dialog;
    if (KvStaysOnTop(Parent)) {
        flags |= Qt::WindowStaysOnTopHint;
    } else if (!(flags & Qt::WindowStaysOnTopHint) && otherWindowStayingOnTop(Window)) {
        // Above a window of the program that stays on top although the window asking does not
        // (decided again as the window is shown).
        flags |= Qt::WindowStaysOnTopHint;
        Window->setProperty(kRaisedForOnTop, true);
    }
    if (Window->parentWidget() != Parent || flags != Window->windowFlags())
        Window->setParent(Parent, flags);
}

void KvPlaceShownWindow(QWidget *Window)
{
    if (!Window || !Window->isWindow() || Window->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    const Qt::WindowType type = Window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return;
    followFocus();
    // A window the user sized opens at exactly the size stored for it, the main window at the size
    // the user gave it. Any other makes room for what it shows, settled before the window manager
    // maps it: a tool bar's fields in view, the window no smaller than its contents.
    const bool never = KvNeverFitted(Window);
    const bool stored = KvSizeStored(Window);
    if (!never && !stored) {
        KvGiveFieldsRoom(Window);
        if (QLayout *layout = Window->layout())
            layout->activate();
    }
    const bool dialog = isDialogWindow(Window);
    if (dialog) {
        const bool raised = Window->property(kRaisedForOnTop).toBool();
        const bool own = (Window->windowFlags() & Qt::WindowStaysOnTopHint) && !raised;
        QWidget *onTop = otherWindowStayingOnTop(Window);
        if (!own) {
            if (onTop || raised)
                raiseAbove(Window, onTop);
        } else if (onTop && Window->windowModality() != Qt::NonModal) {
            // A modal window that stays on top by its own make still belongs to the window in
            // front that stays on top: belonging to the window that asked (the main window), a
            // click on the window in front would raise that over it and leave it hidden, with
            // the focus, until a blind Escape.
            belongTo(Window, onTop);
        }
    }
    if (never)
        return;
    // Dialogs and windows that stay on top open wholly in the work area, and so does a window whose
    // size is the program's own choice; a window the user sized only where it would stand on no
    // screen (a screen gone since).
    const QMargins frame = expectedFrame(Window);
    const QPoint corner(frame.left(), frame.top());
    const bool fitted = dialog || (Window->windowFlags() & Qt::WindowStaysOnTopHint) || !stored;
    if (!fitted) {
        const QRect normal = (Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? Window->normalGeometry() : Window->geometry();
        if (!normal.isValid() || (Window->windowState() & Qt::WindowMinimized) || !Window->testAttribute(Qt::WA_Moved)
            || KvReachableOnScreen(QRect(normal.topLeft() - corner, normal.size().grownBy(frame))))
            return;
    }
    if (Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // The window manager keeps the place a window has when it maps it as the one to restore
        // it to: a window shown again maximized (closed so, then opened) would keep its maximized
        // size in the normal state. It is mapped at its normal place, wholly on the screen.
        const QRect normal = Window->normalGeometry();
        if (!normal.isValid())
            return;
        const QRect fit = onScreen(Window, frame, normal.topLeft() - corner, normal.size());
        const QRect place(fit.topLeft() + corner, fit.size());
        if (place != Window->geometry())
            Window->setGeometry(place);
        return;
    }
    if (Window->windowState() & Qt::WindowMinimized)
        return;
    // The frame stands around the window's area: its top left is the area's less the frame.
    const QRect area = Window->geometry();
    const QRect fit = onScreen(Window, frame, area.topLeft() - corner, area.size());
    if (fit.size() != area.size())
        Window->resize(fit.size());
    // Placed where the window manager keeps the frame whole in the work area: the window's area
    // goes inside the frame. (A window not mapped yet has no frame to Qt: its position is its
    // area's, and the frame would stand above the work area by its title bar.)
    // A plain window never placed, whole in the work area, is left where the window manager puts
    // it.
    const QPoint to = fit.topLeft() + corner;
    const bool placed = Window->testAttribute(Qt::WA_Moved) || dialog || (Window->windowFlags() & Qt::WindowStaysOnTopHint);
    if (to != area.topLeft() && (placed || fit.size() != area.size()))
        Window->move(to - (area.topLeft() - Window->pos()));
}

QSize GetAveCharSize(const QFont &Font)
{
    const QFontMetrics fm(Font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(fm.horizontalAdvance(sample) / 52, fm.height());
}
