// The column settings panel of the test-data generator: its controls, the set-type list of the
// selected column, and showing and storing the column's record.
#include "fdatagen_column.h"

#include "fdatagen_catalog.h"
#include "fobject.h"
#include "kvgrid.h"
#include "kvmemo.h"
#include "kvstdctl.h"
#include "kvsub_guard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kNone = QStringLiteral("未指定");
// txtMarume serves two set types, and cmbSetTypeSelect switches its label: a rounding unit for
// random numbers, the step for a sequence.
const QString kMarumeRound = QStringLiteral("丸め単位");
const QString kMarumeStep = QStringLiteral("増分値");

QLabel *label(const QString &Text, QWidget *Parent, const char *Name = nullptr)
{
    auto *l = new QLabel(Text, Parent);
    if (Name)
        l->setObjectName(QLatin1String(Name));
    return l;
}

// The limit of 18 characters includes a minus sign and a decimal point.
TkvNumEdit *numberEdit(QWidget *Parent, const char *Name)
{
    auto *e = new TkvNumEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->SetAllowMinus(true);
    e->setMaxLength(18);
    e->setFixedWidth(140);
    return e;
}

// Only the date editor gets a calendar popup. The time format stops at seconds, which is why
// nowToSecond cuts the rest off.
template <class T>
T *picker(QWidget *Parent, const char *Name)
{
    auto *p = new T(Parent);
    p->setObjectName(QLatin1String(Name));
    p->setCalendarPopup(std::is_same_v<T, QDateEdit>);
    if constexpr (std::is_same_v<T, QDateEdit>)
        p->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    else
        p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return p;
}

// A page whose rows stand at the top, left aligned.
QGridLayout *pageGrid(QWidget *Page)
{
    auto *g = new QGridLayout(Page);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(6);
    return g;
}

// Rows and Columns are the first unused indexes: the empty row and column take the spare space and
// push the controls to the top left. The number page fills 0 to 3 both ways and so passes 4, 4.
void endGrid(QGridLayout *G, int Rows, int Columns)
{
    G->setRowStretch(Rows, 1);
    G->setColumnStretch(Columns, 1);
}

// Without the cut the pickers would hold milliseconds they do not display, and two equal-looking
// times could differ.
QTime nowToSecond()
{
    const QTime t = QTime::currentTime();
    return QTime(t.hour(), t.minute(), t.second());
}

} // namespace

TfraDataGenColumn::TfraDataGenColumn(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraDataGenColumn"));
    buildControls();
}

