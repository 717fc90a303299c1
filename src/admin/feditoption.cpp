// The editor options dialog and its colour grid.
#include "feditoption.h"

#include "fmain.h"
#include "kvcommands.h"
#include "kvdlgctl.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_help.h"
#include "kvsub_msg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Serves both as the dialog's HelpContext property and as the context given to its button row, so
// the two stay the same number.
const int kHelpContext = 50200;

// The grid's colours as settings values, in the platform's standard order (grey before silver).
const int kStandardColors[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                                 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The order is tied to the switch in lstColorsClick, which works on the row number: entry 0 is
// case 0, entry 9 is case 9. Inserting or moving a caption without renumbering the cases would
// make a row edit another row's colour. The texts are decoded as UTF-8 when the list is filled.
const char *const kColorEntries[] = {"基本色", "コメント", "リテラル値", "予約語", "EOF記号",
                                     "改行記号", "半角スペース記号", "全角スペース記号", "下線", "検索結果"};

// The tab width as the spin box offers it: 2, 4, 6 or 8.
int evenTabSize(int Value)
{
    // An odd width goes up to the next even one before the limits apply: 3 gives 4/2*2 = 4, 4
    // gives 5/2*2 = 4, 9 gives 10 and is cut to 8, and 0 stays 0 and is raised to 2.
    return std::clamp((Value + 1) / 2 * 2, 2, 8);
}

QCheckBox *checkBox(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *c = new QCheckBox(Caption, Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

// The "指定なし" panel: a click on it or on its labels chooses no colour.
class TNonePanel : public QFrame {
public:
    // Receives the button that was released; while it is empty, clicks do nothing.
    std::function<void(Qt::MouseButton)> OnMouseUp;
    explicit TNonePanel(QWidget *Parent) : QFrame(Parent) {}

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The position test lets the user cancel a click by dragging off the panel before
        // releasing.
        if (OnMouseUp && rect().contains(e->position().toPoint()))
            KvGuard([&] { OnMouseUp(e->button()); });
    }
};

// The tab spin box is stepped, not typed into.
class TStepSpin : public QSpinBox {
public:
    // Only the line edit is read-only, so the arrows and keys still step. With the range 2 to 8, a
    // step of 2 and an even start value from evenTabSize, the value cannot become odd.
    explicit TStepSpin(QWidget *Parent) : QSpinBox(Parent) { lineEdit()->setReadOnly(true); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Colour grid

TkvColorGrid::TkvColorGrid(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(sizeHint());
}

// Moves the "FG" mark without emitting MouseUp, so it can be called to show a setting without
// writing one. Any index outside 0 to 15 marks no cell, as paintEvent compares only those; the
// colour manager uses 16 for this.
void TkvColorGrid::SetForegroundIndex(int Index)
{
    FForeground = Index;
    update();
}

void TkvColorGrid::SetBackgroundIndex(int Index)
{
    FBackground = Index;
    update();
}

// While off, the "BG" mark is not painted and a right click is ignored, but the background index
// is kept.
void TkvColorGrid::SetBackgroundEnabled(bool Value)
{
    FBackgroundEnabled = Value;
    update();
}

// Cells are numbered row by row, four to a row: index 6 is column 2 of row 1. One pixel is taken
// off the width and height because drawRect paints its right and bottom lines just outside the
// rectangle. At a width of 101 each cell is 25 wide and the last line falls on x = 100, inside the
// widget. Neighbouring cells share their border line.
QRect TkvColorGrid::CellRect(int Index) const
{
    const int w = (width() - 1) / 4, h = (height() - 1) / 4;
    return QRect((Index % 4) * w, (Index / 4) * h, w, h);
}

int TkvColorGrid::CellAt(const QPoint &Pos) const
{
    for (int i = 0; i < 16; ++i)
        if (CellRect(i).contains(Pos))
            return i;
    // The division in CellRect can leave a strip at the right and bottom that belongs to no cell.
    // At a width of 104 the cells are 25 wide and end at x = 99, so a click at x = 102 ends here.
    return -1;
}

void TkvColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < 16; ++i) {
        const QRect r = CellRect(i);
        // A cell beyond the end of the colour list counts as clNone. An invalid colour is filled
        // with the window colour below, so it looks empty.
        const QColor c = KvColorFromTColor(i < FColors.size() ? FColors[i] : clNone);
        // The left and top edges are moved in by one pixel so that the fill covers just the inside
        // of the frame drawn next.
        p.fillRect(r.adjusted(1, 1, 0, 0), c.isValid() ? c : palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r);
        QString mark;
        if (i == FForeground)
            mark = QStringLiteral("FG");
        if (FBackgroundEnabled && i == FBackground)
            mark += mark.isEmpty() ? QStringLiteral("BG") : QStringLiteral("/BG");
        // One cell can hold both marks, and then reads "FG/BG". The text is white on dark cells
        // and black on light ones so that it stays legible: 0x000080 has a lightness of 64 and
        // gets white.
        if (!mark.isEmpty()) {
            p.setPen(c.lightness() < 128 ? Qt::white : Qt::black);
            p.drawText(r, Qt::AlignCenter, mark);
        }
    }
}

// The left button picks the foreground and the right one the background, if that is enabled. Other
// buttons, a disabled grid and points outside the cells leave without a signal.
void TkvColorGrid::mouseReleaseEvent(QMouseEvent *e)
{
    const int cell = CellAt(e->position().toPoint());
    if (cell < 0 || !isEnabled())
        return;
    if (e->button() == Qt::LeftButton)
        SetForegroundIndex(cell);
    else if (e->button() == Qt::RightButton && FBackgroundEnabled)
        SetBackgroundIndex(cell);
    else
        return;
    // The signal comes after the index is stored, because ColorGridMouseUp reads the chosen cell
    // back from the grid. An index set by a click is within 0 to 15, so the lookup in the colour
    // list stays in range.
    KvGuard([&] { Q_EMIT MouseUp(e->button()); });
}

// ---------------------------------------------------------------------------------------------
// Colour manager

TEditorColorManager::TEditorColorManager(TkvColorGrid *ColorGrid, QWidget *clNonePanel, QLabel *BGLabel,
                                         QLabel *FGLabel, QCheckBox *BoldCheckBox, QCheckBox *UnderlineCheckBox,
                                         QCheckBox *ItalicCheckBox)
    : QObject(ColorGrid), FColorGrid(ColorGrid), FclNonePanel(clNonePanel), FBGLabel(BGLabel), FFGLabel(FGLabel),
      FBoldCheckBox(BoldCheckBox), FUnderlineCheckBox(UnderlineCheckBox), FItalicCheckBox(ItalicCheckBox)
{
    // The list has to be built before it is handed to the grid. It holds 17 entries, of which the
    // grid paints the first 16. The manager is a child of the grid and is deleted with it.
    MakeColorList();
    FColorGrid->SetColors(FColorList);
    connect(FColorGrid, &TkvColorGrid::MouseUp, this, [this](Qt::MouseButton b) { ColorGridMouseUp(b); });
}

// Fills the list shared by the grid and the lookups: positions 0 to 15 are the cells and position
// 16 is clNone. IndexOf and the marks rely on exactly this layout.
void TEditorColorManager::MakeColorList()
{
    for (int c : kStandardColors)
        if (FColorList.size() < 16)
            FColorList.append(c);
    FColorList.swapItemsAt(7, 8); // silver before grey, as the grid shows them
    FColorList.append(clNone);
}

// Translates a settings value into a grid position: 0x808080 gives 8 after the swap in
// MakeColorList. Both clNone and a colour that is not among the sixteen give 16, which marks no
// cell and makes the callers show the "FG" or "BG" label. This only affects the display; the
// setting keeps its value until the user clicks.
int TEditorColorManager::IndexOf(int Color) const
{
    const int i = int(FColorList.indexOf(Color));
    return i < 0 || i > 16 ? 16 : i;
}

// Switches between a foreground and background pair (csFountainColor) and a single colour
// (csEditorMark). For a single colour the background mark, its label and the style boxes are
// turned off. Showing the background label again is left to SetFountainColor, which knows the
// colour.
void TEditorColorManager::SetState(TColorEditState Value)
{
    FState = Value;
    const bool fountain = Value == csFountainColor;
    FColorGrid->SetBackgroundEnabled(fountain);
    if (!fountain)
        FBGLabel->hide();
    for (QCheckBox *b : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox}) {
        if (!fountain)
            b->setChecked(false);
        b->setEnabled(fountain);
    }
}

// Shows a pair of colours and keeps the two pointers, through which later clicks write straight
// into the settings; the pointed-to values must therefore outlive the selection. Without both
// pointers the grid and panel are disabled. For a foreground of 0xFF0000 and a background of
// clNone the grid marks cell 12 as "FG" and the panel shows "BG".
void TEditorColorManager::SetFountainColor(const TFountainColor &Value)
{
    SetState(csFountainColor);
    FFountainColor = Value;
    // Dropping the other kind of target means that only one of the two can be written at a time.
    FEditorMark = nullptr;
    const bool has = Value.Color && Value.BkColor;
    FColorGrid->SetBackgroundIndex(has ? IndexOf(*Value.BkColor) : 16);
    FColorGrid->SetForegroundIndex(has ? IndexOf(*Value.Color) : 16);
    FColorGrid->setEnabled(has);
    FclNonePanel->setEnabled(has);
    FBGLabel->setVisible(has && FColorGrid->BackgroundIndex() == 16);
    FFGLabel->setVisible(has && FColorGrid->ForegroundIndex() == 16);
    // The settings hold no text styles: the boxes stay clear.
    for (QCheckBox *b : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox}) {
        b->setChecked(false);
        // This comes after SetState, which has just enabled the boxes for any pair, and disables
        // them again when there is nothing to edit.
        b->setEnabled(has);
    }
}

