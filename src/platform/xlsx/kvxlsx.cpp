/*
 * Reads, edits and writes Excel workbooks behind one class that works in two modes. A new workbook
 * lives in maps of cells, sizes and merges, and libxlsxwriter turns them into a file at saving. A
 * template is unzipped into a list of raw parts, with each sheet also parsed into a DOM tree;
 * edits change those trees in place, and saving puts them back among the parts and zips the list
 * again. Parts that no edit concerns therefore pass through byte for byte. Sheet indexes count
 * from 0, rows and columns from 1, and failures are thrown as EkvXlsxError with a message for the
 * user.
 */
#include "kvxlsx.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// saveTemplate uses this type both ways: to recognise the worksheet relationships already in the
// package and to write those of added sheets.
const QString kWorksheetRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet");
const QString kWorksheetContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString kCalcChainRelType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain");

// Column number to letters, in a base 26 that has no zero digit. 28 gives m = 27 % 26 = 1, so B,
// then Col = 27 / 26 = 1, which gives A, hence AB. Zero or less gives an empty string.
QString colName(int Col)
{
    QString s;
    while (Col > 0) {
        // The minus 1 makes A to Z the remainders 0 to 25. For 26 it gives 25, so Z, and the
        // division below then leaves 0 and ends the loop; without it 26 would come out as a
        // two-letter name.
        const int m = (Col - 1) % 26;
        s.prepend(QChar('A' + m));
        Col = (Col - 1) / 26;
    }
    return s;
}

// A number value as a cell takes it (KvXlsxNumberCell of its shortest decimal text); any other
// value as it is.
QVariant cellValue(const QVariant &Value)
{
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // value. 64 characters hold that for each of the types below, so r.ec needs no test.
    char buf[64];
    std::to_chars_result r{};
    switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        r = std::to_chars(buf, buf + sizeof buf, Value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        r = std::to_chars(buf, buf + sizeof buf, Value.toULongLong());
        break;
    case QMetaType::Float:
        // The float is not widened first: 0.1f gives the text 0.1, while the same value as a
        // double would give 0.10000000149011612 and so too many digits for a number cell.
        r = std::to_chars(buf, buf + sizeof buf, Value.toFloat());
        break;
    case QMetaType::Double:
        r = std::to_chars(buf, buf + sizeof buf, Value.toDouble());
        break;
    default:
        // Null, bool and text come through here unchanged. Null has to stay null, because SetCell
        // takes it as the order to empty the cell.
        return Value;
    }
    // std::to_chars writes no terminating zero, so the length comes from the end pointer it
    // returns.
    const QByteArrayView text(buf, r.ptr - buf);
    // A number of up to 15 significant digits comes back as a double, a longer one as text:
    // 9007199254740993 has 16 and stays readable digit by digit.
    const QVariant cell = KvXlsxNumberCell(text);
    // Infinity and NaN, which no cell holds as a number, keep their text too.
    return cell.isNull() ? QVariant(QString::fromLatin1(text)) : cell;
}

// Guards the 1-based limits of an xlsx sheet: 1048576 rows and 16384 columns, the last column
// being XFD. Callers that deal with a whole row or a whole column pass 1 for the other coordinate.
void checkPos(int Row, int Col)
{
    if (Row < 1 || Row > 1048576 || Col < 1 || Col > 16384)
        throw EkvXlsxError(QStringLiteral("セルの位置が範囲外です (行 %1, 列 %2)。").arg(Row).arg(Col));
}

QDomElement firstChild(const QDomElement &parent, const QString &tag)
{
    return parent.firstChildElement(tag);
}

// Removes every child element named tag.
void removeChildren(QDomElement parent, const QString &tag)
{
    // The parent is passed by value, but a QDomElement is only a handle on a shared node, so the
    // removal acts on the caller's tree.
    QDomElement e = parent.firstChildElement(tag);
    while (!e.isNull()) {
        // The next sibling is fetched before the removal, since a removed element no longer has
        // siblings to step to.
        QDomElement next = e.nextSiblingElement(tag);
        parent.removeChild(e);
        e = next;
    }
}

// The elements that stand after sheetData in a worksheet and before mergeCells, in schema order.
const QStringList kBeforeMergeCells = {
    QStringLiteral("sheetData"),       QStringLiteral("sheetCalcPr"),      QStringLiteral("sheetProtection"),
    QStringLiteral("protectedRanges"), QStringLiteral("scenarios"),        QStringLiteral("autoFilter"),
    QStringLiteral("sortState"),       QStringLiteral("dataConsolidate"),  QStringLiteral("customSheetViews")};

// A sheet name as formulas quote it, with inner apostrophes doubled: It's becomes 'It''s'.
QString quoteSheetName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Replaces references to sheet OldName in a defined name's formula by NewName.
QString renameInFormula(QString text, const QString &OldName, const QString &NewName)
{
    // The quoted form goes first. What it writes has an apostrophe before the exclamation mark, so
    // the pattern for the bare form below doesn't pick it up a second time.
    text.replace(quoteSheetName(OldName) + QLatin1Char('!'), quoteSheetName(NewName) + QLatin1Char('!'));
    // Bare references: Data!$A$1 becomes 'Sales'!$A$1 when Data is renamed to Sales. The character
    // before the name must not be able to belong to a name, so MyData!A1 is left alone; that
    // character is captured and put back through \1. The old name is escaped because a sheet name
    // may hold characters such as a dot or a parenthesis.
    text.replace(QRegularExpression(QStringLiteral("(^|[^A-Za-z0-9_.'])") + QRegularExpression::escape(OldName) +
                                    QStringLiteral("!")),
                 QStringLiteral("\\1") + quoteSheetName(NewName) + QLatin1Char('!'));
    // The new name is always written in quotes, which is valid for names that wouldn't need them
    // too, so no test for special characters is needed.
    return text;
}

// Reads an XML part into Doc keeping every character of its text: QDomDocument's own parser
// drops text that is only blanks, which would empty a cell holding spaces (an inline string, a
// formula's cached text, a rich-text run). Names stay as written (no namespace processing), so
// the part is written back as it came. Returns false when the text is no well-formed XML.
bool loadXml(QDomDocument &Doc, const QByteArray &Data)
{
    // A document made by parsing is a valid one to build in (a default-made one is null).
    Doc = QDomDocument();
    Doc.setContent(QByteArrayLiteral("<r/>"));
    // The placeholder root has to go, because a document has one root element and the parsed one
    // is appended below.
    Doc.removeChild(Doc.documentElement());
    QXmlStreamReader reader(Data);
    reader.setNamespaceProcessing(false);
    // The insertion point: a start tag moves it down into the new element and an end tag moves it
    // back to the parent. After the root's end tag it is the document again.
    QDomNode current = Doc;
    bool hasRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // The DOM has no node of its own for the XML declaration, so it is rebuilt as a
            // processing instruction, for instance version="1.0" encoding="UTF-8"
            // standalone="yes". A part without a declaration gets none.
            if (!reader.documentVersion().isEmpty()) {
                QString decl = QStringLiteral("version=\"") + reader.documentVersion().toString() + QLatin1Char('"');
                if (!reader.documentEncoding().isEmpty())
                    decl += QStringLiteral(" encoding=\"") + reader.documentEncoding().toString() + QLatin1Char('"');
                if (reader.isStandaloneDocument())
                    decl += QStringLiteral(" standalone=\"yes\"");
                Doc.appendChild(Doc.createProcessingInstruction(QStringLiteral("xml"), decl));
            }
            break;
        case QXmlStreamReader::StartElement: {
            // The qualified name keeps its prefix, and so do the attribute names below. The rest
            // of the code relies on that when it looks up attributes by their literal text, such
            // as r:id.
            QDomElement e = Doc.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations())
                e.setAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix().toString(),
                               ns.namespaceUri().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            current.appendChild(e);
            current = e;
            hasRoot = true;
            break;
        }
        case QXmlStreamReader::EndElement:
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root element, such as a line break after the declaration, has no
            // element to belong to and is dropped. Inside an element blanks are kept, and CDATA
            // stays CDATA.
            if (current.isElement())
                current.appendChild(reader.isCDATA() ? QDomNode(Doc.createCDATASection(reader.text().toString()))
                                                     : QDomNode(Doc.createTextNode(reader.text().toString())));
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(Doc.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            current.appendChild(Doc.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                reader.processingInstructionData().toString()));
            break;
        // Tokens such as a DTD are dropped. A parse error arrives here as well, as an invalid
        // token; atEnd then ends the loop and the error is tested after it.
        default:
            break;
        }
    }
    // Empty data also fails here. Since part() returns an empty array for an absent part, callers
    // can pass its result straight in and learn from the return value whether there was something
    // to read.
    if (reader.hasError() || !hasRoot) {
        // The half-built tree is given up, so on failure the caller holds a null document, not a
        // truncated one.
        Doc = QDomDocument();
        return false;
    }
    return true;
}

} // namespace

// One cell of a new workbook. Value and format are independent: each setter changes its own
// fields, so they can be called in either order, and a cell with a format alone has a null value.
struct MemCell {
    QVariant Value;
    // When set, Value is the formula's text with its leading equals sign, which saveNew cuts off
    // again.
    bool Formula = false;
    // Index into Impl::Formats, or -1 for no format.
    int Format = -1;
};

// One sheet of a new workbook. The keys are 1-based; saveNew takes 1 off each when it hands them
// to libxlsxwriter.
struct MemSheet {
    QString Name;
    // Keyed by row, then column, so iteration runs row by row from left to right.
    QMap<QPair<int, int>, MemCell> Cells;
    QMap<int, double> Widths;
    QMap<int, double> Heights;
    QList<QRect> Merges; // x = column, y = row
    QMap<int, int> RowFormats; // a whole row's format (an index into the formats)
};

