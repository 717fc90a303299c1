// The settings records and their persistence in the settings store.
//
// Every setting lives in a global record in memory. LoadOptions reads all of them once, when the
// main window is created; SaveOptions writes them back once, when it closes. In between, the
// program reads and changes the records only. A missing value, a value of another type and an
// empty string read as the default.
//
// Saved passwords of the records (ExpdpOption.Pass, ImpdpOption.Pass, TrcOption.PlanPass,
// DBTestOption.Password) are kept in the desktop's secret store, never in the settings file;
// see kvsub_password.h.
#pragma once

#include "kvformatoption.h"
#include "kvsub_types.h"

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The global settings record; root values of the settings.
struct TkvOption {
    int TreeSort = 0;
    bool ShowLevel0 = true;
    bool ShowLevel1 = true;
    bool ShowTable = true;   // "TypeTable"
    bool ShowIndex = true;   // "TypeIndex"
    bool ShowView = true;    // "TypeView"
    bool ShowFunc = true;    // "TypeFunc"
    bool ShowType = true;    // "TypeType"
    bool ShowTrigger = true; // "TypeTrigger"
    bool ShowRule = true;    // "TypeRule"
    bool ShowSeq = true;     // "TypeSeq"
    bool ShowConst = true;   // "TypeConst"
    bool ShowMView = true;   // "TypeMView"
    bool ShowAgrg = true;    // "TypeAgrg"
    bool ShowProc = true;    // "TypeProc"
    bool ShowPack = true;    // "TypePack"
    bool ShowPackB = true;   // "TypePackB"
    bool ShowSynonym = true; // "TypeSynonym"
    bool ShowDBLink = true;  // "TypeDBLink"
    TOpenMode OpenMode = omDefine;
    bool UserFirst = false;
    bool TreeData = false;
    bool Progress = true;
    bool RowSelect = false;
    bool DelErr = false;
    bool Find = true;
    bool FindAuto = true;
    bool DefaultAutoQuote = false;
    bool ShowDDL = false;
    bool CloseDDL = true;
    bool BackupData = true;
    bool ShowStorageSource = true;
    bool ShowColumnSource = true;
    bool SaveBeforeSrc = false; // "SaveBeforeSource"
    bool SaveBeforeSrcDialog = false;
    bool SaveBeforeSrcRenum = false;
    bool SaveBeforeSrcHead = false;
    QString SaveBeforeSrcDir; // default CommonDataDir
    bool SaveAfterSrc = false; // "SaveAfterSource"
    bool SaveAfterSrcDialog = false;
    bool SaveAfterSrcRenum = false;
    bool SaveAfterSrcHead = false;
    QString SaveAfterSrcDir; // default CommonDataDir
    int DataFontSize = 10;
    QString DataFontName = QStringLiteral("ＭＳ ゴシック");
    int DataShowMode = 0;
    int DataColWidthV = 30;
    int DataColWidthH = 20;
    bool ShowWhereGrid = true;
    bool WhereAutoQuote = true;
    int DefTopRecord = 1000;
    QString DateFormat = QStringLiteral("yyyy/MM/dd");
    QString TimeFormat = QStringLiteral("HH:mm:ss");
    QString TimeOracle; // not stored: TimeFormat in the server's notation (computed by LoadOptions)
    bool AddStripe = true;
    int SQLBuf = 32;
    bool UsePartial = true;
    int DiagramFontSize = 9;
    QString DiagramFontName = QStringLiteral("ＭＳ ゴシック");
    int GridFontSize = 9;
    QString GridFontName = QStringLiteral("ＭＳ ゴシック");
    TTitleMode PasteTitle = tmColumnName;
    int PasteColumn = 0;
    bool PasteDialog = false;
    QString FileDir;  // default DocumentDir
    QString ExcelDir; // default DocumentDir
    QString ScrExecDir;
    QString ExcelSheet;
    QString ExcelForm;
    int ExcelTop = 0;
    int ExcelLeft = 0;
    QString ExcelFormMatrix; // default CommonDataDir + "xlsdef/kvmatrix.xls"
    int ExcelMatrixRow = 60;
    int ExcelMatrixCol = 30;
    TTitleMode ExcelTitle = tmColumnName;
    int ExcelMode = 0;
    bool ExcelRefresh = false;
    bool ExcelDialog = false;
    int CrossLevel = 3;
    int DataGenCommit = 50;
    bool UpdateToCommit = true;
    bool UpdateMode = true;
    bool ScriptErrStop = false;
    bool ScriptCompDel = false;
    bool UseLowerName = true; // "UserUpperName"
    bool CodeAssist = true;
    QString TempDir;  // default CommonDataDir + "temp/"
    QString ExcelExt; // read, never written
    QString CharacterSet = QStringLiteral("UTF8"); // read, never written
    int Encoding = 2;
    bool flgCallFromTbl = false; // not stored
    QString NLS_LANG;
    QStringList AlertLogPas;
    int IdxRebuild = 20;
    int SleepTime = 70;
};

