#include "kvmemo.h"

#include "kvdbgrid.h"
#include "kvforms.h"
#include "kvgrid.h"

#include "kvevents.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The dynamic property of an editor that shows the user's settings (ApplyUserFonts) rather than
// settings of its own.
const char *const kFollowsUserSettings = "kvFollowsUserSettings";

TkvImageProvider g_ImageProvider;
QPointer<QMenu> g_PopupMenu;
QList<TkvUserFontsHandler> &fontHandlers()
{
    static QList<TkvUserFontsHandler> handlers;
    return handlers;
}

// The editor font of the settings; a family missing on this system gives the system's fixed font,
// so the text stays fixed-pitch.
QFont EditorFont(const TkvEditorOption &Option)
{
    QFont font(Option.FontName);
    if (!QFontDatabase::hasFamily(Option.FontName))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(Option.FontSize > 0 ? Option.FontSize : 12);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    return font;
}

bool isArrowOrPageKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The smallest height of the completion popup (a note beside its candidates adds its own).
constexpr int kCodeAssistLeastHeight = 100;

// Calls a function each time a widget is resized.
class TkvResizeWatch : public QObject {
public:
    TkvResizeWatch(QWidget *Watched, QObject *Parent, std::function<void()> Resized)
        : QObject(Parent), FResized(std::move(Resized))
    {
        Watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            FResized();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> FResized;
};

// A small corner handle with which the user resizes the completion popup.
class TkvGrip : public QWidget {
public:
    explicit TkvGrip(QWidget *target) : QWidget(target), FTarget(target)
    {
        setCursor(Qt::SizeFDiagCursor);
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        for (int i = 3; i < 12; i += 4)
            p.drawLine(i, 11, 11, i);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        FStart = e->globalPosition().toPoint();
        FSize = FTarget->size();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const QPoint d = e->globalPosition().toPoint() - FStart;
        FTarget->resize(qMax(FTarget->minimumWidth(), FSize.width() + d.x()),
                        qMax(FTarget->minimumHeight(), FSize.height() + d.y()));
    }

private:
    QWidget *FTarget;
    QPoint FStart;
    QSize FSize;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Macro list

PKeyMacroData TkvMacroList::Add(const QEvent *Message)
{
    if (Message->type() == QEvent::InputMethod) {
        const auto *im = static_cast<const QInputMethodEvent *>(Message);
        if (im->commitString().isEmpty())
            return nullptr; // composition in progress: only the committed text is typed
        ++FIMECharCount;
        auto *d = new TKeyMacroData;
        d->Msg = QEvent::InputMethod;
        d->KeyData = im->commitString();
        FItems.append(d);
        // Qt delivers a commit once (no duplicate character message follows it).
        FIMECharCount = 0;
        return d;
    }
    if (Message->type() == QEvent::Shortcut) {
        // A key that ran a command: recorded as the key press it was.
        const QKeySequence key = static_cast<const QShortcutEvent *>(Message)->key();
        if (key.count() != 1)
            return nullptr;
        const Qt::KeyboardModifiers mods = key[0].keyboardModifiers();
        auto *d = new TKeyMacroData;
        d->Msg = QEvent::KeyPress;
        d->CharCode = key[0].key();
        d->Shift = mods & Qt::ShiftModifier;
        d->Ctrl = mods & Qt::ControlModifier;
        d->Alt = mods & Qt::AltModifier;
        FItems.append(d);
        return d;
    }
    if (Message->type() != QEvent::KeyPress)
        return nullptr;
    const auto *k = static_cast<const QKeyEvent *>(Message);
    auto *d = new TKeyMacroData;
    d->Msg = QEvent::KeyPress;
    d->CharCode = k->key();
    d->KeyData = k->text();
    d->Shift = k->modifiers() & Qt::ShiftModifier;
    d->Ctrl = k->modifiers() & Qt::ControlModifier;
    d->Alt = k->modifiers() & Qt::AltModifier;
    FItems.append(d);
    return d;
}

void TkvMacroList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

TkvMacroList *EditorMacroList()
{
    static TkvMacroList list;
    return &list;
}

// ---------------------------------------------------------------------------------------------
// Lexer

void TkvSQLLexer::SetReserveWords(const QStringList &Words)
{
    QStringList lower;
    lower.reserve(Words.size());
    for (const QString &w : Words)
        lower.append(w.toLower());
    lower.removeDuplicates();
    FWords = lower.join(QLatin1Char(' ')).toUtf8();
}

const char *TkvSQLLexer::keywords(int set) const
{
    if (set == 1)
        return FWords.constData();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Ruler and line-end marks

namespace {
// The column scale above the text: a short tick per column, a longer one every five, a number
// every RulerSize columns, the caret's column filled.
class TkvMemoRuler : public QWidget {
public:
    explicit TkvMemoRuler(TkvMemo *memo) : QWidget(memo), FMemo(memo) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const int cw = FMemo->ColumnWidth();
        if (cw <= 0)
            return;
        const int dx = FMemo->viewport()->x() - x();
        int line = 0, index = 0;
        FMemo->getCursorPosition(&line, &index);
        const int caretCol = int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN,
                                                      FMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
        const int textLeft = dx + int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT)) + marginsWidth();
        p.setClipRect(QRect(textLeft, 0, width() - textLeft, height()));
        QFont f = font();
        f.setPixelSize(std::max(6, height() - 7));
        p.setFont(f);
        p.setPen(palette().color(QPalette::ButtonText));
        const int step = std::max(1, FMemo->RulerSize());
        // Column c lies cw pixels after column c - 1: the editor is asked where column 0 is once
        // per paint, not once per column (each question measures text).
        const int x0 = dx + FMemo->ColumnX(0);
        const int first = std::max(0, (textLeft - x0) / cw - 1);
        for (int c = first;; ++c) {
            const int x = x0 + c * cw;
            if (x > width())
                break;
            if (c == caretCol)
                p.fillRect(QRect(x, 1, cw, height() - 2), palette().color(QPalette::Highlight));
            const int len = c % step == 0 ? height() / 2 : (c % 5 == 0 ? height() / 3 : height() / 5);
            p.drawLine(x, height() - 1, x, height() - 1 - len);
            if (c % step == 0 && c > 0)
                p.drawText(QPoint(x + 2, f.pixelSize()), QString::number(c));
        }
        p.setClipping(false);
        p.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    int marginsWidth() const
    {
        int w = 0;
        for (int m = 0; m < 5; ++m)
            w += FMemo->marginWidth(m);
        return w;
    }
    TkvMemo *FMemo;
};

// The line-end marks in their own colour ("CRColor"), which Scintilla's own marks cannot take
// (they are drawn in the text colour), the end-of-file mark ("EOFColor") and the underline of the
// caret's line ("ULColor"), which Scintilla has not at all: drawn over the text by a layer of
// our own. The two colours Scintilla does not know are kept on the layer.
class TkvMemoEolMarks : public QWidget {
public:
    explicit TkvMemoEolMarks(TkvMemo *memo) : QWidget(memo->viewport()), FMemo(memo)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int lineHeight = std::max(1, int(FMemo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0)));
        const QColor ul = property("ulColor").value<QColor>();
        if (ul.isValid()) {
            const long caret = FMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            const int y = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret));
            p.setPen(QPen(ul, 1));
            p.drawLine(0, y + lineHeight - 1, width(), y + lineHeight - 1);
        }
        const QColor eof = property("eofColor").value<QColor>();
        if (eof.isValid()) {
            const long end = FMemo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            const int x = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, end)) + 2;
            const int y = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, end));
            if (y >= -lineHeight && y < height()) {
                p.setPen(eof);
                p.setFont(FMemo->font());
                p.drawText(QRect(x, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("[EOF]"));
            }
        }
        paintBlanks(p, lineHeight);
        const QColor c = FMemo->EolMarkColor();
        if (!c.isValid())
            return;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(c, 1.2));
        const int first = int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        const int visible = int(FMemo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)) + 1;
        const int last = FMemo->lines() - 1;
        const int w = std::max(6, FMemo->ColumnWidth());
        for (int v = first; v < first + visible; ++v) {
            const int line = int(FMemo->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, v));
            if (line >= last)
                break; // the last line has no line end
            const long pos = FMemo->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
            const int x = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos)) + 2;
            const int y = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos));
            // A bent arrow: down, then left.
            const qreal top = y + lineHeight * 0.25, bottom = y + lineHeight * 0.7;
            const qreal right = x + w * 0.8, left = x + w * 0.1;
            p.drawLine(QPointF(right, top), QPointF(right, bottom));
            p.drawLine(QPointF(right, bottom), QPointF(left, bottom));
            p.drawLine(QPointF(left, bottom), QPointF(left + w * 0.3, bottom - lineHeight * 0.15));
            p.drawLine(QPointF(left, bottom), QPointF(left + w * 0.3, bottom + lineHeight * 0.15));
        }
    }

