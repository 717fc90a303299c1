// The spreadsheet layer: new workbooks, templates carried into filled copies, refused formats.
#include "kvtest.h"
#include "kvxlsx.h"
#include "kvxlsx_stream.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <QProcess>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// The parts of a written package, by name, as the unzip program reads them.
QMap<QString, QByteArray> readPackage(const QString &FileName)
{
    // The archive is read by unzip and not by the layer under test. One run lists the names, then
    // one run per name writes that part to standard output. If unzip cannot start, the list is
    // empty and so is the returned map.
    QMap<QString, QByteArray> parts;
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), FileName});
    list.waitForFinished(30000);
    // The listing ends with a newline, so the split gives an empty last piece, which must not be
    // taken for a part name.
    for (const QByteArray &name : list.readAllStandardOutput().split('\n')) {
        if (name.isEmpty())
            continue;
        QProcess part;
        // unzip takes the member argument as a wildcard pattern, in which "[" opens a character
        // class. "[Content_Types].xml" therefore goes in as "[[]Content_Types].xml", where the
        // class "[[]" matches one literal bracket; without this the part would come back empty.
        part.start(QStringLiteral("unzip"), {QStringLiteral("-p"), FileName, QString::fromUtf8(name).replace(QStringLiteral("["), QStringLiteral("[[]"))});
        part.waitForFinished(30000);
        parts.insert(QString::fromUtf8(name), part.readAllStandardOutput());
    }
    return parts;
}

// One worksheet: its name from the workbook part and its parsed XML. QDomDocument is a handle to
// shared nodes, so a copy of this struct refers to the same tree.
struct SheetXml {
    QString name;
    QDomDocument doc;
};

