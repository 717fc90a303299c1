#include "rdatapage.h"

#include "kvsub_quote.h"

#include <QMultiMap>
#include <QRegularExpression>

namespace {
QString dq(const QString &Name)
{
    QString n = Name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}
} // namespace

QString BuildDataSelectText(const QString &Schema, const QString &Table, const QStringList &ShowFields,
                            QList<TDataFilterRow> &Rows, const QString &WhereText)
{
    QStringList cols;
    for (const QString &f : ShowFields)
        cols << dq(f);
    QString sql = QStringLiteral("SELECT ") + (cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")))
                  + QStringLiteral(" FROM ") + dq(Schema) + QLatin1Char('.') + dq(Table);
    QStringList conds;
    for (const TDataFilterRow &r : Rows) {
        const QString name = KvQuoteName(r.Name);
        if (!r.Equal.trimmed().isEmpty())
            conds << name + QStringLiteral(" = ") + r.Equal;
        if (!r.NotEqual.trimmed().isEmpty())
            conds << name + QStringLiteral(" <> ") + r.NotEqual;
        if (!r.Like.trimmed().isEmpty())
            conds << name + QStringLiteral(" LIKE ") + r.Like;
        const bool lo = !r.Lower.trimmed().isEmpty(), hi = !r.Upper.trimmed().isEmpty();
        if (lo && hi)
            conds << name + QStringLiteral(" BETWEEN ") + r.Lower + QStringLiteral(" AND ") + r.Upper;
        else if (lo)
            conds << name + QStringLiteral(" >= ") + r.Lower;
        else if (hi)
            conds << name + QStringLiteral(" <= ") + r.Upper;
    }
    const QString where = WhereText.trimmed();
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")) + (where.isEmpty() ? QStringLiteral(" ") : QString());
    if (!where.isEmpty()) {
        // In parentheses, so an OR in the text cannot reach past the grid's conditions. A line
        // break before the closing one keeps a trailing "--" comment from swallowing it.
        sql += (conds.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QLatin1Char('(') + where
               + QStringLiteral("\n)");
    }
    // Sort: by the number in each cell; "DESC" anywhere makes it descending.
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    struct Entry {
        int row;
        bool desc;
    };
    QMultiMap<qint64, Entry> order;
    for (int i = 0; i < Rows.size(); ++i) {
        const QString cell = Rows[i].Sort.trimmed();
        Rows[i].Sort.clear();
        if (cell.isEmpty())
            continue;
        const bool desc = cell.contains(QLatin1String("DESC"), Qt::CaseInsensitive);
        QString digits = cell;
        digits.remove(nonDigit);
        if (digits.isEmpty() && !desc)
            continue;
        order.insert(digits.left(15).toLongLong(), Entry{i, desc});
    }
    if (!order.isEmpty()) {
        QStringList items;
        int pos = 0;
        for (const Entry &e : order) {
            items << KvQuoteName(Rows[e.row].Name) + (e.desc ? QStringLiteral(" DESC") : QString());
            Rows[e.row].Sort = QString::number(++pos) + (e.desc ? QStringLiteral(" DESC") : QString());
        }
        sql += QStringLiteral(" ORDER BY ") + items.join(QLatin1Char(','));
    }
    return sql;
}

QStringList AddWhereHistory(QStringList History, const QString &Text)
{
    History.removeAll(Text);
    History.prepend(Text);
    while (History.size() > 20)
        History.removeLast();
    return History;
}

// ---------------------------------------------------------------------------------------------
// TkvDataFilterPanel

#include "kvdberror.h"
#include "kvgrid.h"
#include "kvimages.h"
#include "kvstdctl.h"
#include "kvsub_files.h"
#include "kvtoolbar.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
bool isCharacterTypeText(const QString &Type)
{
    return StrInArray(Type, {QStringLiteral("character"), QStringLiteral("char"), QStringLiteral("character varying"),
                             QStringLiteral("varchar")});
}
} // namespace

TkvDataFilterPanel::TkvDataFilterPanel(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("pnlWhere"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    tolField = new QToolBar(this);
    tolField->setObjectName(QStringLiteral("tolField"));
    tolField->setOrientation(Qt::Vertical);
    tolField->setIconSize(QSize(20, 20));
    auto add = [this](const char *name, const QString &hint, int image) {
        QAction *a = tolField->addAction(KvIcon(image), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    btnExec = add("btnExec", QStringLiteral("データを表示"), 28);
    btnField = add("btnField", QStringLiteral("表示項目の指定"), 12);
    btnWhere = add("btnWhere", QStringLiteral("抽出条件・ソート順設定"), 96);
    btnWhere->setCheckable(true);
    btnGrdWhereClear = add("btnGrdWhereClear", QStringLiteral("抽出条件・ソート順設定クリア"), 117);
    btnExecSQL = add("btnExecSQL", QStringLiteral("指定した条件のSELECT文をクリップボードに出力"), 10);
    outer->addWidget(tolField);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("pnlWhere3"));
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral(" 条件"), head));
    cmbWhere = new TkvComboBox(head);
    cmbWhere->setObjectName(QStringLiteral("cmbWhere"));
    cmbWhere->setEditable(true);
    cmbWhere->setMaxVisibleItems(20);
    row->addWidget(cmbWhere, 1);
    row->addWidget(new QLabel(QStringLiteral("表示件数"), head));
    txtRecord = new TkvNumEdit(head);
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    txtRecord->setMaxLength(9);
    txtRecord->setFixedWidth(80);
    row->addWidget(txtRecord);
    right->addWidget(head);
    grdWhere = new TkvStringGrid(this);
    grdWhere->setObjectName(QStringLiteral("grdWhere"));
    grdWhere->SetColCount(7);
    grdWhere->SetRowCount(2);
    grdWhere->SetHeader({QStringLiteral("項目名"), QStringLiteral("＝(一致)"), QStringLiteral("＜＞(不一致)"),
                         QStringLiteral("≦(下限値)"), QStringLiteral("≧(上限値)"), QStringLiteral("LIKE(部分一致)"),
                         QStringLiteral("ソート順序")});
    const int widths[] = {200, 120, 120, 120, 120, 120, 80};
    for (int i = 0; i < 7; ++i)
        grdWhere->setColumnWidth(i, widths[i]);
    grdWhere->SetGridMode(geAccess);
    // The column names are not typed over.
    grdWhere->OnShowEditor = [](TkvStringGrid *, int ACol, int, TkvInplaceEditor *Editor) {
        if (Editor)
            Editor->setReadOnly(ACol == 0);
    };
    right->addWidget(grdWhere, 1);
    outer->addLayout(right, 1);

    auto showWhere = [this, head] {
        const bool on = btnWhere->isChecked();
        grdWhere->setVisible(on);
        btnGrdWhereClear->setVisible(on);
        btnExecSQL->setVisible(on);
        // The data below keeps most of the page.
        setMaximumHeight(on ? 170 : head->sizeHint().height() + 4);
    };
    connect(btnWhere, &QAction::toggled, this, showWhere);
    btnWhere->setChecked(Option.ShowWhereGrid);
    showWhere();
    // Enter in the condition box or the row-count box asks for the data again.
    KvSetSearchBox(cmbWhere, [this] { Q_EMIT EnterPressed(); });
    KvSetSearchBox(txtRecord, [this] { Q_EMIT EnterPressed(); });
}

void TkvDataFilterPanel::LoadHistory(const QString &Schema, const QString &ObjectName)
{
    FSchema = Schema;
    FObjectName = ObjectName;
    QStringList history;
    LoadWhereHistory(Schema, ObjectName, history);
    const QSignalBlocker block(cmbWhere);
    cmbWhere->clear();
    cmbWhere->addItems(history);
    cmbWhere->setCurrentIndex(-1);
}

void TkvDataFilterPanel::SetColumns(const QStringList &Names, const QStringList &Types, QStringList &ShowFields)
{
    QHash<QString, QStringList> kept;
    for (int r = 1; r < grdWhere->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= 6; ++c)
            cells << grdWhere->Cells(c, r);
        if (!grdWhere->Cells(0, r).isEmpty())
            kept.insert(grdWhere->Cells(0, r), cells);
    }
    grdWhere->setUpdatesEnabled(false);
    grdWhere->SetRowCount(qMax<int>(Names.size(), 1) + 1);
    for (int c = 0; c <= 6; ++c)
        grdWhere->SetCells(c, 1, QString());
    for (int i = 0; i < Names.size(); ++i) {
        const int r = i + 1;
        grdWhere->SetCells(0, r, Names[i]);
        const QStringList cells = kept.value(Names[i], QStringList(6, QString()));
        for (int c = 1; c <= 6; ++c) {
            QString v = cells.value(c - 1);
            // Conditions on character columns become literals, the sort column never does.
            if (c <= 5 && Option.WhereAutoQuote && isCharacterTypeText(Types.value(i)) && !v.isEmpty() &&
                !v.startsWith(QLatin1Char('\'')))
                v = QuoteLiteral(v);
            grdWhere->SetCells(c, r, v);
        }
    }
    grdWhere->setUpdatesEnabled(true);
    for (int i = ShowFields.size() - 1; i >= 0; --i)
        if (!Names.contains(ShowFields[i]))
            ShowFields.removeAt(i);
    if (ShowFields.isEmpty())
        ShowFields = Names;
}

