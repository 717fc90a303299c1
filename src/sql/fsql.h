// The SQL window: an editor whose text runs statement by statement against one connection,
// with the results on tabs, the query plan on its own page, a grid for bind variables, the SQL
// history, script files and the connection combo.
//
// The window holds its connection window by identity (a guarded pointer): the combo's items
// carry the windows themselves, so two connections with the same key are told apart, and a
// connection window that closes takes the SQL window with it before anything can reach a freed
// connection.
#pragma once

#include "fobject.h"
#include "kvforms.h"
#include "kvsub_files.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMimeData;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TfraData;
class TfraExplan;
class TfrmObject;
class TkvMemo;
class TkvQuery;
class TkvDBGridV;
class TkvSQLDesigner;
class TkvStringGrid;
class QMenu;

// ---------------------------------------------------------------------------------------------
// Run helpers: plain functions over the run's text, shared by the window and its tests.

// One statement of a run: its lines and the run-line indexes of its first line and of the ";"
// line that ends it (or the last line for the statement after the last ";" line).
struct TkvSQLStatement {
    QStringList Lines;
    int StartIndex = 0;
    int EndIndex = 0;
};

// Splits the run's lines at the lines whose trimmed text is exactly ";" (those lines belong to
// no statement). The statement after the last ";" line is always last, possibly empty.
std::vector<TkvSQLStatement> SplitSQLStatements(const QStringList &Lines);

// Drops leading and trailing empty and REM/REMARK lines of Lines. When the first or last line
// left starts with "select", the statement is a query and its tabs outside string literals,
// quoted names, dollar-quoted bodies and comments become blanks (layout only: text the server
// reads as data keeps its tabs). Returns whether it is a query; Dropped (when given) receives the
// number of leading lines dropped.
bool CleanStatement(QStringList &Lines, int *Dropped = nullptr);

// Replaces the tabs of Text that are layout (outside literals, quoted names, dollar bodies and
// comments) by blanks; the length stays the same.
QString ReplaceLayoutTabs(const QString &Text);

// Whether a non-query of this kind loses a last ";" before it runs: row changes, definitions and
// transaction ends do, unless the text creates a procedure, function, package, trigger or type
// (whose body may end in ";").
bool StripsTrailingSemicolon(int Kind, const QString &Text);

// The bind-variable type names the grid offers, each with the type the value is sent as (its
// OID; 0 lets the server infer it). Returns false for a name the table does not know (the value
// is then sent with the type the server infers, or the named type when the server knows it).
bool TypeNameToFieldType(const QString &TypeName, unsigned &TypeOid);

// Fills a bind grid (name, value, type) for the parameter names: one row each, the names read
// only; a row whose name changed loses its value. Returns whether the rows or their names
// changed, so that the user must be asked for the values before the statement runs.
bool KvFillBindGrid(QTableWidget *Grid, const QStringList &Names);
// Puts a statement into an SQL editor as a fresh text: line ends as the editor keeps them, no undo
// back to the text before, the cursor at the start.
void KvSetEditorText(TkvMemo *Editor, const QString &Text);
// As KvSetEditorText for a text of any size: a large one goes into the editor in pieces, with
// the count of pieces done on the main window's status bar; Escape stops it and leaves the editor
// as it was. Returns false when stopped.
bool KvLoadEditorText(TkvMemo *Editor, const QString &Text);
// Whether an SQL editor holds something to run: any text but nothing or a line end alone. Read
// from the editor's length, without a copy of the text.
bool KvEditorHasStatement(const TkvMemo *Editor);

// The history commands of an SQL editor window. Log is the entry the editor shows (-1: a fresh
// text past the newest entry). Older steps one entry back, not past the oldest; Newer one entry
// forward, from the newest to an empty editor; Choose takes the entry picked in the history
// window over Window. Show puts entry Log into the editor, Clear empties it.
enum class TkvHistoryStep { Older, Newer, Choose };
void KvStepSQLHistory(QWidget *Window, int &Log, TkvHistoryStep Step, const std::function<void()> &Show,
                      const std::function<void()> &Clear);

