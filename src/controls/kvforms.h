// Base class of every child window other than the connection window, and the small views of the
// main window and the connection window that it needs.
//
// The main window and the connection window live in a higher layer; they implement the two
// interfaces below and the main window registers itself with KvSetMainWindow at start-up.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMdiArea;
class QMenu;
class QAction;
class QTabWidget;
#include <QToolButton>
class TkvConnection;
class TkvMemo;
class TkvQuery;

// What child windows need of a connection window (TfrmObject).
class IkvConnectionWindow {
public:
    virtual ~IkvConnectionWindow() = default;
    // The connection the window owns; the queries of its child windows are bound to it.
    virtual TkvConnection *OwnerConnection() const = 0;
    // Server version: major * 10000 + minor * 100 + patch; 999999 for a two-part version text.
    virtual int OwnerDBVer() const = 0;
    // The window itself (for placing dialogs over it).
    virtual QWidget *ConnectionWidget() = 0;
    // Whether the server is an Advanced Server.
    virtual bool OwnerPostgresPlus() const { return false; }
};

// What child windows need of the main window (TfrmMain).
class IkvMainWindow {
public:
    virtual ~IkvMainWindow() = default;
    // The connection window behind the selected item of the database combo; null when none.
    virtual IkvConnectionWindow *CurrentForm() const = 0;
    // The open child window of that class (or a descendant) with exactly that caption, searched
    // from the last child down; brought to the front when ShowWindow. Null when none.
    virtual QWidget *FindWindow(const QMetaObject *AClass, const QString &ACaption,
                                bool ShowWindow) = 0;
    // The open child window, searched from the last child down, for which Match says yes (a
    // window that holds the object asked for); brought to the front when ShowWindow. Null when
    // none.
    virtual QWidget *FindWindow(const std::function<bool(QWidget *)> &Match, bool ShowWindow) = 0;
    // The task bar: buttons of the child windows, one pressed at a time.
    virtual void AddTaskButton(QToolButton *Button) = 0;
    virtual void RemoveTaskButton(QToolButton *Button) = 0;
    // Selects the database combo's item of that connection window without bringing that window
    // to the front; the commands follow it. Two connections with the same key are told apart by
    // the window.
    virtual void SelectConnectionForm(IkvConnectionWindow *Form) = 0;
    // An icon of the main image list (object type codes are image indexes).
    virtual QIcon ImageIcon(int ImageIndex) const = 0;
    // The work area the child windows live in.
    virtual QMdiArea *MdiArea() const = 0;
};

void KvSetMainWindow(IkvMainWindow *MainWindow);
IkvMainWindow *KvMainWindow();

// Whether a dialog or a pop-up menu runs an event loop of its own now.
bool KvModalLoopRunning();
// Runs Work now when no dialog or pop-up menu runs a loop of its own; otherwise once every such
// loop is over and control is back where the events of the main loop are dispatched. Whatever a
// running loop may still dispatch to (a menu whose command opened a message, say) must not be
// taken away under it. Nothing runs when Context (when given) is gone by then.
void KvWhenNoModalLoop(QObject *Context, std::function<void()> Work);
// Takes a window's own menu out of the menu bar and frees it: at once when no dialog's loop runs,
// otherwise hidden now and taken out and freed once no loop can still dispatch to it. The menu
// no longer belongs to its window, which may be freed meanwhile.
void KvRetireMenu(QMenu *Menu);

// Whether W is a field: a control the user types into or moves in (a box, a list, a grid, an
// editor), shown, on and reached by Tab; buttons, check boxes and page tabs are none.
bool KvIsField(const QWidget *W);
// The field of Window (within Page when given) a window opens on: the first box in the order Tab
// walks them, else the first list or editor; a cell grid is never chosen. Null when none.
QWidget *KvFirstField(QWidget *Window, QWidget *Page = nullptr);
// A window opens with the keyboard in a field, so that Space or Enter pressed first runs no
// button: when the focus Window would take is not in one of its fields, it goes to its first
// field (of the page shown). A window with no field keeps its focus; one that chose a field
// keeps it.
void KvFocusFirstField(QWidget *Window);

// The connection key (user " @ " database "/" server ":" port) of a connection's parameters.
QString KvConnectionKey(const TkvConnection *Connection);
// The task-button text of a tool or list window: Kind, " - " and the database (a database name of
// more than 16 characters cut to 16 and "…"); Kind alone without a database.
QString KvToolTaskText(const QString &Kind, const QString &Database);
// The task-button text of a connection window: user, " @ " and database, each cut to 16
// characters and "…" when longer (the server and port are in its hint).
QString KvConnectionTaskText(const QString &User, const QString &Database);

enum TSourceMode { smShow, smText };

// The schema qualifier DDL builders put before an object name: in script output (smText) as the
// script options' Owner asks (always, only for another schema than DefaultSchema, never). The
// schema is one of the catalogue's (KvQuoteName).
QString KvSchemaPrefix(const QString &Schema, const QString &DefaultSchema, TSourceMode Mode);

// Modal results of the program's dialogs.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TkvForm : public QWidget {
    Q_OBJECT
