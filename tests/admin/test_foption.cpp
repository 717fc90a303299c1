// The options dialog: every control read from and written to its setting, page by page; folders
// kept as typed (an emptied one stays empty); the OK checks; the formatter's sample and Cancel;
// the key page's rules, a duplicate refused and a changed shortcut working in the main and
// connection windows and after a restart; and, against the test server, UpdateToCommit switched
// with two connections open, the tree order, search panel and row selection of an open connection
// window, and the date and time formats of a data grid.
#include "fmain.h"
#include "fobject.h"
#include "foption.h"
#include "ftable.h"
#include "kvcommands.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_help.h"
#include "kvsub_options.h"
#include "kvsub_sqlformat.h"
#include "kvsub_text.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"
#include "rdata.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// What a control of the dialog shows, as text: check boxes and toggle buttons "true"/"false",
// radio groups the checked item's index, lists the index (or, for editable and font lists,
// the text), edits their text.
QString shown(QWidget *c, const QString &kind)
{
    // The kind must fit the control: the casts are static and not checked. Check boxes and toggle
    // buttons share QAbstractButton, which is why one kind covers both.
    if (kind == QLatin1String("check"))
        return static_cast<QAbstractButton *>(c)->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    // For radio groups the control is the group box, and its QButtonGroup is looked up among the
    // children. The checked id is also the number kept in the setting.
    if (kind == QLatin1String("radio"))
        return QString::number(c->findChild<QButtonGroup *>()->checkedId());
    if (kind == QLatin1String("index"))
        return QString::number(static_cast<QComboBox *>(c)->currentIndex());
    if (kind == QLatin1String("combo"))
        return static_cast<QComboBox *>(c)->currentText();
    if (kind == QLatin1String("font")) {
        auto *l = static_cast<QListWidget *>(c);
        // A list can have a current item that is not selected; that counts as no font chosen and
        // gives an empty text.
        return l->currentItem() && l->currentItem()->isSelected() ? l->currentItem()->text() : QString();
    }
    return static_cast<QLineEdit *>(c)->text();
}

// The counterpart of shown for the same kinds and text forms. Radio buttons are clicked rather
// than set, so handlers on the click run as they do for a user.
void enter(QWidget *c, const QString &kind, const QString &value)
{
    if (kind == QLatin1String("check"))
        static_cast<QAbstractButton *>(c)->setChecked(value == QLatin1String("true"));
    else if (kind == QLatin1String("radio"))
        c->findChild<QButtonGroup *>()->button(value.toInt())->click();
    else if (kind == QLatin1String("index"))
        static_cast<QComboBox *>(c)->setCurrentIndex(value.toInt());
    else if (kind == QLatin1String("combo"))
        static_cast<QComboBox *>(c)->setEditText(value);
    else if (kind == QLatin1String("font")) {
        auto *l = static_cast<QListWidget *>(c);
        const auto found = l->findItems(value, Qt::MatchExactly);
        // The name has to be in the list; first() on an empty result is not allowed, so callers
        // pass only font families that exist.
        l->setCurrentItem(found.first());
    } else
        static_cast<QLineEdit *>(c)->setText(value);
}

// Brings a setting into the same text form that shown gives for a control, so the two can be
// compared directly.
QString settingText(const QString &Path)
{
    // A path that is not among the settings gives an invalid value and with it an empty text.
    const QVariant v = KvOptionValues().value(Path);
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : v.toString();
}

// The database node's child named Text; null when there is none.
QTreeWidgetItem *rootChild(QTreeWidget *Tree, const QString &Text)
{
    // The database is the first top-level node, so the nodes looked for are one level below it.
    return KvChildNode(Tree->topLevelItem(0), Text);
}

// Shows the dialog active with the key tree focused, as when the user types on the key page: the
// keys reach the tree and no command of another window.
void focusKeyTree(TfrmOption *Dlg)
{
    // Shown and active come before the focus, since key events follow the active window. QVERIFY
    // here leaves only this helper when it fails; the calling test goes on, already marked as
    // failed.
    Dlg->show();
    Dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Dlg));
    Dlg->pagOption->setCurrentWidget(Dlg->tabKey);
    Dlg->lstShortCut->setFocus();
}

QString backendState(const KvTestDatabase &Db, int Pid)
{
    // The state is asked for over the test's own connection, so looking at a window's session does
    // not change it. The tests meet "idle" and "idle in transaction".
    return Db.scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Pid));
}

} // namespace

// Three groups of tests: the dialog on its own, loaded and stored without a main window; the key
// page with a main window; and the effect of an OK on open connections. The dialog is modal, so
// tests that open it through the program work on it inside ExecHook.
class TestFOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controlsFollowSettings_data();
    void controlsFollowSettings();
    void startRowShowsOneMore();
    void foldersKeptAsTyped();
    void okChecks_data();
    void okChecks();
    void dependentControls();
    void formatterSampleAndCancel();
    void indentDropsPeriod();
    void oldServerHidesButtons();
    void keyPageRules();
    void keyPageCancelDiscards();
    void changedShortcutWorksAndSurvivesRestart();
    void updateToCommitSwitchesConnections();
    void connectionWindowsFollow();
    void dateAndTimeFormatsInDataGrid();
    void screenshots();

private:
    // Runs the main window's options command with Edit doing what the user does in the dialog.
    bool runOptions(const std::function<void(TfrmOption *)> &Edit, bool Ok = true);

    // One database for the whole class: what a test writes to its tables is there for the next
    // one.
    std::unique_ptr<KvTestDatabase> FDb;
    KvWindowHost FHost;
};

// The library and the window registrations come first, then the database with its two tables,
// which the connection tests share.
void TestFOption::initTestCase()
{
    KvSubInitialize();
    TfrmOption::Register();
    KvRegisterTableWindow();
    FDb = std::make_unique<KvTestDatabase>(QStringLiteral("foption"));
    KV_REQUIRE_DB(*FDb);
    // exec returns an empty text on success. In stamp the column order counts: the grid test reads
    // ts as column 1 and d as column 2. flag starts empty, as the commit test counts its rows from
    // 0.
    QCOMPARE(FDb->exec(QStringLiteral("CREATE TABLE public.stamp (id int PRIMARY KEY, ts timestamp, d date);"
                                      "INSERT INTO public.stamp VALUES (1, '2026-03-04 05:06:07', '2026-03-04');"
                                      "CREATE TABLE public.flag (id int);")),
             QString());
}

void TestFOption::cleanupTestCase()
{
    // The database is let go while the library is still up.
    FDb.reset();
    KvSubFinalize();
}

void TestFOption::init()
{
    // Each test and each data row starts from the default options, whatever the one before stored.
    KvResetOptions();
}

// Clears the hook as well, because a failed check leaves a test early, and the hook would then
// still refer to local variables of a function that has returned.
void TestFOption::cleanup()
{
    TfrmOption::ExecHook() = nullptr;
    FHost.Stop();
}

