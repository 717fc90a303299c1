#include "fmain.h"
#include "kvsub_layout.h"

#include "flogon.h"
#include "fobject.h"
#include "fscriptoption.h"
#include "fsupport.h"
#include "fworkspace.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kveditcmd.h"
#include "kvmemo.h"
#include "kvevents.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvtoolbar.h"
#include "kvwindowkeys.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QtEndian>

#include <exception>

TfrmMain *frmMain = nullptr;

namespace {

const QString kGuiMainKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\MAIN");
// Said of a COMMIT that the server answered with ROLLBACK.
const QString kRolledBack = QStringLiteral("はエラーで中断されていたため、COMMIT できず ROLLBACK されました。");

// Whether the control is a connection window's object list (or tree) that takes the paste key
// itself with objects copied for it to paste.
bool objectsToPaste(QWidget *Active, const QKeySequence &Key)
{
    if (!Active || CopyObjectList.empty() || !TkvEditCommands::KeyClaimed(Active, Key))
        return false;
    for (QWidget *w = Active->parentWidget(); w; w = w->parentWidget())
        if (auto *form = qobject_cast<TfrmObject *>(w))
            return Active == form->lstObject || Active == form->lstTree;
    return false;
}

// The work area. Qt's area watches the keys of the whole program for Ctrl+Tab and Ctrl+Shift+Tab
// and switches its windows whenever the key is typed in a widget it stands over, following the
// parents out of a dialog opened from one of its windows. While a modal window other than the
// main window is in front, the keys are that window's: the windows behind it stay as they are.
class TkvWorkArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != window())
                return false;
        }
        return QMdiArea::eventFilter(Watched, e);
    }
};

// Commands that need an open connection and those that need a current one (cmbDBNameChange).
const QStringList kConnectedCommands = {
    QStringLiteral("actDBCommit"),   QStringLiteral("actDBRollback"),  QStringLiteral("actDBLogoff"),
    QStringLiteral("actViewSQL"),    QStringLiteral("actViewScript"),  QStringLiteral("actViewTemplate"),
    QStringLiteral("actViewComp"),   QStringLiteral("actViewField"),   QStringLiteral("actViewSQLCatch"),
    QStringLiteral("actViewSQLCRUD"), QStringLiteral("actToolIndexAdviser")};
const QStringList kCurrentCommands = {
    QStringLiteral("actAdminUser"),    QStringLiteral("actAdminStorage"), QStringLiteral("actAdminSession"),
    QStringLiteral("actAdminLock"),    QStringLiteral("actAdminDatabase"), QStringLiteral("actAdminPerform"),
    QStringLiteral("actAdminDBLink"),  QStringLiteral("actAdminExport"),  QStringLiteral("actAdminImport"),
    QStringLiteral("actAdminLoad")};
// Commands that only open a window of another subsystem; disabled while no window is registered.
const QStringList kWindowCommands = {
    QStringLiteral("actViewSQL"),          QStringLiteral("actViewScript"),    QStringLiteral("actViewField"),
    QStringLiteral("actViewTemplate"),     QStringLiteral("actViewComp"),      QStringLiteral("actViewSQLCatch"),
    QStringLiteral("actViewSQLCRUD"),      QStringLiteral("actToolIndexAdviser"), QStringLiteral("actAdminUser"),
    QStringLiteral("actAdminStorage"),     QStringLiteral("actAdminSession"),  QStringLiteral("actAdminLock"),
    QStringLiteral("actAdminDatabase"),    QStringLiteral("actAdminPerform"),  QStringLiteral("actAdminDBLink"),
    QStringLiteral("actAdminExport"),      QStringLiteral("actAdminImport"),   QStringLiteral("actAdminLoad"),
    QStringLiteral("actToolCommandSetup"), QStringLiteral("actToolReportSetup"), QStringLiteral("actToolOption"),
    QStringLiteral("actToolEditorOption"), QStringLiteral("actToolScriptOption")};

struct NewButton {
    const char *name;
    const char *hint;
    int code;
};
const NewButton kNewButtons[] = {
    {"btnNewTable", "新規テーブル", 45},   {"btnNewIndex", "新規インデックス", 46},
    {"btnNewView", "新規ビュー", 47},      {"btnNewFunc", "新規ファンクション", 52},
    {"btnNewType", "新規タイプ", 55},      {"btnNewTrigger", "新規トリガー", 57},
    {"btnNewSeq", "新規シーケンス", 58},   {"btnNewMView", "新規マテリアライズドビュー", 61},
    {"btnNewConst", "新規制約", 66},       {"btnNewRule", "新規ルール", 127},
    {"btnNewAgrg", "新規集約関数", 128},   {"btnNewProc", "", 51},
    {"btnNewPack", "", 53},                {"btnNewPackB", "", 54},
    {"btnNewSynonym", "", 60},
};

QByteArray rectBytes(const QRect &r)
{
    QByteArray b(16, '\0');
    qToLittleEndian<qint32>(r.left(), b.data());
    qToLittleEndian<qint32>(r.top(), b.data() + 4);
    qToLittleEndian<qint32>(r.right() + 1, b.data() + 8);
    qToLittleEndian<qint32>(r.bottom() + 1, b.data() + 12);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Command line

void KvSetProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Marlowen"));
    QCoreApplication::setApplicationName(QStringLiteral("KVP2R"));
    QGuiApplication::setApplicationDisplayName(QString());
}

