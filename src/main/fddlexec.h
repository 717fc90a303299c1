// The execution window "スクリプト実行": runs a DDL script statement by statement on a connection
// window's session, logs every statement with its outcome, can stop at the first error and resume
// with "継続(&U)". Also the compile road that every change of an object takes through it.
#pragma once

#include "kvcommands.h"
#include "kvwait.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class TkvMemo;
class QPushButton;
class TfrmObject;

// What a run did with each statement, for a caller that reports the outcome itself: the
// statements that ran without error and those that failed, with the server's message. The caller
// keeps it; it outlives the window (a stopped run may be resumed later with "継続(&U)").
struct TkvExecReport {
    QStringList Succeeded;
    QList<QPair<QString, QString>> Failed; // statement, message
};

// Work of the caller's own that a run does between two statements of its script (rows carried
// from another session, say). The log shows Text as it shows a statement, and its outcome; while
// it runs the status bar tells how far it is (done, " / ", total and " [ESC]キーを押すと処理を中断")
// and the window's "中止(&A)" and Escape stop it. Run calls Progress as it goes: Progress shows
// the count and returns true once the user has stopped the run, and Run then ends by raising.
// A failure of Run (Escape among them) is logged and counted as a failed statement is.
struct TkvExecStep {
    // Its place: once the first AfterLines lines of the script have run (for a script made of
    // parts, the lines of the parts before it).
    qsizetype AfterLines = 0;
    QStringList Text;
    std::function<void(const std::function<bool(qint64 Done, qint64 Total)> &Progress)> Run;
};

class TfrmDDLExec : public QDialog {
    Q_OBJECT
public:
    // Shows the window and runs ASQL at once (consuming it). Returns the number of failed
    // statements once the script is exhausted; raises EkvAbort when the run stopped at an error
    // with the stop box ticked, or when the user ended the run by closing the window. The window
    // takes clicks while a statement waits for the server: closing it then (after the question)
    // cancels that statement on the server and ends the run.
    // Inside a transaction every statement runs under a savepoint, so a failed statement leaves
    // the transaction usable and the statements around it can still be committed.
    // UndoneOnStop: the caller undoes everything when the run stops at an error, so "継続(&U)"
    // is not offered then (what it ran would be undone as well); the caller says so (ShowUndone).
    // Shown (optional) is how the log shows a statement and its error: a secret in it masked.
    // Report (optional) receives the outcome of every statement the window runs.
    // Steps (optional) run at their places among the statements, in order.
    static int ShowWindow(TfrmObject *AOwner, QStringList &ASQL, bool UndoneOnStop = false,
                          const std::function<QString(const QString &)> &Shown = {},
                          std::shared_ptr<TkvExecReport> Report = {}, QList<TkvExecStep> Steps = {});
    // Returns once no execution window exists any more; the user interface stays responsive.
    static void WaitProc();
    // The open execution window, if any.
    static TfrmDDLExec *Current();
    // Test seam: called on every new window before its run starts.
    static std::function<void(TfrmDDLExec *)> &CreateHook();

    TkvMemo *txtLog = nullptr;
    QCheckBox *chkErrorStop = nullptr;
    QPushButton *btnOK = nullptr;     // "継続(&U)"
    QPushButton *btnCancel = nullptr; // "中止(&A)" / "終了(&X)"

    int ErrorCount() const { return FErrorCount; }
    bool EndProc() const { return FEndProc; }
    bool Running() const { return FRunning; }
    // Whether the run stopped at a failed statement and waits for the user.
    bool StoppedAtError() const { return !FRunning && !FEndProc && !FClosed && FErrorCount > 0; }
    // The caller has undone every statement of the run: the log ends saying so (Text; empty:
    // KvUndoneText()), and the window only offers "終了(&X)".
    void ShowUndone(const QString &Text = QString());
    // "継続(&U)": resumes the run with the statement after the failed one.
    void btnOKClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    explicit TfrmDDLExec(TfrmObject *AOwner, QStringList *ASQL);
    ~TfrmDDLExec() override;
    // Runs the remaining statements; raises EkvAbort on a stop.
    void RunStatements();
    // Runs one statement, under a savepoint when the session is inside a transaction.
    void RunOne(const QString &Text);
    // Runs one step with its progress on the status bar; raises EkvAbort when the user closed
    // the window meanwhile.
    void RunStep(const TkvExecStep &Step);
    // Logs the outcome of a statement or a step that was run: success, or the failure (counted;
    // with the stop box ticked the run stops, raising EkvAbort).
    void LogOutcome(const QString &Text, const std::exception *Failure);
    void AddLog(const QString &Line);    // appends and lets the window paint
    void AppendLine(const QString &Line); // appends only
    void LoadLayout();
    void SaveLayout();

