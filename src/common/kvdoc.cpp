/*
 * Maps a document kind to its folder, file extension and element name, and turns files into trees
 * of TkvDocElement and back. Reading goes from KvReadDoc through the recursive readElement to the
 * checks of root and version, and hands back the elements below the root; KvWriteDoc wraps one
 * element in the same root by way of writeElement. KvReadDoc and KvDocRefusalReason both take the
 * version number from KvDocVersion, so that a refusal and its explanation agree. Folders and files
 * are looked up under CommonDataDir without regard to letter case.
 */
#include "kvdoc.h"

#include "kvsub_globals.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <functional>

namespace {

const QString kRoot = QStringLiteral("KVDOC");
const QString kVersion = QStringLiteral("KVDOC-VERSION");

// The spelling for a folder that does not exist yet. It can differ from the element name: XlsDef
// gives "xlsdef" here and "XLSDEF" in KvDocElementName.
QString folderName(TkvDocKind Kind)
{
    switch (Kind) {
    case TkvDocKind::UserCmd:
        return QStringLiteral("USERCMD");
    case TkvDocKind::XlsDef:
        return QStringLiteral("xlsdef");
    case TkvDocKind::DataGen:
        return QStringLiteral("DATAGEN");
    }
    return {};
}

QString extension(TkvDocKind Kind)
{
    switch (Kind) {
    case TkvDocKind::UserCmd:
        return QStringLiteral(".cmd");
    case TkvDocKind::XlsDef:
        return QStringLiteral(".def");
    case TkvDocKind::DataGen:
        return QStringLiteral(".prm");
    }
    return {};
}

// The version as a number: a plain decimal number (an exponent allowed), as the writers write it.
// "nan", "inf" and the like, which the general conversion takes, are no version.
bool versionNumber(const QString &Text, double &Value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString text = Text.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    // The pattern alone is not enough: "1e999" matches it but overflows a double, and is refused
    // here.
    bool ok = false;
    Value = text.toDouble(&ok);
    return ok && std::isfinite(Value);
}

// Expects the reader on a start element and leaves it on the matching end element, which lets the
// parent's loop go on to the next sibling. Text between elements is dropped. Malformed XML only
// ends the loops and gives a partial tree, so the caller must ask the reader for an error before
// using the result.
TkvDocElement readElement(QXmlStreamReader &r)
{
    TkvDocElement e;
    // Names are matched as written: "x:KVDOC" is not "KVDOC", whatever its prefix is bound to.
    e.Name = r.qualifiedName().toString();
    for (const QXmlStreamAttribute &a : r.attributes())
        e.Attributes.append({a.qualifiedName().toString(), a.value().toString()});
    while (r.readNextStartElement())
        e.Children.append(readElement(r));
    return e;
}

void writeElement(QXmlStreamWriter &w, const TkvDocElement &e)
{
    w.writeStartElement(e.Name);
    for (const auto &a : e.Attributes)
        w.writeAttribute(a.first, a.second);
    for (const auto &c : e.Children)
        writeElement(w, c);
    w.writeEndElement();
}

} // namespace

// The message is stored as UTF-8 in the base class; text() converts it back.
EkvDocFormat::EkvDocFormat()
    : std::runtime_error(QStringLiteral("指定されたファイルの形式を認識できません。").toStdString())
{
}

EkvDocVersion::EkvDocVersion()
    : std::runtime_error(QStringLiteral("このバージョンのファイルには対応していません。").toStdString())
{
}

bool TkvDocElement::HasAttr(const QString &AName) const
{
    for (const auto &a : Attributes)
        if (a.first == AName)
            return true;
    return false;
}

QString TkvDocElement::Attr(const QString &AName, const QString &Default) const
{
    for (const auto &a : Attributes)
        if (a.first == AName)
            return a.second;
    return Default;
}

int TkvDocElement::IntAttr(const QString &AName, int Default) const
{
    // A missing attribute reads as an empty text, which fails the conversion just as "1.5" does,
    // so both give Default.
    bool ok = false;
    const int v = Attr(AName).trimmed().toInt(&ok);
    return ok ? v : Default;
}

