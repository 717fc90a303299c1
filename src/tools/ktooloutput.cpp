/*
 * Turns rows of strings into workbook cells or into delimited clipboard text, and builds the
 * actions and the command bar that start this output. Both routes clean line breaks out of a value
 * first, so one value cannot split a clipboard line. For a workbook the dialog gives the file
 * name, which is empty on cancel, and the save then takes the filled book and that name. Saving
 * stores the folder in Option.ExcelDir, from which the next dialog builds its proposal.
 */
#include "ktooloutput.h"

#include "fxlssql.h"
#include "kvforms.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvxls.h"
#include "kvxlsx.h"
#include "rexplan.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

QString KvToolCellText(const QString &Text)
{
    QString s = Text;
    // Pairs go first so that "a\r\nb" gets one blank; replacing the single characters first would
    // leave two.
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
    // The second test guards constFirst, which needs a non-empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return WithExcelExtension(dialog.selectedFiles().constFirst());
}

void KvToolSaveSpreadsheet(TkvXlsxBook &Book, const QString &FileName)
{
    SaveReportWorkbook(Book, FileName);
    // Reached only when the save did not raise.
    Option.ExcelDir = AddPathDelimiter(QFileInfo(FileName).absolutePath());
}

void KvToolWriteRows(TkvXlsxBook &Book, int Sheet, int Row, int Col, const TkvToolRows &Rows)
{
    for (int r = 0; r < Rows.size(); ++r) {
        const QStringList &line = Rows[r];
        // An empty text still uses up its column: "a", "", "b" written from Col 2 land in columns
        // 2 and 4.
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

QAction *KvToolAction(QWidget *Owner, const char *Name, const QString &Caption, int Image, const QString &Hint)
{
    auto *a = new QAction(Caption, Owner);
    a->setObjectName(QLatin1String(Name));
    // Without a "|" both sections return the whole Hint, so tool tip and status text are then the
    // same.
    a->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
    a->setStatusTip(Hint.section(QLatin1Char('|'), -1));
    // Without a main window the action simply has no icon.
    if (const IkvMainWindow *m = KvMainWindow())
        a->setIcon(m->ImageIcon(Image));
    Owner->addAction(a);
    return a;
}

TkvToolOutputBar KvToolOutputBar(QWidget *Owner, QAction *Refresh, QAction *Output, QAction *Excel, QAction *Copy,
                                 QAction *Exit)
{
    TkvToolOutputBar b;
    b.bar = new QToolBar(Owner);
    b.bar->setObjectName(QStringLiteral("tolCmd"));
    b.bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b.bar->addAction(Refresh);
    b.menu = new QMenu(Owner);
    b.menu->setObjectName(QStringLiteral("popOutput"));
    b.menu->addAction(Excel);
    b.menu->addAction(Copy);
    b.button = new QToolButton(b.bar);
    b.button->setObjectName(QStringLiteral("btnOutput"));
    b.button->setDefaultAction(Output);
    b.button->setMenu(b.menu);
    b.button->setPopupMode(QToolButton::MenuButtonPopup);
    // The bar hands its style only to buttons it makes itself, so this one needs its own.
    b.button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b.bar->addWidget(b.button);
    b.bar->addAction(Exit);
    return b;
}
