/*
 * Shows PostgreSQL's cumulative statistics on five tabs, and keeps text snapshots of the database
 * tab so that later values can be compared with earlier ones. A tab change, the refresh action, a
 * search or a newly chosen connection leads to Reload(), which queries the server afresh and fills
 * the list of the current tab. The list methods share the one query object qryStat, so each reads
 * the column list of its view first and closes it before opening the view itself. Snapshots are
 * found by a key made of database, server and port, and are read, written and dated by the free
 * functions at the top. SaveExecute() takes its values from the cells of the list, so the list
 * must hold absolute values at that moment. The deletion dialog at the end returns the chosen file
 * names and leaves the removing to its caller.
 */
#include "fperform.h"

#include "kvsub_layout.h"
#include "fmain.h"
#include "fobject.h"
#include "fsql.h"
#include "fsqlcatch.h"
#include "fxlssql.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdbcombo.h"
#include "kvdb_savepoint.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvtoolbar.h"
#include "kvwait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("パフォーマンス情報");
const QString kGuiKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\PERFORM");
const QString AskSave = QStringLiteral("現在のデータベース統計を保存しますか？");
const QString MsgSaveDone = QStringLiteral("保存が完了しました。");
const QString MsgSaveFailed = QStringLiteral("履歴ファイルに書き込めませんでした。\r\n");
// Twelve digits, to the minute. The pattern in stampOf() and the cut positions in
// PerformFileNameToDate() depend on this layout, so the three have to change together.
const QString kStamp = QStringLiteral("yyyyMMddHHmm");

// The statistics of pg_stat_database the window explains, in this order.
const QList<QPair<QString, QString>> &descriptions()
{
    // Built on the first call and then shared. The rows of the list come from the server's
    // catalogue, not from here, so a column without an entry is still shown and merely has no
    // explanation.
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("datid"), QStringLiteral("データベースのOIDです。")},
        {QStringLiteral("datname"), QStringLiteral("データベースの名前です。")},
        {QStringLiteral("numbackends"),
         QStringLiteral("現在データベースに接続しているバックエンドの個数です。\r\nこれは、このビューの中で、現在の状態を反映した値を返す唯一の列です。\r\n "
                        "他の列はすべて、最後にリセットされてから累積された値を返します。")},
        {QStringLiteral("xact_commit"), QStringLiteral("このデータベースの中でコミットされたトランザクション数です。")},
        {QStringLiteral("xact_rollback"), QStringLiteral("このデータベースの中でロールバックされたトランザクション数です。 ")},
        {QStringLiteral("blks_read"), QStringLiteral("データベース内で読み取られたディスクブロック数です。")},
        {QStringLiteral("blks_hit"),
         QStringLiteral("読み取りが不要だったディスクブロック数です。\r\nバッファキャッシュに既にあることが分かっているために\r\n読み取りが不要だったディスクブロック数です。"
                        "\r\n（これにはPostgreSQLのバッファキャッシュにおけるヒットのみが含まれ、\r\nオペレーティングシステムのファイルシステムキャッシュは含まれません）")},
        {QStringLiteral("tup_returned"), QStringLiteral("データベース内の問い合わせで返された行数です。")},
        {QStringLiteral("tup_fetched"), QStringLiteral("データベース内の問い合わせで取り出された行数です。")},
        {QStringLiteral("tup_inserted"), QStringLiteral("データベース内の問い合わせで挿入された行数です。")},
        {QStringLiteral("tup_updated"), QStringLiteral("データベース内の問い合わせで更新された行数です。")},
        {QStringLiteral("tup_deleted"), QStringLiteral("データベース内の問い合わせで削除された行数です。")},
        {QStringLiteral("conflicts"),
         QStringLiteral("データベース内のリカバリで競合したためキャンセルされた問い合わせ数です。\r\n（競合はスタンバイサーバ上でのみ起こります。）")},
        {QStringLiteral("temp_files"),
         QStringLiteral("データベース内の問い合わせによって書き出された一時ファイルの個数です。\r\n一時ファイルが作成された理由（ソート処理やハッシュ処理）や\r\n"
                        "log_temp_filesの設定に関わらず、すべての一時ファイルが計上されます。")},
        {QStringLiteral("temp_bytes"),
         QStringLiteral("データベース内の問い合わせによって一時ファイルに書き出されたデータ量です。\r\n一時ファイルが作成された理由やlog_temp_filesの設定に関わらず、\r\n"
                        "すべての一時ファイルが計上されます。")},
        {QStringLiteral("deadlocks"), QStringLiteral("データベース内で検知されたデッドロック数です。")},
        {QStringLiteral("blk_read_time"),
         QStringLiteral("データベース内でバックエンドによりデータファイルブロックの読み取りに費やされた、ミリ秒単位の時間です。")},
        {QStringLiteral("blk_write_time"),
         QStringLiteral("データベース内でバックエンドによりデータファイルブロックの書き出しに費やされた、ミリ秒単位の時間です。")},
        {QStringLiteral("stats_reset"), QStringLiteral("統計情報がリセットされた最終時刻です。")},
    };
    return table;
}

// Null when there is no main window or it is of another class; callers test the result before
// using it.
TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

