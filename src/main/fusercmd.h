// User commands and report menus.
//
// User commands (data folder "USERCMD/*.cmd") and report definitions ("xlsdef/*.def") are KVDOC
// documents written by their editors. This module builds the menus "ユーザー定義コマンド" and
// "レポート出力" (the main window's, and the copies in the connection windows), and runs a
// command or a report for a connection window's object list.
#pragma once

#include "kvobjhost.h"
#include "kvxlsx.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

// One entry of the user-command menu.
struct TkvUserCommandItem {
    QString Name;
    int Seq = 0;
    int ShortCut = 0; // the stored shortcut number (key code plus modifier flags)
};

// The commands of the folder in menu order: sorted by name without regard to case, then by
// "SEQ" with the exchange order of the menu (a missing version counts as accepted here).
QList<TkvUserCommandItem> ListUserCommands();
// The exchange order itself (for lists already sorted by name).
void SortUserCommandsBySeq(QList<TkvUserCommandItem> &Items);
// A stored shortcut number: a Windows key code in the low byte and the flags 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt. 0 is none.
QKeySequence ShortCutToKeySequence(int ShortCut);
// The stored number of a one-key shortcut; 0 for none and for a key without a Windows key code.
int KeySequenceToShortCut(const QKeySequence &Key);

// The report mode of a definition: 0 object-list report (also when the definition cannot be
// read, or its "TYPE" is "OBJECT" or no report term), else "OUTPUTTYPE" + 1.
int ReportMode(const QString &RepName);

// Rebuilds a menu of commands (or reports): the items before the menu's first separator are
// replaced by one item per command, captioned with its name, with its shortcut and "SEQ" (or
// report mode) as data. OnClick receives the item's caption.
using TkvMenuClick = std::function<void(QAction *Item)>;
void SetCommandList(QMenu *Menu, const TkvMenuClick &OnClick);
void SetReportList(QMenu *Menu, const TkvMenuClick &OnClick);
// The connection window's copy of a main-window menu: every item of To is replaced by the items
// of From before its first separator (caption, data, and the shortcut shown beside the caption).
// The key stays live on the main window's item alone, which runs for the connection in front: a
// key on both would be ambiguous and run neither.
void CopyCommandMenu(const QMenu *From, QMenu *To, const TkvMenuClick &OnClick);

// A user command as its file holds it.
struct TkvUserCommand {
    bool Dialog = false;
    bool SQLWindow = false;
    bool Error = false;
    QString SQL;
};
// Reads the command file of AName. A file that cannot be read or is refused (another root, a
// version above 2 or none) raises EkvDocFormat or EkvDocVersion; a file without a "USERCMD"
// element gives the empty command.
TkvUserCommand GetCommandValue(const QString &AName);

// The statement of a command for one object: "&NAME" and "&0" become the object's name,
// "&OWNER" its schema, "&TYPE" its kind, "&" + n sub item n - 1 (for n up to the number of sub
// items; other numbers stay as written), the placeholders matched without regard to case. Each
// value is written as its place in the statement needs it: inside a string literal with its
// quotes doubled, inside a quoted identifier with its double quotes doubled, elsewhere as an
// identifier (quoted unless it is a plain lower-case name or a number), so that no object name
// can change the statement. Raises std::runtime_error for a value that cannot be placed safely
// (one that would end the dollar quote it stands in).
QString ExpandCommandSQL(const QString &SQL, const TkvObjectRow &Row);

// Runs the command AName for the host's list (the menu item's caption). Problems with the file
// are shown with their reason; a statement error is shown with the statement (or, with
// "ERROR" on, the failed objects are named at the end).
void UserCommandClick(TkvObjectListHost &Host, const QString &AName);

// The windows that write one object's report register here: mode 1 writes one workbook file
// per object into Folder; mode 2 fills one sheet of a shared workbook.
using TkvReportFileWriter = std::function<void(TkvObjectListHost &Host, const QString &RepName, const QString &Schema,
                                               const QString &Name, const QString &Folder)>;
using TkvReportSheetWriter = std::function<void(TkvObjectListHost &Host, const QString &RepName, const QString &Schema,
                                                const QString &Name, TkvXlsxBook &Book, int Sheet)>;
void RegisterReportWriters(int ObjectType, TkvReportFileWriter FileWriter, TkvReportSheetWriter SheetWriter);

// Where reports go; replaced by tests. ChooseFolder returns an empty text on cancel, as does
// ChooseFile (Proposed is the proposed file, Filter the dialog's filter).
extern std::function<QString(const QString &StartDir)> KvChooseReportFolder;
extern std::function<QString(const QString &Proposed, const QString &Filter)> KvChooseReportFile;

// Runs the report RepName in Mode for the host's selected rows.
void ReportClick(TkvObjectListHost &Host, const QString &RepName, int Mode);
