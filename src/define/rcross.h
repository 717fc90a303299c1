// The cross-reference page "相関" of the definition windows: two trees built from pg_depend, on
// the left the objects the shown object uses, on the right the objects that use it, each followed
// to the depth of the option CrossLevel. Kind buttons filter what is listed (at the next ShowData),
// and any listed object opens in its own definition window.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QGroupBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TfrmObject;
class TkvForm;
class TkvTreeNode;
class TkvTreeView;

class TfraCross : public QWidget {
    Q_OBJECT
public:
    // One object met in pg_depend, resolved to its kind and names.
    struct TRefObj {
        QString sCatalog;   // the catalogue the dependency row points into ("pg_class", ...)
        quint32 nOid = 0;   // its id there; a column default stands for its table
        QString sType;      // "TABLE", "VIEW", "FUNCTION", ...; empty: not shown
        QString sName;
        QString sSchema;
        QString sParent;    // the table of a trigger or rule
        QString sFncArg;    // routines: the argument type names, joined by ","
        QList<quint32> ArgOids; // routines: the argument type oids, turned into sFncArg
    };
    using TAryRefObj = QList<TRefObj>;

    // AOwner is the definition window that embeds the frame; its owner connection is used.
    explicit TfraCross(TkvForm *AOwner, QWidget *Parent = nullptr);

    QGroupBox *grpShowObject = nullptr;
    QToolBar *pnlTree1Obj = nullptr;
    QToolButton *btnTree1Table = nullptr, *btnTree1Index = nullptr, *btnTree1View = nullptr,
                *btnTree1Func = nullptr, *btnTree1Type = nullptr, *btnTree1Trigger = nullptr,
                *btnTree1Seq = nullptr, *btnTree1MView = nullptr, *btnTree1Rule = nullptr,
                *btnTree1Agrg = nullptr, *btnTree1Proc = nullptr;
    QWidget *pnlTree1 = nullptr, *pnlTree2 = nullptr;
    QSplitter *splTree = nullptr;
    TkvTreeView *lstTree1 = nullptr; // references
    TkvTreeView *lstTree2 = nullptr; // referenced by
    QMenu *popTree = nullptr;
    QAction *popOpen = nullptr, *popExpand = nullptr, *popCollapse = nullptr, *popExpandAll = nullptr,
            *popCollapseAll = nullptr;

    // Rebuilds both trees for the owner window's object. ObjTable is the table of a trigger or
    // rule, ObjPalams the argument type list of a routine ("int4,text"). An aggregate given by
    // its Oid is that routine, its root named with its arguments as the catalogue lists them
    // (KvRoutineArgTypeTexts). Always returns "".
    QString ShowData(const QString &Schema, const QString &ObjName, const QString &ObjTable,
                     const QString &ObjPalams, quint32 Oid = 0);

    // The node text of an object: schema "." name, with the table of a trigger or rule before the
    // name and the argument types of a routine after it in parentheses.
    static QString MakeNodeText(int Code, const QString &Schema, const QString &Name, const QString &Parent,
                                const QString &Args);
    // The object a node stands for (kept with the node, so names holding "." or "(" are exact).
    static TRefObj NodeObject(const QTreeWidgetItem *Node);

    // Opens the selected node of the focused tree (or of Tree when given) in its window.
    void popOpenClick(TkvTreeView *Tree = nullptr);
    void popExpandClick();
    void popCollapseClick();
    void popExpandAllClick();
    void popCollapseAllClick();
    void FrameResize();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    TfrmObject *OwnerConnection() const;
    TkvTreeView *FocusedTree() const;
    // The oid of the shown object in its catalogue; 0 when it is not found.
    quint32 GetObjectOid(int Code, const QString &Schema, const QString &Name, const QString &Table,
                         const QString &Params, QString *Catalog);
    quint32 FindFunctionOid(const QString &Schema, const QString &Name, const QString &Args);
    // Names of type oids, through the cache (one query for all that are missing).
    void CacheTypeNames(const QList<quint32> &Oids);
    QString TypeNamesOfOids(const QList<quint32> &Oids) const;
    // Fills the tree below Root level by level: one dependency query and one resolving query per
    // level for all nodes of that level.
    void FillTree(TkvTreeView *Tree, TkvTreeNode *Root, bool References);
    void ResolveRefObjects(TAryRefObj &Objects);
    bool KindShown(const QString &Kind) const;
    TkvTreeNode *AddObjectNode(TkvTreeView *Tree, TkvTreeNode *Parent, int Code, const TRefObj &Obj);
    TkvForm *FOwnerForm = nullptr;
    int FObjType = 0;
    QHash<quint32, QString> FTypeNames;
};
