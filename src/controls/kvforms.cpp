#include "kvforms.h"
#include "kvform_toast.h"

#include "kvsub_guard.h"

#include "kvdb.h"
#include "kvevents.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_codeassist.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtoolbar.h"
#include "kvwindowkeys.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {
IkvMainWindow *GMainWindow = nullptr;

// A step that runs when its deferred deletion comes, which Qt delivers only once the event loop
// that asked for it (and every loop started inside it) is over. While a dialog still stands the
// step is put off again a moment later.
class TNoModalStep : public QObject {
public:
    TNoModalStep(QObject *Context, std::function<void()> Work)
        : FContext(Context), FHasContext(Context != nullptr), FWork(std::move(Work))
    {
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::DeferredDelete && FWork && (!FHasContext || FContext)) {
            if (KvModalLoopRunning()) {
                auto *again = new TNoModalStep(FContext, std::move(FWork));
                again->FHasContext = FHasContext;
                QTimer::singleShot(100, again, [again] { again->deleteLater(); });
            } else {
                FWork();
            }
            FWork = nullptr;
        }
        return QObject::event(e);
    }

private:
    QPointer<QObject> FContext;
    bool FHasContext;
    std::function<void()> FWork;
};

// The texts of the messages this window shows.
const char16_t *const MsgAskCompile = u"情報が変更されています。コンパイルしますか？";
} // namespace

void KvSetMainWindow(IkvMainWindow *MainWindow) { GMainWindow = MainWindow; }
IkvMainWindow *KvMainWindow() { return GMainWindow; }

QString KvConnectionKey(const TkvConnection *Connection)
{
    if (!Connection)
        return QString();
    const TRecParam p = MakeRecParam(Connection->Param(QStringLiteral("Server")),
                                     Connection->Param(QStringLiteral("Database")),
                                     Connection->Param(QStringLiteral("MetaDefSchema")),
                                     Connection->Param(QStringLiteral("Port")),
                                     Connection->Param(QStringLiteral("User_Name")),
                                     Connection->Param(QStringLiteral("Password")), QString(),
                                     QString(), QString());
    return GetConnectionName(p, 0, false);
}

bool KvModalLoopRunning()
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void KvWhenNoModalLoop(QObject *Context, std::function<void()> Work)
{
    if (!KvModalLoopRunning()) {
        Work();
        return;
    }
    (new TNoModalStep(Context, std::move(Work)))->deleteLater();
}

void KvRetireMenu(QMenu *Menu)
{
    if (!Menu)
        return;
    // Out of its window, which may go before the menu does.
    Menu->setParent(nullptr, Menu->windowFlags());
    Menu->menuAction()->setVisible(false);
    const QPointer<QMenu> menu(Menu);
    KvWhenNoModalLoop(nullptr, [menu] { delete menu.data(); });
}

namespace {
// A name on a task button: up to 16 characters, a longer one cut to 16 and "…".
QString buttonName(const QString &Text)
{
    return Text.size() > 16 ? Text.left(16) + QChar(0x2026) : Text;
}
} // namespace

QString KvToolTaskText(const QString &Kind, const QString &Database)
{
    return Database.isEmpty() ? Kind : Kind + QStringLiteral(" - ") + buttonName(Database);
}

QString KvConnectionTaskText(const QString &User, const QString &Database)
{
    return buttonName(User) + QStringLiteral(" @ ") + buttonName(Database);
}

TkvForm::TkvForm(QObject *AOwner, QWidget *parent) : QWidget(parent), FCreator(AOwner)
{
    // Closed child windows are freed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The keys every window answers alike (letters, F10, Ctrl+PgUp and Ctrl+PgDn for the pages of
    // PageControl) and the tool bars that wrap, also where a window stands without the main window.
    KvInstallWindowKeys();
    KvInstallWindowToolBars();
    KvInstallOpeningFocus();
}

TkvForm::~TkvForm()
{
    // The menu may stand in the main window's menu bar, where a dialog's loop can still be
    // dispatching one of its keys.
    KvRetireMenu(FFormMenu);
    if (FTaskButton) {
        if (GMainWindow)
            GMainWindow->RemoveTaskButton(FTaskButton);
        delete FTaskButton.data();
    }
    for (TkvQuery *q : findChildren<TkvQuery *>())
        q->Close();
}