private:
    // Half-width blanks as a dot in "SemiSpaceColor" and full-width blanks (U+3000) as a box in
    // "SpaceColor": Scintilla draws blanks only in the one colour it shares with the tabs, and
    // full-width blanks not at all. Only the visible lines are looked at.
    void paintBlanks(QPainter &p, int lineHeight)
    {
        const QColor semi = property("semiColor").value<QColor>();
        const QColor wide = property("wideColor").value<QColor>();
        if (!semi.isValid() && !wide.isValid())
            return;
        const int first = int(FMemo->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        const int visible = int(FMemo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)) + 1;
        for (int v = first; v < first + visible; ++v) {
            const int line = int(FMemo->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, v));
            if (line >= FMemo->lines())
                break;
            const QString text = FMemo->text(line);
            long pos = FMemo->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
            for (const QChar ch : text) {
                const bool isSemi = ch == QLatin1Char(' ') && semi.isValid();
                const bool isWide = ch.unicode() == 0x3000 && wide.isValid();
                const long next = pos + (ch.unicode() < 0x80 ? 1 : ch.unicode() < 0x800 ? 2 : ch.isSurrogate() ? 2 : 3);
                if (isSemi || isWide) {
                    const int x1 = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos));
                    const int x2 = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next));
                    const int y = int(FMemo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos));
                    if (isSemi) {
                        const int cx = (x1 + x2) / 2, cy = y + lineHeight / 2;
                        p.fillRect(QRect(cx - 1, cy - 1, 2, 2), semi);
                    } else {
                        p.setPen(QPen(wide, 1));
                        p.drawRect(QRect(x1 + 1, y + 2, std::max(2, x2 - x1 - 3), std::max(2, lineHeight - 5)));
                    }
                }
                pos = next;
            }
        }
    }

    TkvMemo *FMemo;
};
} // namespace

int TkvMemo::ColumnWidth() const
{
    return int(const_cast<TkvMemo *>(this)->SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "0"));
}

int TkvMemo::ColumnX(int Column) const
{
    auto *self = const_cast<TkvMemo *>(this);
    // Column 0 of any line lies where the first line's start is drawn.
    const long start = self->SendScintilla(SCI_POSITIONFROMLINE, self->SendScintilla(SCI_GETFIRSTVISIBLELINE));
    return int(self->SendScintilla(SCI_POINTXFROMPOSITION, 0, start)) + Column * ColumnWidth();
}