// One sheet of a template-based workbook, whether it came with the template, was added or was
// copied. Doc is the version that counts while editing; the bytes in Parts are replaced by it only
// at saving.
struct DomSheet {
    QString Name;
    QString Path;  // part name in the package ("xl/worksheets/sheet1.xml")
    QString RelId; // relationship id in the workbook; empty for a sheet not yet in the package
    // Stays 0 for an added or copied sheet until saveTemplate gives it a number above those in
    // use.
    int SheetId = 0;
    QDomDocument Doc;
    QString SourceName; // name at opening time (for defined names)
    // Position of the sheet in the workbook as opened, which is how localSheetId refers to it. A
    // copy carries the index of the sheet it came from, and an added sheet has -1, so no defined
    // name follows it.
    int SourceIndex = -1;
};

// The state of a book. Template picks the mode and is set before anything is loaded. Mem and
// Formats serve a new workbook; Parts, Dom, SharedStrings and NextSheetNo serve a template.
class TkvXlsxBook::Impl {
public:
    bool Template = false;
    // Index of the active sheet in either mode. Inserting or deleting a sheet has to adjust it so
    // that it goes on meaning the same sheet.
    int Active = 0;
    // new workbook
    std::vector<MemSheet> Mem;
    // Shared by all sheets, without duplicates. Cells and rows refer to entries by index, so
    // entries may be appended but not removed or reordered.
    std::vector<TkvXlsxFormat> Formats;
    // template
    QList<QPair<QString, QByteArray>> Parts; // package parts in their order
    // The order here is the tab order that is saved. Inserting or erasing moves elements, so a
    // reference into this vector must not be used after either.
    std::vector<DomSheet> Dom;
    // The plain text of each shared string, at the index by which cells refer to it.
    QStringList SharedStrings;
    // Number for the next sheetN.xml part. It only grows, so the part name of a deleted sheet
    // isn't handed out again.
    int NextSheetNo = 1;

    // Gives an empty array both for an absent part and for an empty one; hasPart tells the two
    // apart.
    QByteArray part(const QString &name) const
    {
        for (const auto &p : Parts)
            if (p.first == name)
                return p.second;
        return {};
    }
    bool hasPart(const QString &name) const
    {
        for (const auto &p : Parts)
            if (p.first == name)
                return true;
        return false;
    }
    // Replaces the data in place so that the part keeps its position in the package; an unknown
    // name goes to the end.
    void setPart(const QString &name, const QByteArray &data)
    {
        for (auto &p : Parts)
            if (p.first == name) {
                p.second = data;
                return;
            }
        Parts.append({name, data});
    }
    // Does nothing when there is no such part. saveTemplate relies on that for the .rels part of a
    // deleted sheet, which not every sheet has.
    void removePart(const QString &name)
    {
        for (int i = 0; i < Parts.size(); ++i)
            if (Parts[i].first == name) {
                Parts.removeAt(i);
                return;
            }
    }

    int count() const { return Template ? int(Dom.size()) : int(Mem.size()); }
    // Called before the index is used to reach into Dom or Mem, whose operator[] does no range
    // check.
    void checkSheet(int Sheet) const
    {
        if (Sheet < 0 || Sheet >= count())
            throw EkvXlsxError(QStringLiteral("シートのインデックスが範囲を超えています (%1)").arg(Sheet));
    }

    // --- template sheets -------------------------------------------------------------------

    QDomElement sheetData(DomSheet &s)
    {
        // Creates the element when it is absent, so callers can insert into the result without a
        // test.
        QDomElement root = s.Doc.documentElement();
        QDomElement sd = firstChild(root, QStringLiteral("sheetData"));
        if (sd.isNull()) {
            sd = s.Doc.createElement(QStringLiteral("sheetData"));
            root.appendChild(sd);
        }
        return sd;
    }

    // Finds a row, or makes it when Create is set; otherwise a missing row gives a null element.
    // Rows are taken to stand in ascending order, and a new one keeps that order: with rows 2 and
    // 5 present, asking for 3 stops at 5 and inserts before it.
    QDomElement findRow(DomSheet &s, int Row, bool Create)
    {
        QDomElement sd = sheetData(s);
        for (QDomElement r = sd.firstChildElement(QStringLiteral("row")); !r.isNull();
             r = r.nextSiblingElement(QStringLiteral("row"))) {
            const int n = r.attribute(QStringLiteral("r")).toInt();
            if (n == Row)
                return r;
            if (n > Row) {
                if (!Create)
                    return {};
                QDomElement nr = s.Doc.createElement(QStringLiteral("row"));
                nr.setAttribute(QStringLiteral("r"), Row);
                sd.insertBefore(nr, r);
                return nr;
            }
        }
        if (!Create)
            return {};
        QDomElement nr = s.Doc.createElement(QStringLiteral("row"));
        nr.setAttribute(QStringLiteral("r"), Row);
        sd.appendChild(nr);
        return nr;
    }

    // The same search one level down, by column within the row. With Create set, a missing row is
    // made as well, so the result is then not null.
    QDomElement findCell(DomSheet &s, int Row, int Col, bool Create)
    {
        QDomElement r = findRow(s, Row, Create);
        if (r.isNull())
            return {};
        // The spans attribute is an optional hint at the columns a row uses. A cell inserted
        // outside them would make it wrong, so it is dropped; this also happens when a cell is
        // only looked up.
        r.removeAttribute(QStringLiteral("spans"));
        for (QDomElement c = r.firstChildElement(QStringLiteral("c")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("c"))) {
            int cr = 0, cc = 0;
            // Only the column is used from here on, as the row is already known from the element
            // that holds the cell.
            TkvXlsxBook::ParseCellRef(c.attribute(QStringLiteral("r")), cr, cc);
            if (cc == Col)
                return c;
            if (cc > Col) {
                if (!Create)
                    return {};
                QDomElement nc = s.Doc.createElement(QStringLiteral("c"));
                nc.setAttribute(QStringLiteral("r"), TkvXlsxBook::CellRef(Row, Col));
                r.insertBefore(nc, c);
                return nc;
            }
        }
        if (!Create)
            return {};
        QDomElement nc = s.Doc.createElement(QStringLiteral("c"));
        nc.setAttribute(QStringLiteral("r"), TkvXlsxBook::CellRef(Row, Col));
        r.appendChild(nc);
        return nc;
    }

    // Removes the formula, value or inline string and the type attribute that says how to read
    // them. The style attribute stays, which is how a template's cell keeps its look when its
    // value is replaced.
    static void clearCellContent(QDomElement c)
    {
        while (!c.firstChild().isNull())
            c.removeChild(c.firstChild());
        c.removeAttribute(QStringLiteral("t"));
    }

    // Gives the sheet's list of merged ranges. Without Create the result is null for a sheet that
    // has none.
    QDomElement mergeCellsElement(DomSheet &s, bool Create)
    {
        QDomElement root = s.Doc.documentElement();
        QDomElement mc = firstChild(root, QStringLiteral("mergeCells"));
        if (!mc.isNull() || !Create)
            return mc;
        mc = s.Doc.createElement(QStringLiteral("mergeCells"));
        // The last child found in kBeforeMergeCells marks the place. The schema fixes the order of
        // a worksheet's children, so the new element can't simply be appended behind, say, the
        // page margins.
        QDomElement after;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (kBeforeMergeCells.contains(e.tagName()))
                after = e;
        if (after.isNull())
            root.appendChild(mc);
        else
            root.insertAfter(mc, after);
        return mc;
    }

    // To be called after each change to the list, since the count attribute is stored apart from
    // the entries it counts.
    static void updateMergeCount(QDomElement mc)
    {
        mc.setAttribute(QStringLiteral("count"), mc.elementsByTagName(QStringLiteral("mergeCell")).size());
    }

    // Prepares the document of a copied sheet: it shares no drawings, tables or printer settings
    // with the sheet it was copied from (those belong to one sheet each) and is not a selected tab.
    static void detachCopy(QDomDocument &doc)
    {
        // The copy is written without a .rels part of its own, so a relationship id such as the
        // one on a drawing element would lead nowhere.
        QDomElement root = doc.documentElement();
        for (const char *tag : {"drawing", "legacyDrawing", "legacyDrawingHF", "picture", "tableParts", "controls",
                                "oleObjects", "extLst"})
            removeChildren(root, QString::fromLatin1(tag));
        QDomElement ps = firstChild(root, QStringLiteral("pageSetup"));
        // Paper size, orientation and scaling stay on the element; only its link to the printer
        // settings part goes.
        if (!ps.isNull())
            ps.removeAttribute(QStringLiteral("r:id"));
        QDomElement views = firstChild(root, QStringLiteral("sheetViews"));
        // When the sheet has no sheetViews, views is a null element, its first child is null too
        // and the loop doesn't run.
        for (QDomElement v = views.firstChildElement(QStringLiteral("sheetView")); !v.isNull();
             v = v.nextSiblingElement(QStringLiteral("sheetView")))
            v.removeAttribute(QStringLiteral("tabSelected"));
    }

    void loadTemplate(const QString &FileName);
    void saveTemplate(const QString &FileName);
    void saveNew(const QString &FileName);
};

// --- opening a template ----------------------------------------------------------------------