// The digits of a history file name after "DBSTAT" + key: 12, or 14 for a numbered one.
QString stampOf(const QString &FileName, const QString &SeriesKey)
{
    // Names are compared without regard to case. The rest after the prefix must be digits and
    // ".log" from start to end, so other files that share the prefix but carry further text give
    // an empty result.
    const QString prefix = QStringLiteral("DBSTAT") + SeriesKey;
    static const QRegularExpression tail(QStringLiteral("^(\\d{12})(\\d{2})?\\.log$"), QRegularExpression::CaseInsensitiveOption);
    if (!FileName.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QRegularExpressionMatch m = tail.match(FileName.mid(prefix.size()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// A value as a number: whole (Integer set) or decimal; false for a text that is no number.
bool readNumber(const QString &Text, qint64 &Integer, double &Decimal, bool &IsInteger, int &Places)
{
    // Whole numbers are tried first because a 64-bit counter above 2^53 would lose its last digits
    // as a double. Decimal is filled in for whole numbers too, which lets PerformIncrement()
    // subtract a whole number from a decimal one.
    const QString t = Text.trimmed();
    bool ok = false;
    Integer = t.toLongLong(&ok);
    if (ok) {
        IsInteger = true;
        Decimal = double(Integer);
        Places = 0;
        return true;
    }
    // Decimal separators as the server writes them, never the desktop's.
    Decimal = QLocale::c().toDouble(t, &ok);
    // On failure IsInteger and Places are left as they came in, so the caller has to set them
    // itself.
    if (!ok)
        return false;
    IsInteger = false;
    const int dot = t.indexOf(QLatin1Char('.'));
    const int exp = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    // Counts the digits between the point and the exponent or the end of the text: "12.345" gives
    // 6 - 2 - 1 = 3, and "1.5e3" gives 3 - 1 - 1 = 1. Without a point the result is 0.
    Places = dot < 0 ? 0 : (exp > dot ? exp : t.size()) - dot - 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Performance history files

QString PerformHistoryDir()
{
    return AddPathDelimiter(CommonDataDir) + QStringLiteral("stat/");
}

// Identifies one database on one server and port, for example "sales@db1_5432" before
// CleanFileName() makes it fit for a file name. Writing and finding snapshots must both use this
// key, or saved files no longer turn up.
QString PerformSeriesKey(const QString &Server, const QString &Port, const QString &Database)
{
    return CleanFileName(Database + QLatin1Char('@') + Server + QLatin1Char('_') + Port);
}

// Returns bare file names, oldest first; callers put PerformHistoryDir() in front. Sorting as text
// gives the order in time because the stamps have a fixed width and run from year to minute. Of
// two files of the same minute the one without a number comes first, as '.' sorts before a digit.
QStringList PerformHistoryFiles(const QString &SeriesKey)
{
    const QDir dir(PerformHistoryDir());
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("DBSTAT*.log")}, QDir::Files))
        if (!stampOf(name, SeriesKey).isEmpty())
            files << name;
    files.sort();
    return files;
}

// Turns the stamp into the heading of a history column: "202403150930" becomes "24/03/15 09:30". A
// name that is not of this series gives an empty text.
QString PerformFileNameToDate(const QString &FileName, const QString &SeriesKey)
{
    const QString d = stampOf(QFileInfo(FileName).fileName(), SeriesKey);
    if (d.isEmpty())
        return QString();
    return d.mid(2, 2) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.mid(6, 2) + QLatin1Char(' ') + d.mid(8, 2) +
           QLatin1Char(':') + d.mid(10, 2);
}

// The stamp ends at the minute, so two saves within one minute start from the same name. stampOf()
// allows for two more digits after the stamp for that reason.
QString PerformNewHistoryFile(const QString &SeriesKey, const QDateTime &Time)
{
    return NumberedFileName(PerformHistoryDir() + QStringLiteral("DBSTAT") + SeriesKey + Time.toString(kStamp) +
                            QStringLiteral(".log"));
}

// Writes one "name, tab, value" line per pair in UTF-8 and creates the folder if needed. An
// existing file of that name is overwritten. The result is true only if all bytes were accepted
// and the flush succeeded.
bool WritePerformHistory(const QString &FileName, const QList<QPair<QString, QString>> &Values)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray data;
    for (const auto &v : Values)
        data += (v.first + QLatin1Char('\t') + v.second + QStringLiteral("\r\n")).toUtf8();
    return f.write(data) == data.size() && f.flush();
}

// An unreadable file gives an empty hash, which shows as a column of empty cells rather than an
// error. Names are put in lower case here, so lookups must do the same. If a name occurs twice,
// the later line counts.
QHash<QString, QString> ReadPerformHistory(const QString &FileName)
{
    QHash<QString, QString> values;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    const QString text = QString::fromUtf8(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int tab = line.indexOf(QLatin1Char('\t'));
        // Skips lines without a tab, such as the empty piece after the last line break, and lines
        // whose name is empty. An empty value after the tab is kept.
        if (tab <= 0)
            continue;
        values.insert(line.left(tab).toLower(), line.mid(tab + 1));
    }
    return values;
}

// Subtracts as 64-bit integers when both texts are whole numbers, otherwise as decimals with the
// larger number of places. "150" and "120" give "30"; "20.75" and "10.5" give "10.25". A text that
// is no number counts as 0, so the row with the database name reads "0" in the increment display.
QString PerformIncrement(const QString &Newer, const QString &Older)
{
    qint64 ni = 0, oi = 0;
    double nd = 0, od = 0;
    bool nInt = true, oInt = true;
    int nPlaces = 0, oPlaces = 0;
    // readNumber() may leave some of its results unset on failure, so all four are put back to a
    // whole 0.
    if (!readNumber(Newer, ni, nd, nInt, nPlaces)) {
        ni = 0, nd = 0, nInt = true, nPlaces = 0;
    }
    if (!readNumber(Older, oi, od, oInt, oPlaces)) {
        oi = 0, od = 0, oInt = true, oPlaces = 0;
    }
    if (nInt && oInt)
        return QString::number(ni - oi);
    // Times in milliseconds are decimal fractions: their increase is as real as a count's.
    return QLocale::c().toString(nd - od, 'f', qMax(nPlaces, oPlaces));
}

// ---------------------------------------------------------------------------------------------
// The window

QString TfrmPerform::CaptionFor(TfrmObject *AOwner)
{
    return kCaption + QStringLiteral(" - ") + KvConnectionKey(AOwner->dbsMain);
}

// Brings back the window already open for this connection, found by class and caption, or else
// creates one. Returns null when the owner has no connection or when the first load failed.
TfrmPerform *TfrmPerform::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner || !AOwner->dbsMain)
        return nullptr;
    if (TfrmMain *m = mainWindow())
        if (QWidget *w = m->FindWindow(staticMetaObject, CaptionFor(AOwner), true))
            return qobject_cast<TfrmPerform *>(w);
    auto *w = new TfrmPerform(AOwner);
    if (w->FClosing) { // the first load failed: creation ends
        // The constructor has already hidden the window, so nothing is seen of it until the event
        // loop deletes it.
        w->deleteLater();
        return nullptr;
    }
    return w;
}

