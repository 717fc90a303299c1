// The settings records: defaults, save/load round trip, damaged values, derived and read-only
// values, shortcuts and reserved words.
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_password.h"
#include "kvsettingsfile.h"
#include "kvtest.h"

#include <QFile>

namespace {

// One expected setting. The path is the key, a slash and the value name, as in KvOptionValues;
// values of the root key begin with the slash. The path is only a pointer, so its text must
// outlive the row.
struct Row {
    const char *path;
    QVariant value;
};

QVariant B(bool b) { return QVariant(b); }
QVariant I(int i) { return QVariant(i); }
// Decodes UTF-8, which the full-width font name needs. The overload below takes paths that are put
// together at run time.
QVariant S(const char *s) { return QVariant(QString::fromUtf8(s)); }
QVariant S(const QString &s) { return QVariant(s); }

const char *const MsGothic = "ＭＳ ゴシック";

// Every stored setting with its default value.
QList<Row> DefaultTable()
{
    // Read on each call, so the table follows the directories in force at that moment. Both must
    // end in a separator because names are appended directly, as in data + "temp/".
    const QString doc = DocumentDir, data = CommonDataDir;
    // Colours such as 0xFF000008 do not fit a signed int and are cast, which makes them negative.
    // The date 1899-12-30 is the zero of Delphi's TDateTime and stands for no save yet. Only some
    // of the shortcuts are listed, those with an empty text having no key.
    QList<Row> rows = {
        {"/TreeSort", I(0)}, {"/ShowLevel0", B(true)}, {"/ShowLevel1", B(true)},
        {"/TypeTable", B(true)}, {"/TypeIndex", B(true)}, {"/TypeView", B(true)},
        {"/TypeFunc", B(true)}, {"/TypeType", B(true)}, {"/TypeTrigger", B(true)},
        {"/TypeRule", B(true)}, {"/TypeSeq", B(true)}, {"/TypeConst", B(true)},
        {"/TypeMView", B(true)}, {"/TypeAgrg", B(true)}, {"/TypeProc", B(true)},
        {"/TypePack", B(true)}, {"/TypePackB", B(true)}, {"/TypeSynonym", B(true)},
        {"/TypeDBLink", B(true)}, {"/OpenMode", I(0)}, {"/UserFirst", B(false)},
        {"/TreeData", B(false)}, {"/Progress", B(true)}, {"/RowSelect", B(false)},
        {"/DelErr", B(false)}, {"/Find", B(true)}, {"/FindAuto", B(true)},
        {"/DefaultAutoQuote", B(false)}, {"/ShowDDL", B(false)}, {"/CloseDDL", B(true)},
        {"/BackupData", B(true)}, {"/ShowStorageSource", B(true)}, {"/ShowColumnSource", B(true)},
        {"/SaveBeforeSource", B(false)}, {"/SaveBeforeSrcDialog", B(false)},
        {"/SaveBeforeSrcRenum", B(false)}, {"/SaveBeforeSrcHead", B(false)},
        {"/SaveBeforeSrcDir", S(data)}, {"/SaveAfterSource", B(false)},
        {"/SaveAfterSrcDialog", B(false)}, {"/SaveAfterSrcRenum", B(false)},
        {"/SaveAfterSrcHead", B(false)}, {"/SaveAfterSrcDir", S(data)},
        {"/DataFontSize", I(10)}, {"/DataFontName", S(MsGothic)}, {"/DataShowMode", I(0)},
        {"/DataColWidthV", I(30)}, {"/DataColWidthH", I(20)}, {"/ShowWhereGrid", B(true)},
        {"/WhereAutoQuote", B(true)}, {"/DefTopRecord", I(1000)}, {"/DateFormat", S("yyyy/MM/dd")},
        {"/TimeFormat", S("HH:mm:ss")}, {"/AddStripe", B(true)}, {"/SQLBuf", I(32)},
        {"/UsePartial", B(true)}, {"/DiagramFontSize", I(9)}, {"/DiagramFontName", S(MsGothic)},
        {"/GridFontSize", I(9)}, {"/GridFontName", S(MsGothic)}, {"/PasteTitle", I(0)},
        {"/PasteColumn", I(0)}, {"/PasteDialog", B(false)}, {"/FileDir", S(doc)},
        {"/ExcelDir", S(doc)}, {"/ScrExecDir", S("")}, {"/ExcelSheet", S("")},
        {"/ExcelForm", S("")}, {"/ExcelTop", I(0)}, {"/ExcelLeft", I(0)},
        {"/ExcelFormMatrix", S(data + QStringLiteral("xlsdef/kvmatrix.xls"))},
        {"/ExcelMatrixRow", I(60)}, {"/ExcelMatrixCol", I(30)}, {"/ExcelTitle", I(0)},
        {"/ExcelMode", I(0)}, {"/ExcelRefresh", B(false)}, {"/ExcelDialog", B(false)},
        {"/CrossLevel", I(3)}, {"/DataGenCommit", I(50)}, {"/UpdateToCommit", B(true)},
        {"/UpdateMode", B(true)}, {"/ScriptErrStop", B(false)}, {"/ScriptCompDel", B(false)},
        {"/UserUpperName", B(true)}, {"/CodeAssist", B(true)},
        {"/TempDir", S(data + QStringLiteral("temp/"))}, {"/ExcelExt", S("")},
        {"/CharacterSet", S("UTF8")}, {"/Encoding", I(2)}, {"/NLS_LANG", S("")},
        {"/AlertLogPas", QVariant(QStringList())}, {"/IdxRebuild", I(20)}, {"/SleepTime", I(70)},

        {"PRINTOPTION/Orientation", I(0)}, {"PRINTOPTION/LeftMargin", I(20)},
        {"PRINTOPTION/TopMargin", I(20)}, {"PRINTOPTION/RightMargin", I(20)},
        {"PRINTOPTION/BottomMargin", I(20)}, {"PRINTOPTION/FontName", S(MsGothic)},
        {"PRINTOPTION/FontSize", I(10)},

        {"TEXTOUT/OneScript", B(false)}, {"TEXTOUT/SubDir", B(false)}, {"TEXTOUT/SameName", B(true)},
        {"TEXTOUT/Path", S(doc)}, {"TEXTOUT/NameTable", QVariant(QStringList())},
        {"TEXTOUT/Schema", I(1)}, {"TEXTOUT/Index", B(false)}, {"TEXTOUT/Insert", B(false)},
        {"TEXTOUT/InsertMode", I(0)}, {"TEXTOUT/Storage", B(true)}, {"TEXTOUT/ViewCol", B(true)},
        {"TEXTOUT/Grant", B(false)}, {"TEXTOUT/GrantMode", I(0)}, {"TEXTOUT/NullLine", B(false)},

        {"EXPORT/FileName", S(doc + QStringLiteral("bkupdat.dmp"))}, {"EXPORT/UserID", S("")},
        {"EXPORT/Grants", B(false)}, {"EXPORT/ExpPgm", S("")}, {"EXPORT/Background", B(false)},
        {"EXPORT/LogFile", S(doc + QStringLiteral("psql_bkup.log"))}, {"EXPORT/Format", I(0)},
        {"EXPORT/Compres", S("")}, {"EXPORT/Encoding", S("")}, {"EXPORT/RoleName", S("")},
        {"EXPORT/TimeOutMil", S("")}, {"EXPORT/Ifexists", B(false)},

        {"IMPORT/FileName", S(doc + QStringLiteral("bkupdat.dmp"))}, {"IMPORT/UserID", S("")},
        {"IMPORT/Format", I(0)}, {"IMPORT/Mode", I(0)}, {"IMPORT/JobNo", S("")},
        {"IMPORT/RoleName", S("")}, {"IMPORT/ImpPgm", S("")},
        {"IMPORT/LogFile", S(doc + QStringLiteral("psql_res.log"))}, {"IMPORT/SchemaList", S("")},
        {"IMPORT/TableList", S("")}, {"IMPORT/Ifexists", B(false)},

        {"LOADER/SaveDir", S(doc)}, {"LOADER/DataFile", S("")}, {"LOADER/Output", I(0)},
        {"LOADER/Input", I(0)}, {"LOADER/FormatTo", I(0)}, {"LOADER/FormatFrom", I(0)},
        {"LOADER/EncodingTo", S("")}, {"LOADER/EncodingFrom", S("")}, {"LOADER/DelimiterTo", S("")},
        {"LOADER/DelimiterFrom", S("")}, {"LOADER/NullTo", S("")}, {"LOADER/NullFrom", S("")},
        {"LOADER/OidTo", B(false)}, {"LOADER/OidFrom", B(true)}, {"LOADER/HeaderTo", B(true)},
        {"LOADER/HeaderFrom", B(true)}, {"LOADER/ForceQuote", B(true)},
        {"LOADER/ForceNotNull", B(true)}, {"LOADER/QuoteTo", S("")}, {"LOADER/QuoteFrom", S("")},
        {"LOADER/EscapeTo", S("")}, {"LOADER/EscapeFrom", S("")},

        {"FORMAT/Indent", I(4)}, {"FORMAT/ItemReturn", I(0)}, {"FORMAT/ReservePos", I(0)},
        {"FORMAT/CommaPos", I(0)}, {"FORMAT/AndPos", I(0)}, {"FORMAT/ReserveTrans", I(0)},
        {"FORMAT/ItemTrans", I(2)},

        {"COMP/Equrl", B(true)}, {"COMP/NotEqurl", B(true)}, {"COMP/Only1", B(true)},
        {"COMP/Only2", B(true)},
        {"PERFORM/LastAutoSave", QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))},