// The result says whether the dialog came up at all, not whether OK was accepted. A command that
// does nothing therefore fails the caller's QVERIFY instead of passing unnoticed.
bool TestFOption::runOptions(const std::function<void(TfrmOption *)> &Edit, bool Ok)
{
    bool ran = false;
    // The hook takes the place of the modal wait: it gets the finished dialog, lets Edit work on
    // it and presses one of the two buttons.
    TfrmOption::ExecHook() = [&](TfrmOption *dlg) {
        ran = true;
        Edit(dlg);
        if (Ok)
            dlg->btnOk->click();
        else
            dlg->btnCancel->click();
    };
    // trigger() returns only after the hook has run, so ran is settled by then and references to
    // locals in the hook are still good.
    FHost.Main->Action(QStringLiteral("actToolOption"))->trigger();
    TfrmOption::ExecHook() = nullptr;
    return ran;
}

// ---------------------------------------------------------------------------------------------

void TestFOption::controlsFollowSettings_data()
{
    // Each row moves one setting through its control: first is put into the setting and must show,
    // second is entered and must arrive. The two differ, so a control tied to nothing fails on one
    // side or the other.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The rows carry the setting's path as their name. Page titles are Japanese and read as UTF-8;
    // the other texts are plain ASCII.
    auto row = [](const char *page, const char *setting, const char *control, const char *kind, const QString &a,
                  const QString &b) {
        QTest::newRow(setting) << QString::fromUtf8(page) << QString::fromLatin1(setting) << QString::fromLatin1(control)
                               << QString::fromLatin1(kind) << a << b;
    };
    const QString t = QStringLiteral("true"), f = QStringLiteral("false");
    // A check row covers both directions: with startOn the box is loaded on and stored off,
    // without it the reverse.
    auto check = [&](const char *page, const char *setting, const char *control, bool startOn = true) {
        row(page, setting, control, "check", startOn ? t : f, startOn ? f : t);
    };
    const char *list = "オブジェクトリスト";
    row(list, "/TreeSort", "rdoSort", "radio", QStringLiteral("0"), QStringLiteral("1"));
    // Fifteen toggle buttons, one for each object type shown, checked like check boxes.
    for (const auto &b : {std::pair{"/TypeTable", "btnTable"}, {"/TypeIndex", "btnIndex"}, {"/TypeView", "btnView"},
                          {"/TypeFunc", "btnFunc"}, {"/TypeType", "btnType"}, {"/TypeTrigger", "btnTrigger"},
                          {"/TypeSeq", "btnSeq"}, {"/TypeMView", "btnMView"}, {"/TypeConst", "btnConst"},
                          {"/TypeRule", "btnRule"}, {"/TypeAgrg", "btnAgrg"}, {"/TypeProc", "btnProc"},
                          {"/TypePack", "btnPack"}, {"/TypePackB", "btnPackB"}, {"/TypeSynonym", "btnSynonym"}})
        check(list, b.first, b.second);
    check(list, "/TreeData", "chkData", false);
    check(list, "/RowSelect", "chkRowSelect", false);
    check(list, "/DelErr", "chkDelErr", false);
    check(list, "/Find", "chkFind");
    check(list, "/FindAuto", "chkFindAuto");
    check(list, "/Progress", "chkProgress");
    check(list, "/UserFirst", "chkUserFirst", false);

    const char *def = "定義情報";
    row(def, "/OpenMode", "cmbOpenMode", "index", QStringLiteral("0"), QStringLiteral("2"));
    check(def, "/ShowDDL", "chkShowDDL", false);
    check(def, "/ShowStorageSource", "chkShowStorageSource");
    check(def, "/ShowColumnSource", "chkShowColumnSource");
    check(def, "/CloseDDL", "chkCloseDDL");
    check(def, "/SaveBeforeSource", "chkBeforeSource", false);
    check(def, "/SaveBeforeSrcDialog", "chkBeforeSrcDialog", false);
    check(def, "/SaveBeforeSrcRenum", "chkBeforeSrcRenum", false);
    check(def, "/SaveBeforeSrcHead", "chkBeforeSrcHead", false);
    // The first folder ends in a separator and the second does not; both must come through
    // unchanged, so nothing may be added or cut on the way.
    row(def, "/SaveBeforeSrcDir", "txtBeforeSource", "text", QStringLiteral("/srv/before/"), QStringLiteral("/srv/b2"));
    check(def, "/SaveAfterSource", "chkAfterSource", false);
    check(def, "/SaveAfterSrcDialog", "chkAfterSrcDialog", false);
    check(def, "/SaveAfterSrcRenum", "chkAfterSrcRenum", false);
    check(def, "/SaveAfterSrcHead", "chkAfterSrcHead", false);
    row(def, "/SaveAfterSrcDir", "txtAfterSource", "text", QStringLiteral("/srv/after/"), QStringLiteral("/srv/a2"));
    check(def, "/BackupData", "chkBackupData");
    check(def, "/DefaultAutoQuote", "chkDefaultAutoQuote", false);

    const QStringList fonts = QFontDatabase::families();
    // The names come from the machine. With a single family both values are the same and the font
    // rows show only that the name is kept.
    const QString font1 = fonts.value(0), font2 = fonts.value(fonts.size() > 1 ? 1 : 0);
    const char *sql = "SQL実行";
    row(sql, "/DiagramFontName", "lstDiagramFontName", "font", font1, font2);
    row(sql, "/DiagramFontSize", "txtDiagramFontSize", "text", QStringLiteral("9"), QStringLiteral("14"));
    row(sql, "/GridFontName", "lstGridFontName", "font", font2, font1);
    row(sql, "/GridFontSize", "txtGridFontSize", "text", QStringLiteral("9"), QStringLiteral("11"));
    // 0 is taken for this number, unlike the font sizes, which must be at least 1.
    row(sql, "/SQLBuf", "txtSQLBuf", "text", QStringLiteral("32"), QStringLiteral("0"));
    check(sql, "/UsePartial", "chkUsePartial");

    const char *data = "データ";
    row(data, "/DataFontName", "lstDataFontName", "font", font1, font2);
    row(data, "/DataFontSize", "txtDataFontSize", "text", QStringLiteral("10"), QStringLiteral("12"));
    row(data, "/DataShowMode", "rdoDataShowMode", "radio", QStringLiteral("0"), QStringLiteral("2"));
    row(data, "/DataColWidthH", "txtDataColWidthH", "text", QStringLiteral("20"), QStringLiteral("0"));
    row(data, "/DataColWidthV", "txtDataColWidthV", "text", QStringLiteral("30"), QStringLiteral("45"));
    check(data, "/ShowWhereGrid", "chkShowWhereGrid");
    check(data, "/WhereAutoQuote", "chkWhereAutoQuote");
    check(data, "/UpdateMode", "chkUpdateMode");
    // The format lists are editable, so the second value is typed text and need not be an entry of
    // the list.
    row(data, "/DateFormat", "cmbDateFormat", "combo", QStringLiteral("yyyy/MM/dd"), QStringLiteral("dd.MM.yyyy"));
    row(data, "/TimeFormat", "cmbTimeFormat", "combo", QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm"));
    row(data, "/DefTopRecord", "txtDefTopRecord", "text", QStringLiteral("1000"), QStringLiteral("123456789"));
    check(data, "/AddStripe", "chkAddStripe");

    const char *fmt = "整形出力";
    row(fmt, "FORMAT/Indent", "txtIndent", "text", QStringLiteral("4"), QStringLiteral("0"));
    row(fmt, "FORMAT/ItemReturn", "rdoItemReturn", "radio", QStringLiteral("0"), QStringLiteral("1"));
    row(fmt, "FORMAT/ReservePos", "rdoReservePos", "radio", QStringLiteral("0"), QStringLiteral("1"));
    row(fmt, "FORMAT/CommaPos", "rdoCommaPos", "radio", QStringLiteral("0"), QStringLiteral("1"));
    row(fmt, "FORMAT/AndPos", "rdoAndPos", "radio", QStringLiteral("0"), QStringLiteral("1"));
    row(fmt, "FORMAT/ReserveTrans", "rdoReserveTran", "radio", QStringLiteral("0"), QStringLiteral("2"));
    row(fmt, "FORMAT/ItemTrans", "rdoItemTran", "radio", QStringLiteral("2"), QStringLiteral("1"));

    const char *out = "外部出力";
    row(out, "/ExcelDir", "txtExcelDir", "text", QStringLiteral("/srv/xls/"), QStringLiteral("/srv/x2"));
    row(out, "/ExcelMode", "rdoExcel", "radio", QStringLiteral("0"), QStringLiteral("1"));
    check(out, "/ExcelDialog", "chkExcelDialog", false);
    // The second value is a file path with a separator at its end, and even that is stored as
    // typed.
    row(out, "/ExcelFormMatrix", "txtFormMatrix", "text", QStringLiteral("/srv/m.xlsx"), QStringLiteral("/srv/m2.xlsx/"));
    // Second values here and in the next row are the highest that the OK check accepts, 65535 rows
    // and 255 columns.
    row(out, "/ExcelMatrixRow", "txtMatrixRow", "text", QStringLiteral("60"), QStringLiteral("65535"));
    row(out, "/ExcelMatrixCol", "txtMatrixCol", "text", QStringLiteral("30"), QStringLiteral("255"));
    row(out, "/ExcelForm", "txtFormSQL", "text", QString(), QStringLiteral("/srv/sql.xlsx"));
    // The list is stored by index, with 255 as the highest value tried.
    row(out, "/ExcelLeft", "cmbSQLLeft", "index", QStringLiteral("0"), QStringLiteral("255"));
    check(out, "/ExcelRefresh", "chkExcelRefresh", false);
    row(out, "/ExcelTitle", "rdoExcelTitle", "radio", QStringLiteral("0"), QStringLiteral("2"));
    row(out, "/PasteColumn", "rdoPasteColumn", "radio", QStringLiteral("0"), QStringLiteral("1"));
    check(out, "/PasteDialog", "chkPasteDialog", false);
    row(out, "/PasteTitle", "rdoPasteTitle", "radio", QStringLiteral("0"), QStringLiteral("1"));
    row(out, "/FileDir", "txtFileDir", "text", QStringLiteral("/srv/files/"), QStringLiteral("/srv/f2"));
    row(out, "/Encoding", "cmbEncoding", "index", QStringLiteral("2"), QStringLiteral("4"));

    const char *more = "詳細設定";
    row(more, "/CrossLevel", "txtCrossLevel", "text", QStringLiteral("3"), QStringLiteral("0"));
    row(more, "/TempDir", "txtTempDir", "text", QStringLiteral("/srv/temp/"), QStringLiteral("/srv/t2"));
    row(more, "/DataGenCommit", "txtDataGenCommit", "text", QStringLiteral("50"), QStringLiteral("1234567"));
    check(more, "/UserUpperName", "chkUseUpperName");
    check(more, "/CodeAssist", "chkCodeAssist");
    check(more, "/UpdateToCommit", "chkUpdateToCommit");
}

// One row's way there and back: setting to control, then control to setting. The dialog is not
// shown; loading, checking and storing work without that.
void TestFOption::controlsFollowSettings()
{
    QFETCH(QString, page);
    QFETCH(QString, setting);
    QFETCH(QString, control);
    QFETCH(QString, kind);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Check rows hand over a real bool and the others their text. The result is verified, so a
    // wrong path stops here rather than at the control.
    QVERIFY(KvSetOptionValue(setting, kind == QLatin1String("check") ? QVariant(first == QLatin1String("true")) : QVariant(first)));
    // Reading the setting back first keeps a failure of the settings table apart from one of the
    // dialog.
    QCOMPARE(settingText(setting), first);

    TfrmOption dlg;
    dlg.LoadOption();
    // Controls are found by object name, so renaming one in the dialog breaks its row here.
    auto *c = dlg.findChild<QWidget *>(control);
    QVERIFY2(c, qPrintable(control));
    int index = -1;
    // The page is looked up by its title instead of a fixed position, so pages may change places.
    for (int i = 0; i < dlg.pagOption->count(); ++i)
        if (dlg.pagOption->tabText(i) == page)
            index = i;
    QVERIFY2(index >= 0, qPrintable(page));
    // The control must also sit on the page the row names, at whatever depth.
    QVERIFY2(dlg.pagOption->widget(index)->isAncestorOf(c), qPrintable(control + QStringLiteral(" is not on ") + page));
    QCOMPARE(shown(c, kind), first);

    enter(c, kind, second);
    QCOMPARE(shown(c, kind), second);
    // Check before Store, in the order an OK needs: entries reach the options only through
    // StoreOption, and only entries that passed should.
    QVERIFY(dlg.CheckOption());
    dlg.StoreOption();
    QCOMPARE(settingText(setting), second);
}

// The setting counts rows from 0 and the dialog from 1: 0 shows as 1, and the highest entry 65535
// is stored as 65534.
void TestFOption::startRowShowsOneMore()
{
    Option.ExcelTop = 0;
    TfrmOption dlg;
    dlg.LoadOption();
    QCOMPARE(dlg.txtSQLTop->text(), QStringLiteral("1"));
    dlg.txtSQLTop->setText(QStringLiteral("65535"));
    QVERIFY(dlg.CheckOption());
    dlg.StoreOption();
    QCOMPARE(Option.ExcelTop, 65534);
}

// Follows folder texts through three stages: stored by the dialog, read by the functions that use
// the folders, and written out and loaded again.
void TestFOption::foldersKeptAsTyped()
{
    Option.TempDir = QStringLiteral("/srv/work/temp/");
    Option.FileDir = QStringLiteral("/srv/files/");
    Option.ExcelDir = QStringLiteral("/srv/xls/");
    TfrmOption dlg;
    dlg.LoadOption();
    dlg.txtTempDir->clear();
    // Blanks around a path are cut, blanks inside would stay.
    dlg.txtFileDir->setText(QStringLiteral("  /srv/plain  "));
    // Nothing but blanks counts as emptied, the same as the cleared folder above.
    dlg.txtExcelDir->setText(QStringLiteral("   "));
    dlg.txtBeforeSource->setText(QStringLiteral("/srv/before"));
    QVERIFY(dlg.CheckOption());
    dlg.StoreOption();
    // Emptied folders stay empty, typed ones get no separator.
    QCOMPARE(Option.TempDir, QString());
    QCOMPARE(Option.ExcelDir, QString());
    QCOMPARE(Option.FileDir, QStringLiteral("/srv/plain"));
    QCOMPARE(Option.SaveBeforeSrcDir, QStringLiteral("/srv/before"));
    // The trimmed text is also put back into the edit, so dialog and setting agree.
    QCOMPARE(dlg.txtFileDir->text(), QStringLiteral("/srv/plain"));
    // The program reads an empty folder as its default and puts the separator where it joins.
    QCOMPARE(KvTempDir(), CommonDataDir + QStringLiteral("temp/"));
    // An empty Excel folder means the document folder, while an empty work folder means temp below
    // the common data folder.
    QCOMPARE(KvExcelDir(), AddPathDelimiter(DocumentDir));
    QCOMPARE(KvFileDir(), QStringLiteral("/srv/plain/"));
    // The argument chooses between the two backup folders; false gives the one for the source
    // before a change.
    QCOMPARE(KvSourceBackupDir(false), QStringLiteral("/srv/before/"));

    // Written and read again, an emptied folder still means the default.
    SaveOptions();
    // The options are reset between writing and reading, so the values checked next can come only
    // from what was saved.
    KvResetOptions();
    LoadOptions();
    QCOMPARE(KvTempDir(), CommonDataDir + QStringLiteral("temp/"));
    QCOMPARE(Option.FileDir, QStringLiteral("/srv/plain"));
    // Saves the defaults again, as the stored settings outlast this test and a later start would
    // read them.
    KvResetOptions();
    SaveOptions();
}

// Each row lists the entries to make, the warning expected and where the dialog must then stand.
// An empty message means that OK goes through.
void TestFOption::okChecks_data()
{
    QTest::addColumn<QStringList>("entries"); // control=text pairs
    QTest::addColumn<QString>("message");     // empty: accepted
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");
    auto row = [](const char *name, const QStringList &e, const QString &m, const char *p, const char *f) {
        QTest::newRow(name) << e << m << QString::fromUtf8(p) << QString::fromLatin1(f);
    };
    const QString size = QStringLiteral("サイズ(pt)は1以上の整数で入力して下さい。");
    row("defaults pass", {}, QString(), "", "");
    row("data size 0", {QStringLiteral("txtDataFontSize=0")}, size, "データ", "txtDataFontSize");
    // An empty edit is treated like 0 and gives the same warning.
    row("data size empty", {QStringLiteral("txtDataFontSize=")}, size, "データ", "txtDataFontSize");
    row("diagram size 0", {QStringLiteral("txtDiagramFontSize=0")}, QStringLiteral("ダイアグラム部 ") + size, "SQL実行",
        "txtDiagramFontSize");
    row("grid size 0", {QStringLiteral("txtGridFontSize=0")}, QStringLiteral("グリッド部 ") + size, "SQL実行", "txtGridFontSize");
    // With two wrong entries only one warning comes, and the data page's size is checked before
    // the diagram's.
    row("data size checked first", {QStringLiteral("txtDiagramFontSize=0"), QStringLiteral("txtDataFontSize=0")}, size,
        "データ", "txtDataFontSize");
    // A number with decimals is rounded first and checked afterwards: 0.4 becomes 0 and is
    // refused.
    row("size 0.4 rounds to 0", {QStringLiteral("txtGridFontSize=0.4")}, QStringLiteral("グリッド部 ") + size, "SQL実行",
        "txtGridFontSize");
    row("record count 0", {QStringLiteral("txtDefTopRecord=0")},
        QStringLiteral("件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"), "データ", "txtDefTopRecord");
    // The edit counts from 1, so 0 is out of range here even though the stored start row may be 0.
    row("start row 0", {QStringLiteral("txtSQLTop=0")}, QStringLiteral("開始行は1から65535までの整数で入力して下さい。"),
        "外部出力", "txtSQLTop");
    row("start row 65536", {QStringLiteral("txtSQLTop=65536")},
        QStringLiteral("開始行は1から65535までの整数で入力して下さい。"), "外部出力", "txtSQLTop");
    // The pair 65535 and 65536 marks the upper edge; the rows for page lines and columns do the
    // same at 65535 and 255.
    row("start row 65535", {QStringLiteral("txtSQLTop=65535")}, QString(), "", "");
    row("rows per page 65535", {QStringLiteral("txtMatrixRow=65535")}, QString(), "", "");
    row("rows per page 65536", {QStringLiteral("txtMatrixRow=65536")},
        QStringLiteral("頁行数は1から65535までの整数で入力して下さい。"), "外部出力", "txtMatrixRow");
    row("columns 255", {QStringLiteral("txtMatrixCol=255")}, QString(), "", "");
    row("columns 256", {QStringLiteral("txtMatrixCol=256")}, QStringLiteral("桁数は1から255までの整数で入力して下さい。"),
        "外部出力", "txtMatrixCol");
    row("columns empty", {QStringLiteral("txtMatrixCol=")}, QStringLiteral("桁数は1から255までの整数で入力して下さい。"),
        "外部出力", "txtMatrixCol");
    // These four have no lower limit, so zeros in them must bring no warning.
    row("unchecked numbers take 0", {QStringLiteral("txtSQLBuf=0"), QStringLiteral("txtCrossLevel=0"),
                                     QStringLiteral("txtDataGenCommit=0"), QStringLiteral("txtIndent=0")},
        QString(), "", "");
}

void TestFOption::okChecks()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(QString, focus);
    // Takes the message boxes that come up and keeps their texts; it has to exist before OK is
    // clicked, or the box would wait for a user.
    KvDialogAnswers answers;
    TfrmOption dlg;
    dlg.LoadOption();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Starts on a page that no refused row expects, so the page found at the end shows that the
    // check switched to it.
    dlg.pagOption->setCurrentWidget(dlg.tabFormat);
    for (const QString &e : entries) {
        auto *edit = dlg.findChild<QLineEdit *>(e.section(QLatin1Char('='), 0, 0));
        QVERIFY2(edit, qPrintable(e));
        // Everything after the first equals sign is the text; with nothing after it the edit is
        // emptied.
        edit->setText(e.section(QLatin1Char('='), 1));
    }
    dlg.btnOk->click();
    if (message.isEmpty()) {
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join(QLatin1Char('|'))));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(answers.texts, QStringList{message});
    // The mask keeps the bits that hold the icon, so the kind of buttons does not matter to the
    // comparison.
    QCOMPARE(answers.requests.first().Flags & 0xF0, MB_ICONWARNING);
    QVERIFY(dlg.result() != QDialog::Accepted);
    QCOMPARE(dlg.pagOption->tabText(dlg.pagOption->currentIndex()), page);
    // Asks the dialog for its focus widget rather than the application, so this holds even if the
    // window is not the active one.
    QCOMPARE(dlg.focusWidget() ? dlg.focusWidget()->objectName() : QString(), focus);
}

