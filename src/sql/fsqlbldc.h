// The query builder's join dialog: the columns of both sides of one join, its comparison and its
// kind (inner, LEFT, RIGHT or FULL outer join), or the deletion of the join. The builder opens it
// when the user double-clicks a join line.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TkvComboBox;
class TkvSQLBuildConnect;

class TfrmSQLBldConnect : public QDialog {
    Q_OBJECT
public:
    // Edits AConnect modally. True when the dialog ended with "OK" (the join was updated) or
    // "削除" (the join was removed from its model and freed); false after "キャンセル" or
    // closing, with nothing changed.
    static bool ShowWindow(TkvSQLBuildConnect *AConnect);
    // Tests reach the shown dialog here; null while none is open.
    static TfrmSQLBldConnect *Current();

    explicit TfrmSQLBldConnect(TkvSQLBuildConnect *AConnect, QWidget *Parent = nullptr);
    ~TfrmSQLBldConnect() override;

    QGroupBox *grpTable1 = nullptr, *grpTable2 = nullptr;
    TkvComboBox *cmbColumn1 = nullptr, *cmbColumn2 = nullptr;
    // The comparison: "＝", "＞", ">=", "＜", "<=", "!=" in the order of TkvSQLBuildConnectType.
    QGroupBox *rdoConnectType = nullptr;
    QButtonGroup *grpConnectType = nullptr;
    // The kind of join, in the order of TkvSQLBuildJoinType.
    QGroupBox *rdoJoinType = nullptr;
    QButtonGroup *grpJoinType = nullptr;
    QPushButton *btnOk = nullptr, *btnDelete = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

    // Fills the dialog from the join.
    void ShowConnect();
    // Writes the dialog's choices into the join.
    void StoreConnect();
    // The join being edited; null once it was deleted.
    TkvSQLBuildConnect *Connect() const { return FConnect; }

private:
    void btnDeleteClick();
    TkvSQLBuildConnect *FConnect = nullptr;
};