void TkvMemo::placeRuler()
{
    const int h = FRuler ? QFontMetrics(font()).height() + 4 : 0;
    setViewportMargins(0, h, 0, 0);
    if (FRuler) {
        const QRect vp = viewport()->geometry();
        FRuler->setGeometry(vp.left(), vp.top() - h, vp.width(), h);
        FRuler->update();
    }
    if (FEolMarks) {
        FEolMarks->setGeometry(viewport()->rect());
        FEolMarks->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Editor

namespace {

// The completion list whose key is being mirrored into its editor just now.
const TkvCodeAssist *g_Forwarding = nullptr;

// Whether Key (a key with its modifiers, as QsciCommand keeps it) can be a command's key in an
// editor: a key with Ctrl, Alt or Meta, or a function key. A plain key (Del, the object
// commands' key) always edits the text.
bool isCommandKind(int Key)
{
    const QKeyCombination k = QKeyCombination::fromCombined(Key);
    const bool function = k.key() >= Qt::Key_F1 && k.key() <= Qt::Key_F35;
    return Key != 0 && (function || (k.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
}

// Whether Key is the shortcut of one of the program's commands (ShortcutList).
bool isProgramShortcut(int Key)
{
    if (!isCommandKind(Key))
        return false;
    for (const TkvShortcut &s : std::as_const(ShortcutList))
        if (s.Key.count() == 1 && s.Key[0].toCombined() == Key)
            return true;
    return false;
}

// Whether Key is the key of a command of the program or of a window the editor sits in (the SQL
// window's 履歴, say).
bool isCommandKey(const QWidget *Editor, int Key)
{
    if (!isCommandKind(Key))
        return false;
    if (isProgramShortcut(Key))
        return true;
    const QKeySequence key(Key);
    for (const QWidget *p = Editor->parentWidget(); p; p = p->parentWidget()) {
        QList<QAction *> actions = p->actions();
        actions += p->findChildren<QAction *>(Qt::FindDirectChildrenOnly);
        for (const QAction *a : std::as_const(actions))
            if (a->shortcuts().contains(key))
                return true;
        if (p->isWindow())
            break;
    }
    return false;
}

// The plain editing commands, whose keys the program's commands of the same keys share: their
// bindings stay.
bool isPlainEditing(const QsciCommand *c)
{
    switch (c->command()) {
    case QsciCommand::Undo:
    case QsciCommand::Redo:
    case QsciCommand::SelectionCut:
    case QsciCommand::SelectionCopy:
    case QsciCommand::Paste:
    case QsciCommand::SelectAll:
        return true;
    default:
        return false;
    }
}

// Keys that run a command never reach the editor: the shortcut machinery hands them to the
// command's action first. While a macro records, this filter sees each such key on its way to
// the command and records it for the editor that has the focus, so that the recording holds
// every key the user pressed there in its order. Alt keys (menu letters, button letters) are not
// recorded, as they are not in the editor either.
class TkvCommandKeyRecorder : public QObject {
public:
    static void Watch(bool On)
    {
        static TkvCommandKeyRecorder recorder;
        if (On)
            qApp->installEventFilter(&recorder);
        else if (qApp)
            qApp->removeEventFilter(&recorder);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Shortcut || !(qobject_cast<QAction *>(o) || qobject_cast<QShortcut *>(o)))
            return false;
        const QKeySequence key = static_cast<QShortcutEvent *>(e)->key();
        if (key.count() != 1 || (key[0].keyboardModifiers() & Qt::AltModifier))
            return false;
        auto *m = qobject_cast<TkvMemo *>(QApplication::focusWidget());
        if (m && m->MacroList() && m->MacroList()->Status() == msRecording)
            m->MacroList()->Add(e);
        return false;
    }
};

} // namespace

// Qt's entry to its shortcut machinery for a key that does not come from the keyboard (its test
// library presses keys through it): the shortcut that matches runs, exactly as for a typed key,
// and the result says whether one did.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

void TkvMemo::RemoveClashingBindings()
{
    for (QsciCommand *c : standardCommands()->commands()) {
        if (isPlainEditing(c))
            continue;
        if (isProgramShortcut(c->key()))
            c->setKey(0);
        if (isProgramShortcut(c->alternateKey()))
            c->setAlternateKey(0);
    }
}

bool TkvMemo::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // A key the program gives one of its commands is left to that command: the editor does
        // not claim it, and its own binding of the key goes (a disabled command then does
        // nothing, the editor neither).
        auto *k = static_cast<QKeyEvent *>(e);
        const int key = QKeyCombination(k->modifiers() & ~Qt::KeypadModifier, Qt::Key(k->key())).toCombined();
        if (isCommandKey(this, key)) {
            for (QsciCommand *c : standardCommands()->commands()) {
                if (isPlainEditing(c))
                    continue;
                if (c->key() == key)
                    c->setKey(0);
                if (c->alternateKey() == key)
                    c->setAlternateKey(0);
            }
            e->ignore();
            return true;
        }
    }
    return QsciScintilla::event(e);
}

TkvMemo::TkvMemo(QWidget *AOwner) : QsciScintilla(AOwner)
{
    RemoveClashingBindings();
    setUtf8(true);
    setEolMode(EolUnix);
    FLexer = new TkvSQLLexer(this);
    FReserveWords = ReserveWordList;
    FLexer->SetReserveWords(FReserveWords);
    setLexer(FLexer);
    // Box selections are drawn with Alt and the mouse; the box mode of the edit menu adds Alt.
    SendScintilla(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_ALT);
    watchTextChanges();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CloseCodeAssist(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { CloseCodeAssist(); });
    // The ruler and the line-end marks follow the repaints of the text that move what they show
    // (scrolling, typing, caret moves).
    connect(this, &QsciScintillaBase::SCN_PAINTED, this, &TkvMemo::updateOverlays);
}

TkvMemo::~TkvMemo()
{
    if (FMacroList) {
        if (FMacroList->FStatus == msRecording)
            EndRec();
        else if (FMacroList->FStatus == msRunning)
            CancelExec();
    }
    // The popup belongs to the owner window, which may be going already.
    if (CodeAssist && FPopup)
        delete FPopup.data();
    CodeAssist = nullptr;
}

void TkvMemo::fitLineNumbers()
{
    if (FLineNumberDigits < 0)
        return;
    // At least five columns, and one to spare beside the widest number, so that the bar widens
    // before a number is cut (577358 needs six and a margin).
    int digits = 1;
    for (int n = lines(); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, 5) + 1;
    if (digits == FLineNumberDigits)
        return;
    FLineNumberDigits = digits;
    setMarginWidth(0, QString(digits, QLatin1Char('9')));
}

QWidget *TkvMemo::CodeAssistOwner() const
{
    if (FOwner)
        return FOwner;
    // The child window the editor sits in (inside the work area its top-level window is the
    // main window), else the top-level window.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<TkvForm *>(w))
            return w;
    return window();
}

void TkvMemo::ApplyEditorOption(const TkvEditorOption &Option, const QStringList &ReserveWords)
{
    auto color = [](int c, const QColor &fallback) {
        const QColor q = KvColorFromTColor(c);
        return q.isValid() ? q : fallback;
    };
    const QFont font = EditorFont(Option);
    const QColor fore = color(Option.FontColor, palette().color(QPalette::Text));
    const QColor back = color(Option.Color, palette().color(QPalette::Base));

    // Settings of the editor's own (a log, a compact field) until ApplyUserFonts says otherwise.
    setProperty(kFollowsUserSettings, false);
    FReserveWords = ReserveWords;
    FLexer->SetReserveWords(ReserveWords);
    FLexer->setDefaultFont(font);
    FLexer->setFont(font);
    FLexer->setDefaultColor(fore);
    FLexer->setColor(fore);
    FLexer->setDefaultPaper(back);
    FLexer->setPaper(back);
    const int commentStyles[] = {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc,
                                 QsciLexerSQL::CommentLineHash, QsciLexerSQL::CommentDocKeyword,
                                 QsciLexerSQL::CommentDocKeywordError, QsciLexerSQL::PlusComment};
    for (int s : commentStyles) {
        FLexer->setColor(color(Option.CommentColor, fore), s);
        FLexer->setPaper(color(Option.CommentBkColor, back), s);
    }
    for (int s : {int(QsciLexerSQL::SingleQuotedString), int(QsciLexerSQL::QuotedIdentifier)}) {
        FLexer->setColor(color(Option.ConstColor, fore), s);
        FLexer->setPaper(color(Option.ConstBkColor, back), s);
    }
    // Double-quoted names are identifiers in SQL, drawn as plain text.
    FLexer->setColor(fore, QsciLexerSQL::DoubleQuotedString);
    FLexer->setColor(color(Option.ReserveColor, fore), QsciLexerSQL::Keyword);
    FLexer->setPaper(color(Option.ReserveBkColor, back), QsciLexerSQL::Keyword);
    for (int s : {int(QsciLexerSQL::Number), int(QsciLexerSQL::Operator), int(QsciLexerSQL::Identifier)})
        FLexer->setColor(fore, s);
    setLexer(FLexer);

    setCaretForegroundColor(fore);
    setAutoIndent(Option.AutoIndent);
    setBackspaceUnindents(Option.BackSpaceUnIndent);
    setTabIndents(Option.TabIndent);
    setIndentationsUseTabs(!Option.SoftTab);
    setTabWidth(Option.TabSize > 0 ? Option.TabSize : 8);
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS,
                  Option.FreeCaret ? SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE : SCVS_RECTANGULARSELECTION);
    FNextLine = Option.NextLine;
    FSelMove = Option.SelMove;

    // Line-number bar: button-face background, as wide as the largest line number needs in the
    // bar's own font (measured once that font is set).
    setMarginLineNumbers(0, Option.ShowRecNo);
    setMarginsFont(font);
    setMarginsBackgroundColor(color(clBtnFace, palette().color(QPalette::Button)));
    FLineNumberDigits = Option.ShowRecNo ? 0 : -1;
    if (Option.ShowRecNo)
        fitLineNumbers();
    else
        setMarginWidth(0, 0);
    setMarginWidth(1, 0);
    setMarginWidth(2, 0);

    // Marks: line ends, tabs and blanks are shown when their colour is set. Line ends, the end
    // of the text and the caret line's underline are drawn by an overlay of our own.
    FEolColor = KvColorFromTColor(Option.CRColor);
    const QColor eofColor = KvColorFromTColor(Option.EOFColor);
    const QColor ulColor = KvColorFromTColor(Option.ULColor);
    setEolVisibility(false);
    const QColor tab = KvColorFromTColor(Option.TABColor);
    const QColor blank = KvColorFromTColor(Option.SemiSpaceColor);
    const QColor wide = KvColorFromTColor(Option.SpaceColor);
    const bool marks = FEolColor.isValid() || eofColor.isValid() || ulColor.isValid() || blank.isValid() ||
                       wide.isValid();
    if (marks && !FEolMarks) {
        FEolMarks = new TkvMemoEolMarks(this);
        FEolMarks->setGeometry(viewport()->rect());
        FEolMarks->show();
    } else if (!marks && FEolMarks) {
        delete FEolMarks;
        FEolMarks = nullptr;
    }
    if (FEolMarks) {
        FEolMarks->setProperty("eofColor", eofColor);
        FEolMarks->setProperty("ulColor", ulColor);
        FEolMarks->setProperty("semiColor", blank);
        FEolMarks->setProperty("wideColor", wide);
        FEolMarks->update();
    }
    FOverlayKey.clear(); // new marks or colours: the next repaint updates them
    // The ruler above the text.
    FRulerSize = Option.RulerSize > 0 ? Option.RulerSize : 10;
    if (Option.ShowRuler && !FRuler) {
        FRuler = new TkvMemoRuler(this);
        FRuler->show();
    } else if (!Option.ShowRuler && FRuler) {
        delete FRuler;
        FRuler = nullptr;
    }
    if (FRuler)
        FRuler->setFont(font);
    placeRuler();
    // Tabs are marked by Scintilla in their colour; the blanks' dots get no size there, since
    // the half- and full-width blanks are drawn by the layer above in colours of their own.
    if (tab.isValid()) {
        setWhitespaceVisibility(WsVisible);
        setWhitespaceForegroundColor(tab);
        setWhitespaceSize(0);
    } else {
        setWhitespaceVisibility(WsInvisible);
    }
    const QColor searchBk = KvColorFromTColor(Option.SearchBkColor);
    if (searchBk.isValid())
        setSelectionBackgroundColor(searchBk);
    else
        resetSelectionBackgroundColor();
    const QColor searchFg = KvColorFromTColor(Option.SearchColor);
    if (searchFg.isValid())
        setSelectionForegroundColor(searchFg);
    else
        resetSelectionForegroundColor();
}