// The counterpart of SetFountainColor for a setting with one colour. The pointer is kept for later
// clicks in the same way, and null disables the grid and the panel.
void TEditorColorManager::SetEditorMark(int *Value)
{
    SetState(csEditorMark);
    FEditorMark = Value;
    FFountainColor = {};
    FColorGrid->SetForegroundIndex(Value ? IndexOf(*Value) : 16);
    FColorGrid->setEnabled(Value);
    FclNonePanel->setEnabled(Value);
    FFGLabel->setVisible(Value && FColorGrid->ForegroundIndex() == 16);
}

// Writes the clicked cell's colour through the pointer of the current target. Testing Color alone
// is enough for the pair, since lstColorsClick passes either both pointers or neither. The label
// is hidden because the colour is now shown by a mark in the grid.
void TEditorColorManager::ColorGridMouseUp(Qt::MouseButton Button)
{
    if (FState == csFountainColor && FFountainColor.Color) {
        if (Button == Qt::LeftButton) {
            *FFountainColor.Color = FColorList[FColorGrid->ForegroundIndex()];
            FFGLabel->hide();
        } else if (Button == Qt::RightButton) {
            *FFountainColor.BkColor = FColorList[FColorGrid->BackgroundIndex()];
            FBGLabel->hide();
        } else {
            return;
        }
        changed();
    } else if (FState == csEditorMark && FEditorMark && Button == Qt::LeftButton) {
        *FEditorMark = FColorList[FColorGrid->ForegroundIndex()];
        FFGLabel->hide();
        changed();
    }
}