void TkvForm::FormCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    SourceMode = smShow;
    FPageControl = nullptr;
    FUseLowerName = Option.UseLowerName;
    // Depth first in creation order, into embedded frames as well.
    for (QObject *o : findChildren<QObject *>()) {
        // Every editor takes the user's settings, the editor popup menu and the shared macro.
        if (auto *memo = qobject_cast<TkvMemo *>(o))
            ApplyUserFonts(memo);
        if (FUseLowerName) {
            if (auto *e = qobject_cast<TkvStrEdit *>(o))
                e->SetCharCase(ecNormal);
            else if (auto *c = qobject_cast<TkvComboBox *>(o))
                c->SetCharCase(ecNormal);
        }
        if (!FPageControl)
            FPageControl = qobject_cast<QTabWidget *>(o);
    }

    IkvConnectionWindow *owner = nullptr;
    if (auto *conn = dynamic_cast<IkvConnectionWindow *>(FCreator))
        owner = conn;
    else if (auto *main = dynamic_cast<IkvMainWindow *>(FCreator))
        owner = main->CurrentForm();
    else if (auto *form = qobject_cast<TkvForm *>(FCreator))
        owner = form->OwnerForm();
    FCreator = nullptr;
    SetOwnerForm(owner);

    LoadWindowSettings();
}

void TkvForm::SetOwnerForm(IkvConnectionWindow *Value)
{
    if (Value == OwnerForm() && (!Value || FOwnerWidget))
        return;
    FOwnerForm = Value;
    FOwnerWidget = Value ? Value->ConnectionWidget() : nullptr;
    if (FOwnerWidget) {
        // A shown window whose connection window is destroyed without closing it first (it
        // closes its windows when it closes) goes as well: nothing here can reach the server any
        // more. Queued: when the whole work area is being torn down, this window goes with it
        // before then. A window that took another owner meanwhile stays.
        // (While destroyed is sent the guard may still hold the owner: it is compared.)
        connect(FOwnerWidget.data(), &QObject::destroyed, this, [this](QObject *Gone) {
            if ((FOwnerWidget && FOwnerWidget.data() != Gone) || SourceMode != smShow)
                return;
            FModified = false;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (FOwnerWidget)
                        return;
                    QWidget *w = this;
                    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
                        w = sub;
                    w->hide();
                    w->deleteLater();
                },
                Qt::QueuedConnection);
        });
    }
    RebindQueries();
    // The user works on the active window's connection: the main window's combo (and with it
    // COMMIT and ROLLBACK) follows when that window takes another one.
    if (FActiveChild && GMainWindow && OwnerForm())
        GMainWindow->SelectConnectionForm(OwnerForm());
}

void TkvForm::RebindQueries()
{
    if (!OwnerForm())
        return;
    // Our queries send their text unchanged (no escape or macro processing), so binding is
    // closing the query and giving it the owner's connection.
    TkvConnection *connection = OwnerForm()->OwnerConnection();
    for (TkvQuery *q : findChildren<TkvQuery *>()) {
        q->Close();
        q->SetConnection(connection);
    }
}

void TkvForm::SetObjType(int Value)
{
    if (Value == FObjType)
        return;
    FObjType = Value;
    SetWindowImage(Value);
}

void TkvForm::SetWindowImage(int ImageIndex)
{
    if (!GMainWindow)
        return;
    const QIcon icon = GMainWindow->ImageIcon(ImageIndex);
    setWindowIcon(icon);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->setWindowIcon(icon);
    if (FTaskButton)
        FTaskButton->setIcon(icon);
}

void TkvForm::SetIsNew(bool Value)
{
    FIsNew = Value;
    ChangedIsNew();
}

QString TkvForm::TaskCaption() const
{
    return FTaskButton ? FTaskButton->text() : QString();
}

void TkvForm::SetTaskCaption(const QString &Value)
{
    if (!FTaskButton)
        return;
    FTaskButton->setText(Value.length() > 12 ? Value.left(12) + QChar(0x2026) : Value);
}

void TkvForm::SetToolCaption(const QString &Kind, const TkvConnection *Connection, const QString &ConnectionText)
{
    const QString connection = ConnectionText.isEmpty() ? KvConnectionKey(Connection) : ConnectionText;
    const QString caption = connection.isEmpty() ? Kind : Kind + QStringLiteral(" - ") + connection;
    SetCaptions(caption, KvToolTaskText(Kind, Connection ? Connection->Param(QStringLiteral("Database")) : QString()));
}

namespace {
const char *const kBaseCaption = "kvBaseCaption";
const char *const kCaptionNumber = "kvCaptionNumber";
} // namespace

void TkvForm::SetCaptions(const QString &Caption, const QString &TaskText)
{
    // The other open windows of this kind with the same caption: their numbers are taken.
    QList<QWidget *> windows;
    if (IkvMainWindow *main = KvMainWindow(); main && main->MdiArea())
        for (QMdiSubWindow *s : main->MdiArea()->subWindowList())
            windows << s->widget();
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    QList<int> taken;
    for (QWidget *w : std::as_const(windows))
        if (w && w != this && w->metaObject() == metaObject() && w->property(kBaseCaption).toString() == Caption)
            taken << std::max(1, w->property(kCaptionNumber).toInt());
    int number = property(kBaseCaption).toString() == Caption ? std::max(1, property(kCaptionNumber).toInt()) : 1;
    if (taken.contains(number))
        for (number = 1; taken.contains(number);)
            ++number;
    setProperty(kBaseCaption, Caption);
    setProperty(kCaptionNumber, number);
    const QString suffix = number > 1 ? QStringLiteral(" (%1)").arg(number) : QString();
    setWindowTitle(Caption + suffix);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->setWindowTitle(Caption + suffix);
    if (FTaskButton)
        FTaskButton->setText(TaskText + suffix);
}