// Two things: controls that another box switches on and off, both at loading and on a click, and
// the browse buttons with replaced pickers.
void TestFOption::dependentControls()
{
    // Set before LoadOption, so the checks right after it are about the state at loading, with no
    // click made yet.
    Option.Find = false;
    Option.SaveBeforeSrc = true;
    Option.SaveAfterSrc = false;
    TfrmOption dlg;
    dlg.LoadOption();
    QVERIFY(!dlg.chkFindAuto->isEnabled());
    // The folder edit, its button and the boxes below follow the main box as a group; the group
    // for the source after a change is off at the same time.
    QVERIFY(dlg.txtBeforeSource->isEnabled() && dlg.btnBeforeSource->isEnabled() && dlg.chkBeforeSrcHead->isEnabled());
    QVERIFY(!dlg.txtAfterSource->isEnabled() && !dlg.btnAfterSource->isEnabled() && !dlg.chkAfterSrcDialog->isEnabled());
    dlg.chkFind->click();
    QVERIFY(dlg.chkFindAuto->isEnabled());
    dlg.chkAfterSource->click();
    QVERIFY(dlg.txtAfterSource->isEnabled() && dlg.chkAfterSrcRenum->isEnabled());
    dlg.chkBeforeSource->click();
    QVERIFY(!dlg.txtBeforeSource->isEnabled());

    // The browse buttons put the chosen folder or file into their edit.
    const auto folderPicker = TfrmOption::ChooseFolder();
    const auto filePicker = TfrmOption::ChooseFile();
    TfrmOption::ChooseFolder() = [](const QString &Caption, const QString &Start) -> QString {
        return Caption + QLatin1Char('|') + Start;
    };
    TfrmOption::ChooseFile() = [](const QString &Start) -> QString { return QStringLiteral("chosen:") + Start; };
    dlg.txtTempDir->setText(QStringLiteral("/x"));
    dlg.btnTempDir->click();
    QCOMPARE(dlg.txtTempDir->text(), QStringLiteral("作業ファイル作成先を選択して下さい。|/x"));
    dlg.txtFormMatrix->setText(QStringLiteral("/forms/"));
    dlg.btnFormMatrix->click();
    // The start path went in as /forms/ and arrives as /forms: the picker gets the folder without
    // the separator at its end.
    QCOMPARE(dlg.txtFormMatrix->text(), QStringLiteral("chosen:/forms"));
    // An empty result is a cancelled choice and must leave the edit alone.
    TfrmOption::ChooseFolder() = [](const QString &, const QString &) { return QString(); };
    dlg.btnExcelDir->click(); // cancelled: unchanged
    // The pickers belong to the class, not to this dialog, so they are put back for the tests that
    // follow.
    TfrmOption::ChooseFolder() = folderPicker;
    TfrmOption::ChooseFile() = filePicker;
    QCOMPARE(dlg.txtExcelDir->text(), Option.ExcelDir);
}