        {"EXPORT_DP/ExpdpDirObj", S("")}, {"EXPORT_DP/FileName", S("EXPDPDAT.DMP")},
        {"EXPORT_DP/UserID", S("")}, {"EXPORT_DP/Pass", S("")}, {"EXPORT_DP/Grants", B(true)},
        {"EXPORT_DP/Indexes", B(true)}, {"EXPORT_DP/Rows", B(true)},
        {"EXPORT_DP/Constraints", B(true)}, {"EXPORT_DP/ExpPgm", S("")},
        {"EXPORT_DP/Background", B(false)}, {"EXPORT_DP/ExpdpLogDirObj", S("")},
        {"EXPORT_DP/LogFile", S("EXPDP.LOG")},
        {"IMPORT_DP/ImpdpDirObj", S("")}, {"IMPORT_DP/FileName", S("EXPDPDAT.DMP")},
        {"IMPORT_DP/UserID", S("")}, {"IMPORT_DP/Pass", S("")}, {"IMPORT_DP/Grants", B(true)},
        {"IMPORT_DP/Indexes", B(true)}, {"IMPORT_DP/Rows", B(true)},
        {"IMPORT_DP/Constraints", B(true)}, {"IMPORT_DP/ImpdpInfoDirObj", S("")},
        {"IMPORT_DP/IndexFile", S("")}, {"IMPORT_DP/Ignore", B(false)},
        {"IMPORT_DP/IgnoreItem", I(0)}, {"IMPORT_DP/Destroy", B(false)},
        {"IMPORT_DP/ImpPgm", S("")}, {"IMPORT_DP/Background", B(false)},
        {"IMPORT_DP/ImpdpLogDirObj", S("")}, {"IMPORT_DP/LogFile", S("IMPDP.LOG")},
        {"IMPORT_DP/UserList", S("")}, {"IMPORT_DP/TableList", S("")},
        {"STATSPACK/STATSPACK", S("")}, {"STATSPACK/REPORT", S(doc + QStringLiteral("REPORT.LST"))},
        {"STATSPACK/PURGE", S("")}, {"STATSPACK/TRUNCATE", S("")},
        {"TRACE/Path", QVariant(QStringList())}, {"TRACE/TKPROF", B(false)},
        {"TRACE/Explan", B(true)}, {"TRACE/PlanUser", S("")}, {"TRACE/PlanPass", S("")},
        {"TRACE/PlanTable", S("")}, {"TRACE/Aggregate", B(true)}, {"TRACE/Sys", B(false)},
        {"TRACE/Sort", S("")}, {"TRACE/Print", S("")},
        {"TRACE/TrcPgm", S(OracleHomeDir + QStringLiteral("/BIN/TKPROF.EXE"))},
        {"LOCK/AlertPath", QVariant(QStringList())},
        {"DBTEST/Session", I(10)}, {"DBTEST/SpanTime", I(0)}, {"DBTEST/UserId", S("")},
        {"DBTEST/Password", S("")}, {"DBTEST/Error", B(true)},
        {"DB/AutoConfPath", S("")},