// The same choice as in ColorGridMouseUp, but it stores clNone. The click was on the panel, not on
// the grid, so the grid's mark has to be removed here by setting index 16. For a single colour
// only the left button counts.
void TEditorColorManager::NoneMouseUp(Qt::MouseButton Button)
{
    if (FState == csFountainColor && FFountainColor.Color) {
        if (Button == Qt::LeftButton) {
            *FFountainColor.Color = clNone;
            FFGLabel->show();
            FColorGrid->SetForegroundIndex(16);
        } else if (Button == Qt::RightButton) {
            *FFountainColor.BkColor = clNone;
            FBGLabel->show();
            FColorGrid->SetBackgroundIndex(16);
        } else {
            return;
        }
        changed();
    } else if (FState == csEditorMark && FEditorMark && Button == Qt::LeftButton) {
        *FEditorMark = clNone;
        FFGLabel->show();
        FColorGrid->SetForegroundIndex(16);
        changed();
    }
}

// Called after the new colour has been written, so the handler already sees it in the settings.
void TEditorColorManager::changed()
{
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------------------------
// Dialog

std::function<void(TfrmEditorOption *)> &TfrmEditorOption::ExecHook()
{
    // The object is created on the first call and returned by reference, so a caller can install a
    // function that ShowWindow then passes to KvRunDialog.
    static std::function<void(TfrmEditorOption *)> hook;
    return hook;
}

QStringList TfrmEditorOption::FixedPitchFamilies()
{
    QStringList families;
    // On Windows a family name starting with "@" is the variant for vertical writing, which is of
    // no use in an editor.
    for (const QString &f : QFontDatabase::families())
        if (!f.startsWith(QLatin1Char('@')) && QFontDatabase::isFixedPitch(f))
            families << f;
    // Added without the fixed-pitch test, so the list is never empty and LoadFrom always finds a
    // first entry to fall back on.
    families << QStringLiteral("MS UI Gothic");
    return families;
}

// Only builds the widgets; their values come from LoadFrom, which has to run before the dialog is
// shown. The OK button goes through btnOkClick, so nothing is accepted unchecked.
TfrmEditorOption::TfrmEditorOption(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditorOption"));
    setWindowTitle(QStringLiteral("エディタオプション"));
    setProperty("HelpContext", kHelpContext);
    auto *layout = new QVBoxLayout(this);
    pagEditor = new QTabWidget(this);
    pagEditor->setObjectName(QStringLiteral("pagEditor"));
    pagEditor->addTab(tabGeneral = buildGeneralPage(), QStringLiteral("全般"));
    pagEditor->addTab(tabColor = buildColorPage(), QStringLiteral("色・フォント"));
    pagEditor->addTab(tabReserve = buildReservePage(), QStringLiteral("予約語"));
    layout->addWidget(pagEditor);
    KvDialogButtons(this, layout, kHelpContext, [this] { btnOkClick(); }, btnOk, btnCancel, btnHelp);
}

TfrmEditorOption::~TfrmEditorOption() = default;

QWidget *TfrmEditorOption::buildGeneralPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("　編集時の動作 "), page);
    auto *g = new QVBoxLayout(group);
    // Ties a check box to the bool it edits: field is the dialog member that receives the widget
    // and prop the member of TkvEditorOption its handler sets. A new row in the table gets its box
    // and handler from the loop, but LoadFrom still needs its own line to show the value.
    struct Box {
        QCheckBox *TfrmEditorOption::*field;
        const char *name;
        const char *caption;
        bool TkvEditorOption::*prop;
    };
    const Box boxes[] = {
        {&TfrmEditorOption::chkFreeCaret, "chkFreeCaret", "フリーカーソル ( 改行コードを超えてカーソルを移動できる )",
         &TkvEditorOption::FreeCaret},
        {&TfrmEditorOption::chkAutoIndent, "chkAutoIndent", "オートインデント", &TkvEditorOption::AutoIndent},
        {&TfrmEditorOption::chkBackSpaceUnIndent, "chkBackSpaceUnIndent", "バックスペース アンインデント",
         &TkvEditorOption::BackSpaceUnIndent},
        {&TfrmEditorOption::chkInTab, "chkInTab", "タブ文字上を移動可能にする", &TkvEditorOption::InTab},
        {&TfrmEditorOption::chkNextLine, "chkNextLine", "行末から次行の先頭にカーソルを移動する",
         &TkvEditorOption::NextLine},
        {&TfrmEditorOption::chkTabIndent, "chkTabIndent", "タブ文字を使ってインデントする", &TkvEditorOption::TabIndent},
        {&TfrmEditorOption::chkSoftTab, "chkSoftTab", "タブ文字を空白に置き換える", &TkvEditorOption::SoftTab},
        {&TfrmEditorOption::chkSelMove, "chkSelMove", "選択領域のマウス・ドラッグを許可", &TkvEditorOption::SelMove},
    };
    for (const Box &b : boxes) {
        QCheckBox *c = checkBox(group, b.name, QString::fromUtf8(b.caption));
        this->*b.field = c;
        g->addWidget(c);
        // Copied because the handler runs long after the local table has gone; capturing b by
        // reference would leave it dangling.
        const auto prop = b.prop;
        connect(c, &QCheckBox::toggled, this, [this, prop](bool on) {
            if (FLoading)
                return;
            FSampleProp.*prop = on;
            applySample();
        });
    }
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(new QLabel(QStringLiteral("タブ文字数"), group));
    spnTabSize = new TStepSpin(group);
    spnTabSize->setObjectName(QStringLiteral("spnTabSize"));
    // The range lifts the spin box from its initial 0 to 2, which is a value change. It is set
    // before the handler is connected, as the handler updates the sample memo, and that is only
    // created with the colour page.
    spnTabSize->setRange(2, 8);
    spnTabSize->setSingleStep(2);
    connect(spnTabSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (FLoading)
            return;
        FSampleProp.TabSize = value;
        applySample();
    });
    tabRow->addWidget(spnTabSize);
    tabRow->addStretch();
    g->addLayout(tabRow);
    v->addWidget(group);
    v->addStretch();
    return page;
}

