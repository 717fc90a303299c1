// The SELECT of a data page: shown columns, the filter and sort grid and the free condition.
// Built from plain values so the window stays thin and the text can be tested alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of the filter grid: the column and its conditions. Values are SQL text written into
// the statement as the user typed them (the user's own session runs them).
struct TDataFilterRow {
    QString Name;
    QString Equal, NotEqual, Lower, Upper, Like;
    QString Sort; // sort position, optionally with DESC; rewritten by the build
};

// "SELECT cols FROM schema.table [WHERE ...] [ORDER BY ...]". Columns and names are always
// double-quoted; the grid's conditions are joined by AND, the free condition is put in
// parentheses after them. The sort cells are renumbered 1, 2, ... (with " DESC") in sort order
// and emptied where they held no position.
QString BuildDataSelectText(const QString &Schema, const QString &Table, const QStringList &ShowFields,
                            QList<TDataFilterRow> &Rows, const QString &WhereText);

// The free condition's history: Text moved to the top (an equal entry removed), 20 kept.
QStringList AddWhereHistory(QStringList History, const QString &Text);

// ---------------------------------------------------------------------------------------------
// The filter panel of a data page as the view and materialized-view windows use it: the tool bar
// (show data, shown columns, filter grid switch, clear, copy the SELECT), the free condition with
// its history, the row-count box and the filter grid. The owner connects the tool bar's actions
// and places the data frame (or the plan frame) below the panel.

#include <QWidget>

class QAction;
class QToolBar;
class TkvComboBox;
class TkvNumEdit;
class TkvStringGrid;

class TkvDataFilterPanel : public QWidget {
    Q_OBJECT
public:
    explicit TkvDataFilterPanel(QWidget *Parent = nullptr);

    QToolBar *tolField = nullptr;
    QAction *btnExec = nullptr, *btnField = nullptr, *btnWhere = nullptr, *btnGrdWhereClear = nullptr,
            *btnExecSQL = nullptr;
    TkvComboBox *cmbWhere = nullptr;
    TkvNumEdit *txtRecord = nullptr;
    TkvStringGrid *grdWhere = nullptr;

    // Fills the free condition's history of the object.
    void LoadHistory(const QString &Schema, const QString &ObjectName);
    // Puts the object's columns (name and type text) into the grid: the cells typed for a column
    // follow it by name, those of vanished columns go; with the option WhereAutoQuote the cells
    // of character columns are made literals. ShowFields loses vanished columns and is refilled
    // with every column when it is left empty.
    void SetColumns(const QStringList &Names, const QStringList &Types, QStringList &ShowFields);
    // The SELECT of the shown columns with the grid's conditions and the free condition (in
    // parentheses); the sort cells are renumbered and the free condition goes to the top of the
    // history. Raises EkvAbort after a message when the row-count box holds no positive number.
    QString BuildSelect(const QString &Schema, const QString &ObjectName, const QStringList &ShowFields);
    // Empties the condition and sort cells after the question; true when they were emptied.
    bool ClearConditions();
    // Gives the tool bar of the data shown below the panel its stop of the Tab order before the
    // condition grid, after the row-count box: both grids keep Tab for their cells, and the bar
    // standing between them in the Tab order would never be reached.
    void PlaceDataBar(QToolBar *Bar);

Q_SIGNALS:
    // Enter in the condition box or the row-count box.
    void EnterPressed();

private:
    QString FSchema, FObjectName;
};
