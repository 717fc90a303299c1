// The query-plan frame: asks the server for the plan of one statement with
// "EXPLAIN (FORMAT TEXT)" and shows it as a tree, one node per plan node, with its cost, row
// estimate and width in columns; copies the tree to the clipboard and writes it to a workbook.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QToolBar;
class QToolButton;
class TkvQuery;

// One plan entry: its level (0 the statement, 1 the plan's top node, deeper nodes below), the
// node's text with its detail lines, and the three figures of its "(cost=... rows=... width=...)".
struct TkvPlanEntry {
    int Level = 0;
    QString Text, Cost, Rows, Width;
};

// The plan text lines (as EXPLAIN returns them) of Statement as entries: the statement itself
// first, then one per node ("->" lines and the first line), the "Planning Time:" line, each with
// its detail lines joined. The figures come from the node's own "(cost=... rows=... width=...)"
// group, and the level from where its own arrow stands among the arrows above it (so an InitPlan
// or SubPlan, whose children stand two columns off the six-column steps, nests right).
QList<TkvPlanEntry> ParsePlanText(const QString &Statement, const QStringList &PlanLines);

// Positional parameters ("$1", "$2", ...) of a statement, outside quoted texts, quoted names,
// dollar-quoted bodies and comments: the numbers in order of first appearance (empty for none).
// Statements recorded by the server's statement statistics carry them in place of constants.
QList<int> PositionalParams(const QString &Statement);
// The statement with each positional parameter "$n" written as the bind variable ":pn", so that
// the SQL window asks for its value.
QString PositionalParamsToBinds(const QString &Statement);
// The EXPLAIN prefix of a statement on a server: a statement holding positional parameters gets a
// generic plan (no values needed) from PostgreSQL 16 on.
QString ExplainPrefix(const QString &Statement, int ServerVersion);
// Asks whether the result goes to the clipboard, with the comma-or-tab choice, when the settings
// want the question; the choice is kept for the next time. False when the user said no.
bool KvAskCopySeparator(bool &Comma);

class TfraExplan : public QWidget {
    Q_OBJECT
public:
    explicit TfraExplan(QWidget *parent = nullptr);

    QToolBar *tolLeft = nullptr;
    QToolButton *btnPlan = nullptr, *btnExcel = nullptr, *btnCopy = nullptr;
    QWidget *pnlPlan = nullptr;
    QTreeWidget *lstPlan = nullptr;
    QLabel *lblNoPlan = nullptr; // in the pane while there is no plan
    TkvQuery *qryData = nullptr, *qryPlan = nullptr;

    QString SQL() const { return FSQL; }
    void SetSQL(const QString &Value);
    // Shows the plan when the plan button is down.
    void ShowData();
    // Reads and shows the plan; the statement's error propagates.
    void ShowPlan();
    void SetColumnWidths(int Operation, int Cost, int Rows, int Width);

    // The tree as rows of text: two blanks per level and "┗" before a node below the root, then
    // the three figures, separated by Separator.
    QString PlanText(QChar Separator) const;
    void btnCopyClick();
    void btnExcelClick();
    // Writes the tree to a new workbook at FileName (raises on failure).
    void WriteWorkbook(const QString &FileName) const;

private:
    // The tree, or while it is empty the text that says how to get a plan; nothing with the
    // plan button up.
    void updatePlanPane();
    QString FSQL;
};