void TkvMemo::SendCodeAssistRequest()
{
    QWidget *owner = CodeAssistOwner();
    if (!owner)
        return;
    const QPoint p = CaretPixelPos();
    KvSendMessage(owner, KV_WM_CODEASSIST, p.x(), p.y());
}

QPoint TkvMemo::CaretPixelPos() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos));
    return QPoint(x, y);
}

bool TkvMemo::IsDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral(" ()%;.,+-<>{}[]\"'\r\n\t");
    return delimiters.contains(c);
}

QString TkvMemo::CodeAssistTokenOf(const QString &Row, int P)
{
    if (Row.isEmpty() || P < 1 || P > Row.size())
        return QString();
    QString L = Row;
    // 1-based reading; outside the row reads as the character 0, which is no delimiter, and
    // position 0 reads as a delimiter (the start of the row).
    auto at = [&L](int i) -> QChar {
        if (i < 1)
            return QLatin1Char(' ');
        if (i > L.size())
            return QChar(0);
        return L[i - 1];
    };
    if (at(P) == QLatin1Char('.') && (P == 1 || at(P - 1).unicode() <= 32))
        return QStringLiteral(".");
    if (L.toLower().contains(QLatin1String("csv")) && P > 1 &&
        (at(P - 1) == QLatin1Char('"') || at(P - 1) == QLatin1Char('\'') || at(P - 1) == QLatin1Char('.')) &&
        at(P) == QLatin1Char('.'))
        return QStringLiteral(".");
    const QChar quote = QLatin1Char('"');
    auto otherDelimiter = [&](int i) { return at(i) != QLatin1Char('.') && IsDelimiter(at(i)); };
    // The opening quote of the quoted identifier whose closing quote is at End (doubled quotes
    // inside it read backwards as pairs); 0 when there is none.
    auto openingQuote = [&](int End) {
        for (int i = End - 1; i >= 1; --i) {
            if (at(i) != quote)
                continue;
            if (at(i - 1) != quote)
                return i;
            --i;
        }
        return 0;
    };
    int j, E;
    if (at(P) != QLatin1Char('.')) {
        if (IsDelimiter(at(P)))
            return QString();
        j = E = P;
    } else {
        j = E = P - 1;
    }
    QString token;
    if (at(j) == quote && j == E && at(P) == QLatin1Char('.')) {
        // A quoted name before the period stays as written, quotes and all: it may hold blanks,
        // periods and quotes of its own.
        j = openingQuote(E);
        if (j < 1)
            return QString();
        token = L.mid(j - 1, P - j + 1);
    } else {
        if (IsDelimiter(at(j)) && IsDelimiter(at(j - 1)))
            return QString();
        while (j > 1 && !otherDelimiter(j - 1))
            --j;
        for (int i = j; i <= E + 1 && i <= L.size(); ++i) {
            if (otherDelimiter(i))
                break;
            if (i >= 1)
                token += L[i - 1];
        }
    }
    // Qualifiers in front: quoted names as written, others up to the next delimiter.
    while (j > 1) {
        if (at(j) == QLatin1Char('.') && at(j - 1) == quote) {
            const int open = openingQuote(j - 1);
            if (open < 1)
                break;
            token.prepend(L.mid(open - 1, j - open));
            j = open;
        } else if (at(j) == quote && at(j - 1) == QLatin1Char('.')) {
            int from = j - 1;
            while (from > 1 && !otherDelimiter(from - 1))
                --from;
            token.prepend(L.mid(from - 1, j - from));
            j = from;
        } else {
            break;
        }
    }
    return token;
}

QString TkvMemo::GetCodeAssistToken()
{
    int row, col;
    getCursorPosition(&row, &col);
    if (lines() == 0 || row < 0)
        return QString();
    QString L = text(row);
    while (L.endsWith(QLatin1Char('\n')) || L.endsWith(QLatin1Char('\r')))
        L.chop(1);
    return CodeAssistTokenOf(L, col);
}

void TkvMemo::SelectWordAtCaret()
{
    int row, col;
    getCursorPosition(&row, &col);
    if (lines() == 0 || row < 0)
        return;
    QString L = text(row);
    while (L.endsWith(QLatin1Char('\n')) || L.endsWith(QLatin1Char('\r')))
        L.chop(1);
    const int k = col; // characters before the caret
    if (k < 1 || L.isEmpty() || k > L.size())
        return;
    if (IsDelimiter(L[k - 1]))
        return;
    int start = k; // 1-based
    while (start > 1 && !IsDelimiter(L[start - 2]))
        --start;
    int count = 0;
    while (start - 1 + count < L.size() && !IsDelimiter(L[start - 1 + count]))
        ++count;
    setSelection(row, start - 1, row, start - 1 + count);
}

void TkvMemo::CloseCodeAssist()
{
    if (!CodeAssist)
        return;
    TkvCodeAssist *popup = CodeAssist;
    CodeAssist = nullptr;
    CASize.Width = popup->width();
    CASize.Height = popup->height();
    CASize.ColumnWidth = {popup->columnWidth(0), popup->columnWidth(1)};
    popup->setEnabled(false);
    popup->hide();
    // The popup may be inside its own key handler: it goes when control returns to the loop.
    popup->deleteLater();
    setFocus();
}

int TkvMemo::CharOffsetToPos(int Offset) const
{
    if (Offset <= 0)
        return 0;
    const long pos = SendScintilla(SCI_POSITIONRELATIVE, 0UL, long(Offset));
    if (pos == 0) // beyond the end
        return int(SendScintilla(SCI_GETLENGTH));
    return int(pos);
}

int TkvMemo::PosToCharOffset(int Pos) const
{
    return int(SendScintilla(SCI_COUNTCHARACTERS, 0UL, long(Pos)));
}

void TkvMemo::MultiLineSelect(int SP, int EP)
{
    SendScintilla(SCI_CLEARSELECTIONS);
    SendScintilla(SCI_SETSEL, long(CharOffsetToPos(SP)), long(CharOffsetToPos(EP)));
}

void TkvMemo::TLineSelect::MultiLineSelect(int FirstLine, int LastLine)
{
    const int last = qMin(LastLine, FMemo->lines() - 1);
    const int first = qMax(0, FirstLine);
    if (last < first)
        return;
    FMemo->setSelection(first, 0, last, FMemo->text(last).size());
}

void TkvMemo::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TkvMemo::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

void TkvMemo::Jump(int Line)
{
    setFocus();
    const int count = lines();
    // The user's number may lie outside the text: the nearest row is shown instead of failing.
    Line = qBound(1, Line, qMax(1, count));
    for (int row : {Line + 9, Line - 11}) {
        if (row >= 0 && row < count) {
            setCursorPosition(row, 0);
            ensureCursorVisible();
        }
    }
    setCursorPosition(Line - 1, 0);
    ensureCursorVisible();
}

void TkvMemo::SetSelIndex(int StartRow, int SelIndex)
{
    setCursorPosition(StartRow, SelIndex);
}

