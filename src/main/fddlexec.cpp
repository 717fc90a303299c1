#include "fddlexec.h"

#include "kvmemo.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"

#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "fworkspace.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace {
const char *const kLogKey = "GUI\\LOG";
QPointer<TfrmDDLExec> s_current;
}

std::function<void(TfrmDDLExec *)> &TfrmDDLExec::CreateHook()
{
    static std::function<void(TfrmDDLExec *)> hook;
    return hook;
}

TfrmDDLExec *TfrmDDLExec::Current()
{
    return s_current.data();
}

TfrmDDLExec::TfrmDDLExec(TfrmObject *AOwner, QStringList *ASQL) : QDialog(frmMain), FOwner(AOwner), FSQL(ASQL)
{
    // A dialog of the main window: it stays above it, and nothing else of the program takes
    // input while it is open.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("スクリプト実行"));
    setWindowIcon(KvIcon(10));
    resize(600, 420);
    txtLog = new TkvMemo(this);
    txtLog->setWrapMode(QsciScintilla::WrapNone);
    // The user's editor settings, but plain text: every syntax colour is the font colour and
    // brackets are not highlighted.
    TkvEditorOption plain = EditorOption;
    plain.CommentColor = plain.ConstColor = plain.ReserveColor = plain.FontColor;
    plain.CommentBkColor = plain.ConstBkColor = plain.ReserveBkColor = plain.Color;
    txtLog->ApplyEditorOption(plain, QStringList());
    txtLog->SetMacroList(EditorMacroList());
    txtLog->setBraceMatching(QsciScintilla::NoBraceMatch);
    txtLog->setReadOnly(true);
    chkErrorStop = new QCheckBox(QStringLiteral("エラー発生時に処理を中断する"), this);
    chkErrorStop->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("継続(&U)"), this);
    btnCancel = new QPushButton(QStringLiteral("中止(&A)"), this);
    btnOK->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkErrorStop);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmDDLExec::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

TfrmDDLExec::~TfrmDDLExec()
{
    if (s_current == this)
        s_current = nullptr;
}

void TfrmDDLExec::LoadLayout()
{
    KvLoadWindowBounds(this, QLatin1String(kLogKey));
}

void TfrmDDLExec::SaveLayout()
{
    KvSaveWindowBounds(this, QLatin1String(kLogKey));
}

void TfrmDDLExec::AppendLine(const QString &Line)
{
    txtLog->setFocus();
    // Read-only stops typing, not the program's own appends.
    txtLog->append(txtLog->length() == 0 ? Line : QStringLiteral("\n") + Line);
    const int last = txtLog->lines() - 1;
    txtLog->setCursorPosition(last, txtLog->text(last).length());
    txtLog->ensureLineVisible(last);
}

void TfrmDDLExec::AddLog(const QString &Line)
{
    AppendLine(Line);
    QCoreApplication::processEvents();
}

void TfrmDDLExec::RunOne(const QString &Text)
{
    TfrmObject *owner = FOwner.data();
    if (!owner)
        throw EkvDBError(QStringLiteral("接続が閉じられました。"));
    // Inside a transaction the owner runs it under a savepoint: a failed statement leaves the
    // transaction usable, and a later COMMIT does not silently roll the whole script back.
    owner->ExecuteSQL(Text);
}

void TfrmDDLExec::RunStep(const TkvExecStep &Step)
{
    QPointer<TfrmDDLExec> self(this);
    if (!Step.Run)
        return;
    // Escape stops the step as it stops every long loop; the window's own buttons stay live.
    KvEscapeWatch escape(40, 1, true);
    // The status bar counts the objects of the list again afterwards.
    struct StatusBack {
        ~StatusBack()
        {
            if (frmMain)
                frmMain->SetDefMessage();
        }
    } back;
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    Step.Run([&](qint64 Done, qint64 Total) {
        if (frmMain)
            frmMain->SetLoopMessage(int(std::min<qint64>(Done, INT_MAX)), int(std::min<qint64>(Total, INT_MAX)));
        return escape.pressed() || !self || FStopRequested;
    });
    if (!self || FStopRequested)
        throw EkvAbort();
}

