// The table window's data page: its tool bar, the SELECT built from the shown columns, the
// filter and sort grid and the free condition, and the data frame that runs it.
#include "ftable.h"
#include "rpartition.h"

#include "ffldlist.h"
#include "fobject.h"
#include "kvgrid.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "rdata.h"
#include "rdatapage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Enter in the condition box or the row-count box runs the page again.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject *parent, std::function<void()> f) : QObject(parent), F(std::move(f)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                F();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
    std::function<void()> F;
};
} // namespace

void TfrmTable::BuildDataPage()
{
    // The filter grid and its companions sit above the place of the data frame.
    auto *bar = new QWidget(tabData);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral(" 条件"), bar));
    cmbWhere = new TkvComboBox(bar);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(20);
    row->addWidget(cmbWhere, 1);
    row->addWidget(new QLabel(QStringLiteral("表示件数"), bar));
    txtRecord = new TkvNumEdit(bar);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    txtRecord->setMaxLength(9);
    txtRecord->setFixedWidth(80);
    row->addWidget(txtRecord);
    grdWhere = new TkvStringGrid(tabData);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(7);
    grdWhere->SetRowCount(2);
    grdWhere->SetHeader({QStringLiteral("項目名"), QStringLiteral("＝(一致)"), QStringLiteral("＜＞(不一致)"),
                         QStringLiteral("≦(下限値)"), QStringLiteral("≧(上限値)"), QStringLiteral("LIKE(部分一致)"),
                         QStringLiteral("ソート順序")});
    const int w[] = {200, 120, 120, 120, 120, 120, 80};
    for (int i = 0; i < 7; ++i)
        grdWhere->setColumnWidth(i, w[i]);
    grdWhere->setVisible(Option.ShowWhereGrid);
    PageLayout(tabData)->insertWidget(0, bar);
    PageLayout(tabData)->insertWidget(1, grdWhere);
    if (FDefTopRecord > 0)
        txtRecord->setText(QString::number(FDefTopRecord));
    QStringList history;
    LoadWhereHistory(Schema(), ObjectName(), history);
    cmbWhere->addItems(history);
    cmbWhere->setCurrentIndex(-1);

    tolField = new QToolBar(tabData);
    tolField->setObjectName(QStringLiteral("tolField"));
    tolField->setIconSize(QSize(20, 20));
    auto add = [this](const char *name, const QString &hint, int image) {
        QAction *a = tolField->addAction(KvIcon(image), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    btnExec = add("btnExec", QStringLiteral("データを表示"), 36);
    btnField = add("btnField", QStringLiteral("表示項目の指定"), 21);
    btnWhere = add("btnWhere", QStringLiteral("抽出条件・ソート順設定"), 88);
    btnWhere->setCheckable(true);
    btnWhere->setChecked(Option.ShowWhereGrid);
    btnGrdWhereClear = add("btnGrdWhereClear", QStringLiteral("抽出条件・ソート順設定クリア"), 41);
    btnExecSQL = add("btnExecSQL", QStringLiteral("指定した条件のSELECT文をクリップボードに出力"), 44);
    PageLayout(tabData)->insertWidget(0, tolField);
    auto guarded = [](auto f) {
        return [f] {
            try {
                f();
            } catch (const EkvAbort &) {
            } catch (const EkvDBError &e) {
                ShowMsg(e.text(), MB_ICONERROR);
            }
        };
    };
    connect(btnExec, &QAction::triggered, this, guarded([this] { Reload(this); }));
    connect(btnField, &QAction::triggered, this, guarded([this] { btnFieldClick(); }));
    connect(btnGrdWhereClear, &QAction::triggered, this, [this] { btnGrdWhereClearClick(); });
    connect(btnExecSQL, &QAction::triggered, this, [this] { btnExecSQLClick(); });
    auto showWhere = [this] {
        const bool on = btnWhere->isChecked();
        grdWhere->setVisible(on);
        btnGrdWhereClear->setVisible(on);
        btnExecSQL->setVisible(on);
    };
    connect(btnWhere, &QAction::toggled, this, showWhere);
    showWhere();
    auto *enter = new EnterFilter(this, guarded([this] { Reload(this); }));
    cmbWhere->installEventFilter(enter);
    if (cmbWhere->lineEdit())
        cmbWhere->lineEdit()->installEventFilter(enter);
    txtRecord->installEventFilter(enter);

    fraData = new TfraData(this);
    SetDataFrame(fraData);
    // The filter grid starts from the columns as last read.
    CarryFilterGrid();
}

TfraData *TfrmTable::DataFrame()
{
    // Most windows never show their data page, and its grids are the dearest part of the window
    // to build: the page's controls are made when it is first needed.
    if (!fraData)
        BuildDataPage();
    return fraData;
}

QString TfrmTable::BuildDataSelect()
{
    DataFrame(); // the filter controls
    const QString limit = txtRecord->text().trimmed();
    static const QRegularExpression positive(QStringLiteral("^0*[1-9][0-9]*$"));
    if (!limit.isEmpty() && !positive.match(limit).hasMatch()) {
        ShowMsg(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), MB_ICONWARNING);
        txtRecord->setFocus();
        throw EkvAbort();
    }
    QList<TDataFilterRow> rows;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        TDataFilterRow row;
        row.Name = grdWhere->Cells(0, r);
        if (row.Name.isEmpty())
            continue;
        row.Equal = grdWhere->Cells(1, r);
        row.NotEqual = grdWhere->Cells(2, r);
        row.Lower = grdWhere->Cells(3, r);
        row.Upper = grdWhere->Cells(4, r);
        row.Like = grdWhere->Cells(5, r);
        row.Sort = grdWhere->Cells(6, r);
        rows << row;
    }
    const QString where = cmbWhere->currentText().trimmed();
    const QString sql = BuildDataSelectText(Schema(), ObjectName(), FShowFld, rows, where);
    int i = 0;
    for (int r = 1; r < grdWhere->RowCount() && i < rows.size(); ++r)
        if (grdWhere->Cells(0, r) == rows[i].Name)
            grdWhere->SetCells(6, r, rows[i++].Sort);
    if (!where.isEmpty()) {
        QStringList history;
        for (int k = 0; k < cmbWhere->count(); ++k)
            history << cmbWhere->itemText(k);
        history = AddWhereHistory(history, where);
        const QSignalBlocker block(cmbWhere);
        cmbWhere->clear();
        cmbWhere->addItems(history);
        cmbWhere->setCurrentIndex(0);
        SaveWhereHistory(Schema(), ObjectName(), history);
    }
    return sql;
}