// Builds the fixed row on top and one stacked page per kind of setting, then resets the controls
// and connects the signals last. Qt's parent ownership deletes the widgets. Pages are chosen by
// pointer, so their order in the stack does not matter.
void TfraDataGenColumn::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    lblSetType = label(QStringLiteral("設定値"), this, "lblSetType");
    cmbSetType = new TkvComboBox(this);
    cmbSetType->setObjectName(QStringLiteral("cmbSetType"));
    cmbSetType->setEditable(false);
    cmbSetType->setMinimumWidth(180);
    lblNull = label(QStringLiteral("NULL比率(%)"), this, "lblNull");
    txtNull = new TkvNumEdit(this);
    txtNull->setObjectName(QStringLiteral("txtNull"));
    txtNull->setMaxLength(3);
    txtNull->setFixedWidth(48);
    txtNull->setAlignment(Qt::AlignRight);
    txtNull->setText(QStringLiteral("0"));
    // The bar acts as the up and down buttons of the NULL box and holds the value that counts:
    // StoreColumnParams reads the bar, and the text box only mirrors it. The range keeps it
    // between 0 and 100.
    updNull = new QScrollBar(Qt::Vertical, this);
    updNull->setObjectName(QStringLiteral("updNull"));
    updNull->setRange(0, 100);
    // A vertical bar has its minimum at the top. Both inversions make upward movement raise the
    // percentage.
    updNull->setInvertedControls(true);
    updNull->setInvertedAppearance(true);
    updNull->setFixedSize(16, txtNull->sizeHint().height());
    top->addWidget(lblSetType);
    top->addWidget(cmbSetType);
    top->addSpacing(20);
    top->addWidget(lblNull);
    top->addWidget(txtNull);
    top->addWidget(updNull);
    top->addStretch();
    layout->addLayout(top);

    pagSetType = new QStackedWidget(this);
    pagSetType->setObjectName(QStringLiteral("pagSetType"));
    pagSetType->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pagSetType, 1);
    auto page = [this](const char *Name) {
        auto *w = new QWidget(pagSetType);
        w->setObjectName(QLatin1String(Name));
        pagSetType->addWidget(w);
        return w;
    };

    // Stays empty: it is the page for a column without a setting.
    tabNone = page("tabNone");

    // 乱数値 and 連番.
    tabNumber = page("tabNumber");
    {
        auto *g = pageGrid(tabNumber);
        lblNumRange = label(QStringLiteral("値範囲"), tabNumber, "lblNumRange");
        txtNumFrom = numberEdit(tabNumber, "txtNumFrom");
        txtNumTo = numberEdit(tabNumber, "txtNumTo");
        lblMarume = label(kMarumeRound, tabNumber, "lblMarume");
        txtMarume = numberEdit(tabNumber, "txtMarume");
        chkZeros = new QCheckBox(QStringLiteral("全桁埋める ( 前ゼロを追加 )"), tabNumber);
        chkZeros->setObjectName(QStringLiteral("chkZeros"));
        chkPrefix = new QCheckBox(QStringLiteral("接頭句をつける"), tabNumber);
        chkPrefix->setObjectName(QStringLiteral("chkPrefix"));
        txtPrefix = new TkvStrEdit(tabNumber);
        txtPrefix->setObjectName(QStringLiteral("txtPrefix"));
        txtPrefix->setFixedWidth(140);
        // Hidden until applyStrRules finds a character column.
        chkPrefix->hide();
        txtPrefix->hide();
        g->addWidget(lblNumRange, 0, 0);
        g->addWidget(txtNumFrom, 0, 1);
        g->addWidget(label(QStringLiteral("～"), tabNumber), 0, 2);
        g->addWidget(txtNumTo, 0, 3);
        g->addWidget(lblMarume, 1, 0);
        g->addWidget(txtMarume, 1, 1);
        g->addWidget(chkZeros, 2, 1, 1, 3);
        g->addWidget(chkPrefix, 3, 1);
        g->addWidget(txtPrefix, 3, 3);
        endGrid(g, 4, 4);
    }

    // 乱数値(文字).
    tabStr = page("tabStr");
    {
        auto *g = pageGrid(tabStr);
        cmbStrType = new TkvComboBox(tabStr);
        cmbStrType->setObjectName(QStringLiteral("cmbStrType"));
        cmbStrType->setEditable(false);
        // The record stores the index in this list as StrType, so the order of the captions is
        // part of the data.
        cmbStrType->addItems(StrTypeCaptions());
        cmbStrType->setCurrentIndex(0);
        chkStrFull = new QCheckBox(QStringLiteral("全桁埋める"), tabStr);
        chkStrFull->setObjectName(QStringLiteral("chkStrFull"));
        lblStrDigit = label(QStringLiteral("最大桁数"), tabStr, "lblStrDigit");
        txtStrDigit = new TkvNumEdit(tabStr);
        txtStrDigit->setObjectName(QStringLiteral("txtStrDigit"));
        txtStrDigit->setMaxLength(9);
        txtStrDigit->setFixedWidth(80);
        g->addWidget(label(QStringLiteral("設定内容"), tabStr), 0, 0);
        g->addWidget(cmbStrType, 0, 1);
        g->addWidget(chkStrFull, 1, 1);
        g->addWidget(lblStrDigit, 2, 0);
        g->addWidget(txtStrDigit, 2, 1, Qt::AlignLeft);
        endGrid(g, 3, 2);
    }

    // Dates and times: one page each, the To pickers hidden for 連番.
    tabDate = page("tabDate");
    {
        auto *g = pageGrid(tabDate);
        dtpFromDate = picker<QDateEdit>(tabDate, "dtpFromDate");
        dtpToDate = picker<QDateEdit>(tabDate, "dtpToDate");
        // Kept as a member, unlike the other "～" on the number page, because it must disappear
        // together with the To picker.
        lblToDate = label(QStringLiteral("～"), tabDate);
        g->addWidget(label(QStringLiteral("値範囲"), tabDate), 0, 0);
        g->addWidget(dtpFromDate, 0, 1);
        g->addWidget(lblToDate, 0, 2);
        g->addWidget(dtpToDate, 0, 3);
        endGrid(g, 1, 4);
    }
    tabTime = page("tabTime");
    {
        auto *g = pageGrid(tabTime);
        dtpFromTime = picker<QTimeEdit>(tabTime, "dtpFromTime");
        dtpToTime = picker<QTimeEdit>(tabTime, "dtpToTime");
        lblToTime = label(QStringLiteral("～"), tabTime);
        g->addWidget(label(QStringLiteral("値範囲"), tabTime), 0, 0);
        g->addWidget(dtpFromTime, 0, 1);
        g->addWidget(lblToTime, 0, 2);
        g->addWidget(dtpToTime, 0, 3);
        endGrid(g, 1, 4);
    }
    tabDtTm = page("tabDtTm");
    {
        auto *g = pageGrid(tabDtTm);
        dtpFromDt = picker<QDateEdit>(tabDtTm, "dtpFromDt");
        dtpFromTm = picker<QTimeEdit>(tabDtTm, "dtpFromTm");
        dtpToDt = picker<QDateEdit>(tabDtTm, "dtpToDt");
        dtpToTm = picker<QTimeEdit>(tabDtTm, "dtpToTm");
        lblToDtTm = label(QStringLiteral("～"), tabDtTm);
        g->addWidget(label(QStringLiteral("値範囲"), tabDtTm), 0, 0);
        g->addWidget(dtpFromDt, 0, 1);
        g->addWidget(dtpFromTm, 0, 2);
        g->addWidget(lblToDtTm, 0, 3);
        g->addWidget(dtpToDt, 0, 4);
        g->addWidget(dtpToTm, 0, 5);
        endGrid(g, 1, 6);
    }

    // 選択値.
    tabIn = page("tabIn");
    {
        auto *v = new QVBoxLayout(tabIn);
        v->setContentsMargins(6, 6, 6, 6);
        v->addWidget(label(QStringLiteral("項目にセットする値の一覧を作成して下さい。"), tabIn));
        grdIn = new TkvStringGrid(tabIn);
        grdIn->setObjectName(QStringLiteral("grdIn"));
        grdIn->SetFixedRows(0);
        grdIn->SetColCount(1);
        // The single row is the blank one to type in. grdInSetEditText adds another once it is
        // filled.
        grdIn->SetRowCount(1);
        grdIn->horizontalHeader()->hide();
        grdIn->verticalHeader()->hide();
        grdIn->horizontalHeader()->setStretchLastSection(true);
        v->addWidget(grdIn, 1);
    }

    // 固定値.
    tabVariable = page("tabVariable");
    {
        auto *v = new QVBoxLayout(tabVariable);
        v->setContentsMargins(6, 6, 6, 6);
        v->setSpacing(2);
        v->addWidget(label(QStringLiteral("固定値・SELECT文・FUNCTION名を入力して下さい。"), tabVariable));
        v->addWidget(label(QStringLiteral("※１ 文字型の固定値を指定する場合は、値をシングルクォーテーション(')で囲む必要があります"),
                           tabVariable));
        v->addWidget(label(QStringLiteral("※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"), tabVariable));
        txtVariable = new TkvMemo(tabVariable);
        txtVariable->setObjectName(QStringLiteral("txtVariable"));
        // Margins 0 and 1 are QScintilla's line number and symbol margins. Width 0 makes the memo
        // look like a plain text box.
        txtVariable->setMarginWidth(0, 0);
        txtVariable->setMarginWidth(1, 0);
        txtVariable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        v->addWidget(txtVariable, 1);
    }

    // テンプレート.
    tabTemplate = page("tabTemplate");
    {
        auto *g = pageGrid(tabTemplate);
        cmbTemplate1 = new TkvComboBox(tabTemplate);
        cmbTemplate1->setObjectName(QStringLiteral("cmbTemplate1"));
        cmbTemplate1->setEditable(false);
        cmbTemplate1->setMinimumWidth(200);
        cmbTemplate2 = new TkvComboBox(tabTemplate);
        cmbTemplate2->setObjectName(QStringLiteral("cmbTemplate2"));
        cmbTemplate2->setEditable(false);
        cmbTemplate2->setMinimumWidth(200);
        txtTemplateSep = new TkvStrEdit(tabTemplate);
        txtTemplateSep->setObjectName(QStringLiteral("txtTemplateSep"));
        txtTemplateSep->setFixedWidth(80);
        g->addWidget(label(QStringLiteral("テンプレート1"), tabTemplate), 0, 0);
        g->addWidget(cmbTemplate1, 0, 1);
        g->addWidget(label(QStringLiteral("区切り文字"), tabTemplate), 1, 0);
        g->addWidget(txtTemplateSep, 1, 1, Qt::AlignLeft);
        g->addWidget(label(QStringLiteral("テンプレート2"), tabTemplate), 2, 0);
        g->addWidget(cmbTemplate2, 2, 1);
        endGrid(g, 3, 2);
    }

    // リンクテーブル値.
    tabLinkColumn = page("tabLinkColumn");
    {
        auto *g = pageGrid(tabLinkColumn);
        // These boxes are editable, so a name can be typed without reading the catalogue. Their
        // lists are filled only when dropped down.
        auto combo = [this](const char *Name) {
            auto *c = new TkvComboBox(tabLinkColumn);
            c->setObjectName(QLatin1String(Name));
            c->setEditable(true);
            c->setMinimumWidth(160);
            return c;
        };
        cmbLinkOwner = combo("cmbLinkOwner");
        cmbLinkTable = combo("cmbLinkTable");
        cmbLinkColumn = combo("cmbLinkColumn");
        g->addWidget(label(QStringLiteral("リンクテーブル名"), tabLinkColumn), 0, 0);
        g->addWidget(cmbLinkOwner, 0, 1);
        g->addWidget(label(QStringLiteral("."), tabLinkColumn), 0, 2);
        g->addWidget(cmbLinkTable, 0, 3);
        g->addWidget(label(QStringLiteral("項目名"), tabLinkColumn), 1, 0);
        g->addWidget(cmbLinkColumn, 1, 1);
        endGrid(g, 2, 4);
    }

    // 親テーブル値.
    tabMasterColumn = page("tabMasterColumn");
    {
        auto *g = pageGrid(tabMasterColumn);
        cmbColumn = new TkvComboBox(tabMasterColumn);
        cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
        cmbColumn->setEditable(false);
        cmbColumn->setMinimumWidth(200);
        g->addWidget(label(QStringLiteral("項目名"), tabMasterColumn), 0, 0);
        g->addWidget(cmbColumn, 0, 1);
        endGrid(g, 1, 2);
    }

    // There is no column yet. SelectColumn enables both once record() finds one.
    lblSetType->setEnabled(false);
    cmbSetType->setEnabled(false);
    // Runs before the connections are made, so the initial values trigger no handler.
    resetControls();

    // Every user change of a control stores the record at once.
    connect(cmbSetType, &QComboBox::activated, this, KvGuarded([this] { cmbSetTypeSelect(); }));
    connect(txtNull, &QLineEdit::textEdited, this, KvGuarded([this] { txtNullChange(); }));
    // valueChanged also comes from setValue in code, so updNullChanging has to look at FChanging.
    connect(updNull, &QScrollBar::valueChanged, this, KvGuarded([this] { updNullChanging(); }));
    for (TkvNumEdit *e : {txtNumFrom, txtNumTo, txtMarume})
        connect(e, &QLineEdit::textEdited, this, KvGuarded([this] { OnChange(); }));
    for (TkvStrEdit *e : {txtPrefix, txtTemplateSep})
        connect(e, &QLineEdit::textEdited, this, KvGuarded([this] { OnChange(); }));
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        connect(c, &QCheckBox::clicked, this, KvGuarded([this] { OnChange(); }));
    // dateChanged and timeChanged fire for setDate and setTime as well. The guard in OnChange
    // keeps a reset from overwriting the record.
    for (QDateEdit *d : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt})
        connect(d, &QDateEdit::dateChanged, this, KvGuarded([this] { OnChange(); }));
    for (QTimeEdit *t : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
        connect(t, &QTimeEdit::timeChanged, this, KvGuarded([this] { OnChange(); }));
    connect(txtVariable, &QsciScintilla::textChanged, this, KvGuarded([this] { OnChange(); }));
    for (TkvComboBox *c : {cmbTemplate1, cmbTemplate2, cmbColumn})
        connect(c, &QComboBox::activated, this, KvGuarded([this] { OnChange(); }));
    // The text signal covers both typing and picking, but also setEditText and clear(), so code
    // that fills these boxes must set FChanging or block the signals.
    for (TkvComboBox *c : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        connect(c, &QComboBox::currentTextChanged, this, KvGuarded([this] { OnChange(); }));
    connect(cmbStrType, &QComboBox::activated, this, KvGuarded([this] { cmbStrTypeSelect(); }));
    connect(txtStrDigit, &QLineEdit::textEdited, this, KvGuarded([this] { txtStrDigitChange(); }));
    // Typing here only runs txtStrDigitChange, which does not store. The record follows when the
    // user presses Enter or leaves the box.
    connect(txtStrDigit, &QLineEdit::editingFinished, this, KvGuarded([this] { StoreColumnParams(); }));
    connect(grdIn, &QTableWidget::cellChanged, this, [this](int Row, int) { KvGuard([&] { grdInSetEditText(Row); }); });
    cmbLinkOwner->OnDropDown = KvGuarded([this] { cmbLinkOwnerDropDown(); });
    cmbLinkTable->OnDropDown = KvGuarded([this] { cmbLinkTableDropDown(); });
    cmbLinkColumn->OnDropDown = KvGuarded([this] { cmbLinkColumnDropDown(); });
}

// The owner is only borrowed; without one the link lists stay unfilled. Call this before a link
// column is shown, since the schema is the default shown for an empty link owner.
void TfraDataGenColumn::SetContext(TfrmObject *Owner, const QString &Schema)
{
    FOwner = Owner;
    FSchema = Schema;
}

// Keeps the chosen column if the new list still has it; otherwise findText gives -1 and nothing is
// selected. The record itself is left alone.
void TfraDataGenColumn::SetMasterColumns(const QStringList &Columns)
{
    const bool changing = FChanging;
    FChanging = true;
    const QString current = cmbColumn->currentText();
    cmbColumn->clear();
    cmbColumn->addItems(Columns);
    cmbColumn->setCurrentIndex(cmbColumn->findText(current));
    // The former value is put back, not false, so a call made while another method holds the flag
    // does not open it too early.
    FChanging = changing;
}

// The blank first entry lets the user take a template back. Both selections are dropped, so the
// names should be set before a column is shown: ShowColumnParams finds a template only in a filled
// list.
void TfraDataGenColumn::SetTemplateNames(const QStringList &Names)
{
    for (TkvComboBox *c : {cmbTemplate1, cmbTemplate2}) {
        c->clear();
        c->addItem(QString());
        c->addItems(Names);
        c->setCurrentIndex(-1);
    }
}

// The one way to the current record. It checks the index anew on each call, so a shortened column
// list gives null. The pointer leads into Table.Columns and must not be kept across changes of
// that list.
TColParams *TfraDataGenColumn::record() const
{
    if (!FTable || FIndex < 0 || FIndex >= FTable->Columns.size())
        return nullptr;
    return &FTable->Columns[FIndex];
}

// Tests the full type text, so this is true for plain "text" and false for types with a length
// such as "character varying(20)".
bool TfraDataGenColumn::columnIsText() const
{
    const TColParams *c = record();
    return c && c->TypeText == QLatin1String("text");
}

QStringList TfraDataGenColumn::OfferedCaptions() const
{
    QStringList items;
    for (int i = 0; i < cmbSetType->count(); ++i)
        items << cmbSetType->itemText(i);
    return items;
}

// The table is borrowed and written to by later edits, so it must outlive the selection. A null
// table or an index out of range empties and disables the set-type list.
void TfraDataGenColumn::SelectColumn(TGenTable *Table, int Index, bool MasterMode)
{
    FTable = Table;
    FIndex = Table && Index >= 0 && Index < Table->Columns.size() ? Index : -1;
    FMaster = MasterMode;
    const TColParams *c = record();
    lblSetType->setEnabled(c != nullptr);
    cmbSetType->setEnabled(c != nullptr);
    {
        const bool changing = FChanging;
        FChanging = true;
        // The list must be filled before ShowColumnParams runs, as that looks up the record's set
        // type by its caption in this list.
        cmbSetType->clear();
        if (c)
            for (TSetType t : GenOfferedSetTypes(*c, *FTable, MasterMode))
                cmbSetType->addItem(SetTypeCaption(t));
        FChanging = changing;
    }
    const bool nullable = c && !c->NotNull && c->SetType != TSetType::stNone && c->SetType != TSetType::stVar;
    lblNull->setEnabled(nullable);
    txtNull->setEnabled(nullable);
    updNull->setEnabled(nullable);
    ShowColumnParams();
}

// One panel serves all columns, so values of the former column have to go, including those on
// pages not in view. The caller must hold FChanging, or the changes would be stored into the
// current record.
void TfraDataGenColumn::resetControls()
{
    for (TkvNumEdit *e : {txtNumFrom, txtNumTo, txtMarume})
        e->clear();
    chkZeros->setChecked(false);
    chkStrFull->setChecked(false);
    chkPrefix->setChecked(false);
    txtPrefix->clear();
    txtStrDigit->clear();
    txtVariable->setText(QString());
    cmbColumn->setCurrentIndex(-1);
    cmbStrType->setCurrentIndex(0);
    // Date and time pickers cannot be empty, so today and the current time stand in for a date
    // that is not set.
    const QDate today = QDate::currentDate();
    const QTime now = nowToSecond();
    for (QDateEdit *d : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt})
        d->setDate(today);
    for (QTimeEdit *t : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
        t->setTime(now);
    grdIn->clearContents();
    grdIn->SetRowCount(1);
    cmbTemplate1->setCurrentIndex(-1);
    cmbTemplate2->setCurrentIndex(-1);
    txtTemplateSep->clear();
    cmbLinkOwner->setEditText(QString());
    cmbLinkTable->setEditText(QString());
    cmbLinkColumn->setEditText(QString());
}

// Goes from record to controls: reset, fill the page of the set type, set the NULL share, then let
// cmbSetTypeSelect pick the page. FChanging stays set throughout, so nothing on the way writes
// back.
void TfraDataGenColumn::ShowColumnParams()
{
    const bool changing = FChanging;
    FChanging = true;
    resetControls();
    const TColParams *c = record();
    int nullPos = 0;
    if (c) {
        cmbSetType->setCurrentIndex(cmbSetType->findText(SetTypeCaption(c->SetType)));
        // Zero means "not set" and leaves the box blank, as resetControls left it.
        auto number = [](TkvNumEdit *e, double v) {
            if (v != 0)
                e->setText(GenNumberText(v));
        };
        // Either picker may be null for pages that show only a date or only a time. An unset value
        // keeps the today and now of the reset.
        auto dates = [](QDateEdit *d, QTimeEdit *t, const QDateTime &v) {
            if (v.isNull() || !v.isValid())
                return;
            if (d)
                d->setDate(v.date());
            if (t)
                t->setTime(v.time());
        };
        switch (c->SetType) {
        case TSetType::stSeqNum:
        case TSetType::stRandNum:
            number(txtNumFrom, c->NumFrom);
            number(txtNumTo, c->NumTo);
            number(txtMarume, c->Marume);
            chkPrefix->setChecked(c->FlgPrefix);
            txtPrefix->setText(c->StrPrefix);
            chkZeros->setChecked(c->StrFull);
            // Leading zeros can only be kept in a column that is not numeric.
            chkZeros->setEnabled(!GenIsNumericType(c->DataType));
            break;
        case TSetType::stRandStr:
            // Brings an index outside the list back into it: -1 selects the first kind.
            cmbStrType->setCurrentIndex(qBound(0, c->StrType, cmbStrType->count() - 1));
            chkStrFull->setChecked(c->StrFull);
            txtStrDigit->setText(c->StrDigit);
            break;
        case TSetType::stIn:
            // One row more than there are values, so three values show four rows and the last is
            // free for typing.
            grdIn->SetRowCount(int(c->Variable.size()) + 1);
            for (int i = 0; i < c->Variable.size(); ++i)
                grdIn->SetCells(0, i, c->Variable[i]);
            break;
        case TSetType::stVar:
            txtVariable->setText(c->Variable.join(QLatin1Char('\n')));
            break;
        case TSetType::stTemplate:
            cmbTemplate1->setCurrentIndex(cmbTemplate1->findText(c->TemplateName1));
            cmbTemplate2->setCurrentIndex(cmbTemplate2->findText(c->TemplateName2));
            txtTemplateSep->setText(c->TemplateSep);
            break;
        case TSetType::stLink:
            // The schema is shown for an empty owner but not written here. It enters the record
            // with the next store.
            cmbLinkOwner->setEditText(c->LinkOwner.isEmpty() ? FSchema : c->LinkOwner);
            cmbLinkTable->setEditText(c->LinkTable);
            cmbLinkColumn->setEditText(c->LinkColumn);
            break;
        case TSetType::stMaster:
            cmbColumn->setCurrentIndex(cmbColumn->findText(c->LinkColumn));
            break;
        case TSetType::stSeqDate:
        case TSetType::stRandDate:
            // The sequence fills the To picker too, although cmbSetTypeSelect hides it for that
            // set type.
            dates(dtpFromDate, nullptr, c->DateFrom);
            dates(dtpToDate, nullptr, c->DateTo);
            break;
        case TSetType::stSeqTime:
        case TSetType::stRandTime:
            dates(nullptr, dtpFromTime, c->DateFrom);
            dates(nullptr, dtpToTime, c->DateTo);
            break;
        case TSetType::stSeqDtTm:
        case TSetType::stRandDtTm:
            dates(dtpFromDt, dtpFromTm, c->DateFrom);
            dates(dtpToDt, dtpToTm, c->DateTo);
            break;
        case TSetType::stNone:
            break;
        }
        nullPos = c->NullPar;
    } else {
        cmbSetType->setCurrentIndex(-1);
    }
    // A share outside 0 to 100 is cut to the range, and the text is taken from the bar so that
    // both agree.
    updNull->setValue(qBound(0, nullPos, 100));
    txtNull->setText(QString::number(updNull->value()));
    // Called for its display part only: the store at its end returns at once because FChanging is
    // still set.
    cmbSetTypeSelect();
    FChanging = changing;
}

// Runs when the user picks a set type and at the end of ShowColumnParams. It chooses the page,
// adapts the controls shared by two set types, settles the NULL share and stores, which for a
// user's choice rebuilds the record from the controls.
void TfraDataGenColumn::cmbSetTypeSelect()
{
    const TColParams *c = record();
    const QString caption = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    const TSetType type = SetTypeOfCaption(caption);
    // The label's enabled state collects the result: it starts on, the cases below may switch it
    // off, and the text box and bar copy it at the end.
    lblNull->setEnabled(true);
    // Setting the bar fires updNullChanging. The flag keeps that from storing before the new set
    // type's controls are ready.
    auto nullZero = [this] {
        const bool changing = FChanging;
        FChanging = true;
        updNull->setValue(0);
        txtNull->setText(QStringLiteral("0"));
        FChanging = changing;
    };
    switch (type) {
    case TSetType::stNone:
        nullZero();
        lblNull->setEnabled(false);
        pagSetType->setCurrentWidget(tabNone);
        break;
    case TSetType::stSeqNum:
        pagSetType->setCurrentWidget(tabNumber);
        // A sequence has no end value, so one left from random numbers is removed before the
        // store.
        txtNumTo->setEnabled(false);
        txtNumTo->clear();
        lblMarume->setText(kMarumeStep);
        // A text column has no declared length that zeros could fill.
        chkZeros->setVisible(!columnIsText());
        break;
    case TSetType::stRandNum:
        pagSetType->setCurrentWidget(tabNumber);
        txtNumTo->setEnabled(true);
        lblMarume->setText(kMarumeRound);
        break;
    case TSetType::stSeqDate:
    case TSetType::stRandDate:
        pagSetType->setCurrentWidget(tabDate);
        // Sequence and random dates share a page; only the random range has an end. The time and
        // date-time pages below work the same way.
        dtpToDate->setVisible(type == TSetType::stRandDate);
        lblToDate->setVisible(type == TSetType::stRandDate);
        break;
    case TSetType::stSeqTime:
    case TSetType::stRandTime:
        pagSetType->setCurrentWidget(tabTime);
        dtpToTime->setVisible(type == TSetType::stRandTime);
        lblToTime->setVisible(type == TSetType::stRandTime);
        break;
    case TSetType::stSeqDtTm:
    case TSetType::stRandDtTm:
        pagSetType->setCurrentWidget(tabDtTm);
        dtpToDt->setVisible(type == TSetType::stRandDtTm);
        dtpToTm->setVisible(type == TSetType::stRandDtTm);
        lblToDtTm->setVisible(type == TSetType::stRandDtTm);
        break;
    case TSetType::stRandStr:
        pagSetType->setCurrentWidget(tabStr);
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case TSetType::stIn:
        pagSetType->setCurrentWidget(tabIn);
        break;
    case TSetType::stVar:
        pagSetType->setCurrentWidget(tabVariable);
        nullZero();
        lblNull->setEnabled(false);
        break;
    case TSetType::stTemplate:
        pagSetType->setCurrentWidget(tabTemplate);
        break;
    case TSetType::stLink:
        pagSetType->setCurrentWidget(tabLinkColumn);
        // A user picking the link type starts with the table's own schema.
        if (cmbLinkOwner->currentText().isEmpty())
            cmbLinkOwner->setEditText(FSchema);
        break;
    case TSetType::stMaster:
        pagSetType->setCurrentWidget(tabMasterColumn);
        break;
    }
    // The same columns for which GenNormaliseColumns sets the share to 0 cannot enter one here.
    if (!c || c->NotNull || (FTable && FTable->IsUnique(c->ColumnName)))
        lblNull->setEnabled(false);
    txtNull->setEnabled(lblNull->isEnabled());
    updNull->setEnabled(lblNull->isEnabled());
    // Must come before the store, because it empties boxes that no longer apply and the record
    // takes their text as it stands.
    applyStrRules();
    StoreColumnParams();
}

// The rules of the string page and of the prefix: which of their controls show and take input.
void TfraDataGenColumn::applyStrRules()
{
    const TColParams *c = record();
    // The first four kinds (index 0 to 3) take a length. From index 4 on the length and fill
    // controls disappear.
    const bool firstKinds = cmbStrType->currentIndex() >= 0 && cmbStrType->currentIndex() < 4;
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    lblStrDigit->setVisible(firstKinds);
    txtStrDigit->setVisible(firstKinds);
    // Filling to full length needs a declared length, which a text column does not have.
    const bool textRandStr = cmbSetType->currentText() == SetTypeCaption(TSetType::stRandStr) && columnIsText();
    chkStrFull->setVisible(firstKinds && !textRandStr);
    // The prefix controls stand on the number page, yet the test reads the kind list of the string
    // page, which resetControls puts back to 0 for each column shown.
    const bool prefix = cmbStrType->currentIndex() == 0 && c && GenIsCharType(c->DataType);
    chkPrefix->setVisible(prefix);
    txtPrefix->setVisible(prefix);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    // StoreColumnParams reads the text even of a disabled box, so a box that does not apply has to
    // be empty.
    if (!txtStrDigit->isEnabled())
        txtStrDigit->clear();
    if (!txtPrefix->isEnabled())
        txtPrefix->clear();
}

// The bar does the limiting and its value is written back: "150" becomes 100, while an empty box
// or a minus value becomes 0.
void TfraDataGenColumn::txtNullChange()
{
    bool ok = false;
    const int typed = txtNull->text().toInt(&ok);
    const bool changing = FChanging;
    // Without the flag, moving the bar would run updNullChanging and store from there as well.
    FChanging = true;
    updNull->setValue(qBound(0, ok ? typed : 0, 100));
    FChanging = changing;
    const QString shown = QString::number(updNull->value());
    // "05" is replaced by "5". setText does not fire textEdited, so this does not call itself
    // again.
    if (txtNull->text() != shown)
        txtNull->setText(shown);
    StoreColumnParams();
}

void TfraDataGenColumn::updNullChanging()
{
    if (FChanging)
        return;
    txtNull->setText(QString::number(updNull->value()));
    StoreColumnParams();
}

// Shared by most of the controls. It first updates the boxes that depend on a check box, then
// stores, so the record never takes a length or prefix that was just switched off.
void TfraDataGenColumn::OnChange()
{
    if (FChanging)
        return;
    if (chkStrFull->isChecked())
        txtStrDigit->clear();
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtPrefix->setEnabled(chkPrefix->isChecked());
    if (!txtPrefix->isEnabled())
        txtPrefix->clear();
    StoreColumnParams();
}

// The rules run first, as a change of kind can empty the boxes that the store reads.
void TfraDataGenColumn::cmbStrTypeSelect()
{
    if (FChanging)
        return;
    applyStrRules();
    StoreColumnParams();
}

// A lone "0" is removed as it is typed, while "10" stays. An empty box means that no maximum is
// given.
void TfraDataGenColumn::txtStrDigitChange()
{
    if (txtStrDigit->text() == QLatin1String("0"))
        txtStrDigit->clear();
}

// Keeps one blank row at the end of the list: a value typed in the last row adds a row, while
// edits further up do not.
void TfraDataGenColumn::grdInSetEditText(int ARow)
{
    if (FChanging)
        return;
    if (ARow == grdIn->RowCount() - 1 && !grdIn->Cells(0, ARow).isEmpty()) {
        const bool changing = FChanging;
        // Holds back this handler while the grid grows, so the values are stored once, below.
        FChanging = true;
        grdIn->SetRowCount(grdIn->RowCount() + 1);
        FChanging = changing;
    }
    StoreColumnParams();
}

// Goes from controls to record. It does nothing while FChanging is set or without a column, which
// lets the other methods call it freely.
void TfraDataGenColumn::StoreColumnParams()
{
    if (FChanging)
        return;
    TColParams *c = record();
    if (!c)
        return;
    const QString caption = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    // The record is rebuilt from empty, so parameters of the former set type do not linger. For
    // stNone nothing more than the NULL share follows.
    c->ClearSettings();
    const TSetType type = SetTypeOfCaption(caption);
    const QDate today = QDate::currentDate();
    switch (type) {
    case TSetType::stSeqNum:
    case TSetType::stRandNum:
        c->SetType = type;
        c->NumFrom = txtNumFrom->ValueFloat();
        c->NumTo = txtNumTo->ValueFloat();
        c->Marume = txtMarume->ValueFloat();
        c->StrFull = chkZeros->isChecked();
        c->FlgPrefix = chkPrefix->isChecked();
        c->StrPrefix = txtPrefix->text();
        chkZeros->setEnabled(!GenIsNumericType(c->DataType));
        break;
    case TSetType::stRandStr:
        c->SetType = type;
        // No selection (-1) is stored as the first kind.
        c->StrType = qMax(0, cmbStrType->currentIndex());
        c->StrFull = chkStrFull->isChecked();
        c->StrDigit = txtStrDigit->text();
        // Keeps the rule of GenNormaliseColumns: an empty maximum for type text is stored as 100.
        if (c->DataType.toLower() == QLatin1String("text") && c->StrDigit.trimmed().isEmpty())
            c->StrDigit = QStringLiteral("100");
        break;
    case TSetType::stSeqDate:
    case TSetType::stRandDate:
        c->SetType = type;
        // Midnight on both sides makes the From and To check compare days only, so the same day
        // twice is a valid range.
        c->DateFrom = QDateTime(dtpFromDate->date(), QTime(0, 0));
        c->DateTo = QDateTime(dtpToDate->date(), QTime(0, 0));
        break;
    case TSetType::stSeqTime:
    case TSetType::stRandTime:
        c->SetType = type;
        // Both values get the same date, read once above, so the comparison of From and To depends
        // on the time alone, even when the clock passes midnight in between.
        c->DateFrom = QDateTime(today, dtpFromTime->time());
        c->DateTo = QDateTime(today, dtpToTime->time());
        break;
    case TSetType::stSeqDtTm:
    case TSetType::stRandDtTm:
        c->SetType = type;
        c->DateFrom = QDateTime(dtpFromDt->date(), dtpFromTm->time());
        c->DateTo = QDateTime(dtpToDt->date(), dtpToTm->time());
        break;
    case TSetType::stIn: {
        c->SetType = type;
        QStringList lines;
        for (int r = 0; r < grdIn->RowCount(); ++r)
            lines << grdIn->Cells(0, r);
        // Drops the blank input row and other blanks at the end. Blanks between values stay: "a",
        // "", "b", "" is stored as "a", "", "b".
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        c->Variable = lines;
        break;
    }
    case TSetType::stVar: {
        c->SetType = type;
        QString text = txtVariable->text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Splitting an empty text would give a list with one empty entry. An empty list is needed
        // for GenInputCheck to see that the fixed value is missing.
        c->Variable = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        break;
    }
    case TSetType::stTemplate:
        c->SetType = type;
        c->TemplateName1 = cmbTemplate1->currentText();
        c->TemplateName2 = cmbTemplate2->currentText();
        c->TemplateSep = txtTemplateSep->text();
        break;
    case TSetType::stMaster:
        c->SetType = type;
        c->LinkColumn = cmbColumn->currentText();
        break;
    case TSetType::stLink:
        c->SetType = type;
        c->LinkOwner = cmbLinkOwner->currentText();
        c->LinkTable = cmbLinkTable->currentText();
        c->LinkColumn = cmbLinkColumn->currentText();
        break;
    case TSetType::stNone:
        break;
    }
    // Set after ClearSettings and outside the switch, so it holds for every set type. For no
    // setting and for a fixed value cmbSetTypeSelect has already moved the bar to 0.
    c->NullPar = updNull->value();
    // Called last, when the record is complete, so the receiver can read the column at this index.
    // It may be left unset.
    if (OnStored)
        OnStored(FIndex);
}

// The schemas are read before the list is emptied, so a failed read leaves the box as it was.
void TfraDataGenColumn::cmbLinkOwnerDropDown()
{
    if (!FOwner)
        return;
    QStringList schemas;
    FOwner->GetSchemaInfo(schemas, false);
    const QString current = cmbLinkOwner->currentText();
    // clear() empties the edit text too. Unblocked, that would run OnChange and store an empty
    // schema before the text is put back.
    const QSignalBlocker block(cmbLinkOwner);
    cmbLinkOwner->clear();
    cmbLinkOwner->addItems(schemas);
    cmbLinkOwner->setEditText(current);
}

// Lists the tables first and then the views of the schema now in the owner box. What was typed is
// kept even if the list does not contain it.
void TfraDataGenColumn::cmbLinkTableDropDown()
{
    if (!FOwner)
        return;
    QStringList tables, views;
    FOwner->GetObject(tables, cmbLinkOwner->currentText(), QStringLiteral("TABLE"));
    FOwner->GetObject(views, cmbLinkOwner->currentText(), QStringLiteral("VIEW"));
    const QString current = cmbLinkTable->currentText();
    const QSignalBlocker block(cmbLinkTable);
    cmbLinkTable->clear();
    cmbLinkTable->addItems(tables + views);
    cmbLinkTable->setEditText(current);
}

void TfraDataGenColumn::cmbLinkColumnDropDown()
{
    if (!FOwner)
        return;
    // A blank owner box means the table's own schema. Trimming serves the test only; a filled name
    // is used as typed.
    const QString owner = cmbLinkOwner->currentText().trimmed().isEmpty() ? FSchema : cmbLinkOwner->currentText();
    const QStringList columns = ReadGenColumnNames(FOwner->dbsMain, owner, cmbLinkTable->currentText());
    const QString current = cmbLinkColumn->currentText();
    {
        const QSignalBlocker block(cmbLinkColumn);
        cmbLinkColumn->clear();
        cmbLinkColumn->addItems(columns);
        cmbLinkColumn->setEditText(current);
    }
    StoreColumnParams();
}

// The base class goes first. The one column then follows the width of the visible area, so the
// value list needs no sideways scrolling.
void TfraDataGenColumn::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    grdIn->setColumnWidth(0, grdIn->viewport()->width());
}