        {"EDITOR/FontName", S(MsGothic)}, {"EDITOR/FontSize", I(12)},
        {"EDITOR/FontColor", I(int(0xFF000008))}, {"EDITOR/Color", I(int(0xFF000005))},
        {"EDITOR/AutoIndent", B(false)}, {"EDITOR/BackSpaceUnIndent", B(false)},
        {"EDITOR/FreeCaret", B(false)}, {"EDITOR/InTab", B(false)}, {"EDITOR/NextLine", B(true)},
        {"EDITOR/TabIndent", B(false)}, {"EDITOR/SoftTab", B(false)}, {"EDITOR/TabSize", I(8)},
        {"EDITOR/SelMove", B(true)}, {"EDITOR/ShowRecNo", B(true)}, {"EDITOR/ShowRuler", B(true)},
        {"EDITOR/RulerSize", I(10)}, {"EDITOR/EOFColor", I(0x1FFFFFFF)},
        {"EDITOR/CRColor", I(0x808000)}, {"EDITOR/ULColor", I(0x1FFFFFFF)},
        {"EDITOR/TABColor", I(0xC0C0C0)}, {"EDITOR/SemiSpaceColor", I(0x1FFFFFFF)},
        {"EDITOR/SpaceColor", I(0xC0C0C0)}, {"EDITOR/CommentColor", I(0x008000)},
        {"EDITOR/CommentBkColor", I(0x1FFFFFFF)}, {"EDITOR/ConstColor", I(0x1FFFFFFF)},
        {"EDITOR/ConstBkColor", I(0x1FFFFFFF)}, {"EDITOR/ReserveColor", I(0xFF0000)},
        {"EDITOR/ReserveBkColor", I(0x1FFFFFFF)}, {"EDITOR/SearchColor", I(0x1FFFFFFF)},
        {"EDITOR/SearchBkColor", I(0xC0C0C0)},

        {"SHORTCUT/EditUndo", S("Ctrl+Z")}, {"SHORTCUT/EditRedo", S("Ctrl+Y")},
        {"SHORTCUT/EditCut", S("Ctrl+X")}, {"SHORTCUT/EditCopy", S("Ctrl+C")},
        {"SHORTCUT/EditPaste", S("Ctrl+V")}, {"SHORTCUT/EditSelectAll", S("Ctrl+A")},
        {"SHORTCUT/EditFind", S("Ctrl+F")}, {"SHORTCUT/EditFindNext", S("F3")},
        {"SHORTCUT/EditFindPrev", S("Shift+F3")}, {"SHORTCUT/EditReplace", S("Ctrl+R")},
        {"SHORTCUT/EditJump", S("Ctrl+G")}, {"SHORTCUT/EditComment", S("Ctrl+-")},
        {"SHORTCUT/EditMacroExec", S("Ctrl+M")},
        {"SHORTCUT/ObjectDelete", S("Del")}, {"SHORTCUT/ViewSQL", S("Ctrl+S")},
        {"SHORTCUT/ViewField", S("Ctrl+T")}, {"SHORTCUT/ViewTemplate", S("Ctrl+J")},
        {"SHORTCUT/DBCommit", S("")}, {"SHORTCUT/ObjectOpen", S("")},
        {"SHORTCUT/ToolScriptOption", S("")},
    };
    const char *expBools[] = {"PreData", "SecData", "PostData", "Data", "Schema", "Blobs", "Owner",
                              "Tablespaces", "UnlogTbl", "Securitylbl", "CreateDataBase",
                              "DropDataBase", "ColumnInserts", "Inserts", "Trigger", "DollarQuoting",
                              "Authorization", "Oid", "Quote", "Serializable"};
    // The rows keep bare pointers into these arrays after the function has returned, so the list
    // is static. When it grows, the arrays move but their text stays in place, and a later call
    // adds new entries without touching those of an earlier one.
    static QList<QByteArray> names;
    for (const char *b : expBools) {
        names.append(QByteArray("EXPORT/") + b);
        // Gives paths such as "EXPORT/PreData", with false as the default.
        rows.append({names.back().constData(), B(false)});
    }
    const char *impBools[] = {"PreData", "SecData", "PostData", "Data", "Schema", "Owner", "Grants",
                              "Tablespaces", "Securitylbl", "CreateDataBase", "Clean",
                              "Transaction", "Trigger", "NoData", "Authorization", "Error"};
    for (const char *b : impBools) {
        names.append(QByteArray("IMPORT/") + b);
        rows.append({names.back().constData(), B(false)});
    }
    return rows;
}

