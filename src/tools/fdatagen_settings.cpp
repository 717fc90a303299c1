// The test-data generator's settings file per table (KVDOC "DATAGEN") and its value templates.
#include "fdatagen_settings.h"

#include "kvdoc.h"
#include "kvsub_files.h"
#include "kvsub_text.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Turns a table's run settings and column settings into one document and back, and lists and reads
// the value templates. The root element holds the run's attributes, with one child element per
// column. Table and template names both go through inFolder before they become paths, and it
// raises an error when the path would land in another folder. Loading changes the caller's Run and
// Columns in place and reports the outcome as a TGenLoad. A column's settings keep only the names
// of its templates; their lines come from LoadGenTemplate.
const QString kElement = QStringLiteral("DATAGEN");

// Lines as one text, every line followed by a line break.
QString linesText(const QStringList &Lines)
{
    QString s;
    for (const QString &l : Lines)
        s += l + QLatin1Char('\n');
    return s;
}

// Reverses linesText. Empty text gives no lines at all, not one empty line, so an empty list
// survives saving and loading.
QStringList textLines(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    // CRLF stands first in the pattern so that it counts as one break. Only the last empty part is
    // dropped: "a\n\n" gives "a" and one empty line.
    QStringList l = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (l.last().isEmpty())
        l.removeLast(); // the break after the last line
    return l;
}

// Blank or malformed text reads as 0, so one bad number does not stop the rest of the settings
// from loading.
double number(const TkvDocElement &E, const QString &Name)
{
    bool ok = false;
    const double v = E.Attr(Name).trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// A file name made from a name out of the database: characters a file name cannot hold are
// dropped, and the path must stay in the folder.
QString inFolder(const QString &Folder, const QString &Name, const QString &Extension)
{
    QString clean = CleanFileName(Name);
    clean.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")));
    const QString path = QDir(Folder).filePath(clean + Extension);
    const QString dir = QDir::cleanPath(QFileInfo(path).absolutePath());
    // Both sides are made absolute and cleaned first, because a trailing or doubled separator
    // would otherwise make the same folder look different.
    if (dir != QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()))
        throw std::runtime_error(QStringLiteral("ファイル名 %1 は使えません。").arg(Name).toStdString());
    return path;
}

} // namespace

QString GenSettingsPath(const QString &Table)
{
    const QString folder = KvDocFolder(TkvDocKind::DataGen);
    // inFolder serves here to clean and check the name; the path returned is built by KvDocPath
    // from the base name alone. completeBaseName cuts only at the last dot, so "a.b.prm" gives
    // "a.b".
    const QString path = inFolder(folder, Table, QStringLiteral(".prm"));
    // An existing file whose name differs only in letter case is the table's file.
    return KvDocPath(TkvDocKind::DataGen, QFileInfo(path).completeBaseName());
}

bool GenSettingsExist(const QString &Table)
{
    // The error for a refused name passes through to the caller here, whereas LoadGenSettings
    // turns it into NoFile.
    return QFileInfo::exists(GenSettingsPath(Table));
}