// The sheets of a written package, in workbook order, with their documents.
QList<SheetXml> readSheets(const QString &FileName, QStringList *sharedStrings = nullptr)
{
    // Sheets are found as the format links them: workbook.xml lists names and relationship ids in
    // order, and the rels part maps an id to the file of the sheet. Part file names say nothing
    // certain about the order, so they are not used.
    const auto parts = readPackage(FileName);
    QDomDocument wb, rels;
    wb.setContent(parts.value(QStringLiteral("xl/workbook.xml")));
    rels.setContent(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    QMap<QString, QString> targets;
    for (QDomElement r = rels.documentElement().firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        QString t = r.attribute(QStringLiteral("Target"));
        // A target is either absolute within the package or relative to xl/.
        // "/xl/worksheets/sheet1.xml" loses its slash and "worksheets/sheet1.xml" gains the
        // prefix, so both become "xl/worksheets/sheet1.xml", the form in which readPackage keys
        // its map.
        targets.insert(r.attribute(QStringLiteral("Id")), t.startsWith('/') ? t.mid(1) : QStringLiteral("xl/") + t);
    }
    QList<SheetXml> out;
    QDomElement sheets = wb.documentElement().firstChildElement(QStringLiteral("sheets"));
    for (QDomElement s = sheets.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
        SheetXml x;
        x.name = s.attribute(QStringLiteral("name"));
        x.doc.setContent(parts.value(targets.value(s.attribute(QStringLiteral("r:id")))));
        out << x;
    }
    if (sharedStrings) {
        // The strings are appended in file order, because a cell of type "s" refers to its string
        // by position. text() joins the runs of a rich string into one. A package without this
        // part leaves the list as it was passed in.
        QDomDocument sst;
        sst.setContent(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        for (QDomElement si = sst.documentElement().firstChildElement(); !si.isNull(); si = si.nextSiblingElement())
            *sharedStrings << si.text();
    }
    return out;
}

// Finds a cell by its reference, such as "B5". A cell the sheet does not hold gives a null
// element, whose attributes read as empty strings; two missing cells would thus compare equal,
// which is why the style tests also check that the style is not empty.
QDomElement cellOf(const QDomDocument &doc, const QString &ref)
{
    const QDomNodeList cs = doc.elementsByTagName(QStringLiteral("c"));
    for (int i = 0; i < cs.size(); ++i)
        if (cs.at(i).toElement().attribute(QStringLiteral("r")) == ref)
            return cs.at(i).toElement();
    return {};
}

// The text or number of a cell as the file holds it.
QString cellText(const QDomDocument &doc, const QString &ref, const QStringList &sst)
{
    QDomElement c = cellOf(doc, ref);
    if (c.isNull())
        return QStringLiteral("<none>");
    const QString t = c.attribute(QStringLiteral("t"));
    // Text sits in one of several places depending on the type: inline strings under "is", shared
    // strings as an index in "v", and the rest directly in "v".
    if (t == QStringLiteral("inlineStr"))
        return c.firstChildElement(QStringLiteral("is")).text();
    // With index 3 in "v" the result is the fourth string of the table. An index beyond the table
    // gives an empty string instead of failing here, so the comparison in the test reports it.
    if (t == QStringLiteral("s"))
        return sst.value(c.firstChildElement(QStringLiteral("v")).text().toInt());
    // For a number this is its spelling in the file; for a formula it is the cached result, not
    // the formula.
    return c.firstChildElement(QStringLiteral("v")).text();
}

// Collects the merged ranges as references such as "A1:D1".
QStringList mergeRefs(const QDomDocument &doc)
{
    QStringList refs;
    const QDomNodeList ms = doc.elementsByTagName(QStringLiteral("mergeCell"));
    for (int i = 0; i < ms.size(); ++i)
        refs << ms.at(i).toElement().attribute(QStringLiteral("ref"));
    // The order of merges in the file carries no meaning, so sorting lets a test compare with a
    // fixed list that is itself in sorted order.
    refs.sort();
    return refs;
}

QString rowAttr(const QDomDocument &doc, int row, const QString &attr)
{
    const QDomNodeList rs = doc.elementsByTagName(QStringLiteral("row"));
    for (int i = 0; i < rs.size(); ++i)
        if (rs.at(i).toElement().attribute(QStringLiteral("r")).toInt() == row)
            return rs.at(i).toElement().attribute(attr);
    return {};
}

// Gives the stored width of a 1-based column, or -1 if no width is recorded for it.
double colWidth(const QDomDocument &doc, int col)
{
    const QDomNodeList cs = doc.elementsByTagName(QStringLiteral("col"));
    for (int i = 0; i < cs.size(); ++i) {
        QDomElement e = cs.at(i).toElement();
        // One "col" element can cover several columns: min 2 and max 4 set the width of B, C and
        // D. The column must therefore be tested against the range and not against a single
        // number.
        if (e.attribute(QStringLiteral("min")).toInt() <= col && col <= e.attribute(QStringLiteral("max")).toInt())
            return e.attribute(QStringLiteral("width")).toDouble();
    }
    return -1;
}

// A template as a user would make it: a title row with a bold merged heading, a header band,
// a body block with bordered cells, set widths and heights, and a print area.
QString makeTemplate(const QString &dir)
{
    // Sheets are numbered from 0 in these calls, rows and columns from 1. The tests rely on the
    // exact cells set here, so a change to the layout has to be followed in their expected
    // references.
    TkvXlsxBook book;
    const int s = book.AddSheet(QStringLiteral("一覧"));
    TkvXlsxFormat title;
    title.Bold = true;
    title.Fill = QColor(0xDD, 0xEE, 0xFF);
    book.SetCell(s, 1, 1, QStringLiteral("オブジェクト一覧"));
    book.SetCellFormat(s, 1, 1, title);
    // The heading spans A1:D1; its value and format belong to the top left cell.
    book.MergeCells(s, 1, 1, 1, 4);
    book.SetCell(s, 2, 1, QStringLiteral("種類"));
    book.SetCell(s, 2, 3, QStringLiteral("スキーマ"));
    TkvXlsxFormat body;
    body.Border = true;
    // A4:D5 gets borders but no values. These cells exist in the file only because of their style,
    // which lets the tests see whether empty formatted cells survive a fill and a copy.
    for (int r = 4; r <= 5; ++r)
        for (int c = 1; c <= 4; ++c)
            book.SetCellFormat(s, r, c, body);
    // C4:D4 lies inside the body block, so a copy of row 4 to row 6 has to bring along a merge
    // C6:D6.
    book.MergeCells(s, 4, 3, 4, 4);
    book.SetColumnWidth(s, 1, 6.5);
    book.SetColumnWidth(s, 2, 30);
    book.SetRowHeight(s, 1, 28);
    book.SetRowHeight(s, 4, 18);
    const QString name = dir + QStringLiteral("/template.xlsx");
    book.SaveAs(name);
    return name;
}

// The runs of every shared string of a package as the file holds them, blanks included (the
// phonetic runs left out); a string without runs is one run.
QList<QStringList> rawSharedStrings(const QByteArray &Xml)
{
    // A stream reader is used because QDomDocument by default drops text nodes made of blanks
    // alone, and those blanks are what the caller wants to check.
    QList<QStringList> out;
    QXmlStreamReader r(Xml);
    // Depth inside phonetic runs. Their text is also held in "t" elements, so without this counter
    // the reading aid would be mixed into the runs of the string.
    int phonetic = 0;
    while (!r.atEnd()) {
        r.readNext();
        // Each "si" opens a new entry even if no text follows, since skipping an empty one would
        // shift the index of the strings after it.
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            out << QStringList();
        else if (r.isStartElement() && r.name() == QLatin1String("rPh"))
            ++phonetic;
        else if (r.isEndElement() && r.name() == QLatin1String("rPh"))
            --phonetic;
        else if (r.isStartElement() && r.name() == QLatin1String("t") && phonetic == 0 && !out.isEmpty())
            out.last() << r.readElementText();
    }
    return out;
}

// Every cell of a sheet part as the file holds it, blanks included: "type|formula|value|inline
// text", the value of a shared string replaced by the string's runs joined with "+".
QMap<QString, QString> rawCells(const QByteArray &Xml, const QList<QStringList> &Sst)
{
    // Works in one pass: the start of a "c" element resets the fields, the elements inside fill
    // them, and its end stores the result. As in rawSharedStrings, the stream reader keeps values
    // that consist of blanks.
    QMap<QString, QString> cells;
    QXmlStreamReader r(Xml);
    QString ref, type, formula, value, inlineText;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
            // A cell need not hold all of these elements, so the fields are cleared at its start;
            // otherwise a plain number after a formula would be listed with the formula of the
            // cell before.
            formula.clear();
            value.clear();
            inlineText.clear();
        } else if (r.isStartElement() && r.name() == QLatin1String("f")) {
            formula = r.readElementText();
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            value = r.readElementText();
            // The type is known from the start of the cell, so the index can be resolved at once.
            // Joining with "+" keeps the run borders visible: "ab", " " and "cd" give "ab+ +cd",
            // which differs from one run "ab cd".
            if (type == QLatin1String("s"))
                value = Sst.value(value.toInt()).join(QLatin1Char('+'));
        } else if (r.isStartElement() && r.name() == QLatin1String("t")) {
            // An inline string can itself consist of several runs, so the text is appended and not
            // assigned.
            inlineText += r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
            cells.insert(ref, type + QLatin1Char('|') + formula + QLatin1Char('|') + value + QLatin1Char('|') + inlineText);
        }
    }
    return cells;
}

} // namespace

