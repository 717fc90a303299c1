#include "ktooloutput.h"

#include "fxlssql.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvxls.h"
#include "kvxlsx.h"
#include "rexplan.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>

QString KvToolCellText(const QString &Text)
{
    QString s = Text;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString KvToolAskSpreadsheetFile(QWidget *Parent, const QString &BaseName)
{
    const QString proposed = NumberedFileName(AddPathDelimiter(Option.ExcelDir) + BaseName + ExcelExtension());
    QFileDialog dialog(Parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(ExcelFileFilter().split(QStringLiteral(";;")));
    dialog.setDirectory(QFileInfo(proposed).absolutePath());
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return WithExcelExtension(dialog.selectedFiles().constFirst());
}

void KvToolSaveSpreadsheet(TkvXlsxBook &Book, const QString &FileName)
{
    SaveReportWorkbook(Book, FileName);
    Option.ExcelDir = AddPathDelimiter(QFileInfo(FileName).absolutePath());
}

void KvToolWriteRows(TkvXlsxBook &Book, int Sheet, int Row, int Col, const TkvToolRows &Rows)
{
    for (int r = 0; r < Rows.size(); ++r) {
        const QStringList &line = Rows[r];
        for (int c = 0; c < line.size(); ++c)
            if (!line[c].isEmpty())
                Book.SetCell(Sheet, Row + r, Col + c, KvToolCellText(line[c]));
    }
}

QString KvToolClipboardText(const TkvToolRows &Rows, QChar Separator)
{
    QString text;
    for (const QStringList &line : Rows) {
        for (int c = 0; c < line.size(); ++c) {
            if (c > 0)
                text += Separator;
            text += KvToolCellText(line[c]);
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

bool KvToolCopyRows(const TkvToolRows &Rows)
{
    bool comma = false;
    if (!KvAskCopySeparator(comma))
        return false;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(KvToolClipboardText(Rows, comma ? QLatin1Char(',') : QLatin1Char('\t')));
    ShowMsg(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
    return true;
}