    QPointer<TfrmObject> FOwner;
    QStringList *FSQL = nullptr;
    QStringList FRest; // the script's remainder after a stop, for "継続(&U)"
    bool FEndProc = false;
    bool FRunning = false;
    bool FStopRequested = false;
    bool FClosed = false;
    bool FUndoneOnStop = false;
    int FErrorCount = 0;
    std::function<QString(const QString &)> FShown;
    std::shared_ptr<TkvExecReport> FReport;
    QList<TkvExecStep> FSteps; // those still to run
    qsizetype FTaken = 0;      // lines of the script taken so far
    // While a statement waits for the server, the window's stop box and "中止(&A)" still take
    // the user's clicks.
    TkvLiveWindow FLive{this};
};

// What a compile tells the road about the object it changes and how its statements run.
struct TkvCompileTarget {
    TkvObjectId Object;         // what the source backups before and after the change write
    bool IsNew = false;         // a new object has no source to save before the change
    bool UseTransaction = true; // false for statements that cannot run in a transaction block
    // A change made of a drop and a create (or a re-create): when any statement fails nothing
    // is committed, also with the stop box cleared, so the object is never left dropped.
    bool AllOrNothing = false;
    bool Preview = true;        // the preview dialog (when the options ask for it)
    // false: the statements run one after another without the execution window, all or none of
    // them.
    bool ExecWindow = true;
    // "コンパイルは正常に終了しました。" says, after the commit, that every statement ran; never
    // after a failure, a rollback or when nothing was sent. False for a caller that says how
    // its run ended in words of its own.
    bool SayCompiled = true;
    // What the log and the message say once an error has undone the whole run, for a caller
    // whose run is a step after others that stay (the message then ends with the errors of the
    // statements that failed). Empty: KvUndoneText().
    QString UndoneText;
    // Statements made once the script has run, run in the same transaction before it ends (an
    // object made again gets back what its new text did not set).
    std::function<QStringList()> AfterScript;
    // Steps of the kind's own that follow the script and AfterScript in the same transaction,
    // before it ends (statements whose values are bound as parameters); raising undoes the
    // compile. Steps alone are a change too: they run without the preview and the execution
    // window.
    std::function<void()> AfterSteps;
    // Steps the execution window runs among the script's statements (TkvExecStep): a script with
    // steps is always run there.
    QList<TkvExecStep> Steps;
    // How the preview and the execution log show a statement (a password in it masked); the
    // statements sent are the script's own. Empty: as they are.
    std::function<QString(const QString &)> Shown;
    // Statements that cannot run in a transaction block (CREATE and DROP TABLESPACE): no
    // transaction of the compile and no execution window; they run as KvRunOutsideTransaction
    // runs them, with UndoOutside as its undo.
    bool OutsideTransactionBlock = false;
    std::function<QStringList(int Ran)> UndoOutside;
};

// Runs Statements (one statement each) outside any transaction block on Owner's
// logon: on Owner's session when that is not inside a transaction, else on a short-lived session
// of the same logon, so that the user's open transaction is neither ended nor spoilt. When a
// statement fails, the script Undo gives for the number that ran (statements each followed by a
// ";" line) is tried, its own failures kept quiet, and the failure is raised (EkvDBError).
void KvRunOutsideTransaction(TfrmObject *Owner, const QStringList &Statements,
                             const std::function<QStringList(int Ran)> &Undo = {});

// The compile road of a DDL script: the empty check ("変更箇所が見つかりませんでした。"), the
// preview, the backup before, the transaction, the execution window (or the direct run), commit
// or rollback, the backup after. AfterCommit (optional) runs after the commit and the backup:
// list refreshes and reloading. Returns true only when every statement succeeded and the change
// was committed; a run with failed statements commits the others but is not counted as compiled.
bool KvCompileScript(TfrmObject *Owner, QStringList Script, const TkvCompileTarget &Target,
                     const std::function<void()> &AfterCommit = {});

// What the log and the message say when a compile's changes were all undone after an error.
QString KvUndoneText();

// Whether Script holds no statement: nothing but blanks, line ends, comments and ";" lines.
bool KvScriptIsEmpty(const QStringList &Script);

// Whether a statement's text is nothing but blanks, line ends and comments ("--" to the end of
// the line, "/* */" nested): such a text is no statement and is never sent.
bool KvStatementIsBlank(const QString &Text);

// The statements of a script whose statements each end with a line holding only ";": each
// statement's lines joined by line feeds (a carriage return before one is dropped, so the text
// of a routine's body is stored as it was typed); statements of nothing but blanks and comments
// are left out.
QStringList KvSplitScript(const QStringList &Lines);