// The tests write files through TkvXlsxBook or TkvXlsxStreamWriter and mostly check them with the
// helpers above, straight from the XML. A mistake that the layer makes alike in writing and
// reading would pass a round trip, but not this check.
class TestKvXlsx : public QObject {
    Q_OBJECT
private slots:
    // The rows sit where the letters roll over. Columns count in base 26 without a zero digit: Z
    // is 26, AA is 27, and IU is 9 * 26 + 21 = 255.
    void cellRefs_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("ref");
        QTest::newRow("A1") << 1 << 1 << "A1";
        QTest::newRow("Z9") << 9 << 26 << "Z9";
        QTest::newRow("AA10") << 10 << 27 << "AA10";
        QTest::newRow("IU255") << 255 << 255 << "IU255";
        // The last cell of a sheet in this format: 2^20 rows and 2^14 columns, with XFD = 24 * 676
        // + 6 * 26 + 4 = 16384.
        QTest::newRow("XFD") << 1048576 << 16384 << "XFD1048576";
    }
    void cellRefs()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, ref);
        QCOMPARE(TkvXlsxBook::CellRef(row, col), ref);
        // Both start at 0, which is no valid row or column, so a parser that reports success
        // without setting them is caught.
        int r = 0, c = 0;
        QVERIFY(TkvXlsxBook::ParseCellRef(ref, r, c));
        QCOMPARE(r, row);
        QCOMPARE(c, col);
    }

    void newWorkbookCells()
    {
        QTemporaryDir dir;
        TkvXlsxBook book;
        const int a = book.AddSheet(QStringLiteral("データ"));
        const int b = book.AddSheet(QStringLiteral("Second"));
        book.SetCell(a, 1, 1, QStringLiteral("名前"));
        book.SetCell(a, 1, 2, 42);
        // Holds the characters that XML must escape together with a line break; the text read back
        // has to be the same, neither escaped twice nor with the break lost.
        book.SetCell(a, 2, 1, QStringLiteral("<&\"'> 改行\nあり"));
        book.SetCell(a, 2, 2, 1.5);
        // The formula is passed with its leading "=", while the file format stores it without one,
        // as the check on B3 below expects.
        book.SetFormula(a, 3, 2, QStringLiteral("=SUM(B1:B2)"));
        // The only cell of this sheet lies away from the origin in a two-letter column, so rows
        // and columns before it are absent from the input.
        book.SetCell(b, 10, 27, QStringLiteral("far"));
        book.SetColumnWidth(a, 1, 25);
        const QString file = dir.path() + QStringLiteral("/new.xlsx");
        book.SaveAs(file);

        QStringList sst;
        const auto sheets = readSheets(file, &sst);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[0].name, QStringLiteral("データ"));
        QCOMPARE(sheets[1].name, QStringLiteral("Second"));
        QCOMPARE(cellText(sheets[0].doc, "A1", sst), QStringLiteral("名前"));
        QCOMPARE(cellText(sheets[0].doc, "B1", sst), QStringLiteral("42"));
        QCOMPARE(cellText(sheets[0].doc, "A2", sst), QStringLiteral("<&\"'> 改行\nあり"));
        QCOMPARE(cellText(sheets[0].doc, "B2", sst), QStringLiteral("1.5"));
        QCOMPARE(cellOf(sheets[0].doc, "B3").firstChildElement("f").text(), QStringLiteral("SUM(B1:B2)"));
        QCOMPARE(cellText(sheets[1].doc, "AA10", sst), QStringLiteral("far"));
        QVERIFY(qAbs(colWidth(sheets[0].doc, 1) - 25.0) < 1.0); // the file holds the width with cell padding
    }

    // What a cell takes for a number written as text: the number while a cell holds it exactly,
    // the text itself beyond 15 significant digits or a cell's range, nothing for what is no
    // number.
    void numberCell_data()
    {
        // The expected variant also fixes the type: a double for a number, a string for text that
        // must stay as it is, and an invalid variant for input that is no number.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("cell");
        QTest::newRow("15 digits") << QByteArray("123456789012345") << QVariant(123456789012345.0);
        // 2^53 is 9007199254740992, and the next integer has no double of its own. Stored as a
        // number it would change its last digit, so the text is kept.
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << QVariant(QStringLiteral("9007199254740993"));
        QTest::newRow("negative 2^53 + 1") << QByteArray("-9007199254740993") << QVariant(QStringLiteral("-9007199254740993"));
        QTest::newRow("17 significant digits") << QByteArray("12345678901234567.89")
                                               << QVariant(QStringLiteral("12345678901234567.89"));
        // The zero before the point does not count as a digit, yet 16 significant digits remain,
        // one too many for a number.
        QTest::newRow("16 digits after the point") << QByteArray("0.1234567890123456")
                                                   << QVariant(QStringLiteral("0.1234567890123456"));
        // Leading zeros after the point do not count either: only the four digits 1234 are
        // significant.
        QTest::newRow("small decimal") << QByteArray("0.000001234") << QVariant(0.000001234);
        QTest::newRow("negative decimal") << QByteArray("-42.50") << QVariant(-42.5);
        QTest::newRow("scale 10, trailing zeros") << QByteArray("1.5000000000") << QVariant(1.5);
        QTest::newRow("numeric(30,10) full") << QByteArray("12345678901234567890.1234567890")
                                             << QVariant(QStringLiteral("12345678901234567890.1234567890"));
        // The text is 21 digits long, but the trailing zeros are not significant. 15 digits
        // remain, so it is still taken as a number.
        QTest::newRow("zeros after 15 digits") << QByteArray("123456789012345000000") << QVariant(1.23456789012345e20);
        QTest::newRow("leading zeros") << QByteArray("000123.4500") << QVariant(123.45);
        QTest::newRow("exponent") << QByteArray("1.5e+300") << QVariant(1.5e300);
        // The largest double is near 1.8e308, so this would become infinity; the text keeps what
        // was given.
        QTest::newRow("beyond a cell's range") << QByteArray("1e400") << QVariant(QStringLiteral("1e400"));
        // The opposite end: as a double this would become 0, a different value, although it has
        // just one significant digit.
        QTest::newRow("below a cell's range") << QByteArray("1e-400") << QVariant(QStringLiteral("1e-400"));
        // Zero has no significant digits and must not be mistaken for the underflow case above.
        // The comparison does not tell 0.0 from -0.0, so the sign is left open here.
        QTest::newRow("zero") << QByteArray("-0.000") << QVariant(0.0);
        QTest::newRow("point first") << QByteArray(".5") << QVariant(0.5);
        // Number parsers often accept these words, but a cell cannot hold such a value as a
        // number, so the answer is an invalid variant.
        QTest::newRow("NaN") << QByteArray("NaN") << QVariant();
        QTest::newRow("Infinity") << QByteArray("-Infinity") << QVariant();
        QTest::newRow("empty") << QByteArray() << QVariant();
        QTest::newRow("two points") << QByteArray("1.2.3") << QVariant();
        QTest::newRow("trailing letters") << QByteArray("12abc") << QVariant();
        QTest::newRow("sign alone") << QByteArray("-") << QVariant();
        QTest::newRow("exponent without digits") << QByteArray("1e") << QVariant();
    }

    void numberCell()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, cell);
        const QVariant got = KvXlsxNumberCell(text);
        // The type is compared first because variants of different numeric types can be equal: an
        // int 5 equals a double 5.0. The value comparison alone would let a wrong type pass.
        QCOMPARE(got.typeId(), cell.typeId());
        QCOMPARE(got, cell);
    }

    // Numbers given to a workbook (new, from a template, streamed) read back from the file: the
    // ones a cell holds exactly as numbers, the others as text with their exact digits.
    void numbersKeepTheirDigits_data()
    {
        // "fileText" is compared character by character when "asText" is set and by its numeric
        // value otherwise, so for numbers the spelling in the file may differ from the one given
        // here.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<bool>("asText");
        QTest::newRow("2^53 + 1") << QVariant(qlonglong(9007199254740993LL)) << QStringLiteral("9007199254740993") << true;
        QTest::newRow("negative 2^53 + 1") << QVariant(qlonglong(-9007199254740993LL)) << QStringLiteral("-9007199254740993")
                                           << true;
        // 2^64 - 1 has 20 digits and does not fit a signed 64-bit integer, so a detour through
        // qlonglong would turn it into -1.
        QTest::newRow("largest unsigned") << QVariant(qulonglong(18446744073709551615ULL))
                                          << QStringLiteral("18446744073709551615") << true;
        QTest::newRow("15-digit integer") << QVariant(qlonglong(123456789012345LL)) << QStringLiteral("123456789012345") << false;
        // The literal is already rounded when the test starts. Between 2^53 and 2^54 doubles are 2
        // apart, so ...567.89 becomes ...568, and those 17 digits are what the text must show.
        QTest::newRow("double of 17 digits") << QVariant(12345678901234567.89) << QStringLiteral("12345678901234568") << true;
        QTest::newRow("small decimal") << QVariant(0.000001234) << QStringLiteral("1.234E-6") << false;
        QTest::newRow("negative decimal") << QVariant(-42.5) << QStringLiteral("-42.5") << false;
        // Widened to double, 0.1f is 0.10000000149..., which differs from 0.1 by more than the
        // tolerance of QCOMPARE. The layer has to write the float by its own short digits.
        QTest::newRow("float") << QVariant(0.1f) << QStringLiteral("0.1") << false;
    }

    void numbersKeepTheirDigits()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, fileText);
        QFETCH(bool, asText);
        QTemporaryDir dir;
        // One file per way of writing, each with the same value, so that the three paths are held
        // to the same rule.
        const QString fresh = dir.filePath(QStringLiteral("new.xlsx")), filled = dir.filePath(QStringLiteral("filled.xlsx")),
                      streamed = dir.filePath(QStringLiteral("stream.xlsx"));
        {
            TkvXlsxBook book;
            book.SetCell(book.AddSheet(QStringLiteral("S")), 2, 2, value);
            book.SaveAs(fresh);
            auto tpl = TkvXlsxBook::OpenTemplate(makeTemplate(dir.path()));
            // B5 of the template already has a bordered style and no value, so this covers writing
            // into an existing cell, while the new workbook creates its cell.
            tpl->SetCell(0, 5, 2, value);
            tpl->SaveAs(filled);
        }
        QStringList files{fresh, filled};
        // WriteNumber is given a double here. An integer such as 2^53 + 1 would lose its last
        // digit in that conversion, and a float would gain digits, so those rows leave out the
        // streamed file.
        const bool isDouble = value.typeId() == QMetaType::Double;
        if (isDouble) {
            TkvXlsxStreamWriter w(streamed, QStringLiteral("S"));
            w.WriteNumber(2, 2, value.toDouble());
            // The writer is closed before the file is read below.
            w.Close();
            files << streamed;
        }
        for (const QString &file : files) {
            QStringList sst;
            const QDomDocument doc = readSheets(file, &sst)[0].doc;
            // Follows the positions used above: row 5 in the filled template, row 2 in the other
            // two files.
            const QString ref = file == filled ? QStringLiteral("B5") : QStringLiteral("B2");
            const QDomElement c = cellOf(doc, ref);
            QVERIFY2(!c.isNull(), qPrintable(file));
            const QString type = c.attribute(QStringLiteral("t"));
            // Text may be stored as a shared, an inline or a plain "str" value. The test asks only
            // whether the cell is text, not which of these forms a writer chose.
            const bool text = type == QLatin1String("s") || type == QLatin1String("inlineStr") || type == QLatin1String("str");
            QVERIFY2(text == asText, qPrintable(file + QStringLiteral(": type ") + type));
            const QString held = cellText(doc, ref, sst);
            if (asText)
                QCOMPARE(held, fileText);
            else
                QCOMPARE(held.toDouble(), fileText.toDouble());
            // Read back through the layer itself: the same value.
            const QVariant back = TkvXlsxBook::OpenTemplate(file)->Cell(0, ref == QLatin1String("B5") ? 5 : 2, 2);
            // Numbers come back as double whatever type was given, since the file does not record
            // whether 123456789012345 was an integer.
            QCOMPARE(back.typeId(), asText ? int(QMetaType::QString) : int(QMetaType::Double));
            if (asText)
                QCOMPARE(back.toString(), fileText);
            else
                QCOMPARE(back.toDouble(), fileText.toDouble());
        }
    }

    void emptyWorkbookStillValid()
    {
        // A workbook without sheets still becomes a file Excel can open (it needs one sheet).
        QTemporaryDir dir;
        TkvXlsxBook book;
        const QString file = dir.path() + QStringLiteral("/empty.xlsx");
        book.SaveAs(file);
        // AddSheet was not called, so the one sheet counted here has to come from SaveAs.
        QCOMPARE(readSheets(file).size(), 1);
    }

    void sheetNames_data()
    {
        // The rules are those of Excel: 1 to 31 characters, none of the reserved ones, and no name
        // twice in a workbook regardless of case. The names "first" and "FIRST" collide with the
        // sheet that the test adds beforehand.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "TABLE.public" << true;
        QTest::newRow("31") << QString(31, 'x') << true;
        QTest::newRow("32") << QString(32, 'x') << false;
        QTest::newRow("bracket") << "a[1]" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("taken") << "first" << false;
        QTest::newRow("taken other case") << "FIRST" << false;
    }
    void sheetNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        TkvXlsxBook book;
        book.AddSheet(QStringLiteral("first"));
        // CheckSheetName answers with an empty text if the name can be used and with a message
        // otherwise, so emptiness means success.
        QCOMPARE(book.CheckSheetName(name).isEmpty(), ok);
        if (ok) {
            // "first" holds index 0, so the next sheet must get 1.
            QCOMPARE(book.AddSheet(name), 1);
        } else {
            QVERIFY_THROWS_EXCEPTION(EkvXlsxError, book.AddSheet(name));
            // The refused call must leave the workbook as it was, without a half-added sheet.
            QCOMPARE(book.SheetCount(), 1);
        }
    }

    void templateCarriesOver()
    {
        QTemporaryDir dir;
        const QString tpl = makeTemplate(dir.path());
        auto book = TkvXlsxBook::OpenTemplate(tpl);
        QVERIFY(book->IsTemplate());
        QCOMPARE(book->SheetCount(), 1);
        QCOMPARE(book->SheetName(0), QStringLiteral("一覧"));
        QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("オブジェクト一覧"));

        // Fill: a header value, body values, a second block copied below the first, and a copy
        // of the sheet placed before it.
        book->SetCell(0, 2, 2, QStringLiteral("TABLE"));
        // The block is filled before it is copied. The order matters for the checks below: the
        // copied rows start with these values, and only what is written again afterwards differs.
        book->SetCell(0, 4, 1, 1);
        book->SetCell(0, 4, 2, QStringLiteral("emp"));
        // Rows 4 to 5 are copied to rows 6 to 7. Besides values and styles, the merge C4:D4 must
        // arrive as C6:D6 and the height 18 of row 4 at row 6.
        book->CopyRows(0, 4, 5, 6);
        book->SetCell(0, 6, 1, 2);
        book->SetCell(0, 6, 2, QStringLiteral("dept"));
        // The source is sheet 0 and so is the place of the copy. The copy takes index 0 and the
        // original moves to 1, so the indexes used from here on mean other sheets than before.
        const int copy = book->CopySheet(0, 0, QStringLiteral("TABLE.hr"));
        QCOMPARE(copy, 0);
        QCOMPARE(book->SheetName(1), QStringLiteral("一覧"));
        // Goes to the copy. The original must keep "emp" in the same cell, which shows that the
        // two sheets do not share their contents.
        book->SetCell(0, 4, 2, QStringLiteral("jobs"));
        book->RenameSheet(1, QStringLiteral("TABLE.public"));
        const QString out = dir.path() + QStringLiteral("/out.xlsx");
        book->SaveAs(out);

        QStringList sst;
        const auto sheets = readSheets(out, &sst);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets[0].name, QStringLiteral("TABLE.hr"));
        QCOMPARE(sheets[1].name, QStringLiteral("TABLE.public"));
        const QDomDocument &pub = sheets[1].doc;
        const QDomDocument &hr = sheets[0].doc;
        // values
        QCOMPARE(cellText(pub, "A1", sst), QStringLiteral("オブジェクト一覧"));
        QCOMPARE(cellText(pub, "B2", sst), QStringLiteral("TABLE"));
        QCOMPARE(cellText(pub, "B4", sst), QStringLiteral("emp"));
        QCOMPARE(cellText(pub, "A4", sst), QStringLiteral("1"));
        QCOMPARE(cellText(pub, "B6", sst), QStringLiteral("dept"));
        // The copy has its own B4, while B6 below still shows the value that was there when the
        // sheet was copied.
        QCOMPARE(cellText(hr, "B4", sst), QStringLiteral("jobs"));
        QCOMPARE(cellText(hr, "B6", sst), QStringLiteral("dept")); // copied after the fill
        // styles: the body cells keep their style, also in the copied block and sheet
        const QString bodyStyle = cellOf(pub, "C5").attribute("s");
        // A missing cell also reads as an empty style, so without this check the comparisons below
        // could pass with the cells gone.
        QVERIFY(!bodyStyle.isEmpty());
        // Style numbers are positions in the styles part of one package, so they can be compared
        // between its sheets. B4 was filled by the program and C7 came from the row copy; C5 was
        // not written.
        QCOMPARE(cellOf(pub, "B4").attribute("s"), bodyStyle);
        QCOMPARE(cellOf(pub, "C7").attribute("s"), bodyStyle);
        QCOMPARE(cellOf(hr, "C7").attribute("s"), bodyStyle);
        QCOMPARE(cellOf(pub, "A1").attribute("s"), cellOf(hr, "A1").attribute("s"));
        QVERIFY(!cellOf(pub, "A1").attribute("s").isEmpty());
        // merged cells, widths, heights
        const QStringList merges = {"A1:D1", "C4:D4", "C6:D6"};
        QCOMPARE(mergeRefs(pub), merges);
        QCOMPARE(mergeRefs(hr), merges);
        // Compared with the template file and not with 6.5, because the stored width includes the
        // cell padding.
        QCOMPARE(colWidth(pub, 1), colWidth(readSheets(tpl)[0].doc, 1));
        QVERIFY(colWidth(pub, 2) > 29);
        QCOMPARE(colWidth(hr, 2), colWidth(pub, 2));
        QCOMPARE(rowAttr(pub, 1, "ht").toDouble(), 28.0);
        QCOMPARE(rowAttr(hr, 1, "ht").toDouble(), 28.0);
        QCOMPARE(rowAttr(pub, 6, "ht").toDouble(), 18.0);
        // the styles part is the template's
        QCOMPARE(readPackage(out).value("xl/styles.xml"), readPackage(tpl).value("xl/styles.xml"));
        // a reopened file reads the same
        auto again = TkvXlsxBook::OpenTemplate(out);
        // Index 1 is the renamed original, whose second block holds "dept" in row 6.
        QCOMPARE(again->Cell(1, 6, 2).toString(), QStringLiteral("dept"));
        QCOMPARE(again->Cell(1, 4, 1).toDouble(), 1.0);
    }

    // A block copied to the right and below: values and styles land at the offset, what stood in
    // the destination is replaced, cells outside the block stay; in a template and a new book.
    void copyRange_data()
    {
        QTest::addColumn<bool>("fromTemplate");
        QTest::newRow("template") << true;
        QTest::newRow("new workbook") << false;
    }
    void copyRange()
    {
        QFETCH(bool, fromTemplate);
        QTemporaryDir dir;
        // Border and rotation together give C1 a style of its own, which can be followed into the
        // copies and into the styles part.
        TkvXlsxFormat boxed;
        boxed.Border = true;
        boxed.Rotation = 90;
        std::unique_ptr<TkvXlsxBook> book;
        if (fromTemplate) {
            // The same cells as in the branch below, but saved and reopened first, so that the
            // copy works on cells loaded from a file.
            TkvXlsxBook seed;
            seed.AddSheet(QStringLiteral("S"));
            seed.SetCell(0, 1, 3, QStringLiteral("h"));
            seed.SetCellFormat(0, 1, 3, boxed);
            seed.SetCell(0, 2, 4, 7);
            // Stands in F2, the corner of the first destination, and has to give way to the 7
            // copied from D2.
            seed.SetCell(0, 2, 6, QStringLiteral("old"));
            seed.SetCell(0, 1, 1, QStringLiteral("left"));
            seed.SaveAs(dir.filePath(QStringLiteral("seed.xlsx")));
            book = TkvXlsxBook::OpenTemplate(dir.filePath(QStringLiteral("seed.xlsx")));
        } else {
            book = std::make_unique<TkvXlsxBook>();
            book->AddSheet(QStringLiteral("S"));
            book->SetCell(0, 1, 3, QStringLiteral("h"));
            book->SetCellFormat(0, 1, 3, boxed);
            book->SetCell(0, 2, 4, 7);
            book->SetCell(0, 2, 6, QStringLiteral("old"));
            book->SetCell(0, 1, 1, QStringLiteral("left"));
        }
        // The arguments are the sheet, the first row and column, the last row and column, then the
        // row and column of the new top left corner.
        book->CopyRange(0, 1, 3, 2, 4, 1, 5); // C1:D2 -> E1:F2
        // The source includes the result of the first copy, so E4 and F5 get their contents from
        // E1 and F2. Swapping the two calls would leave E4 without the heading and put "old" into
        // F5.
        book->CopyRange(0, 1, 3, 2, 6, 4, 3); // C1:F2 -> C4:F5
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        book->SaveAs(out);
        QStringList sst;
        const QDomDocument doc = readSheets(out, &sst)[0].doc;
        QCOMPARE(cellText(doc, "E1", sst), QStringLiteral("h"));
        QCOMPARE(cellText(doc, "F2", sst), QStringLiteral("7"));
        QCOMPARE(cellText(doc, "C4", sst), QStringLiteral("h"));
        QCOMPARE(cellText(doc, "E4", sst), QStringLiteral("h"));
        QCOMPARE(cellText(doc, "F5", sst), QStringLiteral("7"));
        QCOMPARE(cellText(doc, "A1", sst), QStringLiteral("left"));
        // Column A lies outside both blocks; a copy of whole rows would have put "left" here.
        QVERIFY(cellOf(doc, "A4").isNull());
        const QString style = cellOf(doc, "C1").attribute(QStringLiteral("s"));
        QVERIFY(!style.isEmpty());
        QCOMPARE(cellOf(doc, "E1").attribute(QStringLiteral("s")), style);
        QCOMPARE(cellOf(doc, "E4").attribute(QStringLiteral("s")), style);
        // The rotation reached the styles part.
        QVERIFY(readPackage(out).value("xl/styles.xml").contains("textRotation=\"90\""));
        // Rows count from 1, so a destination in row 0 must be refused.
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, book->CopyRange(0, 1, 1, 2, 2, 0, 1));
    }

    void templateDeleteAndAdd()
    {
        QTemporaryDir dir;
        auto book = TkvXlsxBook::OpenTemplate(makeTemplate(dir.path()));
        // After this call and the next the order is the original, B, C. Sheet 2 is therefore C,
        // and once sheet 0 is deleted B and C move to 0 and 1.
        book->CopySheet(0, 1, QStringLiteral("B"));
        book->AddSheet(QStringLiteral("C"));
        // Written before the deletion, under the old index. The value has to stay with its sheet
        // as that moves to index 1.
        book->SetCell(2, 3, 3, QStringLiteral("new"));
        book->DeleteSheet(0);
        QCOMPARE(book->SheetName(0), QStringLiteral("B"));
        const QString out = dir.path() + QStringLiteral("/out.xlsx");
        book->SaveAs(out);
        const auto parts = readPackage(out);
        QStringList sst;
        const auto sheets = readSheets(out, &sst);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(cellText(sheets[1].doc, "C3", sst), QStringLiteral("new"));
        QCOMPARE(cellText(sheets[0].doc, "A1", sst), QStringLiteral("オブジェクト一覧"));
        // the deleted sheet's part is gone, and every worksheet part has a content type
        int worksheetParts = 0;
        for (auto it = parts.begin(); it != parts.end(); ++it)
            if (it.key().startsWith("xl/worksheets/sheet")) {
                ++worksheetParts;
                // The content types part names a part by its absolute path, hence the slash in
                // front. A worksheet without such an entry would make the package invalid.
                QVERIFY2(parts.value("[Content_Types].xml").contains(QByteArray("/" + it.key().toUtf8())), qPrintable(it.key()));
            }
        QCOMPARE(worksheetParts, 2);
        // Two sheets are left, so index 5 does not exist.
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, book->DeleteSheet(5));
    }

    void refusedTemplates_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("xls by name") << "old.xls" << QByteArray("whatever") << ".xls";
        // The file name ends in .xlsx, so the content has to reveal the old format.
        QTest::newRow("xls content") << "old.xlsx" << QByteArray::fromHex("d0cf11e0a1b11ae100000000") << ".xls";
        QTest::newRow("text") << "plain.xlsx" << QByteArray("a,b,c\n") << ".xlsx";
        // Empty content is a marker: the test then builds a real zip archive that holds a single
        // text file and no workbook.
        QTest::newRow("zip without workbook") << "zip.xlsx" << QByteArray() << ".xlsx";
    }
    void refusedTemplates()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.path() + '/' + fileName;
        if (content.isEmpty()) {
            // The archive must be a proper zip, so that the refusal comes from the absent workbook
            // and not from a damaged container. The entry is closed before the archive, whose
            // directory is written at the end.
            zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
            QVERIFY(zip);
            zip_fileinfo zi{};
            QCOMPARE(zipOpenNewFileInZip64(zip, "readme.txt", &zi, nullptr, 0, nullptr, 0, nullptr, 8, 6, 0), ZIP_OK);
            QCOMPARE(zipWriteInFileInZip(zip, "x", 1), ZIP_OK);
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
            QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The exception is caught here and not by the macro used elsewhere, since its text is to
        // be checked as well.
        try {
            TkvXlsxBook::OpenTemplate(path);
            QFAIL("the template was accepted");
        } catch (const EkvXlsxError &e) {
            QVERIFY2(e.text().contains(says), qPrintable(e.text()));
            // The message has to name the file, so that a user who picked it can tell which one
            // was refused.
            QVERIFY2(e.text().contains(fileName), qPrintable(e.text()));
        }
    }

    // Cells of a template that hold blanks keep them, whether the program writes them or not, and
    // every cell it does not write keeps its exact value (strings with blanks, numbers, formulas
    // with their cached text, shared and rich strings), also through a second fill of a filled
    // copy (whose own strings are inline).
    void templateKeepsBlanksAndUnwrittenCells()
    {
        QTemporaryDir dir;
        const QString tpl = dir.filePath(QStringLiteral("blanks.xlsx"));
        {
            // The template is made with libxlsxwriter directly, as it can write rich strings and
            // cached formula texts and stores strings as shared ones. Its rows and columns count
            // from 0: row 5, column 0 here is A6 in the checks below.
            lxw_workbook *wb = workbook_new(QFile::encodeName(tpl).constData());
            QVERIFY(wb);
            lxw_worksheet *ws = workbook_add_worksheet(wb, "S");
            lxw_format *bold = workbook_add_format(wb);
            format_set_bold(bold);
            worksheet_write_string(ws, 0, 0, "   ", nullptr);
            worksheet_write_string(ws, 1, 0, " two  spaces ", nullptr);
            worksheet_write_number(ws, 2, 0, 42.5, nullptr);
            // No result is given, so the library stores its default of 0 beside the formula. The
            // expected entry "|A3*2|0|" shows that this cached value is kept and not recalculated.
            worksheet_write_formula(ws, 3, 0, "=A3*2", nullptr);
            // Here the cached result is a text made of blanks, which is easily lost when the XML
            // is read and written again.
            worksheet_write_formula_str(ws, 4, 0, "=A1&\"\"", nullptr, "   ");
            // Three runs, of which the middle one is a single blank without a format. If it were
            // dropped, the cell would read "abcd".
            lxw_rich_string_tuple ab{bold, const_cast<char *>("ab")}, blank{nullptr, const_cast<char *>(" ")},
                cd{bold, const_cast<char *>("cd")};
            // The library finds the end of the runs by the null pointer, so it has to stay last.
            lxw_rich_string_tuple *runs[] = {&ab, &blank, &cd, nullptr};
            worksheet_write_rich_string(ws, 5, 0, runs, nullptr);
            worksheet_write_string(ws, 0, 1, "fill", nullptr);
            worksheet_write_string(ws, 1, 1, "  ", nullptr);
            // Closing is what writes the file and frees the workbook with its sheet and format, so
            // it must come before the template is opened, and the pointers are not used
            // afterwards.
            QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        }
        auto book = TkvXlsxBook::OpenTemplate(tpl);
        QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("   "));
        QCOMPARE(book->Cell(0, 2, 1).toString(), QStringLiteral(" two  spaces "));
        QCOMPARE(book->Cell(0, 6, 1).toString(), QStringLiteral("ab cd"));
        QCOMPARE(book->Cell(0, 2, 2).toString(), QStringLiteral("  "));
        book->SetCell(0, 1, 2, QStringLiteral("x"));
        // Writes the same blanks the cell already holds. The text stays equal, but the cell
        // changes from a shared to an inline string, as the table below expects.
        book->SetCell(0, 2, 2, QStringLiteral("  "));
        book->SetCell(0, 7, 1, QStringLiteral("  lead"));
        const QString first = dir.filePath(QStringLiteral("first.xlsx"));
        book->SaveAs(first);
        // The filled copy used as a template again.
        auto again = TkvXlsxBook::OpenTemplate(first);
        QCOMPARE(again->Cell(0, 2, 2).toString(), QStringLiteral("  "));
        QCOMPARE(again->Cell(0, 7, 1).toString(), QStringLiteral("  lead"));
        // The second fill touches C1 alone. The cells written in the first fill now count as
        // unwritten and have to pass through with their inline blanks.
        again->SetCell(0, 1, 3, QStringLiteral("again"));
        const QString second = dir.filePath(QStringLiteral("second.xlsx"));
        again->SaveAs(second);

        // The entries are in the form of rawCells: type, formula, value, inline text. Untouched
        // cells keep type "s" or their formula; the four cells written in either fill are of type
        // "inlineStr" with an empty value.
        const QMap<QString, QString> expected{{"A1", "s||   |"},
                                              {"A2", "s|| two  spaces |"},
                                              {"A3", "||42.5|"},
                                              {"A4", "|A3*2|0|"},
                                              {"A5", "str|A1&\"\"|   |"},
                                              {"A6", "s||ab+ +cd|"},
                                              {"B1", "inlineStr|||x"},
                                              {"B2", "inlineStr|||  "},
                                              {"A7", "inlineStr|||  lead"},
                                              {"C1", "inlineStr|||again"}};
        const auto parts = readPackage(second);
        const QList<QStringList> sst = rawSharedStrings(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        const QMap<QString, QString> cells = rawCells(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")), sst);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Checked on its own because a lost cell would otherwise show up only as an empty
            // value, without its reference in the message.
            QVERIFY2(cells.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(cells.value(it.key()), it.value());
        }
        // The shared strings are the template's own, unchanged.
        QCOMPARE(parts.value(QStringLiteral("xl/sharedStrings.xml")), readPackage(tpl).value(QStringLiteral("xl/sharedStrings.xml")));
    }

    void missingTemplate()
    {
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, TkvXlsxBook::OpenTemplate(QStringLiteral("/nonexistent/t.xlsx")));
    }

    void saveFailsLoudly()
    {
        TkvXlsxBook book;
        book.AddSheet(QStringLiteral("a"));
        // The directory does not exist, so the file cannot be created. The failure must reach the
        // caller as an exception, both for a new workbook and, below, for one opened from a
        // template.
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, book.SaveAs(QStringLiteral("/nonexistent/dir/x.xlsx")));
        QTemporaryDir dir;
        auto tpl = TkvXlsxBook::OpenTemplate(makeTemplate(dir.path()));
        QVERIFY_THROWS_EXCEPTION(EkvXlsxError, tpl->SaveAs(QStringLiteral("/nonexistent/dir/x.xlsx")));
    }
};

KV_TEST_MAIN_CORE(TestKvXlsx)
#include "test_kvxlsx.moc"