// Builds the controls first, connects them next and loads last, because the first load already
// uses the lists, the query and the search panel. AOwner is the connection window whose database
// is shown at the start.
TfrmPerform::TfrmPerform(TfrmObject *AOwner) : TkvForm(AOwner)
{
    setObjectName(QStringLiteral("frmPerform"));
    setWindowTitle(kCaption);
    resize(820, 560);
    auto action = [this](const char *name, const QString &caption, int image, const QString &hint = QString()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) {
            // A hint has the form "short|long": the part before the bar becomes the tool tip and
            // the part after it the status bar text. Without a bar both get the same text.
            a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
            a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        }
        if (IkvMainWindow *main = KvMainWindow())
            a->setIcon(main->ImageIcon(image));
        addAction(a);
        return a;
    };
    actRefresh = action("actRefresh", QStringLiteral("最新(&R)"), 16,
                        QStringLiteral("リストの内容を最新の状態に変更します。|リストの内容を最新の状態に変更します。"));
    actLog = action("actLog", QStringLiteral("履歴(&L)"), 18,
                    QStringLiteral("現在のシステム状態をファイルに保存します。|現在のシステム状態をファイルに保存します。"));
    actSave = action("actSave", QStringLiteral("データベース統計の保存(&S)"), 18,
                     QStringLiteral("現在のデータベース統計を保存します。|現在のデータベース統計を保存します。"));
    actDelete = action("actDelete", QStringLiteral("履歴の削除(&D)"), 41,
                       QStringLiteral("履歴の削除|保存したデータベース統計の履歴を削除します。"));
    actOutput = action("actOutput", QStringLiteral("出力(&O)"), 36);
    actExcel = action("actExcel", QStringLiteral("Excel出力(&E)"), 44,
                      QStringLiteral("EXCEL出力|現在のシステム状態をEXCELファイルに出力します。"));
    actExit = action("actExit", QStringLiteral("終了(&X)"), 42);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(tolCmd);
    tolCmd->addAction(actRefresh);
    // Makes a toolbar button that opens its menu at once when pressed. The action given to it
    // supplies the caption, the icon and the enabled state; the work is done by the actions in the
    // menu.
    auto dropButton = [this](const char *name, QAction *a, QMenu *menu) {
        auto *b = new QToolButton(tolCmd);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(a);
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tolCmd->addWidget(b);
        return b;
    };
    popLog = new QMenu(this);
    popLog->setObjectName(QStringLiteral("popLog"));
    popLog->addAction(actSave);
    popLog->addAction(actDelete);
    btnLog = dropButton("btnLog", actLog, popLog);
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    btnOutput = dropButton("btnOutput", actOutput, popOutput);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    tolCmd->addWidget(new QLabel(QStringLiteral("　データベース "), tolCmd));
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(18);
    // Keeps the combo at its minimum width, so a long connection name does not push the controls
    // after it out of the toolbar.
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tolCmd->addWidget(cmbDBName);
    auto *logPanel = new QWidget(tolCmd);
    auto *logRow = new QHBoxLayout(logPanel);
    logRow->setContentsMargins(8, 0, 0, 0);
    lblLogCount = new QLabel(QStringLiteral("履歴数"), logPanel);
    logRow->addWidget(lblLogCount);
    txtLogCount = new TkvNumEdit(logPanel);
    txtLogCount->setObjectName(QStringLiteral("txtLogCount"));
    txtLogCount->setText(QStringLiteral("10"));
    txtLogCount->setMaximumWidth(40);
    logRow->addWidget(txtLogCount);
    chkInc = new QCheckBox(QStringLiteral("増分値表示"), logPanel);
    chkInc->setObjectName(QStringLiteral("chkInc"));
    logRow->addWidget(chkInc);
    tolCmd->addWidget(logPanel);

    pagStat = new QTabWidget(this);
    pagStat->setObjectName(QStringLiteral("pagStat"));
    layout->addWidget(pagStat, 1);
    // The lists are created without a parent; the splitter or tab page they are added to takes
    // ownership.
    auto makeList = [](const char *name) {
        auto *l = new TkvListView;
        l->setObjectName(QLatin1String(name));
        l->setRootIsDecorated(false);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return l;
    };
    // Gives each page a vertical layout of its own. Reload() relies on that when it puts the
    // search panel in at position 0.
    auto addTab = [this](const char *name, const QString &caption, QWidget *content) {
        auto *page = new QWidget;
        page->setObjectName(QLatin1String(name));
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(2);
        v->addWidget(content, 1);
        pagStat->addTab(page, caption);
        return page;
    };
    lstDbStat = makeList("lstDbStat");
    txtHint = new TkvMemo;
    txtHint->setObjectName(QStringLiteral("txtHint"));
    txtHint->setReadOnly(true);
    txtHint->setEolVisibility(false);
    splDbStat = new QSplitter(Qt::Vertical);
    splDbStat->setObjectName(QStringLiteral("splDbStat"));
    splDbStat->addWidget(lstDbStat);
    splDbStat->addWidget(txtHint);
    splDbStat->setChildrenCollapsible(false);
    splDbStat->setSizes({380, 100});
    tabDbStat = addTab("tabDbStat", QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ統計"), splDbStat);
    lstTblIoStat = makeList("lstTblIoStat");
    tabTblIoSTAT = addTab("tabTblIoSTAT", QStringLiteral("ﾃｰﾌﾞﾙIO統計"), lstTblIoStat);
    lstTblAcStat = makeList("lstTblAcStat");
    tabTblAcStat = addTab("tabTblAcStat", QStringLiteral("ﾃｰﾌﾞﾙｱｸｾｽ統計"), lstTblAcStat);
    lstIdxIoStat = makeList("lstIdxIoStat");
    tabIdxIoSTAT = addTab("tabIdxIoSTAT", QStringLiteral("ｲﾝﾃﾞｯｸｽIO統計"), lstIdxIoStat);
    lstIdxAcStat = makeList("lstIdxAcStat");
    tabIdxAcStat = addTab("tabIdxAcStat", QStringLiteral("ｲﾝﾃﾞｯｸｽｱｸｾｽ統計"), lstIdxAcStat);

    // One search panel serves the four table and index tabs. It starts hidden under the window
    // itself, and Reload() moves it to the page being shown.
    pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto *findRow = new QHBoxLayout(pnlFind);
    findRow->setContentsMargins(0, 0, 0, 0);
    txtFind = new TkvStrEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetCharCase(ecLowerCase);
    findRow->addWidget(txtFind, 1);
    btnFind = new QToolButton(pnlFind);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setToolTip(QStringLiteral("検索"));
    if (IkvMainWindow *main = KvMainWindow())
        btnFind->setIcon(main->ImageIcon(23));
    findRow->addWidget(btnFind);
    pnlFind->hide();

    qryStat = new TkvQuery(this);
    qryStat->setObjectName(QStringLiteral("qryStat"));
    qryStat->SetReadOnly(true);

    // Turns a member function into a slot that runs inside KvGuard, so an exception from a query
    // does not escape into Qt's event handling.
    auto guarded = [this](void (TfrmPerform::*f)()) { return [this, f] { KvGuard([this, f] { (this->*f)(); }); }; };
    connect(actRefresh, &QAction::triggered, this, [this] { KvGuard([this] { Reload(this); }); });
    connect(actSave, &QAction::triggered, this, guarded(&TfrmPerform::SaveExecute));
    connect(actDelete, &QAction::triggered, this, guarded(&TfrmPerform::actDeleteExecute));
    connect(actExcel, &QAction::triggered, this, guarded(&TfrmPerform::actExcelExecute));
    connect(actExit, &QAction::triggered, this, [this] { CloseWindow(); });
    connect(btnFind, &QToolButton::clicked, this, [this] { KvGuard([this] { Reload(this); }); });
    KvSetSearchBox(txtFind, [this] { Reload(this); });
    // The signal is clicked, not toggled, so it comes from the user only. SaveExecute() and
    // LoadWindowSettings() set the box by code and would otherwise set off extra loads.
    connect(chkInc, &QCheckBox::clicked, this, [this] { KvGuard([this] { Reload(this); }); });
    // Connected after the pages are added, because adding the first page already emits
    // currentChanged. An earlier connection would start a load before qryStat and FDBCombo exist.
    connect(pagStat, &QTabWidget::currentChanged, this, [this] { tabChanged(); });
    // The connection combo: the chosen connection window becomes the owner, its statistics are
    // read, and its going closes the window.
    FDBCombo = new TkvDBCombo(this, cmbDBName, FOwner);
    // The order matters: the query is closed on the old connection before it gets the new one, and
    // only then are the statistics read.
    FDBCombo->OnOwner = [this](TfrmObject *Form) {
        qryStat->Close();
        qryStat->SetConnection(Form->dbsMain);
        Reload(this);
    };
    FDBCombo->OnRelease = [this] { qryStat->SetConnection(nullptr); };
    // The activated signal comes only from a choice by the user, so filling the combo by code does
    // not switch the connection.
    connect(cmbDBName, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBNameChange(); }); });
    // Shows the explanation stored with the selected row, or nothing when no row is selected. The
    // memo is unlocked only while the text is set, so the user cannot edit it.
    connect(lstDbStat, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> rows = lstDbStat->selectedItems();
        txtHint->setReadOnly(false);
        txtHint->setText(rows.isEmpty() ? QString() : rows.first()->data(0, HintRole).toString());
        txtHint->setReadOnly(true);
    });

    // Creation ends: the work area, the database combo, the first load.
    SetWindowImage(107);
    CreateTaskButton();
    FormCreate();
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    else
        show();
    pagStat->setCurrentWidget(tabDbStat);
    // An error of the first load ends the creation (after the application's error display).
    const bool loaded = KvGuard([&] { FDBCombo->Start(AOwner); });
    if (!loaded) {
        // FClosing tells ShowWindow() that this object is to be discarded. Inside the work area
        // the surrounding sub-window has to be hidden, or its empty frame would stay visible until
        // the deletion.
        FClosing = true;
        FDBCombo->WindowClosing();
        if (auto *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
            sub->hide();
        else
            hide();
    }
    updateActions();
}