// "PRINTOPTION"
struct TkvPrintOption {
    int Orientation = 0; // 0 portrait, 1 landscape
    int MMLeftMargin = 20;   // "LeftMargin"
    int MMTopMargin = 20;    // "TopMargin"
    int MMRightMargin = 20;  // "RightMargin"
    int MMBottomMargin = 20; // "BottomMargin"
    QString FontName = QStringLiteral("ＭＳ ゴシック");
    int FontSize = 10;
};

// "TEXTOUT"
struct TScriptOption {
    bool OneScript = false;
    bool Dir = false; // "SubDir"
    bool SameName = true;
    QString Path; // default DocumentDir
    QStringList NameTable;
    int Owner = 1; // "Schema"
    bool Index = false;
    bool Insert = false;
    int InsertMode = 0;
    bool Storage = true;
    bool ViewCol = true;
    bool Grant = false;
    int GrantMode = 0;
    bool NullLine = false;
};

// "EXPORT"
struct TExpOption {
    QString ExpFile; // "FileName", default DocumentDir + "bkupdat.dmp"
    QString UserID;
    bool Grants = false;
    QString ExpPgm;
    bool Background = false;
    QString LogFile; // default DocumentDir + "psql_bkup.log"
    int Format = 0;
    QString Compres;
    QString Encoding;
    QString RoleName;
    bool PreData = false, SecData = false, PostData = false, Data = false, Schema = false,
         Blobs = false, Owner = false, Tablespaces = false, UnlogTbl = false, Securitylbl = false,
         CreateDataBase = false, DropDataBase = false, ColumnInserts = false, Inserts = false,
         Trigger = false, DollarQuoting = false, Authorization = false, Oid = false, Quote = false,
         Serializable = false;
    QString TimeOutMil;
    bool Ifexists = false;
};

// "IMPORT"
struct TImpOption {
    QString ImpFile; // "FileName", default DocumentDir + "bkupdat.dmp"
    QString UserID;
    int Format = 0;
    int Mode = 0;
    QString JobNo;
    QString RoleName;
    bool PreData = false, SecData = false, PostData = false, Data = false, Schema = false,
         Owner = false, Grants = false, Tablespaces = false, Securitylbl = false,
         CreateDataBase = false, Clean = false, Transaction = false, Trigger = false, NoData = false,
         Authorization = false, Error = false;
    QString ImpPgm;
    QString LogFile; // default DocumentDir + "psql_res.log"
    QString SchemaList;
    QString TableList;
    bool Ifexists = false;
};

// "LOADER"
struct TLoadOption {
    QString SaveDir; // default DocumentDir
    QString DataFile;
    int Output = 0;
    int FormatTo = 0;
    QString EncodingTo;
    QString DelimiterTo;
    QString NullTo;
    bool OidTo = false;
    bool HeaderTo = true;
    bool ForceQuote = true;
    QString QuoteTo;
    QString EscapeTo;
    int Input = 0;
    int FormatFrom = 0;
    QString EncodingFrom;
    QString DelimiterFrom;
    QString NullFrom;
    bool OidFrom = true;
    bool HeaderFrom = true;
    bool ForceNotNull = true;
    QString QuoteFrom;
    QString EscapeFrom;
};

// "COMP"
struct TCompOption {
    bool Equrl = true;
    bool NotEqurl = true;
    bool Only1 = true;
    bool Only2 = true;
};

// Keys only read and written back.
struct TExpdpOption { // "EXPORT_DP"
    QString ExpdpDirObj;
    QString ExpdpFile = QStringLiteral("EXPDPDAT.DMP"); // "FileName"
    QString UserID;
    QString Pass; // saved password
    bool Grants = true, Indexes = true, Rows = true, Constraints = true;
    QString ExpPgm;
    bool Background = false;
    QString ExpdpLogDirObj;
    QString LogFile = QStringLiteral("EXPDP.LOG");
};

struct TImpdpOption { // "IMPORT_DP"
    QString ImpdpDirObj;
    QString ImpFile = QStringLiteral("EXPDPDAT.DMP"); // "FileName"
    QString UserID;
    QString Pass; // saved password
    bool Grants = true, Indexes = true, Rows = true, Constraints = true;
    QString ImpdpInfoDirObj;
    QString IndexFile;
    bool Ignore = false;
    int IgnoreItem = 0;
    bool Destroy = false;
    QString ImpPgm;
    bool Background = false;
    QString ImpdpLogDirObj;
    QString LogFile = QStringLiteral("IMPDP.LOG");
    QString UserList;
    QString TableList;
};

struct TStatsOption { // "STATSPACK"
    QString StatsPack; // "STATSPACK"
    QString Report;    // "REPORT", default DocumentDir + "REPORT.LST"
    QString Purge;     // "PURGE"
    QString Truncate;  // "TRUNCATE"
};

