#include "fcomp.h"
#include "fcomp_parts.h"

#include "fmain.h"
#include "fobject.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvdb_savepoint.h"
#include "kvprogram_path.h"
#include "kvsession_scope.h"
#include "kvdberror.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvsub_types.h"
#include "kvtoolbar.h"
#include "kvwait.h"
#include "kvxlsx.h"
#include "ktooloutput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lays its boxes out side by side while they fit, those with a stretch sharing the width left
// over; where they do not, a box goes on to a row of its own below, as wide as the panel. The
// panel is never narrower than its widest box, and never lower than its rows at the width it has:
// the window grows to them where a narrower panel takes more rows.
class TWrapLayout : public QLayout {
public:
    explicit TWrapLayout(QWidget *Parent) : QLayout(Parent) {}
    ~TWrapLayout() override
    {
        while (QLayoutItem *i = takeAt(0))
            delete i;
    }

    void addBox(QWidget *W, int Stretch = 0)
    {
        addChildWidget(W);
        FItems << TItem{new QWidgetItem(W), Stretch};
        invalidate();
    }

    void addItem(QLayoutItem *Item) override { FItems << TItem{Item, 0}; }
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int Index) const override { return Index >= 0 && Index < FItems.size() ? FItems[Index].Item : nullptr; }
    QLayoutItem *takeAt(int Index) override
    {
        if (Index < 0 || Index >= FItems.size())
            return nullptr;
        QLayoutItem *i = FItems.takeAt(Index).Item;
        invalidate();
        return i;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override { return place(QRect(0, 0, Width, 0), false); }

    QSize sizeHint() const override
    {
        int width = 0, height = 0, shown = 0;
        for (const TItem &i : FItems) {
            if (i.Item->isEmpty())
                continue;
            const QSize hint = wanted(i.Item);
            width += hint.width();
            height = std::max(height, hint.height());
            ++shown;
        }
        const QMargins m = contentsMargins();
        return QSize(width + std::max(shown - 1, 0) * gap() + m.left() + m.right(), height + m.top() + m.bottom());
    }

    QSize minimumSize() const override
    {
        int width = 0, height = 0;
        for (const TItem &i : FItems)
            if (!i.Item->isEmpty()) {
                width = std::max(width, i.Item->minimumSize().width());
                height = std::max(height, i.Item->minimumSize().height());
            }
        const QMargins m = contentsMargins();
        return QSize(width + m.left() + m.right(), std::max(height + m.top() + m.bottom(), FLeastHeight));
    }

    void setGeometry(const QRect &Rect) override
    {
        QLayout::setGeometry(Rect);
        const int height = place(Rect, true);
        if (height != FLeastHeight) {
            // The rows the panel's width takes hold its least height: the window around it makes
            // room for them.
            FLeastHeight = height;
            invalidate();
            if (QWidget *panel = parentWidget()) {
                panel->updateGeometry();
                // The frame the user sizes: the sub-window of the work area, else the window.
                QPointer<QWidget> frame;
                for (QWidget *w = panel; w && !frame; w = w->parentWidget())
                    if (qobject_cast<QMdiSubWindow *>(w) || w->isWindow())
                        frame = w;
                QMetaObject::invokeMethod(
                    panel,
                    [frame] {
                        if (!frame || frame->isMaximized() || frame->isMinimized() || frame->isFullScreen())
                            return;
                        const int least = KvMinimumSizeOf(frame).height();
                        if (frame->height() < least)
                            frame->resize(frame->width(), least);
                    },
                    Qt::QueuedConnection);
            }
        }
    }

private:
    struct TItem {
        QLayoutItem *Item;
        int Stretch;
    };

    static QSize wanted(const QLayoutItem *Item) { return Item->sizeHint().expandedTo(Item->minimumSize()); }

    int gap() const
    {
        if (const int s = spacing(); s >= 0)
            return s;
        const QWidget *w = parentWidget();
        const int s = w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : -1;
        return s >= 0 ? s : 6;
    }

    // Places the boxes in Rect (only measures with Apply false): the height their rows take.
    int place(const QRect &Rect, bool Apply) const
    {
        const QMargins m = contentsMargins();
        const QRect area = Rect.marginsRemoved(m);
        const int spacing = gap();
        int y = area.top();
        QList<const TItem *> row;
        int rowWidth = 0;
        const auto finish = [&] {
            if (row.isEmpty())
                return;
            int height = 0, stretch = 0;
            for (const TItem *i : row) {
                height = std::max(height, wanted(i->Item).height());
                stretch += i->Stretch;
            }
            if (Apply) {
                const int left = area.width() - rowWidth;
                int x = area.left(), given = 0, stretched = 0;
                for (const TItem *i : row) {
                    int width = wanted(i->Item).width();
                    if (row.size() == 1 && width > area.width())
                        width = std::max(area.width(), i->Item->minimumSize().width());
                    else if (left > 0 && stretch > 0 && i->Stretch > 0) {
                        stretched += i->Stretch;
                        const int share = left * stretched / stretch - given;
                        given += share;
                        width += share;
                    }
                    i->Item->setGeometry(QRect(x, y, width, height));
                    x += width + spacing;
                }
            }
            y += height + spacing;
            row.clear();
            rowWidth = 0;
        };
        for (const TItem &i : FItems) {
            if (i.Item->isEmpty())
                continue;
            const int width = wanted(i.Item).width();
            if (!row.isEmpty() && rowWidth + spacing + width > area.width())
                finish();
            rowWidth += (row.isEmpty() ? 0 : spacing) + width;
            row << &i;
        }
        finish();
        const int used = y > area.top() ? y - spacing - area.top() : 0;
        return used + m.top() + m.bottom();
    }

    QList<TItem> FItems;
    int FLeastHeight = 0;
};