QWidget *TfrmEditorOption::buildColorPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    lstColors = new QListWidget(page);
    lstColors->setObjectName(QStringLiteral("lstColors"));
    for (const char *e : kColorEntries)
        lstColors->addItem(QString::fromUtf8(e));
    lstColors->setMaximumWidth(150);
    // currentRowChanged also covers moves by keyboard. During LoadFrom the call is skipped, and
    // LoadFrom makes it itself at the end.
    connect(lstColors, &QListWidget::currentRowChanged, this, [this] {
        if (!FLoading)
            KvGuard([this] { lstColorsClick(); });
    });
    grid->addWidget(lstColors, 0, 0, 3, 1);

    auto *colors = new QVBoxLayout;
    grdColors = new TkvColorGrid(page);
    grdColors->setObjectName(QStringLiteral("grdColors"));
    colors->addWidget(grdColors);
    auto *none = new TNonePanel(page);
    pnlColors = none;
    pnlColors->setObjectName(QStringLiteral("pnlColors"));
    none->setFrameShape(QFrame::Panel);
    none->setFrameShadow(QFrame::Raised);
    auto *noneRow = new QHBoxLayout(pnlColors);
    noneRow->setContentsMargins(4, 2, 4, 2);
    lblFG = new QLabel(QStringLiteral("FG"), pnlColors);
    lblFG->setObjectName(QStringLiteral("lblFG"));
    lblBG = new QLabel(QStringLiteral("BG"), pnlColors);
    lblBG->setObjectName(QStringLiteral("lblBG"));
    // The labels let the clicks through to the panel.
    lblFG->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblBG->setAttribute(Qt::WA_TransparentForMouseEvents);
    noneRow->addWidget(lblFG);
    noneRow->addStretch();
    noneRow->addWidget(new QLabel(QStringLiteral("指定なし"), pnlColors));
    noneRow->addStretch();
    noneRow->addWidget(lblBG);
    colors->addWidget(pnlColors);
    grpStyle = new QGroupBox(page);
    auto *styles = new QHBoxLayout(grpStyle);
    // The boxes are created although their group is hidden, because the colour manager uses all
    // three without testing for null.
    styles->addWidget(chkBold = checkBox(grpStyle, "chkBold", QStringLiteral("太字")));
    styles->addWidget(chkUL = checkBox(grpStyle, "chkUL", QStringLiteral("下線")));
    styles->addWidget(chkItalic = checkBox(grpStyle, "chkItalic", QStringLiteral("斜体")));
    grpStyle->hide(); // text styles are not edited
    colors->addWidget(grpStyle);
    colors->addStretch();
    grid->addLayout(colors, 0, 1, 3, 1);

    // The grid, the panel, both labels and the style boxes must exist by now, since the
    // constructor stores their pointers and connects to the grid at once.
    FViewColorManager = new TEditorColorManager(grdColors, pnlColors, lblBG, lblFG, chkBold, chkUL, chkItalic);
    FViewColorManager->OnChange = [this] { DoColorChange(); };
    none->OnMouseUp = [this](Qt::MouseButton b) { FViewColorManager->NoneMouseUp(b); };

    auto *fonts = new QGridLayout;
    fonts->addWidget(new QLabel(QStringLiteral("フォント"), page), 0, 0);
    fonts->addWidget(new QLabel(QStringLiteral("サイズ"), page), 0, 1);
    lstFontName = new QListWidget(page);
    lstFontName->setObjectName(QStringLiteral("lstFontName"));
    lstFontName->addItems(FixedPitchFamilies());
    connect(lstFontName, &QListWidget::currentTextChanged, this, [this](const QString &name) {
        if (FLoading || name.isEmpty())
            return;
        FSampleProp.FontName = name;
        applySample();
    });
    fonts->addWidget(lstFontName, 2, 0);
    txtFontSize = new TkvNumEdit(page);
    txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
    // Two characters limit a typed size to 99, while the list beside it offers 8 to 50.
    txtFontSize->setMaxLength(2);
    txtFontSize->setMaximumWidth(70);
    connect(txtFontSize, &QLineEdit::textChanged, this, [this] {
        if (FLoading)
            return;
        bool number = false;
        const int size = txtFontSize->text().trimmed().toInt(&number);
        FSampleProp.FontSize = number && size > 0 ? size : 10;
        applySample();
    });
    fonts->addWidget(txtFontSize, 1, 1);
    lstFontSize = new QListWidget(page);
    lstFontSize->setObjectName(QStringLiteral("lstFontSize"));
    for (int s = 8; s <= 50; ++s)
        lstFontSize->addItem(QString::number(s));
    lstFontSize->setMaximumWidth(70);
    // A choice in the list only fills the text field, whose own handler then changes the setting.
    // The path is one way: typing a size does not move the list's selection.
    connect(lstFontSize, &QListWidget::currentTextChanged, this, [this](const QString &size) {
        if (!FLoading && !size.isEmpty())
            txtFontSize->setText(size);
    });
    fonts->addWidget(lstFontSize, 2, 1);
    grid->addLayout(fonts, 0, 2, 2, 1);

    auto *bars = new QVBoxLayout;
    chkLeftBarVisible = checkBox(page, "chkLeftBarVisible", QStringLiteral("行番号を表示する"));
    chkRulerVisible = checkBox(page, "chkRulerVisible", QStringLiteral("ルーラーを表示する"));
    connect(chkLeftBarVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (FLoading)
            return;
        FSampleProp.ShowRecNo = on;
        applySample();
    });
    connect(chkRulerVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (FLoading)
            return;
        FSampleProp.ShowRuler = on;
        applySample();
    });
    bars->addWidget(chkLeftBarVisible);
    bars->addWidget(chkRulerVisible);
    rdoRulerRange = KvRadioGroup(page, QStringLiteral(" ルーラー単位 "), grpRulerRange,
                                 {QStringLiteral("10"), QStringLiteral("8")}, true);
    rdoRulerRange->setObjectName(QStringLiteral("rdoRulerRange"));
    connect(grpRulerRange, &QButtonGroup::idClicked, this, [this](int id) {
        if (FLoading)
            return;
        // Button 1 stands for 8 and button 0 for 10, the same mapping LoadFrom uses when it checks
        // a button.
        FSampleProp.RulerSize = id == 1 ? 8 : 10;
        applySample();
    });
    bars->addWidget(rdoRulerRange);
    bars->addStretch();
    grid->addLayout(bars, 2, 2);

    txtSample = new TkvMemo(page);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setFixedHeight(130);
    // The text contains both comment forms, a string literal, reserved words, spaces, a tab and
    // line breaks, so that most colour rows have something to show.
    txtSample->setText(QStringLiteral("/* 表示サンプル */\r\nSELECT COL01, 'ABC' FROM SAMPLE01\r\n\tORDER BY 1; -- COL01 でソート"));
    txtSample->setEnabled(false);
    grid->addWidget(txtSample, 3, 0, 1, 3);
    return page;
}