public:
    // AOwner decides the owner connection window: a connection window itself, the main window
    // its current connection, another TkvForm that window's owner, anything else none.
    // A descendant builds its controls and then calls FormCreate() (see there).
    explicit TkvForm(QObject *AOwner, QWidget *parent = nullptr);
    ~TkvForm() override;

    // The connection window the window belongs to; null once that window is gone, so no child
    // window ever reaches a closed connection window.
    IkvConnectionWindow *OwnerForm() const { return FOwnerWidget ? FOwnerForm : nullptr; }
    // Stores a different owner and rebinds every query of the window (frames included) to its
    // connection; the active child's new owner becomes the main window's current connection.
    // The same owner again does nothing.
    void SetOwnerForm(IkvConnectionWindow *Value);

    int ObjType() const { return FObjType; }
    void SetObjType(int Value);
    void SetWindowImage(int ImageIndex);

    bool IsNew() const { return FIsNew; }
    void SetIsNew(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool UseLowerName() const { return FUseLowerName; }

    TSourceMode SourceMode = smShow;

    QString TaskCaption() const;
    void SetTaskCaption(const QString &Value);
    // The caption of a window that works on a whole connection (a list or tool window): Kind (the
    // tool's name), " - " and the connection key of Connection, or ConnectionText where the
    // window names its connection in another form. Its task button shows Kind and the database
    // (KvToolTaskText), so that the windows of several tools and connections are told apart; the
    // caption is the button's hint.
    void SetToolCaption(const QString &Kind, const TkvConnection *Connection, const QString &ConnectionText = QString());
    // Sets the caption (also the task button's hint) and the task button's text. A second open
    // window of this kind with the same caption gets a number on both, " (2)", so that windows
    // are told apart on the task bar; a window keeps its number while it stays open.
    void SetCaptions(const QString &Caption, const QString &TaskText);
    void CreateTaskButton();
    // Shows the window in front of the others (of the work area, or of its own) and active.
    void BringToFront();
    QToolButton *TaskButton() const { return FTaskButton; }
    QTabWidget *PageControl() const { return FPageControl; }

    // The schema qualifier DDL builders put before an object name (KvSchemaPrefix in the window's mode).
    QString GetSchemaPrefix(const QString &Schema, const QString &DefaultSchema) const;
    QString GetOwnSchemaPrefix(const QString &Schema) const { return GetSchemaPrefix(Schema, Schema); }

    // The window became the active child: its connection is selected in the main window's
    // database combo and its task button pressed.
    void Activate();

    // The window's own menu, which the main window shows in its menu bar while the window is the
    // active child (and takes out when another child becomes active). Null when it has none.
    QMenu *FormMenu() const { return FFormMenu; }
    // Whether the window is the work area's current child: it became so when its frame was
    // activated and stops being so when another child's frame is activated or it closes. A
    // dialog in front of the main window changes nothing.
    bool IsActiveChild() const { return FActiveChild; }

    // Asks about unsaved changes and writes the layout when the window may close.
    bool CloseQuery();
    // The unsaved-changes question alone ("情報が変更されています。コンパイルしますか？" while
    // modified): Yes compiles, No lets the window go, Cancel keeps it; true when it may close.
    // Nothing closes here, so several windows can all be asked before any of them closes.
    bool AskToClose();
    // Closes the window and the frame it stands in inside the main window's work area (or the
    // window itself where it stands alone); false when the unsaved-changes question kept it.
    bool CloseWindow();
    // Closes the window as CloseWindow does, once AskToClose has agreed already: the question is
    // not asked again (several windows closing together are all asked before any of them closes).
    bool CloseWindowAgreed();

    // Virtual operations through which other windows talk to any child window; empty here.
    virtual void ChangedIsNew() {}
    virtual void Compile(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void Reload(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void DBChange(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void LoadWindowSettings() {}
    virtual void SaveWindowSettings() {}

protected:
    // The end of creation, called by the most derived constructor once its controls exist:
    // prepares the edits, finds the page control, applies the owner rule and reads the layout.
    void FormCreate();
    // Whether FormCreate has run: a control made later prepares itself.
    bool Created() const { return FCreated; }
    // The window's own close-query answer (true: may close).
    virtual bool FormCloseQuery() { return true; }
    // Makes the window's own menu (see FormMenu) with that caption and those items, in order; a
    // null item is a separator. The items are the window's actions, so each is enabled as the
    // window's tool bar shows it.
    QMenu *CreateFormMenu(const QString &Caption, const QList<QAction *> &Items);
    // Called when the window becomes the work area's current child (Active true) and when it
    // stops being so (another child activated, or the window closing); empty here.
    virtual void ActiveChildChanged(bool Active) { Q_UNUSED(Active); }
    // Answers an editor's completion request (0x8003) with the completion popup at the caret
    // position (X, Y) of the editor that has the focus in this window (else its first editor),
    // over the owner connection window's catalogue. Nothing without an owner.
    virtual void CodeAssistRequest(int X, int Y);
    // The editor a completion request comes from.
    TkvMemo *CodeAssistEditor() const;

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void RebindQueries();
    void SetActiveChild(bool Active);
    void FollowWorkArea(QMdiArea *Area);

    QObject *FCreator = nullptr; // AOwner, kept until FormCreate
    IkvConnectionWindow *FOwnerForm = nullptr;
    QPointer<QWidget> FOwnerWidget; // the owner as a widget: tells when it is gone
    int FObjType = 0;
    bool FIsNew = false;
    bool FModified = false;
    bool FUseLowerName = false;
    QPointer<QToolButton> FTaskButton;
    QTabWidget *FPageControl = nullptr;
    bool FCreated = false;
    TkvQuery *FAssistQuery = nullptr;
    QPointer<QMenu> FFormMenu;
    QPointer<QMdiArea> FWorkArea; // the work area whose activations the window follows
    bool FActiveChild = false;
    bool FCloseAgreed = false; // AskToClose answered already: the close does not ask again
};