void TkvXlsxBook::Impl::loadTemplate(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EkvXlsxError(QStringLiteral("テンプレートファイル %1 を開けません。").arg(QDir::toNativeSeparators(FileName)));
    // The first bytes are enough to tell an old .xls or a foreign file from a zip, and so to give
    // a fitting message before the package is opened.
    const QByteArray head = f.read(8);
    f.close();
    const bool oleFile = head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"));
    // Either sign is enough: an old workbook renamed to .xlsx is caught by its content, and a .xls
    // file by its extension whatever it holds.
    if (oleFile || QFileInfo(FileName).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0)
        throw EkvXlsxError(
            QStringLiteral("テンプレートファイル %1 は Excel 97-2003 形式 (.xls) のため使用できません。"
                           "Excel 形式 (.xlsx) で保存し直して下さい。")
                .arg(QDir::toNativeSeparators(FileName)));
    const QString badFormat =
        QStringLiteral("テンプレートファイル %1 は Excel 形式 (.xlsx) のファイルではありません。").arg(QDir::toNativeSeparators(FileName));
    // A zip file begins with the letters PK. Anything else, an empty file included, is turned away
    // here.
    if (!head.startsWith("PK"))
        throw EkvXlsxError(badFormat);

    unzFile zip = unzOpen64(QFile::encodeName(FileName).constData());
    if (!zip)
        throw EkvXlsxError(badFormat);
    // rc carries the loop: it stays UNZ_OK while there are entries and becomes
    // UNZ_END_OF_LIST_OF_FILE after the last one. Any other code is a read error and is caught
    // after the loop.
    int rc = unzGoToFirstFile(zip);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        // Filled with zeros and passed with one byte less than its size, so the name ends in a
        // zero even when an entry's name fills the buffer.
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            // The zip handle has no owner that would close it, so each way out by an exception
            // closes it first.
            unzClose(zip);
            throw EkvXlsxError(badFormat);
        }
        QByteArray data;
        char buf[65536];
        int n = 0;
        // A positive n is a block of data, 0 the end of the entry and a negative one an error,
        // which is tested together with the result of closing.
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            data.append(buf, n);
        // A read error or a bad checksum makes the package unusable.
        if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) {
            unzClose(zip);
            throw EkvXlsxError(badFormat);
        }
        Parts.append({QString::fromUtf8(name), data});
        rc = unzGoToNextFile(zip);
    }
    unzClose(zip);
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw EkvXlsxError(badFormat);
    // The workbook part and the content types are the least a package must have here, as
    // saveTemplate rewrites both.
    if (!hasPart(QStringLiteral("xl/workbook.xml")) || !hasPart(QStringLiteral("[Content_Types].xml")))
        throw EkvXlsxError(badFormat);

    QDomDocument wb, rels;
    if (!loadXml(wb, part(QStringLiteral("xl/workbook.xml"))) ||
        !loadXml(rels, part(QStringLiteral("xl/_rels/workbook.xml.rels"))))
        throw EkvXlsxError(badFormat);
    // Relationship id to part name. The sheet list names its sheets only by relationship id, so
    // this map leads to their parts.
    QMap<QString, QString> targets;
    for (QDomElement r = rels.documentElement().firstChildElement(QStringLiteral("Relationship")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Relationship"))) {
        QString t = r.attribute(QStringLiteral("Target"));
        // A target is either absolute within the package or relative to xl/. Both
        // /xl/worksheets/sheet1.xml and worksheets/sheet1.xml become xl/worksheets/sheet1.xml, the
        // form in which Parts holds its names; cleanPath also resolves steps such as ../.
        t = t.startsWith(QLatin1Char('/')) ? t.mid(1) : QString(QStringLiteral("xl/") + t);
        targets.insert(r.attribute(QStringLiteral("Id")), QDir::cleanPath(t));
    }
    QDomElement sheets = wb.documentElement().firstChildElement(QStringLiteral("sheets"));
    for (QDomElement e = sheets.firstChildElement(QStringLiteral("sheet")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("sheet"))) {
        DomSheet s;
        s.Name = e.attribute(QStringLiteral("name"));
        s.SourceName = s.Name;
        // Taken before the push, so it is the 0-based position of this sheet in the list.
        s.SourceIndex = int(Dom.size());
        s.RelId = e.attribute(QStringLiteral("r:id"));
        s.SheetId = e.attribute(QStringLiteral("sheetId")).toInt();
        s.Path = targets.value(s.RelId);
        // A sheet that has no relationship, or whose part is absent or malformed, makes the whole
        // template unusable; nothing is opened in part.
        if (s.Path.isEmpty() || !loadXml(s.Doc, part(s.Path)))
            throw EkvXlsxError(badFormat);
        Dom.push_back(std::move(s));
    }
    // A workbook needs at least one sheet, and the clamp below needs an upper bound of 0 or more.
    if (Dom.empty())
        throw EkvXlsxError(badFormat);
    QDomElement view = wb.documentElement().firstChildElement(QStringLiteral("bookViews")).firstChildElement();
    // A missing activeTab counts as 0 and one past the end as the last sheet: with three sheets, 7
    // becomes 2.
    Active = qBound(0, view.attribute(QStringLiteral("activeTab"), QStringLiteral("0")).toInt(), int(Dom.size()) - 1);

    QDomDocument sst;
    // The shared strings are optional: a workbook without text has no such part, and then the list
    // simply stays empty.
    if (loadXml(sst, part(QStringLiteral("xl/sharedStrings.xml")))) {
        for (QDomElement si = sst.documentElement().firstChildElement(QStringLiteral("si")); !si.isNull();
             si = si.nextSiblingElement(QStringLiteral("si"))) {
            QString text;
            // A rich text is split into runs with one t each; they are joined in order, so runs Ab
            // and c give Abc.
            const QDomNodeList ts = si.elementsByTagName(QStringLiteral("t"));
            for (int i = 0; i < ts.size(); ++i) {
                // Phonetic runs (rPh) are not part of the text.
                if (ts.at(i).parentNode().nodeName() == QStringLiteral("rPh"))
                    continue;
                text += ts.at(i).toElement().text();
            }
            // Appended even when the text is empty, because cells refer to these strings by
            // position and a gap would shift all that follow.
            SharedStrings << text;
        }
    }
    for (const auto &p : Parts) {
        static const QRegularExpression re(QStringLiteral("^xl/worksheets/sheet(\\d+)\\.xml$"));
        const auto m = re.match(p.first);
        // Goes above the highest number in use and doesn't fill gaps: with sheet1.xml and
        // sheet7.xml the next new part is sheet8.xml.
        if (m.hasMatch())
            NextSheetNo = std::max(NextSheetNo, m.captured(1).toInt() + 1);
    }
}

// --- writing a template-based workbook -------------------------------------------------------

