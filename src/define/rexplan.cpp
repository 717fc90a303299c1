#include "rexplan.h"

#include "fmain.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvsub_catalogsql.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvxls.h"
#include "rdata_output.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString MsgCopied = QStringLiteral("クリップボードに出力しました。");
const QString MsgSaved = QStringLiteral("ファイルに出力しました。");
const QString AskCopy = QStringLiteral("結果をクリップボードにコピーしますか？");
const QString OptComma = QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)");

// The node's own figures: "(cost=0.00..35.50 rows=2550 width=4)", the last such group of the
// line (a relation or alias named "cost" or "rows" cannot be taken for it).
const QRegularExpression &costGroup()
{
    static const QRegularExpression re(QStringLiteral("\\s*\\(cost=(\\S+) rows=(\\S+) width=(\\S+)\\)"));
    return re;
}

// The column of a plan line's arrow; -1 for a line without one.
int arrowColumn(const QString &Line)
{
    const int p = int(Line.indexOf(QLatin1String("->")));
    if (p < 0)
        return -1;
    for (int i = 0; i < p; ++i)
        if (Line[i] != QLatin1Char(' '))
            return -1; // an arrow inside the text (an operator of a condition), not a node
    return p;
}

QString firstWord(const QString &Statement)
{
    QString s = Statement.trimmed();
    const int sp = int(s.indexOf(QRegularExpression(QStringLiteral("\\s"))));
    if (sp >= 0)
        s = s.left(sp).trimmed();
    if (s.toUpper() == QLatin1String("CREATE"))
        s = QStringLiteral("CREATE TABLE AS");
    return s;
}

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

int nodeLevel(const QTreeWidgetItem *Node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = Node->parent(); p; p = p->parent())
        ++level;
    return level;
}