void TkvForm::CreateTaskButton()
{
    if (!FTaskButton) {
        FTaskButton = new QToolButton;
        connect(FTaskButton.data(), &QToolButton::clicked, this, [this] {
            QWidget *w = this;
            if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
                w = sub;
            w->showNormal();
            w->raise();
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w); sub && sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
            else
                w->activateWindow();
            if (FTaskButton)
                FTaskButton->setChecked(true);
        });
    }
    FTaskButton->setToolTip(windowTitle());
    FTaskButton->setProperty("kvForm", QVariant::fromValue<QObject *>(this));
    FTaskButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FTaskButton->setCheckable(true);
    if (GMainWindow) {
        FTaskButton->setIcon(GMainWindow->ImageIcon(FObjType));
        GMainWindow->AddTaskButton(FTaskButton); // after all existing buttons
    }
    FTaskButton->setChecked(true);
}

QString TkvForm::GetSchemaPrefix(const QString &Schema, const QString &DefaultSchema) const
{
    return KvSchemaPrefix(Schema, DefaultSchema, SourceMode);
}

QString KvSchemaPrefix(const QString &Schema, const QString &DefaultSchema, TSourceMode Mode)
{
    bool wanted = true;
    if (Mode == smText) {
        switch (ScriptOption.Owner) {
        case 0: wanted = true; break;
        case 1: wanted = Schema.trimmed() != DefaultSchema.trimmed(); break;
        default: wanted = false; break;
        }
    }
    if (!wanted || Schema.trimmed().isEmpty())
        return QString();
    return KvQuoteName(Schema) + u'.';
}

void TkvForm::Activate()
{
    if (OwnerForm() && GMainWindow)
        GMainWindow->SelectConnectionForm(OwnerForm());
    if (FTaskButton)
        FTaskButton->setChecked(true);
}

bool TkvForm::AskToClose()
{
    if (!FModified || KvIsToastWindow(this))
        return true;
    // The window asking comes to the front with its question (closing its connection or the
    // program asks the windows behind the one in front).
    BringToFront();
    switch (ShowMsg(QString::fromUtf16(MsgAskCompile), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return false;
    case IDYES:
        Compile(this);
        return !FModified;
    default: return true;
    }
}

void TkvForm::BringToFront()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->raise();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        if (QWidget *top = sub->window(); top && !top->isActiveWindow())
            top->activateWindow();
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool TkvForm::CloseQuery()
{
    bool result = FormCloseQuery();
    if (!FCloseAgreed && !AskToClose())
        result = false;
    if (result)
        SaveWindowSettings();
    return result;
}

bool TkvForm::CloseWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub->close();
    return close();
}

bool TkvForm::CloseWindowAgreed()
{
    const QPointer<TkvForm> alive(this);
    FCloseAgreed = true;
    const bool closed = CloseWindow();
    if (alive)
        FCloseAgreed = false;
    return closed;
}

void TkvForm::closeEvent(QCloseEvent *e)
{
    // A failure while closing (the compile of the question, say) is shown and keeps the window.
    bool close = false;
    KvGuard([&] { close = CloseQuery(); });
    if (close) {
        e->accept();
        SetActiveChild(false);
    } else {
        e->ignore();
    }
}

QMenu *TkvForm::CreateFormMenu(const QString &Caption, const QList<QAction *> &Items)
{
    KvRetireMenu(FFormMenu);
    auto *menu = new QMenu(Caption, this);
    menu->setObjectName(QStringLiteral("mnuObject"));
    for (QAction *a : Items) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
    }
    FFormMenu = menu;
    return menu;
}

void TkvForm::SetActiveChild(bool Active)
{
    if (FActiveChild == Active)
        return;
    FActiveChild = Active;
    KvGuardQuiet([&] { ActiveChildChanged(Active); });
}

void TkvForm::FollowWorkArea(QMdiArea *Area)
{
    if (!Area || FWorkArea == Area)
        return;
    if (FWorkArea)
        disconnect(FWorkArea, &QMdiArea::subWindowActivated, this, nullptr);
    FWorkArea = Area;
    connect(Area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        // Null: a dialog or another program is in front; the current child stays current.
        if (w)
            SetActiveChild(w == parentWidget());
    });
    if (Area->currentSubWindow() && Area->currentSubWindow() == parentWidget())
        SetActiveChild(true);
}