QWidget *TfrmEditorOption::buildReservePage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    txtReserve = new QPlainTextEdit(page);
    txtReserve->setObjectName(QStringLiteral("txtReserve"));
    txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtReserve->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(txtReserve);
    auto *row = new QHBoxLayout;
    btnInitReserveword = new QPushButton(QStringLiteral("初期値"), page);
    btnInitReserveword->setObjectName(QStringLiteral("btnInitReserveword"));
    connect(btnInitReserveword, &QPushButton::clicked, this, [this] { KvGuard([this] { btnInitReservewordClick(); }); });
    row->addWidget(btnInitReserveword);
    row->addStretch();
    v->addLayout(row);
    return page;
}

// Copies the settings into FSampleProp and fills every control from that copy. The caller's
// settings are not touched before btnOkClick, which is what makes Cancel work.
void TfrmEditorOption::LoadFrom(const TkvEditorOption &EditorProp, const QStringList &ReserveWords)
{
    // Keeps the handlers quiet while the controls are filled; otherwise each change would be
    // applied to the sample with half the controls still holding old values. It also means that
    // any value corrected below must be written to FSampleProp directly.
    FLoading = true;
    FSampleProp = EditorProp;
    FSampleProp.TabSize = evenTabSize(FSampleProp.TabSize);
    chkFreeCaret->setChecked(FSampleProp.FreeCaret);
    chkAutoIndent->setChecked(FSampleProp.AutoIndent);
    chkBackSpaceUnIndent->setChecked(FSampleProp.BackSpaceUnIndent);
    chkInTab->setChecked(FSampleProp.InTab);
    chkNextLine->setChecked(FSampleProp.NextLine);
    chkTabIndent->setChecked(FSampleProp.TabIndent);
    chkSoftTab->setChecked(FSampleProp.SoftTab);
    chkSelMove->setChecked(FSampleProp.SelMove);
    spnTabSize->setValue(FSampleProp.TabSize);
    chkLeftBarVisible->setChecked(FSampleProp.ShowRecNo);
    chkRulerVisible->setChecked(FSampleProp.ShowRuler);
    KvCheckRadio(grpRulerRange, FSampleProp.RulerSize == 8 ? 1 : 0);
    // The ruler has only two units, so any value other than 8 becomes 10, matching the button
    // checked above.
    FSampleProp.RulerSize = FSampleProp.RulerSize == 8 ? 8 : 10;
    txtReserve->setPlainText(ReserveWords.join(QLatin1Char('\n')));

    // A font that is not offered (not installed, or not of fixed pitch) gives way to the first.
    QList<QListWidgetItem *> font = lstFontName->findItems(FSampleProp.FontName, Qt::MatchExactly);
    if (font.isEmpty() && lstFontName->count() > 0) {
        font = {lstFontName->item(0)};
        FSampleProp.FontName = font.first()->text();
    }
    if (!font.isEmpty())
        lstFontName->setCurrentItem(font.first());
    QList<QListWidgetItem *> size = lstFontSize->findItems(QString::number(FSampleProp.FontSize), Qt::MatchExactly);
    if (size.isEmpty()) {
        size = {lstFontSize->item(0)};
        FSampleProp.FontSize = size.first()->text().toInt();
    }
    lstFontSize->setCurrentItem(size.first());
    txtFontSize->setText(QString::number(FSampleProp.FontSize));

    // The reserved words are handed to the sample here; applySample later takes them back from it.
    txtSample->ApplyEditorOption(FSampleProp, ReserveWords);
    pagEditor->setCurrentWidget(tabGeneral);
    lstColors->setCurrentRow(0);
    FLoading = false;
    // Must come after the loading flag is cleared and the first row is selected, as the row's
    // handler was suppressed. It connects the colour manager to the first pair of colours.
    lstColorsClick();
}

