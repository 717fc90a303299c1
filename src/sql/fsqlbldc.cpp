/*
 * Lets the user edit one join of the SQL builder: the column on each side, the comparison between
 * them and the kind of join. ShowWindow runs the dialog modally on a connect object passed by the
 * caller; the constructor builds the widgets and ShowConnect fills them from that object. The
 * object stays unchanged until OK, when StoreConnect copies the choices into it, or until Delete,
 * which frees it. The ids of the radio buttons are the enum values of the model, so loading and
 * storing need no translation table.
 */
#include "fsqlbldc.h"

#include "kvforms.h"
#include "kvsqlbld_model.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = hcSQLBldConnect;
// The dialog ShowWindow is running, or null. The destructor clears it, so Current() does not hand
// out a dialog that is gone.
TfrmSQLBldConnect *GCurrent = nullptr;

// The name a box goes by in the dialog: a subquery box by its alias, a table by its name.
QString boxName(const TkvSQLBuildTable *Table)
{
    return Table->IsSubquery() ? Table->Alias() : Table->TableName();
}

// Fills a column box with the items of a table box but "*" and selects Column. A column the box
// no longer lists (read back from text) is kept in front, so "OK" never changes it unasked.
void fillColumns(TkvComboBox *Box, const TkvSQLBuildTable *Table, const QString &Column)
{
    Box->clear();
    for (const QString &item : Table->Items())
        if (item != QLatin1String("*"))
            Box->addItem(item);
    // The exact match goes first because MatchFixedString ignores case: with the items "id" and
    // "ID", a stored "ID" must select the second. The looser search only helps when the case
    // differs from the listed name.
    int i = Box->findText(Column, Qt::MatchExactly);
    if (i < 0)
        i = Box->findText(Column, Qt::MatchFixedString);
    if (i < 0 && !Column.isEmpty()) {
        Box->insertItem(0, Column);
        i = 0;
    }
    // An empty Column that matches nothing leaves i at -1, so no column is selected.
    Box->setCurrentIndex(i);
}

} // namespace

TfrmSQLBldConnect *TfrmSQLBldConnect::Current()
{
    return GCurrent;
}

