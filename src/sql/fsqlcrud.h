// The table access matrix: for chosen tables of a schema, the statements recorded in the view
// public.pg_stat_statements that name each table, marked with whether they create (C), read (R),
// update (U) or delete (D) rows. The decision is made from the statement text alone: a statement
// touches a table when the table's name stands in it as a word between blanks, line breaks, a
// schema qualifier's "." or double quotes; its letters come from the words INSERT, SELECT,
// UPDATE and DELETE anywhere in it.
#pragma once

#include "fsqlcatch.h"

class QListWidget;

// The C, R, U and D marks of a table for a statement.
struct TCRUDMarks {
    bool Touches = false; // the statement names the table
    bool C = false, R = false, U = false, D = false;
    bool Any() const { return C || R || U || D; }
};
// Upper-cases both and applies the rules above.
TCRUDMarks StatementCRUD(const QString &Table, const QString &Statement);
// The same with both already upper-cased (the matrix upper-cases each
// statement once).
TCRUDMarks StatementCRUDUpper(const QString &TableUpper, const QString &StatementUpper);

class TfrmSQLCRUD : public TkvStatWindow {
    Q_OBJECT
public:
    explicit TfrmSQLCRUD(TfrmObject *AOwner);

    static QString CaptionFor(TfrmObject *AOwner);
    // The window of the connection (an open one is brought to the front); null when the
    // database has no statistics view (after the warning).
    static TfrmSQLCRUD *ShowWindow(TfrmObject *AOwner);

    QWidget *pnlTableList = nullptr;
    QSplitter *splTable = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    QListWidget *lstTable = nullptr; // "*" first, then the tables; checkable

    // Builds the matrix for the checked tables ("*": every listed table).
    void Reload(QObject *Sender) override;
    void ShowCRUD();
    // Refills the table list for the chosen schema with only "*" checked.
    void cmbSchemaSelect();
    // Fills the schema combo and selects the session's current schema.
    void SetSchemaList();

protected:
    void OwnerChanged() override;
    void Rebuild() override;

private:
    // A schema or user picked in its combo: the table list is read again unless the pick leaves
    // both as they were when it was last read.
    void pickSchemaOrUser();
    QString FListedSchema, FListedUser;
};

// Registers the main window's table access matrix command.
void KvRegisterSQLCRUDWindow();