TkvMemo *TkvForm::CodeAssistEditor() const
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *memo = qobject_cast<TkvMemo *>(w))
            return isAncestorOf(memo) ? memo : nullptr;
        if (w == this)
            break;
    }
    return findChild<TkvMemo *>();
}

void TkvForm::CodeAssistRequest(int X, int Y)
{
    TkvMemo *memo = CodeAssistEditor();
    IkvConnectionWindow *owner = OwnerForm();
    TkvConnection *conn = owner ? owner->OwnerConnection() : nullptr;
    if (!memo || !conn)
        return;
    // The lookups run on a query of their own, on the owner's connection.
    if (!FAssistQuery)
        FAssistQuery = new TkvQuery(this);
    if (FAssistQuery->Connection() != conn) {
        FAssistQuery->Close();
        FAssistQuery->SetConnection(conn);
    }
    ShowCodeAssist(memo, this, FAssistQuery, conn->Param(QStringLiteral("MetaDefSchema")), owner->OwnerDBVer(),
                   owner->OwnerPostgresPlus(), X, Y, conn->ServerVersion());
}

bool TkvForm::event(QEvent *e)
{
    if (e->type() == KvEventType(KV_WM_CODEASSIST)) {
        const QPoint p = static_cast<TkvMessageEvent *>(e)->CaretPos();
        KvGuard([&] { CodeAssistRequest(p.x(), p.y()); });
        return true;
    }
    if (e->type() == KvEventType(KV_WM_DBCHANGE)) {
        KvGuard([this] { DBChange(this); });
        return true;
    }
    if (e->type() == KvEventType(KV_WM_RELOAD)) {
        // A reload reads the catalogue afresh: so does the next completion popup.
        if (OwnerForm())
            DropCodeAssistCache(OwnerForm()->OwnerConnection());
        KvGuard([this] { Reload(this); });
        return true;
    }
    switch (e->type()) {
    case QEvent::WindowTitleChange:
        if (FTaskButton)
            FTaskButton->setToolTip(windowTitle());
        break;
    case QEvent::WindowActivate: {
        const bool r = QWidget::event(e);
        // A window standing alone became the active window. A child of the work area gets this
        // event with every activation of the main window (a widget passes it on to all of its
        // children): its own activation comes from its frame (aboutToActivate), so that only
        // the child in front takes the combo and the task bar.
        if (isWindow())
            Activate();
        return r;
    }
    case QEvent::ParentChange:
        // Inside the work area the sub-window is what gets activated.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            connect(sub, &QMdiSubWindow::aboutToActivate, this, &TkvForm::Activate,
                    Qt::UniqueConnection);
            FollowWorkArea(sub->mdiArea() ? sub->mdiArea() : (GMainWindow ? GMainWindow->MdiArea() : nullptr));
        }
        break;
    default: break;
    }
    return QWidget::event(e);
}

bool KvIsField(const QWidget *W)
{
    if (!W || !W->isVisible() || !W->isEnabled() || !(W->focusPolicy() & Qt::TabFocus) || W->focusProxy())
        return false;
    return qobject_cast<const QLineEdit *>(W) || qobject_cast<const QComboBox *>(W) || qobject_cast<const QAbstractSpinBox *>(W)
           || (qobject_cast<const QAbstractScrollArea *>(W) && !qobject_cast<const QScrollArea *>(W));
}

QWidget *KvFirstField(QWidget *Window, QWidget *Page)
{
    if (!Window)
        return nullptr;
    QWidget *within = Page ? Page : Window;
    // A box first, a list or editor only where there is no box. A cell grid is left to the
    // user: taking the focus it opens its current cell's editor at once, which a drop-list cell
    // answers by checking its text.
    for (const bool area : {false, true}) {
        QWidget *w = Window;
        do {
            w = w->nextInFocusChain();
            if (w && within->isAncestorOf(w) && KvIsField(w) && !qobject_cast<TkvStringGrid *>(w)
                && (qobject_cast<QAbstractScrollArea *>(w) != nullptr) == area)
                return w;
        } while (w && w != Window);
    }
    return nullptr;
}

namespace {
bool inCellGrid(QWidget *W, const QWidget *Window)
{
    for (; W && W != Window; W = W->parentWidget())
        if (qobject_cast<TkvStringGrid *>(W))
            return true;
    return false;
}
} // namespace

void KvFocusFirstField(QWidget *Window)
{
    if (!Window)
        return;
    // A cell grid is no field to open on, also when the window chose it itself: its cell editor
    // would take the first key typed.
    QWidget *chosen = Window->focusWidget();
    if (chosen && Window->isAncestorOf(chosen) && KvIsField(chosen) && !inCellGrid(chosen, Window))
        return;
    if (QWidget *field = KvFirstField(Window))
        field->setFocus(Qt::OtherFocusReason);
}
