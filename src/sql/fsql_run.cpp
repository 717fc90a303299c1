// The SQL window's run: statement splitting and cleaning, bind variables, the statement kinds,
// result tabs, the result and error dialogs, savepoints inside an open transaction, elapsed time
// and the explain mode.
#include "fsql.h"

#include "fmain.h"
#include "fobject.h"
#include "fsqllog.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvdbgrid.h"
#include "kvmemo.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_sqlparse.h"
#include "kvwait.h"
#include "rdata.h"
#include "rexplan.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString MsgEnterBind = QStringLiteral("バインド変数値を入力して下さい。");
const QString OptHideResults = QStringLiteral("以降の結果ダイアログを表示しない");
const QString OptContinue = QStringLiteral("処理を続行する");
const QString kSavepoint = QStringLiteral("kv_sqlwindow");
const QString MsgCancelled = QStringLiteral("[ESC]キーで SQL の実行を中断しました。\r\n処理時間(HH:MM:SS.Ms)：");

// While it lives, an Escape that stops a statement (the connection's wait cancels it on the
// server) is remembered, so the statement's failure can be told apart from the server's own.
struct TEscapeScope {
    TEscapeScope() { KvEscapePoll::Begin(); }
    ~TEscapeScope() { KvEscapePoll::End(); }
    TEscapeScope(const TEscapeScope &) = delete;
    TEscapeScope &operator=(const TEscapeScope &) = delete;
};