// Runs while the child controls still exist. After a failed first load, WindowClosing() is called
// here for the second time.
TfrmPerform::~TfrmPerform()
{
    FClosing = true;
    FDBCombo->WindowClosing();
}

// Looks the column up without regard to case and returns an empty text for one not in the table,
// such as a column that only newer servers have.
QString TfrmPerform::ItemDescription(const QString &Name)
{
    for (const auto &d : descriptions())
        if (d.first.compare(Name, Qt::CaseInsensitive) == 0)
            return d.second;
    return QString();
}

// Empty without a connection. Parameters are taken from the connection at each call, so the key
// follows a change in the combo.
QString TfrmPerform::SeriesKey() const
{
    if (!FOwner || !FOwner->dbsMain)
        return QString();
    const TkvConnection *c = FOwner->dbsMain;
    return PerformSeriesKey(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Port")),
                            c->Param(QStringLiteral("Database")));
}

// The list on the current page. The database list is also the answer for a page not named here, so
// a new tab needs a branch here as well as in Reload() and actExcelExecute().
TkvListView *TfrmPerform::ActiveList() const
{
    QWidget *page = pagStat->currentWidget();
    if (page == tabTblIoSTAT)
        return lstTblIoStat;
    if (page == tabTblAcStat)
        return lstTblAcStat;
    if (page == tabIdxIoSTAT)
        return lstIdxIoStat;
    if (page == tabIdxAcStat)
        return lstIdxAcStat;
    return lstDbStat;
}