void TkvMemo::replaceSelectedCase(bool Upper)
{
    if (isReadOnly() || !hasSelectedText() || lines() == 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int l1, i1, l2, i2;
    getSelection(&l1, &i1, &l2, &i2);
    const QString s = selectedText();
    replaceSelectedText(Upper ? s.toUpper() : s.toLower());
    setSelection(l1, i1, l2, i2);
    ensureCursorVisible();
    QGuiApplication::restoreOverrideCursor();
}

void TkvMemo::SelUpperCase()
{
    replaceSelectedCase(true);
}

void TkvMemo::SelLowerCase()
{
    replaceSelectedCase(false);
}

void TkvMemo::BeginRec()
{
    if (!FMacroList || FMacroList->FStatus == msRecording || FMacroList->FStatus == msRunning)
        return;
    FMacroList->Clear();
    FMacroList->FStatus = msRecording;
    TkvCommandKeyRecorder::Watch(true);
}

void TkvMemo::EndRec()
{
    if (FMacroList && FMacroList->FStatus == msRecording) {
        FMacroList->FStatus = msWaiting;
        TkvCommandKeyRecorder::Watch(false);
    }
}

void TkvMemo::CancelRec()
{
    if (!FMacroList || FMacroList->FStatus != msRecording)
        return;
    EndRec();
    FMacroList->Clear();
    FMacroList->FStatus = msNone;
}

void TkvMemo::Execute()
{
    if (!FMacroList || FMacroList->FStatus != msWaiting || FMacroList->Count() == 0)
        return;
    TkvMacroList *list = FMacroList;
    list->FStatus = msRunning;
    QPointer<TkvMemo> self(this);
    try {
        // The recording may be cleared while it plays (a new recording started from a replayed
        // key): play a copy.
        QList<TKeyMacroData> items;
        for (int i = 0; i < list->Count(); ++i)
            items.append(list->Item(i));
        for (const TKeyMacroData &d : items) {
            if (!self)
                break;
            if (d.Msg == QEvent::InputMethod) {
                QInputMethodEvent im;
                im.setCommitString(d.KeyData);
                QCoreApplication::sendEvent(this, &im);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            } else {
                Qt::KeyboardModifiers mods;
                if (d.Shift)
                    mods |= Qt::ShiftModifier;
                if (d.Ctrl)
                    mods |= Qt::ControlModifier;
                if (d.Alt)
                    mods |= Qt::AltModifier;
                QKeyEvent press(QEvent::KeyPress, d.CharCode, mods, d.KeyData);
                // The key goes where it went when it was recorded: to the completion popup when
                // one is open, else to the editor. A key that may run a command passes the
                // shortcuts first, as a typed key does: the command it ran then runs again.
                QWidget *target = self->CodeAssist ? static_cast<QWidget *>(self->CodeAssist) : self.data();
                const int combined = QKeyCombination(mods, Qt::Key(d.CharCode)).toCombined();
                if (isCommandKind(combined) &&
                    qt_sendShortcutOverrideEvent(target, 0, d.CharCode, mods, d.KeyData, false, 1)) {
                    if (!self || list->FStatus != msRunning)
                        break;
                    continue;
                }
                QCoreApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, d.CharCode, mods, d.KeyData);
                QCoreApplication::sendEvent(target, &release);
            }
            if (list->FStatus != msRunning)
                break;
        }
    } catch (...) {
        list->FStatus = msWaiting;
        throw;
    }
    list->FStatus = msWaiting;
}

void TkvMemo::CancelExec()
{
    if (FMacroList && FMacroList->FStatus == msRunning)
        FMacroList->FStatus = msWaiting;
}

void TkvMemo::WMUndo(int WParam)
{
    if (isReadOnly())
        return;
    if (WParam == 1)
        redo();
    else
        undo();
}

void TkvMemo::SetSelectionMode(TkvSelectionMode Mode)
{
    FSelectionMode = Mode;
}

int TkvMemo::SelStart() const
{
    return PosToCharOffset(int(SendScintilla(SCI_GETSELECTIONSTART)));
}

int TkvMemo::SelLength() const
{
    return PosToCharOffset(int(SendScintilla(SCI_GETSELECTIONEND))) - SelStart();
}

int TkvMemo::CaretRow() const
{
    int row, col;
    getCursorPosition(&row, &col);
    return row;
}

int TkvMemo::CaretCol() const
{
    int row, col;
    getCursorPosition(&row, &col);
    return col;
}

bool TkvMemo::Search(const QString &Text, bool Down, bool MatchCase)
{
    if (Text.isEmpty())
        return false;
    const QByteArray needle = Text.toUtf8();
    const long length = SendScintilla(SCI_GETLENGTH);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    SendScintilla(SCI_SETSEARCHFLAGS, MatchCase ? SCFIND_MATCHCASE : 0);
    if (Down)
        SendScintilla(SCI_SETTARGETRANGE, selEnd, length);
    else
        SendScintilla(SCI_SETTARGETRANGE, selStart, 0L);
    const long found = SendScintilla(SCI_SEARCHINTARGET, needle.size(), needle.constData());
    if (found < 0)
        return false;
    const long end = SendScintilla(SCI_GETTARGETEND);
    SendScintilla(SCI_SETSEL, found, end);
    ensureCursorVisible();
    return true;
}

void TkvMemo::SelTabIndent()
{
    int l1, i1, l2, i2;
    getSelection(&l1, &i1, &l2, &i2);
    if (l1 < 0)
        return;
    if (l2 > l1 && i2 == 0)
        --l2; // a selection ending at a line start leaves that line alone
    beginUndoAction();
    for (int l = l1; l <= l2; ++l)
        indent(l);
    endUndoAction();
}

void TkvMemo::SelTabUnIndent()
{
    int l1, i1, l2, i2;
    getSelection(&l1, &i1, &l2, &i2);
    if (l1 < 0)
        return;
    if (l2 > l1 && i2 == 0)
        --l2;
    beginUndoAction();
    for (int l = l1; l <= l2; ++l)
        unindent(l);
    endUndoAction();
}

void TkvMemo::SelCommentOut()
{
    int l1, i1, l2, i2;
    getSelection(&l1, &i1, &l2, &i2);
    if (l1 < 0) {
        l1 = l2 = CaretRow();
    } else if (l2 > l1 && i2 == 0) {
        --l2;
    }
    const QString mark = QStringLiteral("--");
    bool all = true;
    for (int l = l1; l <= l2; ++l)
        if (!text(l).startsWith(mark))
            all = false;
    beginUndoAction();
    for (int l = l1; l <= l2; ++l) {
        if (all) {
            setSelection(l, 0, l, mark.size());
            removeSelectedText();
        } else {
            insertAt(mark, l, 0);
        }
    }
    endUndoAction();
    setSelection(l1, 0, l2, text(l2).size() - (text(l2).endsWith(QLatin1Char('\n')) ? 1 : 0));
}

// True when the key is Left or Right (alone or with Shift) that would carry the caret over a
// line end while the editor keeps the caret on its line: Right at the end of a line (unless the
// caret may go on into the blank space past it), Left at the start of one.
bool TkvMemo::KeepsLineForArrow(const QKeyEvent *e)
{
    if (FNextLine || (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right))
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    // Without Shift a selection first collapses to its edge; the editor does that itself.
    if (mods == Qt::NoModifier && SendScintilla(SCI_GETSELECTIONEMPTY) == 0)
        return false;
    const long main = SendScintilla(SCI_GETMAINSELECTION);
    if (SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, main) > 0)
        return false;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, pos);
    if (e->key() == Qt::Key_Right) {
        if (SendScintilla(SCI_GETVIRTUALSPACEOPTIONS) & SCVS_USERACCESSIBLE)
            return false; // the caret goes on past the end (free caret)
        return pos == SendScintilla(SCI_GETLINEENDPOSITION, line) && line + 1 < SendScintilla(SCI_GETLINECOUNT);
    }
    return line > 0 && pos == SendScintilla(SCI_POSITIONFROMLINE, line);
}

