// TkvMemo: how the editor learns of changes of its text and reads the text without copying it,
// and the editor's accessible (the interface assistive tools read the text through).
#include "kvmemo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDropEvent>
#include <QFontMetrics>

namespace {

// The accessible of an editor. Offsets count UTF-16 code units, as a QString does; they are
// worked out when an assistive tool asks for them. (The editor control's own accessible counts
// the characters before the caret at every repaint, whether any tool listens or not.)
class TkvMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TkvMemoAccessible(TkvMemo *Memo) : QAccessibleWidget(Memo, QAccessible::EditableText) {}

    // The class has two bases, so the cast to the text interface moves the pointer to that part of
    // the object. A plain this handed out as void* would have the wrong address.
    void *interface_cast(QAccessible::InterfaceType Type) override
    {
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = memo()->isReadOnly();
        s.editable = !s.readOnly;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text Kind) const override
    {
        // Reading the value goes through TkvMemo::text(), so it copies the whole text and counts
        // in TextCopies.
        if (Kind == QAccessible::Value)
            return memo()->text();
        return QAccessibleWidget::text(Kind);
    }

    // Only selection 0 exists. For another index, or with nothing selected, both ends stay 0.
    void selection(int Index, int *Start, int *End) const override
    {
        *Start = *End = 0;
        if (Index != 0 || !memo()->hasSelectedText())
            return;
        *Start = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONSTART));
        *End = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override { return memo()->hasSelectedText() ? 1 : 0; }
    void addSelection(int Start, int End) override { setSelection(0, Start, End); }
    void removeSelection(int Index) override
    {
        // Collapses the selection onto the caret, so the caret keeps its place.
        if (Index == 0)
            send(QsciScintillaBase::SCI_SETEMPTYSELECTION, send(QsciScintillaBase::SCI_GETCURRENTPOS));
    }
    void setSelection(int Index, int Start, int End) override
    {
        if (Index == 0)
            send(QsciScintillaBase::SCI_SETSEL, positionOf(Start), positionOf(End));
    }
    int cursorPosition() const override { return offsetOf(send(QsciScintillaBase::SCI_GETCURRENTPOS)); }
    void setCursorPosition(int Offset) override { send(QsciScintillaBase::SCI_GOTOPOS, positionOf(Offset)); }
    // Offsets become byte positions in the UTF-8 text. The buffer has one byte more than the range
    // because the control writes a closing zero. In "aé", offsets 1 to 2 are bytes 1 to 3: a
    // buffer of 3 bytes, of which 2 are decoded into one character. A reversed or empty range
    // gives an empty string.
    QString text(int Start, int End) const override
    {
        const long from = positionOf(Start), to = positionOf(End);
        if (to <= from)
            return QString();
        QByteArray bytes(to - from + 1, '\0');
        memo()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, bytes.data());
        return QString::fromUtf8(bytes.constData(), to - from);
    }
    int characterCount() const override { return offsetOf(send(QsciScintillaBase::SCI_GETLENGTH)); }
    QRect characterRect(int Offset) const override
    {
        const long pos = positionOf(Offset);
        const int x = int(send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos));
        const int y = int(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos));
        const long next = send(QsciScintillaBase::SCI_POSITIONAFTER, pos);
        int w = int(send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next)) - x;
        // At a line end the next position lies on the following line, further left, and at the end
        // of the text it is the same position. The difference is then negative or zero, and an
        // average character width stands in.
        if (w <= 0)
            w = QFontMetrics(memo()->font()).averageCharWidth();
        const int h = int(send(QsciScintillaBase::SCI_TEXTHEIGHT, send(QsciScintillaBase::SCI_LINEFROMPOSITION, pos)));
        return QRect(memo()->viewport()->mapToGlobal(QPoint(x, y)), QSize(w, h));
    }
    int offsetAtPoint(const QPoint &Point) const override
    {
        const QPoint p = memo()->viewport()->mapFromGlobal(Point);
        const long pos = send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        return pos < 0 ? -1 : offsetOf(pos);
    }
    void scrollToSubstring(int Start, int End) override
    {
        // The second argument is the end the control favours when the range does not fit the view,
        // so Start goes there.
        send(QsciScintillaBase::SCI_SCROLLRANGE, positionOf(End), positionOf(Start));
    }
    QString attributes(int Offset, int *Start, int *End) const override
    {
        *Start = *End = Offset;
        return QString();
    }