void TkvXlsxBook::Impl::saveTemplate(const QString &FileName)
{
    // The package-level parts are parsed afresh from Parts, changed, and put back further down
    // together with the sheets. Removals come first, then additions, then the sheet list that
    // refers to both.
    QDomDocument wb, rels, types;
    loadXml(wb, part(QStringLiteral("xl/workbook.xml")));
    loadXml(rels, part(QStringLiteral("xl/_rels/workbook.xml.rels")));
    loadXml(types, part(QStringLiteral("[Content_Types].xml")));
    QDomElement relsRoot = rels.documentElement();
    QDomElement typesRoot = types.documentElement();

    // Part names in the content types begin with a slash, while names in Parts don't, hence the
    // slash in the comparison.
    auto removeOverride = [&](const QString &partName) {
        for (QDomElement o = typesRoot.firstChildElement(QStringLiteral("Override")); !o.isNull();
             o = o.nextSiblingElement(QStringLiteral("Override")))
            if (o.attribute(QStringLiteral("PartName")) == QLatin1Char('/') + partName) {
                typesRoot.removeChild(o);
                return;
            }
    };
    // Removes each relationship that the predicate accepts, stepping to the next one before the
    // current one leaves the tree.
    auto removeRel = [&](auto pred) {
        QDomElement r = relsRoot.firstChildElement(QStringLiteral("Relationship"));
        while (!r.isNull()) {
            QDomElement next = r.nextSiblingElement(QStringLiteral("Relationship"));
            if (pred(r))
                relsRoot.removeChild(r);
            r = next;
        }
    };

    // The calculation chain lists formula cells by position; cells changed here would make it
    // stale, and a stale chain is a reason for a repair prompt. Excel rebuilds it on its own.
    if (hasPart(QStringLiteral("xl/calcChain.xml"))) {
        // A part is known in three places: the package, the content types and the relationships.
        // All three have to go together, or the workbook would name a part that isn't there.
        removePart(QStringLiteral("xl/calcChain.xml"));
        removeOverride(QStringLiteral("xl/calcChain.xml"));
        removeRel([](const QDomElement &r) { return r.attribute(QStringLiteral("Type")) == kCalcChainRelType; });
    }

    // Sheets of the template that are gone.
    QStringList keptPaths;
    // A sheet with a relationship id came with the template, so the paths collected are those of
    // template sheets still present.
    for (const auto &s : Dom)
        if (!s.RelId.isEmpty())
            keptPaths << s.Path;
    QStringList gonePaths;
    // Deleted sheets have left no trace in Dom, so they are found as worksheet relationships whose
    // part no sheet claims. This has to run before the new sheets get relationships, since their
    // paths aren't in keptPaths and they would be taken for deleted ones.
    for (QDomElement r = relsRoot.firstChildElement(QStringLiteral("Relationship")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Relationship")))
        if (r.attribute(QStringLiteral("Type")) == kWorksheetRelType) {
            QString t = r.attribute(QStringLiteral("Target"));
            t = QDir::cleanPath(t.startsWith(QLatin1Char('/')) ? t.mid(1) : QString(QStringLiteral("xl/") + t));
            if (!keptPaths.contains(t))
                gonePaths << t;
        }
    for (const QString &p : gonePaths) {
        removePart(p);
        // A part's own relationships lie in a _rels folder beside it: for xl/worksheets/sheet2.xml
        // that is xl/worksheets/_rels/sheet2.xml.rels.
        const QString relsPath = QFileInfo(p).path() + QStringLiteral("/_rels/") + QFileInfo(p).fileName() + QStringLiteral(".rels");
        removePart(relsPath);
        removeOverride(p);
        removeRel([&](const QDomElement &r) {
            QString t = r.attribute(QStringLiteral("Target"));
            t = QDir::cleanPath(t.startsWith(QLatin1Char('/')) ? t.mid(1) : QString(QStringLiteral("xl/") + t));
            return t == p;
        });
    }

    // New sheets get their parts and relationships.
    int maxSheetId = 0;
    // Sheet ids must be unique within the workbook. With ids 1 and 4 present, the first new sheet
    // gets 5.
    for (const auto &s : Dom)
        maxSheetId = std::max(maxSheetId, s.SheetId);
    QStringList relIds;
    for (QDomElement r = relsRoot.firstChildElement(QStringLiteral("Relationship")); !r.isNull();
         r = r.nextSiblingElement(QStringLiteral("Relationship")))
        relIds << r.attribute(QStringLiteral("Id"));
    int relNo = 1;
    for (auto &s : Dom) {
        if (!s.RelId.isEmpty())
            continue;
        // Takes the lowest free number, counting the relationships of styles, theme and other
        // parts too: with rId1 to rId3 and rId5 in use it is rId4. The id is then added to relIds
        // so that the next sheet doesn't get it as well.
        while (relIds.contains(QStringLiteral("rId%1").arg(relNo)))
            ++relNo;
        s.RelId = QStringLiteral("rId%1").arg(relNo);
        relIds << s.RelId;
        s.SheetId = ++maxSheetId;
        QDomElement r = rels.createElement(QStringLiteral("Relationship"));
        r.setAttribute(QStringLiteral("Id"), s.RelId);
        r.setAttribute(QStringLiteral("Type"), kWorksheetRelType);
        r.setAttribute(QStringLiteral("Target"), s.Path.mid(3)); // relative to xl/
        relsRoot.appendChild(r);
        // A worksheet part needs its content type stated by name; the general entry for the xml
        // extension doesn't make it a worksheet.
        QDomElement o = types.createElement(QStringLiteral("Override"));
        o.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + s.Path);
        o.setAttribute(QStringLiteral("ContentType"), kWorksheetContentType);
        typesRoot.appendChild(o);
    }

    // The workbook's sheet list, active tab and defined names.
    QDomElement wbRoot = wb.documentElement();
    QDomElement sheets = wbRoot.firstChildElement(QStringLiteral("sheets"));
    // The list is emptied and written anew from Dom, which covers renamed, moved, added and
    // deleted sheets in one step.
    while (!sheets.firstChild().isNull())
        sheets.removeChild(sheets.firstChild());
    for (const auto &s : Dom) {
        QDomElement e = wb.createElement(QStringLiteral("sheet"));
        e.setAttribute(QStringLiteral("name"), s.Name);
        e.setAttribute(QStringLiteral("sheetId"), s.SheetId);
        e.setAttribute(QStringLiteral("r:id"), s.RelId);
        sheets.appendChild(e);
    }
    QDomElement view = wbRoot.firstChildElement(QStringLiteral("bookViews")).firstChildElement(QStringLiteral("workbookView"));
    if (!view.isNull()) {
        view.setAttribute(QStringLiteral("activeTab"), Active);
        // firstSheet is the index of the leftmost tab in view. It refers to the old sheet list and
        // might point past the end of the new one.
        view.removeAttribute(QStringLiteral("firstSheet"));
    }
    QDomElement names = wbRoot.firstChildElement(QStringLiteral("definedNames"));
    if (!names.isNull()) {
        // The names are collected and taken out before any is put back, because one old name can
        // turn into none, one or several new ones.
        QList<QDomElement> oldNames;
        for (QDomElement n = names.firstChildElement(QStringLiteral("definedName")); !n.isNull();
             n = n.nextSiblingElement(QStringLiteral("definedName")))
            oldNames << n;
        for (auto &n : oldNames)
            names.removeChild(n);
        for (const auto &n : oldNames) {
            if (!n.hasAttribute(QStringLiteral("localSheetId"))) {
                QString text = n.text();
                for (const auto &s : Dom)
                    if (s.SourceIndex >= 0 && s.Name != s.SourceName)
                        text = renameInFormula(text, s.SourceName, s.Name);
                // The clone keeps the name's attributes; only its text is exchanged.
                QDomElement c = n.cloneNode(true).toElement();
                while (!c.firstChild().isNull())
                    c.removeChild(c.firstChild());
                c.appendChild(wb.createTextNode(text));
                names.appendChild(c);
                continue;
            }
            // A name of one sheet (a print area, print titles) goes with that sheet and with
            // every copy of it.
            const int src = n.attribute(QStringLiteral("localSheetId")).toInt();
            // With a print area for sheet 0 whose original now stands at index 0 and a copy at
            // index 2, two names are written, with localSheetId 0 and 2, each with the reference
            // changed to its own sheet. If the sheet was deleted nothing matches and the name goes
            // too.
            for (int i = 0; i < int(Dom.size()); ++i) {
                if (Dom[i].SourceIndex != src)
                    continue;
                QDomElement c = n.cloneNode(true).toElement();
                c.setAttribute(QStringLiteral("localSheetId"), i);
                const QString text = renameInFormula(n.text(), Dom[i].SourceName, Dom[i].Name);
                while (!c.firstChild().isNull())
                    c.removeChild(c.firstChild());
                c.appendChild(wb.createTextNode(text));
                names.appendChild(c);
            }
        }
        // The schema doesn't allow an empty definedNames element.
        if (names.firstChildElement().isNull())
            wbRoot.removeChild(names);
    }

    // An indent of -1 writes no line breaks or indentation. Any other value would add blanks
    // between elements.
    setPart(QStringLiteral("xl/workbook.xml"), wb.toByteArray(-1));
    setPart(QStringLiteral("xl/_rels/workbook.xml.rels"), rels.toByteArray(-1));
    setPart(QStringLiteral("[Content_Types].xml"), types.toByteArray(-1));
    for (auto &s : Dom) {
        QDomElement root = s.Doc.documentElement();
        // The used range is worked out again by the reader.
        removeChildren(root, QStringLiteral("dimension"));
        QDomElement views = firstChild(root, QStringLiteral("sheetViews"));
        for (QDomElement v = views.firstChildElement(QStringLiteral("sheetView")); !v.isNull();
             v = v.nextSiblingElement(QStringLiteral("sheetView"))) {
            // Exactly one sheet may be selected. With several selected, Excel opens them as a
            // group and typing into one changes the others as well.
            if (&s == &Dom[Active])
                v.setAttribute(QStringLiteral("tabSelected"), 1);
            else
                v.removeAttribute(QStringLiteral("tabSelected"));
        }
        // Overwrites the part of a template sheet and appends one for a new sheet, whose content
        // type and relationship were added above.
        setPart(s.Path, s.Doc.toByteArray(-1));
    }

    // QSaveFile puts the new content in place only at commit, so a failure before that leaves an
    // existing file as it was. The zip library writes to a path of its own, so the package is
    // first built in a temporary folder that removes itself.
    QSaveFile out(FileName);
    QTemporaryDir tmp;
    const QString tmpName = tmp.path() + QStringLiteral("/book.xlsx");
    {
        const QString cannotWrite = QStringLiteral("ファイル %1 を書き込めません。").arg(QDir::toNativeSeparators(FileName));
        zipFile zip = zipOpen64(QFile::encodeName(tmpName).constData(), APPEND_STATUS_CREATE);
        if (!zip)
            throw EkvXlsxError(QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(FileName)));
        const QDateTime now = QDateTime::currentDateTime();
        bool ok = true;
        for (const auto &p : Parts) {
            zip_fileinfo zi{};
            zi.tmz_date.tm_year = uInt(now.date().year());
            // The zip structure counts months from 0, QDate from 1.
            zi.tmz_date.tm_mon = uInt(now.date().month() - 1);
            zi.tmz_date.tm_mday = uInt(now.date().day());
            zi.tmz_date.tm_hour = uInt(now.time().hour());
            zi.tmz_date.tm_min = uInt(now.time().minute());
            zi.tmz_date.tm_sec = uInt(now.time().second());
            const QByteArray name = p.first.toUtf8();
            // The calls are chained so that a failing one skips the rest for this part, and the
            // loop then stops.
            ok = zipOpenNewFileInZip64(zip, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
                 zipWriteInFileInZip(zip, p.second.constData(), unsigned(p.second.size())) == ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK;
            if (!ok)
                break;
        }
        // zipClose stands first in the condition so that the archive is closed even when writing a
        // part failed.
        if (zipClose(zip, nullptr) != ZIP_OK || !ok)
            throw EkvXlsxError(cannotWrite);
    }
    // Declared after the temporary folder and so destroyed before it: the file is closed by the
    // time the folder is removed.
    QFile done(tmpName);
    if (!done.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(done.readAll()) < 0 ||
        !out.commit())
        throw EkvXlsxError(QStringLiteral("ファイル %1 を書き込めません。").arg(QDir::toNativeSeparators(FileName)));
}

// --- writing a new workbook ------------------------------------------------------------------

void TkvXlsxBook::Impl::saveNew(const QString &FileName)
{
    // libxlsxwriter works with the file name in the system's encoding and with UTF-8 for all text
    // within the workbook.
    const QByteArray path = QFile::encodeName(FileName);
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        throw EkvXlsxError(QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(FileName)));
    std::vector<lxw_format *> fmts;
    // One library format for each entry, in the same order, so that an index stored in a cell or
    // row also fits fmts. The workbook owns these objects and frees them when it is closed.
    for (const auto &f : Formats) {
        lxw_format *x = workbook_add_format(wb);
        if (f.Bold)
            format_set_bold(x);
        if (f.Border)
            format_set_border(x, LXW_BORDER_THIN);
        if (f.Wrap)
            format_set_text_wrap(x);
        if (f.Fill.isValid()) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            // The mask drops the alpha byte: #FFCC00 is 0xFFFFCC00 as a QRgb and 0xFFCC00 for the
            // library.
            format_set_bg_color(x, lxw_color_t(f.Fill.rgb() & 0xFFFFFF));
        }
        if (!f.NumFormat.isEmpty())
            format_set_num_format(x, f.NumFormat.toUtf8().constData());
        if (f.Rotation != 0)
            format_set_rotation(x, int16_t(f.Rotation));
        if (f.Center)
            format_set_align(x, LXW_ALIGN_CENTER);
        fmts.push_back(x);
    }
    // libxlsxwriter needs at least one sheet.
    std::vector<MemSheet> sheets = Mem;
    // The sheet is added to a local copy, so saving an empty book doesn't give the book itself a
    // sheet.
    if (sheets.empty())
        sheets.push_back(MemSheet{QStringLiteral("Sheet1"), {}, {}, {}, {}});
    // Holds the first failure. The loops below stop at it, but the workbook is still closed before
    // anything is thrown, as closing is what releases its memory.
    lxw_error err = LXW_NO_ERROR;
    int idx = 0;
    for (const auto &s : sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, s.Name.toUtf8().constData());
        // The library gives no worksheet for a name it refuses.
        if (!ws) {
            workbook_close(wb);
            throw EkvXlsxError(QStringLiteral("シート名 %1 は使用できません。").arg(s.Name));
        }
        if (idx++ == Active)
            worksheet_activate(ws);
        for (auto it = s.Widths.begin(); it != s.Widths.end(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), it.value(), nullptr);
        // Rows with a height or a format of their own; a formatted row keeps its height.
        QList<int> rows = s.Heights.keys() + s.RowFormats.keys();
        // A row that has both a height and a format must come up once only, since one call sets
        // both and a second would overwrite the first. Heights for 2 and 5 and formats for 5 and 7
        // give the rows 2, 5 and 7.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const int row : rows) {
            const auto f = s.RowFormats.constFind(row);
            worksheet_set_row(ws, lxw_row_t(row - 1), s.Heights.value(row, LXW_DEF_ROW_HEIGHT),
                              f == s.RowFormats.constEnd() ? nullptr : fmts[size_t(f.value())]);
        }
        for (auto it = s.Cells.begin(); it != s.Cells.end(); ++it) {
            const lxw_row_t r = lxw_row_t(it.key().first - 1);
            const lxw_col_t c = lxw_col_t(it.key().second - 1);
            const MemCell &cell = it.value();
            lxw_format *f = cell.Format >= 0 ? fmts[size_t(cell.Format)] : nullptr;
            const QVariant &v = cell.Value;
            // Formulas are tested first because their value is a string as well and would
            // otherwise be written as text. A null value is a cell that has only a format, and it
            // is written as a blank.
            if (cell.Formula)
                err = worksheet_write_formula(ws, r, c, v.toString().mid(1).toUtf8().constData(), f);
            else if (v.isNull())
                err = worksheet_write_blank(ws, r, c, f);
            else if (v.typeId() == QMetaType::Bool)
                err = worksheet_write_boolean(ws, r, c, v.toBool(), f);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double ||
                     v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
                     v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Float)
                err = worksheet_write_number(ws, r, c, v.toDouble(), f);
            else
                err = worksheet_write_string(ws, r, c, v.toString().toUtf8().constData(), f);
            if (err != LXW_NO_ERROR)
                break;
        }
        // Merges come after the cells because merging writes the whole range itself, including the
        // top-left cell that the loop above has already filled.
        for (const QRect &m : s.Merges) {
            if (err != LXW_NO_ERROR)
                break;
            // The merged range shows the value of its top-left cell.
            const MemCell top = s.Cells.value({m.top(), m.left()});
            lxw_format *f = top.Format >= 0 ? fmts[size_t(top.Format)] : nullptr;
            // The library call takes only text, so the range is first merged with an empty one and
            // the top-left cell's value is then written over it with its own type.
            err = worksheet_merge_range(ws, lxw_row_t(m.top() - 1), lxw_col_t(m.left() - 1), lxw_row_t(m.bottom() - 1),
                                        lxw_col_t(m.right() - 1), "", f);
            if (err == LXW_NO_ERROR && !top.Value.isNull() && !top.Formula) {
                if (top.Value.typeId() == QMetaType::QString)
                    worksheet_write_string(ws, lxw_row_t(m.top() - 1), lxw_col_t(m.left() - 1),
                                           top.Value.toString().toUtf8().constData(), f);
                else
                    worksheet_write_number(ws, lxw_row_t(m.top() - 1), lxw_col_t(m.left() - 1), top.Value.toDouble(), f);
            }
        }
        if (err != LXW_NO_ERROR)
            break;
    }
    // Closing is what writes the file, so its result counts too; an earlier error takes precedence
    // in the message.
    const lxw_error closeErr = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR)
        throw EkvXlsxError(QStringLiteral("ファイル %1 を書き込めません。(%2)")
                               .arg(QDir::toNativeSeparators(FileName), QString::fromUtf8(lxw_strerror(err))));
}