void TfrmPerform::cmbDBNameChange()
{
    FDBCombo->Select();
}

void TfrmPerform::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    FDBCombo->Refill();
}

// Snapshots exist for the database tab only, so the history commands are off elsewhere. Saving and
// refreshing also need a connection to read from.
void TfrmPerform::updateActions()
{
    const bool db = pagStat->currentWidget() == tabDbStat;
    actLog->setEnabled(db && FOwner);
    actSave->setEnabled(db && FOwner);
    actDelete->setEnabled(db);
    btnLog->setEnabled(db && FOwner);
    actRefresh->setEnabled(FOwner);
}

void TfrmPerform::tabChanged()
{
    if (FLoading)
        return;
    // A search term belongs to the visit of one tab; left in place it would filter the next tab's
    // list as well.
    txtFind->clear();
    // Needed here although Reload() does it too, because Reload() returns early when there is no
    // connection.
    updateActions();
    KvGuard([this] { Reload(this); });
}

// Loads only the current tab; the other lists keep their old rows until their tab is opened. The
// sender is not used. Errors from the queries pass through to the caller, which is why the slots
// wrap the call in KvGuard.
void TfrmPerform::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!FOwner || !FOwner->dbsMain)
        return;
    TkvWaitCursor wait;
    SetToolCaption(kCaption, FOwner->dbsMain);
    QWidget *page = pagStat->currentWidget();
    const bool db = page == tabDbStat;
    lblLogCount->setVisible(db);
    txtLogCount->setVisible(db);
    chkInc->setVisible(db);
    updateActions();
    if (db) {
        pnlFind->hide();
        pnlFind->setEnabled(false);
        ShowDbStat();
        return;
    }
    // The search panel goes onto the shown tab, first in it.
    auto *v = qobject_cast<QVBoxLayout *>(page->layout());
    // The panel changes its parent only when the tab has changed, so a refresh on the same tab
    // leaves it where it is.
    if (pnlFind->parentWidget() != page) {
        pnlFind->setParent(page);
        v->insertWidget(0, pnlFind);
    }
    pnlFind->setEnabled(true);
    pnlFind->setFixedHeight(24);
    // Required after a move, since Qt hides a widget when it gets a new parent.
    pnlFind->show();
    txtFind->setFocus();
    const QString find = txtFind->text().trimmed();
    if (page == tabTblIoSTAT)
        ShowTblIoStat(find);
    else if (page == tabTblAcStat)
        ShowTblAcStat(find);
    else if (page == tabIdxIoSTAT)
        ShowIdxIoStat(find);
    else
        ShowIdxAcStat(find);
}

// Asks the system catalogue which columns the view has on this server, in their defined order. The
// flag is true for columns of type timestamptz, which selectList() formats as text. It uses
// qryStat itself, so it has to run before the caller sets its own statement.
QList<QPair<QString, bool>> TfrmPerform::viewColumns(const QString &View)
{
    QList<QPair<QString, bool>> columns;
    qryStat->Close();
    qryStat->SetSQL(QStringLiteral(
        "SELECT A.attname, A.atttypid = 'timestamptz'::regtype FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid "
        "JOIN pg_attribute A ON C.oid = A.attrelid WHERE (C.relkind = 'r' OR C.relkind = 'v') AND N.nspname = 'pg_catalog' "
        "AND C.relname = :relname AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"));
    qryStat->ParamByName(QStringLiteral("relname")).value = View;
    qryStat->Open();
    for (qryStat->First(); !qryStat->Eof(); qryStat->Next())
        columns << qMakePair(qryStat->AsString(0), qryStat->AsString(1) == QLatin1String("t"));
    qryStat->Close();
    return columns;
}

