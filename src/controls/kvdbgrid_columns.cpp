// Column and field-row models of the data grids: handles over the grid's own record of how each
// field is shown (caption, width, visibility, read-only, alignment, colour, button style).
#include "kvdbgrid.h"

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
    TkvQuery *q = FGrid->DataSet();
    return q && q->Active() && FIndex >= 0 && FIndex < q->FieldCount() ? q->Fields()[size_t(FIndex)].name : QString();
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
    if (!FGrid->FByColumn && width >= 0)
        FGrid->setColumnWidth(FIndex, width);
}

bool TColumn::Visible() const
{
    return FGrid->FByColumn ? !FGrid->isRowHidden(FIndex) : !FGrid->isColumnHidden(FIndex);
}

void TColumn::SetVisible(bool visible)
{
    if (FGrid->FByColumn)
        FGrid->setRowHidden(FIndex, !visible);
    else
        FGrid->setColumnHidden(FIndex, !visible);
    FGrid->placeEditor();
}

bool TColumn::ReadOnly() const
{
    TkvQuery *q = FGrid->DataSet();
    const bool fieldRO = q && q->Active() && FIndex >= 0 && FIndex < q->FieldCount() && q->Fields()[size_t(FIndex)].readOnly;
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
}

QColor TColumn::Color() const
{
    const QColor c = look().color;
    return c.isValid() ? c : FGrid->palette().color(QPalette::Base);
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

void TColumn::RestoreDefaults()
{
    setLook(TkvDBGridModel::FieldLook());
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
