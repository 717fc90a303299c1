// The inheritance frame of the table window's partition page: the inheritance trees (classic
// inheritance and declarative partitions) that hold the window's table with a summary of every
// table in them, and the constraints, indexes and triggers of the table chosen there. From it the
// user opens, creates and drops those objects and creates a child table of the chosen one.
//
// Every node keeps the schema, name and oid it was made from: what a command acts on is never
// read back out of the node's text.
#pragma once

#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTreeWidgetItem;
class TfrmObject;
class TkvForm;
class TkvTreeNode;
class TkvTreeView;

class TfraPartition : public QWidget {
    Q_OBJECT
public:
    // Data roles of the nodes.
    enum { KindRole = Qt::UserRole, SchemaRole, NameRole, OidRole };

    // AOwner: the window on whose page the frame lies; its connection window runs the queries.
    explicit TfraPartition(TkvForm *AOwner, QWidget *parent = nullptr);
    ~TfraPartition() override;

    TkvTreeView *lstTables = nullptr;
    QLabel *lblSelTable = nullptr;
    TkvTreeView *lstConst = nullptr;
    QAction *actOpenTable = nullptr, *actNewTable = nullptr, *actDeleteTable = nullptr;
    QAction *actOpenConst = nullptr, *actNewConst = nullptr, *actDeleteConst = nullptr;

    void prcInitFrom(const QString &Schema, const QString &ObjectName);
    // Reads both trees for the table; false when the table is not found (a shown frame says so).
    bool prcShowData(const QString &i_sSchema, const QString &i_sTable);
    bool prcShowTables(const QString &i_sSchema, const QString &i_sTable);
    void prcShowConst(const QString &i_sSchema, const QString &i_sTable, qint64 TableOid);

    // The commands on the selected nodes (what the pop-up menus run).
    void OpenSelectedTable();
    void NewChildTable();
    bool DeleteSelectedTable();
    void OpenSelectedObject();
    void NewObject();
    bool DeleteSelectedObject();

    // The top nodes of the lower tree.
    TkvTreeNode *ConstGroup() const;
    TkvTreeNode *IndexGroup() const;
    TkvTreeNode *TriggerGroup() const;

    // The child-table dialog's answer (set by the dialog; tests read it).
    struct ChildTable {
        QString Schema;
        QString Name;
    };
    // The dialog: schema and name of the new child table of Schema.Table; false on cancel.
    bool AskChildTable(const QString &Schema, const QString &Table, ChildTable &Answer);

private:
    TfrmObject *Connection() const;
    void addGroup(const QString &Text, int Image);
    void openObject(int Kind, const QString &Schema, const QString &Table, const QString &Name, qint64 Oid, bool New);
    bool dropObject(int Kind, const QString &Schema, const QString &Table, const QString &Name, qint64 Oid);
    void colourNodes();
    void fitConstColumns();

    TkvForm *FOwner = nullptr;
    QString L_sCurrentSchema, L_sCurrentTable;
    QString FSelSchema, FSelTable;
    qint64 FSelOid = -1;
};
