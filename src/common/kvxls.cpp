/*
 * Translates between report words and data item ordinals, and takes a report workbook from
 * template to finished file. A report writer picks the path with ReportTemplatePath, hands it to
 * OpenReportWorkbook, fills the book, then calls SaveReportWorkbook and perhaps ShowSpreadsheet.
 * The term table is built on first use and only read afterwards. Folder and replacement failures
 * are thrown as EkvXlsxError, while a failure to show the file ends in a message box.
 */
#include "kvxls.h"

#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The word resources the keys are made of.
const QString sOBJECT = QStringLiteral("OBJECT"), sTABLE = QStringLiteral("TABLE"), sVIEW = QStringLiteral("VIEW"),
              sINDEX = QStringLiteral("INDEX"), sTYPE = QStringLiteral("TYPE"), sSEQ = QStringLiteral("SEQ"),
              sNAME = QStringLiteral("NAME"), sSCHEMA = QStringLiteral("SCHEMA"), sMAKER = QStringLiteral("MAKER"),
              sCOMMENT = QStringLiteral("COMMENT"), sSTORAGE = QStringLiteral("STORAGE"), sCROSS = QStringLiteral("CROSS"),
              sCOVERCROSS = QStringLiteral("COVERCROSS"), sDDL = QStringLiteral("DDL"), sCOLUMN = QStringLiteral("COLUMN"),
              sDTYPE = QStringLiteral("DTYPE"), sLENGTH = QStringLiteral("LENGTH"), sSCALE = QStringLiteral("SCALE"),
              sNOTNULL = QStringLiteral("NOTNULL"), sDEFAULT = QStringLiteral("DEFAULT"), sPK = QStringLiteral("PK"),
              sCONST = QStringLiteral("CONST"), sVALUE = QStringLiteral("VALUE");

// Each entry is stored at its enumerator's index, so the order of the calls is free. Items not set
// here, such as rtCreateDate, keep the empty strings of the value-initialised array. Compound keys
// are joined without a separator: INDEX and NAME give INDEXNAME.
std::array<TkvRepTerm, kvRepDataCount> buildTable()
{
    std::array<TkvRepTerm, kvRepDataCount> t{};
    auto set = [&](TkvRepData d, const char *caption, const QString &key) { t[d] = {QString::fromUtf8(caption), key}; };
    set(rtObject, "オブジェクト一覧", sOBJECT);
    set(rtTable, "テーブル定義", sTABLE);
    set(rtView, "ビュー定義", sVIEW);
    set(rtIndex, "インデックス定義", sINDEX);
    set(rtObjectType, "オブジェクトタイプ", sOBJECT + sTYPE);
    set(rtSeq, "連番", sSEQ);
    set(rtObjectName, "オブジェクト名", sOBJECT + sNAME);
    set(rtSchema, "スキーマ", sSCHEMA);
    set(rtMaker, "作成者", sMAKER);
    set(rtComment, "コメント", sCOMMENT);
    set(rtTableName, "テーブル名", sTABLE + sNAME);
    set(rtStorageType, "格納タイプ", sSTORAGE + sTYPE);
    set(rtTableSpace, "表領域名", sSTORAGE);
    set(rtCross, "参照", sCROSS);
    set(rtCoverCross, "被参照", sCOVERCROSS);
    set(rtViewName, "ビュー名", sVIEW + sNAME);
    set(rtDDL, "DDL文", sDDL);
    set(rtIndexName, "インデックス名", sINDEX + sNAME);
    set(rtIndexType, "インデックスタイプ", sINDEX + sTYPE);
    set(rtColumnName, "カラム名", sCOLUMN + sNAME);
    set(rtDataType, "データ型", sDTYPE);
    set(rtDataLength, "長さ", sLENGTH);
    set(rtDataScale, "精度", sSCALE);
    set(rtNotNull, "必須", sNOTNULL);
    set(rtDefaultValue, "デフォルト値", sDEFAULT);
    set(rtIsPrimaryKey, "主キー", sPK);
    set(rtConstName, "制約・索引名", sCONST + sNAME);
    set(rtConstValue, "制約・索引情報", sCONST + sVALUE);
    return t;
}

} // namespace

const std::array<TkvRepTerm, kvRepDataCount> &ReportTermTable()
{
    // A local static is initialised once, even if several threads arrive first together, and the
    // returned reference stays valid while the program runs.
    static const std::array<TkvRepTerm, kvRepDataCount> table = buildTable();
    return table;
}

// Whole strings are compared, so "INDEXNAME" in Column 1 passes over INDEX and gives 37. A Column
// other than 0 means the key.
quint8 FindReportTerm(const QString &Term, int Column)
{
    const auto &t = ReportTermTable();
    for (int i = 0; i < kvRepDataCount; ++i)
        if ((Column == 0 ? t[size_t(i)].Caption : t[size_t(i)].Key) == Term)
            return quint8(i);
    return 0;
}

// For "list.xls" and an output "out.xlsx" the path becomes xlsdef/list.xls in the data folder, and
// xlsdef/list.xlsx is returned instead if it exists. The fallback path is not checked for
// existence; OpenReportWorkbook does that.
QString ReportTemplatePath(const QString &XlsFile, const QString &OutputFile)
{
    if (XlsFile.trimmed().isEmpty())
        return {};
    QString path = XlsFile;
    // Must come before the bare-name test, so that "sub\list.xls" counts as a path and is not
    // placed under xlsdef.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.contains(QLatin1Char('/')))
        path = CommonDataDir + QStringLiteral("xlsdef/") + path;
    const QFileInfo out(OutputFile);
    const QFileInfo tpl(path);
    if (!out.suffix().isEmpty()) {
        // completeBaseName drops the last extension only: "a.b.xls" is looked for as "a.b.xlsx".
        const QString same = tpl.path() + QLatin1Char('/') + tpl.completeBaseName() + QLatin1Char('.') + out.suffix();
        if (QFileInfo::exists(same))
            return same;
    }
    return path;
}

std::unique_ptr<TkvXlsxBook> OpenReportWorkbook(const QString &TemplatePath)
{
    // A missing template is no error and gives a blank workbook.
    if (!TemplatePath.isEmpty() && QFileInfo::exists(TemplatePath))
        return TkvXlsxBook::OpenTemplate(TemplatePath);
    return std::make_unique<TkvXlsxBook>();
}

void SaveReportWorkbook(TkvXlsxBook &Book, const QString &FileName)
{
    const QFileInfo fi(FileName);
    if (!QDir().mkpath(fi.absolutePath()))
        throw EkvXlsxError(QStringLiteral("フォルダ %1 を作成できません。").arg(QDir::toNativeSeparators(fi.absolutePath())));
    // Removal can fail while another program holds the file open, as Windows then refuses it; the
    // error names the file and nothing is written.
    if (fi.exists() && !QFile::remove(FileName))
        throw EkvXlsxError(QStringLiteral("ファイル %1 を置き換えられません。").arg(QDir::toNativeSeparators(FileName)));
    Book.SaveAs(FileName);
}

void ShowSpreadsheet(const QString &FileName)
{
    // fromLocalFile keeps a drive letter from being read as a URL scheme.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FileName)))
        ShowMsg(QStringLiteral("Microsoft Excel が必要です。"), MB_ICONWARNING);
}
