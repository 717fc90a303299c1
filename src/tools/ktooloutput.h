// The spreadsheet and clipboard output the tool windows share (object comparison, dependency
// matrix, comment check): the save dialog of a tool's workbook, saving it, a table written into
// cells, and the clipboard text with its question.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TkvXlsxBook;

// A table as the tool windows hand it out: one string list per line.
using TkvToolRows = QList<QStringList>;

// A cell text with its line breaks (CR LF pairs, lone CR or LF) each replaced by a blank.
QString KvToolCellText(const QString &Text);

// The save dialog of a tool's spreadsheet: proposes NumberedFileName of ExcelDir, BaseName
// ("OBJECTCOMP", "MATRIX", "COMMENT") and the spreadsheet extension, with the spreadsheet filter
// and all files, asking before an existing file is overwritten. The chosen file, with the
// extension added when it has none; empty when the user cancelled.
QString KvToolAskSpreadsheetFile(QWidget *Parent, const QString &BaseName);
// Saves Book as FileName (an existing file replaced, its folder created) and makes that folder
// the new ExcelDir. Raises EkvXlsxError when the file cannot be written (ExcelDir unchanged).
// The caller shows its own success message.
void KvToolSaveSpreadsheet(TkvXlsxBook &Book, const QString &FileName);
// Writes Rows into Sheet from cell (Row, Col) on, one line per spreadsheet row; texts through
// KvToolCellText, empty texts leave their cells empty.
void KvToolWriteRows(TkvXlsxBook &Book, int Sheet, int Row, int Col, const TkvToolRows &Rows);

// The clipboard text: each line's values joined by Separator, unquoted, line breaks inside a
// value blanked, every line ended by CR LF.
QString KvToolClipboardText(const TkvToolRows &Rows, QChar Separator);
// The clipboard output: when PasteDialog is on, asks "結果をクリップボードにコピーしますか？" with
// the comma box (initially PasteColumn, the choice stored back); puts the text on the clipboard
// and shows "クリップボードに出力しました。". False when the user declined (nothing copied).
bool KvToolCopyRows(const TkvToolRows &Rows);

// A command of a tool window: named Name, its tool tip the part of Hint before "|" and its status
// text the part after it, with the main window's image Image, added to Owner.
QAction *KvToolAction(QWidget *Owner, const char *Name, const QString &Caption, int Image, const QString &Hint);

// The command bar of the tool windows with an output button: Refresh, then Output as a button
// whose menu (popOutput) offers Excel and Copy, then Exit.
struct TkvToolOutputBar {
    QToolBar *bar = nullptr;
    QToolButton *button = nullptr;
    QMenu *menu = nullptr;
};
TkvToolOutputBar KvToolOutputBar(QWidget *Owner, QAction *Refresh, QAction *Output, QAction *Excel, QAction *Copy,
                                 QAction *Exit);