// Uses the words the sample already has, so edits on the reserved-word page do not change the
// sample.
void TfrmEditorOption::applySample()
{
    txtSample->ApplyEditorOption(FSampleProp, txtSample->ReserveWords());
}

// Points the colour manager at the fields of FSampleProp that belong to the selected row. The
// addresses stay valid for the dialog's lifetime, because FSampleProp is a member and is only ever
// assigned to. Without a selection the row is -1 and the empty pair disables the colour controls.
void TfrmEditorOption::lstColorsClick()
{
    TkvEditorOption &p = FSampleProp;
    using F = TEditorColorManager::TFountainColor;
    switch (lstColors->currentRow()) {
    case 0: FViewColorManager->SetFountainColor(F{&p.FontColor, &p.Color}); break;
    case 1: FViewColorManager->SetFountainColor(F{&p.CommentColor, &p.CommentBkColor}); break;
    case 2: FViewColorManager->SetFountainColor(F{&p.ConstColor, &p.ConstBkColor}); break;
    case 3: FViewColorManager->SetFountainColor(F{&p.ReserveColor, &p.ReserveBkColor}); break;
    case 4: FViewColorManager->SetEditorMark(&p.EOFColor); break;
    case 5: FViewColorManager->SetEditorMark(&p.CRColor); break;
    case 6: FViewColorManager->SetEditorMark(&p.SemiSpaceColor); break;
    case 7: FViewColorManager->SetEditorMark(&p.SpaceColor); break;
    case 8: FViewColorManager->SetEditorMark(&p.ULColor); break;
    case 9: FViewColorManager->SetFountainColor(F{&p.SearchColor, &p.SearchBkColor}); break;
    default: FViewColorManager->SetFountainColor(F{}); break;
    }
}

