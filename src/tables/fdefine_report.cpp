#include "fdefine_report.h"

#include "kvxlsx.h"

#include <algorithm>

QString KvReportCommentText(const QString &Comment)
{
    return Comment.trimmed().startsWith(QLatin1Char('=')) ? QLatin1Char('\'') + Comment : Comment;
}

void KvWriteDefineReport(TkvXlsxBook &Book, int Sheet, const TkvReportDef &Def, const TkvDefineReportData &Data)
{
    // One body record spans the largest ROW of the body items in sheet rows.
    int height = 1;
    for (const TkvReportItem &i : Def.Body + Def.Body2)
        height = std::max(height, i.Row);
    const int width = std::max(1, Def.MaxCol);
    const int columns = Def.Body.isEmpty() ? 0 : int(Data.Body.size());
    const int others = Def.Body2.isEmpty() ? 0 : int(Data.Body2.size());
    const int records = columns + others;
    const int top = std::max(1, Def.BodyTop);

    // The template's first page of body rows is repeated once per further page. A definition
    // without a page size has one page (a size of 0 would divide by zero).
    if (Def.BodyCount > 0 && records > 0) {
        const int pages = (records + Def.BodyCount - 1) / Def.BodyCount;
        const int pageRows = Def.BodyCount * height;
        for (int p = 1; p < pages; ++p)
            Book.CopyRows(Sheet, top, top + pageRows - 1, top + p * pageRows);
    }

    for (const TkvReportItem &i : Def.Header) {
        const auto v = Data.Header.constFind(i.Term);
        if (v != Data.Header.cend() && i.Row > 0 && i.Col > 0)
            Book.SetCell(Sheet, i.Row, i.Col, *v);
    }

    if (records == 0)
        return;
    // The body is one block of records x height rows and width columns, written whole: cells of
    // the block without a value are emptied, as the block replaces the template's body rows.
    QList<QList<QVariant>> block(records * height, QList<QVariant>(width));
    auto put = [&block, height, width](int record, const TkvReportItem &i, const QHash<int, QVariant> &values) {
        const auto v = values.constFind(i.Term);
        if (v == values.cend() || i.Row < 1 || i.Col < 1 || i.Col > width)
            return;
        block[record * height + i.Row - 1][i.Col - 1] = *v;
    };
    for (int k = 0; k < columns; ++k)
        for (const TkvReportItem &i : Def.Body)
            put(k, i, Data.Body[k]);
    for (int k = 0; k < others; ++k)
        for (const TkvReportItem &i : Def.Body2)
            put(columns + k, i, Data.Body2[k]);
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < width; ++c)
            Book.SetCell(Sheet, top + r, c + 1, block[r][c]);
}