namespace {

// The select list of a statistics view's columns, each under its own name (as the catalogue
// has it); timestamps as text.
QString selectList(const QList<QPair<QString, bool>> &Columns)
{
    QStringList items;
    for (const auto &c : Columns) {
        // The quoted name is put in for both places of %1. The alias matters: without it the
        // server would name the result column after the function, and FieldIndex() would not find
        // it under the column's name.
        const QString id = KvServerQuoted(c.first);
        items << (c.second ? QStringLiteral("TO_CHAR(%1, 'yyyy/mm/dd hh24:mi:ss') AS %1").arg(id) : id);
    }
    return items.join(QStringLiteral(", "));
}

// Fills a list while drawing is suspended, and shows the object count afterwards.
class TListFill {
public:
    explicit TListFill(QTreeWidget *List) : FList(List)
    {
        FList->setUpdatesEnabled(false);
        FList->clear();
    }
    // Being a destructor, this also runs when a query throws, so the list is never left with
    // drawing switched off.
    ~TListFill()
    {
        FList->setUpdatesEnabled(true);
        if (TfrmMain *m = mainWindow())
            m->SetDefMessage();
    }

private:
    QTreeWidget *FList;
};

} // namespace

// Lays the statistics of one database on their side: each column of the view becomes a row, with
// the current value in column 2 and one further column per snapshot. SaveExecute() reads columns 1
// and 2 of this list, so their places are fixed.
void TfrmPerform::ShowDbStat()
{
    TListFill fill(lstDbStat);
    txtHint->setReadOnly(false);
    txtHint->setText(QString());
    txtHint->setReadOnly(true);
    const QString key = SeriesKey();
    // The newest snapshots within the history count, newest first.
    QStringList files = PerformHistoryFiles(key);
    // A negative entry counts as 0, which shows the current values without any history.
    const int keep = qMax(0, int(txtLogCount->ValueFloat()));
    // The files come oldest first, so taking them from the front leaves the newest: with 12 files
    // and a count of 10, the two oldest go. The reversal afterwards puts the newest next to the
    // current values.
    while (files.size() > keep)
        files.removeFirst();
    std::reverse(files.begin(), files.end());
    QStringList captions = {QStringLiteral("No."), QStringLiteral("項目名"), QStringLiteral("現在値")};
    for (const QString &f : files)
        captions << PerformFileNameToDate(f, key);
    lstDbStat->setColumnCount(captions.size());
    lstDbStat->setHeaderLabels(captions);
    lstDbStat->setColumnWidth(0, 60);
    lstDbStat->setColumnWidth(1, 280);
    for (int c = 2; c < captions.size(); ++c) {
        lstDbStat->setColumnWidth(c, 150);
        lstDbStat->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }

    // Every column of the view under its own name: servers add columns the list must not shift.
    const QList<QPair<QString, bool>> columns = viewColumns(QStringLiteral("pg_stat_database"));
    QStringList values;
    qryStat->Close();
    qryStat->SetSQL(QStringLiteral("SELECT ") + selectList(columns) + QStringLiteral(" FROM pg_stat_database WHERE datname = :datname"));
    qryStat->ParamByName(QStringLiteral("datname")).value = FOwner->DBName;
    qryStat->Open();
    // There is a value for every column even if the database has no row in the view or a field is
    // not found; the cells are then empty. The loop below depends on values and columns having the
    // same length.
    for (const auto &c : columns) {
        const int field = qryStat->FieldIndex(c.first);
        values << (field >= 0 && !qryStat->Eof() ? qryStat->AsString(field) : QString());
    }
    qryStat->Close();

    // Kept in the same order as files, and so in the order of the column headings.
    QList<QHash<QString, QString>> history;
    for (const QString &f : files)
        history << ReadPerformHistory(PerformHistoryDir() + f);

    const QIcon hintIcon = KvMainWindow() ? KvMainWindow()->ImageIcon(118) : QIcon();
    for (int r = 0; r < columns.size(); ++r) {
        const QString name = columns[r].first;
        // Padding to three places makes the numbers compare correctly as text, with "  9" before "
        // 10".
        QStringList row = {QString::asprintf("%3d", r + 1), name, values[r]};
        for (const auto &h : history)
            row << h.value(name.toLower());
        // Works from left to right in place, because each step needs its right-hand neighbour
        // still as an absolute value. A row of 150, 120, 100 becomes 30, 20, 100: the oldest
        // column has nothing to be compared with and stays absolute.
        if (chkInc->isChecked())
            for (int c = 2; c + 1 < row.size(); ++c)
                row[c] = PerformIncrement(row[c], row[c + 1]);
        const QString hint = ItemDescription(name);
        auto *item = new TkvListItem(row, hint.isEmpty() ? -1 : 118, hint.isEmpty() ? QIcon() : hintIcon);
        item->setData(0, HintRole, hint);
        lstDbStat->addTopLevelItem(item);
    }
}

