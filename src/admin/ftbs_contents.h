// The tablespace window's page "格納オブジェクト": the relations of the connected database stored
// in the tablespace with their schema, owner and size (the bytes the server counts, in KB), the
// space the tablespace takes in every database (superusers only) and in this one; the relations
// open in their windows, drop in passes through the connection window's delete (TOAST tables
// belong to their tables and are not offered), and every table, index or materialized view of
// the tablespace (optionally only those of some owners) moves to another tablespace.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidgetItem;
class TfrmObject;
class TkvListView;

// What the move dialog ("移動") was answered.
struct TkvTbsMoveTarget {
    QString Target;
    bool Tables = false;
    bool Indexes = false;
    bool MViews = false;
    QString Owners;
};

class TfraTbsContents : public QWidget {
    Q_OBJECT
public:
    explicit TfraTbsContents(TfrmObject *AOwner, QWidget *Parent = nullptr);

    QWidget *pnlLeft = nullptr;
    QLabel *lblAllUseSize = nullptr;  // "全データベースの使用量", KB
    QLabel *lblSelfUseSize = nullptr; // "接続データベースの使用量", KB
    QPushButton *btnMoveTBS = nullptr;
    TkvListView *lstObject = nullptr;
    QMenu *mnuContents = nullptr;
    QAction *actOpenObject = nullptr; // "オブジェクトを開く"
    QAction *actDelObject = nullptr;  // "オブジェクトを削除"
    QAction *actMoveTBS = nullptr;    // "別のテーブルスペースに格納する"

    // The list columns: caption, then these sub items.
    enum { colName = 0, colType = 1, colSchema = 2, colOwner = 3, colSize = 4 };

    // Reads the page for the tablespace.
    void ShowContents(const QString &Tablespace);
    QString Tablespace() const { return FTablespace; }

    void actOpenObjectExecute();
    void actDelObjectExecute();
    void actMoveTBSExecute();
    void UpdateCommands();

    // Called after a move went through: the window reads itself again.
    std::function<void()> OnMoved;

    // The dialog "移動": the target (the server's tablespaces the objects of Source can go to), the
    // kinds and the owners. False on Cancel.
    static bool AskMoveTarget(TfrmObject *AOwner, QWidget *Parent, const QString &Source, TkvTbsMoveTarget &Answer);

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    QList<QTreeWidgetItem *> SelectedRows() const;
    bool IsDroppable(const QTreeWidgetItem *Row) const;

    QPointer<TfrmObject> FOwner;
    QString FTablespace;
};