// The sample text is made from what the page shows at the moment, while FormatOption changes only
// with OK. The test compares the sample at three settings, cancels, and then confirms one change.
void TestFOption::formatterSampleAndCancel()
{
    // A copy, so it stays as it was and serves both for the comparison and for making the expected
    // sample.
    const TFormatOption before = FormatOption;
    QString upper, lower, flat;
    bool commaOn = true;
    // Results are only collected here and mostly compared after the dialog has closed.
    TfrmOption::ExecHook() = [&](TfrmOption *dlg) {
        upper = dlg->txtFormat->toPlainText();
        dlg->grpReserveTran->button(1)->click();
        lower = dlg->txtFormat->toPlainText();
        // With items no longer on lines of their own, the places of commas and ANDs have no
        // meaning, so those two groups are expected to be disabled.
        dlg->grpItemReturn->button(1)->click();
        flat = dlg->txtFormat->toPlainText();
        commaOn = dlg->rdoCommaPos->isEnabled() || dlg->rdoAndPos->isEnabled();
        // The settings are not touched by the sample.
        QCOMPARE(FormatOption.ReserveTrans, before.ReserveTrans);
        dlg->btnCancel->click();
    };
    // A cancelled dialog makes ShowWindow return false; the confirmed one further down returns
    // true.
    QVERIFY(!TfrmOption::ShowWindow());
    TfrmOption::ExecHook() = nullptr;
    QString expected;
    // The sample shown at the start must be just what the formatter makes of SampleSQL with the
    // current settings.
    FormatSQL(TfrmOption::SampleSQL(), expected, before);
    QCOMPARE(upper, expected);
    QVERIFY2(upper.contains(QStringLiteral("SELECT")) && lower.contains(QStringLiteral("select")) &&
                 !lower.contains(QStringLiteral("SELECT")),
             qPrintable(lower));
    // Compared with lower, not upper, as the case had already been changed when the line breaks
    // were switched off.
    QVERIFY(flat != lower);
    QVERIFY(!commaOn);
    QCOMPARE(FormatOption.ReserveTrans, before.ReserveTrans);
    QCOMPARE(FormatOption.ItemReturn, before.ItemReturn);

    // OK keeps what the page shows.
    TfrmOption::ExecHook() = [](TfrmOption *dlg) {
        dlg->grpReserveTran->button(1)->click();
        dlg->btnOk->click();
    };
    QVERIFY(TfrmOption::ShowWindow());
    TfrmOption::ExecHook() = nullptr;
    QCOMPARE(FormatOption.ReserveTrans, 1);
}