// Common to the four table and index tabs. Columns from index RightFrom on are aligned right in
// the heading. SearchFields names the columns that are searched and also gives the sort order, so
// it must not be empty.
void TfrmPerform::showViewStat(TkvListView *List, const QString &View, int RightFrom, const QStringList &SearchFields,
                               const QString &Find)
{
    TListFill fill(List);
    const QList<QPair<QString, bool>> columns = viewColumns(View);
    static const QHash<QString, QString> captions = {
        {QStringLiteral("relid"), QStringLiteral("ﾃｰﾌﾞﾙOID")},      {QStringLiteral("schemaname"), QStringLiteral("ｽｷｰﾏ名")},
        {QStringLiteral("relname"), QStringLiteral("ﾃｰﾌﾞﾙ名")},     {QStringLiteral("indexrelid"), QStringLiteral("ｲﾝﾃﾞｯｸｽOID")},
        {QStringLiteral("indexrelname"), QStringLiteral("ｲﾝﾃﾞｯｸｽ名")}};
    QStringList headers;
    for (const auto &c : columns)
        headers << captions.value(c.first, c.first);
    List->setColumnCount(headers.size());
    List->setHeaderLabels(headers);
    for (int c = 0; c < headers.size(); ++c) {
        List->setColumnWidth(c, 120);
        if (c >= RightFrom)
            List->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The condition that is true for every row lets the search be added with "and" without a
    // special case.
    QString sql = QStringLiteral("SELECT ") + selectList(columns) + QStringLiteral(" FROM ") + View + QStringLiteral(" WHERE 0 = 0");
    if (!Find.isEmpty()) {
        QStringList terms;
        // Fields ending in "id" are numbers and must be cast to text for LIKE, so "163" finds
        // relid 16384. The others are compared in upper case on both sides. All terms use the same
        // parameter and are joined by "or", so one match is enough.
        for (const QString &f : SearchFields)
            terms << (f.endsWith(QLatin1String("id")) ? QStringLiteral("( cast(%1 as varchar) like :kensaku )").arg(f)
                                                      : QStringLiteral("( UPPER(%1) like UPPER(:kensaku) )").arg(f));
        sql += QStringLiteral(" and ( ") + terms.join(QStringLiteral(" or ")) + QStringLiteral(" )");
    }
    // One order on every refresh: by the names the list shows, then by the ids (the view itself
    // comes in the order of the server's statistics hash).
    QStringList order;
    // Names first, ids second: relid, schemaname, relname becomes "schemaname, relname, relid".
    for (const QString &f : SearchFields)
        if (!f.endsWith(QLatin1String("id")))
            order << f;
    for (const QString &f : SearchFields)
        if (f.endsWith(QLatin1String("id")))
            order << f;
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    qryStat->Close();
    qryStat->SetSQL(sql);
    // The parameter exists in the statement only when there is a search term, so it is set under
    // the same condition as above.
    if (!Find.isEmpty())
        qryStat->ParamByName(QStringLiteral("kensaku")).value = QString(QLatin1Char('%') + Find + QLatin1Char('%'));
    qryStat->Open();
    for (qryStat->First(); !qryStat->Eof(); qryStat->Next()) {
        QStringList row;
        for (const auto &c : columns) {
            const int field = qryStat->FieldIndex(c.first);
            row << (field >= 0 ? qryStat->AsString(field) : QString());
        }
        List->addTopLevelItem(new TkvListItem(row)); // cells take their column's alignment
    }
    qryStat->Close();
}

// The first three columns, relid, schemaname and relname, identify the table; the counters from
// index 3 on are aligned right.
void TfrmPerform::ShowTblIoStat(const QString &Find)
{
    showViewStat(lstTblIoStat, QStringLiteral("pg_statio_user_tables"), 3,
                 {QStringLiteral("relid"), QStringLiteral("schemaname"), QStringLiteral("relname")}, Find);
}

void TfrmPerform::ShowTblAcStat(const QString &Find)
{
    showViewStat(lstTblAcStat, QStringLiteral("pg_stat_user_tables"), 3,
                 {QStringLiteral("relid"), QStringLiteral("schemaname"), QStringLiteral("relname")}, Find);
}

// Index views begin with five identifying columns, two ids and three names, so the counters start
// at index 5.
void TfrmPerform::ShowIdxIoStat(const QString &Find)
{
    showViewStat(lstIdxIoStat, QStringLiteral("pg_statio_user_indexes"), 5,
                 {QStringLiteral("relid"), QStringLiteral("schemaname"), QStringLiteral("relname"),
                  QStringLiteral("indexrelid"), QStringLiteral("indexrelname")},
                 Find);
}

void TfrmPerform::ShowIdxAcStat(const QString &Find)
{
    showViewStat(lstIdxAcStat, QStringLiteral("pg_stat_user_indexes"), 5,
                 {QStringLiteral("relid"), QStringLiteral("schemaname"), QStringLiteral("relname"),
                  QStringLiteral("indexrelid"), QStringLiteral("indexrelname")},
                 Find);
}

// Saves what the list shows after a fresh load without increments. Nothing is written unless the
// user agrees.
void TfrmPerform::SaveExecute()
{
    if (pagStat->currentWidget() != tabDbStat || !FOwner)
        return;
    if (ShowMsg(AskSave, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool inc = chkInc->isChecked();
    chkInc->setChecked(false);
    txtFind->clear();
    // The file holds absolute values whatever the display; the display comes back in any case.
    struct Restore {
        // Set up before the reload, so every later way out, be it success, a failed write or an
        // exception, puts the check box back and reloads the list. The guard inside is needed
        // because an exception must not leave a destructor.
        TfrmPerform *w;
        bool inc;
        ~Restore()
        {
            w->chkInc->setChecked(inc);
            KvGuard([this] { w->Reload(w); });
        }
    } restore{this, inc};
    // Reads the server again, so the file holds the values of this moment and not those of the
    // last refresh. With the box cleared, column 2 is an absolute value.
    Reload(this);
    QList<QPair<QString, QString>> values;
    for (int r = 0; r < lstDbStat->topLevelItemCount(); ++r)
        values << qMakePair(lstDbStat->topLevelItem(r)->text(1), lstDbStat->topLevelItem(r)->text(2));
    const QString file = PerformNewHistoryFile(SeriesKey(), QDateTime::currentDateTime());
    if (!WritePerformHistory(file, values)) {
        ShowMsg(MsgSaveFailed + QDir::toNativeSeparators(file), MB_ICONERROR);
        return;
    }
    // Set only after the file has been written; a failed save leaves the old time in place.
    LastAutoSave = QDateTime::currentDateTime();
    // Brings the new snapshot into the list as a history column before the message appears.
    Reload(this);
    ShowMsg(MsgSaveDone, MB_ICONINFORMATION);
}

// The dialog only chooses; the files are removed here once it has been accepted. The list is
// reloaded afterwards so that the columns of deleted snapshots disappear.
void TfrmPerform::actDeleteExecute()
{
    const QString key = SeriesKey();
    const QStringList files = PerformHistoryFiles(key);
    QStringList chosen;
    if (!TfrmStatList::ShowWindow(this, files, key, chosen))
        return;
    for (const QString &f : chosen)
        QFile::remove(PerformHistoryDir() + f); // a file already gone is no matter
    Reload(this);
}

// Hands over the list of the current tab together with a word for its kind. The word and
// ActiveList() are chosen from the same page and have to agree.
void TfrmPerform::actExcelExecute()
{
    QString word = QStringLiteral("DBSTAT");
    QWidget *page = pagStat->currentWidget();
    if (page == tabTblIoSTAT)
        word = QStringLiteral("TBLIOSTAT");
    else if (page == tabTblAcStat)
        word = QStringLiteral("TBLACSTAT");
    else if (page == tabIdxIoSTAT)
        word = QStringLiteral("IDXIOSTAT");
    else if (page == tabIdxAcStat)
        word = QStringLiteral("IDXACSTAT");
    SaveListWorkbook(this, ActiveList(), word);
}

void TfrmPerform::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvReadWindowSize(this);
    // At least 1 is restored, although ShowDbStat() accepts 0: a count of 0 holds for the open
    // window and comes back as 1 in the next one.
    txtLogCount->setText(QString::number(qMax(1, SettingsRegistry->GetInteger(QStringLiteral("LogCount"), 10))));
    chkInc->setChecked(SettingsRegistry->GetBool(QStringLiteral("Inc"), false));
    SettingsRegistry->CloseKey();
}

// Uses the same key and value names as LoadWindowSettings(). The key is closed again at the end
// because SettingsRegistry is shared.
void TfrmPerform::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->WriteInteger(QStringLiteral("LogCount"), int(txtLogCount->ValueFloat()));
    SettingsRegistry->WriteBool(QStringLiteral("Inc"), chkInc->isChecked());
    SettingsRegistry->CloseKey();
}

void TfrmPerform::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // The first showing gives the command buttons a common width.
    KvSetCommandButtonWidths(tolCmd);
    btnLog->setMinimumWidth(KvCommandButtonWidth);
    btnOutput->setMinimumWidth(KvCommandButtonWidth);
}

