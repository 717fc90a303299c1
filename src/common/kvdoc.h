// KVDOC documents: the one XML shape of the program's user files (user commands, spreadsheet
// report definitions, test-data generator settings). Root "KVDOC" with the attribute
// "KVDOC-VERSION"; under it one element named after the kind, whose values are all attributes.
//
// Every reader and writer of the three kinds goes through here, so the version rule, the
// encodings and the folder names live in one place.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A file that is not well-formed XML (or cannot be read at all).
class EkvDocFormat : public std::runtime_error {
public:
    EkvDocFormat();
    QString text() const { return QString::fromStdString(what()); }
};
// A document with another root or a version above 2.
class EkvDocVersion : public std::runtime_error {
public:
    EkvDocVersion();
    QString text() const { return QString::fromStdString(what()); }
};

enum class TkvDocKind { UserCmd, XlsDef, DataGen };

// One element: its attributes in document order and its child elements.
struct TkvDocElement {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    QList<TkvDocElement> Children;

    bool HasAttr(const QString &AName) const;
    // The attribute's text; Default when it is missing.
    QString Attr(const QString &AName, const QString &Default = QString()) const;
    // An integer attribute; 0 (or Default) when it is missing or not an integer.
    int IntAttr(const QString &AName, int Default = 0) const;
    // A flag: set when its integer value is not 0 ("true" also counts as set).
    bool FlagAttr(const QString &AName, bool Default = false) const;
    // Sets (or appends) an attribute.
    void SetAttr(const QString &AName, const QString &Value);
    void SetAttr(const QString &AName, int Value) { SetAttr(AName, QString::number(Value)); }
    void SetFlag(const QString &AName, bool Value) { SetAttr(AName, Value ? QStringLiteral("1") : QStringLiteral("0")); }
    // The child elements named AName, in order.
    QList<TkvDocElement> ChildrenNamed(const QString &AName) const;
};

// The element name of a kind: "USERCMD", "XLSDEF", "DATAGEN".
QString KvDocElementName(TkvDocKind Kind);
// The kind's folder under the data folder, ending in "/". An existing folder whose name differs
// only in letter case is used as it is; otherwise the name is "USERCMD", "xlsdef" or "DATAGEN".
QString KvDocFolder(TkvDocKind Kind);
// The file of an item: the folder, the item name and ".cmd", ".def" or ".prm". An existing file
// whose name differs only in letter case is the item's file.
QString KvDocPath(TkvDocKind Kind, const QString &ItemName);
// The items of a kind: the names, without extension, of the files with the kind's extension
// (matched without regard to case), sorted without regard to case. Empty when the folder is missing.
QStringList KvDocItems(TkvDocKind Kind);

// The root's version number: "KVDOC-VERSION" as a number; Missing when the attribute is absent
// or not a number.
double KvDocVersion(const QString &VersionText, bool Present, double Missing);

// Reads a document. Raises EkvDocFormat when the file cannot be read or is not well-formed XML,
// EkvDocVersion when the root is not exactly "KVDOC" or the version is above 2. A missing or
// non-numeric version counts as MissingVersion (99.9: refused; 0: accepted).
// Returns the root's child elements.
QList<TkvDocElement> KvReadDoc(const QString &FileName, double MissingVersion = 99.9);
// As above; Version receives the document's version number (readers whose older documents have
// another shape tell them apart by it).
QList<TkvDocElement> KvReadDoc(const QString &FileName, double MissingVersion, double &Version);
// Why KvReadDoc refuses a file, for the user: the root's name, a missing version or the
// version found. Empty when the envelope is acceptable or the file is not XML.
QString KvDocRefusalReason(const QString &FileName, double MissingVersion = 99.9);
// The first child element named ElementName of a document read with KvReadDoc; null Name when
// there is none.
TkvDocElement KvDocFirst(const QList<TkvDocElement> &Items, const QString &ElementName);
// Writes a document with version "2" and the one element Item (its attributes in order, then its
// children); creates the folder when it is missing and replaces an existing file. Raises
// std::runtime_error when the file cannot be written.
void KvWriteDoc(const QString &FileName, const TkvDocElement &Item);