void TestFOption::indentDropsPeriod()
{
    TfrmOption dlg;
    dlg.LoadOption();
    const QString four = dlg.txtFormat->toPlainText();
    dlg.txtIndent->clear();
    // Entered key by key, so the edit sees each character as it comes: 1 is taken, the period
    // dropped, 5 taken, which leaves 15.
    QTest::keyClicks(dlg.txtIndent, QStringLiteral("1.5"));
    QCOMPARE(dlg.txtIndent->text(), QStringLiteral("15"));
    // A copy with the new indent gives the expected sample; the setting itself is still the old
    // one, as nothing was stored.
    TFormatOption f = FormatOption;
    f.Indent = 15;
    QString expected;
    FormatSQL(TfrmOption::SampleSQL(), expected, f);
    QCOMPARE(dlg.txtFormat->toPlainText(), expected);
    // Makes sure the sample really changed, since the comparison above would also hold if the
    // indent had no effect.
    QVERIFY(expected != four);
}

// The buttons for materialized views and for aggregates depend on the version of the selected
// connection.
void TestFOption::oldServerHidesButtons()
{
    {
        FHost.StartMain();
        TfrmOption dlg;
        dlg.LoadOption();
        // isHidden tells whether the control was hidden on purpose; isVisible would be false here
        // in any case, since the dialog is not shown.
        QVERIFY(!dlg.btnMView->isHidden());
        QVERIFY(!dlg.btnAgrg->isHidden());
    }
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    // The dialog goes by the selected connection, so the new window has to be selected before the
    // loop.
    FHost.Main->SelectConnection(FHost.Form);
    const int real = FHost.Form->DBVer;
    // Each entry is a version with the expected hidden state of the two buttons. 90200 hides both,
    // 90300 brings the materialized views, 90400 the aggregates.
    for (const auto &c : {std::tuple{90200, true, true}, {90300, false, true}, {90400, false, false}}) {
        // Only the number kept in the window is changed, the server stays the same; a new dialog
        // in each round reads it afresh.
        FHost.Form->DBVer = std::get<0>(c);
        TfrmOption dlg;
        dlg.LoadOption();
        QCOMPARE(dlg.btnMView->isHidden(), std::get<1>(c));
        QCOMPARE(dlg.btnAgrg->isHidden(), std::get<2>(c));
    }
    // The window goes back to its true version before it is closed.
    FHost.Form->DBVer = real;
}