bool TkvDocElement::FlagAttr(const QString &AName, bool Default) const
{
    // The words are tried before the number: "TRUE" and "-1" are set, "False" and "0" are not,
    // while "yes" or an empty text gives Default.
    const QString v = Attr(AName).trimmed();
    if (v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : Default;
}

void TkvDocElement::SetAttr(const QString &AName, const QString &Value)
{
    // Replacing the value in place keeps the attribute's position and avoids a second attribute of
    // the same name, which XML does not allow.
    for (auto &a : Attributes)
        if (a.first == AName) {
            a.second = Value;
            return;
        }
    Attributes.append({AName, Value});
}

QList<TkvDocElement> TkvDocElement::ChildrenNamed(const QString &AName) const
{
    QList<TkvDocElement> out;
    for (const auto &c : Children)
        if (c.Name == AName)
            out << c;
    return out;
}

QString KvDocElementName(TkvDocKind Kind)
{
    switch (Kind) {
    case TkvDocKind::UserCmd:
        return QStringLiteral("USERCMD");
    case TkvDocKind::XlsDef:
        return QStringLiteral("XLSDEF");
    case TkvDocKind::DataGen:
        return QStringLiteral("DATAGEN");
    }
    return {};
}

QString KvDocFolder(TkvDocKind Kind)
{
    const QString name = folderName(Kind);
    // CommonDataDir must end in a separator, because the folder name is appended to it directly.
    QDir data(CommonDataDir);
    for (const QString &entry : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return CommonDataDir + entry + QLatin1Char('/');
    return CommonDataDir + name + QLatin1Char('/');
}

QString KvDocPath(TkvDocKind Kind, const QString &ItemName)
{
    const QString folder = KvDocFolder(Kind);
    const QString file = ItemName + extension(Kind);
    QDir dir(folder);
    // The name is returned as it stands on disk. Where file names are case-sensitive, saving
    // "Daily" then replaces an existing "daily.cmd" instead of adding a second file beside it.
    if (dir.exists())
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (entry.compare(file, Qt::CaseInsensitive) == 0)
                return folder + entry;
    return folder + file;
}

QStringList KvDocItems(TkvDocKind Kind)
{
    QStringList items;
    QDir dir(KvDocFolder(Kind));
    if (!dir.exists())
        return items;
    const QString ext = extension(Kind);
    // The size test leaves out a file named just ".cmd", which would give an empty item name;
    // "Daily.CMD" gives "Daily".
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.size() > ext.size() && entry.right(ext.size()).compare(ext, Qt::CaseInsensitive) == 0)
            items << entry.left(entry.size() - ext.size());
    QCollator coll;
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const QString &a, const QString &b) { return coll.compare(a, b) < 0; });
    return items;
}

double KvDocVersion(const QString &VersionText, bool Present, double Missing)
{
    if (!Present)
        return Missing;
    double v = 0;
    // "2" gives 2. "abc" gives Missing: with 99.9 the limit of 2 then refuses the document, with 0
    // it passes.
    return versionNumber(VersionText, v) ? v : Missing;
}

QList<TkvDocElement> KvReadDoc(const QString &FileName, double MissingVersion)
{
    double version = 0;
    return KvReadDoc(FileName, MissingVersion, version);
}

QList<TkvDocElement> KvReadDoc(const QString &FileName, double MissingVersion, double &Version)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EkvDocFormat();
    QXmlStreamReader r(&f);
    if (!r.readNextStartElement())
        throw EkvDocFormat();
    TkvDocElement root = readElement(r);
    // Whatever follows the root must still be well-formed.
    while (!r.atEnd())
        r.readNext();
    // Tested before the root's name, so a broken file raises EkvDocFormat whatever its root is
    // called. This also catches an error that cut readElement short.
    if (r.hasError())
        throw EkvDocFormat();
    if (root.Name != kRoot)
        throw EkvDocVersion();
    // Set before the limit is tested, so the caller's variable holds the number even when
    // EkvDocVersion is raised.
    Version = KvDocVersion(root.Attr(kVersion), root.HasAttr(kVersion), MissingVersion);
    if (Version > 2)
        throw EkvDocVersion();
    return root.Children;
}

QString KvDocRefusalReason(const QString &FileName, double MissingVersion)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the root's start tag is read here; an XML error further down gives no reason.
    QXmlStreamReader r(&f);
    if (!r.readNextStartElement())
        return {};
    if (r.qualifiedName() != kRoot)
        return QStringLiteral("ルート要素が %1 ではなく %2 です。").arg(kRoot, r.qualifiedName().toString());
    const bool present = r.attributes().hasAttribute(kVersion);
    const QString text = r.attributes().value(kVersion).toString();
    // Above 2 there are three cases left, told apart below: no attribute, a text that is no
    // number, and a number that is too high. The first two get here only when MissingVersion is
    // itself above 2.
    const double v = KvDocVersion(text, present, MissingVersion);
    if (v <= 2)
        return {};
    if (!present)
        return QStringLiteral("属性 %1 がありません。").arg(kVersion);
    double number = 0;
    if (!versionNumber(text, number))
        return QStringLiteral("属性 %1 の値 \"%2\" は数値ではありません。").arg(kVersion, text);
    return QStringLiteral("属性 %1 の値 %2 は 2 を超えています。").arg(kVersion, text);
}

TkvDocElement KvDocFirst(const QList<TkvDocElement> &Items, const QString &ElementName)
{
    for (const auto &e : Items)
        if (e.Name == ElementName)
            return e;
    return {};
}

void KvWriteDoc(const QString &FileName, const TkvDocElement &Item)
{
    const QString folder = QFileInfo(FileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("フォルダ %1 を作成できません。").arg(QDir::toNativeSeparators(folder)).toStdString());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an exception
    // before that leaves an existing document as it was.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(FileName)).toStdString());
    QXmlStreamWriter w(&f);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    // The highest version KvReadDoc accepts; raising it here alone would make new files unreadable
    // to the program.
    w.writeAttribute(kVersion, QStringLiteral("2"));
    writeElement(w, Item);
    w.writeEndElement();
    w.writeEndDocument();
    // The order matters: after a writer error commit is not called, and the old file stays.
    if (w.hasError() || !f.commit())
        throw std::runtime_error(QStringLiteral("ファイル %1 を書き込めません。").arg(QDir::toNativeSeparators(FileName)).toStdString());
}
