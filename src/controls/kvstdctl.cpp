#include "kvstdctl.h"

#include "kvsub_guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>
#include <cmath>

namespace {

// The window whose controls the focus keys move among: the control's own window, which inside
// the main window's work area is its sub-window (the main window holds every child window).
QWidget *FocusScope(QWidget *Control)
{
    for (QWidget *p = Control->parentWidget(); p; p = p->parentWidget())
        if (p->isWindow() || p->windowType() == Qt::SubWindow)
            return p;
    return Control->window();
}

bool TakesTabFocus(QWidget *w, QWidget *scope)
{
    // A tool bar's Tab stop is no input control: Enter and the arrows pass it by, as they pass
    // by the bars of the windows.
    if (qobject_cast<QToolButton *>(w) && qobject_cast<QToolBar *>(w->parentWidget()))
        return false;
    return scope->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The disabled look of the edits: button-face colour as the background.
void ApplyEnabledColour(QWidget *w)
{
    QPalette p = w->palette();
    const QPalette app = QApplication::palette(w);
    const QColor face = app.color(QPalette::Active, QPalette::Button);
    const QColor base = app.color(QPalette::Active, QPalette::Base);
    const QColor colour = w->isEnabled() ? base : face;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    w->setPalette(p);
}

QString ApplyCase(const QString &text, TEditCharCase charCase)
{
    switch (charCase) {
    case ecUpperCase: return text.toUpper();
    case ecLowerCase: return text.toLower();
    default: return text;
    }
}

// Keeps typed text in the edit's case; the caret stays where it was.
void ConvertCase(QLineEdit *edit, TEditCharCase charCase)
{
    if (!edit || charCase == ecNormal)
        return;
    const QString converted = ApplyCase(edit->text(), charCase);
    if (converted != edit->text()) {
        const int pos = edit->cursorPosition();
        edit->setText(converted);
        edit->setCursorPosition(pos);
    }
}

// Tab stays in a control that wants it: the key goes to the control instead of moving the focus.
bool WantsTabKey(QEvent *e, bool wantTabs)
{
    if (!wantTabs || e->type() != QEvent::KeyPress)
        return false;
    auto *k = static_cast<QKeyEvent *>(e);
    return (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Watches the list of a combo box for the keys that close it (see KvListCloseKey).
class TListCloseKeys : public QObject {
public:
    explicit TListCloseKeys(QComboBox *Combo) : QObject(Combo)
    {
        setObjectName(QStringLiteral("kvListCloseKeys"));
        Combo->view()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override { return KvListCloseKey(o, e); }
};

// The shortcut override KvListCloseKey sends the list to take its marked item: it goes on to the
// list's own handling unwatched.
const QEvent *GListTakeItem = nullptr;

} // namespace

void KvFocusNextControl(QWidget *Control, bool Next)
{
    if (!Control)
        return;
    QWidget *scope = FocusScope(Control);
    QWidget *w = Control;
    // The focus chain is circular; one round at most.
    for (int guard = 0; guard < 10000; ++guard) {
        w = Next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == Control)
            return;
        if (TakesTabFocus(w, scope)) {
            w->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool KvListCloseKey(QObject *Watched, QEvent *Event)
{
    if (Event == GListTakeItem || (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress))
        return false;
    auto *k = static_cast<QKeyEvent *>(Event);
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    const bool dropKey = (k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
                         (k->key() == Qt::Key_Down && mods == Qt::AltModifier);
    if (!enter && !dropKey)
        return false;
    // The list of a combo box stands in a pop-up of the box's own.
    auto *view = qobject_cast<QAbstractItemView *>(Watched);
    QComboBox *combo = view && view->window() != view ? qobject_cast<QComboBox *>(view->window()->parentWidget()) : nullptr;
    if (!combo || combo->view() != view || !view->isVisible())
        return false;
    // Qt closes the list on the key's shortcut override and leaves the press to the box, which
    // drops the list again (F4, Alt+Down) or moves on to the next control (Enter): the override is
    // taken here, so that no shortcut runs either, and the press closes the list.
    if (Event->type() == QEvent::ShortcutOverride) {
        k->accept();
        return true;
    }
    const QPointer<QComboBox> box(combo);
    const QPointer<QAbstractItemView> list(view);
    {
        // Enter's own road: the marked item is taken and the list closes.
        QKeyEvent take(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
        const QEvent *outer = GListTakeItem;
        GListTakeItem = &take;
        QCoreApplication::sendEvent(view, &take);
        GListTakeItem = outer;
    }
    if (dropKey && box && list && list->isVisible())
        box->hidePopup(); // nothing marked: the list closes as it stands
    return true;
}

void KvListKeysCloseList(QComboBox *Combo)
{
    if (!Combo || Combo->findChild<QObject *>(QStringLiteral("kvListCloseKeys"), Qt::FindDirectChildrenOnly))
        return;
    new TListCloseKeys(Combo);
}

bool KvHandleInputKey(QWidget *Control, QKeyEvent *Event, bool WantReturns, bool WantArrow,
                      bool UpDown, bool EdgeLeft, bool EdgeRight)
{
    const auto mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (WantReturns && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        KvFocusNextControl(Control, true);
        return true;
    }
    if (!WantArrow || mods != Qt::NoModifier)
        return false;
    // The key is used up by the move: handing it on to the control the focus left could only
    // change that control's value (a drop-down list would step to another item).
    switch (Event->key()) {
    case Qt::Key_Up:
        if (!UpDown)
            return false;
        KvFocusNextControl(Control, false);
        return true;
    case Qt::Key_Down:
        if (!UpDown)
            return false;
        KvFocusNextControl(Control, true);
        return true;
    case Qt::Key_Left:
        if (!EdgeLeft)
            return false;
        KvFocusNextControl(Control, false);
        return true;
    case Qt::Key_Right:
        if (!EdgeRight)
            return false;
        KvFocusNextControl(Control, true);
        return true;
    default:
        return false;
    }
}

namespace {
// Runs the search of a search box on Enter; the key is used up.
class TkvSearchBoxKeys : public QObject {
public:
    TkvSearchBoxKeys(QObject *Box, std::function<void()> Search) : QObject(Box), FSearch(std::move(Search)) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(Watched, e);
        auto *k = static_cast<QKeyEvent *>(e);
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return QObject::eventFilter(Watched, e);
        if (e->type() == QEvent::KeyPress && FSearch)
            KvGuard(FSearch);
        e->accept();
        return true;
    }

private:
    std::function<void()> FSearch;
};
} // namespace

void KvSetSearchBox(QWidget *Box, std::function<void()> Search)
{
    if (!Box)
        return;
    auto *keys = new TkvSearchBoxKeys(Box, std::move(Search));
    // The box itself: an editable combo box has the focus for its line and hands the keys on to
    // the line directly, past any filter of the line's own.
    Box->installEventFilter(keys);
    if (auto *combo = qobject_cast<QComboBox *>(Box)) {
        if (auto *c = qobject_cast<TkvComboBox *>(combo))
            c->SetWantReturns(false);
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(keys);
    }
    if (auto *e = qobject_cast<TkvStrEdit *>(Box))
        e->SetWantReturns(false);
}

// ---------------------------------------------------------------------------------------------
// TkvStrEdit

TkvStrEdit::TkvStrEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] { ConvertCase(this, FCharCase); });
}

void TkvStrEdit::SetCharCase(TEditCharCase Value)
{
    FCharCase = Value;
    ConvertCase(this, FCharCase);
}

bool TkvStrEdit::focusNextPrevChild(bool next)
{
    return FWantTabs ? false : QLineEdit::focusNextPrevChild(next);
}

bool TkvStrEdit::event(QEvent *e)
{
    if (WantsTabKey(e, FWantTabs)) {
        // The control keeps the key even when it has no use for it; otherwise the key would go on
        // to the window, which moves the focus.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TkvStrEdit::keyPressEvent(QKeyEvent *e)
{
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    const bool atEnd = cursorPosition() == text().length();
    if (KvHandleInputKey(this, e, FWantReturns, FWantArrow, true, atStart, atEnd)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TkvStrEdit::focusInEvent(QFocusEvent *e)
{
    if (FAutoSave)
        Save();
    QLineEdit::focusInEvent(e);
}

void TkvStrEdit::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange)
        ApplyEnabledColour(this);
    QLineEdit::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TkvNumEdit

namespace {
class TkvNumValidator : public QValidator {
public:
    TkvNumValidator(TkvNumEdit *edit) : QValidator(edit), FEdit(edit) {}
    State validate(QString &input, int &pos) const override
    {
        const QString filtered = TkvNumEdit::FilterText(input, FEdit->AllowMinus());
        if (filtered != input) {
            // Keep the caret after the same number of surviving characters before it.
            const QString head = TkvNumEdit::FilterText(input.left(pos), false);
            pos = qBound(0, int(head.length() + (filtered.startsWith(u'-') ? 1 : 0)),
                         int(filtered.length()));
            input = filtered;
        }
        return Acceptable;
    }

private:
    TkvNumEdit *FEdit;
};
} // namespace

TkvNumEdit::TkvNumEdit(QWidget *parent) : TkvStrEdit(parent)
{
    setValidator(new TkvNumValidator(this));
    // Texts set by the program pass the same filter before anyone else sees them.
    connect(this, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
}

QString TkvNumEdit::FilterText(const QString &Text, bool AllowMinus)
{
    QString result;
    bool periodKept = false;
    for (qsizetype i = Text.length() - 1; i >= 0; --i) {
        const QChar c = Text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            result.prepend(c);
        else if (c == u'.' && !periodKept) {
            result.prepend(c);
            periodKept = true;
        }
    }
    if (AllowMinus && Text.contains(u'-'))
        result.prepend(u'-');
    return result;
}

void TkvNumEdit::ApplyFilter()
{
    if (FFiltering)
        return;
    const QString filtered = FilterText(text(), FAllowMinus);
    if (filtered != text()) {
        FFiltering = true;
        setText(filtered);
        FFiltering = false;
    }
}

double TkvNumEdit::ValueFloat() const
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text(), &ok);
    return ok ? v : 0.0;
}

int TkvNumEdit::ValueInt() const
{
    // Default rounding mode of the FPU: to nearest, halves to even.
    const double v = std::nearbyint(ValueFloat());
    if (v > double(std::numeric_limits<int>::max()) || v < double(std::numeric_limits<int>::min()))
        return 0;
    return int(v);
}

void TkvNumEdit::SetValueText(const QString &ValueText, bool Ok)
{
    if (!text().isEmpty())
        setText(Ok ? ValueText : QStringLiteral("0"));
    else if (Ok && ValueText != QLatin1String("0"))
        setText(ValueText);
}

void TkvNumEdit::SetValueFloat(double Value)
{
    // Plain decimal digits: an exponent ("1e+20") would go through the digit filter as "120".
    SetValueText(QString::number(Value, 'f', QLocale::FloatingPointShortest), std::isfinite(Value));
}

void TkvNumEdit::SetValueInt(int Value)
{
    SetValueText(QString::number(Value), true);
}

void TkvNumEdit::focusInEvent(QFocusEvent *e)
{
    TkvStrEdit::focusInEvent(e);
    selectAll();
}

// ---------------------------------------------------------------------------------------------
// TkvComboBox

TkvComboBox::TkvComboBox(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(20);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    KvListKeysCloseList(this);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isEditable())
            ConvertCase(lineEdit(), FCharCase);
    });
}

void TkvComboBox::SetCharCase(TEditCharCase Value)
{
    FCharCase = Value;
    if (isEditable())
        ConvertCase(lineEdit(), FCharCase);
}

void TkvComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown();
    // A list filled again keeps the text but marks its first item: the list opens on the item the
    // box shows, so that Enter picks that one again rather than another. The text stays as it is.
    if (isEditable()) {
        const int shown = findText(currentText());
        if (shown >= 0 && shown != currentIndex()) {
            const QSignalBlocker quiet(this);
            setCurrentIndex(shown);
        }
    }
    QComboBox::showPopup();
}

bool TkvComboBox::focusNextPrevChild(bool next)
{
    return FWantTabs ? false : QComboBox::focusNextPrevChild(next);
}

bool TkvComboBox::event(QEvent *e)
{
    if (WantsTabKey(e, FWantTabs)) {
        // The control keeps the key even when it has no use for it; otherwise the key would go on
        // to the window, which moves the focus.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        e->accept();
        return true;
    }
    return QComboBox::event(e);
}

void TkvComboBox::keyPressEvent(QKeyEvent *e)
{
    bool edgeLeft = true, edgeRight = true;
    if (isEditable() && lineEdit()) {
        QLineEdit *le = lineEdit();
        edgeLeft = le->cursorPosition() == 0 && !le->hasSelectedText();
        edgeRight = le->cursorPosition() == le->text().length();
    }
    if (KvHandleInputKey(this, e, FWantReturns, FWantArrow, false, edgeLeft, edgeRight)) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TkvComboBox::focusInEvent(QFocusEvent *e)
{
    if (FAutoSave)
        Save();
    QComboBox::focusInEvent(e);
}

void TkvComboBox::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange)
        ApplyEnabledColour(this);
    QComboBox::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TkvCheckBox, TkvRadioButton

TkvCheckBox::TkvCheckBox(QWidget *parent) : QCheckBox(parent) {}
TkvCheckBox::TkvCheckBox(const QString &Text, QWidget *parent) : QCheckBox(Text, parent) {}

bool TkvCheckBox::focusNextPrevChild(bool next)
{
    return FWantTabs ? false : QCheckBox::focusNextPrevChild(next);
}

bool TkvCheckBox::event(QEvent *e)
{
    if (WantsTabKey(e, FWantTabs)) {
        // The control keeps the key even when it has no use for it; otherwise the key would go on
        // to the window, which moves the focus.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        e->accept();
        return true;
    }
    return QCheckBox::event(e);
}

void TkvCheckBox::keyPressEvent(QKeyEvent *e)
{
    if (KvHandleInputKey(this, e, FWantReturns, false, false, false, false)) {
        e->accept();
        return;
    }
    QCheckBox::keyPressEvent(e);
}

void TkvCheckBox::focusInEvent(QFocusEvent *e)
{
    if (FAutoSave)
        Save();
    QCheckBox::focusInEvent(e);
}

TkvRadioButton::TkvRadioButton(QWidget *parent) : QRadioButton(parent) {}
TkvRadioButton::TkvRadioButton(const QString &Text, QWidget *parent) : QRadioButton(Text, parent) {}

bool TkvRadioButton::focusNextPrevChild(bool next)
{
    return FWantTabs ? false : QRadioButton::focusNextPrevChild(next);
}

bool TkvRadioButton::event(QEvent *e)
{
    if (WantsTabKey(e, FWantTabs)) {
        // The control keeps the key even when it has no use for it; otherwise the key would go on
        // to the window, which moves the focus.
        keyPressEvent(static_cast<QKeyEvent *>(e));
        e->accept();
        return true;
    }
    return QRadioButton::event(e);
}

void TkvRadioButton::keyPressEvent(QKeyEvent *e)
{
    if (KvHandleInputKey(this, e, FWantReturns, false, false, false, false)) {
        e->accept();
        return;
    }
    // Radio buttons otherwise move among their group on arrow keys; that stays as it is.
    QRadioButton::keyPressEvent(e);
}

void TkvRadioButton::focusInEvent(QFocusEvent *e)
{
    if (FAutoSave)
        Save();
    QRadioButton::focusInEvent(e);
}

// ---------------------------------------------------------------------------------------------
// TkvListBox

TkvListBox::TkvListBox(QWidget *parent) : QListWidget(parent) {}

void TkvListBox::EMSetSel(int Start, int End)
{
    if (Start != 0 || End != -1)
        return;
    if (selectionMode() == QAbstractItemView::MultiSelection ||
        selectionMode() == QAbstractItemView::ExtendedSelection)
        selectAll();
}