void TkvMemo::keyPressEvent(QKeyEvent *e)
{
    // A key that reaches the editor past its open completion list (typed while the list's first
    // look-up ran, and given to the editor after it) ends the list: the text goes on as typed.
    if (CodeAssist && g_Forwarding != CodeAssist)
        CloseCodeAssist();
    if (FMacroList && FMacroList->FStatus == msRecording)
        FMacroList->Add(e);
    // A paste changes nothing in a read-only editor, its selection neither (the edit menu's
    // paste is off there).
    if (isReadOnly() && e->matches(QKeySequence::Paste)) {
        e->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // In a dialog Escape is the dialog's: it cancels, as in every dialog; the editor's own use of
    // the key (ending a selection mode) would leave the user no key out of the window.
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && qobject_cast<QDialog *>(window())) {
        e->ignore();
        return;
    }
    // Tab types a tab here, so Ctrl+Tab (Ctrl+Shift+Tab back) moves the focus on, as in any
    // multi-line editor.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (mods & Qt::ControlModifier) &&
        !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        const bool back = e->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F6) {
        SendCodeAssistRequest();
        return;
    }
    if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier)) {
        if (!isReadOnly())
            SendCodeAssistRequest();
        return;
    }
    if (KeepsLineForArrow(e))
        return;
    if (FSelectionMode == smBox && (e->modifiers() & Qt::ShiftModifier) && isArrowOrPageKey(e->key()) &&
        !(e->modifiers() & Qt::AltModifier)) {
        // In box mode the selection keys draw a rectangle: the caret moves as without Shift and
        // the rectangle spans from the anchor to it.
        const bool rect = SendScintilla(SCI_SELECTIONISRECTANGLE);
        const long anchor = rect ? SendScintilla(SCI_GETRECTANGULARSELECTIONANCHOR) : SendScintilla(SCI_GETANCHOR);
        const long caret = rect ? SendScintilla(SCI_GETRECTANGULARSELECTIONCARET) : SendScintilla(SCI_GETCURRENTPOS);
        SendScintilla(SCI_SETEMPTYSELECTION, caret);
        SendScintilla(SCI_CHOOSECARETX);
        QKeyEvent move(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, QString(), e->isAutoRepeat());
        QsciScintilla::keyPressEvent(&move);
        const long to = SendScintilla(SCI_GETCURRENTPOS);
        SendScintilla(SCI_SETRECTANGULARSELECTIONANCHOR, anchor);
        SendScintilla(SCI_SETRECTANGULARSELECTIONCARET, to);
        return;
    }
    QsciScintilla::keyPressEvent(e);
    FlushTextChange();
    if (e->text() == QLatin1String(".") && !isReadOnly())
        SendCodeAssistRequest();
}

void TkvMemo::inputMethodEvent(QInputMethodEvent *e)
{
    if (FMacroList && FMacroList->FStatus == msRecording)
        FMacroList->Add(e);
    QsciScintilla::inputMethodEvent(e);
    FlushTextChange();
}

void TkvMemo::mousePressEvent(QMouseEvent *e)
{
    CloseCodeAssist();
    if (!FSelMove && e->button() == Qt::LeftButton && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        SendScintilla(SCI_GETSELECTIONEMPTY) == 0) {
        // Selected text is not dragged: a press inside the selection drops it and places the
        // caret at the point, as a press anywhere else does.
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, long(e->position().x()), long(e->position().y()));
        const long n = SendScintilla(SCI_GETSELECTIONS);
        for (long i = 0; i < n; ++i) {
            if (pos >= SendScintilla(SCI_GETSELECTIONNSTART, i) && pos <= SendScintilla(SCI_GETSELECTIONNEND, i)) {
                SendScintilla(SCI_SETEMPTYSELECTION, pos);
                break;
            }
        }
    }
    if (FSelectionMode == smBox && e->button() == Qt::LeftButton) {
        QMouseEvent box(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                        e->modifiers() | Qt::AltModifier);
        QsciScintilla::mousePressEvent(&box);
        return;
    }
    QsciScintilla::mousePressEvent(e);
}

void TkvMemo::mouseMoveEvent(QMouseEvent *e)
{
    if (FSelectionMode == smBox && (e->buttons() & Qt::LeftButton)) {
        QMouseEvent box(e->type(), e->position(), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                        e->modifiers() | Qt::AltModifier);
        QsciScintilla::mouseMoveEvent(&box);
        return;
    }
    QsciScintilla::mouseMoveEvent(e);
}

void TkvMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton)
        CloseCodeAssist();
    QsciScintilla::mouseReleaseEvent(e); // the middle button pastes the selection
    FlushTextChange();
}

void TkvMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, long(e->position().x()), long(e->position().y()));
    if (pos < 0)
        return; // no character under the point
    SendScintilla(SCI_SETEMPTYSELECTION, pos);
    SelectWordAtCaret();
}

