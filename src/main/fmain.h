// The main window: the multiple-document frame with its menus and tool bars, the database combo
// that names the current connection, the task bar of window buttons and the status bar. It reads
// every setting when it is created and writes them when it closes; its first paint reads the
// command line and starts the logon.
#pragma once

#include "fobject.h"
#include "kvcommands.h"
#include "kvforms.h"
#include "kvsub_files.h"

#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QToolBar;
class TkvEditCommands;
class TkvWorkSpaceView;

// The logon values of the command line: "/U=", "/PS=", "/D=", "/H=", "/P=", "/S=", the prefix
// matched without regard to case, the value taken as written, a later repeat winning.
struct TkvCommandLine {
    QString UserID, Password, Database, Host, Port, Schema;
};
TkvCommandLine ParseCommandLine(const QStringList &Arguments);

// The organisation and program names the settings and the desktop know the program by. No
// display name: the desktop would add it to every caption that does not end with it, so the main
// window's caption with a maximised child would name the product twice and every dialog would
// carry it as well. The main window and the messages name the product themselves.
void KvSetProgramNames();

class TfrmMain : public QMainWindow, public IkvMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *mdiArea = nullptr;
    QComboBox *cmbDBName = nullptr; // one item per open connection: text = key, data = the window
    QToolBar *tolTask = nullptr;    // one check button per child window
    QLabel *stsPanel[3] = {};       // status bar panels 0..2; panel 2 carries the messages
    QToolBar *pnlDB = nullptr, *pnlEdit = nullptr, *pnlTool = nullptr, *pnlAdmin = nullptr,
             *pnlTool2 = nullptr, *pnlNewObj = nullptr;

    // The work space (the list of favourite objects) and the splitter between it and the work area.
    TkvWorkSpaceView *lstWorkSpace = nullptr;
    QSplitter *splWorkSpace = nullptr;
    // "ユーザー定義コマンド" and "レポート出力": one item per command or report before the
    // separator (mnuTB1, mnuTB2), the setup command after it.
    QMenu *mnuCommandMenu = nullptr, *mnuReportMenu = nullptr;

    // An action by its name ("actDBCommit", "btnNewTable"); null when there is none.
    QAction *Action(const QString &Name) const;

    // The connection window of the combo's selected item; null when none is selected.
    TfrmObject *CurrentForm() const override;
    // The open connection window whose key equals ServerName exactly: the current one first,
    // then the child windows from the last to the first.
    TfrmObject *GetDBForm(const QString &ServerName) const;
    // The first child window, from the last down to the first, that is an instance of AClass (or
    // of a class derived from it) with exactly the caption ACaption; brought to the front when
    // ShowWindow is set.
    QWidget *FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow);
    QWidget *FindWindow(const QMetaObject *AClass, const QString &ACaption, bool ShowWindow) override
    {
        return FindWindow(*AClass, ACaption, ShowWindow);
    }
    // The first child window, from the last down to the first, for which Match says yes; brought
    // to the front when ShowWindow is set.
    QWidget *FindWindow(const std::function<bool(QWidget *)> &Match, bool ShowWindow) override;
    template <class T>
    T *FindWindow(const QString &ACaption, bool ShowWindow)
    {
        return static_cast<T *>(FindWindow(T::staticMetaObject, ACaption, ShowWindow));
    }

    // The child windows in index order (creation order).
    QList<QWidget *> ChildWindows() const;
    // Hosts a child window in the work area and shows it.
    QMdiSubWindow *AddChild(QWidget *w);
    // Moves (and where it is larger, sizes) a normal frame into the work area's visible part.
    void FitInWorkArea(QMdiSubWindow *sw);
    // The window's frame in the work area, or null.
    QMdiSubWindow *SubWindowOf(const QWidget *w) const;
    QWidget *ActiveChild() const;

    // Status panel 2: the object count of the current connection's list.
    void SetDefMessage();
    // Status panel 2: loop progress; the window repaints at once (PaintNow false: with the next
    // events the program lets run).
    void SetLoopMessage(int NowCount, int MaxCount, bool PaintNow = true);
    void SetStatusText(const QString &Text);
    QString StatusText() const;

    // The database combo's change handler: enables the commands for the set of connections and
    // brings the current connection window to the front.
    void cmbDBNameChange();
    // Selects the combo item of this connection window (by the window, never by the text); the
    // commands and the status bar follow, but the connection window is not brought to the front.
    void SelectConnectionForm(IkvConnectionWindow *Form) override;
    void SelectConnection(TfrmObject *Form) { SelectConnectionForm(Form); }

    // The task bar: one pressed button at a time.
    void AddTaskButton(QToolButton *Button) override;
    void RemoveTaskButton(QToolButton *Button) override;
    QIcon ImageIcon(int ImageIndex) const override;
    QMdiArea *MdiArea() const override { return mdiArea; }
    void AddConnection(TfrmObject *Form, const QString &Key);
    void RemoveConnection(TfrmObject *Form);

    // Rebuild the user-command and report menus from the files of the data folder; the
    // connection windows copy them again (commandListChanged, reportListChanged).
    void SetCommandList();
    void SetReportList();
    // A click on a command or report item: runs it for the current connection window's list.
    void mnuUserCommandClick(QAction *Item);
    void mnuReportClick(QAction *Item);
    // Report items are enabled while the current connection's list has a selected row.
    void actToolReportSetupUpdate();

    // Reloads the work space: the entries of the open connections, without those of EraseForm
    // (a connection window that is closing).
    void ShowWorkSpace(TfrmObject *EraseForm = nullptr);
    // Reloads the work space after entries were added elsewhere.
    void RefreshWorkSpace();
    // The work space's edge (1 top, 2 bottom, 3 left, 4 right), applied while it is shown.
    int WorkSpaceAlign() const { return FWorkSpaceAlign; }
    // Size: the height or width to give it (-1: the present one).
    void PlaceWorkSpace(int Align, int Size = -1);
    // "ワークスペース" of the 表示 menu: shows (and places again) or hides the work space.
    void SetWorkSpaceVisible(bool Visible);
    bool WorkSpaceVisible() const;
    // The work space's height (top, bottom) or width (left, right).
    int WorkSpaceSize() const;
    // The client area of the window (below the menu bar).
    QSize ClientSize() const;

    // The reset of the tool bars ("位置の初期化").
    void ResetToolbars();
    // Activation of a connection window: the new-object buttons and the database-link command
    // its server has (by version and Advanced Server; procedures also from PostgreSQL 11, by
    // ServerVersion), and the bars' widths for them.
    void ShowServerButtons(int DBVer, bool PostgresPlus, int ServerVersion = 0);
    // Whether the server of Form has objects of the kind (an object type code) whose new-object
    // button the main window offers.
    static bool ServerHasKind(const TfrmObject *Form, int Code);
    // The arguments a command hands its window, read from the active control and the current
    // connection.
    TkvWindowArgs CommandArgs(const QString &ActionName) const;
    // The active child's own menu now standing in the menu bar (the connection window's
    // "オブジェクトリスト(&O)", or a child window's FormMenu), if any.
    QMenu *MergedMenu() const { return FMergedMenu; }
    // Window layout under "GUI/MAIN".
    void LoadWindowSettings();
    void SaveWindowSettings();

    // Reads the command line once and starts the logon (the dialog, or at once with "/U=").
    void FirstPaint(const QStringList &Arguments);

    // Commands (named after their actions).
    void actDBCommitExecute();
    void actDBRollbackExecute();
    void actDBLogonExecute();
    void actDBLogoffExecute();
    void actToolOptionExecute();
    void actHelpSupportExecute();
    // The help command: the active child window's help page, or the contents.
    bool ShowHelp();
    void actRefreshExecute();

    // The edit commands shared by every editor of the program.
    TkvEditCommands *EditCommands() const { return FEdit; }

    // The stored shortcuts onto the actions (after the settings are read), and back (before they
    // are written). Shortcuts of the connection windows' object commands are kept on carrier
    // actions ("actDelete" for "ObjectDelete") that ObjectShortcut hands out.
    void ApplyShortcuts();
    void CollectShortcuts();
    QKeySequence ObjectShortcut(const QString &ActionName) const;
    static QString ShortcutActionName(const QString &Name);

    // The file the SQL history index is kept in.
    QString HistoryFileName() const;
    bool ListStyleReport() const { return FListReport; }
    // The 表示 menu's 一覧 / 詳細: checks the item and shows the object list of every connection
    // window in the list (Report false) or report style.
    void SetListStyle(bool Report);