private:
    TkvMemo *memo() const { return static_cast<TkvMemo *>(widget()); }
    long send(unsigned int Msg, unsigned long W = 0, long L = 0) const { return memo()->SendScintilla(Msg, W, L); }
    // Counts from the start of the text, so the cost grows with Pos. For "a€" the position 4 (1 +
    // 3 bytes) gives offset 2.
    int offsetOf(long Pos) const { return int(send(QsciScintillaBase::SCI_COUNTCODEUNITS, 0, Pos)); }
    long positionOf(int Offset) const
    {
        if (Offset <= 0)
            return 0;
        // The control answers 0 for an offset beyond the text. Offsets of 0 or less have already
        // returned, so 0 here can only mean "too far" and becomes the end: in a text of 5 letters,
        // offset 9 gives position 5.
        const long pos = send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, 0, Offset);
        return pos > 0 ? pos : send(QsciScintillaBase::SCI_GETLENGTH);
    }
};

// Null for any other object lets Qt go on to its other factories.
QAccessibleInterface *memoAccessible(const QString &, QObject *Object)
{
    if (auto *memo = qobject_cast<TkvMemo *>(Object))
        return new TkvMemoAccessible(memo);
    return nullptr;
}

QString withoutLineEnd(QString Line)
{
    while (Line.endsWith(QLatin1Char('\n')) || Line.endsWith(QLatin1Char('\r')))
        Line.chop(1);
    return Line;
}

} // namespace

// The static runs its initialiser once, so the first editor installs the factory for all of them.
// The event mask and the connection are set for each editor.
void TkvMemo::watchTextChanges()
{
    // Asked for the first time when an editor gets the focus: installed before any editor has one.
    static const bool accessible = (QAccessible::installFactory(memoAccessible), true);
    Q_UNUSED(accessible);
    // Only the notices before a change: the reports after one are what the control's own
    // handling makes costly.
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int Type) {
        if (Type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE))
            textChangeComing();
    });
}

// Runs while the old text is still in place, so nothing here may read the new one. An edit can
// give several notices, such as a deletion and then an insertion. They share one queued flush,
// which finds nothing due if a wrapper such as setText has flushed already.
void TkvMemo::textChangeComing()
{
    ++FTextGeneration;
    FChangeDue = true;
    if (FFlushQueued)
        return;
    FFlushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FFlushQueued = false;
            FlushTextChange();
        },
        Qt::QueuedConnection);
}

void TkvMemo::FlushTextChange()
{
    if (!FChangeDue)
        return;
    // Cleared before the signal goes out, so a slot that edits the text marks a new change, which
    // gets its own report.
    FChangeDue = false;
    // Moves a second time because something may have read the old text after the notice. If the
    // notice moved 7 to 8 and HasNonBlankText stored its answer under 8, the step to 9 makes that
    // answer stale.
    ++FTextGeneration;
    fitLineNumbers();
    // A character typed over a selection replaces it without the control saying that the
    // selection ended: what asks for the selection (running the selected statement, copy, the
    // edit menu) would go on seeing the old one, now empty.
    if (hasSelectedText() && SendScintilla(SCI_GETSELECTIONEMPTY))
        emit QSCN_SELCHANGED(false);
    emit textChanged();
}

// This and the overrides below share one pattern: the base class edits, its notices mark the
// change as due, and the flush reports it before the call returns. Where nothing changed, no
// notice came and no textChanged is sent.
void TkvMemo::append(const QString &Text)
{
    QsciScintilla::append(Text);
    FlushTextChange();
}

void TkvMemo::clear()
{
    QsciScintilla::clear();
    FlushTextChange();
}

void TkvMemo::cut()
{
    QsciScintilla::cut();
    FlushTextChange();
}

void TkvMemo::insert(const QString &Text)
{
    QsciScintilla::insert(Text);
    FlushTextChange();
}

void TkvMemo::insertAt(const QString &Text, int Line, int Index)
{
    QsciScintilla::insertAt(Text, Line, Index);
    FlushTextChange();
}

void TkvMemo::paste()
{
    QsciScintilla::paste();
    FlushTextChange();
}

void TkvMemo::redo()
{
    QsciScintilla::redo();
    FlushTextChange();
}

void TkvMemo::removeSelectedText()
{
    QsciScintilla::removeSelectedText();
    FlushTextChange();
}

void TkvMemo::replace(const QString &Text)
{
    QsciScintilla::replace(Text);
    FlushTextChange();
}

