// Column and field-row models of the data grids: handles over the grid's own record of how each
// field is shown (caption, width, visibility, read-only, alignment, colour, button style).
#include "kvdbgrid.h"

#include <QFontMetrics>

#include <algorithm>

TkvDBGridModel::FieldLook TColumn::look() const
{
    return FGrid->Model() ? FGrid->Model()->Look(FIndex) : TkvDBGridModel::FieldLook();
}

void TColumn::setLook(const TkvDBGridModel::FieldLook &l)
{
    if (FGrid->Model())
        FGrid->Model()->SetLook(FIndex, l);
    FGrid->viewport()->update();
}

QString TColumn::FieldName() const
{
    return look().fieldName;
}

int TColumn::FieldIndex() const
{
    return FGrid->DataField(FIndex);
}

bool TColumn::Stored() const
{
    return look().stored;
}

QString TColumn::TitleCaption() const
{
    const QString t = look().title;
    return t.isEmpty() ? FieldName() : t;
}

void TColumn::SetTitleCaption(const QString &caption)
{
    auto l = look();
    l.title = caption == FieldName() ? QString() : caption;
    setLook(l);
}

int TColumn::Width() const
{
    return FGrid->FByColumn ? -1 : FGrid->columnWidth(FIndex);
}

void TColumn::SetWidth(int width)
{
    if (FGrid->FByColumn || width < 0 || FIndex < 0 || FIndex >= FGrid->FieldCount())
        return;
    auto l = look();
    l.width = width;
    if (!l.stored) {
        // A column the grid made writes its width back as the field's display width.
        const int avg = std::max(1, QFontMetrics(Font()).averageCharWidth());
        l.displayWidth = std::max(1, (width + avg / 2 - 3) / avg);
    }
    if (FGrid->Model())
        FGrid->Model()->SetLook(FIndex, l);
    ++FGrid->FSyncing;
    FGrid->setColumnWidth(FIndex, width);
    --FGrid->FSyncing;
    FGrid->placeEditor();
}

int TColumn::DisplayWidth() const
{
    const int assigned = look().displayWidth;
    if (assigned > 0)
        return assigned;
    const int f = FieldIndex();
    TkvQuery *q = FGrid->DataSet();
    return q && f >= 0 && f < q->FieldCount() ? FieldDisplayWidth(q->Fields()[size_t(f)]) : 0;
}

int TColumn::DefaultWidth() const
{
    const int chars = DisplayWidth();
    if (chars <= 0)
        return FGrid->DefaultColWidth();
    const QFontMetrics fm(Font());
    int w = chars * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    if (FGrid->Options() & dgTitles)
        w = std::max(w, QFontMetrics(FGrid->horizontalHeader()->font()).horizontalAdvance(TitleCaption()) + 4 + 8);
    return w;
}

bool TColumn::Visible() const
{
    return look().visible;
}

void TColumn::SetVisible(bool visible)
{
    auto l = look();
    l.visible = visible;
    setLook(l);
    if (FGrid->FByColumn)
        FGrid->setRowHidden(FIndex, !visible);
    else
        FGrid->setColumnHidden(FIndex, !visible);
    FGrid->placeEditor();
}

bool TColumn::ReadOnly() const
{
    TkvQuery *q = FGrid->DataSet();
    const int f = FieldIndex();
    const bool fieldRO = !q || !q->Active() || f < 0 || f >= q->FieldCount() || q->Fields()[size_t(f)].readOnly;
    return look().readOnly || FGrid->ReadOnly() || fieldRO;
}