QString SettingsFile()
{
    // The path is asked of the open store, so a test that needs it after KvSubFinalize has to
    // fetch it beforehand.
    return SettingsRegistry->FileName();
}

QByteArray FileBytes()
{
    QFile f(SettingsFile());
    // A file that cannot be opened gives an empty array. A check that something is absent would
    // pass on that, so it needs a check beside it for something that is present.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts from an empty settings file and records in their built-in state.
void FreshStore()
{
    // The store is closed before the file is removed, because closing writes the file and would
    // bring the old values back. The records are global and outlive the store, hence the separate
    // reset at the end. Nothing is loaded here, so that a test can first put values of its own
    // into the empty store.
    KvSubFinalize();
    QFile::remove(QDir(KvTestSettingsDir()).filePath(QStringLiteral("Marlowen/KVP2R.kvreg")));
    KvSubInitialize();
    KvResetOptions();
}

// A value different from v, of the same type.
QVariant Other(const QVariant &v, int salt)
{
    // The salt gives two settings with the same default different values, so that a value stored
    // under the wrong name is noticed. Booleans and dates have one fixed alternative and ignore
    // it.
    switch (v.metaType().id()) {
    case QMetaType::Bool: return !v.toBool();
    // With salt 3 a default of 10 becomes 20. The salt counts up from 1 in the callers, so the
    // result differs from v.
    case QMetaType::Int: return v.toInt() + 7 + salt;
    // Two lines, one of them not ASCII, so that both the line breaks and the encoding have to
    // survive the file.
    case QMetaType::QStringList: return QStringList{QStringLiteral("line %1").arg(salt), QStringLiteral("二行目")};
    case QMetaType::QDateTime: return QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8));
    default: return QString(v.toString() + QStringLiteral("改%1").arg(salt));
    }
}

} // namespace

