// The modal column picker: the user chooses columns of a table, view or materialized view of a
// connection, in the order wanted.
#pragma once

#include <QDialog>

class IkvConnectionWindow;
class QLabel;
class QToolButton;
class QPushButton;
class QWidget;
class TkvListBox;

class TfrmFieldList : public QDialog {
    Q_OBJECT
public:
    // Shows the picker for table TableName in schema Schema of AOwner's connection. The columns
    // named in FieldList (plain or quoted) start on the chosen side. On "選択(&S)" with at least
    // one chosen column FieldList is replaced by the chosen names (plain, in their order);
    // otherwise it is left as it was. Returns mrOk or mrCancel. A failing catalogue query raises
    // its error (the layout is still written).
    static int ShowWindow(IkvConnectionWindow *AOwner, const QString &Schema,
                          const QString &TableName, QStringList &FieldList);

    // The catalogue statement for a server (DBVer) and its real version number.
    static QString ColumnSQL(int DBVer, int ServerVersion);

    TkvListBox *lstField;  // available ("選択可能な項目")
    TkvListBox *lstSelect; // chosen ("表示する項目")
    QLabel *lblField;
    QLabel *lblSelect;
    QWidget *pnlMain;
    QWidget *tolMove;
    QToolButton *btnAllAdd, *btnAdd, *btnDel, *btnAllDel;
    QPushButton *btnOk, *btnCancel;

    void AllAdd();
    void Add();
    void Del();
    void AllDel();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit TfrmFieldList(QWidget *parent);
    void LayoutPanel();
    void LoadLayout();
    void SaveLayout();
};