void TfrmDDLExec::LogOutcome(const QString &Text, const std::exception *Failure)
{
    QPointer<TfrmDDLExec> self(this);
    // The report holds statements; a step (no text) is only logged.
    if (!Failure) {
        if (FReport && !Text.isEmpty())
            FReport->Succeeded << Text;
        AddLog(QStringLiteral("《正常終了》"));
        AddLog(QString());
        return;
    }
    // A statement cancelled because the user ended the run is no failure of the script.
    if (!self || FStopRequested)
        throw EkvAbort();
    QString message;
    if (auto *db = dynamic_cast<const EkvDBError *>(Failure))
        message = db->text();
    else
        message = QString::fromUtf8(Failure->what());
    ++FErrorCount;
    if (FReport && !Text.isEmpty())
        FReport->Failed.append({Text, KvCleanMessage(message)});
    AddLog(QStringLiteral("《エラー》"));
    if (FShown)
        message = FShown(message);
    for (const QString &line : KvCleanMessage(message).split(QLatin1Char('\n')))
        AddLog(line);
    AddLog(QString());
    if (self && chkErrorStop->isChecked()) {
        // Resuming is offered only where what it runs can stay.
        if (!FUndoneOnStop) {
            btnOK->setEnabled(true);
            btnOK->setFocus();
        }
        throw EkvAbort();
    }
}

void TfrmDDLExec::RunStatements()
{
    QPointer<TfrmDDLExec> self(this);
    btnOK->setEnabled(false);
    FRunning = true;
    // A window closed while its run is on the stack is freed only once the run has unwound.
    struct RunningOff {
        QPointer<TfrmDDLExec> s;
        ~RunningOff()
        {
            if (!s)
                return;
            s->FRunning = false;
            if (s->FClosed)
                s->deleteLater();
        }
    } runningOff{self};

    // The steps whose place has come (all of them once the script is exhausted).
    const auto runSteps = [&](bool All) {
        while (self && !FSteps.isEmpty() && (All || FSteps.first().AfterLines <= FTaken)) {
            if (FStopRequested)
                throw EkvAbort();
            const TkvExecStep step = FSteps.takeFirst();
            for (const QString &line : step.Text)
                AddLog(line);
            if (!self || FStopRequested)
                throw EkvAbort();
            try {
                RunStep(step);
            } catch (const EkvAbort &) {
                throw;
            } catch (const std::exception &e) {
                LogOutcome(QString(), &e);
                continue;
            }
            if (!self)
                throw EkvAbort();
            LogOutcome(QString(), nullptr);
        }
    };

    QStringList &script = FSQL ? *FSQL : FRest;
    for (;;) {
        if (!self || FStopRequested)
            throw EkvAbort();
        runSteps(false);
        if (script.isEmpty())
            break;
        QStringList statement;
        while (!script.isEmpty()) {
            const QString line = script.takeFirst();
            ++FTaken;
            if (line == QLatin1String(";"))
                break;
            statement << line;
        }
        // Blank lines and comments after the last statement (a source text ending in an empty
        // line) are no statement: nothing is sent, nothing logged.
        if (statement.isEmpty() || KvStatementIsBlank(statement.join(QLatin1Char('\n'))))
            continue;
        for (const QString &line : (FShown ? FShown(statement.join(QLatin1Char('\n'))).split(QLatin1Char('\n')) : statement))
            AddLog(line);
        if (!self || FStopRequested)
            throw EkvAbort();
        // The lines of a statement are joined by a line feed: a carriage return would stay in
        // every routine body and comment the server keeps.
        const QString text = statement.join(QLatin1Char('\n'));
        try {
            RunOne(text);
        } catch (const EkvAbort &) {
            throw;
        } catch (const std::exception &e) {
            LogOutcome(text, &e);
            continue;
        }
        if (!self)
            throw EkvAbort();
        LogOutcome(text, nullptr);
    }
    runSteps(true);
    if (!self)
        throw EkvAbort();
    AddLog(QStringLiteral("スクリプト実行が完了しました。"));
    AddLog(QStringLiteral("エラー: ") + QString::number(FErrorCount) + QStringLiteral(" 件"));
    btnCancel->setText(QStringLiteral("終了(&X)"));
    btnCancel->setFocus();
    FEndProc = true;
    if (FErrorCount == 0 && Option.CloseDDL)
        close();
}

