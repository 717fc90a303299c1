#include "fddlexec.h"

#include "kvmemo.h"
#include "kvsub_layout.h"

#include "fddlpreview.h"
#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvdb_savepoint.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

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

TfrmDDLExec::TfrmDDLExec(TfrmObject *AOwner, QStringList *ASQL) : QDialog(nullptr), FOwner(AOwner), FSQL(ASQL)
{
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

void TfrmDDLExec::AddLog(const QString &Line)
{
    txtLog->setFocus();
    // Read-only stops typing, not the program's own appends.
    txtLog->append(txtLog->text().isEmpty() ? Line : QStringLiteral("\n") + Line);
    const int last = txtLog->lines() - 1;
    txtLog->setCursorPosition(last, txtLog->text(last).length());
    txtLog->ensureLineVisible(last);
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

    QStringList &script = FSQL ? *FSQL : FRest;
    while (!script.isEmpty()) {
        if (!self || FStopRequested)
            throw EkvAbort();
        QStringList statement;
        while (!script.isEmpty()) {
            const QString line = script.takeFirst();
            if (line == QLatin1String(";"))
                break;
            statement << line;
        }
        if (statement.isEmpty())
            continue;
        for (const QString &line : statement)
            AddLog(line);
        if (!self || FStopRequested)
            throw EkvAbort();
        try {
            RunOne(statement.join(QStringLiteral("\r\n")));
            if (!self)
                throw EkvAbort();
            AddLog(QStringLiteral("《正常終了》"));
            AddLog(QString());
        } catch (const EkvAbort &) {
            throw;
        } catch (const std::exception &e) {
            if (!self)
                throw EkvAbort();
            QString message;
            if (auto *db = dynamic_cast<const EkvDBError *>(&e))
                message = db->text();
            else
                message = QString::fromUtf8(e.what());
            ++FErrorCount;
            AddLog(QStringLiteral("《エラー》"));
            for (const QString &line : KvCleanMessage(message).split(QLatin1Char('\n')))
                AddLog(line);
            AddLog(QString());
            if (self && chkErrorStop->isChecked()) {
                btnOK->setEnabled(true);
                btnOK->setFocus();
                throw EkvAbort();
            }
        }
    }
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
    }
    e->accept();
    FClosed = true;
    if (s_current == this)
        s_current = nullptr;
    QApplication::restoreOverrideCursor();
    if (frmMain)
        frmMain->setEnabled(true);
    SaveLayout();
    // During a run (a close between two statements) the run frees the window when it unwinds.
    if (!FRunning)
        deleteLater();
}

int TfrmDDLExec::ShowWindow(TfrmObject *AOwner, QStringList &ASQL)
{
    auto *w = new TfrmDDLExec(AOwner, &ASQL);
    QPointer<TfrmDDLExec> self(w);
    s_current = w;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (frmMain) {
        frmMain->setEnabled(false);
        w->move(frmMain->geometry().center() - w->rect().center());
    }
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

bool KvCompileScript(TfrmObject *Owner, QStringList Script, const TkvCompileTarget &Target,
                     const std::function<void()> &AfterCommit)
{
    QString all = Script.join(QString());
    all.remove(QLatin1Char('\t'));
    all.remove(QLatin1Char('\n'));
    all.remove(QLatin1Char('\r'));
    if (all.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
        return false;
    }
    if (!TfrmDDLPreview::ShowWindow(Script, Target.Schema, Target.ObjectName))
        return false;
    // Inside the user's explicit transaction the compile is a savepoint of it: no second BEGIN,
    // its commit releases the savepoint and its rollback undoes the compile alone; the user's
    // transaction stays open for the tool bar's COMMIT or ROLLBACK. Otherwise the compile has a
    // transaction of its own.
    TkvConnection *conn = Owner->dbsMain;
    std::optional<TkvSavepoint> nested;
    bool own = false;
    auto report = [](const auto &run) {
        try {
            run();
            return true;
        } catch (const EkvDBError &e) {
            ShowMsg(e.text(), MB_ICONERROR);
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()), MB_ICONERROR);
        }
        return false;
    };
    // With explicit transactions a transaction is open whenever the user can work.
    auto reopen = [&] {
        if (own && !Option.UpdateToCommit && conn->Connected() && !conn->InTransaction())
            report([&] { conn->StartTransaction(); });
    };
    const bool started = report([&] {
        if (!Target.IsNew)
            Owner->SaveBeforeSource(Target.Schema, Target.ObjectName, Target.ObjectType, Target.OID, Target.TableName);
        if (!Target.UseTransaction)
            return;
        if (conn->InTransaction()) {
            nested.emplace(conn);
        } else {
            conn->StartTransaction();
            own = true;
        }
    });
    if (!started)
        return false;
    int errors = 0;
    try {
        errors = TfrmDDLExec::ShowWindow(Owner, Script);
    } catch (...) {
        TfrmDDLExec::WaitProc();
        if (nested)
            report([&] { nested->End(true); });
        else if (own && conn->InTransaction())
            report([&] { conn->Rollback(); });
        reopen();
        return false;
    }
    if (errors > 0 && Target.AllOrNothing) {
        if (nested)
            report([&] { nested->End(true); });
        else if (own && conn->InTransaction())
            report([&] { conn->Rollback(); });
        reopen();
        TfrmDDLExec::WaitProc();
        return false;
    }
    const bool committed = report([&] {
        if (nested)
            nested->End();
        else if (own)
            conn->Commit();
    });
    reopen();
    if (!committed) {
        TfrmDDLExec::WaitProc();
        return false;
    }
    // The change is in: a backup that fails now is reported, but does not undo the compile.
    report([&] { Owner->SaveAfterSource(Target.Schema, Target.ObjectName, Target.ObjectType, Target.OID, Target.TableName); });
    if (AfterCommit)
        report(AfterCommit);
    TfrmDDLExec::WaitProc();
    return errors == 0;
}