void TfrmEditorOption::DoColorChange()
{
    // A mark is shown exactly when it has a colour, and the comment brackets take the comment
    // colours: both follow from the settings the sample is given.
    applySample();
}

void TfrmEditorOption::btnInitReservewordClick()
{
    if (ShowMsg(QStringLiteral("予約語を初期値に戻しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Only the text on the page is replaced. The defaults take effect with OK, like words typed by
    // hand.
    QStringList words;
    AddDefaultReserveWords(words);
    words.sort();
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
}

// Tests the input before anything is stored. On a failure it brings up the page concerned,
// explains and puts the focus in the field.
bool TfrmEditorOption::CheckOption()
{
    if (txtFontSize->ValueInt() == 0) {
        // The page is switched first, because a widget on a hidden page cannot take the focus.
        pagEditor->setCurrentWidget(tabColor);
        ShowMsg(QStringLiteral("サイズは1以上の整数で入力して下さい。"), MB_ICONWARNING);
        txtFontSize->setFocus();
        return false;
    }
    const QStringList lines = txtReserve->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Blanks around a word are allowed, as ReserveWordsFromMemo trims them too; only blanks
        // inside it are refused. " SELECT " passes and "GROUP BY" does not. isSpace also
        // recognises tabs and the full-width space.
        const QString word = line.trimmed();
        for (const QChar c : word)
            if (c.isSpace()) {
                pagEditor->setCurrentWidget(tabReserve);
                ShowMsg(QStringLiteral("予約語に空白が含まれているため登録できません。(") + word + QLatin1Char(')'));
                txtReserve->setFocus();
                return false;
            }
    }
    return true;
}

// Turns the memo into a word list. The lines "A", "" and "B" become "A\r\n\r\nB", then "A\r\nB",
// and finally the two words A and B.
QStringList TfrmEditorOption::ReserveWordsFromMemo() const
{
    QStringList lines;
    for (const QString &line : txtReserve->toPlainText().split(QLatin1Char('\n')))
        lines << line.trimmed();
    // Leading blanks and empty lines of the whole text go; two line breaks in a row become one,
    // in one pass.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    QString text = lines.join(QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    // Splitting an empty text still yields one empty string, and a line break at the end yields an
    // empty last entry. Removing that entry gives an empty list for an empty memo.
    QStringList words = text.split(QStringLiteral("\r\n"));
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

// Nothing is stored until CheckOption has passed. Then the cleaned words go back to the memo and
// into ReserveWordList, and the edited copy replaces the settings ShowWindow was given. On a
// failure the dialog stays open with the input intact.
void TfrmEditorOption::btnOkClick()
{
    if (!CheckOption())
        return;
    const QStringList words = ReserveWordsFromMemo();
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
    ReserveWordList = words;
    if (FEditorProp)
        *FEditorProp = FSampleProp;
    accept();
}

void TfrmEditorOption::ApplyToOpenEditors()
{
    // The editors first: applying the settings deletes and creates widgets (the ruler, the
    // mark layer) of the list being walked.
    QList<QPointer<TkvMemo>> editors;
    // A memo opts in through the property; one without it yields an invalid variant, which reads
    // as false and leaves the memo alone.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *memo = qobject_cast<TkvMemo *>(w); memo && memo->property("kvFollowsUserSettings").toBool())
            editors << memo;
    // A memo deleted while an earlier one was being updated has turned its QPointer null and is
    // skipped.
    for (const QPointer<TkvMemo> &memo : std::as_const(editors))
        if (memo)
            ApplyUserFonts(memo);
}

// Edits the given settings together with ReserveWordList. The result of KvRunDialog tells the
// caller whether to refresh the open editors; a null pointer returns false without showing
// anything.
bool TfrmEditorOption::ShowWindow(TkvEditorOption *EditorProp)
{
    if (!EditorProp)
        return false;
    TfrmEditorOption dlg(frmMain);
    dlg.FEditorProp = EditorProp;
    dlg.LoadFrom(*EditorProp, ReserveWordList);
    return KvRunDialog(dlg, ExecHook());
}

void TfrmEditorOption::Register()
{
    // The command edits the program's shared EditorOption and refreshes the open editors only when
    // ShowWindow returns true.
    KvRegisterWindowCommand(QStringLiteral("actToolEditorOption"), [](TfrmObject *, const TkvWindowArgs &) {
        if (TfrmEditorOption::ShowWindow(&EditorOption))
            TfrmEditorOption::ApplyToOpenEditors();
    });
}
