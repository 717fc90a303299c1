// The column palette: a floating window per connection window that lists the tables, views,
// materialized views (and, on Advanced Server, synonyms) of one schema and the columns of the
// chosen ones, and puts names or SELECT, INSERT and UPDATE skeletons on the clipboard for pasting
// into any editor. Every name it writes is quoted part by part, so hostile names (dots, quotes,
// blanks, capitals, reserved words) still name their objects.
//
// The INSERT and UPDATE skeletons carry a bind variable (":name") for each value, so that they
// are whole statements: the SQL window asks for the values before it runs them. The UPDATE
// skeleton finds its row by the primary key when the table has one.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TfrmObject;
class TkvComboBox;
class TkvListView;
class TkvStrEdit;

class TfrmField : public QWidget {
    Q_OBJECT
public:
    // Shows AOwner's palette (made on first use and kept in AOwner->FieldWindow), on TableSchema
    // and TableName when they are given (names found ignoring case; a table found neither in
    // TableSchema nor in "public" leaves the palette on the logon schema). Returns the palette.
    static TfrmField *ShowWindow(TfrmObject *AOwner, const QString &TableSchema, const QString &TableName);

    ~TfrmField() override;

    QWidget *pnlTop = nullptr, *pnlColumn = nullptr;
    QToolBar *tolCmd = nullptr, *tolOption = nullptr;
    QToolButton *btnCopy = nullptr;
    QAction *btnExit = nullptr;
    QAction *btnTable = nullptr, *btnView = nullptr, *btnMView = nullptr, *btnSynonym = nullptr;
    TkvComboBox *cmbOwner = nullptr;
    QLabel *lblFind = nullptr;
    TkvStrEdit *txtFindTable = nullptr, *txtFindColumn = nullptr;
    QListWidget *lstTable = nullptr;
    QSplitter *spl1 = nullptr;
    TkvListView *lstColumn = nullptr;
    QMenu *popField = nullptr;
    QAction *mnuCopy = nullptr, *mnuCopySelect = nullptr, *mnuCopyInsert = nullptr, *mnuCopyUpdate = nullptr;

    // Reads the objects of the chosen schema and kinds (empties the column list).
    void LoadTableList();
    // Reads the columns of the selected tables, in list order.
    void LoadColumnList();
    // The table list's query for the pressed toggles (":SCHEMA" the schema).
    QString TableListSQL() const;
    // The column query (":SCHEMA", ":TBLNAME").
    QString ColumnSQL() const;

    // The clipboard texts. Each returns false, and leaves Text alone, when the user cancels an
    // alias question or the command has nothing to work on. Source is the list the names come
    // from (the table list or the column list; any other widget gives nothing).
    bool CopyNamesText(QWidget *Source, QString &Text);
    bool SelectText(QString &Text);
    bool InsertText(QString &Text);
    bool UpdateText(QString &Text);
    // The commands: the text to the clipboard.
    void CopyNames();
    void CopySelect();
    void CopyInsert();
    void CopyUpdate();

    // The selected table names in list order.
    QStringList SelectedTables() const;
    // Reads the table list again and the columns of the tables that were chosen, which stay
    // chosen (after the connection's session was opened again).
    void ReadAgain();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    explicit TfrmField(TfrmObject *AOwner);
    void toggleClicked(QAction *Toggle);
    void fillSchemas();
    bool selectTable(const QString &Name);
    // Asks an alias for each selected table (list order); false when one question is cancelled.
    bool askAliases(QHash<QString, QString> &Aliases) const;
    // The selected column items (or, with AllWhenNone and nothing selected, every item).
    QList<QTreeWidgetItem *> chosenColumns(bool AllWhenNone) const;
    QString columnList(const QHash<QString, QString> &Aliases) const;
    // A table of the schema list's schema as a text handed to the user names it: the name alone
    // for one of the logon schema that the name alone finds in the session as the user shaped
    // it, else with its schema.
    QString handedName(const QString &Table) const;
    // The one selected table, as handedName writes it.
    QString singleTable() const;
    void updateCommands();
    void LoadWindowSettings();
    void SaveWindowSettings();

    TfrmObject *FOwner = nullptr;
    QHash<QString, QSet<QString>> FKeys; // primary-key columns of each listed table
    bool FLoading = false;
};

// Registers the main window's column palette command ("actViewField").
void KvRegisterFieldWindow();