void SaveGenSettings(const QString &Table, const TGenRunSettings &Run, const QList<TColParams> &Columns)
{
    TkvDocElement e;
    e.Name = kElement;
    e.SetAttr(QStringLiteral("MODE"), int(Run.Mode));
    e.SetAttr(QStringLiteral("COUNT"), QString::number(Run.Count));
    e.SetAttr(QStringLiteral("MASTOWNER"), Run.MasterSchema);
    e.SetAttr(QStringLiteral("MASTTABLE"), Run.MasterTable);
    e.SetAttr(QStringLiteral("COUNTF"), Run.CountFrom);
    e.SetAttr(QStringLiteral("COUNTT"), Run.CountTo);
    // The break added after a condition is the one LoadGenSettings takes off again; an empty
    // condition stays empty.
    e.SetAttr(QStringLiteral("UPDWHERE"), Run.Where.isEmpty() ? QString() : Run.Where + QLatin1Char('\n'));
    for (int i = 0; i < Columns.size(); ++i) {
        const TColParams &c = Columns[i];
        TkvDocElement col;
        // The element name holds only the position. The column's own name goes into NAME, which is
        // what loading matches on, so columns may be reordered between saving and loading.
        col.Name = QStringLiteral("COL") + QString::number(i);
        col.SetAttr(QStringLiteral("NAME"), c.ColumnName);
        col.SetAttr(QStringLiteral("SETTYPE"), int(c.SetType));
        col.SetAttr(QStringLiteral("NULLPAR"), c.NullPar);
        col.SetAttr(QStringLiteral("NUMFROM"), GenNumberText(c.NumFrom));
        col.SetAttr(QStringLiteral("NUMTO"), GenNumberText(c.NumTo));
        col.SetAttr(QStringLiteral("MARUME"), GenNumberText(c.Marume));
        col.SetAttr(QStringLiteral("STRTYPE"), c.StrType);
        col.SetFlag(QStringLiteral("STRFULL"), c.StrFull);
        col.SetAttr(QStringLiteral("FLGPREFIX"), c.FlgPrefix ? QStringLiteral("true") : QStringLiteral("false"));
        col.SetAttr(QStringLiteral("STRPREFIX"), c.StrPrefix);
        col.SetAttr(QStringLiteral("STRDIGIT"), c.StrDigit);
        col.SetAttr(QStringLiteral("DATEFROM"), GenDateTimeText(c.DateFrom));
        col.SetAttr(QStringLiteral("DATETO"), GenDateTimeText(c.DateTo));
        col.SetAttr(QStringLiteral("VARIABLE"), linesText(c.Variable));
        col.SetAttr(QStringLiteral("TEMP1"), c.TemplateName1);
        col.SetAttr(QStringLiteral("TEMP2"), c.TemplateName2);
        col.SetAttr(QStringLiteral("TEMPSEP"), c.TemplateSep);
        col.SetAttr(QStringLiteral("LINKOWNER"), c.LinkOwner);
        col.SetAttr(QStringLiteral("LINKTABLE"), c.LinkTable);
        col.SetAttr(QStringLiteral("LINKCOLUMN"), c.LinkColumn);
        e.Children << col;
    }
    // GenSettingsPath may raise for a refused name; it runs before KvWriteDoc is entered, so
    // nothing has been written by then.
    KvWriteDoc(GenSettingsPath(Table), e);
}