const QString kCaption = QStringLiteral("オブジェクト比較");
const QString kLayoutKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\COMP");
constexpr int kColResult = 5;  // column of the result text
constexpr int kColOID1 = 6, kColOID2 = 7;

struct TKindButton {
    const char *Name;
    const char *Hint;
    int Code;
};
const TKindButton kButtons[] = {
    {"btnTable", "テーブル", otTable},
    {"btnIndex", "インデックス", otIndex},
    {"btnView", "ビュー", otView},
    {"btnFunc", "ファンクション", otFunction},
    {"btnType", "タイプ", otType},
    {"btnTrigger", "トリガー", otTrigger},
    {"btnSeq", "シーケンス", otSequence},
    {"btnMView", "マテリアライズドビュー", otMView},
    {"btnRule", "ルール", otRule},
    {"btnAgrg", "集約関数", otAggregate},
    {"btnProc", "", otProcedure},
    {"btnPack", "", otPackage},
    {"btnPackB", "", otPackageBody},
    {"btnSynonym", "", otSynonym},
};

TfrmMain *mainWindow()
{
    return dynamic_cast<TfrmMain *>(KvMainWindow());
}

QIcon image(int Index)
{
    IkvMainWindow *m = KvMainWindow();
    return m ? m->ImageIcon(Index) : QIcon();
}

bool isRoutine(int Code)
{
    return Code == otFunction || Code == otAggregate || Code == otProcedure;
}

bool hasTable(int Code)
{
    return Code == otTrigger || Code == otRule;
}


// Puts the script options a run changes back however the run ends.
struct TScriptOptionsKept {
    int Owner = ScriptOption.Owner;
    bool Index = ScriptOption.Index;
    bool Insert = ScriptOption.Insert;
    ~TScriptOptionsKept()
    {
        ScriptOption.Owner = Owner;
        ScriptOption.Index = Index;
        ScriptOption.Insert = Insert;
    }
};

// The main window's status text back however a loop ends.
struct TDefMessageKept {
    TfrmMain *Main;
    ~TDefMessageKept()
    {
        if (Main)
            Main->SetDefMessage();
    }
};

// How often a running comparison visits the event queue at most.
constexpr int kEscapePollMs = 5;

struct TEscapeLoop {
    TEscapeLoop() { KvEscapePoll::Begin(); }
    ~TEscapeLoop() { KvEscapePoll::End(); }
};

} // namespace

void KvRegisterCompWindow()
{
    KvRegisterWindowCommand(QStringLiteral("actViewComp"), [](TfrmObject *Owner, const TkvWindowArgs &) {
        if (Owner)
            TfrmComp::ShowWindow(Owner);
    });
}

TfrmComp *TfrmComp::ShowWindow(TfrmObject *AOwner)
{
    if (!AOwner)
        return nullptr;
    return new TfrmComp(AOwner);
}