void TkvMemo::wheelEvent(QWheelEvent *e)
{
    CloseCodeAssist();
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0) {
        setFirstVisibleLine(qMax(0, firstVisibleLine() - notches));
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

void TkvMemo::focusOutEvent(QFocusEvent *e)
{
    QWidget *to = QApplication::focusWidget();
    if (CodeAssist && !(to && (to == CodeAssist || CodeAssist->isAncestorOf(to))))
        CloseCodeAssist();
    QsciScintilla::focusOutEvent(e);
}

void TkvMemo::resizeEvent(QResizeEvent *e)
{
    CloseCodeAssist();
    QsciScintilla::resizeEvent(e);
    placeRuler();
}

void TkvMemo::contextMenuEvent(QContextMenuEvent *e)
{
    if (QMenu *menu = EditorPopupMenu()) {
        menu->popup(e->globalPos());
        e->accept();
        return;
    }
    QsciScintilla::contextMenuEvent(e);
}

void TkvMemo::CreateCodeAssist(int X, int Y, const QString &Caption1, const QString &Caption2)
{
    CloseCodeAssist();
    QWidget *owner = CodeAssistOwner();
    CodeAssist = new TkvCodeAssist(this, owner ? owner : this, X, Y);
    FPopup = CodeAssist;
    CodeAssist->setHeaderLabels({Caption1, Caption2});
    CodeAssist->setColumnWidth(0, CASize.ColumnWidth.value(0, 125));
    CodeAssist->setColumnWidth(1, CASize.ColumnWidth.value(1, 90));
}

void TkvMemo::AddCodeAssistItem(const QString &Caption, const QString &SubItem, int Image)
{
    if (!CodeAssist)
        return;
    CodeAssist->CaptionList.append(Caption);
    CodeAssist->SubItemList.append(SubItem);
    CodeAssist->ImageList.append(Image);
}

void TkvMemo::SetCodeAssistNote(const QString &Text)
{
    if (CodeAssist)
        CodeAssist->SetNote(Text);
}

void TkvMemo::ShowCodeAssistItems(const QString &Prefix, bool HasPrefix)
{
    if (!CodeAssist)
        return;
    if (HasPrefix && !Prefix.isEmpty())
        CodeAssist->SetBuffer(Prefix);
    CodeAssist->ShowItems();
    if (CodeAssist->CaptionListW.size() == 1) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(CodeAssist, &enter);
        return;
    }
    CodeAssist->show();
    CodeAssist->raise();
    CodeAssist->setFocus();
    if (CodeAssist->topLevelItemCount() > 0) {
        CodeAssist->setCurrentItem(CodeAssist->topLevelItem(0));
        CodeAssist->topLevelItem(0)->setSelected(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Completion popup

TkvCodeAssist::TkvCodeAssist(TkvMemo *AEdit, QWidget *AOwner, int X, int Y) : QTreeWidget(AOwner), FOwner(AEdit)
{
    hide();
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformRowHeights(true);
    setColumnCount(2);
    setFrameShape(QFrame::Box);
    setMinimumSize(200, kCodeAssistLeastHeight);
    resize(AEdit->CASize.Width, AEdit->CASize.Height);
    QFont f(QStringLiteral("ＭＳ ゴシック"));
    f.setPointSize(10);
    setFont(f);
    setAttribute(Qt::WA_InputMethodEnabled, true);

    // Under the caret: the caret's point in the editor, one line lower, in the owner's
    // coordinates.
    QPoint at = AEdit->viewport()->mapTo(AOwner, QPoint(X, Y + AEdit->textHeight(0) + 2));
    if (AOwner == AEdit)
        at = AEdit->viewport()->mapToParent(QPoint(X, Y + AEdit->textHeight(0) + 2));
    const int editorWidth = AEdit->width();
    if (editorWidth < width())
        resize(editorWidth, height());
    const QPoint editorLeft = AEdit->mapTo(AOwner, QPoint(0, 0));
    const int excess = (at.x() - editorLeft.x()) + width() - (editorWidth - 30);
    if (excess > 0) {
        at.rx() -= excess;
        resize(width(), 150);
    }
    move(at);

    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        Accept(&enter);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        for (int i = 0; i < 6; ++i)
            AddItems();
    });

    Buf = new QLineEdit(this);
    Buf->hide();
    FGrip = new TkvGrip(this);
}

TkvCodeAssist::~TkvCodeAssist() = default;

void TkvCodeAssist::resizeEvent(QResizeEvent *e)
{
    QTreeWidget::resizeEvent(e);
    placeNote();
    if (FGrip) {
        FGrip->move(width() - FGrip->width() - 1, height() - FGrip->height() - 1);
        FGrip->raise();
    }
}

void TkvCodeAssist::SetNote(const QString &Text)
{
    if (!FNote) {
        if (Text.isEmpty())
            return;
        FNote = new QLabel(this);
        FNote->setObjectName(QStringLiteral("lblNote"));
        // The note is as wide as the candidates: it wraps onto as many lines as it needs.
        FNote->setWordWrap(true);
        FNote->setFocusPolicy(Qt::NoFocus);
        FNote->setStyleSheet(QStringLiteral("QLabel { color: #8a5a00; padding: 1px 3px; }"));
        // The band has the candidates' own ground: what lies under the popup does not show
        // through its text.
        FNote->setBackgroundRole(viewport()->backgroundRole());
        FNote->setAutoFillBackground(true);
        // Clear of the size grip in the corner.
        FNote->setContentsMargins(0, 0, FGrip ? FGrip->width() : 0, 0);
        // The view sets its own margins again whenever it lays itself out (the captions above
        // the candidates): the note's band is put back before it counts the rows that show.
        new TkvResizeWatch(viewport(), this, [this] { placeNote(); });
    }
    FNote->setText(Text);
    FNote->setToolTip(Text);
    FNote->setVisible(!Text.isEmpty());
    placeNote();
}

void TkvCodeAssist::placeNote()
{
    if (!FNote)
        return;
    // The note takes a band of its own at the foot of the popup, under the candidates, as wide
    // as they are and as high as its wrapped lines; the candidates keep the room of the
    // smallest popup.
    const int wide = viewport()->width();
    const int high = FNote->isHidden() ? 0 : FNote->heightForWidth(wide);
    if (minimumHeight() != kCodeAssistLeastHeight + high)
        setMinimumHeight(kCodeAssistLeastHeight + high);
    const QMargins m = viewportMargins();
    if (m.bottom() != high)
        setViewportMargins(m.left(), m.top(), m.right(), high);
    if (high > 0) {
        const QRect list = viewport()->geometry();
        FNote->setGeometry(list.left(), list.bottom() + 1, list.width(), high);
        FNote->raise();
    }
}

QString TkvCodeAssist::Note() const
{
    return FNote ? FNote->text() : QString();
}

void TkvCodeAssist::SetBuffer(const QString &Buffer)
{
    Buf->setText(Buffer);
    Buf->setCursorPosition(Buffer.size());
}

void TkvCodeAssist::addItem(int index)
{
    auto *item = new QTreeWidgetItem(this);
    item->setText(0, CaptionListW[index]);
    item->setText(1, SubItemListW[index]);
    const int image = ImageListW[index];
    if (image >= 0 && g_ImageProvider)
        item->setIcon(0, g_ImageProvider(image));
}

void TkvCodeAssist::ShowItems()
{
    if (isVisible())
        setFocus();
    CaptionListW.clear();
    SubItemListW.clear();
    ImageListW.clear();
    clear();
    const QString prefix = Buf->text().trimmed();
    if (prefix != Buf->text()) {
        const int cur = Buf->cursorPosition();
        Buf->setText(prefix);
        Buf->setCursorPosition(qMin(cur, int(prefix.size())));
    }
    const QString upper = prefix.toUpper();
    // A prefix that is a whole name names that one: it comes first (and is the item selected),
    // ahead of the longer names it begins, so a blank or a comma typed after it keeps the name as
    // typed. A name the server reads the typed text as (folded to lower case) goes before one
    // that equals it in another case only.
    int named = -1;
    if (!prefix.isEmpty()) {
        const QString folded = prefix.toLower();
        for (int i = 0; i < CaptionList.size() && named < 0; ++i)
            if (CaptionList[i] == folded)
                named = i;
        for (int i = 0; i < CaptionList.size() && named < 0; ++i)
            if (CaptionList[i].compare(prefix, Qt::CaseInsensitive) == 0)
                named = i;
    }
    const auto take = [this](int i) {
        CaptionListW.append(CaptionList[i]);
        SubItemListW.append(SubItemList[i]);
        ImageListW.append(ImageList[i]);
        if (topLevelItemCount() < ItemMax)
            addItem(int(CaptionListW.size()) - 1);
    };
    if (named >= 0)
        take(named);
    for (int i = 0; i < CaptionList.size(); ++i) {
        if (i == named || (!upper.isEmpty() && !CaptionList[i].toUpper().startsWith(upper)))
            continue;
        take(i);
    }
    if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
        topLevelItem(0)->setSelected(true);
    }
}

void TkvCodeAssist::AddItems()
{
    if (topLevelItemCount() < CaptionListW.size())
        addItem(topLevelItemCount());
}

QString TkvCodeAssist::QuotedName(const QString &Name, const QStringList &ReserveWords)
{
    // Reserved words and the "all columns" star are typed as they stand; every other name comes
    // from the catalogue and is quoted only where it needs it, so a lower-case plain name goes in
    // unchanged whatever the option UseLowerName says, and a name that itself looks like a quoted
    // identifier is quoted once more: the server reads back exactly the name chosen.
    if (ReserveWords.contains(Name) || ReserveWordList.contains(Name) || Name == QLatin1String("*"))
        return Name;
    return KvServerQuoted(Name);
}

namespace {
// The text a candidate of that kind (its second column) is inserted as.
QString InsertedName(const QString &Name, const QString &Kind, const QStringList &ReserveWords)
{
    // Only a reserved word offered as such is typed as it stands. A table or column of the
    // catalogue that happens to be spelt as one ("NAME", "TYPE", "USER" in an upper-case schema)
    // is quoted as the server needs, or the statement would name another thing.
    if (Kind == QLatin1String("KEYWORD") || Name == QLatin1String("*"))
        return TkvCodeAssist::QuotedName(Name, ReserveWords);
    return KvServerQuoted(Name);
}
} // namespace

void TkvCodeAssist::ToBuffer(QEvent *e)
{
    // Straight to the hidden buffer: an event the buffer leaves unhandled (a modifier key, a
    // function key) must not travel on to its parent, this list, which would hand it back here
    // without end.
    static_cast<QObject *>(Buf)->event(e);
}

void TkvCodeAssist::Mirror(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
        return;
    default:
        break;
    }
    if (!FOwner)
        return;
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat());
    const TkvCodeAssist *was = std::exchange(g_Forwarding, this);
    QCoreApplication::sendEvent(FOwner, &copy);
    g_Forwarding = was;
}