// --- the public operations -------------------------------------------------------------------

QVariant KvXlsxNumberCell(QByteArrayView Text)
{
    // A cell keeps a double and shows at most 15 significant digits of it: a number of more
    // digits would be read back as another number, one beyond the exponents a cell takes as
    // infinity or zero.
    constexpr int kDigits = 15;
    // Keeps clear of the ends of a double's range: a magnitude of 307 means less than 1e308, below
    // the maximum of about 1.8e308, and -307 means at least 1e-307, above the smallest normal
    // value of about 2.2e-308.
    constexpr long long kMaxExponent = 307;
    // There are three kinds of result: null when the text is no decimal number, a double when a
    // cell can hold it faithfully, and otherwise the text itself unchanged. The whole text must
    // fit the form sign, digits with at most one point, exponent; a blank at either end makes it
    // no number.
    const qsizetype n = Text.size();
    qsizetype i = 0;
    if (i < n && (Text[i] == '+' || Text[i] == '-'))
        ++i;
    // digits counts all digits and whole those before the point; first and last are the positions
    // of the first and last nonzero digit. For 0012.50 they end as digits 6, whole 4, first 2 and
    // last 4, which makes 3 significant digits.
    int digits = 0, whole = 0, first = -1, last = -1;
    bool point = false;
    for (; i < n; ++i) {
        const char c = Text[i];
        // A second point fails this test, ends the loop as a non-digit and leaves unread text, so
        // 1.2.3 is no number.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (c != '0') {
            if (first < 0)
                first = digits;
            last = digits;
        }
        ++digits;
        if (!point)
            ++whole;
    }
    // Covers the empty text, a lone sign or point, and words such as inf and nan.
    if (digits == 0)
        return {};
    long long exponent = 0;
    if (i < n && (Text[i] == 'e' || Text[i] == 'E')) {
        ++i;
        const bool negative = i < n && Text[i] == '-';
        if (i < n && (Text[i] == '+' || Text[i] == '-'))
            ++i;
        // An exponent mark with nothing after it, as in 1e or 1e+, is no number.
        if (i == n)
            return {};
        // Capped so that a very long exponent can't overflow. A billion is still far outside the
        // accepted range, so the cap doesn't change the outcome.
        for (; i < n && Text[i] >= '0' && Text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (Text[i] - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    if (i != n)
        return {};
    // Zero has no significant digit to measure. It is a number whatever its exponent, and a minus
    // sign is dropped: -0.00 gives 0.
    if (first < 0)
        return 0.0;
    // The power of ten of the first significant digit.
    const long long magnitude = whole - 1 - first + exponent;
    // For 0.00123, first is 3 and whole is 1, so the magnitude is 1 - 1 - 3 = -3, as in 1.23e-3.
    // An exponent in the text is added to that.
    bool ok = false;
    // Zeros at either end don't count as significant: 1200000000000000000000 has two significant
    // digits and becomes a number, while 1234567890123456 has 16 and stays text. When a limit is
    // exceeded ok remains false, which selects the text below.
    const double value = last - first + 1 <= kDigits && magnitude <= kMaxExponent && magnitude >= -kMaxExponent
                             ? Text.toDouble(&ok)
                             : 0.0;
    return ok ? QVariant(value) : QVariant(QString::fromLatin1(Text.data(), Text.size()));
}

TkvXlsxBook::TkvXlsxBook() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type and can be deleted.
TkvXlsxBook::~TkvXlsxBook() = default;

// Throws when the file can't be used as a template; the half-loaded book is then freed by its
// pointer and the caller gets none.
std::unique_ptr<TkvXlsxBook> TkvXlsxBook::OpenTemplate(const QString &FileName)
{
    auto book = std::make_unique<TkvXlsxBook>();
    book->d->Template = true;
    book->d->loadTemplate(FileName);
    return book;
}

bool TkvXlsxBook::IsTemplate() const { return d->Template; }
int TkvXlsxBook::SheetCount() const { return d->count(); }

QString TkvXlsxBook::SheetName(int Sheet) const
{
    d->checkSheet(Sheet);
    return d->Template ? d->Dom[size_t(Sheet)].Name : d->Mem[size_t(Sheet)].Name;
}

// Compares without regard to case, as Excel treats Data and DATA as the same sheet. Gives -1 when
// there is no match.
int TkvXlsxBook::SheetIndex(const QString &Name) const
{
    for (int i = 0; i < SheetCount(); ++i)
        if (SheetName(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns an empty string when the name can be used, otherwise the reason as a message. AddSheet,
// RenameSheet and CopySheet throw that message; a caller may also ask beforehand.
QString TkvXlsxBook::CheckSheetName(const QString &Name, int ExceptSheet) const
{
    if (Name.isEmpty())
        return QStringLiteral("シート名が空です。");
    if (Name.size() > 31)
        return QStringLiteral("シート名 %1 は 31 文字を超えています。").arg(Name);
    static const QString bad = QStringLiteral(":\\/?*[]");
    for (QChar c : Name)
        if (bad.contains(c))
            return QStringLiteral("シート名 %1 には使用できない文字 %2 が含まれています。").arg(Name, c);
    if (Name.startsWith(QLatin1Char('\'')) || Name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("シート名 %1 の先頭と末尾に ' は使用できません。").arg(Name);
    // ExceptSheet lets a sheet keep its own name, so changing only the case, from data to Data,
    // isn't reported as a clash.
    const int other = SheetIndex(Name);
    if (other >= 0 && other != ExceptSheet)
        return QStringLiteral("シート名 %1 は既に使用されています。").arg(Name);
    return {};
}

// Adds an empty sheet at the end and returns its index. In a template the sheet has no
// relationship id or sheet id yet; the empty RelId is what tells saveTemplate to register it.
int TkvXlsxBook::AddSheet(const QString &Name)
{
    const QString why = CheckSheetName(Name);
    if (!why.isEmpty())
        throw EkvXlsxError(why);
    if (!d->Template) {
        d->Mem.push_back(MemSheet{Name, {}, {}, {}, {}});
        return SheetCount() - 1;
    }
    DomSheet s;
    s.Name = Name;
    s.Path = QStringLiteral("xl/worksheets/sheet%1.xml").arg(d->NextSheetNo++);
    s.Doc.setContent(QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetData/></worksheet>"));
    d->Dom.push_back(std::move(s));
    return SheetCount() - 1;
}

// Changes only the stored name. In a template, saveTemplate later compares it with SourceName to
// carry the change into the defined names.
void TkvXlsxBook::RenameSheet(int Sheet, const QString &Name)
{
    d->checkSheet(Sheet);
    const QString why = CheckSheetName(Name, Sheet);
    if (!why.isEmpty())
        throw EkvXlsxError(why);
    if (d->Template)
        d->Dom[size_t(Sheet)].Name = Name;
    else
        d->Mem[size_t(Sheet)].Name = Name;
}

int TkvXlsxBook::CopySheet(int Source, int Before, const QString &Name)
{
    d->checkSheet(Source);
    const QString why = CheckSheetName(Name);
    if (!why.isEmpty())
        throw EkvXlsxError(why);
    // The clamp turns a position past the end into an append and a negative one into the front.
    // The value is also what is returned, as the index of the copy.
    Before = qBound(0, Before, SheetCount());
    if (!d->Template) {
        MemSheet s = d->Mem[size_t(Source)];
        s.Name = Name;
        d->Mem.insert(d->Mem.begin() + Before, std::move(s));
    } else {
        // A reference into the vector that the insertion below may move, so everything needed from
        // it is read before that.
        const DomSheet &src = d->Dom[size_t(Source)];
        DomSheet s;
        s.Name = Name;
        // Taken from the source's own origin, so a copy of a copy still leads back to the template
        // sheet and its defined names.
        s.SourceName = src.SourceName;
        s.SourceIndex = src.SourceIndex;
        s.Path = QStringLiteral("xl/worksheets/sheet%1.xml").arg(d->NextSheetNo++);
        // A deep clone is needed: assigning a QDomDocument would make both sheets share one tree,
        // and an edit to one would show in the other.
        s.Doc = src.Doc.cloneNode(true).toDocument();
        Impl::detachCopy(s.Doc);
        d->Dom.insert(d->Dom.begin() + Before, std::move(s));
    }
    // Keeps the same sheet active: with sheet 1 active, an insertion at 0 or 1 makes it sheet 2,
    // and one at 2 leaves it alone.
    if (d->Active >= Before)
        ++d->Active;
    return Before;
}

void TkvXlsxBook::DeleteSheet(int Sheet)
{
    d->checkSheet(Sheet);
    if (SheetCount() == 1)
        throw EkvXlsxError(QStringLiteral("ブックには少なくとも 1 つのシートが必要です。"));
    if (d->Template)
        d->Dom.erase(d->Dom.begin() + Sheet);
    else
        d->Mem.erase(d->Mem.begin() + Sheet);
    // With three sheets and sheet 2 active, deleting sheet 0 or sheet 2 makes 1 the active one.
    // When the active sheet goes and isn't the last, the index stays and the next sheet takes
    // over.
    if (d->Active > Sheet || d->Active >= SheetCount())
        --d->Active;
}

int TkvXlsxBook::ActiveSheet() const { return d->Active; }

void TkvXlsxBook::SetActiveSheet(int Sheet)
{
    d->checkSheet(Sheet);
    d->Active = Sheet;
}

void TkvXlsxBook::SetCell(int Sheet, int Row, int Col, const QVariant &Given)
{
    // Converted once for both modes: numbers arrive below as doubles, or as text when a cell
    // couldn't hold them exactly.
    const QVariant Value = cellValue(Given);
    d->checkSheet(Sheet);
    checkPos(Row, Col);
    if (!d->Template) {
        // The subscript creates the cell if needed. Format isn't touched, so a format set earlier
        // survives a new value.
        MemCell &c = d->Mem[size_t(Sheet)].Cells[{Row, Col}];
        c.Value = Value;
        c.Formula = false;
        return;
    }
    DomSheet &s = d->Dom[size_t(Sheet)];
    // Emptying a cell that doesn't exist must not create one, so a null value only looks it up.
    QDomElement c = d->findCell(s, Row, Col, !Value.isNull());
    if (c.isNull())
        return;
    Impl::clearCellContent(c);
    if (Value.isNull())
        return;
    const int t = Value.typeId();
    if (t == QMetaType::Bool) {
        c.setAttribute(QStringLiteral("t"), QStringLiteral("b"));
        QDomElement v = s.Doc.createElement(QStringLiteral("v"));
        v.appendChild(s.Doc.createTextNode(Value.toBool() ? QStringLiteral("1") : QStringLiteral("0")));
        c.appendChild(v);
    } else if (t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::LongLong || t == QMetaType::UInt ||
               t == QMetaType::ULongLong || t == QMetaType::Float) {
        QDomElement v = s.Doc.createElement(QStringLiteral("v"));
        // 17 significant digits are enough for any double to be read back as the same value, even
        // if the text looks odd: 0.1 is written as 0.10000000000000001.
        v.appendChild(s.Doc.createTextNode(QString::number(Value.toDouble(), 'g', 17)));
        c.appendChild(v);
    } else {
        // The text goes into the cell itself, so the shared string part and the indexes into it
        // stay as they are.
        c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        QDomElement is = s.Doc.createElement(QStringLiteral("is"));
        QDomElement te = s.Doc.createElement(QStringLiteral("t"));
        // Without this attribute a reader may trim blanks at the start and end of the text.
        te.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        te.appendChild(s.Doc.createTextNode(Value.toString()));
        is.appendChild(te);
        c.appendChild(is);
    }
}

void TkvXlsxBook::SetFormula(int Sheet, int Row, int Col, const QString &Formula)
{
    d->checkSheet(Sheet);
    checkPos(Row, Col);
    // The leading equals sign is optional for the caller. The map stores the formula with it and
    // the sheet's XML without it, and Cell returns it with the sign in both modes.
    QString f = Formula.startsWith(QLatin1Char('=')) ? Formula.mid(1) : Formula;
    if (!d->Template) {
        MemCell &c = d->Mem[size_t(Sheet)].Cells[{Row, Col}];
        c.Value = QString(QLatin1Char('=') + f);
        c.Formula = true;
        return;
    }
    DomSheet &s = d->Dom[size_t(Sheet)];
    QDomElement c = d->findCell(s, Row, Col, true);
    Impl::clearCellContent(c);
    QDomElement fe = s.Doc.createElement(QStringLiteral("f"));
    fe.appendChild(s.Doc.createTextNode(f));
    // No v element is written, so the cell has no cached result until the workbook is calculated.
    c.appendChild(fe);
}

QVariant TkvXlsxBook::Cell(int Sheet, int Row, int Col) const
{
    d->checkSheet(Sheet);
    if (!d->Template)
        return d->Mem[size_t(Sheet)].Cells.value({Row, Col}).Value;
    // In a template the value is read from the XML, where the t attribute says how: inline text, a
    // shared string index, a formula's text or error, a bool, or by default a number.
    QDomElement c = d->findCell(d->Dom[size_t(Sheet)], Row, Col, false);
    if (c.isNull())
        return {};
    // The formula comes before the value, so a calculated cell gives back its formula and not the
    // result cached beside it.
    const QDomElement f = c.firstChildElement(QStringLiteral("f"));
    if (!f.isNull())
        return QString(QLatin1Char('=') + f.text());
    const QString t = c.attribute(QStringLiteral("t"));
    if (t == QStringLiteral("inlineStr"))
        return c.firstChildElement(QStringLiteral("is")).text();
    const QDomElement v = c.firstChildElement(QStringLiteral("v"));
    if (v.isNull())
        return {};
    // The value is an index here. One outside the list gives an empty string, as
    // QStringList::value tolerates it.
    if (t == QStringLiteral("s"))
        return d->SharedStrings.value(v.text().toInt());
    if (t == QStringLiteral("str") || t == QStringLiteral("e"))
        return v.text();
    if (t == QStringLiteral("b"))
        return v.text() == QStringLiteral("1");
    return v.text().toDouble();
}

void TkvXlsxBook::SetCellFormat(int Sheet, int Row, int Col, const TkvXlsxFormat &Format)
{
    d->checkSheet(Sheet);
    checkPos(Row, Col);
    // Cells of a template keep the styles they have there, so a format is accepted and ignored
    // after the position check.
    if (d->Template)
        return;
    int idx = -1;
    // A default format isn't stored; it leaves -1, which also takes away a format the cell had
    // before.
    if (!Format.isDefault()) {
        // Equal formats share one entry, so a thousand bold cells cause one library format at
        // saving.
        auto it = std::find(d->Formats.begin(), d->Formats.end(), Format);
        if (it == d->Formats.end()) {
            d->Formats.push_back(Format);
            idx = int(d->Formats.size()) - 1;
        } else {
            idx = int(it - d->Formats.begin());
        }
    }
    d->Mem[size_t(Sheet)].Cells[{Row, Col}].Format = idx;
}

// Works like SetCellFormat, but for a whole row and with a missing map entry, not -1, standing for
// no format.
void TkvXlsxBook::SetRowFormat(int Sheet, int Row, const TkvXlsxFormat &Format)
{
    d->checkSheet(Sheet);
    checkPos(Row, 1);
    if (d->Template)
        return;
    MemSheet &s = d->Mem[size_t(Sheet)];
    if (Format.isDefault()) {
        s.RowFormats.remove(Row);
        return;
    }
    auto it = std::find(d->Formats.begin(), d->Formats.end(), Format);
    if (it == d->Formats.end()) {
        d->Formats.push_back(Format);
        // Appending may move the vector's storage, so the old iterator is replaced before the
        // index is worked out from it.
        it = d->Formats.end() - 1;
    }
    s.RowFormats[Row] = int(it - d->Formats.begin());
}

void TkvXlsxBook::SetColumnWidth(int Sheet, int Col, double Width)
{
    d->checkSheet(Sheet);
    checkPos(1, Col);
    if (!d->Template) {
        d->Mem[size_t(Sheet)].Widths[Col] = Width;
        return;
    }
    DomSheet &s = d->Dom[size_t(Sheet)];
    QDomElement root = s.Doc.documentElement();
    QDomElement cols = firstChild(root, QStringLiteral("cols"));
    // The schema wants cols before sheetData, so a new one is inserted there and not appended.
    if (cols.isNull()) {
        cols = s.Doc.createElement(QStringLiteral("cols"));
        root.insertBefore(cols, d->sheetData(s));
    }
    // Makes a col element for the range mn to mx. With an element to go by, its width and style
    // carry over and only the range changes.
    auto makeCol = [&](int mn, int mx, const QDomElement &like) {
        QDomElement e = like.isNull() ? s.Doc.createElement(QStringLiteral("col")) : like.cloneNode(true).toElement();
        e.setAttribute(QStringLiteral("min"), mn);
        e.setAttribute(QStringLiteral("max"), mx);
        return e;
    };
    for (QDomElement e = cols.firstChildElement(QStringLiteral("col")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("col"))) {
        // One col element covers a range of columns, and the ranges are taken to stand in
        // ascending order.
        const int mn = e.attribute(QStringLiteral("min")).toInt(), mx = e.attribute(QStringLiteral("max")).toInt();
        // The column lies in a gap before this range, so it gets an element of its own here to
        // keep the order.
        if (Col < mn) {
            QDomElement n = makeCol(Col, Col, {});
            n.setAttribute(QStringLiteral("width"), Width);
            n.setAttribute(QStringLiteral("customWidth"), 1);
            cols.insertBefore(n, e);
            return;
        }
        // Setting column 4 in a range of 2 to 6 leaves three elements: 2 to 3 and 5 to 6 with the
        // old width, and 4 with the new one. The clones are made while the original still holds
        // its old attributes.
        if (Col <= mx) {
            // Split the range so that only this column changes.
            if (mn < Col)
                cols.insertBefore(makeCol(mn, Col - 1, e), e);
            if (Col < mx)
                cols.insertAfter(makeCol(Col + 1, mx, e), e);
            e.setAttribute(QStringLiteral("min"), Col);
            e.setAttribute(QStringLiteral("max"), Col);
            e.setAttribute(QStringLiteral("width"), Width);
            e.setAttribute(QStringLiteral("customWidth"), 1);
            return;
        }
    }
    // Reached when no range contains the column or lies after it, so it goes to the end.
    QDomElement n = makeCol(Col, Col, {});
    n.setAttribute(QStringLiteral("width"), Width);
    n.setAttribute(QStringLiteral("customWidth"), 1);
    cols.appendChild(n);
}

void TkvXlsxBook::SetRowHeight(int Sheet, int Row, double Height)
{
    d->checkSheet(Sheet);
    checkPos(Row, 1);
    if (!d->Template) {
        d->Mem[size_t(Sheet)].Heights[Row] = Height;
        return;
    }
    QDomElement r = d->findRow(d->Dom[size_t(Sheet)], Row, true);
    r.setAttribute(QStringLiteral("ht"), Height);
    // Marks the height as set by hand, so Excel doesn't fit the row to its contents.
    r.setAttribute(QStringLiteral("customHeight"), 1);
}

void TkvXlsxBook::MergeCells(int Sheet, int FirstRow, int FirstCol, int LastRow, int LastCol)
{
    d->checkSheet(Sheet);
    checkPos(FirstRow, FirstCol);
    checkPos(LastRow, LastCol);
    // Columns are x and rows are y. Built from two corner points, QRect includes both, so right()
    // and bottom() give back LastCol and LastRow exactly.
    const QRect m(QPoint(FirstCol, FirstRow), QPoint(LastCol, LastRow));
    if (!d->Template) {
        d->Mem[size_t(Sheet)].Merges << m;
        return;
    }
    DomSheet &s = d->Dom[size_t(Sheet)];
    QDomElement mc = d->mergeCellsElement(s, true);
    QDomElement e = s.Doc.createElement(QStringLiteral("mergeCell"));
    // Written as a range such as B2:D3.
    e.setAttribute(QStringLiteral("ref"), CellRef(FirstRow, FirstCol) + QLatin1Char(':') + CellRef(LastRow, LastCol));
    mc.appendChild(e);
    Impl::updateMergeCount(mc);
}

void TkvXlsxBook::CopyRows(int Sheet, int FirstRow, int LastRow, int DestRow)
{
    d->checkSheet(Sheet);
    checkPos(FirstRow, 1);
    checkPos(LastRow, 1);
    // The last destination row has to fit on the sheet too: copying rows 1 to 3 to row 10 ends at
    // 12.
    checkPos(DestRow + (LastRow - FirstRow), 1);
    if (LastRow < FirstRow)
        return;
    const int offset = DestRow - FirstRow;
    if (offset == 0)
        return;
    auto inSource = [&](int r) { return r >= FirstRow && r <= LastRow; };
    auto inDest = [&](int r) { return r >= DestRow && r <= DestRow + (LastRow - FirstRow); };

    if (!d->Template) {
        MemSheet &s = d->Mem[size_t(Sheet)];
        // Source rows are gathered before the destination is cleared, because the two may overlap.
        // Copying rows 1 to 3 to row 2 clears 2 to 4, which would otherwise destroy two rows still
        // to be copied.
        QMap<QPair<int, int>, MemCell> copied;
        for (auto it = s.Cells.begin(); it != s.Cells.end(); ++it)
            if (inSource(it.key().first))
                copied.insert({it.key().first + offset, it.key().second}, it.value());
        for (auto it = s.Cells.begin(); it != s.Cells.end();)
            it = inDest(it.key().first) ? s.Cells.erase(it) : std::next(it);
        s.Cells.insert(copied);
        QMap<int, double> heights;
        for (auto it = s.Heights.begin(); it != s.Heights.end(); ++it)
            if (inSource(it.key()))
                heights.insert(it.key() + offset, it.value());
        s.Heights.insert(heights);
        QMap<int, int> rowFormats;
        for (auto it = s.RowFormats.begin(); it != s.RowFormats.end(); ++it)
            if (inSource(it.key()))
                rowFormats.insert(it.key() + offset, it.value());
        s.RowFormats.insert(rowFormats);
        // Only a merge that lies wholly within the copied rows is repeated; one that crosses their
        // edge stays as it is. The new ones are collected apart because the list is being
        // iterated.
        QList<QRect> merges;
        for (const QRect &m : s.Merges)
            if (inSource(m.top()) && inSource(m.bottom()))
                merges << m.translated(0, offset);
        s.Merges << merges;
        return;
    }

    DomSheet &s = d->Dom[size_t(Sheet)];
    QDomElement sd = d->sheetData(s);
    // Here too the clones are taken before any destination row is removed, for the sake of
    // overlapping ranges.
    QList<QDomElement> copies;
    for (QDomElement r = sd.firstChildElement(QStringLiteral("row")); !r.isNull(); r = r.nextSiblingElement(QStringLiteral("row")))
        if (inSource(r.attribute(QStringLiteral("r")).toInt())) {
            // A plain formula is cloned as its text, so its references aren't shifted to the new
            // rows.
            QDomElement c = r.cloneNode(true).toElement();
            const int nr = r.attribute(QStringLiteral("r")).toInt() + offset;
            c.setAttribute(QStringLiteral("r"), nr);
            c.removeAttribute(QStringLiteral("spans"));
            for (QDomElement cell = c.firstChildElement(QStringLiteral("c")); !cell.isNull();
                 cell = cell.nextSiblingElement(QStringLiteral("c"))) {
                int rr = 0, cc = 0;
                ParseCellRef(cell.attribute(QStringLiteral("r")), rr, cc);
                // Each cell states its full position, so it has to be renumbered along with its
                // row; the column stays.
                cell.setAttribute(QStringLiteral("r"), CellRef(nr, cc));
                // A shared formula's master stays with the copied-from row; the copy keeps its value.
                QDomElement f = cell.firstChildElement(QStringLiteral("f"));
                if (!f.isNull() && f.hasAttribute(QStringLiteral("t")))
                    cell.removeChild(f);
            }
            copies << c;
        }
    // Rows of the destination are replaced.
    QDomElement r = sd.firstChildElement(QStringLiteral("row"));
    while (!r.isNull()) {
        QDomElement next = r.nextSiblingElement(QStringLiteral("row"));
        if (inDest(r.attribute(QStringLiteral("r")).toInt()))
            sd.removeChild(r);
        r = next;
    }
    for (const QDomElement &c : copies) {
        // Each clone goes before the first row with a higher number, or to the end if there is
        // none, which keeps the rows ascending.
        const int nr = c.attribute(QStringLiteral("r")).toInt();
        QDomElement before;
        for (QDomElement e = sd.firstChildElement(QStringLiteral("row")); !e.isNull(); e = e.nextSiblingElement(QStringLiteral("row")))
            if (e.attribute(QStringLiteral("r")).toInt() > nr) {
                before = e;
                break;
            }
        if (before.isNull())
            sd.appendChild(c);
        else
            sd.insertBefore(c, before);
    }
    // Looked up without creating it: a sheet with no merges has none to repeat.
    QDomElement mc = d->mergeCellsElement(s, false);
    if (!mc.isNull()) {
        // Collected first, so the loop over the entries doesn't run into those it adds.
        QList<QString> added;
        for (QDomElement m = mc.firstChildElement(QStringLiteral("mergeCell")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("mergeCell"))) {
            const QStringList ends = m.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            // An entry that isn't a range of two readable cell references is passed over.
            if (ends.size() != 2 || !ParseCellRef(ends[0], r1, c1) || !ParseCellRef(ends[1], r2, c2))
                continue;
            if (inSource(r1) && inSource(r2))
                added << CellRef(r1 + offset, c1) + QLatin1Char(':') + CellRef(r2 + offset, c2);
        }
        for (const QString &ref : added) {
            QDomElement e = s.Doc.createElement(QStringLiteral("mergeCell"));
            e.setAttribute(QStringLiteral("ref"), ref);
            mc.appendChild(e);
        }
        Impl::updateMergeCount(mc);
    }
}

// Copies a block of cells to another place on the same sheet. It follows the steps of CopyRows,
// but cell by cell, so cells of the same rows outside the block are left alone.
void TkvXlsxBook::CopyRange(int Sheet, int FirstRow, int FirstCol, int LastRow, int LastCol, int DestRow, int DestCol)
{
    d->checkSheet(Sheet);
    checkPos(FirstRow, FirstCol);
    checkPos(LastRow, LastCol);
    // The far corner is checked before the near one; the destination block must lie on the sheet
    // as a whole.
    checkPos(DestRow + (LastRow - FirstRow), DestCol + (LastCol - FirstCol));
    checkPos(DestRow, DestCol);
    if (LastRow < FirstRow || LastCol < FirstCol)
        return;
    const int dr = DestRow - FirstRow, dc = DestCol - FirstCol;
    // Copying a block onto itself would change nothing.
    if (dr == 0 && dc == 0)
        return;
    auto inSource = [&](int r, int c) { return r >= FirstRow && r <= LastRow && c >= FirstCol && c <= LastCol; };
    auto inDest = [&](int r, int c) {
        return r >= DestRow && r <= DestRow + (LastRow - FirstRow) && c >= DestCol && c <= DestCol + (LastCol - FirstCol);
    };

    if (!d->Template) {
        MemSheet &s = d->Mem[size_t(Sheet)];
        // Gather, clear, insert: the same order as in CopyRows, for blocks that overlap.
        QMap<QPair<int, int>, MemCell> copied;
        for (auto it = s.Cells.begin(); it != s.Cells.end(); ++it)
            if (inSource(it.key().first, it.key().second))
                copied.insert({it.key().first + dr, it.key().second + dc}, it.value());
        for (auto it = s.Cells.begin(); it != s.Cells.end();)
            it = inDest(it.key().first, it.key().second) ? s.Cells.erase(it) : std::next(it);
        s.Cells.insert(copied);
        // A width belongs to a whole column, so it goes along with the block's columns. With dc at
        // 0 each column just gets its own width again.
        QMap<int, double> widths;
        for (auto it = s.Widths.begin(); it != s.Widths.end(); ++it)
            if (it.key() >= FirstCol && it.key() <= LastCol)
                widths.insert(it.key() + dc, it.value());
        s.Widths.insert(widths);
        return;
    }

    DomSheet &s = d->Dom[size_t(Sheet)];
    QDomElement sd = d->sheetData(s);
    // A cloned cell with its destination. The clone belongs to no row until the last loop puts it
    // in place.
    struct Copy {
        int Row, Col;
        QDomElement Cell;
    };
    QList<Copy> copies;
    for (QDomElement r = sd.firstChildElement(QStringLiteral("row")); !r.isNull(); r = r.nextSiblingElement(QStringLiteral("row"))) {
        const int rn = r.attribute(QStringLiteral("r")).toInt();
        if (rn < FirstRow || rn > LastRow)
            continue;
        for (QDomElement c = r.firstChildElement(QStringLiteral("c")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("c"))) {
            int rr = 0, cc = 0;
            ParseCellRef(c.attribute(QStringLiteral("r")), rr, cc);
            if (!inSource(rn, cc))
                continue;
            QDomElement clone = c.cloneNode(true).toElement();
            // Takes the row from the enclosing row element and only the column from the cell's own
            // reference.
            clone.setAttribute(QStringLiteral("r"), CellRef(rn + dr, cc + dc));
            QDomElement f = clone.firstChildElement(QStringLiteral("f"));
            // As in CopyRows, a formula with a type attribute is taken out of the clone, which
            // keeps the cached value.
            if (!f.isNull() && f.hasAttribute(QStringLiteral("t")))
                clone.removeChild(f);
            copies << Copy{rn + dr, cc + dc, clone};
        }
    }
    // Cells of the destination are replaced.
    for (QDomElement r = sd.firstChildElement(QStringLiteral("row")); !r.isNull(); r = r.nextSiblingElement(QStringLiteral("row"))) {
        const int rn = r.attribute(QStringLiteral("r")).toInt();
        QDomElement c = r.firstChildElement(QStringLiteral("c"));
        while (!c.isNull()) {
            // Fetched before the cell may be removed, as the loop couldn't go on from a detached
            // one.
            QDomElement next = c.nextSiblingElement(QStringLiteral("c"));
            int rr = 0, cc = 0;
            ParseCellRef(c.attribute(QStringLiteral("r")), rr, cc);
            if (inDest(rn, cc))
                r.removeChild(c);
            c = next;
        }
    }
    for (const Copy &c : copies) {
        // findCell makes an empty cell at the right place in row and column order, creating the
        // row if needed, and the clone then takes its place.
        QDomElement place = d->findCell(s, c.Row, c.Col, true);
        place.parentNode().replaceChild(c.Cell, place);
    }
}

void TkvXlsxBook::SaveAs(const QString &FileName)
{
    if (d->Template)
        d->saveTemplate(FileName);
    else
        d->saveNew(FileName);
}

// Gives references such as AB3 for row 3 and column 28.
QString TkvXlsxBook::CellRef(int Row, int Col) { return colName(Col) + QString::number(Row); }

// The reverse of CellRef, accepting small letters too. Returns false unless the text is letters
// followed by a positive number. The outputs may already be partly written then, so callers that
// ignore the result start them at 0.
bool TkvXlsxBook::ParseCellRef(const QString &Ref, int &Row, int &Col)
{
    int i = 0;
    Col = 0;
    // isLetter also accepts letters of other scripts, including full-width ones; the limit of 128
    // keeps to A to Z, for which the arithmetic below holds.
    while (i < Ref.size() && Ref[i].isLetter() && Ref[i].unicode() < 128) {
        // For AB, A gives 1 and B gives 1 * 26 + 2 = 28.
        Col = Col * 26 + (Ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // Refuses text without letters or without anything after them. A reference with dollar signs
    // such as $A$1 fails as well, since it doesn't begin with a letter.
    if (i == 0 || i == Ref.size())
        return false;
    bool ok = false;
    Row = Ref.mid(i).toInt(&ok);
    return ok && Row > 0;
}
