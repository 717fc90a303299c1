// The script execution window: a queue of SQL script files run one after the other against one
// connection, each split into statements at the lines holding only ";", with a log of every
// statement's outcome.
//
// The schema chosen in the window is the session's while the window is the active child (its
// search_path and default schema are switched when it becomes active and put back when another
// window becomes active or it closes), and during a run. A statement that returns rows is no
// script statement: it is logged as an error and not sent. Inside a transaction block opened
// elsewhere (explicit transactions, a BEGIN of the SQL window) every statement runs under a
// savepoint, so one failure neither aborts that block nor stops the statements after it (unless
// asked to). A block the script opens itself (BEGIN ... COMMIT) runs as the server runs it: all
// or nothing.
#pragma once

#include "kvdb.h"
#include "kvforms.h"

#include <QElapsedTimer>
#include <memory>
#include <QPointer>
#include <QStringList>

#include <vector>

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;
class QTreeView;
class TfrmObject;
class TkvComboBox;
class TkvDBCombo;
class TkvMemo;
class TkvConnection;
class TkvQuery;
class KvProgramPathScope;

class TfrmExecScript : public TkvForm {
    Q_OBJECT
public:
    // AOwner: the connection window the run works with (chosen again in cmbDBName).
    explicit TfrmExecScript(TfrmObject *AOwner);
    ~TfrmExecScript() override;

    static TfrmExecScript *ShowWindow(TfrmObject *AOwner);

    // Controls.
    QToolBar *tolCmd = nullptr, *tolOption = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *actSelect = nullptr, *actUp = nullptr, *actDown = nullptr,
            *actDelete = nullptr;
    QLabel *pnlName = nullptr, *pnlSchema = nullptr;
    QComboBox *cmbDBName = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    QSplitter *spl1 = nullptr, *spl2 = nullptr;
    QWidget *pnlHeader = nullptr, *pnlFile = nullptr;
    QListWidget *lstScript = nullptr;
    QComboBox *cmbFolder = nullptr;
    QTreeView *lstFile = nullptr;
    QFileSystemModel *FFileModel = nullptr;
    TkvMemo *txtLog = nullptr;
    TkvQuery *qryExec = nullptr;

    TfrmObject *OwnerConnectionForm() const { return FOwner; }

    // The commands.
    void actExecExecute();
    void actSelectExecute();
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // Appends files to the queue, sorted by name without regard to case (the file list's choice
    // and files dropped on the window).
    void AddFiles(QStringList FileNames);
    // The queue's full paths, in order.
    QStringList Queue() const;
    // The folder the file list shows; an empty or missing folder changes nothing.
    void SetFolder(const QString &Folder);
    QString Folder() const;
    // The errors of the last run.
    int ErrorCount() const { return FErrorCount; }
    // The log's lines that carry the error mark (0-based).
    QList<int> ErrorLines() const;

protected:
    void showEvent(QShowEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // A transaction block the script opened and left open is committed or rolled back first,
    // or the window stays (also when its connection window or the program closes).
    bool FormCloseQuery() override;
    void ActiveChildChanged(bool Active) override;

private:
    // The transaction block the script is in: none; its own (its BEGIN opened the session's
    // block); or one inside a block opened elsewhere, kept whole by a savepoint of the window's.
    enum class TScriptBlock { None, Own, Nested };
    // Savepoint of a block nested in one opened elsewhere: set, and ended (undone when Undo).
    void beginNestedBlock();
    void endNestedBlock(bool Undo);
    // Whether the script's own block is still open on the session: not one the user opened after
    // it ended elsewhere (a COMMIT in another window, a lost session).
    bool ownBlockOpen() const;
    // The script's statements ran in its own block: the block open now is that one.
    void noteOwnBlock(TkvConnection *Connection);
    // The session's search_path as it was before the run or the window's activation, put back
    // again once the script's block has ended (its ROLLBACK would undo what was put back inside it).
    void restorePendingPath();
    // The scope that makes the schema named in the box the session's (null when it is already);
    // raises when there is no such schema.
    std::unique_ptr<KvProgramPathScope> schemaScope(const QString &Schema);
    // Ends the scope, or keeps it for restorePendingPath while the script's own block is open.
    void endSchemaScope(std::unique_ptr<KvProgramPathScope> Scope);
    // Sets the schema of the window and of the run again where the session no longer has it.
    void renewSchemas();
    // Asks whether to commit the script's block left open (Yes), roll it back (No) or keep it
    // (Cancel: false), and ends it with the main window's commit or rollback command.
    bool askEndBlock();
    // One statement of the current file: run and logged. Returns false when the run stops.
    // Kind (when given) receives the kind of the statement sent, skUnknown when nothing was sent;
    // BlockControl whether the last statement it ran was transaction control (COMMIT, ROLLBACK,
    // savepoints): each statement of the text that opens or ends a block runs on its own.
    bool RunScriptStatement(int Item, TkvStatementKind *Kind = nullptr, bool *BlockControl = nullptr);
    void addLog(const QString &Line, bool ErrorMark = false);
    void flushLog();
    void fillSchemas();
    void bindOwner(TfrmObject *Form);
    // The schema the schema box names: a schema of its list, or the session's own that the
    // window started with, is the catalogue's as it stands; any other text is typed (a name in
    // quotes loses them).
    QString schemaName(const QString &Text) const;
    void updateActions();
    void moveItem(int Delta);
    void openQueueFiles();
    // The window's schema becomes the session's (search_path and default schema) / is put back.
    void enterSchema();
    void leaveSchema();

    QPointer<TfrmObject> FOwner;
    QStringList FStatement; // lines of the statement being gathered
    QStringList FLogBuffer; // log lines not yet in the editor
    QList<int> FLogMarks;   // their error marks (positions in FLogBuffer)
    QElapsedTimer FLogTimer;
    int FErrorCount = 0;
    bool FFirstShow = true;
    TkvDBCombo *FDBCombo = nullptr;
    std::unique_ptr<KvProgramPathScope> FActiveSchema; // while the window is active
    std::unique_ptr<KvProgramPathScope> FRunSchema;    // while a run's schema differs from the session's
    QPointer<TkvConnection> FSchemaConnection;   // the connection whose default schema it set
    QString L_sOpenSchema;                       // that connection's default schema before
    QString FSessionSchema;                      // the session's schema the box started with
    TScriptBlock FBlock = TScriptBlock::None;
    QPointer<TfrmObject> FBlockForm; // the connection window whose session holds the block
    quint64 FBlockSession = 0;       // that session, and the blocks it had seen end, when the
    quint64 FBlockEnds = 0;          // script's statements last ran in its own block
    std::vector<std::unique_ptr<KvProgramPathScope>> FPendingPaths; // put back again after the block
};

// Registers the main window's script command.
void KvRegisterScriptWindow();