// Tests the global option records together with the settings file behind them. The usual path is
// FreshStore, then values written straight into the store, then LoadOptions, and after that a look
// at the records or, following SaveOptions, at the bytes of the file. The records and the store
// are shared by all tests, so those that use them begin with FreshStore. KvOptionValues and
// KvSetOptionValue reach the settings by path, which lets a loop cover them without naming the
// fields.
class TestKvSubOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The saved-password values are read and written through the secret store; this test
        // is about the settings file, so the store is left out.
        KvSetSecretStoreDisabled(true);
        KvSubInitialize();
    }
    void cleanupTestCase() { KvSubFinalize(); }

    void defaultsOnFirstStart()
    {
        FreshStore();
        // The store is empty, so whatever is in the records afterwards is a default.
        LoadOptions();
        const QVariantMap values = KvOptionValues();
        for (const Row &row : DefaultTable()) {
            const QString path = QString::fromLatin1(row.path);
            // Tested apart from the value, since a missing path would give an invalid variant and
            // a misleading message.
            QVERIFY2(values.contains(path), row.path);
            QVERIFY2(values.value(path) == row.value,
                     qPrintable(path + QStringLiteral(": ") + values.value(path).toString() +
                                QStringLiteral(" != ") + row.value.toString()));
        }
        // Not part of the table because it is not stored: it is worked out from TimeFormat when
        // the options are loaded.
        QCOMPARE(Option.TimeOracle, QStringLiteral("hh24:mi:ss"));
        QCOMPARE(ExpOption.ExpFile, ImpOption.ImpFile);
        // The table lists only some of the shortcuts, so the full number is checked here.
        QCOMPARE(ShortcutList.size(), 67);
        QVERIFY(FindShortcut(QStringLiteral("EditFind"))->Key == QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(FindShortcut(QStringLiteral("EditComment"))->Key == QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QVERIFY(FindShortcut(QStringLiteral("ObjectDelete"))->Key == QKeySequence(Qt::Key_Delete));
    }

    void everyStoredValueIsListed()
    {
        // The table above covers every stored value: nothing is stored that it does not know.
        FreshStore();
        const QVariantMap values = KvOptionValues();
        QSet<QString> known;
        for (const Row &row : DefaultTable())
            known.insert(QString::fromLatin1(row.path));
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // The table does not list all shortcuts, so their paths would be reported as unknown.
            if (it.key().startsWith(QLatin1String("SHORTCUT/")))
                continue;
            // The opposite direction of defaultsOnFirstStart: there the table must be found in the
            // values, here the values in the table. A new setting fails here until it gets a row.
            QVERIFY2(known.contains(it.key()), qPrintable(it.key()));
        }
    }

    void saveLoadRoundTrip()
    {
        FreshStore();
        LoadOptions();
        // Give every setting a value other than its default, save, forget, load.
        QVariantMap changed;
        int salt = 0;
        const QVariantMap values = KvOptionValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it.key() == QLatin1String("/ExcelExt") || it.key() == QLatin1String("/CharacterSet"))
                continue; // read, never written
            if (it.key().endsWith(QLatin1String("/Pass")) || it.key().endsWith(QLatin1String("/PlanPass")) ||
                it.key().endsWith(QLatin1String("/Password")))
                continue; // saved passwords: see test_kvsub_password
            // A shortcut must stay a readable key name, which the text added by Other would spoil.
            // The remainder keeps the number between 1 and 12: salt 1 gives F2, 11 gives F12 and
            // 12 gives F1.
            QVariant v = it.key().startsWith(QLatin1String("SHORTCUT/"))
                             ? QVariant(QStringLiteral("Ctrl+Shift+F%1").arg(++salt % 12 + 1))
                             : Other(it.value(), ++salt);
            // Fails for a path the records do not know, so a setting that can be listed but not
            // set is noticed here.
            QVERIFY2(KvSetOptionValue(it.key(), v), qPrintable(it.key()));
            changed.insert(it.key(), v);
        }
        SaveOptions();
        // Closing and opening makes the values come from the file, and the reset clears the
        // records. Without the reset the changed values would still be in memory, and the
        // comparison would pass even if nothing had been loaded.
        KvSubFinalize();
        KvSubInitialize();
        KvResetOptions();
        LoadOptions();
        const QVariantMap loaded = KvOptionValues();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            QVERIFY2(loaded.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + loaded.value(it.key()).toString()));
    }

    void missingEmptyAndWronglyTypedValuesLoadDefaults()
    {
        FreshStore();
        // The section [] is the root key. The damaged entries differ from their defaults where a
        // lenient reading would show: TreeSort "1" taken as a number would give 1, not 0, and
        // ShowLevel0 "0" would give false, not true. FontSize, Schema and CRColor are sound and
        // must be read.
        const QByteArray file =
            "[]\n"
            "\"TreeSort\"=\"1\"\n"          // a string where a number belongs
            "\"ShowLevel0\"=\"0\"\n"        // a string where a Boolean belongs
            "\"DataFontName\"=\"\"\n"       // empty
            "\"TempDir\"=\"\"\n"
            "\"DefTopRecord\"=hex:01,02\n"  // binary
            "\"SQLBuf\"=dword:\n"           // damaged
            "\"DateFormat\"=dword:00000001\n"
            "[PRINTOPTION]\n"
            "\"FontSize\"=dword:0000000c\n"
            "[TEXTOUT]\n"
            "\"Schema\"=dword:00000000\n"
            "[PERFORM]\n"
            "\"LastAutoSave\"=\"yesterday\"\n"
            "[EDITOR]\n"
            "\"CRColor\"=dword:1fffffff\n";
        // The store is closed before the file is replaced, since a later close would write its own
        // contents over the new text.
        KvSubFinalize();
        QFile f(QDir(KvTestSettingsDir()).filePath(QStringLiteral("Marlowen/KVP2R.kvreg")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
        f.close();
        KvSubInitialize();
        KvResetOptions();
        LoadOptions();
        // A string is not converted to a number, so the default 0 stands.
        QCOMPARE(Option.TreeSort, 0);
        QCOMPARE(Option.ShowLevel0, true);
        QCOMPARE(Option.DataFontName, QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(Option.TempDir, CommonDataDir + QStringLiteral("temp/"));
        QCOMPARE(Option.DefTopRecord, 1000);
        // "dword:" without digits has no value, so the default 32 is used.
        QCOMPARE(Option.SQLBuf, 32);
        QCOMPARE(Option.DateFormat, QStringLiteral("yyyy/MM/dd"));
        // A text that is no date gives the zero date, the same as a missing value.
        QCOMPARE(LastAutoSave, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        // A key holding only FontSize 12: margins 20, portrait, the default font at 12 points.
        QCOMPARE(PrintOption.FontSize, 12);
        QCOMPARE(PrintOption.MMLeftMargin, 20);
        QCOMPARE(PrintOption.MMBottomMargin, 20);
        QCOMPARE(PrintOption.Orientation, 0);
        QCOMPARE(PrintOption.FontName, QStringLiteral("ＭＳ ゴシック"));
        // The stored 0 is a proper value and wins over the default 1. Zero must not be treated as
        // missing.
        QCOMPARE(ScriptOption.Owner, 0);
        // The stored 1fffffff is read as clNone. The default would be 0x808000.
        QCOMPARE(EditorOption.CRColor, clNone);
    }

    // One damaged line in each section of the settings file costs only its own value: the file
    // stays in use (nothing is set aside), every other value is read, the saved connections and
    // window layouts beside the settings as well, and the next close writes them all back.
    void damagedLinesCostOnlyTheirValues()
    {
        FreshStore();
        LoadOptions();
        const QVariantMap defaults = KvOptionValues();
        // Filled as in saveLoadRoundTrip, so that a value which falls back to its default can be
        // told from one that was read.
        QVariantMap changed;
        int salt = 0;
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            if (it.key() == QLatin1String("/ExcelExt") || it.key() == QLatin1String("/CharacterSet")
                || it.key().endsWith(QLatin1String("/Pass")) || it.key().endsWith(QLatin1String("/PlanPass"))
                || it.key().endsWith(QLatin1String("/Password")))
                continue; // read only, or kept in the secret store
            const QVariant v = it.key().startsWith(QLatin1String("SHORTCUT/"))
                                   ? QVariant(QStringLiteral("Ctrl+Shift+F%1").arg(++salt % 12 + 1))
                                   : Other(it.value(), ++salt);
            QVERIFY2(KvSetOptionValue(it.key(), v), qPrintable(it.key()));
            changed.insert(it.key(), v);
        }
        SaveOptions();
        // Keys that no options record covers. They share the file, so they have to survive damage
        // in the same way.
        const QList<std::pair<QString, QString>> others = {
            {QStringLiteral("GUI\\OBJECT"), QStringLiteral("Width")}, {QStringLiteral("GUI\\OBJECT"), QStringLiteral("Height")},
            {QStringLiteral("DATABASE\\DB001"), QStringLiteral("Database")}, {QStringLiteral("DATABASE\\DB001"), QStringLiteral("Server")}};
        for (const auto &[key, name] : others) {
            QVERIFY(SettingsRegistry->OpenKey(QString::fromLatin1(KV_REG_ROOT) + QLatin1Char('\\') + key, true));
            SettingsRegistry->WriteString(name, name + QStringLiteral("の値"));
            SettingsRegistry->CloseKey();
        }
        // Fetched while the store is open, since the path is needed after the close.
        const QString path = SettingsFile();
        KvSubFinalize();

        // The first value of every section damaged, "DelErr" in place of the root's first.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        f.close();
        QSet<QString> damaged;
        QByteArray section;
        // Starts as true so that lines before the first section header are left alone. A header
        // sets it to false, and the first damaged value sets it back.
        bool done = true;
        for (QByteArray &line : lines) {
            if (line.startsWith('[')) {
                // Cuts off the brackets: "[EDITOR]" gives "EDITOR" and "[]" gives the empty name
                // of the root.
                section = line.mid(1, line.size() - 2);
                done = false;
                continue;
            }
            // Finds the closing quote of the name along with the equals sign. In
            // "DelErr"=dword:00000001, quotes included, that is position 7, so the name is the 6
            // characters from position 1 and the value begins at position 9.
            const qsizetype eq = line.indexOf("\"=");
            if (done || eq < 0 || (section.isEmpty() && !line.startsWith("\"DelErr\"")))
                continue;
            const QString name = QString::fromUtf8(line.mid(1, eq - 1));
            const QByteArray value = line.mid(eq + 2);
            // The damage suits the kind of value: letters that are no hexadecimal digits for
            // numbers and binary data, and a missing closing quote for strings.
            line = line.left(eq + 2)
                   + (value.startsWith("dword:") ? QByteArray("dword:zz") : value.startsWith("hex:") ? QByteArray("hex:01,zz") : QByteArray("\"open"));
            damaged.insert(QString::fromUtf8(section) + QLatin1Char('/') + name);
            done = true;
        }
        // These checks make sure the loop has really damaged something. Without them a change in
        // the file format could leave the file sound and the test would still pass.
        QVERIFY(damaged.contains(QStringLiteral("/DelErr")));
        // Height and not Width, although Width was written first: Height stands first in the
        // section. The file joins nested keys with a slash, while OpenKey takes a backslash.
        QVERIFY(damaged.contains(QStringLiteral("GUI/OBJECT/Height")));
        QVERIFY(damaged.contains(QStringLiteral("DATABASE/DB001/Database")));
        // At most one value per section is damaged, so this is also the number of sections
        // reached.
        QVERIFY(damaged.size() >= 20);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n'));
        f.close();

        // An empty result means that the file was not set aside. It is asked while the store is
        // closed, and the file must still be in its place.
        QCOMPARE(KvKeepUnreadableSettings(path), QString());
        QVERIFY(QFile::exists(path));
        for (int run = 0; run < 2; ++run) {
            // Read as the program starts; the second time after a close wrote the file back.
            KvSubInitialize();
            KvResetOptions();
            LoadOptions();
            const QVariantMap loaded = KvOptionValues();
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
                // A damaged setting is expected at its default and the others at the changed
                // value. In the second run this still holds, because SaveOptions has by then
                // written the default in place of the damaged line.
                const QVariant want = damaged.contains(it.key()) ? defaults.value(it.key()) : it.value();
                QVERIFY2(loaded.value(it.key()) == want,
                         qPrintable(it.key() + QStringLiteral(": ") + loaded.value(it.key()).toString()));
            }
            // True had been saved, so false shows that this value came from the default.
            QCOMPARE(Option.DelErr, false);
            for (const auto &[key, name] : others) {
                QVERIFY(SettingsRegistry->OpenKey(QString::fromLatin1(KV_REG_ROOT) + QLatin1Char('\\') + key, false));
                // The key is turned into the slash form used in damaged: DATABASE\DB001 and
                // Database become DATABASE/DB001/Database.
                const bool lost = damaged.contains(QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')) + QLatin1Char('/') + name);
                // These values have no default in the records, so "-" is passed in to mark a
                // missing one. A lost value stays lost in the second run as well.
                QCOMPARE(SettingsRegistry->GetString(name, QStringLiteral("-")), lost ? QStringLiteral("-") : name + QStringLiteral("の値"));
                SettingsRegistry->CloseKey();
            }
            // Saving and closing write the file anew, which is what the second run reads.
            SaveOptions();
            KvSubFinalize();
            QCOMPARE(KvKeepUnreadableSettings(path), QString());
        }
        // Leaves the store open, as FreshStore and cleanupTestCase both begin by closing it.
        KvSubInitialize();
    }

    void timeOracle_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("oracle");
        QTest::newRow("default") << "HH:mm:ss" << "hh24:mi:ss";
        // Only the hours change here: "nn" is not taken for minutes and passes through.
        QTest::newRow("nn") << "hh:nn:ss" << "hh24:nn:ss";
        // A single H is left as it is, while "mm" still becomes "mi".
        QTest::newRow("single H") << "H:mm" << "H:mi";
        // Upper-case MM counts as minutes too, since the format holds a time and no month.
        QTest::newRow("upper MM") << "HH:MM" << "hh24:mi";
    }

    void timeOracle()
    {
        QFETCH(QString, format);
        QFETCH(QString, oracle);
        FreshStore();
        SettingsRegistry->OpenKey(QString::fromLatin1(KV_REG_ROOT), true);
        SettingsRegistry->WriteString(QStringLiteral("TimeFormat"), format);
        SettingsRegistry->CloseKey();
        // The derived form is made while loading, so the format has to be in the store before this
        // call.
        LoadOptions();
        // The format itself is kept as stored, and only the derived text is converted.
        QCOMPARE(Option.TimeFormat, format);
        QCOMPARE(Option.TimeOracle, oracle);
    }

    void readOnlyValuesAreNeverWritten()
    {
        FreshStore();
        SettingsRegistry->OpenKey(QString::fromLatin1(KV_REG_ROOT), true);
        SettingsRegistry->WriteString(QStringLiteral("CharacterSet"), QStringLiteral("EUC_JP"));
        SettingsRegistry->CloseKey();
        // The second run would load SJIS if the first save had written the change made in memory.
        for (int run = 0; run < 2; ++run) {
            KvResetOptions();
            LoadOptions();
            QCOMPARE(Option.CharacterSet, QStringLiteral("EUC_JP"));
            Option.CharacterSet = QStringLiteral("SJIS"); // a change in memory is not saved
            Option.ExcelExt = QStringLiteral(".XLSX");
            SaveOptions();
        }
        const QByteArray bytes = FileBytes();
        // This check comes first for a reason: it fails on an empty or unreadable file, on which
        // the three checks after it would pass.
        QVERIFY(bytes.contains("\"CharacterSet\"=\"EUC_JP\""));
        QVERIFY(!bytes.contains("ExcelExt"));
        // Derived from TimeFormat, so storing it as well could let the two drift apart.
        QVERIFY(!bytes.contains("TimeOracle"));
        QVERIFY(!bytes.contains("flgCallFromTbl"));
    }

    void booleanTwoReadsTrueAndIsWrittenAsOne()
    {
        FreshStore();
        SettingsRegistry->OpenKey(QString::fromLatin1(KV_REG_ROOT), true);
        SettingsRegistry->WriteInteger(QStringLiteral("ShowDDL"), 2);
        SettingsRegistry->CloseKey();
        LoadOptions();
        // The default is false, so true can only come from the stored 2.
        QCOMPARE(Option.ShowDDL, true);
        SaveOptions();
        // The record holds a bool, so the 2 is gone after loading and the save writes a plain 1.
        QVERIFY(FileBytes().contains("\"ShowDDL\"=dword:00000001"));
    }

    void firstSaveWritesEveryKeyInOrder()
    {
        FreshStore();
        LoadOptions();
        SaveOptions();
        const QByteArray bytes = FileBytes();
        // The keys are looked for one by one, wherever they stand in the file. The line break and
        // the brackets belong to the pattern, so "[EXPORT_DP]" does not count as "EXPORT".
        for (const char *key : {"PRINTOPTION", "SHORTCUT", "TEXTOUT", "EXPORT", "IMPORT", "EXPORT_DP",
                                "IMPORT_DP", "LOADER", "STATSPACK", "TRACE", "COMP", "PERFORM", "LOCK",
                                "FORMAT", "DBTEST", "DB", "RESERVE", "EDITOR"})
            QVERIFY2(bytes.contains(QByteArray(QByteArray("\n[") + key + "]\n")), key);
        QVERIFY(bytes.contains("\"TreeSort\"=dword:00000000"));
        // Shortcuts are stored as text in the portable form, not as key codes.
        QVERIFY(bytes.contains("\"EditFind\"=\"Ctrl+F\""));
        QVERIFY(bytes.contains("\"DBCommit\"=\"none\"")); // no shortcut: written as "none"
        QVERIFY(bytes.contains("\"EditMacroExec\"=\"Ctrl+M\"")); // the key its menu item shows
    }

    void shortcuts()
    {
        FreshStore();
        SettingsRegistry->OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\SHORTCUT"), true);
        SettingsRegistry->WriteString(QStringLiteral("EditFind"), QString());          // empty
        SettingsRegistry->WriteString(QStringLiteral("EditJump"), QStringLiteral("Ctrl+Shift+J"));
        SettingsRegistry->WriteString(QStringLiteral("DBCommit"), QStringLiteral("F9"));
        SettingsRegistry->WriteString(QStringLiteral("EditCut"), QStringLiteral("Ctrl+NoSuchKey"));
        SettingsRegistry->CloseKey();
        LoadOptions();
        // An empty text counts as missing, so the default Ctrl+F is used.
        QVERIFY(FindShortcut(QStringLiteral("EditFind"))->Key == QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(FindShortcut(QStringLiteral("EditJump"))->Key == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
        QVERIFY(FindShortcut(QStringLiteral("DBCommit"))->Key == QKeySequence(Qt::Key_F9));
        // A name that is no key gives no shortcut at all. It does not fall back to the default
        // Ctrl+X, which sets it apart from an empty text.
        QVERIFY(FindShortcut(QStringLiteral("EditCut"))->Key.isEmpty());
        // Nothing was stored for this one, and it has no default key either.
        QVERIFY(FindShortcut(QStringLiteral("ViewComp"))->Key.isEmpty());

        // A designed shortcut the user removed stays removed across a restart; one given back
        // returns.
        FindShortcut(QStringLiteral("EditFind"))->Key = QKeySequence();
        FindShortcut(QStringLiteral("EditCopy"))->Key = QKeySequence();
        SaveOptions();
        KvSubFinalize();
        KvSubInitialize();
        KvResetOptions();
        LoadOptions();
        // This works because a removed shortcut is saved as "none". Saved as an empty text it
        // would come back as Ctrl+F on the next load.
        QVERIFY(FindShortcut(QStringLiteral("EditFind"))->Key.isEmpty());
        QVERIFY(FindShortcut(QStringLiteral("EditCopy"))->Key.isEmpty());
        // A shortcut that was not touched keeps its default through the same restart.
        QVERIFY(FindShortcut(QStringLiteral("EditUndo"))->Key == QKeySequence(Qt::CTRL | Qt::Key_Z));
        FindShortcut(QStringLiteral("EditFind"))->Key = QKeySequence(Qt::CTRL | Qt::Key_F);
        SaveOptions();
        // The store stays open this time. The reset alone shows that the keys are read back from
        // it and not left over in the records.
        KvResetOptions();
        LoadOptions();
        QVERIFY(FindShortcut(QStringLiteral("EditFind"))->Key == QKeySequence(Qt::CTRL | Qt::Key_F));
        // Giving one shortcut back must not bring back the other one that was removed.
        QVERIFY(FindShortcut(QStringLiteral("EditCopy"))->Key.isEmpty());
    }

    void reservedWords()
    {
        FreshStore();
        QStringList builtIn;
        AddDefaultReserveWords(builtIn);
        QCOMPARE(builtIn.size(), 398);
        QCOMPARE(builtIn.first(), QStringLiteral("ABORT"));
        // The built-in list is not in alphabetical order, since its last word begins with M. The
        // order checked further down is made by loading.
        QCOMPARE(builtIn.last(), QStringLiteral("MATERIALIZED"));
        QStringList some{QStringLiteral("X")};
        AddDefaultReserveWords(some); // appends, never clears
        // The one word already there and the 398 built-in ones.
        QCOMPARE(some.size(), 399);
        QCOMPARE(some.first(), QStringLiteral("X"));

        LoadOptions();
        // With nothing stored the list holds just the built-in words.
        QCOMPARE(ReserveWordList.size(), 398);
        ReserveWordList.append(QStringLiteral("MYWORD"));
        ReserveWordList.removeAll(QStringLiteral("SELECT")); // the user removed a built-in word
        // Several rounds, because loading brings the built-in words together with the stored ones.
        // If duplicates were let through, the list would grow with each round.
        for (int run = 0; run < 3; ++run) {
            SaveOptions();
            KvResetOptions();
            LoadOptions();
        }
        QCOMPARE(ReserveWordList.count(QStringLiteral("MYWORD")), 1);
        // The removed word is back: loading adds the built-in words again, so unlike a shortcut a
        // built-in word cannot be removed for good.
        QVERIFY(ReserveWordList.contains(QStringLiteral("SELECT")));
        // Loading leaves the list in order, although MYWORD was appended at the end.
        QVERIFY(std::is_sorted(ReserveWordList.cbegin(), ReserveWordList.cend()));
        const QByteArray bytes = FileBytes();
        // A word is stored as the name of a value whose text is empty. The count of one shows that
        // repeated saves do not add it again.
        QCOMPARE(bytes.count("\"MYWORD\"=\"\""), 1);
        QCOMPARE(bytes.count("\"SELECT\"=\"\""), 1);
    }

    void colours()
    {
        // clNone means no colour, so it has to become an invalid QColor and not some visible one.
        QVERIFY(!KvColorFromTColor(clNone).isValid());
        QCOMPARE(KvColorFromTColor(0xFF0000), QColor(0, 0, 255)); // blue in the low-to-high order
        // The lowest byte is red, then green, then blue: 0x808000 has red 0, green 0x80 and blue
        // 0x80, which is 0, 128, 128.
        QCOMPARE(KvColorFromTColor(0x808000), QColor(0, 128, 128));
    }
};

KV_TEST_MAIN(TestKvSubOptions)
#include "test_kvsub_options.moc"