// The statement was cancelled because the user pressed Escape (not by the server's time-out).
bool CancelledByEscape(const EkvDBError &Error)
{
    return Error.sqlState == QLatin1String("57014") && KvEscapePoll::EscapeSeen();
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

QString trimBlanks(const QString &s)
{
    int a = 0, b = int(s.size());
    while (a < b && isBlank(s[a]))
        ++a;
    while (b > a && isBlank(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// A line that says nothing: empty, or a REM / REMARK comment.
bool droppable(const QString &Line)
{
    // Read in place: every line of a script passes here.
    qsizetype a = 0, b = Line.size();
    while (a < b && isBlank(Line[a]))
        ++a;
    while (b > a && isBlank(Line[b - 1]))
        --b;
    const QStringView t = QStringView(Line).mid(a, b - a);
    if (t.isEmpty())
        return true;
    for (QLatin1String word : {QLatin1String("REMARK"), QLatin1String("REM")})
        if (t.startsWith(word, Qt::CaseInsensitive) && (t.size() == word.size() || isBlank(t[word.size()])))
            return true;
    return false;
}

bool startsWithSelect(const QString &Line)
{
    int i = 0;
    while (i < Line.size() && Line[i].isSpace())
        ++i;
    return Line.mid(i, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

std::vector<TkvSQLStatement> SplitSQLStatements(const QStringList &Lines)
{
    std::vector<TkvSQLStatement> result;
    TkvSQLStatement cur;
    for (int i = 0; i < Lines.size(); ++i) {
        if (trimBlanks(Lines[i]) == QLatin1String(";")) {
            cur.EndIndex = i;
            result.push_back(cur);
            cur = TkvSQLStatement();
            cur.StartIndex = i + 1;
            continue;
        }
        cur.Lines << Lines[i];
    }
    cur.EndIndex = qMax(0, int(Lines.size()) - 1);
    result.push_back(cur);
    return result;
}

QString ReplaceLayoutTabs(const QString &Text)
{
    QString out = Text;
    const int n = int(Text.size());
    int i = 0;
    while (i < n) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\t')) {
            out[i] = QLatin1Char(' ');
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or a quoted name; a doubled quote stays inside. E'' escapes a quote with
            // a backslash.
            const bool escapes = c == QLatin1Char('\'') && i > 0 && (Text[i - 1] == QLatin1Char('E') || Text[i - 1] == QLatin1Char('e'));
            ++i;
            while (i < n) {
                if (escapes && Text[i] == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (Text[i] == c) {
                    if (i + 1 < n && Text[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && Text[i + 1] == QLatin1Char('-')) {
            while (i < n && Text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && Text[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (Text[i] == QLatin1Char('/') && i + 1 < n && Text[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (Text[i] == QLatin1Char('*') && i + 1 < n && Text[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('$') && !(i > 0 && (Text[i - 1].isLetterOrNumber() || Text[i - 1] == QLatin1Char('_')))) {
            // A dollar quote: $$ or $tag$ (a tag does not start with a digit).
            int j = i + 1;
            while (j < n && (Text[j].isLetterOrNumber() || Text[j] == QLatin1Char('_')))
                ++j;
            const bool tagOk = j < n && Text[j] == QLatin1Char('$') && !(j > i + 1 && Text[i + 1].isDigit());
            if (!tagOk) {
                ++i;
                continue;
            }
            const QString tag = Text.mid(i, j - i + 1);
            const int end = int(Text.indexOf(tag, j + 1));
            i = end < 0 ? n : end + int(tag.size());
        } else {
            ++i;
        }
    }
    return out;
}

bool CleanStatement(QStringList &Lines, int *Dropped)
{
    bool query = false;
    int dropped = 0;
    while (!Lines.isEmpty() && droppable(Lines.first())) {
        Lines.removeFirst();
        ++dropped;
    }
    if (!Lines.isEmpty() && startsWithSelect(Lines.first()))
        query = true;
    while (!Lines.isEmpty() && droppable(Lines.last()))
        Lines.removeLast();
    if (!Lines.isEmpty() && startsWithSelect(Lines.last()))
        query = true;
    if (query) {
        const QStringList cleaned = ReplaceLayoutTabs(Lines.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
        if (cleaned.size() == Lines.size())
            Lines = cleaned;
    }
    if (Dropped)
        *Dropped = dropped;
    return query;
}

bool StripsTrailingSemicolon(int Kind, const QString &Text)
{
    switch (Kind) {
    case skDelete:
    case skInsert:
    case skUpdate:
    case skCreate:
    case skAlter:
    case skDrop:
    case skCommit:
    case skRollback: break;
    default: return false;
    }
    const QString t = Text.trimmed();
    if (t.contains(QLatin1String("CREATE ")))
        for (const char *w : {" PROCEDURE ", " FUNCTION ", " PACKAGE ", " TRIGGER ", " TYPE "})
            if (t.contains(QLatin1String(w)))
                return false;
    return t.endsWith(QLatin1Char(';'));
}

bool TypeNameToFieldType(const QString &TypeName, unsigned &TypeOid)
{
    struct Entry {
        const char *name;
        unsigned oid;
    };
    // Values go as text with these types: integers and numeric arrive exact, whatever their size.
    static const Entry table[] = {
        {"smallint", 21},
        {"integer", 23},
        {"bigint", 20},
        {"numeric", 1700},
        {"real", 700},
        {"double precision", 701},
        {"smallserial", 21},
        {"serial", 23},
        {"bigserial", 20},
        {"char", 1042},
        {"varchar", 1043},
        {"character", 1042},
        {"character varying", 1043},
        {"text", 25},
        {"time(6) without time zone", 1083},
        {"time without time zone", 1083},
        {"timestamp(6) without time zone", 1114},
        {"timestamp without time zone", 1114},
        {"timestamp with time zone", 1184},
        {"timestamp(6) with time zone", 1184},
        {"date", 1082},
        {"boolean", 16},
    };
    TypeOid = 0;
    if (TypeName.endsWith(QLatin1String("[]")))
        return false; // an array value's text is read by the server in the type it infers
    for (const Entry &e : table)
        if (TypeName == QLatin1String(e.name)) {
            TypeOid = e.oid;
            return true;
        }
    return false;
}

bool TakesRunSavepoint(const QString &Text, int Kind)
{
    if (Kind == skStartTransaction || Kind == skCommit || Kind == skRollback)
        return false;
    // The characteristics of the transaction are set in the transaction itself, never in a
    // subtransaction: the server refuses SET TRANSACTION there (ISOLATION LEVEL, SNAPSHOT).
    static const QRegularExpression setsTransaction(
        QStringLiteral("^\\s*SET\\s+(?:(?:LOCAL|SESSION)\\s+)?(?:TRANSACTION\\b|TRANSACTION_(?:ISOLATION|DEFERRABLE|READ_ONLY)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (setsTransaction.match(MaskSQLText(Text)).hasMatch())
        return false;
    return !IsTransactionControl(Text);
}

QString ElapsedText(qint64 Milliseconds)
{
    const qint64 h = Milliseconds / 3600000, m = Milliseconds / 60000 % 60, s = Milliseconds / 1000 % 60,
                 z = Milliseconds % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(z, 3, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------
// The run

void TfrmSQL::showElapsed(qint64 Ms)
{
    if (TfrmMain *m = mainWindow())
        m->SetStatusText(QStringLiteral("処理時間(HH:MM:SS.Ms)：") + ElapsedText(Ms));
}

void TfrmSQL::actExecExecute()
{
    if (!FOwner || !FOwner->dbsMain)
        return;
    // A value typed into a result and not yet written would go with the result: it is written
    // first, as moving to another record writes it. When the table refuses it, its error is told
    // and nothing runs.
    for (const TResult &r : fraDatas)
        r.View->PostEditedRecord();
    fraData->PostEditedRecord();
    TkvWaitCursor wait(Qt::BusyCursor);
    struct CloseAssist {
        TkvMemo *m;
        ~CloseAssist() { m->CloseCodeAssist(); }
    } closeAssist{txtSQL};

    if (txtSQL->isModified() && Option.SQLBuf > 0) {
        QStringList lines = txtSQL->text().split(QLatin1Char('\n'));
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        AddSQLHistory(lines);
        FLog = 0;
    }
    txtSQL->setModified(false);
    dropResults();

    QStringList lines;
    int offset = 0;
    if (Option.UsePartial && txtSQL->hasSelectedText()) {
        int l1, i1, l2, i2;
        txtSQL->getSelection(&l1, &i1, &l2, &i2);
        offset = l1;
        QString sel = txtSQL->selectedText();
        sel.remove(QLatin1Char('\r'));
        lines = sel.split(QLatin1Char('\n'));
    } else {
        lines = txtSQL->text().split(QLatin1Char('\n'));
    }
    FEditorLastLine = offset + int(lines.size()) - 1;
    FErrorLine = FErrorColumn = -1;

    if (btnExplan->isChecked()) {
        runExplain(lines, offset);
        return;
    }
    FIsSelect = false;
    FHideResult = false;
    FContinue = false;
    FElapsed = 0;
    std::vector<TkvSQLStatement> statements = SplitSQLStatements(lines);
    for (TkvSQLStatement &s : statements)
        if (ExecuteStatement(s, offset))
            break;
}

bool KvFillBindGrid(QTableWidget *Grid, const QStringList &Names)
{
    bool changed = false;
    if (Grid->rowCount() != Names.size()) {
        changed = true;
        Grid->setRowCount(int(Names.size()));
    }
    for (int r = 0; r < Names.size(); ++r) {
        QTableWidgetItem *name = Grid->item(r, 0);
        if (!name || name->text() != Names[r]) {
            changed = true;
            Grid->setItem(r, 1, new QTableWidgetItem);
        }
        auto *item = new QTableWidgetItem(Names[r]);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(Grid->palette().color(QPalette::Button));
        item->setForeground(Grid->palette().color(QPalette::WindowText));
        Grid->setItem(r, 0, item);
        for (int c = 1; c < 3; ++c)
            if (!Grid->item(r, c))
                Grid->setItem(r, c, new QTableWidgetItem);
    }
    return changed;
}

bool TfrmSQL::ApplyBindParams(TkvQuery *Query)
{
    QList<TkvParam> &params = Query->Params();
    if (params.isEmpty()) {
        grdParam->hide();
        return true;
    }
    bool changed = false;
    if (grdParam->isHidden()) {
        changed = true;
        QList<int> sizes = splParam->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        splParam->setSizes({total - pnlSQL->width() / 3, pnlSQL->width() / 3});
        for (int c = 0; c < 3; ++c)
            grdParam->setColumnWidth(c, pnlSQL->width() / 3 / 3 - 2);
    }
    QStringList names;
    for (const TkvParam &p : params)
        names << p.name;
    if (KvFillBindGrid(grdParam, names))
        changed = true;
    grdParam->show();
    if (changed) {
        grdParam->setCurrentCell(0, 1);
        if (TfrmMain *m = mainWindow())
            m->SetStatusText(MsgEnterBind);
        throw EkvAbort();
    }
    // The values go as text in the type chosen (or the type the server infers): a bigint or a
    // numeric value arrives exactly as typed. An empty value is NULL.
    for (int r = 0; r < params.size(); ++r) {
        const QString value = grdParam->item(r, 1)->text();
        const QString type = grdParam->item(r, 2)->text().trimmed();
        unsigned oid = 0;
        if (!TypeNameToFieldType(type, oid) && !type.isEmpty() && !type.endsWith(QLatin1String("[]"))) {
            // A name the table does not know: the server names its type. A text the server
            // cannot read as a type name ("varchar(") fails the look-up: under a savepoint, so
            // the user's open transaction stays usable.
            TkvSavepoint guard(qrySQL->Connection());
            qrySQL->Close();
            qrySQL->SetParamCreate(true);
            // The type named as the user's statement names it: under the session's path.
            qrySQL->SetSQL(QStringLiteral("SELECT coalesce(pg_catalog.to_regtype(:t)::pg_catalog.oid, 0)"));
            qrySQL->SetUserText(true);
            struct ProgramText {
                TkvQuery *q;
                ~ProgramText() { q->SetUserText(false); }
            } programText{qrySQL};
            qrySQL->ParamByName(QStringLiteral("t")).value = type;
            try {
                qrySQL->Open();
            } catch (EkvDBError &e) {
                // The look-up's own text is what the position counts in, not the user's statement.
                e.position = 0;
                throw;
            }
            oid = qrySQL->Value(0).toUInt();
            qrySQL->Close();
            guard.End();
            if (oid == 0)
                throw EkvDBError(QStringLiteral("型 \"") + type + QStringLiteral("\" は存在しません。"));
        }
        params[r].typeOid = oid;
        params[r].value = value.isEmpty() ? QVariant() : QVariant(value);
    }
    return true;
}

bool TfrmSQL::ExecuteStatement(TkvSQLStatement &Statement, int LineOffset)
{
    int dropped = 0;
    QStringList lines = Statement.Lines;
    CleanStatement(lines, &dropped);
    const QString text = lines.join(QLatin1Char('\n'));
    if (text.trimmed().isEmpty())
        return false;

    // The frame: the main one until the run's first query, a new one after it. A query that
    // failed has taken the tab "結果" as well: a later statement must not take the main frame,
    // or the next query would move it onto a tab of its own, which the next run frees.
    TResult r;
    if (FIsSelect || FTab > 0) {
        r = createResult();
        r.View->hide();
        r.Owned = true;
        r.View->setObjectName(QStringLiteral("fraData") + QString::number(FSQLCount));
    } else {
        r = FMain;
    }
    fraDatas.push_back(r);
    TkvQuery *q = r.Query;
    TkvConnection *conn = FOwner->dbsMain;
    q->SetConnection(conn);
    q->Close();
    q->SetParamCreate(!text.left(6).toUpper().startsWith(QLatin1String("CREATE")));
    q->SetSQL(text);
    const TkvStatementKind kind = q->StatementKind();
    const int firstTextLine = LineOffset + Statement.StartIndex + dropped;
    bool ok = false;
    bool savepoint = false;
    bool bound = false; // a failure before this is the bind values', not the statement's
    bool cancelled = false; // stopped by the user's Escape
    qint64 ran = 0;         // the time the stopped statement ran
    try {
        ApplyBindParams(q);
        bound = true;
        QElapsedTimer timer;
        timer.start();
        // Inside an open transaction a failed statement would spoil the user's earlier work:
        // a savepoint before it lets the run (and the transaction) go on without it.
        savepoint = conn->InTransaction() && TakesRunSavepoint(text, kind);
        if (savepoint)
            conn->Exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
        TEscapeScope escape;
        try {
            if (kind == skSelect) {
                if (FTab > 0) {
                    auto *page = new QWidget;
                    auto *l = new QVBoxLayout(page);
                    l->setContentsMargins(0, 0, 0, 0);
                    r.View->setParent(page);
                    l->addWidget(r.View);
                    r.View->show();
                    pagData->addTab(page, QStringLiteral("結果") + QString::number(FTab + 1));
                }
                ++FTab;
                QString sql = text.trimmed();
                if (sql.endsWith(QLatin1Char(';')))
                    sql.chop(1);
                // The frame shapes the query (read-only unless its edit button is down) and
                // opens it; the values bound above stay with the parameters of the same names.
                const QList<TkvParam> params = q->Params();
                r.View->SetSQL(sql);
                r.View->Prepare();
                q->Params() = params;
                r.View->Open();
                if (FTab == 1)
                    pagData->setCurrentIndex(0);
            } else {
                r.View->SetSQL(QString());
                if (StripsTrailingSemicolon(kind, text)) {
                    QString sql = text.trimmed();
                    sql.chop(1);
                    q->SetSQL(sql);
                }
                q->ExecSQL();
                // Output values come back into the grid.
                for (int i = 0; i < q->ParamCount() && i < grdParam->rowCount(); ++i)
                    if (QTableWidgetItem *item = grdParam->item(i, 1))
                        item->setText(q->Param(i).isNull() ? QString() : q->Param(i).value.toString());
            }
            if (savepoint && conn->InTransaction())
                conn->Exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
        } catch (const EkvDBError &e) {
            // A failed statement adds nothing to the run's time; one the user stopped ran until
            // then, and that time counts.
            cancelled = CancelledByEscape(e);
            if (cancelled) {
                ran = timer.elapsed();
                FElapsed += ran;
            }
            showElapsed(FElapsed);
            throw;
        } catch (...) {
            showElapsed(FElapsed);
            throw;
        }
        FElapsed += timer.elapsed();
        showElapsed(FElapsed);
        ok = true;
        if (q->ReadOnly())
            r.View->SetEditMode(false);
    } catch (const EkvAbort &) {
        return true;
    } catch (const EkvDBError &e) {
        if (e.lostSession) {
            // The session is gone: no later statement can run, so none is offered. The loss is
            // told once (nothing when another window told it already); the connection window
            // then offers to log on again.
            KvShowError(e, MB_ICONWARNING);
            FSQLCount++;
            return true;
        }
        if (savepoint) {
            try {
                conn->Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
                conn->Exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
            } catch (const EkvDBError &) {
                // The session is gone; the error below says so.
            }
        }
        txtSQL->setFocus();
        if (cancelled) {
            // The user stopped it: no error of the statement, and the run ends here.
            ShowMsg(MsgCancelled + ElapsedText(ran), MB_ICONINFORMATION);
            FSQLCount++;
            return true;
        }
        if (bound)
            locateError(&e, LineOffset + Statement.StartIndex, LineOffset + Statement.EndIndex, firstTextLine, text);
        TkvOptionList options;
        if (LineOffset + Statement.EndIndex < FEditorLastLine)
            options << TkvOptionItem{OptContinue, &FContinue};
        AskWithOptions(e.text(), MB_ICONWARNING, options);
        FSQLCount++;
        if (!FContinue)
            return true;
        Statement.Lines.clear();
        return false;
    }
    if (ok && kind != skSelect && !FHideResult) {
        TkvOptionList options;
        if (LineOffset + Statement.EndIndex < FEditorLastLine)
            options << TkvOptionItem{OptHideResults, &FHideResult};
        AskWithOptions(QStringLiteral(" SQLを実行しました。\r\n(対象：") + QString::number(qMax<qint64>(0, q->RowsAffected()))
                           + QStringLiteral(" レコード )"),
                       MB_ICONINFORMATION, options);
    }
    Statement.Lines.clear();
    if (kind == skSelect)
        FIsSelect = true;
    FSQLCount++;
    return false;
}

void TfrmSQL::locateError(const EkvDBError *Error, int StartLine, int EndLine, int FirstTextLine, const QString &Text)
{
    if (txtSQL->hasSelectedText())
        return; // the user's selection stays as it was (the run may have been that selection)
    if (Error && Error->position > 0 && Error->position <= Text.size() + 1) {
        // The server's position (characters from 1) within the text sent, which starts at the
        // statement's first kept line and joins its lines by one line feed.
        const int pos = Error->position - 1;
        const QString before = Text.left(pos);
        const int line = int(before.count(QLatin1Char('\n')));
        const int col = pos - (int(before.lastIndexOf(QLatin1Char('\n'))) + 1);
        FErrorLine = FirstTextLine + line;
        FErrorColumn = col;
        // The word the server points at is selected, the caret at its end.
        const QString row = txtSQL->text(FErrorLine);
        int end = col;
        while (end < row.size() && !row[end].isSpace() && row[end] != QLatin1Char(';') && row[end] != QLatin1Char(','))
            ++end;
        txtSQL->setSelection(FErrorLine, col, FErrorLine, qMax(end, col));
        return;
    }
    LocateSQLError(txtSQL->LineSelectable(), qrySQL, FOwner ? FOwner->dbsMain->Param(QStringLiteral("User_Name")) : QString(),
                   StartLine, EndLine, Error ? Error->text() : QString());
}

void TfrmSQL::runExplain(const QStringList &Lines, int LineOffset)
{
    QStringList statement;
    for (const QString &l : Lines) {
        if (trimBlanks(l) == QLatin1String(";"))
            break;
        statement << l;
    }
    int dropped = 0;
    CleanStatement(statement, &dropped);
    QString text = statement.join(QLatin1Char('\n')).trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    fraExplan->SetSQL(text);
    TkvQuery *plan = fraExplan->qryPlan;
    plan->SetConnection(FOwner->dbsMain);
    plan->SetParamCreate(!text.left(6).toUpper().startsWith(QLatin1String("CREATE")));
    plan->SetSQL(text);
    try {
        ApplyBindParams(plan);
    } catch (const EkvAbort &) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        fraExplan->ShowData();
        showElapsed(timer.elapsed());
    } catch (const EkvDBError &e) {
        showElapsed(timer.elapsed());
        txtSQL->setFocus();
        LocateSQLError(txtSQL->LineSelectable(), qrySQL, FOwner->dbsMain->Param(QStringLiteral("User_Name")), 0,
                       txtSQL->lines() - 1, e.text());
        KvShowError(e, MB_ICONERROR);
    }
    Q_UNUSED(LineOffset);
}
