/*
 * Keeps the program's settings in global records and moves them between memory and the settings
 * registry. Each Visit function lists one group's values as name, field and default, and a Visitor
 * subclass decides what happens to them: Loader reads, Saver writes, Collector gathers them into a
 * map and Setter changes the one whose path matches. Tables of RecordKey tie a subkey to its Visit
 * function, so loading, saving, listing and setting by name share one description. Shortcuts and
 * reserved words are lists with routines of their own. SettingsRegistry must be set before
 * LoadOptions or SaveOptions runs.
 */
#include "kvsub_options.h"

#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_password.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSet>

TkvOption Option;
TkvPrintOption PrintOption;
TScriptOption ScriptOption;
TExpOption ExpOption;
TImpOption ImpOption;
TLoadOption LoadOption;
TFormatOption FormatOption;
TCompOption CompOption;
TExpdpOption ExpdpOption;
TImpdpOption ImpdpOption;
TStatsOption StatsOption;
TTrcOption TrcOption;
TDBTestOption DBTestOption;
TkvDB DBOption;
TkvEditorOption EditorOption;
// Built on first use by InitShortcuts, in the order of ShortcutNames. An empty list means "not
// built yet", so code that reads it must call InitShortcuts first.
QList<TkvShortcut> ShortcutList;
// Belongs to no option record; VisitPerform stores it under "PERFORM" and KvResetOptions has to
// clear it separately.
QDateTime LastAutoSave;

namespace {

// The commands whose shortcuts are kept, in the order they are read and written, with the
// shortcuts they have in the main window's design.
const char *const ShortcutNames[][2] = {
    {"DBCommit", ""},          {"DBRollback", ""},        {"DBLogon", ""},
    {"DBLogoff", ""},          {"FileExit", ""},          {"EditUndo", "Ctrl+Z"},
    {"EditRedo", "Ctrl+Y"},    {"EditCut", "Ctrl+X"},     {"EditCopy", "Ctrl+C"},
    {"EditPaste", "Ctrl+V"},   {"EditDelete", ""},        {"EditRename", ""},
    {"EditSelectAll", "Ctrl+A"}, {"EditSelectMode", ""},  {"EditFind", "Ctrl+F"},
    {"EditFindNext", "F3"},    {"EditFindPrev", "Shift+F3"}, {"EditReplace", "Ctrl+R"},
    {"EditJump", "Ctrl+G"},    {"EditFormat", ""},        {"EditComment", "Ctrl+-"},
    {"EditUpperCase", ""},     {"EditLowerCase", ""},     {"EditIndentF", ""},
    {"EditIndentR", ""},       {"EditMacroSave", ""},     {"EditMacroExec", "Ctrl+M"},
    {"EditOpen", ""},          {"ObjectNew", ""},         {"ObjectOpen", ""},
    {"ObjectOpenDefine", ""},  {"ObjectOpenSource", ""},  {"ObjectOpenData", ""},
    {"ObjectOpenDataTop", ""}, {"ObjectExec", ""},        {"ObjectScript", ""},
    {"ObjectPrint", ""},       {"ObjectCross", ""},       {"ObjectMatrix", ""},
    {"ObjectGrant", ""},       {"ObjectAnalyze", ""},     {"ObjectDelete", "Del"},
    {"ObjectGrep", ""},        {"ObjectExport", ""},      {"ObjectLoad", ""},
    {"ViewSQL", "Ctrl+S"},     {"ViewScript", ""},        {"ViewField", "Ctrl+T"},
    {"ViewTemplate", "Ctrl+J"}, {"ViewSQLCatch", ""},     {"ViewSQLCRUD", ""},
    {"AdminUser", ""},         {"AdminStorage", ""},      {"AdminSession", ""},
    {"AdminLock", ""},         {"AdminDatabase", ""},     {"AdminPerform", ""},
    {"AdminExport", ""},       {"AdminImport", ""},       {"AdminLoad", ""},
    {"ToolCommandSetup", ""},  {"ToolReportSetup", ""},   {"ViewComp", ""},
    {"ToolIndexAdviser", ""},  {"ToolOption", ""},        {"ToolEditorOption", ""},
    {"ToolScriptOption", ""},
};

// Fills ShortcutList from ShortcutNames with the designed keys. It does nothing when the list has
// entries, so every routine that needs the list can call it first without losing the keys a user
// has chosen.
void InitShortcuts()
{
    if (!ShortcutList.isEmpty())
        return;
    for (const auto &s : ShortcutNames) {
        TkvShortcut item;
        item.Name = QString::fromLatin1(s[0]);
        item.Designed = QString::fromLatin1(s[1]);
        // Key is the shortcut in force and may change; Designed keeps the original text beside it.
        // An empty designed text gives an empty sequence, which means no shortcut.
        item.Key = QKeySequence::fromString(item.Designed, QKeySequence::PortableText);
        ShortcutList.append(item);
    }
}

QDateTime ZeroDateTime()
{
    return KvDoubleToDateTime(0);
}

// One pass over the stored values of a record; the same description serves reading, writing,
// listing and setting by name, so the value names and defaults are written once.
class Visitor {
public:
    virtual ~Visitor() = default;
    // The fields are passed by non-const reference because Loader and Setter assign to them, while
    // Saver and Collector only read them. The default matters to Loader alone; the other visitors
    // ignore it.
    virtual void Bool(const char *name, bool &field, bool def) = 0;
    virtual void Int(const char *name, int &field, int def) = 0;
    virtual void Str(const char *name, QString &field, const QString &def) = 0;
    // Read, never written.
    virtual void StrReadOnly(const char *name, QString &field, const QString &def) = 0;
    // A list takes no default: when nothing is stored, Loader leaves it empty.
    virtual void List(const char *name, QStringList &field) = 0;
    virtual void DateTime(const char *name, QDateTime &field, const QDateTime &def) = 0;
    // A saved password (scrambled or as typed in older settings).
    virtual void Secret(const char *name, QString &field, bool scrambled) = 0;