// The steps build on each other: a key is refused while another command has it, freed with Space
// and then given away, so the order of the calls matters.
void TestFOption::keyPageRules()
{
    FHost.StartMain();
    KvDialogAnswers answers;
    QList<QUrl> helpOpened;
    // The opener is one for the whole program; it is kept here and put back once the help key has
    // been tried.
    const auto opener = KvHelpOpener;
    // Only writes down the address and reports success, so no browser starts.
    KvHelpOpener = [&](const QUrl &Url) {
        helpOpened << Url;
        return true;
    };
    // The help pages of the source tree stand in for the installed ones.
    const QString savedAppDir = AppDir;
    AppDir = QFileInfo(KvTestSourceFile(QStringLiteral("../help/option.html"))).absolutePath() + QStringLiteral("/../");
    TfrmOption dlg(FHost.Main.get());
    dlg.LoadOption();
    focusKeyTree(&dlg);
    QTreeWidget *tree = dlg.lstShortCut;
    // Six groups with 67 commands together. Adding or removing a command on the page means
    // changing the number here.
    QCOMPARE(tree->topLevelItemCount(), 6);
    int commands = 0;
    for (int i = 0; i < 6; ++i)
        commands += tree->topLevelItem(i)->childCount();
    QCOMPARE(commands, 67);
    QCOMPARE(dlg.ShortCutItem(QStringLiteral("actEditSelectAll"))->text(0), QStringLiteral("すべて選択(&L)"));
    QCOMPARE(dlg.ShortCutItem(QStringLiteral("actOpen"))->text(0), QStringLiteral("開く(&O)"));

    // Keys act on the current row, so the row is chosen first. An empty name stands for a group
    // node, the second one.
    auto key = [&](const QString &Action, Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        tree->setCurrentItem(Action.isEmpty() ? tree->topLevelItem(1) : dlg.ShortCutItem(Action));
        QTest::keyClick(tree, Key, Mods);
    };
    auto text = [&](const QString &Action) { return dlg.ShortCutItem(Action)->text(1); };

    QCOMPARE(text(QStringLiteral("actEditSelectAll")), QStringLiteral("Ctrl+A"));
    key(QStringLiteral("actEditJump"), Qt::Key_A);
    QCOMPARE(text(QStringLiteral("actEditJump")), QStringLiteral("Ctrl+G")); // a letter alone does nothing
    key(QStringLiteral("actEditJump"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(answers.texts, QStringList{QStringLiteral("同じショートカットが既に存在しています。")});
    // A refused key leaves the command with the one it had.
    QCOMPARE(text(QStringLiteral("actEditJump")), QStringLiteral("Ctrl+G"));
    // Space clears the select-all command; then its key can go to another command.
    key(QStringLiteral("actEditSelectAll"), Qt::Key_Space);
    QCOMPARE(text(QStringLiteral("actEditSelectAll")), QString());
    key(QStringLiteral("actEditJump"), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(text(QStringLiteral("actEditJump")), QStringLiteral("Ctrl+A"));
    // Still one message: the key was free this time, so no second warning came.
    QCOMPARE(answers.texts.size(), 1);
    key(QStringLiteral("actDBLogon"), Qt::Key_F1);
    QCOMPARE(text(QStringLiteral("actDBLogon")), QStringLiteral("F1"));
    QVERIFY(helpOpened.isEmpty()); // F1 on the tree is a key, not the help
    // With the focus away from the tree the same F1 is the help key again, and one page is opened.
    dlg.btnOk->setFocus();
    QTest::keyClick(dlg.btnOk, Qt::Key_F1);
    KvHelpOpener = opener;
    // The address depends on AppDir, so it has to be worked out before the next line puts the old
    // folder back.
    const QUrl optionPage = KvHelpUrl(hcOption);
    AppDir = savedAppDir;
    QVERIFY(!optionPage.isEmpty());
    QCOMPARE(helpOpened, QList<QUrl>{optionPage});
    // F11 alone and F12 with Ctrl are not accepted and bring no message: the count of warnings
    // reaches 2 only through the Delete key below.
    key(QStringLiteral("actDBLogoff"), Qt::Key_F11);
    key(QStringLiteral("actDBLogoff"), Qt::Key_F12, Qt::ControlModifier);
    QCOMPARE(text(QStringLiteral("actDBLogoff")), QString());
    // Delete alone belongs to the object list's delete command until Space takes it away.
    key(QStringLiteral("actDBLogoff"), Qt::Key_Delete);
    QCOMPARE(text(QStringLiteral("actDBLogoff")), QString());
    QCOMPARE(answers.texts.size(), 2);
    // Once the delete command has given up its key, the same press that was refused is accepted.
    key(QStringLiteral("actDelete"), Qt::Key_Space);
    key(QStringLiteral("actDBLogoff"), Qt::Key_Delete);
    QCOMPARE(text(QStringLiteral("actDBLogoff")), QStringLiteral("Del"));
    // A group node takes no key.
    key(QString(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(tree->topLevelItem(1)->text(1), QString());

    // OK: the commands carry what the page shows.
    dlg.btnOk->click();
    QCOMPARE(FHost.Main->Action(QStringLiteral("actEditJump"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QVERIFY(FHost.Main->Action(QStringLiteral("actEditSelectAll"))->shortcut().isEmpty());
    QCOMPARE(FHost.Main->Action(QStringLiteral("actDBLogon"))->shortcut(), QKeySequence(Qt::Key_F1));
    // Delete has moved to another command, and the command itself now answers to it, not just the
    // row on the page.
    QCOMPARE(FHost.Main->Action(QStringLiteral("actDBLogoff"))->shortcut(), QKeySequence(Qt::Key_Delete));
}

// Space empties the key on the page only; the main window's command keeps Ctrl+F because the
// dialog is left with Cancel.
void TestFOption::keyPageCancelDiscards()
{
    FHost.StartMain();
    QVERIFY(runOptions(
        [](TfrmOption *dlg) {
            focusKeyTree(dlg);
            dlg->lstShortCut->setCurrentItem(dlg->ShortCutItem(QStringLiteral("actEditFind")));
            QTest::keyClick(dlg->lstShortCut, Qt::Key_Space);
            QCOMPARE(dlg->ShortCutItem(QStringLiteral("actEditFind"))->text(1), QString());
        },
        false));
    QCOMPARE(FHost.Main->Action(QStringLiteral("actEditFind"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
}

// Covers one command of the main window, one of the connection window and one with its key
// removed, first in the open windows and then after the settings have been written and read again.
void TestFOption::changedShortcutWorksAndSurvivesRestart()
{
    // A connection is needed, as actOpenDefine belongs to the connection window and not to the
    // main one.
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(runOptions([](TfrmOption *dlg) {
        focusKeyTree(dlg);
        dlg->lstShortCut->setCurrentItem(dlg->ShortCutItem(QStringLiteral("actDBCommit")));
        QTest::keyClick(dlg->lstShortCut, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        dlg->lstShortCut->setCurrentItem(dlg->ShortCutItem(QStringLiteral("actOpenDefine")));
        QTest::keyClick(dlg->lstShortCut, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        dlg->lstShortCut->setCurrentItem(dlg->ShortCutItem(QStringLiteral("actEditFind")));
        QTest::keyClick(dlg->lstShortCut, Qt::Key_Space);
    }));
    const QKeySequence commitKey(QStringLiteral("Ctrl+Shift+K")), openKey(QStringLiteral("Ctrl+Shift+D"));
    QCOMPARE(FHost.Main->Action(QStringLiteral("actDBCommit"))->shortcut(), commitKey);
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actOpenDefine"))->shortcut(), openKey);
    QVERIFY(FHost.Main->Action(QStringLiteral("actEditFind"))->shortcut().isEmpty());

    // The keys work: in the main window and in the connection window's list.
    FHost.Main->activateWindow();
    // Qt gives shortcuts only to the active window, so without this the key presses below might
    // reach nothing.
    QVERIFY(QTest::qWaitForWindowActive(FHost.Main.get()));
    // The spies count how often a command fires, which does not depend on what the command then
    // does.
    QSignalSpy commit(FHost.Main->Action(QStringLiteral("actDBCommit")), &QAction::triggered);
    QSignalSpy open(FHost.Form->ObjectAction(QStringLiteral("actOpenDefine")), &QAction::triggered);
    // A table selected in the list, so that its open command is enabled.
    TfrmObject *f = FHost.Form;
    f->lstTree->setCurrentItem(KvChildNode(rootChild(f->lstTree, QStringLiteral("public")), QStringLiteral("TABLE")));
    // The handler is called directly, so the list is filled before a row is looked up in it.
    f->lstTreeChange();
    QTreeWidgetItem *row = KvListRow(f->lstObject, QStringLiteral("stamp"));
    QVERIFY(row);
    f->lstObject->setCurrentItem(row);
    row->setSelected(true);
    // Brings the menu commands up to date with the selected row; a disabled command would not
    // answer to its key.
    f->mnuObjectClick();
    QVERIFY(f->ObjectAction(QStringLiteral("actOpenDefine"))->isEnabled());
    FHost.Form->lstObject->setFocus();
    // Takes any message the two commands may bring up, so that none waits for an answer.
    KvDialogAnswers answers;
    // The key is pressed in the connection window's list although the command belongs to the main
    // window.
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(commit.count(), 1);
    QTest::keyClick(FHost.Form->lstObject, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(open.count(), 1);

    // A restart: the settings are written when the main window closes and read by the next one.
    QVERIFY(FHost.Main->close());
    // The pointer is cleared together with the main window, so the host does not go on using a
    // window of the closed program.
    FHost.Form = nullptr;
    FHost.Main.reset();
    // Without the reset the new window could find the changed keys still in memory, and the test
    // would say nothing about the stored ones.
    KvResetOptions();
    FHost.StartMain();
    QCOMPARE(FHost.Main->Action(QStringLiteral("actDBCommit"))->shortcut(), commitKey);
    QVERIFY(FHost.Main->Action(QStringLiteral("actEditFind"))->shortcut().isEmpty());
    FHost.Form = FHost.Connect(*FDb, QStringLiteral("public"));
    QCOMPARE(FHost.Form->ObjectAction(QStringLiteral("actOpenDefine"))->shortcut(), openKey);
    // The next tests start from the designed shortcuts again.
    KvResetOptions();
    // The changed keys were stored when the window closed, so the defaults have to be written over
    // them.
    SaveOptions();
}

// The option must reach each open connection, not just the selected one, so two are opened and
// watched by their server process numbers.
void TestFOption::updateToCommitSwitchesConnections()
{
    FHost.Start(*FDb, QStringLiteral("public"));
    TfrmObject *second = FHost.Connect(*FDb, QStringLiteral("public"));
    const int pid1 = FHost.Form->GetMySID(), pid2 = second->GetMySID();
    // Different numbers make sure that there really are two sessions.
    QVERIFY(pid1 > 0 && pid2 > 0 && pid1 != pid2);
    QVERIFY(Option.UpdateToCommit);
    QCOMPARE(backendState(*FDb, pid1), QStringLiteral("idle"));

    // Off: every connection begins a transaction.
    QVERIFY(runOptions([](TfrmOption *dlg) { dlg->chkUpdateToCommit->setChecked(false); }));
    QVERIFY(!Option.UpdateToCommit);
    // "idle in transaction" before any statement has been sent shows that the transaction was
    // begun by the switch itself.
    QCOMPARE(backendState(*FDb, pid1), QStringLiteral("idle in transaction"));
    QCOMPARE(backendState(*FDb, pid2), QStringLiteral("idle in transaction"));
    FHost.Form->ExecuteSQL(QStringLiteral("INSERT INTO public.flag VALUES (1)"));
    second->ExecuteSQL(QStringLiteral("INSERT INTO public.flag VALUES (2)"));
    // The two rows are not committed, so the test's own connection cannot see them yet.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT count(*) FROM public.flag")), QStringLiteral("0"));

    // An OK that leaves the option as it was sends nothing.
    QVERIFY(runOptions([](TfrmOption *) {}));
    // Had this OK committed or restarted anything, the first session could have been idle here.
    QCOMPARE(backendState(*FDb, pid1), QStringLiteral("idle in transaction"));

    // On: every connection commits what it has done.
    QVERIFY(runOptions([](TfrmOption *dlg) { dlg->chkUpdateToCommit->setChecked(true); }));
    QVERIFY(Option.UpdateToCommit);
    // Both rows are there now, one from each connection, so the switch committed both and rolled
    // back neither.
    QCOMPARE(FDb->scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM public.flag")), QStringLiteral("1,2"));
    QCOMPARE(backendState(*FDb, pid1), QStringLiteral("idle"));
    QCOMPARE(backendState(*FDb, pid2), QStringLiteral("idle"));
    // The table is shared by the class, so it is left empty as it was found.
    QCOMPARE(FDb->exec(QStringLiteral("DELETE FROM public.flag")), QString());
}

// Three options are changed with the connection window open, checked there and then changed back,
// so both directions are covered without opening it again.
void TestFOption::connectionWindowsFollow()
{
    FHost.Start(*FDb, QStringLiteral("public"));
    TfrmObject *f = FHost.Form;
    QVERIFY(f->btnTree1->isChecked());
    // Schemas first: public is directly below the database and no kind is.
    QVERIFY(rootChild(f->lstTree, QStringLiteral("public")) && !rootChild(f->lstTree, QStringLiteral("TABLE")));
    QVERIFY(!f->pnlFind->isHidden());
    // Row selection shows itself in this property of the list: off, only the cell has the focus
    // frame; on, the whole row.
    QVERIFY(!f->lstObject->allColumnsShowFocus());

    QVERIFY(runOptions([](TfrmOption *dlg) {
        // Button 1 of the group puts the kinds first, button 0 the schemas; the id becomes
        // TreeSort.
        dlg->grpSort->button(1)->click();
        dlg->chkFind->setChecked(false);
        dlg->chkRowSelect->setChecked(true);
    }));
    QVERIFY(f->btnTree2->isChecked());
    QCOMPARE(Option.TreeSort, 1);
    // Kinds first: the database's first child is a kind, with the schemas under it.
    QTreeWidgetItem *kind = rootChild(f->lstTree, QStringLiteral("TABLE"));
    QVERIFY(kind && !rootChild(f->lstTree, QStringLiteral("public")));
    QVERIFY(KvChildNode(kind, QStringLiteral("public")));
    // isHidden again, which tells a panel hidden on purpose from one that is merely not on screen.
    QVERIFY(f->pnlFind->isHidden());
    QVERIFY(f->lstObject->allColumnsShowFocus());

    QVERIFY(runOptions([](TfrmOption *dlg) {
        dlg->grpSort->button(0)->click();
        dlg->chkFind->setChecked(true);
        dlg->chkRowSelect->setChecked(false);
    }));
    QVERIFY(f->btnTree1->isChecked());
    QVERIFY(rootChild(f->lstTree, QStringLiteral("public")) && !rootChild(f->lstTree, QStringLiteral("TABLE")));
    QVERIFY(!f->pnlFind->isHidden());
    QVERIFY(!f->lstObject->allColumnsShowFocus());
}

// The formats go from the dialog to the options, through the saved settings and on to the grid and
// the date picker of a newly opened data window.
void TestFOption::dateAndTimeFormatsInDataGrid()
{
    FHost.Start(*FDb, QStringLiteral("public"));
    QVERIFY(runOptions([](TfrmOption *dlg) {
        dlg->cmbDateFormat->setEditText(QStringLiteral("dd/MM/yyyy"));
        dlg->cmbTimeFormat->setEditText(QStringLiteral("HH:mm"));
    }));
    QCOMPARE(Option.DateFormat, QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(Option.TimeFormat, QStringLiteral("HH:mm"));
    // The time format is kept a second time in the server's notation and must follow the edit:
    // HH:mm becomes hh24:mi.
    QCOMPARE(Option.TimeOracle, QStringLiteral("hh24:mi"));
    // The formats hold after a restart: written at the close, read at the start.
    SaveOptions();
    // The default seen after the reset proves that the formats checked after loading come from the
    // saved settings.
    KvResetOptions();
    QCOMPARE(Option.DateFormat, QStringLiteral("yyyy/MM/dd"));
    LoadOptions();
    QCOMPARE(Option.DateFormat, QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(Option.TimeFormat, QStringLiteral("HH:mm"));

    QWidget *w = FHost.Open(45, QStringLiteral("public"), QStringLiteral("stamp"), omData);
    QVERIFY(w);
    auto *frame = w->findChild<TfraData *>();
    QVERIFY(frame);
    QVERIFY(frame->qryData->Active());
    // All rows are fetched first, so RecordCount is the full number.
    frame->qryData->FetchAll();
    QCOMPARE(frame->qryData->RecordCount(), 1);
    // The grids show the time stamp and the date in the formats.
    for (TkvCustomDBGrid *g : {static_cast<TkvCustomDBGrid *>(frame->grdData1), static_cast<TkvCustomDBGrid *>(frame->grdData2)}) {
        // From 2026-03-04 05:06:07 the grid shows 04/03/2026 05:06: day before month, and no
        // seconds because the format has none.
        QCOMPARE(g->CellText(0, 1), QStringLiteral("04/03/2026 05:06"));
        QCOMPARE(g->CellText(0, 2), QStringLiteral("04/03/2026"));
    }
    // The button toggles, so it is triggered only when off; triggering it when on would switch
    // updating off before the cell is edited.
    if (!frame->btnUpdate->isChecked())
        frame->btnUpdate->trigger();
    // The time stamp's picker shows the new date and time formats, the date's the date format.
    frame->grdData1->SetSelectedIndex(1);
    // Opens the editor for the selected column. For a date or time column that is the picker, with
    // a format put together from the column's type.
    frame->EditCell();
    QVERIFY(frame->dtpInputDate->isVisible());
    QCOMPARE(frame->dtpInputDate->displayFormat(), QStringLiteral("dd/MM/yyyy HH:mm"));
    QCOMPARE(frame->dtpInputDate->text(), QStringLiteral("04/03/2026 05:06"));
    // The picker is put away before the next column is chosen, so the second check sees it set up
    // anew for the plain date.
    frame->dtpInputDate->hide();
    frame->grdData1->setFocus();
    frame->grdData1->SetSelectedIndex(2);
    frame->EditCell();
    QCOMPARE(frame->dtpInputDate->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(frame->dtpInputDate->text(), QStringLiteral("04/03/2026"));
    // Drops the pending edit, so the row in the table stays as it was made.
    frame->qryData->Cancel();
}

// Also useful without a folder: each page must then still draw to a picture of a sensible size.
void TestFOption::screenshots()
{
    // Pictures of every page for a person to look at; written only when a folder is named.
    const QString dir = qEnvironmentVariable("KV_SHOT_DIR");
    FHost.StartMain();
    TfrmOption dlg(FHost.Main.get());
    dlg.LoadOption();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (int i = 0; i < dlg.pagOption->count(); ++i) {
        dlg.pagOption->setCurrentIndex(i);
        // Lets the page just chosen lay itself out before the picture is taken.
        QCoreApplication::processEvents();
        const QImage image = dlg.grab().toImage();
        QVERIFY(!image.isNull() && image.width() > 400);
        // File names count from 1, so the first page becomes option-1.png. The folder must exist,
        // or saving fails the test.
        if (!dir.isEmpty())
            QVERIFY(image.save(QStringLiteral("%1/option-%2.png").arg(dir).arg(i + 1)));
    }
    dlg.reject();
}

KV_TEST_MAIN(TestFOption)
#include "test_foption.moc"