// Whether a statement of a run may be wrapped in a savepoint of the run's own: not transaction
// control, nor the user's own savepoints (releasing ours would release theirs).
bool TakesRunSavepoint(const QString &Text, int Kind);

// The local files among the addresses dropped on a window.
QStringList KvDroppedFiles(const QMimeData *Data);
// File names in the order the file windows add them: by name, without regard to case.
void KvSortFileNames(QStringList &Names);

// "hh:mm:ss.zzz" of a number of milliseconds.
QString ElapsedText(qint64 Milliseconds);

// ---------------------------------------------------------------------------------------------

class TfrmSQL : public TkvForm {
    Q_OBJECT
public:
    // AOwner: the connection window the SQL window works with.
    explicit TfrmSQL(TfrmObject *AOwner);
    ~TfrmSQL() override;

    // The main window's SQL command, the user commands' SQL window and the work space reach the
    // window through these registrations (called once at start-up).
    static void Register();

    // Controls.
    QToolBar *tolCmd = nullptr, *tolOption = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr,
            *actOpen = nullptr, *actSave = nullptr, *actExit = nullptr;
    QToolButton *btnOpen = nullptr, *btnSave = nullptr, *btnShowDesign = nullptr, *btnExplan = nullptr;
    QLabel *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QSplitter *splSQL = nullptr, *splBuild = nullptr, *splParam = nullptr;
    QWidget *pnlSQL = nullptr, *pnlBuild = nullptr, *pnlDesign = nullptr, *pnlResult = nullptr;
    TkvMemo *txtSQL = nullptr;
    QTableWidget *grdParam = nullptr;
    QTabWidget *pagData = nullptr, *pagExplan = nullptr;
    QWidget *tabData = nullptr, *tabExplan = nullptr;
    TfraData *fraData = nullptr;
    TfraExplan *fraExplan = nullptr;
    TkvQuery *qrySQL = nullptr;

    // The query builder pane: the builder, its tool bar, the column grid and its tool bar.
    TkvSQLDesigner *SQLDesign = nullptr;
    QToolBar *tolDesign = nullptr, *tolColumn = nullptr;
    QToolButton *btnSQLType = nullptr, *btnInsTable = nullptr, *btnDelTable = nullptr;
    QToolButton *btnInsColumn = nullptr, *btnDelColumn = nullptr, *btnUpColumn = nullptr, *btnDownColumn = nullptr;
    QSplitter *splDesign = nullptr;
    TkvStringGrid *grdColumn = nullptr;
    QAction *actInsTable = nullptr, *actDelTable = nullptr;
    QMenu *popSQLDesign = nullptr, *popSQLType = nullptr;

    // The builder's commands: add tables (through the table chooser), remove the selected one,
    // and the statement kind ("SELECT", "INSERT", "UPDATE", "DELETE", "CREATE VIEW").
    void actInsTableExecute();
    void actDelTableExecute();
    // Adds tables by name ("schema.name") as the add command and a drop of tables do; for
    // INSERT, UPDATE and DELETE only the first. Returns how many were added.
    int AddDesignTables(const QStringList &Names);
    void SQLTypeSelect(int Kind);
    // Tables and views dragged onto the builder from the connection window's object list or the
    // main window's work space (other kinds are passed over). Returns how many were added.
    bool DesignDragOver(QObject *Source) const;
    int DesignDragDrop(QObject *Source);
    // The column grid's row commands; the last (input) row is never moved or deleted.
    void btnInsColumnClick();
    void btnDelColumnClick();
    void btnUpColumnClick();
    void btnDownColumnClick();
    // The join dialog on a join line (double click); true when it changed the join.
    bool EditConnect(class TkvSQLBuildConnect *Connect);