struct TTrcOption { // "TRACE"
    QStringList Path;
    bool TKProf = false;     // "TKPROF"
    bool ExplainPlan = true; // "Explan"
    QString PlanUserID;      // "PlanUser"
    QString PlanPass;        // saved password
    QString PlanTable;
    bool Aggregate = true;
    bool Sys = false;
    QString Sort;
    QString Print;
    QString TrcPgm; // default OracleHomeDir + "/BIN/TKPROF.EXE"
};

struct TDBTestOption { // "DBTEST"
    int Session = 10;
    int SpanTime = 0;
    QString UserId;
    QString Password; // saved password
    bool Error = true;
};

struct TkvDB { // "DB"
    QString AutoConfPath;
};

// Colour values of the editor settings: Windows colour numbers (blue, green, red from the high
// to the low byte; system colours have the high byte 0xFF).
constexpr int clNone = 0x1FFFFFFF;
constexpr int clWindowText = int(0xFF000008);
constexpr int clWindow = int(0xFF000005);
constexpr int clBtnFace = int(0xFF00000F);
// The colour of a Windows colour number (system colours from the application's palette);
// invalid for clNone.
QColor KvColorFromTColor(int color);

// "EDITOR": the shared settings of every SQL editor.
struct TkvEditorOption {
    QString FontName = QStringLiteral("ＭＳ ゴシック");
    int FontSize = 12;
    int FontColor = clWindowText;
    int Color = clWindow;
    bool AutoIndent = false;
    bool BackSpaceUnIndent = false;
    bool FreeCaret = false;
    bool InTab = false;
    bool NextLine = true;
    bool TabIndent = false;
    bool SoftTab = false;
    int TabSize = 8;
    bool SelMove = true;
    bool ShowRecNo = true;
    bool ShowRuler = true;
    int RulerSize = 10;
    int EOFColor = clNone;
    int CRColor = 0x808000;
    int ULColor = clNone;
    int TABColor = 0xC0C0C0;
    int SemiSpaceColor = clNone;
    int SpaceColor = 0xC0C0C0;
    int CommentColor = 0x008000;
    int CommentBkColor = clNone;
    int ConstColor = clNone;
    int ConstBkColor = clNone;
    int ReserveColor = 0xFF0000;
    int ReserveBkColor = clNone;
    int SearchColor = clNone;
    int SearchBkColor = 0xC0C0C0;
};

// "SHORTCUT": one item per main-window command. LoadOptions sets Key from the settings (the
// designed shortcut when the value is missing or empty); the main window gives Key to its
// action after LoadOptions and copies its actions' shortcuts back into Key before SaveOptions.
struct TkvShortcut {
    QString Name;     // value name: the action's name without "act" ("EditFind", "ObjectDelete")
    QString Designed; // the designed shortcut text ("Ctrl+F"), empty for none
    QKeySequence Key;
};

extern TkvOption Option;
extern TkvPrintOption PrintOption;
extern TScriptOption ScriptOption;
extern TExpOption ExpOption;
extern TImpOption ImpOption;
extern TLoadOption LoadOption;
extern TFormatOption FormatOption;
extern TCompOption CompOption;
extern TExpdpOption ExpdpOption;
extern TImpdpOption ImpdpOption;
extern TStatsOption StatsOption;
extern TTrcOption TrcOption;
extern TDBTestOption DBTestOption;
extern TkvDB DBOption;
extern TkvEditorOption EditorOption;
extern QList<TkvShortcut> ShortcutList;
// "PERFORM": time of the performance window's last automatic save.
extern QDateTime LastAutoSave;

// Reads every settings record from SettingsRegistry (missing keys are created).
void LoadOptions();
// Writes every settings record; raises ERegistryException when the file cannot be written.
void SaveOptions();

// The time format in the server's notation: every "hh" as "hh24", then every "mm" as "mi", both
// without regard to case ("HH:mm:ss" gives "hh24:mi:ss").
QString KvTimeOracle(QString TimeFormat);

// A folder setting as the program uses it: the folder's default when the setting is empty, and
// a trailing "/" (the settings keep a folder as it was typed).
QString KvFolderSetting(const QString &Value, const QString &Default);
QString KvTempDir();                  // Option.TempDir, default the data folder's "temp/"
QString KvFileDir();                  // Option.FileDir, default the documents folder
QString KvExcelDir();                 // Option.ExcelDir, default the documents folder
QString KvSourceBackupDir(bool After); // Option.SaveAfterSrcDir or SaveBeforeSrcDir, default the data folder

// Appends the built-in SQL reserved words to List.
void AddDefaultReserveWords(QStringList &List);
// The shortcut item of a value name; null when there is none.
TkvShortcut *FindShortcut(const QString &Name);

// Every stored setting by "KEY/ValueName" ("/TreeSort" for a root value, "TEXTOUT/Schema"), with
// the record's current value: Boolean, int, QString, QStringList or QDateTime. For the options
// dialog's defaults and for tests.
QVariantMap KvOptionValues();
// Sets one setting of KvOptionValues by its name; false when the name is unknown.
bool KvSetOptionValue(const QString &Path, const QVariant &Value);
// Resets every record to its built-in state (before LoadOptions).
void KvResetOptions();