Q_SIGNALS:
    void currentConnectionChanged(TfrmObject *Form);
    // The user-command or report menu was rebuilt.
    void commandListChanged();
    void reportListChanged();

protected:
    void closeEvent(QCloseEvent *e) override;
    // A right click on the tool-bar area (a bar or the room between the bars; the task bar has a
    // menu of its own) pops up the ツールバー menu of 表示.
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    QAction *addAction(const QString &Name, const QString &Caption, const QKeySequence &Key = {}, int Image = -1,
                       const QString &Hint = QString());
    void buildActions();
    void buildMenus();
    void buildToolbars();
    void windowCommand(const QString &ActionName);
    void updateViewMenu();
    void toolbarToggled(int Tag, bool Visible);
    void tileWindows(bool Horizontal);
    void subWindowActivated(QMdiSubWindow *w);
    // The commands enabled for the set of connections and the current one, the status bar's
    // text of the current one.
    void connectionCommands();
    // Puts the active connection window's object menu between 編集 and 表示 (none when the
    // active child is no connection window).
    void mergeObjectMenu(QWidget *Child);
    void loadHistory();
    void saveHistory();
    QToolBar *toolbarByTag(int Tag) const;

    // The work space: created in place of the plain work area; layout values of "GUI\MAIN"
    // (the key is open while they are read or written).
    void buildWorkSpace();
    void loadWorkSpaceLayout();
    void saveWorkSpaceLayout();
    void applyWorkSpaceSize(int Size);
    int clampWorkSpaceSize(int Size, int Align) const;
    void buildUserMenus();

    // COMMIT or ROLLBACK on the current connection, the status text, and BEGIN again when
    // transactions are explicit.
    void endTransaction(const QString &Verb);
    // "現行データベース [ user @ database ] のトランザクション"
    static QString transactionName(TfrmObject *Form);
    // Whether the COMMIT just run on the form kept the transaction; a ROLLBACK answer is told.
    bool committed(TfrmObject *Form);
    void wireEditCommands();
    void updateEditActions();

    QHash<QString, QAction *> FActions;
    TkvEditCommands *FEdit = nullptr;
    QMenu *mnuWindow = nullptr, *mnuView = nullptr, *mnuToolbar = nullptr;
    QButtonGroup *FTaskGroup = nullptr;
    QPointer<QMenu> FMergedMenu;
    TkvTextEncoding FHistoryEncoding{TkvTextEncoding::Ansi};
    bool FFirstPaintDone = false;
    bool FClosing = false;
    bool FListReport = true;
    int FWorkSpaceAlign = 2;
    int FWorkSpaceStyle = 0;   // 0 icons, 1 small icons, 2 list, 3 report
    int FWorkSpaceSize = 120;  // the size last applied or dragged to
    int FPendingWorkSpaceSize = -1; // applied when the splitter has its size
};

// The one main window of the program; null before it is created.
extern TfrmMain *frmMain;