void TkvCodeAssist::Accept(QKeyEvent *e)
{
    QPointer<TkvMemo> editor = FOwner;
    if (!editor)
        return;
    QTreeWidgetItem *item = currentItem();
    if (item && item->isSelected()) {
        const int right = int(Buf->text().size()) - Buf->cursorPosition();
        const int left = Buf->cursorPosition();
        int row, col;
        editor->getCursorPosition(&row, &col);
        const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        long from = pos, to = pos;
        for (int i = 0; i < left; ++i)
            from = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, from);
        for (int i = 0; i < right; ++i)
            to = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, to);
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
        editor->replaceSelectedText(InsertedName(item->text(0), item->text(1), editor->ReserveWords()));
    }
    const bool passOn = e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter;
    const QString text = e->text();
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    editor->CloseCodeAssist();
    if (passOn && editor) {
        QKeyEvent ch(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(editor, &ch);
    }
}

void TkvCodeAssist::keyPressEvent(QKeyEvent *e)
{
    QPointer<TkvMemo> editor = FOwner;
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Down:
        AddItems();
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_PageDown:
        for (int i = 0; i < 8; ++i)
            AddItems();
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_End:
        while (topLevelItemCount() < CaptionListW.size())
            AddItems();
        QTreeWidget::keyPressEvent(e);
        return;
    case Qt::Key_Left:
        if (Buf->cursorPosition() > 0) {
            ToBuffer(e);
            Mirror(e);
        } else if (editor) {
            editor->CloseCodeAssist();
            QKeyEvent copy(e->type(), key, e->modifiers(), e->text());
            QCoreApplication::sendEvent(editor, &copy);
        }
        return;
    case Qt::Key_Right:
        if (Buf->cursorPosition() >= Buf->text().size()) {
            if (editor) {
                editor->CloseCodeAssist();
                QKeyEvent copy(e->type(), key, e->modifiers(), e->text());
                QCoreApplication::sendEvent(editor, &copy);
            }
        } else {
            ToBuffer(e);
            Mirror(e);
        }
        return;
    case Qt::Key_Delete:
        ToBuffer(e);
        ShowItems();
        Mirror(e);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Accept(e);
        return;
    case Qt::Key_Escape:
        if (editor)
            editor->CloseCodeAssist();
        return;
    case Qt::Key_Backspace:
        if (Buf->cursorPosition() == 0) {
            if (editor) {
                editor->CloseCodeAssist();
                QKeyEvent copy(e->type(), key, e->modifiers(), e->text());
                QCoreApplication::sendEvent(editor, &copy);
            }
        } else {
            ToBuffer(e);
            ShowItems();
            Mirror(e);
        }
        return;
    default:
        break;
    }
    if (ctrl && key == Qt::Key_V) {
        if (!editor)
            return;
        // The pasted text joins the typed prefix as typed characters do, so that the list filters
        // by it and acceptance replaces it; text that no name holds (a blank, a line end, a
        // period) ends the completion, as typing it would.
        const QString pasted = QGuiApplication::clipboard()->text();
        editor->paste();
        const auto ends = [](QChar c) { return c.isSpace() || QStringView(u"%,.;").contains(c); };
        if (std::any_of(pasted.cbegin(), pasted.cend(), ends)) {
            editor->CloseCodeAssist();
            return;
        }
        Buf->insert(pasted);
        ShowItems();
        return;
    }
    if (ctrl && key == Qt::Key_X) {
        if (editor)
            editor->cut();
        return;
    }
    if (ctrl && key == Qt::Key_Space)
        return;
    const QString text = e->text();
    if (!ctrl && text.size() == 1 && QStringLiteral(" %,.;").contains(text[0])) {
        Accept(e);
        return;
    }
    if (!ctrl && !text.isEmpty() && text[0].isPrint()) {
        ToBuffer(e);
        ShowItems();
        Mirror(e);
        return;
    }
    // Any other key: to the buffer, and the editor follows.
    ToBuffer(e);
    Mirror(e);
}

void TkvCodeAssist::inputMethodEvent(QInputMethodEvent *e)
{
    if (e->commitString().isEmpty()) {
        e->accept();
        return;
    }
    QInputMethodEvent toBuf;
    toBuf.setCommitString(e->commitString());
    ToBuffer(&toBuf);
    ShowItems();
    if (FOwner) {
        QInputMethodEvent toEditor;
        toEditor.setCommitString(e->commitString());
        QCoreApplication::sendEvent(FOwner, &toEditor);
    }
    e->accept();
}

void TkvCodeAssist::focusOutEvent(QFocusEvent *e)
{
    QTreeWidget::focusOutEvent(e);
    QWidget *to = QApplication::focusWidget();
    if (isEnabled() && FOwner && to && to != FOwner && !isAncestorOf(to) && FOwner->CodeAssist == this)
        FOwner->CloseCodeAssist();
}

void TkvCodeAssist::wheelEvent(QWheelEvent *e)
{
    for (int i = 0; i < 8; ++i)
        AddItems();
    QTreeWidget::wheelEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Shared settings

void SetCodeAssistImageProvider(TkvImageProvider Provider)
{
    g_ImageProvider = std::move(Provider);
}

void SetEditorPopupMenu(QMenu *Menu)
{
    g_PopupMenu = Menu;
}

QMenu *EditorPopupMenu()
{
    return g_PopupMenu;
}

void RegisterUserFontsHandler(TkvUserFontsHandler Handler)
{
    fontHandlers().append(std::move(Handler));
}

namespace {

// Makes the data font ready to draw: its font files opened (the Japanese fallback as well) and
// the glyphs of digits and Latin letters drawn once, so that the first rows of a result paint
// without that one-time work. Done once per font.
void prepareDataFont(const QFont &Font)
{
    static QSet<QString> prepared;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || prepared.contains(Font.key()))
        return;
    prepared.insert(Font.key());
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(Font);
    painter.drawText(QPointF(0, 4), QStringLiteral("0123456789.,-+:/ ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz "
                                                   "\u3042\u30a2\u4e9c"));
}

} // namespace

void ApplyUserFonts(QWidget *Control)
{
    if (!Control)
        return;
    if (auto *memo = qobject_cast<TkvMemo *>(Control)) {
        memo->ApplyEditorOption(EditorOption, ReserveWordList);
        memo->SetMacroList(EditorMacroList());
        // Such editors follow a later change of the editor options (the property is cleared by
        // ApplyEditorOption, so an editor given settings of its own afterwards keeps them).
        memo->setProperty(kFollowsUserSettings, true);
        return;
    }
    if (qobject_cast<QPlainTextEdit *>(Control) || qobject_cast<QTextEdit *>(Control)) {
        Control->setFont(EditorFont(EditorOption));
        return;
    }
    // The program's string grid: its keyboard mode only.
    if (auto *grid = qobject_cast<TkvStringGrid *>(Control)) {
        grid->SetGridMode(geAccess);
        return;
    }
    // Any other string grid and the data grids: the data font, fixed pitch.
    QFont data(Option.DataFontName);
    data.setPointSize(Option.DataFontSize > 0 ? Option.DataFontSize : 10);
    data.setStyleHint(QFont::Monospace);
    data.setFixedPitch(true);
    if (qobject_cast<QTableWidget *>(Control) || qobject_cast<TkvDBGridV *>(Control)) {
        Control->setFont(data);
        prepareDataFont(data);
        return;
    }
    if (auto *grid = qobject_cast<TkvDBGridH *>(Control)) {
        grid->setFont(data);
        prepareDataFont(data);
        // Every record column as wide as DataColWidthH letters "A" in that font.
        const int letters = std::max(1, Option.DataColWidthH);
        grid->SetDefaultColWidth(QFontMetrics(data).horizontalAdvance(QString(letters, QLatin1Char('A'))));
        return;
    }
    for (const TkvUserFontsHandler &h : fontHandlers())
        if (h(Control))
            return;
}

bool KvCtrlEnterPressesOk(QKeyEvent *e, QAbstractButton *Ok)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) || mods != Qt::ControlModifier)
        return false;
    if (Ok && Ok->isEnabled())
        Ok->click();
    e->accept();
    return true;
}