void TkvMemo::replaceSelectedText(const QString &Text)
{
    QsciScintilla::replaceSelectedText(Text);
    FlushTextChange();
}

void TkvMemo::setText(const QString &Text)
{
    QsciScintilla::setText(Text);
    FlushTextChange();
}

void TkvMemo::undo()
{
    QsciScintilla::undo();
    FlushTextChange();
}

// Each call that changes a line sends its own textChanged, so a loop over many lines sends many.
void TkvMemo::indent(int Line)
{
    QsciScintilla::indent(Line);
    FlushTextChange();
}

void TkvMemo::unindent(int Line)
{
    QsciScintilla::unindent(Line);
    FlushTextChange();
}

void TkvMemo::setIndentation(int Line, int Indentation)
{
    QsciScintilla::setIndentation(Line, Indentation);
    FlushTextChange();
}

void TkvMemo::dropEvent(QDropEvent *e)
{
    QsciScintilla::dropEvent(e);
    FlushTextChange();
}

// Only this overload counts. The one that takes a line number, which CodeAssistText uses, does
// not.
QString TkvMemo::text() const
{
    ++FTextCopies;
    return QsciScintilla::text();
}

bool TkvMemo::HasNonBlankText() const
{
    // The stored answer holds as long as the generation has not moved. The initial mark is the
    // largest 64-bit value, so the first call reads the text.
    if (FBlankCheckedAt == FTextGeneration)
        return FNonBlank;
    auto *self = const_cast<TkvMemo *>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    bool nonBlank = false;
    // Character by character from the start: a text that is not blank usually says so at once.
    for (long pos = 0; pos < length && !nonBlank;) {
        // Steps over a whole character, so the bytes decoded below are never a part of one. No
        // progress ends the loop, which would otherwise run forever.
        const long next = self->SendScintilla(SCI_POSITIONAFTER, pos);
        if (next <= pos)
            break;
        QByteArray bytes(next - pos + 1, '\0');
        self->SendScintilla(SCI_GETTEXTRANGE, pos, next, bytes.data());
        for (const QChar c : QString::fromUtf8(bytes.constData(), next - pos))
            if (!c.isSpace())
                nonBlank = true;
        pos = next;
    }
    FBlankCheckedAt = FTextGeneration;
    FNonBlank = nonBlank;
    return nonBlank;
}

QString TkvMemo::CodeAssistText() const
{
    // Far enough for any statement typed by hand, near enough that a keystroke never reads a
    // large script whole.
    constexpr int kReach = 2000;
    const int count = lines();
    if (count == 0)
        return QString();
    const int row = qBound(0, CaretRow(), count - 1);
    auto line = [this](int l) { return withoutLineEnd(QsciScintilla::text(l)); };
    auto endsStatement = [&](int l) { return line(l).trimmed().endsWith(QLatin1Char(';')); };
    int first = row, last = row;
    // Going up tests the line above, going down tests the line itself, so the previous statement's
    // last line stays out and this statement's own stays in. With rows "a;", "select 1", "from
    // t;", "b" and the caret in row 1, the result is rows 1 and 2. Only a semicolon at the end of
    // a line, trailing blanks aside, counts.
    while (first > 0 && row - first < kReach && !endsStatement(first - 1))
        --first;
    while (last < count - 1 && last - row < kReach && !endsStatement(last))
        ++last;
    QStringList part;
    for (int l = first; l <= last; ++l)
        part << line(l);
    return part.join(QLatin1Char('\n'));
}

void TkvMemo::updateOverlays()
{
    if (!FRuler && !FEolMarks)
        return;
    // All values have the same 64-bit type, so the array has no padding and comparing its bytes
    // compares exactly the values. A new value that the ruler or the marks depend on must be added
    // here, or they will not follow it.
    const qint64 values[] = {qint64(FTextGeneration),
                             SendScintilla(SCI_GETCURRENTPOS),
                             SendScintilla(SCI_GETANCHOR),
                             SendScintilla(SCI_GETSELECTIONS),
                             SendScintilla(SCI_GETFIRSTVISIBLELINE),
                             SendScintilla(SCI_GETXOFFSET),
                             SendScintilla(SCI_GETZOOM),
                             viewport()->width(),
                             viewport()->height()};
    const QByteArray key(reinterpret_cast<const char *>(values), sizeof values);
    if (key == FOverlayKey)
        return;
    FOverlayKey = key;
    if (FRuler)
        FRuler->update();
    if (FEolMarks)
        FEolMarks->update();
}
