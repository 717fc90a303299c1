// The statement capture window: the statements the server's statement-statistics extension
// (the view public.pg_stat_statements) recorded for the window's database, with their calls,
// total time and rows, filtered by user and a search text. A statement opens in an SQL window
// with its plan or in the index adviser; the statistics can be reset; the list goes to a
// spreadsheet file or the clipboard.
//
// The columns of the view depend on the installed extension version: 1.8 and later split the
// time into total_plan_time and total_exec_time (both in milliseconds), older versions have
// total_time. The list shows their sum in seconds.
//
// TkvStatWindow is the part this window shares with the table access matrix: the database and
// user combos, the statement list with its popup, the statement view, the reset and the list
// outputs.
#pragma once

#include "kvforms.h"

#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmObject;
class TkvComboBox;
class TkvConnection;
class TkvDBCombo;
class TkvListView;
class TkvMemo;
class TkvQuery;
class TkvStrEdit;

// ---------------------------------------------------------------------------------------------
// Services over the statistics view

// Whether the view public.pg_stat_statements exists on the connection.
bool StatStatementsExists(TkvConnection *Connection);
// The installed extension version as major * 100 + minor (1.10 is 110); 0 when it is not
// installed in the database.
int StatStatementsVersion(TkvConnection *Connection);
// The expression of a statement's total time in milliseconds for that extension version over
// the view aliased "s".
QString StatTotalTimeExpr(int ExtensionVersion);
// Resets the statistics of the connection's database; raises EkvDBError with the server's text
// when the server refuses.
void ResetStatStatements(TkvConnection *Connection);

// What a list output did: rows written of the list's rows, and whether Escape stopped it.
struct TListOutputResult {
    int Written = 0;
    int Total = 0;
    bool Stopped = false;
};
// The clipboard text of a list: one line per row, the caption and then each further column
// after Separator, line breaks inside a text replaced by one blank, each line ending in CR LF.
// Escape (polled between rows) stops it with the rows done so far.
QString ListOutputText(QTreeWidget *List, QChar Separator, TListOutputResult &Result);
// Writes the list to a new workbook FileName: the column captions in row 1, then one row per
// list row (line breaks replaced by one blank). Escape stops it with the rows done so far, which
// are saved. Raises on failure to write.
TListOutputResult WriteListWorkbook(QTreeWidget *List, const QString &FileName);
// Asks for the workbook's name (proposed: the numbered FileWord file in the spreadsheet folder),
// writes the list there and says what was written, also when Escape stopped it part way.
void SaveListWorkbook(QWidget *Parent, QTreeWidget *List, const QString &FileWord);

// ---------------------------------------------------------------------------------------------
// The shared window part

class TkvStatWindow : public TkvForm {
    Q_OBJECT
public:
    ~TkvStatWindow() override;

    // Controls.
    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actSQLClear = nullptr, *actOutput = nullptr, *actExcel = nullptr,
            *actCopy = nullptr, *actExit = nullptr, *actExplan = nullptr, *actSQLCopy = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr, *popList = nullptr;
    // The window's own menu ("<caption>(&O)", in the main menu bar while the window is active):
    // refresh, reset, a separator and the two list outputs, running the tool bar's actions.
    QMenu *mnuObject = nullptr;
    QLabel *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    TkvComboBox *cmbUser = nullptr;
    TkvListView *lstStat = nullptr; // the statement list (the statement is column 5)
    QSplitter *splQuery = nullptr;
    TkvMemo *txtQuery = nullptr;
    TkvQuery *qryStat = nullptr;

    TfrmObject *OwnerConnectionForm() const { return FOwner; }
    // The statement of the selected row; empty when none is selected.
    QString SelectedStatement() const;

    // The commands both windows have.
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;
    // A new SQL window on the owner connection shows the plan of the selected statement. A
    // statement with positional parameters gets a generic plan from PostgreSQL 16 on; on older
    // servers the user is told why no plan comes without values and may give them in the SQL
    // window's bind grid.
    void actExplanExecute();
    void actSQLCopyExecute();
    // Question, reset, message; the list is built again after a reset.
    void actSQLClearExecute();
    void actExcelExecute();
    void actCopyExecute();
    // Fills cmbUser with "(全て)" and the user names, selecting UserName when it is among them.
    void SetUserList(const QString &UserName);

protected:
    // ClearMenuCaption: the reset's caption in the window menu when it differs from the tool
    // bar's; the menu item then runs the tool bar's action.
    TkvStatWindow(TfrmObject *AOwner, const QString &Caption, const QString &GuiKey, const QString &FileWord,
                  const QString &ClearMenuCaption = QString());
    // Ends creation: joins the work area and binds the owner (cmbDBNameChange).
    void FinishCreate(TfrmObject *AOwner);
    // The owner changed (also at creation): the window reloads what it shows.
    virtual void OwnerChanged() = 0;
    // The list is built again (after a reset).
    virtual void Rebuild() = 0;
    void updateActions();
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;
    bool FormCloseQuery() override;
    // Empties the list and the statement view with drawing suspended; when it ends, drawing
    // resumes, the commands follow the list and the status bar gets the object count.
    class TListFill {
    public:
        explicit TListFill(TkvStatWindow *Window);
        ~TListFill();
        TListFill(const TListFill &) = delete;
        TListFill &operator=(const TListFill &) = delete;

    private:
        TkvStatWindow *FWindow;
    };

    QPointer<TfrmObject> FOwner;

private:
    TkvDBCombo *FDBCombo = nullptr;
    QString FCaption, FGuiKey, FFileWord;
    bool FFirstShow = true;
};

// The open window of that class and caption, brought to the front; null when none.
QWidget *FindStatWindow(const QMetaObject &Class, const QString &Caption);
// Whether the statistics view exists for the connection; warns when it does not.
bool CheckStatStatements(TfrmObject *AOwner);

// ---------------------------------------------------------------------------------------------

class TfrmSQLCatch : public TkvStatWindow {
    Q_OBJECT
public:
    explicit TfrmSQLCatch(TfrmObject *AOwner);

    static QString CaptionFor(TfrmObject *AOwner);
    // The window of the connection (an open one is brought to the front); null when the
    // database has no statistics view (after the warning).
    static TfrmSQLCatch *ShowWindow(TfrmObject *AOwner);

    QWidget *pnlFind = nullptr;
    TkvStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    QAction *actFind = nullptr, *actIndexAdviser = nullptr;
    QLabel *lblUser = nullptr;

    // Reload: the list for the trimmed search and user texts.
    void Reload(QObject *Sender) override;
    void ShowStatements(const QString &Find, const QString &User);
    // A new index adviser on the owner connection analyses the selected statement.
    void actIndexAdviserExecute();

protected:
    void OwnerChanged() override;
    void Rebuild() override;
};

// Registers the main window's statement capture command.
void KvRegisterSQLCatchWindow();