TkvCommandLine ParseCommandLine(const QStringList &Arguments)
{
    TkvCommandLine c;
    for (const QString &arg : Arguments) {
        const QString up = arg.toUpper();
        if (up.startsWith(QLatin1String("/U=")))
            c.UserID = arg.mid(3);
        if (up.startsWith(QLatin1String("/PS=")))
            c.Password = arg.mid(4);
        if (up.startsWith(QLatin1String("/D=")))
            c.Database = arg.mid(3);
        if (up.startsWith(QLatin1String("/H=")))
            c.Host = arg.mid(3);
        if (up.startsWith(QLatin1String("/P=")))
            c.Port = arg.mid(3);
        if (up.startsWith(QLatin1String("/S=")))
            c.Schema = arg.mid(3);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Creation

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelvane for Postgres"));
    setWindowIcon(KvIcon(0, 32));
    resize(1100, 760);
    // The main window stands where the user left it (or the window manager puts it), at the size
    // the user gave it: nothing the program shows grows or moves it.
    KvMarkNeverFitted(this);

    mdiArea = new TkvWorkArea(this);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    buildWorkSpace();
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::subWindowActivated);
    // A closed child hands the activation back to the window the user came from.
    mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    FTaskGroup = new QButtonGroup(this);
    FTaskGroup->setExclusive(true);
    KvSetMainWindow(this);
    // The definition windows tell the connection windows of their compiles and deletes.
    SetConnectionWindowsProvider([this] {
        QList<QObject *> forms;
        for (QWidget *w : ChildWindows())
            if (auto *f = qobject_cast<TfrmObject *>(w))
                forms << f;
        return forms;
    });
    // The settings form of the script output is part of this program.
    KvRegisterWindowCommand(QStringLiteral("actToolScriptOption"), [](TfrmObject *, const TkvWindowArgs &) { TfrmScriptOption::ShowWindow(); });

    buildActions();
    buildToolbars();
    buildMenus();
    // The letters of the window in front answer Alt and the letter before the menus do; F10 and
    // the page keys; the windows' tool bars wrap; every window opens on a field.
    KvInstallWindowKeys();
    KvInstallWindowToolBars();
    KvInstallOpeningFocus();

    auto *sts = statusBar();
    sts->setObjectName(QStringLiteral("stsMain"));
    const int widths[3] = {100, 20, 50};
    for (int i = 0; i < 3; ++i) {
        stsPanel[i] = new QLabel(sts);
        stsPanel[i]->setMinimumWidth(widths[i]);
        sts->addWidget(stsPanel[i], i == 2 ? 1 : 0);
    }
    stsPanel[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stsPanel[1]->setAlignment(Qt::AlignCenter);

    // Settings, the history index and the layout, in this order.
    LoadOptions();
    ApplyShortcuts();
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    loadHistory();
    LoadWindowSettings();
    buildUserMenus();
    SetCommandList();
    SetReportList();
    // Spreadsheets are written as .xlsx files by the program itself.
    if (Option.ExcelExt.isEmpty())
        Option.ExcelExt = QStringLiteral(".XLSX");
    cmbDBNameChange();
}

TfrmMain::~TfrmMain()
{
    // Focus changes while the window is torn down must not reach the commands any more.
    disconnect(qApp, nullptr, this, nullptr);
    // Connection windows destroyed with the window no longer reach the combo or the work space.
    FClosing = true;
    if (KvMainWindow() == this)
        KvSetMainWindow(nullptr);
    if (frmMain == this) {
        SetConnectionWindowsProvider({});
        frmMain = nullptr;
    }
    // The child windows go while this window is still whole: a connection window's end takes its
    // button from the task bar and its entry from the combo, which the base classes' teardown
    // would otherwise reach half destroyed.
    mdiArea->blockSignals(true);
    qDeleteAll(mdiArea->subWindowList());
}

QAction *TfrmMain::addAction(const QString &Name, const QString &Caption, const QKeySequence &Key, int Image,
                             const QString &Hint)
{
    auto *a = new QAction(Caption, this);
    a->setObjectName(Name);
    if (!Key.isEmpty())
        a->setShortcut(Key);
    if (Image >= 0)
        a->setIcon(KvIcon(Image));
    if (!Hint.isEmpty()) {
        // A hint is a short text, "|" and a long text; the short part is the tool tip.
        a->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(QString());
    }
    FActions.insert(Name, a);
    QMainWindow::addAction(a);
    return a;
}

QAction *TfrmMain::Action(const QString &Name) const
{
    return FActions.value(Name);
}

void TfrmMain::buildActions()
{
    auto guard = [](std::function<void()> f) { return [f] { KvGuard(f); }; };
    connect(addAction(QStringLiteral("actDBCommit"), QStringLiteral("コミット(&C)"), {}, 15,
                      QStringLiteral("COMMIT|現在継続中のトランザクション操作を確定します。")),
            &QAction::triggered, this, guard([this] { actDBCommitExecute(); }));
    connect(addAction(QStringLiteral("actDBRollback"), QStringLiteral("ロールバック(&R)"), {}, 16,
                      QStringLiteral("ROLLBACK|現在継続中のトランザクション操作を取り消します。")),
            &QAction::triggered, this, guard([this] { actDBRollbackExecute(); }));
    connect(addAction(QStringLiteral("actDBLogon"), QStringLiteral("データベース接続(&L)"), {}, 13,
                      QStringLiteral("データベース接続|データベースに接続します。")),
            &QAction::triggered, this, guard([this] { actDBLogonExecute(); }));
    connect(addAction(QStringLiteral("actDBLogoff"), QStringLiteral("データベース切断(&D)"), {}, 14,
                      QStringLiteral("データベース切断|現行データベースから切断します。")),
            &QAction::triggered, this, [this] { KvGuardQuiet([this] { actDBLogoffExecute(); }); });
    connect(addAction(QStringLiteral("actFileExit"), QStringLiteral("終了(&X)")), &QAction::triggered, this,
            &QWidget::close);

    // Edit commands act on the focused control; the editors and lists answer them.
    addAction(QStringLiteral("actEditUndo"), QStringLiteral("元に戻す(&U)"), QKeySequence(QStringLiteral("Ctrl+Z")), 19);
    addAction(QStringLiteral("actEditRedo"), QStringLiteral("やり直し(&R)"), QKeySequence(QStringLiteral("Ctrl+Y")));
    addAction(QStringLiteral("actEditCut"), QStringLiteral("切り取り(&T)"), QKeySequence(QStringLiteral("Ctrl+X")), 20);
    addAction(QStringLiteral("actEditCopy"), QStringLiteral("コピー(&C)"), QKeySequence(QStringLiteral("Ctrl+C")), 21);
    addAction(QStringLiteral("actEditPaste"), QStringLiteral("貼り付け(&P)"), QKeySequence(QStringLiteral("Ctrl+V")), 22);
    addAction(QStringLiteral("actEditDelete"), QStringLiteral("削除(&D)"));
    addAction(QStringLiteral("actEditRename"), QStringLiteral("名前の変更(&H)"));
    addAction(QStringLiteral("actEditSelectAll"), QStringLiteral("すべて選択(&L)"), QKeySequence(QStringLiteral("Ctrl+A")));
    addAction(QStringLiteral("actEditSelectMode"), QStringLiteral("矩形選択モード(&B)"));
    addAction(QStringLiteral("actEditFind"), QStringLiteral("検索(&F)"), QKeySequence(QStringLiteral("Ctrl+F")), 23);
    addAction(QStringLiteral("actEditFindNext"), QStringLiteral("次を検索(&S)"), QKeySequence(QStringLiteral("F3")));
    addAction(QStringLiteral("actEditFindPrev"), QStringLiteral("前を検索(&P)"), QKeySequence(QStringLiteral("Shift+F3")));
    addAction(QStringLiteral("actEditReplace"), QStringLiteral("置換(&E)..."), QKeySequence(QStringLiteral("Ctrl+R")));
    addAction(QStringLiteral("actEditJump"), QStringLiteral("行ジャンプ(&J)..."), QKeySequence(QStringLiteral("Ctrl+G")));
    addAction(QStringLiteral("actEditFormat"), QStringLiteral("SQL整形(&O)"));
    addAction(QStringLiteral("actEditComment"), QStringLiteral("コメント挿入/削除"), QKeySequence(QStringLiteral("Ctrl+-")));
    addAction(QStringLiteral("actEditUpperCase"), QStringLiteral("大文字に変更"));
    addAction(QStringLiteral("actEditLowerCase"), QStringLiteral("小文字に変更"));
    addAction(QStringLiteral("actEditIndentF"), QStringLiteral("インデント"));
    addAction(QStringLiteral("actEditIndentR"), QStringLiteral("逆インデント"));
    addAction(QStringLiteral("actEditMacroSave"), QStringLiteral("マクロ記録開始"));
    addAction(QStringLiteral("actEditMacroExec"), QStringLiteral("マクロ実行"), QKeySequence(QStringLiteral("Ctrl+M")));
    addAction(QStringLiteral("actEditOpen"), QStringLiteral("定義情報"));
    Action(QStringLiteral("actEditSelectMode"))->setCheckable(true);
    wireEditCommands();

    struct W {
        const char *name, *caption, *key;
        int image;
        const char *hint;
    };
    const W windows[] = {
        {"actViewSQL", "SQL実行(&S)", "Ctrl+S", 10, "SQL実行|SQL実行画面を開きます。"},
        {"actViewScript", "スクリプト実行", "", 11, "スクリプト実行|スクリプト実行画面を開きます。"},
        {"actViewField", "表・列", "Ctrl+T", 12, "表・列|表・列一覧を開きます。"},
        {"actViewTemplate", "SQLリファレンス", "Ctrl+J", -1, ""},
        {"actViewComp", "オブジェクト比較(&C)", "", 119, "オブジェクト比較|オブジェクト比較画面を開きます。"},
        {"actViewSQLCatch", "SQLキャッチ(&T)", "", 105, "SQLキャッチ|SQLキャッチ画面を開きます。"},
        {"actViewSQLCRUD", "テーブルアクセス表(&A)", "", 106, "テーブルアクセス表|テーブルアクセス表を開きます。"},
        {"actToolIndexAdviser", "インデックスアドバイザ(&I)", "", 120, "インデックスアドバイザ|インデックスアドバイザ画面を開きます。"},
        {"actAdminUser", "ユーザー情報(&U)", "", 3, "ユーザー情報|ユーザー情報を表示します。"},
        {"actAdminStorage", "テーブルスペース情報(&T)", "", 69, "テーブルスペース情報|テーブルスペース情報を表示します。"},
        {"actAdminSession", "セッション情報(&S)", "", 5, "セッション情報|セッション情報を表示します。"},
        {"actAdminLock", "ロック情報(&L)", "", 6, "ロック情報|ロック情報を表示します。"},
        {"actAdminDatabase", "サーバ情報(&D)", "", 1, "サーバ情報|サーバ情報を表示します。"},
        {"actAdminPerform", "パフォーマンス情報(&Q)", "", 107, "パフォーマンス情報|パフォーマンス情報を表示します。"},
        {"actAdminDBLink", "データベースリンク情報(&L)", "", 64, "データベースリンク情報|データベースリンク情報を表示します。"},
        {"actAdminExport", "バックアップ(&B)", "", 7, "バックアップ|バックアップ画面を開きます。"},
        {"actAdminImport", "リストア(&E)", "", 8, "リストア|リストア画面を開きます。"},
        {"actAdminLoad", "ロード(&O)", "", 9, "ロード|ロード画面を開きます。"},
        {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", "", -1, ""},
        {"actToolReportSetup", "レポート定義の登録(&R)", "", -1, ""},
        {"actToolOption", "オプション(&P)...", "", -1, ""},
        {"actToolEditorOption", "エディタオプション(&E)...", "", -1, ""},
        {"actToolScriptOption", "スクリプト出力オプション(&S)...", "", -1, ""},
    };
    for (const W &w : windows) {
        const QString name = QLatin1String(w.name);
        QAction *a = addAction(name, QString::fromUtf8(w.caption),
                               *w.key ? QKeySequence(QString::fromLatin1(w.key)) : QKeySequence(), w.image,
                               QString::fromUtf8(w.hint));
        if (name == QLatin1String("actToolOption"))
            connect(a, &QAction::triggered, this, [this] { KvGuard([this] { actToolOptionExecute(); }); });
        else
            connect(a, &QAction::triggered, this, [this, name] { KvGuard([this, name] { windowCommand(name); }); });
    }

    connect(addAction(QStringLiteral("actWindowCascade"), QStringLiteral("重ねて表示(&C)"), {}, 25), &QAction::triggered,
            mdiArea, &QMdiArea::cascadeSubWindows);
    connect(addAction(QStringLiteral("actWindowTileH"), QStringLiteral("上下に並べて表示(&H)"), {}, 26), &QAction::triggered,
            this, [this] { tileWindows(true); });
    connect(addAction(QStringLiteral("actWindowTileV"), QStringLiteral("左右に並べて表示(&V)"), {}, 27), &QAction::triggered,
            this, [this] { tileWindows(false); });
    connect(addAction(QStringLiteral("actWindowMinimizeAll"), QStringLiteral("全てを最小化(&M)")), &QAction::triggered, this, [this] {
        const auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
        for (int i = list.size() - 1; i >= 0; --i)
            list[i]->showMinimized();
    });
    connect(addAction(QStringLiteral("actWindowClose"), QStringLiteral("閉じる(&L)")), &QAction::triggered, this, [this] {
        if (QMdiSubWindow *sw = mdiArea->activeSubWindow())
            sw->close();
    });
    connect(addAction(QStringLiteral("actHelp"), QStringLiteral("Kelvane ヘルプ(&C)"), QKeySequence(QStringLiteral("F1"))),
            &QAction::triggered, this, [this] { ShowHelp(); });
    Action(QStringLiteral("actHelp"))->setEnabled(KvHasHelp(hcMain));
    connect(addAction(QStringLiteral("actHelpSupport"), QStringLiteral("サポート情報(&S)...")), &QAction::triggered, this,
            [this] { KvGuard([this] { actHelpSupportExecute(); }); });
    connect(addAction(QStringLiteral("actRefresh"), QStringLiteral("最新の情報に更新(&R)"), QKeySequence(QStringLiteral("F5"))),
            &QAction::triggered, this, [this] { actRefreshExecute(); });

    for (const NewButton &b : kNewButtons) {
        QAction *a = addAction(QLatin1String(b.name), QString::fromUtf8(b.hint), {}, b.code, QString::fromUtf8(b.hint));
        a->setData(b.code);
        a->setVisible(b.code != 51 && b.code != 53 && b.code != 54 && b.code != 60);
        // Definition windows plug in by kind; a kind without a window stays disabled.
        connect(a, &QAction::triggered, this, [this, a] {
            KvGuardQuiet([this, a] {
                if (TfrmObject *f = CurrentForm())
                    KvRunWindowCommand(QStringLiteral("new:") + QString::number(a->data().toInt()), f);
            });
        });
    }
}

void TfrmMain::wireEditCommands()
{
    FEdit = new TkvEditCommands(this);
    using Fn = void (TkvEditCommands::*)(QWidget *);
    const QList<QPair<const char *, Fn>> commands = {
        {"actEditUndo", &TkvEditCommands::actEditUndoExecute},
        {"actEditRedo", &TkvEditCommands::actEditRedoExecute},
        {"actEditCut", &TkvEditCommands::actEditCutExecute},
        {"actEditCopy", &TkvEditCommands::actEditCopyExecute},
        {"actEditPaste", &TkvEditCommands::actEditPasteExecute},
        {"actEditDelete", &TkvEditCommands::actEditDeleteExecute},
        {"actEditRename", &TkvEditCommands::actEditRenameExecute},
        {"actEditSelectAll", &TkvEditCommands::actEditSelectAllExecute},
        {"actEditSelectMode", &TkvEditCommands::actEditSelectModeExecute},
        {"actEditFind", &TkvEditCommands::actEditFindExecute},
        {"actEditFindNext", &TkvEditCommands::actEditFindNextExecute},
        {"actEditFindPrev", &TkvEditCommands::actEditFindPrevExecute},
        {"actEditReplace", &TkvEditCommands::actEditReplaceExecute},
        {"actEditJump", &TkvEditCommands::actEditJumpExecute},
        {"actEditFormat", &TkvEditCommands::actEditFormatExecute},
        {"actEditComment", &TkvEditCommands::actEditCommentExecute},
        {"actEditUpperCase", &TkvEditCommands::actEditUpperCaseExecute},
        {"actEditLowerCase", &TkvEditCommands::actEditLowerCaseExecute},
        {"actEditIndentF", &TkvEditCommands::actEditIndentFExecute},
        {"actEditIndentR", &TkvEditCommands::actEditIndentRExecute},
        {"actEditMacroSave", &TkvEditCommands::actEditMacroSaveExecute},
        {"actEditMacroExec", &TkvEditCommands::actEditMacroExecExecute},
        {"actEditOpen", &TkvEditCommands::actEditOpenExecute},
    };
    for (const auto &c : commands) {
        const Fn fn = c.second;
        QAction *action = Action(QLatin1String(c.first));
        connect(action, &QAction::triggered, this, [this, fn, action] {
            QWidget *active = TkvEditCommands::ActiveControl();
            KvGuard([this, fn, action, active] {
                // Where the control takes the command's key itself (a list's own copy, a data
                // grid's cell editor), the menu item and the tool button run what the key runs.
                if (!TkvEditCommands::RunClaimedKey(active, action->shortcut()))
                    (FEdit->*fn)(active);
            });
            updateEditActions();
        });
    }
    // "定義情報" opens the named object through the current connection window.
    FEdit->SetOpenProvider([this](TkvEditOpenContext &c) {
        TfrmObject *f = CurrentForm();
        if (!f)
            return false;
        c.Connection = f->dbsMain;
        c.DefSchema = f->Schema();
        c.DBVer = f->DBVer;
        c.ServerVersion = f->ServerVersion;
        c.PostgresPlus = f->g_bPostgresPlus;
        QPointer<TfrmObject> form(f);
        c.OpenObject = [form](int TypeCode, const QString &Schema, const QString &Name, quint32 Oid, const QString &Table) {
            if (form)
                form->OpenObject(TypeCode, Schema, Name, Option.OpenMode, false, 0, Oid, Table);
        };
        return true;
    });
    // The update pass: after every focus change, and while the program is idle.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateEditActions(); });
    auto *idle = new QTimer(this);
    idle->setInterval(250);
    connect(idle, &QTimer::timeout, this, &TfrmMain::updateEditActions);
    idle->start();
    updateEditActions();
}

void TfrmMain::updateEditActions()
{
    QWidget *a = TkvEditCommands::ActiveControl();
    // A command whose key the control takes itself is on as its key is.
    auto set = [this, a](const char *name, bool on) {
        QAction *action = Action(QLatin1String(name));
        action->setEnabled(on || TkvEditCommands::KeyClaimed(a, action->shortcut()));
    };
    set("actEditUndo", TkvEditCommands::actEditUndoUpdate(a));
    set("actEditRedo", TkvEditCommands::actEditRedoUpdate(a));
    set("actEditCut", TkvEditCommands::actEditCutUpdate(a));
    set("actEditCopy", TkvEditCommands::actEditCopyUpdate(a));
    set("actEditDelete", TkvEditCommands::actEditDeleteUpdate(a));
    set("actEditSelectAll", TkvEditCommands::actEditSelectAllUpdate(a));
    set("actEditRename", TkvEditCommands::actEditRenameUpdate(a));
    for (const char *n : {"actEditSelectMode", "actEditFind", "actEditFindNext", "actEditFindPrev", "actEditJump"})
        set(n, TkvEditCommands::OnEditorUpdate(a));
    for (const char *n : {"actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditOpen"})
        set(n, TkvEditCommands::OnEditorSelectionUpdate(a));
    set("actEditFormat", TkvEditCommands::OnEditorTextUpdate(a));
    set("actEditReplace", TkvEditCommands::actEditReplaceUpdate(a));
    // Paste is on only where there is something the control can paste, also where it takes the
    // key itself: text on the clipboard, or the objects copied for an object list.
    QAction *paste = Action(QStringLiteral("actEditPaste"));
    paste->setEnabled(TkvEditCommands::actEditPasteUpdate(a) || objectsToPaste(a, paste->shortcut()));
    set("actEditComment", TkvEditCommands::actEditCommentUpdate(a));
    set("actEditMacroExec", TkvEditCommands::actEditMacroExecUpdate(a));
    QString caption, hint;
    QAction *macro = Action(QStringLiteral("actEditMacroSave"));
    macro->setEnabled(TkvEditCommands::actEditMacroSaveUpdate(a, &caption, &hint));
    if (!caption.isEmpty())
        macro->setText(caption);
    if (!hint.isEmpty())
        macro->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    Action(QStringLiteral("actEditSelectMode"))->setChecked(TkvEditCommands::actEditSelectModeChecked(a));
}

void TfrmMain::buildToolbars()
{
    auto bar = [this](const char *name, const char *title) {
        auto *t = new QToolBar(QString::fromUtf8(title), this);
        t->setObjectName(QLatin1String(name));
        t->setIconSize(QSize(20, 20));
        addToolBar(Qt::TopToolBarArea, t);
        return t;
    };
    pnlDB = bar("pnlDB", "データベース");
    pnlDB->addAction(Action(QStringLiteral("actDBLogon")));
    pnlDB->addAction(Action(QStringLiteral("actDBLogoff")));
    cmbDBName = new QComboBox(pnlDB);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumWidth(340);
    cmbDBName->setFocusPolicy(Qt::NoFocus);
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    // A right click on it is one on the tool-bar area.
    cmbDBName->setContextMenuPolicy(Qt::NoContextMenu);
    pnlDB->addWidget(cmbDBName);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    pnlDB->addAction(Action(QStringLiteral("actDBCommit")));
    pnlDB->addAction(Action(QStringLiteral("actDBRollback")));

    pnlEdit = bar("pnlEdit", "編集");
    pnlEdit->addAction(Action(QStringLiteral("actEditUndo")));
    pnlEdit->addSeparator();
    for (const char *n : {"actEditCut", "actEditCopy", "actEditPaste"})
        pnlEdit->addAction(Action(QLatin1String(n)));

    addToolBarBreak();
    pnlTool = bar("pnlTool", "ツール");
    for (const char *n : {"actViewSQL", "actViewScript", "actViewField"})
        pnlTool->addAction(Action(QLatin1String(n)));
    pnlAdmin = bar("pnlAdmin", "管理");
    for (const char *n : {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
                          "actAdminPerform", "actAdminDBLink"})
        pnlAdmin->addAction(Action(QLatin1String(n)));
    pnlTool2 = bar("pnlTool2", "ツール");
    for (const char *n : {"actViewComp", "actToolIndexAdviser", "actViewSQLCatch", "actViewSQLCRUD"})
        pnlTool2->addAction(Action(QLatin1String(n)));
    addToolBarBreak();
    pnlNewObj = bar("pnlNewObj", "新規オブジェクト");
    for (const NewButton &b : kNewButtons)
        pnlNewObj->addAction(Action(QLatin1String(b.name)));

    tolTask = new QToolBar(QStringLiteral("タスクバー"), this);
    tolTask->setObjectName(QStringLiteral("tolTask"));
    tolTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolTask->setIconSize(QSize(16, 16));
    tolTask->setMovable(false);
    tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    addToolBar(Qt::BottomToolBarArea, tolTask);
    // The task bar's popup: the button under the cursor shows its window, "閉じる" closes it.
    connect(tolTask, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (auto *b = qobject_cast<QToolButton *>(tolTask->childAt(pos)))
            KvGuardQuiet([b] { b->click(); });
        QMenu menu(this);
        QAction *close = menu.addAction(QStringLiteral("閉じる"));
        close->setToolTip(QStringLiteral("閉じる"));
        if (menu.exec(tolTask->mapToGlobal(pos)) == close)
            if (QMdiSubWindow *sw = mdiArea->activeSubWindow())
                sw->close();
    });
}

void TfrmMain::buildMenus()
{
    QMenuBar *mb = menuBar();
    QMenu *file = mb->addMenu(QStringLiteral("ファイル(&F)"));
    for (const char *n : {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff"})
        file->addAction(Action(QLatin1String(n)));
    file->addSeparator();
    file->addAction(Action(QStringLiteral("actFileExit")));

    QMenu *edit = mb->addMenu(QStringLiteral("編集(&E)"));
    auto add = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(Action(QLatin1String(n)));
        }
    };
    add(edit, {"actEditUndo", "actEditRedo", "", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
               "actEditRename", "actEditSelectAll", "actEditSelectMode", "", "actEditFind", "actEditFindNext",
               "actEditFindPrev", "actEditReplace", "actEditJump", "", "actEditFormat", "actEditComment", "",
               "actEditUpperCase", "actEditLowerCase", "", "actEditIndentF", "actEditIndentR", "", "actEditMacroSave",
               "actEditMacroExec", "", "actEditOpen"});

    mnuView = mb->addMenu(QStringLiteral("表示(&V)"));
    add(mnuView, {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", ""});
    mnuToolbar = mnuView->addMenu(QStringLiteral("ツールバー"));
    struct T {
        const char *caption;
        int tag;
    };
    for (const T &t : {T{"標準", 1}, T{"編集", 2}, T{"表示", 3}, T{"ツール", 7}, T{"管理", 4}, T{"新規作成", 5}}) {
        QAction *a = mnuToolbar->addAction(QString::fromUtf8(t.caption));
        a->setCheckable(true);
        a->setData(t.tag);
        connect(a, &QAction::triggered, this, [this, a](bool on) { toolbarToggled(a->data().toInt(), on); });
    }
    mnuToolbar->addSeparator();
    QAction *reset = mnuToolbar->addAction(QStringLiteral("位置の初期化"));
    reset->setCheckable(true);
    connect(reset, &QAction::triggered, this, [this, reset] {
        if (ShowMsg(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"), MB_YESNO | MB_ICONINFORMATION) == IDYES)
            ResetToolbars();
        reset->setChecked(false);
    });
    QAction *ws = mnuView->addAction(QStringLiteral("ワークスペース"));
    ws->setObjectName(QStringLiteral("mnuWorkSpace"));
    ws->setCheckable(true);
    // The item toggles what is on the screen, whatever its check mark said.
    connect(ws, &QAction::triggered, this, [this, ws] {
        SetWorkSpaceVisible(!WorkSpaceVisible());
        ws->setChecked(WorkSpaceVisible());
    });
    QAction *task = mnuView->addAction(QStringLiteral("タスクバー"));
    task->setObjectName(QStringLiteral("mnuTaskBar"));
    task->setCheckable(true);
    connect(task, &QAction::triggered, tolTask, &QWidget::setVisible);
    QAction *sts = mnuView->addAction(QStringLiteral("ステータスバー"));
    sts->setObjectName(QStringLiteral("mnuStatusBar"));
    sts->setCheckable(true);
    connect(sts, &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    mnuView->addSeparator();
    auto *styles = new QActionGroup(this);
    QAction *list = mnuView->addAction(QStringLiteral("一覧(&L)"));
    list->setObjectName(QStringLiteral("mnuDispList"));
    QAction *report = mnuView->addAction(QStringLiteral("詳細(&D)"));
    report->setObjectName(QStringLiteral("mnuDispReport"));
    for (QAction *a : {list, report}) {
        a->setCheckable(true);
        styles->addAction(a);
    }
    report->setChecked(true);
    connect(list, &QAction::triggered, this, [this] { SetListStyle(false); });
    connect(report, &QAction::triggered, this, [this] { SetListStyle(true); });
    mnuView->addSeparator();
    mnuView->addAction(Action(QStringLiteral("actRefresh")));
    connect(mnuView, &QMenu::aboutToShow, this, &TfrmMain::updateViewMenu);

    QMenu *admin = mb->addMenu(QStringLiteral("管理(&A)"));
    add(admin, {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
                "actAdminPerform", "actAdminDBLink", "", "actAdminExport", "actAdminImport", "actAdminLoad"});

    QMenu *tool = mb->addMenu(QStringLiteral("ツール(&T)"));
    QMenu *cmd = tool->addMenu(QStringLiteral("ユーザー定義コマンド"));
    cmd->setObjectName(QStringLiteral("mnuCommandMenu"));
    cmd->addSeparator()->setObjectName(QStringLiteral("mnuTB1"));
    cmd->addAction(Action(QStringLiteral("actToolCommandSetup")));
    mnuCommandMenu = cmd;
    QMenu *rep = tool->addMenu(QStringLiteral("レポート出力"));
    rep->setObjectName(QStringLiteral("mnuReportMenu"));
    rep->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    rep->addAction(Action(QStringLiteral("actToolReportSetup")));
    mnuReportMenu = rep;
    add(tool, {"actViewComp", "actToolIndexAdviser", "actViewSQLCatch", "actViewSQLCRUD", "", "actToolOption",
               "actToolEditorOption", "actToolScriptOption"});

    // The editors' pop-up menu: the edit commands, then "定義情報" (Ctrl+O), "表・列", "SQLリファレンス".
    auto *popEditor = new QMenu(this);
    popEditor->setObjectName(QStringLiteral("popEditor"));
    add(popEditor, {"actEditUndo", "actEditRedo", "", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
                    "actEditSelectAll", "actEditSelectMode", "", "actEditFind", "actEditFindNext", "actEditFindPrev",
                    "actEditReplace", "actEditJump", "", "actEditFormat", "actEditComment", "", "actEditUpperCase",
                    "actEditLowerCase", "", "actEditIndentF", "actEditIndentR", "", "actEditMacroSave",
                    "actEditMacroExec", ""});
    QAction *open = popEditor->addAction(Action(QStringLiteral("actEditOpen"))->text());
    open->setObjectName(QStringLiteral("mnuEditOpen"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(open, &QAction::triggered, Action(QStringLiteral("actEditOpen")), &QAction::trigger);
    connect(Action(QStringLiteral("actEditOpen")), &QAction::enabledChanged, open, &QAction::setEnabled);
    // The item's key works in the editors the pop-up belongs to, wherever they stand: the
    // editor that takes the focus takes the item.
    open->setShortcutContext(Qt::WidgetShortcut);
    connect(qApp, &QApplication::focusChanged, open, [open](QWidget *, QWidget *Now) {
        if (auto *memo = qobject_cast<TkvMemo *>(Now); memo && !memo->actions().contains(open))
            memo->addAction(open);
    });
    add(popEditor, {"actViewField", "actViewTemplate"});
    SetEditorPopupMenu(popEditor);
    SetCodeAssistImageProvider([](int index) { return KvIcon(index); });

    mnuWindow = mb->addMenu(QStringLiteral("ウィンドウ(&W)"));
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] {
        mnuWindow->clear();
        for (const char *n : {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll"})
            mnuWindow->addAction(Action(QLatin1String(n)));
        mnuWindow->addSeparator();
        mnuWindow->addAction(Action(QStringLiteral("actWindowClose")));
        const auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
        if (!list.isEmpty())
            mnuWindow->addSeparator();
        int i = 0;
        for (QMdiSubWindow *sw : list) {
            QAction *a = mnuWindow->addAction(QStringLiteral("&%1 %2").arg(++i).arg(sw->windowTitle()));
            a->setCheckable(true);
            a->setChecked(sw == mdiArea->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, sw] { mdiArea->setActiveSubWindow(sw); });
        }
    });
    mnuWindow->addAction(Action(QStringLiteral("actWindowCascade"))); // menus need one item to open

    QMenu *help = mb->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(Action(QStringLiteral("actHelp")));
    help->addSeparator();
    QMenu *home = help->addMenu(QStringLiteral("ホームページを開く"));
    home->setEnabled(false); // no web addresses are configured
    help->addSeparator();
    help->addAction(Action(QStringLiteral("actHelpSupport")));
}

void TfrmMain::contextMenuEvent(QContextMenuEvent *e)
{
    QWidget *child = childAt(e->pos());
    QToolBar *bar = nullptr;
    for (QWidget *w = child; w && w != this && !bar; w = w->parentWidget())
        bar = qobject_cast<QToolBar *>(w);
    // The room between the bars above the work area belongs to the main window itself.
    const QWidget *central = centralWidget();
    const int top = menuWidget() ? menuWidget()->geometry().bottom() : 0;
    const bool between = (!child || child == this) && e->pos().y() > top && central && e->pos().y() < central->geometry().top();
    if ((bar && bar != tolTask && bar->parentWidget() == this) || between) {
        updateViewMenu();
        mnuToolbar->exec(e->globalPos());
        e->accept();
        return;
    }
    e->ignore();
}

QToolBar *TfrmMain::toolbarByTag(int Tag) const
{
    switch (Tag) {
    case 1: return pnlDB;
    case 2: return pnlEdit;
    case 3: return pnlTool;
    case 4: return pnlAdmin;
    case 5: return pnlNewObj;
    case 7: return pnlTool2;
    default: return nullptr;
    }
}

void TfrmMain::toolbarToggled(int Tag, bool Visible)
{
    if (QToolBar *t = toolbarByTag(Tag))
        t->setVisible(Visible);
}

QString TfrmMain::ShortcutActionName(const QString &Name)
{
    // "ObjectDelete" is the carrier of the connection windows' delete command, "actDelete".
    return Name.startsWith(QLatin1String("Object")) ? QStringLiteral("act") + Name.mid(6) : QStringLiteral("act") + Name;
}

void TfrmMain::ApplyShortcuts()
{
    for (const TkvShortcut &s : ShortcutList) {
        const QString name = ShortcutActionName(s.Name);
        QAction *a = Action(name);
        if (!a && s.Name.startsWith(QLatin1String("Object"))) {
            // The object commands' shortcuts live here without a handler; each connection window
            // copies them onto its own commands.
            a = new QAction(this);
            a->setObjectName(name);
            FActions.insert(name, a);
        }
        if (a)
            a->setShortcut(s.Key);
    }
    // Every connection window copies the new shortcuts onto its object commands.
    for (QWidget *w : ChildWindows())
        if (auto *f = qobject_cast<TfrmObject *>(w))
            f->SetShortCut();
}

void TfrmMain::CollectShortcuts()
{
    for (TkvShortcut &s : ShortcutList)
        if (QAction *a = Action(ShortcutActionName(s.Name)))
            s.Key = a->shortcut();
}

QKeySequence TfrmMain::ObjectShortcut(const QString &ActionName) const
{
    QAction *a = Action(ActionName);
    return a ? a->shortcut() : QKeySequence();
}

void TfrmMain::updateViewMenu()
{
    const bool connected = cmbDBName->count() > 0;
    for (const char *n : {"mnuDispList", "mnuDispReport"})
        if (QAction *a = mnuView->findChild<QAction *>(QLatin1String(n)))
            a->setEnabled(connected);
    Action(QStringLiteral("actRefresh"))->setEnabled(connected);
    for (QAction *a : mnuToolbar->actions())
        if (QToolBar *t = toolbarByTag(a->data().toInt()))
            a->setChecked(t->isVisible());
    // The bars' own shown-or-hidden state: it holds while the main window itself is not shown
    // yet (at start-up), where isVisible() would say "hidden" for every bar.
    for (QAction *a : mnuView->actions()) {
        if (a->objectName() == QLatin1String("mnuTaskBar"))
            a->setChecked(!tolTask->isHidden());
        else if (a->objectName() == QLatin1String("mnuStatusBar"))
            a->setChecked(!statusBar()->isHidden());
        else if (a->objectName() == QLatin1String("mnuWorkSpace"))
            a->setChecked(WorkSpaceVisible());
    }
}

void TfrmMain::SetListStyle(bool Report)
{
    FListReport = Report;
    if (QAction *a = mnuView->findChild<QAction *>(QLatin1String(Report ? "mnuDispReport" : "mnuDispList")))
        a->setChecked(true);
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (auto *f = qobject_cast<TfrmObject *>(cmbDBName->itemData(i).value<QObject *>()))
            f->SetListStyle(Report);
}

void TfrmMain::ResetToolbars()
{
    // Every bar docked back at the top, in three rows (tops 2, 30 and 58), left to right, with
    // its fixed width (the wider one on Advanced Server).
    const TfrmObject *cur = CurrentForm();
    const bool plus = cur && cur->g_bPostgresPlus;
    const struct {
        QToolBar *bar;
        int row;
        int width;
    } bounds[] = {{pnlDB, 0, 440},   {pnlEdit, 0, 105},  {pnlTool, 1, 72},
                  {pnlAdmin, 1, plus ? 170 : 146}, {pnlTool2, 1, 99}, {pnlNewObj, 2, plus ? 362 : 266}};
    for (const auto &b : bounds)
        removeToolBar(b.bar);
    int row = 0;
    for (const auto &b : bounds) {
        if (b.row != row) {
            addToolBarBreak(Qt::TopToolBarArea);
            row = b.row;
        }
        addToolBar(Qt::TopToolBarArea, b.bar);
        b.bar->setMinimumWidth(b.width);
        b.bar->show();
    }
}

void TfrmMain::tileWindows(bool Horizontal)
{
    // One above the other (Horizontal) or side by side, in creation order.
    QList<QMdiSubWindow *> list;
    for (QMdiSubWindow *sw : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!sw->isMinimized() && sw->isVisible())
            list << sw;
    if (list.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        list[i]->showNormal();
        if (Horizontal) {
            const int h = area.height() / n;
            list[i]->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            list[i]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Connections and windows

TfrmObject *TfrmMain::CurrentForm() const
{
    const int i = cmbDBName->currentIndex();
    if (i < 0)
        return nullptr;
    return qobject_cast<TfrmObject *>(cmbDBName->itemData(i).value<QObject *>());
}

TfrmObject *TfrmMain::GetDBForm(const QString &ServerName) const
{
    if (TfrmObject *cur = CurrentForm(); cur && cur->ConnectionKey() == ServerName)
        return cur;
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (auto *f = qobject_cast<TfrmObject *>(children[i]); f && f->ConnectionKey() == ServerName)
            return f;
    return nullptr;
}

QList<QWidget *> TfrmMain::ChildWindows() const
{
    QList<QWidget *> out;
    for (QMdiSubWindow *sw : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (sw->widget())
            out << sw->widget();
    return out;
}

QMdiSubWindow *TfrmMain::AddChild(QWidget *w)
{
    // A window that chose its size keeps it; the frame is added around it.
    const bool sized = w->testAttribute(Qt::WA_Resized);
    const QSize want = w->size();
    QMdiSubWindow *sw = mdiArea->addSubWindow(w);
    sw->setAttribute(Qt::WA_DeleteOnClose);
    if (!w->windowIcon().isNull())
        sw->setWindowIcon(w->windowIcon());
    w->show();
    sw->show();
    // A window the user sized (its size read from the layout file) opens at exactly that size;
    // any other makes room for what it shows: its tool bars' fields in view.
    const bool grows = !KvSizeStored(w);
    if (grows)
        KvGiveFieldsRoom(w);
    // Shown maximised (the active child was maximised): the frame is the work area's, and the
    // window's own size waits for the normal state.
    if (sized && !sw->isMaximized())
        sw->resize(want + (sw->size() - sw->contentsRect().size()));
    // Never smaller than its contents (as far as the work area goes): every control of the page it
    // opens on is in view.
    if (grows && !sw->isMaximized())
        sw->resize(sw->size().expandedTo(KvMinimumSizeOf(sw)));
    FitInWorkArea(sw);
    // The window in front takes the keys at once: the focus goes to the control it chose, else to
    // its first control that Tab reaches.
    if (mdiArea->activeSubWindow() == sw && !sw->isAncestorOf(QApplication::focusWidget())) {
        QWidget *first = w->focusWidget();
        const auto takes = [w](const QWidget *c) {
            return c && w->isAncestorOf(c) && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus);
        };
        for (QWidget *c = w->nextInFocusChain(); !takes(first) && c && c != w; c = c->nextInFocusChain())
            if (takes(c))
                first = c;
        if (takes(first))
            first->setFocus(Qt::ActiveWindowFocusReason);
    }
    return sw;
}

void TfrmMain::FitInWorkArea(QMdiSubWindow *sw)
{
    if (!sw || sw->isMaximized() || sw->isMinimized())
        return;
    // No edge beyond the work area's right or bottom edge: the window moves up and left, and
    // where it is larger than the area it is made as large as the area.
    const QRect area = mdiArea->viewport()->rect();
    if (area.isEmpty())
        return;
    QRect r = sw->geometry();
    r.setSize(r.size().boundedTo(area.size()).expandedTo(sw->minimumSize()));
    r.moveLeft(qMax(area.left(), qMin(r.left(), area.right() - r.width() + 1)));
    r.moveTop(qMax(area.top(), qMin(r.top(), area.bottom() - r.height() + 1)));
    if (r != sw->geometry())
        sw->setGeometry(r);
}

QMdiSubWindow *TfrmMain::SubWindowOf(const QWidget *w) const
{
    for (QMdiSubWindow *sw : mdiArea->subWindowList())
        if (sw->widget() == w)
            return sw;
    return nullptr;
}

QWidget *TfrmMain::ActiveChild() const
{
    QMdiSubWindow *sw = mdiArea->activeSubWindow();
    return sw ? sw->widget() : nullptr;
}

QWidget *TfrmMain::FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow)
{
    return FindWindow([&](QWidget *w) { return w->metaObject()->inherits(&AClass) && w->windowTitle() == ACaption; },
                      ShowWindow);
}

QWidget *TfrmMain::FindWindow(const std::function<bool(QWidget *)> &Match, bool ShowWindow)
{
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i) {
        QWidget *w = children[i];
        if (!Match(w))
            continue;
        if (ShowWindow) {
            if (QMdiSubWindow *sw = SubWindowOf(w)) {
                if (sw->isMinimized())
                    sw->showNormal();
                mdiArea->setActiveSubWindow(sw);
            }
        }
        return w;
    }
    return nullptr;
}

void TfrmMain::SetDefMessage()
{
    // The count of the current connection's object list comes with the list.
    TfrmObject *f = CurrentForm();
    if (!f)
        return;
    SetStatusText(f->ObjectCountText());
}

void TfrmMain::SetLoopMessage(int NowCount, int MaxCount, bool PaintNow)
{
    if (NowCount == 0 && MaxCount == 0)
        SetStatusText(QStringLiteral(" [ESC]キーを押すと処理を中断"));
    else if (MaxCount <= 0)
        SetStatusText(QString::number(NowCount) + QStringLiteral("件処理中... [ESC]キーを押すと処理を中断"));
    else
        SetStatusText(QString::number(NowCount) + QStringLiteral(" / ") + QString::number(MaxCount)
                      + QStringLiteral(" [ESC]キーを押すと処理を中断"));
    if (PaintNow)
        stsPanel[2]->repaint();
}

void TfrmMain::SetStatusText(const QString &Text)
{
    stsPanel[2]->setText(Text);
}

QString TfrmMain::StatusText() const
{
    return stsPanel[2]->text();
}

void TfrmMain::cmbDBNameChange()
{
    connectionCommands();
    if (TfrmObject *cur = CurrentForm()) {
        if (QMdiSubWindow *sw = SubWindowOf(cur)) {
            if (mdiArea->activeSubWindow() != sw)
                mdiArea->setActiveSubWindow(sw);
        }
    }
}

void TfrmMain::connectionCommands()
{
    const bool connected = cmbDBName->count() > 0;
    TfrmObject *cur = CurrentForm();
    auto enable = [this](const QString &name, bool on) {
        // A command whose window is not part of the program stays disabled.
        if (kWindowCommands.contains(name) && !KvHasWindowCommand(name))
            on = false;
        if (QAction *a = Action(name))
            a->setEnabled(on);
    };
    // A kind the current connection's server does not have is neither offered nor enabled.
    for (const NewButton &b : kNewButtons)
        enable(QLatin1String(b.name), connected && ServerHasKind(cur, b.code)
                                          && KvHasWindowCommand(QStringLiteral("new:") + QString::number(b.code)));
    for (const QString &n : kConnectedCommands)
        enable(n, connected);
    for (const QString &n : kCurrentCommands)
        enable(n, false);
    enable(QStringLiteral("actToolCommandSetup"), true);
    enable(QStringLiteral("actToolReportSetup"), true);
    enable(QStringLiteral("actToolOption"), true);
    enable(QStringLiteral("actToolEditorOption"), true);
    enable(QStringLiteral("actToolScriptOption"), true);
    if (cur) {
        for (const QString &n : kCurrentCommands)
            enable(n, n != QLatin1String("actAdminDBLink") || cur->g_bPostgresPlus);
        if (cur->DBVer < 80000)
            Action(QStringLiteral("btnNewType"))->setEnabled(false);
    }
    // The status bar speaks of the current connection, and the new-object buttons are those of
    // its server, whichever window made it current.
    if (cur) {
        SetDefMessage();
        ShowServerButtons(cur->DBVer, cur->g_bPostgresPlus, cur->ServerVersion);
    }
    Q_EMIT currentConnectionChanged(cur);
}

void TfrmMain::SelectConnectionForm(IkvConnectionWindow *Form)
{
    QObject *window = Form ? Form->ConnectionWidget() : nullptr;
    int index = -1;
    for (int i = 0; i < cmbDBName->count() && index < 0; ++i)
        if (window && cmbDBName->itemData(i).value<QObject *>() == window)
            index = i;
    if (index == cmbDBName->currentIndex())
        return;
    cmbDBName->setCurrentIndex(index);
    // The commands, COMMIT and ROLLBACK among them, and the status bar follow at once.
    if (!FClosing)
        connectionCommands();
}

void TfrmMain::AddTaskButton(QToolButton *Button)
{
    Button->setMaximumWidth(300);
    tolTask->addWidget(Button);
    FTaskGroup->addButton(Button);
}

void TfrmMain::RemoveTaskButton(QToolButton *Button)
{
    FTaskGroup->removeButton(Button);
    for (QAction *a : tolTask->actions())
        if (tolTask->widgetForAction(a) == Button) {
            tolTask->removeAction(a);
            Button->setParent(nullptr);
            delete a;
            break;
        }
}

QIcon TfrmMain::ImageIcon(int ImageIndex) const
{
    return KvIcon(ImageIndex);
}

void TfrmMain::AddConnection(TfrmObject *Form, const QString &Key)
{
    cmbDBName->addItem(Key, QVariant::fromValue<QObject *>(Form));
    cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    cmbDBNameChange();
    ShowWorkSpace(nullptr);
}

void TfrmMain::RemoveConnection(TfrmObject *Form)
{
    for (int i = cmbDBName->count() - 1; i >= 0; --i) {
        if (cmbDBName->itemData(i).value<QObject *>() != Form)
            continue;
        cmbDBName->removeItem(i);
        cmbDBName->setCurrentIndex(cmbDBName->count() == 0 ? -1 : cmbDBName->count() - 1);
        if (!FClosing) {
            cmbDBNameChange();
            // The closing window's entries leave the work space.
            ShowWorkSpace(Form);
        }
        return;
    }
}

void TfrmMain::subWindowActivated(QMdiSubWindow *w)
{
    // While a dialog is in front no child is active, but the current one keeps its menu.
    QMdiSubWindow *current = w ? w : mdiArea->currentSubWindow();
    mergeObjectMenu(current ? current->widget() : nullptr);
    if (!w)
        return;
    // Every activation: the database combo names the child's connection (a window without one
    // leaves it as it is) and the task bar presses the child's button.
    if (auto *f = qobject_cast<TfrmObject *>(w->widget())) {
        f->FormActivate();
    } else if (auto *form = qobject_cast<TkvForm *>(w->widget())) {
        if (form->OwnerForm())
            SelectConnectionForm(form->OwnerForm());
        if (QToolButton *b = form->TaskButton())
            b->setChecked(true);
    }
}

void TfrmMain::mergeObjectMenu(QWidget *Child)
{
    // The active child's own menu: the connection window's object menu, or the menu another
    // child window made for itself (TkvForm::FormMenu).
    QMenu *menu = nullptr;
    if (auto *f = qobject_cast<TfrmObject *>(Child))
        menu = f->mnuObject;
    else if (auto *f = qobject_cast<TkvForm *>(Child))
        menu = f->FormMenu();
    if (FMergedMenu == menu)
        return;
    if (QMenu *old = FMergedMenu) {
        if (!KvModalLoopRunning()) {
            menuBar()->removeAction(old->menuAction());
        } else {
            // A dialog's loop may still be dispatching one of its keys (its command opened a
            // message): hidden now, taken out of the bar once no such loop runs.
            old->menuAction()->setVisible(false);
            KvWhenNoModalLoop(this, [this, gone = QPointer<QMenu>(old)] {
                if (!gone || gone == FMergedMenu)
                    return;
                menuBar()->removeAction(gone->menuAction());
                gone->menuAction()->setVisible(true);
            });
        }
    }
    FMergedMenu = menu;
    if (menu) {
        menuBar()->insertAction(mnuView->menuAction(), menu->menuAction());
        menu->menuAction()->setVisible(true);
    }
}

bool TfrmMain::ServerHasKind(const TfrmObject *Form, int Code)
{
    if (!Form)
        return false;
    switch (Code) {
    case otMView: return Form->DBVer >= 90300;
    case otAggregate: return Form->DBVer >= 90400;
    case otProcedure: return Form->g_bPostgresPlus || Form->ServerVersion >= 110000;
    case otPackage:
    case otPackageBody:
    case otSynonym: return Form->g_bPostgresPlus;
    default: return true;
    }
}

void TfrmMain::ShowServerButtons(int DBVer, bool PostgresPlus, int ServerVersion)
{
    // Widths as the bars are laid out for them; the buttons themselves decide the rest.
    int newWidth = 220;
    const struct {
        const char *name;
        bool shown;
    } optional[] = {{"btnNewMView", DBVer >= 90300},
                    {"btnNewAgrg", DBVer >= 90400},
                    {"btnNewProc", PostgresPlus || ServerVersion >= 110000},
                    {"btnNewPack", PostgresPlus},
                    {"btnNewPackB", PostgresPlus},
                    {"btnNewSynonym", PostgresPlus}};
    for (const auto &b : optional) {
        Action(QLatin1String(b.name))->setVisible(b.shown);
        if (b.shown)
            newWidth += 24;
    }
    pnlNewObj->setMinimumWidth(newWidth);
    QAction *link = Action(QStringLiteral("actAdminDBLink"));
    link->setVisible(PostgresPlus);
    link->setEnabled(PostgresPlus && KvHasWindowCommand(QStringLiteral("actAdminDBLink")));
    pnlAdmin->setMinimumWidth(145 + (PostgresPlus ? 24 : 0));
}

TkvWindowArgs TfrmMain::CommandArgs(const QString &ActionName) const
{
    TkvWindowArgs a;
    const TfrmObject *owner = CurrentForm();
    const QString logonSchema = owner ? owner->dbsMain->Param(QStringLiteral("MetaDefSchema")) : QString();
    QWidget *active = TkvEditCommands::ActiveControl();
    TkvMemo *editor = TkvEditCommands::EditorOf(active);
    if (ActionName == QLatin1String("actViewField")) {
        if (editor) {
            // The selection read as SQL names it: a bare name in capitals (the palette finds it
            // whatever its case), a quoted one as it stands inside its quotes, where a dot is no
            // separator ("Sales Dept"."Order Items").
            const auto name = [](const QString &Part) {
                return IsQuotedIdent(Part) ? KvTypedName(Part) : Part.toUpper();
            };
            const QStringList parts = KvDottedParts(editor->selectedText());
            a.Schema = parts.size() > 1 ? name(parts.first()) : logonSchema;
            a.Name = parts.size() > 2 ? parts.mid(1).join(QLatin1Char('.')).toUpper() : name(parts.last());
        }
        // A list row with sub items names its table: schema in the first sub item.
        if (auto *list = qobject_cast<TkvListView *>(active)) {
            QTreeWidgetItem *item = list->currentItem();
            if (item && item->isSelected() && item->columnCount() > 1) {
                a.Schema = item->text(1);
                a.Name = item->text(0);
            }
        }
    } else if (ActionName == QLatin1String("actViewTemplate")) {
        if (editor)
            a.Text = editor->selectedText();
    } else if (ActionName == QLatin1String("actAdminExport")) {
        a.Mode = 1; // the logon schema, no table list
        a.SchemaList = logonSchema;
    }
    return a;
}

void TfrmMain::windowCommand(const QString &ActionName)
{
    TfrmObject *owner = CurrentForm();
    const bool needsCurrent = (!ActionName.startsWith(QLatin1String("actTool")) || ActionName == QLatin1String("actToolIndexAdviser"))
        && ActionName != QLatin1String("actViewTemplate");
    if (needsCurrent && !owner)
        return;
    const TkvWindowArgs args = CommandArgs(ActionName);
    // A control that is left posts what it holds before the SQL window opens.
    if (ActionName == QLatin1String("actViewSQL")) {
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        pnlDB->setFocus(Qt::OtherFocusReason);
    }
    KvRunWindowCommand(ActionName, owner, args);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMain::endTransaction(const QString &Verb)
{
    TfrmObject *f = CurrentForm();
    if (!f)
        return;
    // With explicit transactions a new one starts however the verb ends: a COMMIT that the
    // server refuses (a deferred constraint violated) has ended the block all the same, and
    // without a new BEGIN the user would go on in auto-commit without knowing it. The refusal
    // itself reaches the command's handler, which shows it.
    struct BeginAgain {
        QPointer<TfrmObject> Form;
        ~BeginAgain()
        {
            if (Option.UpdateToCommit || !Form || Form->dbsMain->InTransaction())
                return;
            try {
                Form->ExecuteSQL(QStringLiteral("BEGIN"));
            } catch (const EkvDBError &) {
                // The session is gone; its loss is reported on its own road.
            }
        }
    } beginAgain{f};
    f->ExecuteSQL(Verb);
    const QString where = transactionName(f);
    if (Verb == QLatin1String("COMMIT") && !committed(f))
        SetStatusText(where + kRolledBack);
    else
        SetStatusText(where + QStringLiteral("を ") + Verb + QStringLiteral(" しました。"));
}

QString TfrmMain::transactionName(TfrmObject *Form)
{
    return QStringLiteral("現行データベース [ ") + Form->dbsMain->Param(QStringLiteral("User_Name")) + QStringLiteral(" @ ")
        + Form->dbsMain->Param(QStringLiteral("Database")) + QStringLiteral(" ] のトランザクション");
}

bool TfrmMain::committed(TfrmObject *Form)
{
    // The server answers COMMIT of a failed transaction with ROLLBACK: nothing was kept, and the
    // user must not read that it was.
    if (Form->qryExec->CommandStatus() != QLatin1String("ROLLBACK"))
        return true;
    ShowMsg(transactionName(Form) + kRolledBack, MB_ICONWARNING);
    return false;
}

void TfrmMain::actDBCommitExecute()
{
    endTransaction(QStringLiteral("COMMIT"));
}

void TfrmMain::actDBRollbackExecute()
{
    endTransaction(QStringLiteral("ROLLBACK"));
}

void TfrmMain::actDBLogonExecute()
{
    TfrmLogon::ShowWindow(QString(), QString(), QString(), QString(), QString(), QString(), false);
}

void TfrmMain::actDBLogoffExecute()
{
    TfrmObject *f = CurrentForm();
    if (!f)
        return;
    if (QMdiSubWindow *sw = SubWindowOf(f)) {
        mdiArea->setActiveSubWindow(sw);
        sw->close();
    }
}

void TfrmMain::actToolOptionExecute()
{
    const bool before = Option.UpdateToCommit;
    if (!KvRunWindowCommand(QStringLiteral("actToolOption"), nullptr))
        return;
    if (Option.UpdateToCommit == before)
        return;
    // The commit mode changed: end or start a transaction on every connection, in combo order.
    // A connection that fails does not keep the others in the old mode; the first failure is
    // told once all were served. A lost session is no failure to tell here: its window tells the
    // loss once, with the offer to log on again (a new session starts in the new mode).
    std::exception_ptr failure;
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (auto *f = qobject_cast<TfrmObject *>(cmbDBName->itemData(i).value<QObject *>())) {
            try {
                f->ExecuteSQL(Option.UpdateToCommit ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN"));
                if (Option.UpdateToCommit)
                    committed(f);
            } catch (const EkvDBError &e) {
                if (!e.lostSession && !failure)
                    failure = std::current_exception();
            }
        }
    if (failure)
        std::rethrow_exception(failure);
}

bool TfrmMain::ShowHelp()
{
    // The page of the palette in front (a window of its own standing above this one, whose keys
    // are this window's), else of the active child window, else the contents.
    int context = 0;
    if (QWidget *front = QApplication::activeWindow(); front && front != this) {
        for (QWidget *w = front->parentWidget(); w; w = w->parentWidget())
            if (w == this) {
                context = front->property("HelpContext").toInt();
                break;
            }
    }
    QWidget *child = ActiveChild();
    if (!KvHasHelp(context) && child)
        context = child->property("HelpContext").toInt();
    return KvShowHelp(KvHasHelp(context) ? context : int(hcMain));
}

void TfrmMain::actHelpSupportExecute()
{
    TfrmSupport::ShowWindow();
}

void TfrmMain::actRefreshExecute()
{
    QWidget *w = ActiveChild();
    if (!w)
        return;
    // A connection window reads its tree again too: schemas made in an SQL window show at once.
    if (auto *form = qobject_cast<TfrmObject *>(w))
        KvGuard([form] { form->RefreshTree(); });
    KvSendMessage(w, KV_WM_RELOAD);
}

void TfrmMain::FirstPaint(const QStringList &Arguments)
{
    if (FFirstPaintDone)
        return;
    FFirstPaintDone = true;
    const TkvCommandLine c = ParseCommandLine(Arguments);
    KvGuard([&] {
        if (c.UserID.isEmpty()) {
            actDBLogonExecute();
        } else {
            QCoreApplication::processEvents();
            TfrmLogon::ShowWindow(c.Host, c.Port, c.Database, c.Schema, c.UserID, c.Password, true);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Layout, history and shut-down

void TfrmMain::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kGuiMainKey) || !SettingsRegistry->OpenKey(kGuiMainKey, false))
        return;
    const int state = SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0);
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        setWindowState(Qt::WindowNoState); // a minimised state opens normal
        // "Left" and "Top" are where the frame stood (x(), y() at close): the frame goes back
        // there, or every start would move the window by its title bar.
        const QRect r = KvFitOnScreen(QRect(SettingsRegistry->GetInteger(QStringLiteral("Left"), x()),
                                            SettingsRegistry->GetInteger(QStringLiteral("Top"), y()),
                                            SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
                                            SettingsRegistry->GetInteger(QStringLiteral("Height"), height())),
                                      KvMinimumSizeOf(this));
        move(r.topLeft());
        resize(r.size());
    }
    loadWorkSpaceLayout();
    tolTask->setVisible(SettingsRegistry->GetBool(QStringLiteral("TaskBar"), true));
    statusBar()->setVisible(SettingsRegistry->GetBool(QStringLiteral("StatusBar"), true));
    // Where the bars stand (area, row, order, floating) comes back whole; the values of every
    // bar still decide whether it is shown.
    const QByteArray bars = QByteArray::fromBase64(SettingsRegistry->GetString(QStringLiteral("ToolbarState"), QString()).toLatin1());
    if (!bars.isEmpty())
        restoreState(bars);
    for (QToolBar *t : {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlNewObj, pnlTool2})
        t->setVisible(SettingsRegistry->GetBool(t->objectName() + QStringLiteral("Visible"), true));
    tolTask->setVisible(SettingsRegistry->GetBool(QStringLiteral("TaskBar"), true));
    SettingsRegistry->CloseKey();
    updateViewMenu();
}

void TfrmMain::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiMainKey, true))
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    if (state == 0) {
        SettingsRegistry->WriteInteger(QStringLiteral("Left"), x());
        SettingsRegistry->WriteInteger(QStringLiteral("Top"), y());
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    SettingsRegistry->WriteBool(QStringLiteral("TaskBar"), !tolTask->isHidden());
    SettingsRegistry->WriteBool(QStringLiteral("StatusBar"), !statusBar()->isHidden());
    saveWorkSpaceLayout();
    for (QToolBar *t : {pnlDB, pnlEdit, pnlTool, pnlTool2, pnlAdmin, pnlNewObj}) {
        QRect r = t->geometry();
        if (t->isFloating())
            r = QRect(t->window()->pos(), t->size());
        SettingsRegistry->WriteBinaryData(t->objectName() + QStringLiteral("Rect"), rectBytes(r));
        SettingsRegistry->WriteBool(t->objectName() + QStringLiteral("Visible"), !t->isHidden());
        SettingsRegistry->WriteBool(t->objectName() + QStringLiteral("Float"), t->isFloating());
    }
    SettingsRegistry->WriteString(QStringLiteral("ToolbarState"), QString::fromLatin1(saveState().toBase64()));
    SettingsRegistry->CloseKey();
}

QString TfrmMain::HistoryFileName() const
{
    return KvTempDir() + QStringLiteral("SQLLOG.IDX");
}

void TfrmMain::loadHistory()
{
    SQLHistoryList.clear();
    QFile f(HistoryFileName());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // The byte-order mark tells the encoding; none means the system code page.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        FHistoryEncoding = TkvTextEncoding::Utf8;
    else if (bytes.startsWith("\xFF\xFE"))
        FHistoryEncoding = TkvTextEncoding::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        FHistoryEncoding = TkvTextEncoding::Utf16BE;
    else
        FHistoryEncoding = TkvTextEncoding::Ansi;
    QString text = KvDecodeText(bytes, FHistoryEncoding);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SQLHistoryList = text.split(QLatin1Char('\n'));
    if (!SQLHistoryList.isEmpty() && SQLHistoryList.last().isEmpty())
        SQLHistoryList.removeLast();
}

void TfrmMain::saveHistory()
{
    QString text;
    for (const QString &line : SQLHistoryList)
        text += line + QStringLiteral("\r\n");
    if (!KvWritePrivateTextFile(HistoryFileName(), text, FHistoryEncoding, true))
        throw std::runtime_error(QStringLiteral("ファイル %1 を書き込めません。")
                                     .arg(QDir::toNativeSeparators(HistoryFileName()))
                                     .toStdString());
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Connection windows close first, from the last to the first; one may refuse.
    const QList<QWidget *> children = ChildWindows();
    for (int i = children.size() - 1; i >= 0; --i)
        if (auto *f = qobject_cast<TfrmObject *>(children[i])) {
            QMdiSubWindow *sw = SubWindowOf(f);
            if (!(sw ? sw->close() : f->close())) {
                e->ignore();
                return;
            }
        }
    FClosing = true;
    // Layout, settings and the history index, in this order; a failure ends the sequence.
    // What could not be written is said, with the folder or file it went to.
    QString failure;
    try {
        SaveWindowSettings();
        CollectShortcuts();
        SaveOptions();
        if (!QDir().mkpath(KvTempDir()))
            throw std::runtime_error(QStringLiteral("フォルダ %1 を作成できません。")
                                         .arg(QDir::toNativeSeparators(KvTempDir()))
                                         .toStdString());
        saveHistory();
        if (SettingsRegistry)
            SettingsRegistry->Flush();
    } catch (const std::exception &x) {
        failure = QString::fromUtf8(x.what());
    } catch (...) {
        failure = QStringLiteral("設定を書き込めませんでした。");
    }
    if (!failure.isEmpty())
        ShowMsg(failure + QStringLiteral("\r\n設定は保存されませんでした。"), MB_ICONERROR);
    e->accept();
}