// Clears the status bar text and never refuses the closing.
bool TfrmPerform::FormCloseQuery()
{
    if (TfrmMain *m = mainWindow())
        m->SetStatusText(QString());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The deletion dialog

TfrmStatList::TfrmStatList(QWidget *AOwner, const QStringList &Files, const QString &SeriesKey)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowStaysOnTopHint), FFiles(Files)
{
    setObjectName(QStringLiteral("frmStatList"));
    setWindowTitle(QStringLiteral("データベース統計履歴の削除"));
    if (IkvMainWindow *main = KvMainWindow())
        setWindowIcon(main->ImageIcon(86));
    auto *v = new QVBoxLayout(this);
    lstLog = new QListWidget(this);
    lstLog->setObjectName(QStringLiteral("lstLog"));
    // One row per file in the order of Files, which ShowWindow() relies on to get from a row back
    // to its file name. Two snapshots of the same minute show the same text, so the text could not
    // serve for that.
    for (const QString &f : Files) {
        auto *item = new QListWidgetItem(PerformFileNameToDate(f, SeriesKey), lstLog);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The state has to be set explicitly, as Qt draws a check box only for items that have
        // one.
        item->setCheckState(Qt::Unchecked);
    }
    v->addWidget(lstLog, 1);
    lblHint = new QLabel(QStringLiteral("削除したい履歴にチェックを入れ、削除ボタンを押してください。"), this);
    lblHint->setWordWrap(true);
    v->addWidget(lblHint);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnDelete = new QPushButton(QStringLiteral("削除(&D)"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);
    v->addLayout(buttons);
    // The button merely ends the dialog with acceptance; no file is touched here.
    connect(btnDelete, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 360);
}

// Runs the dialog modally and returns true when the delete button was pressed. Chosen may then
// still be empty if nothing was ticked; after a cancel it is empty in any case.
bool TfrmStatList::ShowWindow(QWidget *AOwner, const QStringList &Files, const QString &SeriesKey, QStringList &Chosen)
{
    Chosen.clear();
    TfrmStatList dialog(AOwner, Files, SeriesKey);
    // Centred on the main window.
    if (auto *m = dynamic_cast<QWidget *>(KvMainWindow()))
        dialog.move(m->frameGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Row i stands for Files[i]; the second bound keeps the index inside the file list.
    for (int i = 0; i < dialog.lstLog->count() && i < Files.size(); ++i)
        if (dialog.lstLog->item(i)->checkState() == Qt::Checked)
            Chosen << Files[i];
    return true;
}

// Ties the command name to the window. The result of ShowWindow() can be dropped because an
// existing or newly made window needs nothing more from the caller, and a null only means that
// none was opened.
void KvRegisterPerformWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actAdminPerform"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        TfrmPerform::ShowWindow(Owner);
    });
}