QString flat(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QList<QTreeWidgetItem *> allNodes(QTreeWidget *Tree)
{
    QList<QTreeWidgetItem *> nodes;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        nodes << n;
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        walk(Tree->topLevelItem(i));
    return nodes;
}

QString indented(const QTreeWidgetItem *Node)
{
    const int level = nodeLevel(Node);
    return QString(level * 2, QLatin1Char(' ')) + (level > 0 ? QStringLiteral("┗") : QString()) + flat(Node->text(0));
}

// Walks a statement and calls OnParam(start, length, number) for each positional parameter.
template <typename F>
void scanPositionalParams(const QString &S, F OnParam)
{
    const qsizetype n = S.size();
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isIdentChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = S[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or name; a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (S[i] == c) {
                    if (i + 1 < n && S[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && S[i + 1] == QLatin1Char('-')) {
            while (i < n && S[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && S[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (S[i] == QLatin1Char('/') && i + 1 < n && S[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (S[i] == QLatin1Char('*') && i + 1 < n && S[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('$')) {
            // "$n" is a parameter unless it continues a name (a$1); "$tag$" or "$$" opens a body.
            const bool afterName = i > 0 && (isIdentChar(S[i - 1]) || S[i - 1] == QLatin1Char('$'));
            qsizetype j = i + 1;
            if (!afterName && j < n && S[j].isDigit()) {
                while (j < n && S[j].isDigit())
                    ++j;
                OnParam(i, j - i, S.mid(i + 1, j - i - 1).toInt());
                i = j;
                continue;
            }
            if (!afterName && j < n && (S[j] == QLatin1Char('$') || isIdentStart(S[j]))) {
                while (j < n && isIdentChar(S[j]))
                    ++j;
                if (j < n && S[j] == QLatin1Char('$')) {
                    const QString tag = S.mid(i, j - i + 1);
                    const qsizetype end = S.indexOf(tag, j + 1);
                    i = end < 0 ? n : end + tag.size();
                    continue;
                }
            }
            ++i;
        } else {
            ++i;
        }
    }
}

} // namespace

QList<int> PositionalParams(const QString &Statement)
{
    QList<int> numbers;
    scanPositionalParams(Statement, [&numbers](qsizetype, qsizetype, int Number) {
        if (!numbers.contains(Number))
            numbers << Number;
    });
    return numbers;
}

QString PositionalParamsToBinds(const QString &Statement)
{
    QString result;
    qsizetype last = 0;
    scanPositionalParams(Statement, [&](qsizetype Start, qsizetype Length, int Number) {
        result += QStringView(Statement).mid(last, Start - last);
        result += QStringLiteral(":p") + QString::number(Number);
        last = Start + Length;
    });
    result += QStringView(Statement).mid(last);
    return result;
}

QString ExplainPrefix(const QString &Statement, int ServerVersion)
{
    if (ServerVersion >= kvGenericPlanVersion && !PositionalParams(Statement).isEmpty())
        return QStringLiteral(" EXPLAIN (GENERIC_PLAN, FORMAT TEXT) ");
    return QStringLiteral(" EXPLAIN (FORMAT TEXT) ");
}

QList<TkvPlanEntry> ParsePlanText(const QString &Statement, const QStringList &PlanLines)
{
    struct Raw {
        QString line;    // the node's own line
        QString details; // its detail lines, joined by blanks
        int arrow = -1;  // column of its arrow; -1 for the top node and "Planning Time"
        bool planning = false;
    };
    QList<Raw> raws;
    for (const QString &line : PlanLines) {
        const int arrow = arrowColumn(line);
        const bool planning = line.toUpper().contains(QLatin1String("PLANNING TIME:"));
        if (arrow >= 0 || raws.isEmpty() || planning) {
            raws.append(Raw{line, QString(), arrow, planning});
        } else {
            QString &d = raws.last().details;
            d += (d.isEmpty() ? QString() : QStringLiteral(" ")) + line.trimmed();
        }
    }

    QList<TkvPlanEntry> result;
    result.append(TkvPlanEntry{0, firstWord(Statement) + QStringLiteral(" STATEMENT"), {}, {}, {}});
    // The arrows of the nodes above, innermost last: a node's parent is the nearest node whose
    // arrow stands left of its own (the top node's "arrow" is before the first column).
    QList<int> stack; // arrow columns of the open nodes
    for (const Raw &r : raws) {
        TkvPlanEntry e;
        QString text = r.line;
        const QRegularExpressionMatch m = costGroup().match(text);
        if (m.hasMatch()) {
            e.Cost = m.captured(1);
            e.Rows = m.captured(2);
            e.Width = m.captured(3);
            text.remove(m.capturedStart(), m.capturedLength());
        }
        text = text.trimmed();
        if (r.arrow >= 0)
            text = text.mid(2).trimmed();
        if (!r.details.isEmpty())
            text += QStringLiteral(" ") + r.details;
        e.Text = text;
        if (r.planning) {
            e.Level = 1;
            stack.clear();
        } else if (r.arrow < 0) {
            e.Level = 1;
            stack = {-1};
        } else {
            while (!stack.isEmpty() && stack.last() >= r.arrow)
                stack.removeLast();
            if (stack.isEmpty())
                stack = {-1};
            e.Level = int(stack.size()) + 1;
            stack.append(r.arrow);
        }
        result.append(e);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

TfraExplan::TfraExplan(QWidget *parent) : QWidget(parent)
{
    tolLeft = new QToolBar(this);
    tolLeft->setOrientation(Qt::Vertical);
    tolLeft->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto tool = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(tolLeft);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        tolLeft->addWidget(b);
        return b;
    };
    btnPlan = tool("btnPlan", QStringLiteral("計画"), QStringLiteral("実行計画を表示する"));
    btnPlan->setCheckable(true);
    btnPlan->setChecked(true);
    btnExcel = tool("btnExcel", QStringLiteral("Excel"), QStringLiteral("結果をExcelファイルに出力する"));
    btnCopy = tool("btnCopy", QStringLiteral("コピー"), QStringLiteral("結果をクリップボードにコピーする"));

    pnlPlan = new QWidget(this);
    lstPlan = new QTreeWidget(pnlPlan);
    lstPlan->setObjectName(QStringLiteral("lstPlan"));
    lstPlan->setColumnCount(4);
    // The figures under the names EXPLAIN gives them: the third is the row estimate.
    lstPlan->setHeaderLabels({QStringLiteral("操作"), QStringLiteral("COST"), QStringLiteral("ROWS"), QStringLiteral("WIDTH")});
    lstPlan->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lstPlan->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lstPlan->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    lstPlan->setIndentation(19);
    lstPlan->setFrameShape(QFrame::NoFrame);
    lstPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetColumnWidths(180, 80, 80, 80);
    // Until a plan has been read the pane says how to get one.
    lblNoPlan = new QLabel(QStringLiteral("SQL を実行すると、ここに実行計画が表示されます。"), pnlPlan);
    lblNoPlan->setObjectName(QStringLiteral("lblNoPlan"));
    lblNoPlan->setAlignment(Qt::AlignCenter);
    lblNoPlan->setAutoFillBackground(true);
    lblNoPlan->setBackgroundRole(QPalette::Base);
    auto *planLayout = new QVBoxLayout(pnlPlan);
    planLayout->setContentsMargins(0, 0, 0, 0);
    planLayout->setSpacing(0);
    planLayout->addWidget(lstPlan, 1);
    planLayout->addWidget(lblNoPlan, 1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolLeft);
    layout->addWidget(pnlPlan, 1);

    qryData = new TkvQuery(this);
    qryPlan = new TkvQuery(this);
    qryPlan->SetReadOnly(true);

    // With the plan button up the pane stays in place, empty: the buttons keep their place.
    connect(btnPlan, &QToolButton::toggled, this, [this](bool on) {
        btnExcel->setEnabled(on);
        btnCopy->setEnabled(on);
        updatePlanPane();
    });
    updatePlanPane();
    connect(btnCopy, &QToolButton::clicked, this, [this] { KvGuard([this] { btnCopyClick(); }); });
    connect(btnExcel, &QToolButton::clicked, this, [this] { KvGuard([this] { btnExcelClick(); }); });
}

void TfraExplan::SetColumnWidths(int Operation, int Cost, int Rows, int Width)
{
    lstPlan->setColumnWidth(0, Operation);
    lstPlan->setColumnWidth(1, Cost);
    lstPlan->setColumnWidth(2, Rows);
    lstPlan->setColumnWidth(3, Width);
}

void TfraExplan::SetSQL(const QString &Value)
{
    qryData->Close();
    qryData->SetSQL(QString());
    qryData->SetParamCreate(!Value.left(6).toUpper().startsWith(QLatin1String("CREATE")));
    qryData->SetSQL(Value);
    FSQL = qryData->SQL();
}

void TfraExplan::ShowData()
{
    if (btnPlan->isChecked())
        ShowPlan();
}

void TfraExplan::ShowPlan()
{
    // The statement's parameters (given by the caller on qryPlan) go with the EXPLAIN.
    const QList<TkvParam> params = qryPlan->Params();
    qryPlan->SetSQL(ExplainPrefix(FSQL, qryPlan->Connection() ? qryPlan->Connection()->ServerVersion() : 0) + FSQL);
    for (const TkvParam &p : params)
        if (TkvParam *q = qryPlan->FindParam(p.name)) {
            q->value = p.value;
            q->typeOid = p.typeOid;
        }
    lstPlan->setUpdatesEnabled(false);
    lstPlan->clear();
    // A plan that the server refuses leaves the user's open transaction as it was.
    TkvSavepoint guard(qryPlan->Connection());
    struct Resume {
        TfraExplan *f;
        ~Resume()
        {
            f->lstPlan->setUpdatesEnabled(true);
            f->qryPlan->Close();
            f->updatePlanPane();
        }
    } resume{this};
    qryPlan->Open();
    QStringList lines;
    for (qryPlan->First(); !qryPlan->Eof(); qryPlan->Next())
        lines << qryPlan->AsString(0);
    qryPlan->Close();
    guard.End();
    const QList<TkvPlanEntry> entries = ParsePlanText(FSQL, lines);
    int n = 0;
    QTreeWidgetItem *s = nullptr, *p = nullptr;
    for (const TkvPlanEntry &e : entries) {
        const int l = e.Level;
        if (l <= 0) {
            p = nullptr;
        } else if (l > n) {
            p = s;
        } else if (l < n) {
            for (int k = 0; k < n - l && s; ++k)
                s = s->parent();
            p = s ? s->parent() : nullptr;
        }
        auto *node = p ? new QTreeWidgetItem(p) : new QTreeWidgetItem(lstPlan);
        node->setText(0, e.Text);
        node->setText(1, e.Cost);
        node->setText(2, e.Rows);
        node->setText(3, e.Width);
        for (int c = 1; c < 4; ++c)
            node->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (e.Text.contains(QLatin1String("ACCESS FULL")))
            node->setForeground(0, Qt::red);
        s = node;
        n = l;
    }
    if (lstPlan->topLevelItemCount() > 0)
        lstPlan->expandAll();
    // The operation and the cost as wide as their texts (never narrower than set); the last
    // column takes the room that is left.
    for (int c : {0, 1}) {
        const int set = lstPlan->columnWidth(c);
        lstPlan->resizeColumnToContents(c);
        lstPlan->setColumnWidth(c, qMax(set, lstPlan->columnWidth(c)));
    }
    updatePlanPane();
}

void TfraExplan::updatePlanPane()
{
    const bool on = btnPlan->isChecked();
    const bool empty = lstPlan->topLevelItemCount() == 0;
    lstPlan->setVisible(on && !empty);
    lblNoPlan->setVisible(on && empty);
}

QString TfraExplan::PlanText(QChar Separator) const
{
    QString text;
    // Comma-separated text quotes a value holding a comma or a double quote (sort keys, join
    // conditions and quoted names often do), as the data frame's copy does: every row keeps its
    // four columns.
    const auto cell = [Separator](const QString &Value) {
        return Separator == QLatin1Char(',') ? DataOutputQuote(Value, true) : Value;
    };
    const QList<QTreeWidgetItem *> nodes = allNodes(lstPlan);
    KvEscapePoll::Begin();
    for (int i = 0; i < nodes.size(); ++i) {
        if (IsEscapePressed())
            break;
        if (TfrmMain *m = mainWindow())
            m->SetLoopMessage(i + 1, int(nodes.size()));
        QString row = cell(indented(nodes[i]));
        for (int c = 1; c < 4; ++c)
            row += Separator + cell(flat(nodes[i]->text(c)));
        text += row + QStringLiteral("\r\n");
    }
    KvEscapePoll::End();
    return text;
}

bool KvAskCopySeparator(bool &Comma)
{
    Comma = Option.PasteColumn == 1;
    if (Option.PasteDialog && AskWithOptions(AskCopy, MB_YESNO | MB_ICONQUESTION, {TkvOptionItem{OptComma, &Comma}}) != IDYES)
        return false;
    Option.PasteColumn = Comma ? 1 : 0;
    return true;
}

void TfraExplan::btnCopyClick()
{
    bool comma = false;
    if (!KvAskCopySeparator(comma))
        return;
    struct Restore {
        ~Restore()
        {
            if (TfrmMain *m = mainWindow())
                m->SetDefMessage();
        }
    } restore;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(PlanText(comma ? QLatin1Char(',') : QLatin1Char('\t')));
    ShowMsg(MsgCopied, MB_ICONINFORMATION);
}

void TfraExplan::WriteWorkbook(const QString &FileName) const
{
    TkvXlsxBook book;
    const int sheet = book.AddSheet(QStringLiteral("Sheet1"));
    book.SetColumnWidth(sheet, 1, 50);
    book.SetColumnWidth(sheet, 2, 50);
    for (int c = 0; c < 4; ++c)
        book.SetCell(sheet, 1, c + 1, lstPlan->headerItem()->text(c));
    const QList<QTreeWidgetItem *> nodes = allNodes(lstPlan);
    for (int i = 0; i < nodes.size(); ++i) {
        book.SetCell(sheet, i + 2, 1, indented(nodes[i]));
        for (int c = 1; c < 4; ++c)
            book.SetCell(sheet, i + 2, c + 1, flat(nodes[i]->text(c)));
    }
    SaveReportWorkbook(book, FileName);
}

void TfraExplan::btnExcelClick()
{
    const QString proposed = NumberedFileName(KvExcelDir() + QStringLiteral("EXECUTEPLAN")
                                              + (Option.ExcelExt.isEmpty() ? QStringLiteral(".xlsx") : Option.ExcelExt));
    const QString file = QFileDialog::getSaveFileName(this, QString(), proposed,
                                                      QStringLiteral("Excelファイル(*.xlsx);;すべてのファイル(*)"));
    if (file.isEmpty())
        return;
    struct Restore {
        ~Restore()
        {
            if (TfrmMain *m = mainWindow())
                m->SetDefMessage();
        }
    } restore;
    {
        TkvWaitCursor wait(Qt::BusyCursor);
        WriteWorkbook(file);
    }
    ShowMsg(MsgSaved, MB_ICONINFORMATION);
    Option.ExcelDir = AddPathDelimiter(QFileInfo(file).absolutePath());
}