QString TkvDataFilterPanel::BuildSelect(const QString &Schema, const QString &ObjectName, const QStringList &ShowFields)
{
    const QString limit = txtRecord->text().trimmed();
    static const QRegularExpression positive(QStringLiteral("^0*[1-9][0-9]*$"));
    if (!limit.isEmpty() && !positive.match(limit).hasMatch()) {
        ShowMsg(QStringLiteral("表示件数には1以上の整数を入力して下さい。"), MB_ICONWARNING);
        txtRecord->setFocus();
        throw EkvAbort();
    }
    QList<TDataFilterRow> rows;
    QList<int> gridRows;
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
        gridRows << r;
    }
    const QString where = cmbWhere->currentText().trimmed();
    const QString sql = BuildDataSelectText(Schema, ObjectName, ShowFields, rows, where);
    for (int i = 0; i < rows.size(); ++i)
        grdWhere->SetCells(6, gridRows[i], rows[i].Sort);
    if (!where.isEmpty()) {
        QStringList history;
        for (int k = 0; k < cmbWhere->count(); ++k)
            history << cmbWhere->itemText(k);
        history = AddWhereHistory(history, where);
        const QSignalBlocker block(cmbWhere);
        cmbWhere->clear();
        cmbWhere->addItems(history);
        cmbWhere->setCurrentIndex(0);
        SaveWhereHistory(Schema, ObjectName, history);
    }
    return sql;
}

bool TkvDataFilterPanel::ClearConditions()
{
    if (ShowMsg(QStringLiteral("抽出条件・ソート順をクリアしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    for (int r = 1; r < grdWhere->RowCount(); ++r)
        for (int c = 1; c <= 6; ++c)
            grdWhere->SetCells(c, r, QString());
    return true;
}

void TkvDataFilterPanel::PlaceDataBar(QToolBar *Bar)
{
    KvSetToolBarTabStopBefore(Bar, grdWhere);
}