// With a null AConnect the widgets are built but not filled, and StoreConnect then does nothing.
TfrmSQLBldConnect::TfrmSQLBldConnect(TkvSQLBuildConnect *AConnect, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FConnect(AConnect)
{
    setObjectName(QStringLiteral("frmSQLBldConnect"));
    setWindowTitle(QStringLiteral("結合"));

    // Builds one side and returns its group box; the combo comes back through the reference
    // parameter, so one call sets both members.
    const auto sideBox = [this](const QString &Name, TkvComboBox *&Combo, const QString &ComboName) {
        auto *box = new QGroupBox(this);
        box->setObjectName(Name);
        Combo = new TkvComboBox(box);
        Combo->setObjectName(ComboName);
        Combo->setEditable(false);
        Combo->setMaxVisibleItems(20);
        Combo->setMinimumWidth(180);
        auto *l = new QVBoxLayout(box);
        l->addWidget(Combo);
        l->addStretch(1);
        return box;
    };
    grpTable1 = sideBox(QStringLiteral("grpTable1"), cmbColumn1, QStringLiteral("cmbColumn1"));
    grpTable2 = sideBox(QStringLiteral("grpTable2"), cmbColumn2, QStringLiteral("cmbColumn2"));

    rdoConnectType = new QGroupBox(QStringLiteral(" 結合条件 "), this);
    rdoConnectType->setObjectName(QStringLiteral("rdoConnectType"));
    grpConnectType = new QButtonGroup(this);
    auto *conditions = new QVBoxLayout(rdoConnectType);
    const QStringList operators{QStringLiteral("＝"), QStringLiteral("＞"), QStringLiteral(">="),
                                QStringLiteral("＜"), QStringLiteral("<="), QStringLiteral("!=")};
    // The id is the position in the list, and StoreConnect casts it straight to
    // TkvSQLBuildConnectType, so the order must match that enum: ">=" has id 2 and is stored as
    // the value 2.
    for (int i = 0; i < operators.size(); ++i) {
        auto *r = new QRadioButton(operators[i], rdoConnectType);
        r->setObjectName(QStringLiteral("rdoConnectType%1").arg(i));
        grpConnectType->addButton(r, i);
        conditions->addWidget(r);
    }

    rdoJoinType = new QGroupBox(QStringLiteral(" 結合の種類 "), this);
    rdoJoinType->setObjectName(QStringLiteral("rdoJoinType"));
    grpJoinType = new QButtonGroup(this);
    auto *kinds = new QVBoxLayout(rdoJoinType);
    // The captions are left to ShowConnect, since the outer kinds name the joined tables.
    for (int i = jtInner; i <= jtFullOuter; ++i) {
        auto *r = new QRadioButton(rdoJoinType);
        r->setObjectName(QStringLiteral("rdoJoinType%1").arg(i));
        grpJoinType->addButton(r, i);
        kinds->addWidget(r);
    }

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnDelete = new QPushButton(QStringLiteral("削除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // A help button without a page to open stays disabled.
    btnHelp->setEnabled(KvHasHelp(kHelpContext));

    auto *sides = new QHBoxLayout;
    sides->addWidget(grpTable1, 1);
    sides->addWidget(rdoConnectType);
    sides->addWidget(grpTable2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnOk, btnDelete, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(rdoJoinType);
    layout->addLayout(buttons);

    // The choices are stored before accept() ends exec(), so the caller finds them in the connect
    // once ShowWindow returns true.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        KvGuard([this] {
            StoreConnect();
            accept();
        });
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] { KvGuard([this] { btnDeleteClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { KvShowHelp(kHelpContext); });

    if (FConnect)
        ShowConnect();
}

TfrmSQLBldConnect::~TfrmSQLBldConnect()
{
    if (GCurrent == this)
        GCurrent = nullptr;
}

// Returns true after OK and after Delete alike. After Delete the connect is freed, so a caller
// must not read AConnect on true before making sure it still exists.
bool TfrmSQLBldConnect::ShowWindow(TkvSQLBuildConnect *AConnect)
{
    if (!AConnect)
        return false;
    // Owned by the main window and centred on it; freed before the result goes back.
    TfrmSQLBldConnect w(AConnect, dynamic_cast<QWidget *>(KvMainWindow()));
    GCurrent = &w;
    return w.exec() == QDialog::Accepted;
}

// Needs FConnect with both of its tables set, as their names and items are read without a check.
void TfrmSQLBldConnect::ShowConnect()
{
    const TkvSQLBuildTable *from = FConnect->FromTable;
    const TkvSQLBuildTable *to = FConnect->ToTable;
    grpTable1->setTitle(QStringLiteral(" ") + boxName(from) + QStringLiteral(" の列選択 "));
    grpTable2->setTitle(QStringLiteral(" ") + boxName(to) + QStringLiteral(" の列選択 "));
    fillColumns(cmbColumn1, from, FConnect->FromColumn);
    fillColumns(cmbColumn2, to, FConnect->ToColumn);
    // A value without a button gives null here, and the group stays unchecked.
    if (QAbstractButton *b = grpConnectType->button(FConnect->ConnectType))
        b->setChecked(true);

    // Each outer kind says which side keeps all its rows.
    grpJoinType->button(jtInner)->setText(QStringLiteral("内部結合 (INNER JOIN)"));
    grpJoinType->button(jtLeftOuter)->setText(QStringLiteral("左外部結合 (LEFT JOIN)：") + boxName(from) + QStringLiteral(" の全行を表示"));
    grpJoinType->button(jtRightOuter)->setText(QStringLiteral("右外部結合 (RIGHT JOIN)：") + boxName(to) + QStringLiteral(" の全行を表示"));
    grpJoinType->button(jtFullOuter)->setText(QStringLiteral("完全外部結合 (FULL JOIN)：両方の全行を表示"));
    // The "(+)" notation of Advanced Server has no full outer join.
    const bool oracle = from->Owner() && from->Owner()->OracleOuterJoin();
    // A join that is already a full outer one keeps its button enabled, so it is shown as it is
    // and OK stores it unchanged.
    grpJoinType->button(jtFullOuter)->setEnabled(!oracle || FConnect->JoinType == jtFullOuter);
    if (QAbstractButton *b = grpJoinType->button(FConnect->JoinType))
        b->setChecked(true);
}

void TfrmSQLBldConnect::StoreConnect()
{
    if (!FConnect)
        return;
    FConnect->FromColumn = cmbColumn1->currentText();
    FConnect->ToColumn = cmbColumn2->currentText();
    // checkedId() is -1 when no button is checked; the connect then keeps the value it had.
    if (grpConnectType->checkedId() >= 0)
        FConnect->ConnectType = static_cast<TkvSQLBuildConnectType>(grpConnectType->checkedId());
    if (grpJoinType->checkedId() >= 0)
        FConnect->JoinType = static_cast<TkvSQLBuildJoinType>(grpJoinType->checkedId());
}

void TfrmSQLBldConnect::btnDeleteClick()
{
    // The join leaves its model (which frees it); the caller writes the text again.
    TkvSQLBuildConnect *c = FConnect;
    // Cleared before the object is freed, so the dialog holds no pointer to it afterwards.
    FConnect = nullptr;
    TkvSQLDesignModel *model = c && c->FromTable ? c->FromTable->Owner() : nullptr;
    // The model is reached through the first table. A connect without a model, or not listed in
    // it, is deleted directly, so either branch frees it once; deleting null does nothing.
    if (model && model->Connects().contains(c))
        model->RemoveConnect(c);
    else
        delete c;
    accept();
}