    // The connection window the window works with (null once it is gone).
    TfrmObject *OwnerConnectionForm() const { return FOwner; }

    // History position of the entry shown (-1: none).
    int FLog = -1;

    // The commands.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actOpenExecute();
    void actSaveExecute();
    void btnExplanClick();
    void btnShowDesignClick();
    void cmbDBNameSelect();
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // Loads files (sorted by name, case-insensitive) into the editor, as the open dialog and a
    // drop of files do. A file not valid in the options' encoding is read as the user chooses
    // (KvOpenTextFile); a file declined, or a load stopped with Escape, leaves the editor as it was.
    // Returns whether the files were loaded.
    bool LoadFiles(QStringList FileNames);
    // Writes the editor's text to File in the encoding its files were read in (the options'
    // encoding for a text not read from files); a text that cannot be written in it is reported
    // with its first such line and not written.
    bool SaveToFile(const QString &File);
    // The encoding the editor's files were read in.
    TkvTextEncoding FileEncoding() const { return FFileEncoding; }
    // Shows history entry FLog in the editor.
    void ShowLog();
    // A history command (KvStepSQLHistory) on the window's editor.
    void StepLog(TkvHistoryStep Step);

    // Results of the last run: the number of statements tried and, for each, its frame and the
    // frame's dataset.
    int SQLCount() const { return FSQLCount; }
    TfraData *ResultFrame(int Index) const;
    TkvQuery *ResultQuery(int Index) const;
    // The record-per-row grid of the frame on a tab of pagData.
    TkvDBGridV *ResultGrid(int Tab) const;
    // The run's total time of successful statements.
    qint64 ElapsedMs() const { return FElapsed; }
    // The editor position (0-based line, column) of the last error the server located; -1 when
    // the last failure carried no position.
    int ErrorLine() const { return FErrorLine; }
    int ErrorColumn() const { return FErrorColumn; }
    // The type pick list of the bind-variable grid (filled on first use).
    QStringList TypeList();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool FormCloseQuery() override;

private:
    TkvTextEncoding FFileEncoding = GetTextEncoding();
    // The editor holds LF line ends; a file read with CR LF is written back with CR LF, so saving
    // changes only the lines the user changed.
    bool FFileCrLf = false;
    struct TResult {
        TfraData *View = nullptr;  // the statement's frame
        TkvQuery *Query = nullptr; // its dataset
        bool Owned = false;        // made for this run (freed by the next run)
    };
    TResult createResult();
    void dropResults();
    bool ExecuteStatement(TkvSQLStatement &Statement, int LineOffset);
    bool ApplyBindParams(TkvQuery *Query);
    void runExplain(const QStringList &Lines, int LineOffset);
    void showElapsed(qint64 Ms);
    void locateError(const class EkvDBError *Error, int StartLine, int EndLine, int FirstTextLine,
                     const QString &Text);
    void bindOwner(TfrmObject *Form);
    void releaseOwner();
    void updateActions();
    void setEditorText(const QString &Text);
    void createBuilderPane();
    void updateBuilderActions();

    QPointer<TfrmObject> FOwner;
    std::vector<TResult> fraDatas;
    TResult FMain;
    int FSQLCount = 0;
    bool FIsSelect = false;
    int FTab = 0;
    QStringList L_tstrTypLst;
    bool FTypeListLoaded = false;
    bool FFirstShow = true;
    // The height the upper area keeps when the window changes size: set by the layout read at
    // opening, the builder button and the user's drag of the splitter.
    int FUpperHeight = 0;
    void keepUpperHeight();
    class TkvDBCombo *FDBCombo = nullptr;

    // State of one run.
    bool FHideResult = false;
    bool FContinue = false;
    qint64 FElapsed = 0;
    int FEditorLastLine = 0;
    int FErrorLine = -1, FErrorColumn = -1;
};