void TfrmTable::PageShown(QWidget *Page)
{
    // The partition page reads the inheritance trees of the table each time it is shown.
    if (Page == tabPartition && !IsNew() && SourceMode == smShow) {
        PartitionFrame()->prcShowData(Schema(), ObjectName());
        return;
    }
    if (Page == tabStorage && SourceMode == smShow) {
        try {
            Storage();
        } catch (const EkvDBError &e) {
            ShowMsg(e.text(), MB_ICONERROR);
        }
        return;
    }
    if (Page != tabData || SourceMode != smShow)
        return;
    TfraData *fraData = DataFrame();
    if (IsNew())
        return;
    // A failing statement is reported here: the page change and the window's start go on.
    try {
        fraData->SetTableName(Schema() + QLatin1Char('.') + ObjectName());
        fraData->SetSQL(BuildDataSelect());
        if (!fraData->SQL().isEmpty()) {
            fraData->Prepare();
            fraData->Open();
        }
    } catch (const EkvAbort &) {
    } catch (const EkvDBError &e) {
        ShowMsg(e.text(), MB_ICONERROR);
    }
}

void TfrmTable::btnExecSQLClick()
{
    try {
        QApplication::clipboard()->setText(BuildDataSelect());
    } catch (const EkvAbort &) {
        return;
    }
    ShowMsg(QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TfrmTable::btnGrdWhereClearClick()
{
    if (ShowMsg(QStringLiteral("抽出条件・ソート順をクリアしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = 1; c <= 6; ++c)
            grdWhere->SetCells(c, r, QString());
}

void TfrmTable::btnFieldClick()
{
    if (TfrmFieldList::ShowWindow(OwnerForm(), Schema(), ObjectName(), FShowFld) == mrOk)
        Reload(this);
}