TGenLoad LoadGenSettings(const QString &Table, TGenRunSettings &Run, QList<TColParams> &Columns)
{
    QString path;
    try {
        path = GenSettingsPath(Table);
    } catch (const std::runtime_error &) {
        return TGenLoad::NoFile;
    }
    if (!QFileInfo::exists(path))
        return TGenLoad::NoFile;
    QList<TkvDocElement> items;
    double version = 0;
    try {
        // The document is read before the first assignment below, so a refusal leaves Run and
        // Columns untouched.
        items = KvReadDoc(path, 99.9, version);
    } catch (const std::runtime_error &) {
        return TGenLoad::Refused;
    }
    for (const TkvDocElement &d : items) {
        if (d.Name != kElement)
            continue;
        // A mode outside 0 to 2 leaves Run.Mode as the caller set it. An unreadable COUNT is
        // treated differently: it becomes 0.
        const int mode = d.IntAttr(QStringLiteral("MODE"));
        if (mode >= 0 && mode <= 2)
            Run.Mode = TGenMode(mode);
        bool ok = false;
        const qint64 count = d.Attr(QStringLiteral("COUNT")).trimmed().toLongLong(&ok);
        Run.Count = ok ? count : 0;
        Run.CountFrom = d.IntAttr(QStringLiteral("COUNTF"));
        Run.CountTo = d.IntAttr(QStringLiteral("COUNTT"));
        Run.MasterSchema = d.Attr(QStringLiteral("MASTOWNER"));
        Run.MasterTable = d.Attr(QStringLiteral("MASTTABLE"));
        QString where = d.Attr(QStringLiteral("UPDWHERE"));
        // The line feed must go first: with a CRLF ending, the carriage return is at the end only
        // after that. At most one break is removed, so blank lines the user typed before it
        // remain.
        if (where.endsWith(QLatin1Char('\n')))
            where.chop(1);
        if (where.endsWith(QLatin1Char('\r')))
            where.chop(1);
        Run.Where = where;
        for (const TkvDocElement &e : d.Children) {
            // From version 2 the column's name is in NAME; below that the element's own name is
            // the column name.
            const QString name = version >= 2 ? e.Attr(QStringLiteral("NAME")) : e.Name;
            for (TColParams &c : Columns) {
                // The comparison is exact, so columns whose names differ only in letter case keep
                // separate settings.
                if (c.ColumnName != name)
                    continue;
                c.SetType = SetTypeOfOrdinal(e.IntAttr(QStringLiteral("SETTYPE")));
                // GenerateColumnValue compares this with a draw from 0 to 99, so 0 gives no NULLs
                // and 100 gives nothing else.
                c.NullPar = qBound(0, e.IntAttr(QStringLiteral("NULLPAR")), 100);
                c.StrType = e.IntAttr(QStringLiteral("STRTYPE"));
                c.NumFrom = number(e, QStringLiteral("NUMFROM"));
                c.NumTo = number(e, QStringLiteral("NUMTO"));
                c.Marume = number(e, QStringLiteral("MARUME"));
                c.StrFull = e.FlagAttr(QStringLiteral("STRFULL"));
                c.FlgPrefix = e.FlagAttr(QStringLiteral("FLGPREFIX"));
                c.StrPrefix = e.Attr(QStringLiteral("STRPREFIX"));
                c.StrDigit = e.Attr(QStringLiteral("STRDIGIT"));
                c.TemplateName1 = e.Attr(QStringLiteral("TEMP1"));
                c.TemplateName2 = e.Attr(QStringLiteral("TEMP2"));
                c.TemplateSep = e.Attr(QStringLiteral("TEMPSEP"));
                c.LinkOwner = e.Attr(QStringLiteral("LINKOWNER"));
                c.LinkTable = e.Attr(QStringLiteral("LINKTABLE"));
                c.LinkColumn = e.Attr(QStringLiteral("LINKCOLUMN"));
                c.DateFrom = GenDateTimeOfText(e.Attr(QStringLiteral("DATEFROM")));
                c.DateTo = GenDateTimeOfText(e.Attr(QStringLiteral("DATETO")));
                c.Variable = textLines(e.Attr(QStringLiteral("VARIABLE")));
                // A fixed value stands in the statement text and takes no parameter, so a NULL
                // percentage has no effect on it.
                if (c.SetType == TSetType::stVar)
                    c.NullPar = 0;
                break;
            }
        }
    }
    return TGenLoad::Loaded;
}

QStringList GenTemplateNames()
{
    QStringList names;
    QDir dir(KvDocFolder(TkvDocKind::DataGen));
    if (!dir.exists())
        return names;
    // The size test leaves out a file called just ".txt": its name would be empty, which
    // LoadGenTemplate takes as no template.
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.size() > 4 && f.right(4).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
            names << f.left(f.size() - 4);
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return coll.compare(a, b) < 0; });
    return names;
}

QStringList LoadGenTemplate(const QString &Name)
{
    if (Name.isEmpty())
        return {};
    const QString folder = KvDocFolder(TkvDocKind::DataGen);
    QString path;
    try {
        path = inFolder(folder, Name, QStringLiteral(".txt"));
    } catch (const std::runtime_error &) {
        return {};
    }
    // The file as listed, whatever the case of its extension.
    QDir dir(folder);
    // On a file system that tells case apart, "list" would otherwise miss "LIST.TXT". If several
    // files match, the last one listed is read.
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.compare(QFileInfo(path).fileName(), Qt::CaseInsensitive) == 0)
            path = dir.filePath(f);
    QString text;
    if (!KvReadTextFile(path, text, GetTextEncoding()))
        return {};
    return textLines(text);
}