TfrmComp::TfrmComp(TfrmObject *AOwner) : TkvForm(AOwner)
{
    setObjectName(QStringLiteral("frmComp"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Command bar.
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    auto newAction = [this](const char *Name, const QString &Caption, int Image, const QString &Hint) {
        auto *a = new QAction(image(Image), Caption, this);
        a->setObjectName(QLatin1String(Name));
        a->setToolTip(Hint.section(u'|', 0, 0));
        a->setStatusTip(Hint.section(u'|', 1));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    actExec = newAction("btnExec", QStringLiteral("実行(&E)"), 28,
                        QStringLiteral("オブジェクト比較を実行します。|オブジェクト比較を実行します。"));
    actOutput = newAction("actOutput", QStringLiteral("出力(&P)"), 36,
                          QStringLiteral("表の結果を外部に出力します。|表の結果を外部に出力します。"));
    actExcel = newAction("actExcel", QStringLiteral("Excel出力"), 44, QStringLiteral("Excel出力|実行結果をExcelに出力します。"));
    actCopy = newAction("actCopy", QStringLiteral("クリップボード出力"), 21,
                        QStringLiteral("クリップボード出力|実行結果をクリップボードにコピーします。"));
    actExit = newAction("btnExit", QStringLiteral("終了(&X)"), 42, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    actOutput->setMenu(popOutput);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    tolCmd->addAction(actExit);
    layout->addWidget(tolCmd);

    // Upper panel: the boxes of the rows shown and the two sides.
    pnlComp = new QWidget(this);
    pnlComp->setObjectName(QStringLiteral("pnlComp"));
    auto *panel = new TWrapLayout(pnlComp);
    panel->setContentsMargins(2, 2, 2, 2);
    grpOption = new QGroupBox(QStringLiteral(" 表示するオブジェクトの条件 "), pnlComp);
    grpOption->setObjectName(QStringLiteral("grpOption"));
    auto *opt = new QGridLayout(grpOption);
    auto newCheck = [this](const char *Name, const QString &Caption, bool Checked) {
        auto *c = new QCheckBox(Caption, grpOption);
        c->setObjectName(QLatin1String(Name));
        c->setChecked(Checked);
        return c;
    };
    chkEqurl = newCheck("chkEqurl", QStringLiteral("内容一致"), CompOption.Equrl);
    chkNotEqurl = newCheck("chkNotEqurl", QStringLiteral("内容不一致"), CompOption.NotEqurl);
    chkOnly1 = newCheck("chkOnly1", QStringLiteral("比較先１にのみ存在する"), CompOption.Only1);
    chkOnly2 = newCheck("chkOnly2", QStringLiteral("比較先２にのみ存在する"), CompOption.Only2);
    opt->addWidget(chkEqurl, 0, 0);
    opt->addWidget(chkNotEqurl, 0, 1);
    opt->addWidget(chkOnly1, 1, 0);
    opt->addWidget(chkOnly2, 1, 1);
    panel->addBox(grpOption);
    auto newSide = [this](const char *Name, const QString &Caption, QComboBox *&DB, TkvComboBox *&Schema, int Side) {
        auto *g = new QGroupBox(Caption, pnlComp);
        g->setObjectName(QLatin1String(Name));
        auto *grid = new QGridLayout(g);
        grid->addWidget(new QLabel(QStringLiteral("DB"), g), 0, 0);
        DB = new QComboBox(g);
        DB->setObjectName(QStringLiteral("cmbDBName%1").arg(Side));
        DB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        DB->setMinimumContentsLength(16);
        grid->addWidget(DB, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("スキーマ"), g), 1, 0);
        Schema = new TkvComboBox(g);
        Schema->setObjectName(QStringLiteral("cmbSchema%1").arg(Side));
        Schema->setEditable(true);
        Schema->setMaxVisibleItems(20);
        Schema->OnDropDown = [this, Side] { KvGuard([&] { cmbSchemaDropDown(Side); }); };
        grid->addWidget(Schema, 1, 1);
        grid->setColumnStretch(1, 1);
        return g;
    };
    grpSide1 = newSide("grpSide1", QStringLiteral("比較先１"), cmbDBName1, cmbSchema1, 1);
    grpSide2 = newSide("grpSide2", QStringLiteral("比較先２"), cmbDBName2, cmbSchema2, 2);
    panel->addBox(grpSide1, 1);
    panel->addBox(grpSide2, 1);
    layout->addWidget(pnlComp);

    // Kind bar.
    pnlNewObj = new QToolBar(this);
    pnlNewObj->setObjectName(QStringLiteral("pnlNewObj"));
    pnlNewObj->setIconSize(QSize(16, 16));
    auto *kindLabel = new QLabel(QStringLiteral(" オブジェクト "), pnlNewObj);
    pnlNewObj->addWidget(kindLabel);
    for (const TKindButton &k : kButtons) {
        auto *b = new QToolButton(pnlNewObj);
        b->setObjectName(QLatin1String(k.Name));
        b->setCheckable(true);
        b->setIcon(image(k.Code));
        b->setAutoRaise(true);
        b->setProperty("code", k.Code);
        if (*k.Hint)
            b->setToolTip(QString::fromUtf8(k.Hint));
        b->setAccessibleName(GetObjectTypeName(quint8(k.Code)));
        pnlNewObj->addWidget(b);
        KindButtons << b;
    }
    layout->addWidget(pnlNewObj);

    // Result list.
    lstComp = new TkvListView(this);
    lstComp->setObjectName(QStringLiteral("lstComp"));
    lstComp->setRootIsDecorated(false);
    lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstComp->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->setHeaderLabels({QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"), QStringLiteral("タイプ"),
                              QStringLiteral("補足①"), QStringLiteral("補足②"), QStringLiteral("比較結果"),
                              QStringLiteral("【比較先１】OID番号"), QStringLiteral("【比較先２】OID番号")});
    const int widths[] = {200, 120, 120, 100, 100, 200};
    for (int i = 0; i < 6; ++i)
        lstComp->setColumnWidth(i, widths[i]);
    lstComp->setColumnHidden(kColOID1, true);
    lstComp->setColumnHidden(kColOID2, true);
    lstComp->SetSortID(1);
    layout->addWidget(lstComp, 1);

    popObject = new QMenu(this);
    popObject->setObjectName(QStringLiteral("popObject"));
    mnuOpen = popObject->addAction(QStringLiteral("開く(&O)"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuOpen1 = popObject->addAction(QStringLiteral("比較先１のオブジェクトを開く"));
    mnuOpen1->setObjectName(QStringLiteral("mnuOpen1"));
    mnuOpen2 = popObject->addAction(QStringLiteral("比較先２のオブジェクトを開く"));
    mnuOpen2->setObjectName(QStringLiteral("mnuOpen2"));
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        const bool any = !lstComp->selectedItems().isEmpty();
        for (QAction *a : {mnuOpen, mnuOpen1, mnuOpen2})
            a->setEnabled(any);
        popObject->popup(lstComp->viewport()->mapToGlobal(At));
    });
    connect(lstComp, &QTreeWidget::itemDoubleClicked, this, [this] { KvGuard([this] { mnuOpenClick(); }); });
    connect(mnuOpen, &QAction::triggered, this, [this] { KvGuard([this] { mnuOpenClick(); }); });
    connect(mnuOpen1, &QAction::triggered, this, [this] { KvGuard([this] { mnuOpen1Click(); }); });
    connect(mnuOpen2, &QAction::triggered, this, [this] { KvGuard([this] { mnuOpen2Click(); }); });
    connect(actExec, &QAction::triggered, this, [this] { KvGuard([this] { btnExecClick(); }); });
    connect(actOutput, &QAction::triggered, this, [this] {
        if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
            b->showMenu();
    });
    connect(actExcel, &QAction::triggered, this, [this] { KvGuard([this] { actExcelExecute(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { KvGuard([this] { actCopyExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { KvGuard([this] { CloseWindow(); }); });
    connect(cmbDBName1, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBName1Change(); }); });
    connect(cmbDBName2, &QComboBox::activated, this, [this] { KvGuard([this] { cmbDBName2Change(); }); });
    updateActions();

    SetWindowImage(1);
    CreateTaskButton();
    // Between two connections: the tool's name alone.
    SetToolCaption(kCaption, nullptr);
    resize(834, 324 + tolCmd->sizeHint().height());
    FormCreate();

    // Both sides start on the owner with every schema.
    OwnerForm2 = AOwner;
    fillDBCombos();
    for (QComboBox *c : {cmbDBName1, cmbDBName2}) {
        const int i = c->findData(QVariant::fromValue<QObject *>(AOwner));
        c->setCurrentIndex(i);
    }
    cmbSchema1->setEditText(KvCompAllSchemas());
    cmbSchema2->setEditText(KvCompAllSchemas());
    // At no size the user chose, it opens wide enough for the boxes above its list side by side.
    if (!KvSizeStored(this))
        resize(std::max(width(), pnlComp->sizeHint().width()), height());
    if (TfrmMain *m = mainWindow())
        m->AddChild(this);
    else
        show();
}

TfrmComp::~TfrmComp() = default;

TfrmObject *TfrmComp::Side1() const
{
    return dynamic_cast<TfrmObject *>(OwnerForm());
}

TfrmObject *TfrmComp::comboForm(QComboBox *Combo) const
{
    return Combo->currentIndex() < 0 ? nullptr
                                     : qobject_cast<TfrmObject *>(Combo->currentData().value<QObject *>());
}

void TfrmComp::fillDBCombos()
{
    TfrmMain *m = mainWindow();
    for (QComboBox *c : {cmbDBName1, cmbDBName2}) {
        QObject *keep = c->currentIndex() >= 0 ? c->currentData().value<QObject *>() : nullptr;
        c->clear();
        if (!m)
            continue;
        for (int i = 0; i < m->cmbDBName->count(); ++i)
            if (auto *form = qobject_cast<TfrmObject *>(m->cmbDBName->itemData(i).value<QObject *>()))
                c->addItem(m->cmbDBName->itemText(i), QVariant::fromValue<QObject *>(form));
        if (keep)
            c->setCurrentIndex(c->findData(QVariant::fromValue<QObject *>(keep)));
    }
}

void TfrmComp::SetSide(int Side, TfrmObject *Form, const QString &Schema)
{
    QComboBox *c = Side == 1 ? cmbDBName1 : cmbDBName2;
    c->setCurrentIndex(c->findData(QVariant::fromValue<QObject *>(Form)));
    if (Side == 1)
        cmbDBName1Change();
    else
        cmbDBName2Change();
    (Side == 1 ? cmbSchema1 : cmbSchema2)->setEditText(Schema);
}

void TfrmComp::SetKinds(const QList<int> &Codes)
{
    for (QToolButton *b : KindButtons)
        b->setChecked(Codes.contains(b->property("code").toInt()));
}

// The connection a side's box already showed, picked again, is no new place: the side keeps the
// schema typed or chosen for it.
void TfrmComp::cmbDBName1Change()
{
    TfrmObject *f = comboForm(cmbDBName1);
    if (f && f == Side1())
        return;
    if (f)
        SetOwnerForm(f);
    cmbSchema1->setEditText(KvCompAllSchemas());
}

void TfrmComp::cmbDBName2Change()
{
    TfrmObject *f = comboForm(cmbDBName2);
    if (f && f == Side2())
        return;
    if (f)
        OwnerForm2 = f;
    cmbSchema2->setEditText(KvCompAllSchemas());
}

void TfrmComp::cmbSchemaDropDown(int Side)
{
    TfrmObject *form = Side == 1 ? Side1() : Side2();
    TkvComboBox *combo = Side == 1 ? cmbSchema1 : cmbSchema2;
    if (!form)
        return;
    const QString text = combo->currentText();
    QStringList schemas;
    form->GetSchemaInfo(schemas, false);
    schemas.prepend(KvCompAllSchemas());
    combo->clear();
    combo->addItems(schemas);
    combo->setEditText(text);
}

void TfrmComp::DBChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    fillDBCombos();
    TfrmMain *m = mainWindow();
    if (!m || m->cmbDBName->count() == 0 || cmbDBName1->currentIndex() < 0 || cmbDBName2->currentIndex() < 0
        || !Side1() || !Side2())
        CloseWindow();
}

void TfrmComp::LoadWindowSettings()
{
    KvLoadWindowSize(this, kLayoutKey);
}

void TfrmComp::SaveWindowSettings()
{
    KvSaveWindowSize(this, kLayoutKey);
}

void TfrmComp::showEvent(QShowEvent *e)
{
    TkvForm::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    KvSetCommandButtonWidths(tolCmd);
}

void TfrmComp::resizeEvent(QResizeEvent *e)
{
    TkvForm::resizeEvent(e);
    FormResize();
}

void TfrmComp::FormResize()
{
    // The result column takes what the other visible columns leave.
    int used = 0;
    for (int i = 0; i < kColResult; ++i)
        used += lstComp->columnWidth(i);
    const int rest = lstComp->viewport()->width() - used;
    if (rest > 100)
        lstComp->setColumnWidth(kColResult, rest);
}

void TfrmComp::updateActions()
{
    const bool any = lstComp->topLevelItemCount() > 0;
    for (QAction *a : {actOutput, actExcel, actCopy})
        a->setEnabled(any);
}

// ---------------------------------------------------------------------------------------------

void TfrmComp::btnExecClick()
{
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() && !chkOnly2->isChecked()) {
        ShowMsg(QStringLiteral("表示するオブジェクト条件を指定して下さい。"), MB_ICONWARNING);
        chkEqurl->setFocus();
        return;
    }
    if (cmbSchema1->IsNull()) {
        ShowMsg(QStringLiteral("比較先１のスキーマを指定して下さい。"), MB_ICONWARNING);
        cmbSchema1->setFocus();
        return;
    }
    if (cmbSchema2->IsNull()) {
        ShowMsg(QStringLiteral("比較先２のスキーマを指定して下さい。"), MB_ICONWARNING);
        cmbSchema2->setFocus();
        return;
    }
    if (!Side1() || !Side2())
        return;
    if (cmbDBName1->currentText() == cmbDBName2->currentText() && cmbSchema1->currentText() == cmbSchema2->currentText()) {
        ShowMsg(QStringLiteral("比較先が同一の場所を示しています。"), MB_ICONWARNING);
        cmbSchema1->setFocus();
        return;
    }
    ExecCompare();
}

bool TfrmComp::readList(TfrmObject *Form, const QStringList &Schemas, QList<TkvCompEntry> &List,
                        const std::function<bool()> &Escape)
{
    QList<int> pressed;
    for (QToolButton *b : KindButtons)
        if (b->isChecked())
            pressed << b->property("code").toInt();
    const QList<int> codes = KvCompTakenCodes(pressed, Form->DBVer, Form->ServerVersion, Form->g_bPostgresPlus);
    TkvSavepoint guard(Form->dbsMain);
    TkvQuery q;
    q.SetConnection(Form->dbsMain);
    q.SetReadOnly(true);
    q.SetSQL(KvCompListSQL(codes, Form->DBVer, Form->ServerVersion, Form->g_bPostgresPlus, Schemas));
    bool read = false;
    {
        // The list of every kind is estimated dear enough to be compiled first, which costs
        // more than reading it.
        const KvNoJitScope noJit(Form->dbsMain, Form->DBVer);
        q.Open();
        read = KvCompReadList(&q, List, Escape);
        q.Close();
    }
    if (!read)
        return false;
    QSet<quint32> ids;
    for (const TkvCompEntry &e : List)
        for (quint32 id : e.ArgTypes)
            ids.insert(id);
    KvCompApplyTypeNames(List, KvCompTypeNames(Form->dbsMain, ids));
    guard.End();
    return true;
}

void TfrmComp::prefetch(TfrmObject *Form, TkvCompTexts &Texts, const QList<TkvCompEntry> &Entries)
{
    Texts.Clear();
    if (!Form)
        return;
    Texts.Prefetch(
        Entries, [](int Code) { return static_cast<bool>(KvBulkScriptWriter(Code)); },
        [Form](int Code, const QList<TkvCompEntry> &List) {
            // The requests as the per-object writer is asked (TfrmObject::ObjectScript).
            QList<TkvObjectRequest> requests;
            requests.reserve(List.size());
            for (const TkvCompEntry &e : List) {
                TkvObjectRequest r;
                r.ObjectType = Code;
                r.Schema = e.Schema.trimmed();
                r.ObjectName = e.Name.trimmed();
                r.OID = (Code == otPackage || Code == otPackageBody || Code == otType) ? 0 : e.OID;
                r.TableName = e.Table;
                requests.append(r);
            }
            // Read under the program's search path, as the per-object writer reads; a read that
            // fails leaves an open transaction block usable for the other kinds.
            const KvProgramPathScope path(Form->dbsMain);
            TkvSavepoint guard(Form->dbsMain);
            const QList<TkvBulkScript> scripts = KvBulkScriptWriter(Code)(Form, requests);
            guard.End();
            QList<TkvCompBulkText> out;
            out.reserve(scripts.size());
            for (TkvBulkScript s : scripts) {
                if (ScriptOption.NullLine)
                    RemoveEmptyLines(s.Lines);
                out.append({s.Error.isEmpty() ? s.Lines.join(QStringLiteral("\r\n")) : QString(), s.Error});
            }
            return out;
        });
}

QString TfrmComp::sideDDL(int Side, const TkvCompEntry &Entry)
{
    TfrmObject *form = Side == 1 ? Side1() : Side2();
    if (!form)
        throw std::runtime_error(QStringLiteral("接続がありません。").toStdString());
    const TkvCompTexts &texts = FTexts[Side == 1 ? 0 : 1];
    QString text = texts.Has(Entry) ? texts.Text(Entry)
                                    : form->ObjectScript(Entry.Code, Entry.Schema.trimmed(), Entry.Name.trimmed(), QString(),
                                                         QString(), Entry.OID, Entry.Table)
                                          .join(QStringLiteral("\r\n"));
    // What script output writes with the definition (owner, privileges, row security, how a rule
    // fires ...) is part of what is compared; a read that fails leaves an open transaction block
    // usable.
    TkvSavepoint guard(form->dbsMain);
    QStringList parts = KvCompObjectParts(form, Entry.Code, Entry.Schema.trimmed(), Entry.Name.trimmed(), Entry.Table,
                                           Entry.HasOID ? Entry.OID : 0);
    guard.End();
    if (ScriptOption.NullLine)
        RemoveEmptyLines(parts);
    if (!parts.isEmpty())
        text += QStringLiteral("\r\n") + parts.join(QStringLiteral("\r\n"));
    return text;
}

bool TfrmComp::ExecCompare()
{
    CompOption.Equrl = chkEqurl->isChecked();
    CompOption.NotEqurl = chkNotEqurl->isChecked();
    CompOption.Only1 = chkOnly1->isChecked();
    CompOption.Only2 = chkOnly2->isChecked();
    TfrmObject *form1 = Side1();
    TfrmObject *form2 = Side2();
    if (!form1 || !form2)
        return false;
    const QString schema1 = cmbSchema1->currentText().trimmed();
    const QString schema2 = cmbSchema2->currentText().trimmed();
    FSchemaLess = KvCompSchemaLess(cmbDBName1->currentText(), schema1, cmbDBName2->currentText(), schema2);

    TScriptOptionsKept kept;
    TkvWaitCursor wait;
    // The event queue is visited before the first row, then at most every few milliseconds: a
    // visit per row and per pair cost more than the comparison itself, and Escape is remembered
    // by the watch between visits, so the user still sees it taken at once.
    KvEscapeWatch escape(kEscapePollMs, 1, true);
    const auto escaped = [&escape] { return escape.pressed(); };
    TfrmMain *m = mainWindow();
    TDefMessageKept restore{m};
    if (m) {
        m->SetStatusText(QStringLiteral(" 比較中... [ESC]キーを押すと処理を中断"));
        m->repaint();
    }
    lstComp->clear();
    FRows.clear();
    updateActions();

    // Escape while the lists or the texts are read cancels the statement on the server (or ends
    // the loop that reads its rows): no result. The read-ahead records a cancelled kind as an
    // error of its objects, so the Escape is asked once more when it is done.
    QList<TkvCompEntry> list1, list2;
    try {
        // Two schemas of one session (neither of them every schema, so no object is on both sides).
        const QString all = KvCompAllSchemas();
        const bool together = form1 == form2 && schema1 != schema2 && schema1 != all && schema2 != all;
        if (together) {
            // One read of both, each row to its schema's side.
            QList<TkvCompEntry> both;
            if (!readList(form1, {schema1, schema2}, both, escaped))
                return false;
            list1.reserve(both.size());
            list2.reserve(both.size());
            for (TkvCompEntry &e : both)
                (e.Schema == schema1 ? list1 : list2).append(std::move(e));
        } else if (!readList(form1, {schema1}, list1, escaped) || !readList(form2, {schema2}, list2, escaped)) {
            return false;
        }
        if (FSchemaLess)
            ScriptOption.Owner = 2;
        ScriptOption.Index = false;
        ScriptOption.Insert = false;
        const QList<TkvCompEntry> paired1 = KvCompPaired(list1, list2, !FSchemaLess, 1);
        const QList<TkvCompEntry> paired2 = KvCompPaired(list1, list2, !FSchemaLess, 2);
        if (together) {
            // Each kind's objects of both sides are read by one statement in place of one per side.
            prefetch(form1, FTexts[0], paired1 + paired2);
            FTexts[1] = FTexts[0];
        } else {
            prefetch(form1, FTexts[0], paired1);
            prefetch(form2, FTexts[1], paired2);
        }
    } catch (const EkvAbort &) {
        FTexts[0].Clear();
        FTexts[1].Clear();
        return false;
    } catch (const EkvDBError &e) {
        FTexts[0].Clear();
        FTexts[1].Clear();
        if (e.sqlState != QLatin1String("57014") || !KvEscapePoll::EscapeSeen()) // query_canceled by Escape
            throw;
        return false;
    }
    if (KvEscapePoll::EscapeSeen()) {
        FTexts[0].Clear();
        FTexts[1].Clear();
        return false;
    }

    const bool done = KvCompCompare(
        list1, list2, !FSchemaLess, [this](int Side, const TkvCompEntry &E) { return sideDDL(Side, E); },
        escaped, FRows);
    FTexts[0].Clear();
    FTexts[1].Clear();
    showRows();
    if (done)
        ShowMsg(QStringLiteral("オブジェクト比較を終了しました。"), MB_ICONINFORMATION);
    return done;
}

void TfrmComp::showRows()
{
    lstComp->setUpdatesEnabled(false);
    lstComp->clear();
    for (int index = 0; index < FRows.size(); ++index) {
        const TkvCompRow &r = FRows[index];
        bool shown = true;
        switch (r.State) {
        case TkvCompState::Equal:
            shown = chkEqurl->isChecked();
            break;
        case TkvCompState::Different:
            shown = chkNotEqurl->isChecked();
            break;
        case TkvCompState::Only1:
            shown = chkOnly1->isChecked();
            break;
        case TkvCompState::Only2:
            shown = chkOnly2->isChecked();
            break;
        case TkvCompState::Failed:
            shown = true; // a pair that could not be compared is never hidden
            break;
        }
        if (shown)
            addRow(index);
    }
    lstComp->SortItems();
    lstComp->setUpdatesEnabled(true);
    updateActions();
}

void TfrmComp::addRow(int Index)
{
    const TkvCompRow &Row = FRows[Index];
    const TkvCompEntry &e = Row.Has1 ? Row.Entry1 : Row.Entry2;
    QString schema = e.Schema.trimmed();
    if (FSchemaLess && Row.State == TkvCompState::Only1)
        schema = cmbSchema1->currentText().trimmed();
    else if (FSchemaLess && Row.State == TkvCompState::Only2)
        schema = cmbSchema2->currentText().trimmed();
    QString sup1, sup2;
    if (isRoutine(e.Code)) {
        sup1 = e.Param;
        sup2 = e.Result;
    } else if (hasTable(e.Code)) {
        sup1 = e.Table;
    }
    auto oidText = [](bool Has, const TkvCompEntry &E) {
        return Has && E.HasOID ? QString::number(E.OID) : QStringLiteral("-1");
    };
    auto *item = new TkvListItem({e.Name.trimmed(), schema, e.Kind.trimmed(), sup1, sup2,
                                  KvCompStateText(Row.State, Row.Reason), oidText(Row.Has1, Row.Entry1),
                                  oidText(Row.Has2, Row.Entry2)},
                                 e.Code, image(e.Code));
    item->setData(0, Qt::UserRole, Index);
    lstComp->addTopLevelItem(item);
}

// ---------------------------------------------------------------------------------------------

void TfrmComp::openRows(bool Open1, bool Open2)
{
    const QList<QTreeWidgetItem *> selected = lstComp->selectedItems();
    if (selected.isEmpty())
        return;
    // In list order.
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < lstComp->topLevelItemCount(); ++i)
        if (lstComp->topLevelItem(i)->isSelected())
            rows << lstComp->topLevelItem(i);
    TfrmMain *m = mainWindow();
    TDefMessageKept restore{m};
    TEscapeLoop escape;
    int done = 0;
    for (QTreeWidgetItem *item : rows) {
        if (m)
            m->SetLoopMessage(++done, int(rows.size()));
        if (IsEscapePressed())
            break;
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index < 0 || index >= FRows.size())
            continue;
        const TkvCompRow *row = &FRows[index];
        const int code = row->Has1 ? row->Entry1.Code : row->Entry2.Code;
        auto open = [&](TfrmObject *Form, const TkvCompEntry &E) {
            if (!Form)
                return;
            const QString schema = E.Schema.trimmed();
            Form->OpenObject(code, schema, E.Name.trimmed(), Option.OpenMode, false, 0, isRoutine(code) ? E.OID : 0,
                             hasTable(code) ? E.Table : QString());
        };
        if (Open1 && row->Has1)
            open(Side1(), row->Entry1);
        if (Open2 && row->Has2)
            open(Side2(), row->Entry2);
        item->setSelected(false);
    }
}

void TfrmComp::mnuOpenClick()
{
    openRows(true, true);
}

void TfrmComp::mnuOpen1Click()
{
    openRows(true, false);
}

void TfrmComp::mnuOpen2Click()
{
    openRows(false, true);
}

// ---------------------------------------------------------------------------------------------

QStringList TfrmComp::OutputHeader() const
{
    QStringList h;
    for (int i = 0; i <= kColResult; ++i)
        h << lstComp->headerItem()->text(i);
    return h;
}

QList<QStringList> TfrmComp::OutputRows() const
{
    QList<QStringList> rows;
    for (int i = 0; i < lstComp->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstComp->topLevelItem(i);
        QStringList r;
        for (int c = 0; c <= kColResult; ++c)
            r << KvToolCellText(item->text(c));
        rows << r;
    }
    return rows;
}

void TfrmComp::actExcelExecute()
{
    if (lstComp->topLevelItemCount() == 0)
        return;
    const QString file = KvToolAskSpreadsheetFile(this, QStringLiteral("OBJECTCOMP"));
    if (file.isEmpty())
        return;
    try {
        TkvWaitCursor wait;
        TkvXlsxBook book;
        const int sheet = book.AddSheet(QStringLiteral("Sheet1"));
        KvToolWriteRows(book, sheet, 1, 1, TkvToolRows{OutputHeader()} + OutputRows());
        KvToolSaveSpreadsheet(book, file);
    } catch (const EkvXlsxError &e) {
        ShowMsg(e.text(), MB_ICONWARNING);
        return;
    }
    ShowMsg(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION);
}

void TfrmComp::actCopyExecute()
{
    if (lstComp->topLevelItemCount() == 0)
        return;
    KvToolCopyRows(OutputRows());
    if (TfrmMain *m = mainWindow())
        m->SetDefMessage();
}