void TColumn::SetReadOnly(bool value)
{
    auto l = look();
    l.readOnly = value;
    setLook(l);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

Qt::Alignment TColumn::Alignment() const
{
    if (look().alignment >= 0)
        return Qt::Alignment(look().alignment);
    const QVariant v = FGrid->Model() ? FGrid->Model()->data(FGrid->cellIndex(0, FIndex), Qt::TextAlignmentRole) : QVariant();
    return v.isValid() ? Qt::Alignment(v.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TColumn::SetAlignment(Qt::Alignment a)
{
    auto l = look();
    l.alignment = int(a);
    setLook(l);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

QColor TColumn::Color() const
{
    const QColor c = look().color;
    return c.isValid() ? c : FGrid->palette().color(QPalette::Base);
}

bool TColumn::HasColor() const
{
    return look().color.isValid();
}

void TColumn::SetColor(const QColor &c)
{
    auto l = look();
    l.color = c;
    setLook(l);
}

TColumnButtonStyle TColumn::ButtonStyle() const
{
    return TColumnButtonStyle(look().buttonStyle);
}

void TColumn::SetButtonStyle(TColumnButtonStyle style)
{
    auto l = look();
    l.buttonStyle = style;
    setLook(l);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

QFont TColumn::Font() const
{
    return look().fontAssigned ? look().font : FGrid->font();
}

void TColumn::SetFont(const QFont &font)
{
    auto l = look();
    l.fontAssigned = true;
    l.font = font;
    setLook(l);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

QStringList TColumn::PickList() const
{
    return look().pickList;
}

void TColumn::SetPickList(const QStringList &items)
{
    auto l = look();
    l.pickList = items;
    setLook(l);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

int TColumn::DropDownRows() const
{
    return look().dropDownRows;
}

void TColumn::SetDropDownRows(int rows)
{
    auto l = look();
    l.dropDownRows = std::max(1, rows);
    setLook(l);
}

QMenu *TColumn::PopupMenu() const
{
    return look().popupMenu;
}

void TColumn::SetPopupMenu(QMenu *menu)
{
    auto l = look();
    l.popupMenu = menu;
    setLook(l);
}

void TColumn::Assign(const TColumn &source)
{
    if (source.FGrid == FGrid && source.FIndex == FIndex)
        return;
    auto l = source.look();
    const auto own = look();
    // The column stays what it is (stored or made by the grid); a column the grid made keeps the
    // field it follows.
    l.stored = own.stored;
    if (!own.stored)
        l.fieldName = own.fieldName;
    if (FGrid->FByColumn)
        l.width = own.width;
    setLook(l);
    if (l.stored && l.fieldName != own.fieldName && FGrid->Model()) {
        FGrid->Model()->Remap();
        FGrid->applyColumnLayout();
    }
    SetVisible(l.visible);
    if (!FGrid->FByColumn)
        SetWidth(l.width >= 0 ? l.width : DefaultWidth());
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

void TColumn::RestoreDefaults()
{
    auto l = TkvDBGridModel::FieldLook();
    l.fieldName = look().fieldName;
    l.stored = look().stored;
    setLook(l);
    if (FGrid->FByColumn)
        FGrid->setRowHidden(FIndex, false);
    else
        FGrid->setColumnHidden(FIndex, false);
    if (FIndex == FGrid->SelectedIndex())
        FGrid->loadEditor();
}

int TDBGridColumns::Count() const
{
    return FGrid->FieldCount();
}

void TDBGridColumns::RestoreDefaults()
{
    for (int i = 0; i < Count(); ++i)
        Items(i).RestoreDefaults();
}

TDBGridColumnsState TDBGridColumns::State() const
{
    return FGrid->Model() && FGrid->Model()->Customized() ? csCustomized : csDefault;
}

void TDBGridColumns::SetState(TDBGridColumnsState state)
{
    if (state == csCustomized)
        RebuildColumns();
    else if (FGrid->Model()) {
        FGrid->Model()->DefaultColumns();
        FGrid->applyColumnLayout();
    }
}

void TDBGridColumns::RebuildColumns()
{
    if (!FGrid->Model())
        return;
    FGrid->Model()->RebuildColumns();
    FGrid->applyColumnLayout();
}

void TDBGridColumns::Move(int from, int to)
{
    FGrid->MoveColumn(from, to);
}