void TfrmDDLExec::btnOKClick()
{
    if (FRunning || FEndProc)
        return;
    try {
        RunStatements();
    } catch (const EkvAbort &) {
        // Stopped again: the log says why, "継続(&U)" is enabled once more.
    }
}

void TfrmDDLExec::ShowUndone(const QString &Text)
{
    // No events run in between: the window cannot be closed before its log is complete.
    btnOK->setEnabled(false);
    AppendLine(QString());
    AppendLine(Text.isEmpty() ? KvUndoneText() : Text);
    btnCancel->setText(QStringLiteral("終了(&X)"));
    btnCancel->setFocus();
    FEndProc = true;
}

void TfrmDDLExec::reject()
{
    close();
}

void TfrmDDLExec::closeEvent(QCloseEvent *e)
{
    if (FClosed) {
        e->accept();
        return;
    }
    if (!FEndProc) {
        if (ShowMsg(QStringLiteral("処理を中断しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            e->ignore();
            return;
        }
        FEndProc = true;
        FStopRequested = true;
        // The statement waiting for the server now (a lock held by another session, say) is
        // cancelled there; the run then ends as soon as its answer is in.
        if (FRunning && FOwner && FOwner->dbsMain && FOwner->dbsMain->Waiting())
            FOwner->dbsMain->Cancel();
    }
    e->accept();
    FClosed = true;
    if (s_current == this)
        s_current = nullptr;
    QApplication::restoreOverrideCursor();
    SaveLayout();
    // During a run (a close between two statements) the run frees the window when it unwinds.
    if (!FRunning)
        deleteLater();
}

int TfrmDDLExec::ShowWindow(TfrmObject *AOwner, QStringList &ASQL, bool UndoneOnStop,
                            const std::function<QString(const QString &)> &Shown,
                            std::shared_ptr<TkvExecReport> Report, QList<TkvExecStep> Steps)
{
    auto *w = new TfrmDDLExec(AOwner, &ASQL);
    w->FUndoneOnStop = UndoneOnStop;
    w->FSteps = std::move(Steps);
    w->FShown = Shown;
    w->FReport = std::move(Report);
    QPointer<TfrmDDLExec> self(w);
    s_current = w;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (frmMain)
        w->move(frmMain->geometry().center() - w->rect().center());
    w->LoadLayout();
    w->show();
    if (CreateHook())
        CreateHook()(w);
    try {
        w->RunStatements();
    } catch (const EkvAbort &) {
        // Keep what is left of the script for "継続(&U)"; the caller's list is its own again.
        if (self) {
            self->FRest = ASQL;
            ASQL.clear();
            self->FSQL = nullptr;
        }
        throw;
    }
    const int errors = self ? self->FErrorCount : 0;
    if (self)
        self->FSQL = nullptr;
    return errors;
}

void TfrmDDLExec::WaitProc()
{
    while (s_current)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

namespace {

// The transaction a compile runs in: inside the user's open transaction a savepoint of it (no
// second BEGIN: ending it releases the savepoint, undoing it rolls back the compile alone and the
// user's transaction stays open for the tool bar's COMMIT or ROLLBACK), otherwise a transaction of
// its own. With explicit transactions one is open whenever the user can work, so a transaction of
// its own is followed by a new one.
// The compile runs under the program's search path, set inside the transaction (or savepoint) and
// the user's path put back before it ends: a commit keeps both, a rollback undoes both, and no
// later transaction holds the path put back.
class TkvCompileTransaction {
public:
    explicit TkvCompileTransaction(TkvConnection *Connection) : FConn(Connection)
    {
        if (Connection->InTransaction()) {
            FNested.emplace(Connection);
        } else {
            Connection->StartTransaction();
            FOwn = true;
        }
        try {
            FPath.emplace(Connection);
        } catch (...) {
            // Nothing of the compile has run: the transaction goes as it came.
            FDone = true;
            try {
                if (FNested)
                    FNested->End(true);
                else if (FConn && FConn->InTransaction())
                    FConn->Rollback();
            } catch (const EkvDBError &) {
                // The failure to set the path is the one the user hears of.
            }
            throw;
        }
    }
    ~TkvCompileTransaction()
    {
        if (FDone)
            return;
        try {
            Rollback();
        } catch (const EkvDBError &) {
            // The failure that ended the work is the one the user hears of.
        }
    }
    TkvCompileTransaction(const TkvCompileTransaction &) = delete;
    TkvCompileTransaction &operator=(const TkvCompileTransaction &) = delete;

    void Commit()
    {
        FDone = true;
        FPath.reset();
        if (FNested)
            FNested->End();
        else if (FOwn)
            FConn->Commit();
        Reopen();
    }
    // Raises when the rollback fails; the transaction counts as ended all the same.
    void Rollback()
    {
        FDone = true;
        FPath.reset();
        struct Again {
            TkvCompileTransaction *t;
            ~Again() { t->Reopen(); }
        } again{this};
        if (FNested)
            FNested->End(true);
        else if (FOwn && FConn->InTransaction())
            FConn->Rollback();
    }

private:
    void Reopen()
    {
        if (!FOwn || Option.UpdateToCommit || !FConn || !FConn->Connected() || FConn->InTransaction())
            return;
        try {
            FConn->StartTransaction();
        } catch (const EkvDBError &) {
            // The next statement says what is wrong with the connection.
        }
    }

    QPointer<TkvConnection> FConn;
    std::optional<TkvSavepoint> FNested;
    std::optional<KvProgramPathScope> FPath;
    bool FOwn = false;
    bool FDone = false;
};

// Runs Run and says what stopped it; true when it ran through.
template <class F>
bool reportFailure(const F &Run)
{
    try {
        Run();
        return true;
    } catch (const EkvAbort &) {
        // Stopped by the user, who has seen why.
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    return false;
}

} // namespace

QString KvUndoneText()
{
    return QStringLiteral("エラーが発生したため、全ての変更を取り消しました。");
}

bool KvStatementIsBlank(const QString &Text)
{
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && Text.at(i + 1) == QLatin1Char('-')) {
            while (i < n && Text.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && Text.at(i + 1) == QLatin1Char('*')) {
            // Block comments nest, as the server reads them.
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (Text.at(i) == QLatin1Char('/') && i + 1 < n && Text.at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (Text.at(i) == QLatin1Char('*') && i + 1 < n && Text.at(i + 1) == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else {
            return false;
        }
    }
    return true;
}

bool KvScriptIsEmpty(const QStringList &Script)
{
    return KvSplitScript(Script).isEmpty();
}

QStringList KvSplitScript(const QStringList &Lines)
{
    QStringList statements, buffer;
    auto flush = [&] {
        const QString text = buffer.join(QLatin1Char('\n'));
        buffer.clear();
        if (!KvStatementIsBlank(text))
            statements << text;
    };
    // A routine's body may hold a line of its own with ";" (a statement of the body written on
    // two lines): it stays in the body, or the routine would be cut in two. The mask blanks bodies,
    // literals and comments, so only a ";" line outside them separates.
    QStringList lines;
    lines.reserve(Lines.size());
    for (QString line : Lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    const QString mask = MaskSQLText(lines.join(QLatin1Char('\n')));
    qsizetype pos = 0;
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed() == QLatin1String(";") && QStringView(mask).mid(pos, line.size()).trimmed() == QLatin1String(";"))
            flush();
        else
            buffer << line;
        pos += line.size() + 1;
    }
    flush();
    return statements;
}

void KvRunOutsideTransaction(TfrmObject *Owner, const QStringList &Statements, const std::function<QStringList(int)> &Undo)
{
    TkvConnection *main = Owner->dbsMain;
    std::unique_ptr<TkvConnection> side;
    if (main->InTransaction()) {
        side = std::make_unique<TkvConnection>();
        for (const QString &name : main->ParamNames())
            side->SetParam(name, main->Param(name));
        side->Open();
        // A lock the user's own transaction holds (an uncommitted change of the same object)
        // would make the statement wait for ever: it fails instead. Names without a schema are
        // the logon schema's, as on the program's own session.
        side->Exec(QStringLiteral("SET lock_timeout = '10s'"));
        if (const QString path = KvProgramPath(main); !path.isEmpty())
            side->Exec(QStringLiteral("SET search_path TO ") + path);
    }
    auto run = [&](const QString &Statement) {
        if (side)
            side->Exec(Statement);
        else
            Owner->ExecuteSQL(Statement);
    };
    int ran = 0;
    try {
        for (const QString &statement : Statements) {
            run(statement);
            ++ran;
        }
    } catch (const EkvDBError &) {
        if (Undo)
            for (const QString &statement : KvSplitScript(Undo(ran))) {
                try {
                    run(statement);
                } catch (const EkvDBError &) {
                    // The failure that stopped the run is the one the user hears of.
                }
            }
        throw;
    }
}

bool KvCompileScript(TfrmObject *Owner, QStringList Script, const TkvCompileTarget &Target,
                     const std::function<void()> &AfterCommit)
{
    const bool onlySteps = KvScriptIsEmpty(Script);
    if (onlySteps && !Target.AfterSteps && Target.Steps.isEmpty()) {
        ShowMsg(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        return false;
    }
    // Steps alone have no statements to preview or to log.
    const bool outside = Target.OutsideTransactionBlock;
    // Steps are run by the execution window, which shows how far they are and stops them.
    const bool execWindow = (Target.ExecWindow || !Target.Steps.isEmpty()) && !onlySteps && !outside;
    const TkvObjectId &object = Target.Object;
    // The preview shows each step's text at its place.
    QStringList previewed = Script;
    for (qsizetype i = Target.Steps.size() - 1; i >= 0; --i) {
        const qsizetype at = std::clamp(Target.Steps[i].AfterLines, qsizetype(0), qsizetype(Script.size()));
        for (qsizetype k = Target.Steps[i].Text.size() - 1; k >= 0; --k)
            previewed.insert(at, Target.Steps[i].Text[k]);
    }
    if (Target.Shown) {
        // The preview shows (and saves) the masked text; the statements sent stay the script's.
        QStringList shown = Target.Shown(previewed.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
        if (Target.Preview && !onlySteps && !TfrmDDLPreview::ShowWindow(shown, object.Schema, object.Name))
            return false;
    } else if (Target.Preview && !onlySteps && !TfrmDDLPreview::ShowWindow(previewed, object.Schema, object.Name)) {
        return false;
    }
    TkvConnection *conn = Owner->dbsMain;
    // A routine or aggregate made new has no oid before it is made, and its name alone does not
    // tell it from the overloads beside it: the backup after the change takes the ones the
    // compile added (the only one of the name when none was added: one made over itself).
    const bool newRoutine = Target.IsNew && object.OID == 0 && Option.SaveAfterSrc &&
        (object.ObjectType == 51 || object.ObjectType == 52 || object.ObjectType == 128);
    QList<quint32> routinesBefore;
    std::optional<TkvCompileTransaction> transaction;
    // The program's search path for statements that run without a transaction of the compile's
    // own (each one its own, or the user's block): the transaction sets it otherwise.
    std::optional<KvProgramPathScope> path;
    const bool started = reportFailure([&] {
        if (newRoutine)
            routinesBefore = FindFunctionOids(Owner, object.ObjectType, object.Name, object.Schema);
        if (!Target.IsNew)
            Owner->SaveBeforeSource(object.Schema, object.Name, object.ObjectType, object.OID, object.Table);
        if (Target.UseTransaction && !outside)
            transaction.emplace(conn);
        else
            path.emplace(conn);
    });
    if (!started)
        return false;
    auto undo = [&] {
        if (transaction)
            reportFailure([&] { transaction->Rollback(); });
    };
    // Statements made after the script: run at once, in the same transaction.
    auto runAfterScript = [&] {
        if (Target.AfterScript)
            for (const QString &statement : KvSplitScript(Target.AfterScript()))
                Owner->ExecuteSQL(statement);
        if (Target.AfterSteps)
            Target.AfterSteps();
    };
    int errors = 0;
    if (!execWindow) {
        const bool ran = reportFailure([&] {
            TkvWaitCursor wait;
            if (outside)
                KvRunOutsideTransaction(Owner, KvSplitScript(Script), Target.UndoOutside);
            else
                for (const QString &statement : KvSplitScript(Script))
                    Owner->ExecuteSQL(statement);
            runAfterScript();
        });
        if (!ran) {
            undo();
            return false;
        }
    } else {
        // The errors, for a message of the caller's own.
        const std::shared_ptr<TkvExecReport> report = Target.UndoneText.isEmpty() ? nullptr : std::make_shared<TkvExecReport>();
        // Undoes the whole run and says so in the log (while the window is open) and in a message.
        auto undoAndSay = [&] {
            // The log says it before the rollback lets events run (the window stays until closed).
            if (TfrmDDLExec *w = TfrmDDLExec::Current())
                w->ShowUndone(Target.UndoneText);
            undo();
            QString text = Target.UndoneText.isEmpty() ? KvUndoneText() : Target.UndoneText;
            if (report)
                for (const auto &failed : std::as_const(report->Failed))
                    text += QStringLiteral("\r\n\r\n") + (Target.Shown ? Target.Shown(failed.second) : failed.second);
            ShowMsg(text, MB_ICONERROR);
            TfrmDDLExec::WaitProc();
        };
        try {
            // In a transaction a stop at an error undoes the run, so resuming is not offered.
            errors = TfrmDDLExec::ShowWindow(Owner, Script, transaction.has_value(), Target.Shown, report, Target.Steps);
        } catch (...) {
            TfrmDDLExec *w = TfrmDDLExec::Current();
            if (transaction && w && w->StoppedAtError()) {
                undoAndSay();
                return false;
            }
            // Ended by the user (who was asked), or resumable without a transaction: whatever
            // ran stays only where no transaction holds it.
            TfrmDDLExec::WaitProc();
            undo();
            return false;
        }
        if (errors == 0 && !reportFailure(runAfterScript))
            errors = 1;
        if (Target.AllOrNothing && errors > 0) {
            // Part of such a script must never stay: everything goes back as it was.
            undoAndSay();
            return false;
        }
    }
    path.reset();
    const bool committed = !transaction || reportFailure([&] { transaction->Commit(); });
    if (!committed) {
        TfrmDDLExec::WaitProc();
        return false;
    }
    if (Target.SayCompiled && errors == 0)
        ShowMsg(QStringLiteral("コンパイルは正常に終了しました。"), MB_ICONINFORMATION);
    // The change is in: a backup that fails now is reported, but does not undo the compile.
    reportFailure([&] {
        QList<quint32> oids{object.OID};
        if (newRoutine) {
            const QList<quint32> now = FindFunctionOids(Owner, object.ObjectType, object.Name, object.Schema);
            QList<quint32> made;
            for (quint32 oid : now)
                if (!routinesBefore.contains(oid))
                    made << oid;
            if (!made.isEmpty())
                oids = made;
            else if (now.size() == 1)
                oids = now;
        }
        for (quint32 oid : oids)
            Owner->SaveAfterSource(object.Schema, object.Name, object.ObjectType, oid, object.Table);
    });
    if (AfterCommit)
        reportFailure(AfterCommit);
    TfrmDDLExec::WaitProc();
    return errors == 0;
}