    // Stores an enumeration as its number, so every visitor handles it through Int. Renumbering
    // the enumerators, or inserting one before others, changes the meaning of settings already
    // saved.
    template <class E> void Enum(const char *name, E &field, E def)
    {
        // The value goes through a local int because Int needs an int reference. It is copied back
        // afterwards: Loader and a matching Setter have changed it, and for the other visitors the
        // copy back changes nothing.
        int v = int(field);
        Int(name, v, int(def));
        field = E(v);
    }
};

// Decodes the literal as UTF-8, not Latin-1, because the default font names contain Japanese
// characters. The literals in this file must therefore reach the compiler's output as UTF-8.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The quoted names are what the registry holds and what KvSetOptionValue accepts, and several
// differ from their fields ("TypeTable" is ShowTable, "SaveBeforeSource" is SaveBeforeSrc). A
// field can be renamed freely, but changing a quoted name makes values saved under the old one
// unreachable.
void VisitRoot(Visitor &v, TkvOption &o)
{
    v.Int("TreeSort", o.TreeSort, 0);
    v.Bool("ShowLevel0", o.ShowLevel0, true);
    v.Bool("ShowLevel1", o.ShowLevel1, true);
    v.Bool("TypeTable", o.ShowTable, true);
    v.Bool("TypeIndex", o.ShowIndex, true);
    v.Bool("TypeView", o.ShowView, true);
    v.Bool("TypeFunc", o.ShowFunc, true);
    v.Bool("TypeType", o.ShowType, true);
    v.Bool("TypeTrigger", o.ShowTrigger, true);
    v.Bool("TypeRule", o.ShowRule, true);
    v.Bool("TypeSeq", o.ShowSeq, true);
    v.Bool("TypeConst", o.ShowConst, true);
    v.Bool("TypeMView", o.ShowMView, true);
    v.Bool("TypeAgrg", o.ShowAgrg, true);
    v.Bool("TypeProc", o.ShowProc, true);
    v.Bool("TypePack", o.ShowPack, true);
    v.Bool("TypePackB", o.ShowPackB, true);
    v.Bool("TypeSynonym", o.ShowSynonym, true);
    v.Bool("TypeDBLink", o.ShowDBLink, true);
    v.Enum("OpenMode", o.OpenMode, omDefine);
    v.Bool("UserFirst", o.UserFirst, false);
    v.Bool("TreeData", o.TreeData, false);
    v.Bool("Progress", o.Progress, true);
    v.Bool("RowSelect", o.RowSelect, false);
    v.Bool("DelErr", o.DelErr, false);
    v.Bool("Find", o.Find, true);
    v.Bool("FindAuto", o.FindAuto, true);
    v.Bool("DefaultAutoQuote", o.DefaultAutoQuote, false);
    v.Bool("ShowDDL", o.ShowDDL, false);
    v.Bool("CloseDDL", o.CloseDDL, true);
    v.Bool("BackupData", o.BackupData, true);
    v.Bool("ShowStorageSource", o.ShowStorageSource, true);
    v.Bool("ShowColumnSource", o.ShowColumnSource, true);
    v.Bool("SaveBeforeSource", o.SaveBeforeSrc, false);
    v.Bool("SaveBeforeSrcDialog", o.SaveBeforeSrcDialog, false);
    v.Bool("SaveBeforeSrcRenum", o.SaveBeforeSrcRenum, false);
    v.Bool("SaveBeforeSrcHead", o.SaveBeforeSrcHead, false);
    // Folder defaults are read from the globals at the moment of the visit, so CommonDataDir,
    // DocumentDir and OracleHomeDir must have their final values before LoadOptions runs.
    v.Str("SaveBeforeSrcDir", o.SaveBeforeSrcDir, CommonDataDir);
    v.Bool("SaveAfterSource", o.SaveAfterSrc, false);
    v.Bool("SaveAfterSrcDialog", o.SaveAfterSrcDialog, false);
    v.Bool("SaveAfterSrcRenum", o.SaveAfterSrcRenum, false);
    v.Bool("SaveAfterSrcHead", o.SaveAfterSrcHead, false);
    v.Str("SaveAfterSrcDir", o.SaveAfterSrcDir, CommonDataDir);
    v.Int("DataFontSize", o.DataFontSize, 10);
    v.Str("DataFontName", o.DataFontName, S("ＭＳ ゴシック"));
    v.Int("DataShowMode", o.DataShowMode, 0);
    v.Int("DataColWidthV", o.DataColWidthV, 30);
    v.Int("DataColWidthH", o.DataColWidthH, 20);
    v.Bool("ShowWhereGrid", o.ShowWhereGrid, true);
    v.Bool("WhereAutoQuote", o.WhereAutoQuote, true);
    v.Int("DefTopRecord", o.DefTopRecord, 1000);
    v.Str("DateFormat", o.DateFormat, S("yyyy/MM/dd"));
    v.Str("TimeFormat", o.TimeFormat, S("HH:mm:ss"));
    v.Bool("AddStripe", o.AddStripe, true);
    v.Int("SQLBuf", o.SQLBuf, 32);
    v.Bool("UsePartial", o.UsePartial, true);
    v.Int("DiagramFontSize", o.DiagramFontSize, 9);
    v.Str("DiagramFontName", o.DiagramFontName, S("ＭＳ ゴシック"));
    v.Int("GridFontSize", o.GridFontSize, 9);
    v.Str("GridFontName", o.GridFontName, S("ＭＳ ゴシック"));
    v.Enum("PasteTitle", o.PasteTitle, tmColumnName);
    v.Int("PasteColumn", o.PasteColumn, 0);
    v.Bool("PasteDialog", o.PasteDialog, false);
    v.Str("FileDir", o.FileDir, DocumentDir);
    v.Str("ExcelDir", o.ExcelDir, DocumentDir);
    v.Str("ScrExecDir", o.ScrExecDir, QString());
    v.Str("ExcelSheet", o.ExcelSheet, QString());
    v.Str("ExcelForm", o.ExcelForm, QString());
    v.Int("ExcelTop", o.ExcelTop, 0);
    v.Int("ExcelLeft", o.ExcelLeft, 0);
    v.Str("ExcelFormMatrix", o.ExcelFormMatrix, CommonDataDir + S("xlsdef/kvmatrix.xls"));
    v.Int("ExcelMatrixRow", o.ExcelMatrixRow, 60);
    v.Int("ExcelMatrixCol", o.ExcelMatrixCol, 30);
    v.Enum("ExcelTitle", o.ExcelTitle, tmColumnName);
    v.Int("ExcelMode", o.ExcelMode, 0);
    v.Bool("ExcelRefresh", o.ExcelRefresh, false);
    v.Bool("ExcelDialog", o.ExcelDialog, false);
    v.Int("CrossLevel", o.CrossLevel, 3);
    v.Int("DataGenCommit", o.DataGenCommit, 50);
    v.Bool("UpdateToCommit", o.UpdateToCommit, true);
    v.Bool("UpdateMode", o.UpdateMode, true);
    v.Bool("ScriptErrStop", o.ScriptErrStop, false);
    v.Bool("ScriptCompDel", o.ScriptCompDel, false);
    v.Bool("UserUpperName", o.UseLowerName, true);
    v.Bool("CodeAssist", o.CodeAssist, true);
    // KvTempDir falls back to this same folder when the value is blank; change the two together.
    v.Str("TempDir", o.TempDir, CommonDataDir + S("temp/"));
    // These two can be set in the registry by hand and are picked up at load. Saver skips them, so
    // a change made in memory lasts only until the next load.
    v.StrReadOnly("ExcelExt", o.ExcelExt, QString());
    v.StrReadOnly("CharacterSet", o.CharacterSet, S("UTF8"));
    v.Int("Encoding", o.Encoding, 2);
    v.Str("NLS_LANG", o.NLS_LANG, QString());
    v.List("AlertLogPas", o.AlertLogPas);
    v.Int("IdxRebuild", o.IdxRebuild, 20);
    v.Int("SleepTime", o.SleepTime, 70);
}

void VisitPrint(Visitor &v, TkvPrintOption &o)
{
    v.Int("Orientation", o.Orientation, 0);
    v.Int("LeftMargin", o.MMLeftMargin, 20);
    v.Int("TopMargin", o.MMTopMargin, 20);
    v.Int("RightMargin", o.MMRightMargin, 20);
    v.Int("BottomMargin", o.MMBottomMargin, 20);
    v.Str("FontName", o.FontName, S("ＭＳ ゴシック"));
    v.Int("FontSize", o.FontSize, 10);
}


// "SubDir" fills Dir and "Schema" fills Owner here. The same names may stand for other fields in
// other records, because each record has a subkey of its own.
void VisitScript(Visitor &v, TScriptOption &o)
{
    v.Bool("OneScript", o.OneScript, false);
    v.Bool("SubDir", o.Dir, false);
    v.Bool("SameName", o.SameName, true);
    v.Str("Path", o.Path, DocumentDir);
    v.List("NameTable", o.NameTable);
    v.Int("Schema", o.Owner, 1);
    v.Bool("Index", o.Index, false);
    v.Bool("Insert", o.Insert, false);
    v.Int("InsertMode", o.InsertMode, 0);
    v.Bool("Storage", o.Storage, true);
    v.Bool("ViewCol", o.ViewCol, true);
    v.Bool("Grant", o.Grant, false);
    v.Int("GrantMode", o.GrantMode, 0);
    v.Bool("NullLine", o.NullLine, false);
}

// Many names here recur in VisitImp and VisitExpdp with other defaults or types: "Grants" starts
// false here and true in VisitExpdp, and "Schema" is a Bool here but an Int in VisitScript. Check
// the record before copying a line from one to another.
void VisitExp(Visitor &v, TExpOption &o)
{
    v.Str("FileName", o.ExpFile, DocumentDir + S("bkupdat.dmp"));
    v.Str("UserID", o.UserID, QString());
    v.Bool("Grants", o.Grants, false);
    v.Str("ExpPgm", o.ExpPgm, QString());
    v.Bool("Background", o.Background, false);
    v.Str("LogFile", o.LogFile, DocumentDir + S("psql_bkup.log"));
    v.Int("Format", o.Format, 0);
    v.Str("Compres", o.Compres, QString());
    v.Str("Encoding", o.Encoding, QString());
    v.Str("RoleName", o.RoleName, QString());
    v.Bool("PreData", o.PreData, false);
    v.Bool("SecData", o.SecData, false);
    v.Bool("PostData", o.PostData, false);
    v.Bool("Data", o.Data, false);
    v.Bool("Schema", o.Schema, false);
    v.Bool("Blobs", o.Blobs, false);
    v.Bool("Owner", o.Owner, false);
    v.Bool("Tablespaces", o.Tablespaces, false);
    v.Bool("UnlogTbl", o.UnlogTbl, false);
    v.Bool("Securitylbl", o.Securitylbl, false);
    v.Bool("CreateDataBase", o.CreateDataBase, false);
    v.Bool("DropDataBase", o.DropDataBase, false);
    v.Bool("ColumnInserts", o.ColumnInserts, false);
    v.Bool("Inserts", o.Inserts, false);
    v.Bool("Trigger", o.Trigger, false);
    v.Bool("DollarQuoting", o.DollarQuoting, false);
    v.Bool("Authorization", o.Authorization, false);
    v.Bool("Oid", o.Oid, false);
    v.Bool("Quote", o.Quote, false);
    v.Bool("Serializable", o.Serializable, false);
    v.Str("TimeOutMil", o.TimeOutMil, QString());
    v.Bool("Ifexists", o.Ifexists, false);
}

void VisitImp(Visitor &v, TImpOption &o)
{
    v.Str("FileName", o.ImpFile, DocumentDir + S("bkupdat.dmp"));
    v.Str("UserID", o.UserID, QString());
    v.Int("Format", o.Format, 0);
    v.Int("Mode", o.Mode, 0);
    v.Str("JobNo", o.JobNo, QString());
    v.Str("RoleName", o.RoleName, QString());
    v.Bool("PreData", o.PreData, false);
    v.Bool("SecData", o.SecData, false);
    v.Bool("PostData", o.PostData, false);
    v.Bool("Data", o.Data, false);
    v.Bool("Schema", o.Schema, false);
    v.Bool("Owner", o.Owner, false);
    v.Bool("Grants", o.Grants, false);
    v.Bool("Tablespaces", o.Tablespaces, false);
    v.Bool("Securitylbl", o.Securitylbl, false);
    v.Bool("CreateDataBase", o.CreateDataBase, false);
    v.Bool("Clean", o.Clean, false);
    v.Bool("Transaction", o.Transaction, false);
    v.Bool("Trigger", o.Trigger, false);
    v.Bool("NoData", o.NoData, false);
    v.Bool("Authorization", o.Authorization, false);
    v.Bool("Error", o.Error, false);
    v.Str("ImpPgm", o.ImpPgm, QString());
    v.Str("LogFile", o.LogFile, DocumentDir + S("psql_res.log"));
    v.Str("SchemaList", o.SchemaList, QString());
    v.Str("TableList", o.TableList, QString());
    v.Bool("Ifexists", o.Ifexists, false);
}

void VisitExpdp(Visitor &v, TExpdpOption &o)
{
    v.Str("ExpdpDirObj", o.ExpdpDirObj, QString());
    // The default is a bare file name, where VisitExp puts DocumentDir in front of its own.
    v.Str("FileName", o.ExpdpFile, S("EXPDPDAT.DMP"));
    v.Str("UserID", o.UserID, QString());
    v.Secret("Pass", o.Pass, true);
    v.Bool("Grants", o.Grants, true);
    v.Bool("Indexes", o.Indexes, true);
    v.Bool("Rows", o.Rows, true);
    v.Bool("Constraints", o.Constraints, true);
    v.Str("ExpPgm", o.ExpPgm, QString());
    v.Bool("Background", o.Background, false);
    v.Str("ExpdpLogDirObj", o.ExpdpLogDirObj, QString());
    v.Str("LogFile", o.LogFile, S("EXPDP.LOG"));
}

void VisitImpdp(Visitor &v, TImpdpOption &o)
{
    v.Str("ImpdpDirObj", o.ImpdpDirObj, QString());
    // The same default name as in VisitExpdp, so an untouched import setting names the file an
    // untouched export setting names. Keep the two equal.
    v.Str("FileName", o.ImpFile, S("EXPDPDAT.DMP"));
    v.Str("UserID", o.UserID, QString());
    v.Secret("Pass", o.Pass, true);
    v.Bool("Grants", o.Grants, true);
    v.Bool("Indexes", o.Indexes, true);
    v.Bool("Rows", o.Rows, true);
    v.Bool("Constraints", o.Constraints, true);
    v.Str("ImpdpInfoDirObj", o.ImpdpInfoDirObj, QString());
    v.Str("IndexFile", o.IndexFile, QString());
    v.Bool("Ignore", o.Ignore, false);
    v.Int("IgnoreItem", o.IgnoreItem, 0);
    v.Bool("Destroy", o.Destroy, false);
    v.Str("ImpPgm", o.ImpPgm, QString());
    v.Bool("Background", o.Background, false);
    v.Str("ImpdpLogDirObj", o.ImpdpLogDirObj, QString());
    v.Str("LogFile", o.LogFile, S("IMPDP.LOG"));
    v.Str("UserList", o.UserList, QString());
    v.Str("TableList", o.TableList, QString());
}

void VisitLoader(Visitor &v, TLoadOption &o)
{
    v.Str("SaveDir", o.SaveDir, DocumentDir);
    v.Str("DataFile", o.DataFile, QString());
    v.Int("Output", o.Output, 0);
    v.Int("FormatTo", o.FormatTo, 0);
    v.Str("EncodingTo", o.EncodingTo, QString());
    v.Str("DelimiterTo", o.DelimiterTo, QString());
    v.Str("NullTo", o.NullTo, QString());
    v.Bool("OidTo", o.OidTo, false);
    v.Bool("HeaderTo", o.HeaderTo, true);
    v.Bool("ForceQuote", o.ForceQuote, true);
    v.Str("QuoteTo", o.QuoteTo, QString());
    v.Str("EscapeTo", o.EscapeTo, QString());
    v.Int("Input", o.Input, 0);
    v.Int("FormatFrom", o.FormatFrom, 0);
    v.Str("EncodingFrom", o.EncodingFrom, QString());
    v.Str("DelimiterFrom", o.DelimiterFrom, QString());
    v.Str("NullFrom", o.NullFrom, QString());
    v.Bool("OidFrom", o.OidFrom, true);
    v.Bool("HeaderFrom", o.HeaderFrom, true);
    v.Bool("ForceNotNull", o.ForceNotNull, true);
    v.Str("QuoteFrom", o.QuoteFrom, QString());
    v.Str("EscapeFrom", o.EscapeFrom, QString());
}

void VisitStats(Visitor &v, TStatsOption &o)
{
    v.Str("STATSPACK", o.StatsPack, QString());
    v.Str("REPORT", o.Report, DocumentDir + S("REPORT.LST"));
    v.Str("PURGE", o.Purge, QString());
    v.Str("TRUNCATE", o.Truncate, QString());
}

void VisitTrace(Visitor &v, TTrcOption &o)
{
    v.List("Path", o.Path);
    v.Bool("TKPROF", o.TKProf, false);
    v.Bool("Explan", o.ExplainPlan, true);
    v.Str("PlanUser", o.PlanUserID, QString());
    v.Secret("PlanPass", o.PlanPass, true);
    v.Str("PlanTable", o.PlanTable, QString());
    v.Bool("Aggregate", o.Aggregate, true);
    v.Bool("Sys", o.Sys, false);
    v.Str("Sort", o.Sort, QString());
    v.Str("Print", o.Print, QString());
    v.Str("TrcPgm", o.TrcPgm, OracleHomeDir + S("/BIN/TKPROF.EXE"));
}

void VisitComp(Visitor &v, TCompOption &o)
{
    v.Bool("Equrl", o.Equrl, true);
    v.Bool("NotEqurl", o.NotEqurl, true);
    v.Bool("Only1", o.Only1, true);
    v.Bool("Only2", o.Only2, true);
}

// Takes no record, because its only value is the global LastAutoSave. Before the first save it
// loads as ZeroDateTime(), not as a null date.
void VisitPerform(Visitor &v)
{
    v.DateTime("LastAutoSave", LastAutoSave, ZeroDateTime());
}

// Works on the global AlertPathList directly, so KvResetOptions clears that list by itself.
void VisitLock(Visitor &v)
{
    v.List("AlertPath", AlertPathList);
}

void VisitFormat(Visitor &v, TFormatOption &o)
{
    v.Int("Indent", o.Indent, 4);
    v.Int("ItemReturn", o.ItemReturn, 0);
    v.Int("ReservePos", o.ReservePos, 0);
    v.Int("CommaPos", o.CommaPos, 0);
    v.Int("AndPos", o.AndPos, 0);
    v.Int("ReserveTrans", o.ReserveTrans, 0);
    v.Int("ItemTrans", o.ItemTrans, 2);
}

void VisitDBTest(Visitor &v, TDBTestOption &o)
{
    v.Int("Session", o.Session, 10);
    v.Int("SpanTime", o.SpanTime, 0);
    v.Str("UserId", o.UserId, QString());
    // The flag is false here and true for the other passwords. It only tells ReadSavedPassword how
    // to take the stored text; Saver does not pass it on when writing.
    v.Secret("Password", o.Password, false);
    v.Bool("Error", o.Error, true);
}

void VisitDB(Visitor &v, TkvDB &o)
{
    v.Str("AutoConfPath", o.AutoConfPath, QString());
}

// Colours are kept as Windows colour numbers, with red in the lowest byte: the CommentColor
// default 0x008000 is green, and CRColor's 0x808000 is green plus blue. clNone means no colour of
// its own. KvColorFromTColor turns such numbers into a QColor.
void VisitEditor(Visitor &v, TkvEditorOption &o)
{
    v.Str("FontName", o.FontName, S("ＭＳ ゴシック"));
    v.Int("FontSize", o.FontSize, 12);
    v.Int("FontColor", o.FontColor, clWindowText);
    v.Int("Color", o.Color, clWindow);
    v.Bool("AutoIndent", o.AutoIndent, false);
    v.Bool("BackSpaceUnIndent", o.BackSpaceUnIndent, false);
    v.Bool("FreeCaret", o.FreeCaret, false);
    v.Bool("InTab", o.InTab, false);
    v.Bool("NextLine", o.NextLine, true);
    v.Bool("TabIndent", o.TabIndent, false);
    v.Bool("SoftTab", o.SoftTab, false);
    v.Int("TabSize", o.TabSize, 8);
    v.Bool("SelMove", o.SelMove, true);
    v.Bool("ShowRecNo", o.ShowRecNo, true);
    v.Bool("ShowRuler", o.ShowRuler, true);
    v.Int("RulerSize", o.RulerSize, 10);
    v.Int("EOFColor", o.EOFColor, clNone);
    v.Int("CRColor", o.CRColor, 0x808000);
    v.Int("ULColor", o.ULColor, clNone);
    v.Int("TABColor", o.TABColor, 0xC0C0C0);
    v.Int("SemiSpaceColor", o.SemiSpaceColor, clNone);
    v.Int("SpaceColor", o.SpaceColor, 0xC0C0C0);
    v.Int("CommentColor", o.CommentColor, 0x008000);
    v.Int("CommentBkColor", o.CommentBkColor, clNone);
    v.Int("ConstColor", o.ConstColor, clNone);
    v.Int("ConstBkColor", o.ConstBkColor, clNone);
    v.Int("ReserveColor", o.ReserveColor, 0xFF0000);
    v.Int("ReserveBkColor", o.ReserveBkColor, clNone);
    v.Int("SearchColor", o.SearchColor, clNone);
    v.Int("SearchBkColor", o.SearchBkColor, 0xC0C0C0);
}

// The keys of plain records, in the order they are read and written ("SHORTCUT", "RESERVE" and
// "EDITOR" are handled around them).
struct RecordKey {
    // The subkey below the settings root; "" is the root itself. It also serves as the first part
    // of a value's path in KvOptionValues and KvSetOptionValue.
    const char *key;
    // A plain function pointer, so the lambdas in the tables cannot capture anything. They name
    // the global records instead and reach them when called, not when the table is built.
    void (*visit)(Visitor &);
};

// A record added to one of these tables is loaded, saved, listed and settable by name without
// further code. Only KvResetOptions names the records one by one and needs its own line.
const RecordKey KeysBeforeShortcut[] = {
    {"", [](Visitor &v) { VisitRoot(v, Option); }},
    {"PRINTOPTION", [](Visitor &v) { VisitPrint(v, PrintOption); }},
};

const RecordKey KeysAfterShortcut[] = {
    {"TEXTOUT", [](Visitor &v) { VisitScript(v, ScriptOption); }},
    {"EXPORT", [](Visitor &v) { VisitExp(v, ExpOption); }},
    {"IMPORT", [](Visitor &v) { VisitImp(v, ImpOption); }},
    {"EXPORT_DP", [](Visitor &v) { VisitExpdp(v, ExpdpOption); }},
    {"IMPORT_DP", [](Visitor &v) { VisitImpdp(v, ImpdpOption); }},
    {"LOADER", [](Visitor &v) { VisitLoader(v, LoadOption); }},
    {"STATSPACK", [](Visitor &v) { VisitStats(v, StatsOption); }},
    {"TRACE", [](Visitor &v) { VisitTrace(v, TrcOption); }},
    {"COMP", [](Visitor &v) { VisitComp(v, CompOption); }},
    {"PERFORM", [](Visitor &v) { VisitPerform(v); }},
    {"LOCK", [](Visitor &v) { VisitLock(v); }},
    {"FORMAT", [](Visitor &v) { VisitFormat(v, FormatOption); }},
    {"DBTEST", [](Visitor &v) { VisitDBTest(v, DBTestOption); }},
    {"DB", [](Visitor &v) { VisitDB(v, DBOption); }},
};

// Kept out of the tables because LoadOptions must read it last, after the reserved words.
const RecordKey EditorKey = {"EDITOR", [](Visitor &v) { VisitEditor(v, EditorOption); }};

// An empty key gives the root path with no trailing backslash; "EDITOR" gives the root followed by
// "\EDITOR".
QString KeyPath(const char *key)
{
    QString path = QString::fromLatin1(KV_REG_ROOT);
    if (*key)
        path += QLatin1Char('\\') + QString::fromLatin1(key);
    return path;
}

// ---- the visitors -----------------------------------------------------------------------------

class Loader : public Visitor {
public:
    // Holds only a reference and knows nothing of key paths: the registry must outlive the
    // visitor, and the caller must have opened the record's key before the visit.
    explicit Loader(TkvRegistry &reg) : r(reg) {}
    void Bool(const char *n, bool &f, bool d) override { f = r.GetBool(S(n), d); }
    void Int(const char *n, int &f, int d) override { f = r.GetInteger(S(n), d); }
    void Str(const char *n, QString &f, const QString &d) override { f = r.GetString(S(n), d); }
    void StrReadOnly(const char *n, QString &f, const QString &d) override { f = r.GetString(S(n), d); }
    void List(const char *n, QStringList &f) override
    {
        const QString text = r.GetString(S(n), QString());
        f = SplitLines(text);
    }
    void DateTime(const char *n, QDateTime &f, const QDateTime &d) override { f = r.GetDateTime(S(n), d); }
    void Secret(const char *n, QString &f, bool scrambled) override
    {
        f = ReadSavedPassword(r, S(n), scrambled);
    }
    // The lines of a list's text: CR LF, LF or CR end a line; a last line break adds no line.
    static QStringList SplitLines(const QString &text)
    {
        // Splitting an empty text would give a list with one empty line, so an empty list would
        // not come back from the registry as empty.
        if (text.isEmpty())
            return {};
        QString t = text;
        // CR LF has to be replaced before single CRs. The other way round, "a\r\nb" would become
        // "a\n\nb" and gain an empty line.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Saver ends every line with a break, so "a\r\nb\r\n" must give "a" and "b" and not a
        // third, empty entry. Only one break is removed, so an empty last line in the list
        // survives saving and loading.
        if (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        return t.split(QLatin1Char('\n'));
    }
    TkvRegistry &r;
};

class Saver : public Visitor {
public:
    // Writes each value, whether or not it was changed, into the key the caller has opened.
    // Defaults filled in by Loader are thus written as well, and a default changed later in a
    // Visit function does not reach settings that have already been saved.
    explicit Saver(TkvRegistry &reg) : r(reg) {}
    void Bool(const char *n, bool &f, bool) override { r.WriteBool(S(n), f); }
    void Int(const char *n, int &f, int) override { r.WriteInteger(S(n), f); }
    void Str(const char *n, QString &f, const QString &) override { r.WriteString(S(n), f); }
    void StrReadOnly(const char *, QString &, const QString &) override {}
    void List(const char *n, QStringList &f) override
    {
        // The list's text: every line followed by CR LF.
        QString text;
        for (const QString &l : f)
            text += l + QLatin1String("\r\n");
        r.WriteString(S(n), text);
    }
    void DateTime(const char *n, QDateTime &f, const QDateTime &) override { r.WriteDateTime(S(n), f); }
    void Secret(const char *n, QString &f, bool) override { WriteSavedPassword(r, S(n), f); }
    TkvRegistry &r;
};

class Collector : public Visitor {
public:
    // Set by the caller to the record's key before each visit. Without it, names shared by several
    // records, such as "FileName", would overwrite one another in the map.
    QString prefix;
    QVariantMap values;
    // Gives "EDITOR/FontSize" for a value in a subkey. Root values have an empty prefix and so
    // begin with the slash, as in "/SQLBuf".
    QString Name(const char *n) const { return prefix + QLatin1Char('/') + S(n); }
    void Bool(const char *n, bool &f, bool) override { values.insert(Name(n), f); }
    void Int(const char *n, int &f, int) override { values.insert(Name(n), f); }
    void Str(const char *n, QString &f, const QString &) override { values.insert(Name(n), f); }
    void StrReadOnly(const char *n, QString &f, const QString &) override { values.insert(Name(n), f); }
    void List(const char *n, QStringList &f) override { values.insert(Name(n), f); }
    void DateTime(const char *n, QDateTime &f, const QDateTime &) override { values.insert(Name(n), f); }
    void Secret(const char *n, QString &f, bool) override { values.insert(Name(n), f); }
};

class Setter : public Visitor {
public:
    // target is the full path looked for and stays the same for the whole run, while prefix
    // changes from record to record.
    QString prefix, target;
    QVariant value;
    bool found = false;
    // Builds the path just as Collector::Name does, so every record path KvOptionValues returns
    // can be passed back; letter case does not matter.
    bool Is(const char *n) const
    {
        return QString(prefix + QLatin1Char('/') + S(n)).compare(target, Qt::CaseInsensitive) == 0;
    }
    void Bool(const char *n, bool &f, bool) override { if (Is(n)) { f = value.toBool(); found = true; } }
    void Int(const char *n, int &f, int) override { if (Is(n)) { f = value.toInt(); found = true; } }
    void Str(const char *n, QString &f, const QString &) override { if (Is(n)) { f = value.toString(); found = true; } }
    // Read-only applies to the registry, not to memory: the field can be set here, but Saver will
    // not write it.
    void StrReadOnly(const char *n, QString &f, const QString &d) override { Str(n, f, d); }
    void List(const char *n, QStringList &f) override { if (Is(n)) { f = value.toStringList(); found = true; } }
    void DateTime(const char *n, QDateTime &f, const QDateTime &) override { if (Is(n)) { f = value.toDateTime(); found = true; } }
    void Secret(const char *n, QString &f, bool) override { if (Is(n)) { f = value.toString(); found = true; } }
};

// Visits every record, the root first and the editor last. "SHORTCUT" and "RESERVE" are no records
// and are not passed to f. LoadOptions and SaveOptions walk the tables themselves, because they
// handle those two keys in between.
template <class F> void ForEachRecordKey(F &&f)
{
    for (const auto &k : KeysBeforeShortcut)
        f(k);
    for (const auto &k : KeysAfterShortcut)
        f(k);
    f(EditorKey);
}

// A shortcut text as the settings hold it ("Ctrl+F", "Shift+F3", "Del"); a text that is not one
// key combination gives no shortcut.
QKeySequence ParseShortcut(const QString &text)
{
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    // An empty text has no combination and "Ctrl+K, Ctrl+C" has two. This test also makes sure
    // that seq[0] below exists.
    if (seq.count() != 1)
        return QKeySequence();
    const Qt::Key key = seq[0].key();
    if (key == Qt::Key_unknown || int(key) == 0)
        return QKeySequence();
    // Writes the parsed keys out again and compares them with the input, ignoring spaces and
    // letter case, so a text Qt understood only in part is refused. The text must be spelled the
    // way Qt writes it: "ctrl + f" passes, but "Shift+Ctrl+F" does not, because Qt writes
    // "Ctrl+Shift+F".
    QString a = seq.toString(QKeySequence::PortableText), b = text;
    a.remove(QLatin1Char(' '));
    b.remove(QLatin1Char(' '));
    return a.compare(b, Qt::CaseInsensitive) == 0 ? seq : QKeySequence();
}

namespace {
// Written by SaveShortcuts and recognised by LoadShortcuts; the two must agree on it, as settings
// already saved contain it.
const char *const kNoShortcut = "none";
}

// Expects the "SHORTCUT" key to be open. Each command's name is the value name, so renaming a
// command in ShortcutNames loses its saved shortcut.
void LoadShortcuts(TkvRegistry &reg)
{
    InitShortcuts();
    for (TkvShortcut &s : ShortcutList) {
        // The fallback for a command with nothing stored is its present key. That is the designed
        // one just after InitShortcuts has built the list, but a second load keeps whatever key is
        // in force.
        const QString current = s.Key.toString(QKeySequence::PortableText);
        const QString text = reg.GetString(s.Name, current);
        // "none" is a shortcut the user removed; a text that does not parse also leaves the
        // command without one.
        s.Key = text.compare(QLatin1String(kNoShortcut), Qt::CaseInsensitive) == 0 ? QKeySequence() : ParseShortcut(text);
    }
}

void SaveShortcuts(TkvRegistry &reg)
{
    // Without this, a save before any load would find an empty list and write no shortcuts.
    InitShortcuts();
    // An empty value would read as the designed shortcut at the next start: a removed shortcut
    // is stored as "none", so that it stays removed.
    for (const TkvShortcut &s : ShortcutList)
        reg.WriteString(s.Name, s.Key.isEmpty() ? QString::fromLatin1(kNoShortcut)
                                                : s.Key.toString(QKeySequence::PortableText));
}

// Each reserved word is stored as the name of a value, so the names in the open "RESERVE" key are
// the list.
void LoadReserve(TkvRegistry &reg)
{
    ReserveWordList = reg.GetValueNames();
    // The built-in words join the stored ones once: the stored list holds them already after
    // the first end of the program.
    QStringList defaults;
    AddDefaultReserveWords(defaults);
    for (const QString &word : std::as_const(defaults))
        if (!ReserveWordList.contains(word, Qt::CaseInsensitive))
            ReserveWordList.append(word);
    // Built-in words were appended at the end, so the list is sorted after the merge. The order is
    // case-sensitive, with upper-case letters before lower-case ones.
    ReserveWordList.sort();
}

// Deletes the whole key and writes it afresh, since a word taken off the list would otherwise stay
// behind as a value name and return at the next load. Unlike SaveShortcuts, it opens and closes
// its key itself.
void SaveReserve(TkvRegistry &reg)
{
    reg.DeleteKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\RESERVE"));
    reg.OpenKey(QStringLiteral("\\Software\\Marlowen\\KVP2R\\RESERVE"), true);
    // Holds the upper-case form of the words written so far: of "Select" and "SELECT" only the
    // first in the list is stored, in its own spelling. Empty words are left out, as a word has to
    // serve as a value name.
    QSet<QString> seen;
    for (const QString &word : ReserveWordList) {
        if (word.isEmpty() || seen.contains(word.toUpper()))
            continue;
        seen.insert(word.toUpper());
        reg.WriteString(word, QString());
    }
    reg.CloseKey();
}

} // namespace

// Converts a Windows colour number to a QColor. System colours are looked up in the palette at the
// time of the call, so a result that is kept does not follow a later change of palette.
QColor KvColorFromTColor(int color)
{
    // Gives an invalid QColor, which callers must test with isValid() before painting with it.
    if (color == clNone)
        return QColor();
    const quint32 c = quint32(color);
    // A top byte of 0xFF marks a system colour whose index is in the lowest byte: 0xFF000005 has
    // index 5 and gives the palette's Base colour. An index not listed falls back to WindowText.
    if ((c & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = QGuiApplication::palette();
        switch (c & 0xFF) {
        case 5: return pal.color(QPalette::Base);         // clWindow
        case 8: return pal.color(QPalette::Text);         // clWindowText
        case 15: return pal.color(QPalette::Button);      // clBtnFace
        case 13: return pal.color(QPalette::Highlight);   // clHighlight
        case 14: return pal.color(QPalette::HighlightedText);
        case 18: return pal.color(QPalette::ButtonText);
        default: return pal.color(QPalette::WindowText);
        }
    }
    // The bytes run blue, green, red from the top, the reverse of the usual web order. The
    // ReserveColor default 0xFF0000 has 0xFF in the third byte and so gives QColor(0, 0, 255),
    // blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Turns a display time format into the one used in SQL: "HH:mm:ss" becomes "hh24:mm:ss" and then
// "hh24:mi:ss". The minutes must change because "mm" means the month there. Letter case in the
// input does not matter.
QString KvTimeOracle(QString TimeFormat)
{
    TimeFormat.replace(QLatin1String("hh"), QLatin1String("hh24"), Qt::CaseInsensitive);
    TimeFormat.replace(QLatin1String("mm"), QLatin1String("mi"), Qt::CaseInsensitive);
    return TimeFormat;
}

// Returns a folder ready to have a file name appended: " C:/work " gives "C:/work/", and a blank
// value gives Default, with a slash added if it lacks one.
QString KvFolderSetting(const QString &Value, const QString &Default)
{
    const QString folder = Value.trimmed().isEmpty() ? Default : Value.trimmed();
    // When the value and the default are both empty the result stays empty; adding the slash would
    // turn "no folder" into the root of the file system.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString KvTempDir()
{
    return KvFolderSetting(Option.TempDir, CommonDataDir + S("temp/"));
}

QString KvFileDir()
{
    return KvFolderSetting(Option.FileDir, DocumentDir);
}

QString KvExcelDir()
{
    return KvFolderSetting(Option.ExcelDir, DocumentDir);
}

// One fallback serves both folders, matching the CommonDataDir default that VisitRoot gives each
// of them.
QString KvSourceBackupDir(bool After)
{
    return KvFolderSetting(After ? Option.SaveAfterSrcDir : Option.SaveBeforeSrcDir, CommonDataDir);
}

// Finds a command by name, ignoring letter case, and returns null when there is none. The pointer
// leads into ShortcutList itself, so changes through it take effect at once, but it must not be
// kept across KvResetOptions, which clears the list.
TkvShortcut *FindShortcut(const QString &Name)
{
    InitShortcuts();
    for (TkvShortcut &s : ShortcutList) {
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// Fills all option records, the shortcuts and the reserved words from the registry; a value that
// is not stored gets the default from its Visit function.
void LoadOptions()
{
    TkvRegistry &reg = *SettingsRegistry;
    Loader loader(reg);
    auto load = [&](const RecordKey &k) {
        // The registry object works on one current key, so each key is opened, read and closed
        // before the next.
        reg.OpenKey(KeyPath(k.key), true);
        k.visit(loader);
        reg.CloseKey();
    };
    for (const auto &k : KeysBeforeShortcut)
        load(k);
    // TimeOracle is not stored but derived, so this must come after the root record has been read
    // and TimeFormat is known.
    Option.TimeOracle = KvTimeOracle(Option.TimeFormat);
    reg.OpenKey(KeyPath("SHORTCUT"), true);
    LoadShortcuts(reg);
    reg.CloseKey();
    for (const auto &k : KeysAfterShortcut)
        load(k);
    // The reserved words come before the editor settings, which hand the finished list on.
    reg.OpenKey(KeyPath("RESERVE"), true);
    LoadReserve(reg);
    reg.CloseKey();
    load(EditorKey);
}

// Mirrors LoadOptions key by key, using the same tables and paths, so that whatever is written
// here is found again at the next start. The order of the last two keys differs, which is harmless
// because writing one does not depend on the other.
void SaveOptions()
{
    TkvRegistry &reg = *SettingsRegistry;
    Saver saver(reg);
    auto save = [&](const RecordKey &k) {
        reg.OpenKey(KeyPath(k.key), true);
        k.visit(saver);
        reg.CloseKey();
    };
    for (const auto &k : KeysBeforeShortcut)
        save(k);
    reg.OpenKey(KeyPath("SHORTCUT"), true);
    SaveShortcuts(reg);
    reg.CloseKey();
    for (const auto &k : KeysAfterShortcut)
        save(k);
    save(EditorKey);
    SaveReserve(reg);
    // Comes last so that it covers all the keys written above, the reserved words included.
    reg.Flush();
}

// Returns the current values in memory, not those stored, keyed by paths such as "EDITOR/TabSize"
// and "SHORTCUT/EditFind". Reserved words are not included.
QVariantMap KvOptionValues()
{
    Collector c;
    ForEachRecordKey([&](const RecordKey &k) {
        c.prefix = QString::fromLatin1(k.key);
        k.visit(c);
    });
    InitShortcuts();
    // A removed shortcut appears as an empty text here; "none" is used only in the registry.
    for (const TkvShortcut &s : ShortcutList)
        c.values.insert(QStringLiteral("SHORTCUT/") + s.Name, s.Key.toString(QKeySequence::PortableText));
    return c.values;
}

// Changes one value in memory by its path and returns whether the path exists; nothing is written
// until SaveOptions runs. The result says nothing about the conversion: a text that is no number
// sets an Int value to 0 and still returns true.
bool KvSetOptionValue(const QString &Path, const QVariant &Value)
{
    if (Path.startsWith(QLatin1String("SHORTCUT/"), Qt::CaseInsensitive)) {
        // "SHORTCUT/" is 9 characters long, so "SHORTCUT/EditFind" looks up "EditFind".
        TkvShortcut *s = FindShortcut(Path.mid(9));
        if (!s)
            return false;
        // An empty text removes the shortcut, which matches what KvOptionValues returns for a
        // removed one.
        s->Key = QKeySequence::fromString(Value.toString(), QKeySequence::PortableText);
        return true;
    }
    Setter st;
    st.target = Path;
    st.value = Value;
    // Every record is visited even after a match; the paths that do not match leave their fields
    // alone.
    ForEachRecordKey([&](const RecordKey &k) {
        st.prefix = QString::fromLatin1(k.key);
        k.visit(st);
    });
    return st.found;
}

// Puts the settings in memory back to their starting state and leaves the registry alone. The
// values come from default construction of the record types, not from the defaults in the Visit
// functions, which apply only when LoadOptions runs.
void KvResetOptions()
{
    Option = TkvOption();
    PrintOption = TkvPrintOption();
    ScriptOption = TScriptOption();
    ExpOption = TExpOption();
    ImpOption = TImpOption();
    LoadOption = TLoadOption();
    FormatOption = TFormatOption();
    CompOption = TCompOption();
    ExpdpOption = TExpdpOption();
    ImpdpOption = TImpdpOption();
    StatsOption = TStatsOption();
    TrcOption = TTrcOption();
    DBTestOption = TDBTestOption();
    DBOption = TkvDB();
    EditorOption = TkvEditorOption();
    LastAutoSave = QDateTime();
    AlertPathList.clear();
    ReserveWordList.clear();
    // The list must be emptied first, because InitShortcuts leaves a filled list as it is and the
    // user's keys would stay.
    ShortcutList.clear();
    InitShortcuts();
}
