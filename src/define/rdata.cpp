#include "rdata.h"

#include "flob.h"
#include "fmemo.h"
#include "kvdb_held.h"
#include "kvdb_savepoint.h"
#include "kvforms.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvsub_files.h"
#include "kvsub_datetext.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_text.h"
#include "kvwait.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

const QString kDataReadOnlyText = QStringLiteral("この結果セットには書き込み出来ません。");
const QString kDataDeleteText = QStringLiteral("レコードを削除しますか？");
const QString kDataAggregateError = QStringLiteral("集計情報を求めることができません。");
const QString kDataNoRecords = QStringLiteral("レコードがありません");

namespace {

constexpr unsigned OidBytea = 17, OidChar = 18, OidName = 19, OidText = 25, OidJson = 114, OidXml = 142;
constexpr unsigned OidBpchar = 1042, OidVarchar = 1043, OidDate = 1082, OidTimestamp = 1114;
constexpr unsigned OidTimestampTz = 1184, OidJsonb = 3802;

bool isTextType(unsigned oid)
{
    return oid == OidText || oid == OidVarchar || oid == OidBpchar || oid == OidChar || oid == OidName
           || oid == OidJson || oid == OidJsonb || oid == OidXml;
}
bool isDateType(unsigned oid)
{
    return oid == OidDate || oid == OidTimestamp || oid == OidTimestampTz;
}

} // namespace

TDataCellEditor DataCellEditor(unsigned TypeOid)
{
    if (TypeOid == OidBytea)
        return deBinary;
    if (isTextType(TypeOid))
        return deText;
    if (isDateType(TypeOid))
        return deDate;
    return deInPlace;
}

bool DataIsNumberType(unsigned TypeOid)
{
    switch (TypeOid) {
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700:
        return true;
    default:
        return false;
    }
}

Qt::Alignment DataRowAlignment(int ShowMode, unsigned TypeOid)
{
    if (ShowMode >= 2)
        return Qt::AlignRight | Qt::AlignVCenter;
    if (ShowMode == 1 || !DataIsNumberType(TypeOid))
        return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

namespace {

// The in-place date picker. F4, Alt+Down and Alt+Up drop its calendar down as its arrow does
// (the platform's picker answers only the arrow), and close it again while it is down. It tells
// its owner when the calendar dropped down and how it closed (a day picked, closed as it stands,
// or cancelled with Escape), and whether it is losing the focus to its own calendar (which does
// not end the picker's edit).
class TkvDatePicker : public QDateTimeEdit {
public:
    explicit TkvDatePicker(QWidget *Parent) : QDateTimeEdit(Parent) { setCalendarPopup(true); }

    enum TCloseUp { cuPicked, cuKept, cuCancelled };
    std::function<void()> OnDropDown;
    std::function<void(TCloseUp How)> OnCloseUp;
    std::function<void()> OnEscape;

    bool CalendarShown() const { return FPopup && FPopup->isVisible(); }
    bool LosingFocusToPopup() const { return FToPopup; }
    void DropDown()
    {
        if (CalendarShown() || !isVisible() || isReadOnly())
            return;
        // Asked for while a button is down (a double-click on the cell), the calendar waits for
        // its release, which would otherwise reach the calendar and close it.
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            if (!FDropOnRelease)
                QCoreApplication::instance()->installEventFilter(this);
            FDropOnRelease = true;
            return;
        }
        watchCalendar();
        // The press of the arrow, which the picker answers with its calendar on its date.
        QStyleOptionComboBox opt;
        opt.initFrom(this);
        opt.editable = true;
        opt.subControls = QStyle::SC_All;
        const QPoint at = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &press);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool alt = e->modifiers() & Qt::AltModifier;
        if (e->key() == Qt::Key_F4 || (alt && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up))) {
            DropDown();
            return;
        }
        if (e->key() == Qt::Key_Escape && OnEscape) {
            OnEscape();
            return;
        }
        QDateTimeEdit::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        watchCalendar(); // the arrow's own road to the calendar
        QDateTimeEdit::mousePressEvent(e);
    }
    void hideEvent(QHideEvent *e) override
    {
        // The calendar is a window of its own: it goes with the picker.
        if (CalendarShown())
            FPopup->hide();
        QDateTimeEdit::hideEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        FToPopup = e->reason() == Qt::PopupFocusReason;
        QDateTimeEdit::focusOutEvent(e);
        FToPopup = false;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (FDropOnRelease && e->type() == QEvent::MouseButtonRelease && QGuiApplication::mouseButtons() == Qt::NoButton) {
            FDropOnRelease = false;
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { DropDown(); });
        }
        if (e->type() == QEvent::KeyPress && CalendarShown() && o->isWidgetType() && static_cast<QWidget *>(o)->window() == FPopup) {
            const auto *k = static_cast<QKeyEvent *>(e);
            const bool alt = k->modifiers() & Qt::AltModifier;
            // The keys that dropped the calendar down close it, before the calendar takes Alt+Down
            // for its own Down and moves the day a week.
            if (k->key() == Qt::Key_F4 || (alt && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up))) {
                FPopup->close();
                return true;
            }
            // Escape closes the calendar when it reaches the calendar's window (the year being
            // typed in the calendar takes it first).
            if (o == FPopup && k->matches(QKeySequence::Cancel))
                FCancelled = true;
        }
        if (o == FPopup && e->type() == QEvent::Show) {
            FPicked = false;
            FCancelled = false;
            if (OnDropDown)
                OnDropDown();
        }
        if (o == FPopup && e->type() == QEvent::Hide && OnCloseUp) {
            const TCloseUp how = FCancelled ? cuCancelled : FPicked ? cuPicked : cuKept;
            // After the platform has finished closing its popup (the focus goes back first), and
            // after the calendar has told of the day picked (it closes the popup while it is
            // still telling).
            QTimer::singleShot(0, this, [this, how] {
                const TCloseUp told = how == cuKept && FPicked ? cuPicked : how;
                FPicked = false;
                FCancelled = false;
                if (OnCloseUp && !CalendarShown())
                    OnCloseUp(told);
            });
        }
        return QDateTimeEdit::eventFilter(o, e);
    }

private:
    void watchCalendar()
    {
        QCalendarWidget *calendar = calendarWidget();
        if (!calendar || FPopup == calendar->window())
            return;
        FPopup = calendar->window();
        FPopup->installEventFilter(this);
        // The keys typed in the calendar are seen before the calendar takes them.
        for (QWidget *w : FPopup->findChildren<QWidget *>())
            w->installEventFilter(this);
        // A day clicked or chosen with Enter closes the calendar as picked; moving through the
        // days with the keys changes the date but keeps it open.
        connect(calendar, &QCalendarWidget::clicked, this, [this] { FPicked = true; });
        connect(calendar, &QCalendarWidget::activated, this, [this] { FPicked = true; });
    }

    QPointer<QWidget> FPopup;
    bool FPicked = false;
    bool FCancelled = false;
    bool FToPopup = false;
    bool FDropOnRelease = false;
};

const QString kColWidthV = QStringLiteral("COLWIDTH_V");
const QString kColWidthH = QStringLiteral("COLWIDTH_H");
const QString kAllColumns = QStringLiteral("(ALL)");
// Width handling stops at this many columns: reading and writing the file would cost more than
// the widths are worth.
constexpr int kWidthColumnLimit = 100;

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement text

QString DataStatementBody(const QString &SQL)
{
    const QString mask = MaskSQLText(SQL);
    // The last character of code: when it is a ";", only blanks and comments follow it.
    int last = int(mask.size()) - 1;
    while (last >= 0 && mask[last].isSpace())
        --last;
    QString body = SQL;
    // Comments after the ";" go with it. Without a ";", a trailing "--" comment is ended by the
    // line break below, so an appended clause stays on a line of its own.
    if (last >= 0 && mask[last] == QLatin1Char(';'))
        body = SQL.left(last);
    if (!body.endsWith(QLatin1Char('\n')))
        body += QLatin1Char('\n');
    return body;
}

bool DataHasOrderBy(const QString &SQL)
{
    static const QRegularExpression re(QStringLiteral("\\bORDER\\s+BY\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(MaskSQLText(SQL)).hasMatch();
}

int DataSelectListCount(const QString &SQL)
{
    const QString mask = MaskSQLText(SQL);
    static const QRegularExpression word(QStringLiteral("\\b(SELECT|FROM)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The first SELECT at the outer level starts the list; the FROM of the same level ends it.
    int depth = 0, start = -1;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && c.isLetter() && (i == 0 || !mask[i - 1].isLetterOrNumber())) {
            const QRegularExpressionMatch m = word.match(mask, i, QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                if (m.captured(1).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0) {
                    if (start < 0)
                        start = int(m.capturedEnd());
                } else if (start >= 0) {
                    return int(mask.mid(start, i - start).count(QLatin1Char(','))) + 1
                           - [&] {
                                 // Commas inside parentheses of the list do not count.
                                 int inner = 0, d = 0;
                                 for (int k = start; k < i; ++k) {
                                     if (mask[k] == QLatin1Char('('))
                                         ++d;
                                     else if (mask[k] == QLatin1Char(')'))
                                         --d;
                                     else if (mask[k] == QLatin1Char(',') && d > 0)
                                         ++inner;
                                 }
                                 return inner;
                             }();
                }
                i = int(m.capturedEnd()) - 1;
            }
        }
    }
    return 0;
}

namespace {

// Whether the statement limits its own rows at the outer level (LIMIT, OFFSET or FETCH outside
// parentheses, quotes and comments, after the first word): an ORDER BY written after such a
// clause is a syntax error.
bool hasOwnRowLimit(const QString &SQL)
{
    const QString mask = MaskSQLText(SQL);
    static const QRegularExpression word(QStringLiteral("\\b(LIMIT|OFFSET|FETCH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    bool firstWord = true;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c.isLetter() && (i == 0 || !(mask[i - 1].isLetterOrNumber() || mask[i - 1] == QLatin1Char('_')))) {
            if (depth == 0 && !firstWord) {
                if (word.match(mask, i, QRegularExpression::NormalMatch,
                               QRegularExpression::AnchorAtOffsetMatchOption)
                        .hasMatch())
                    return true;
            }
            firstWord = false;
        }
    }
    return false;
}

// Whether the statement is a query an ORDER BY can follow (SELECT, WITH, VALUES, TABLE, or one
// of them in parentheses). SHOW, EXPLAIN, FETCH and the like give rows the server cannot sort.
bool canBeOrdered(const QString &SQL)
{
    const QString mask = MaskSQLText(SQL);
    int i = 0;
    while (i < mask.size() && (mask[i].isSpace() || mask[i] == QLatin1Char('(')))
        ++i;
    int end = i;
    while (end < mask.size() && mask[end].isLetter())
        ++end;
    const QString first = mask.mid(i, end - i).toUpper();
    return first == QLatin1String("SELECT") || first == QLatin1String("WITH") || first == QLatin1String("VALUES")
           || first == QLatin1String("TABLE");
}

// The first row of a data statement's result that holds a value the session's character set
// cannot hold: its place in the result (from 1) and the columns of it that hold one; no row when
// every value can be held. The values are read as UTF-8, so that the reading cannot fail on
// them, and only those with a character beyond ASCII come back to be tried, from a cursor as far
// as the first such row.
struct TUnheldValues {
    qint64 Row = 0;
    QStringList Columns;
};

TUnheldValues findUnheldValues(TkvConnection *c, const QString &Statement)
{
    TUnheldValues found;
    TkvSavepoint guard(c);
    TkvQuery q;
    q.SetConnection(c);
    q.SetReadOnly(true);
    q.SetParamCreate(false);
    q.SetReadOnDemand(true);
    q.SetFetchSize(200);
    q.SetSQL(QStringLiteral("SELECT D.kv_row, pg_catalog.encode(pg_catalog.convert_to(E.key, 'UTF8'), 'hex'),"
                            " pg_catalog.encode(pg_catalog.convert_to(E.value, 'UTF8'), 'hex')"
                            " FROM (SELECT pg_catalog.row_number() OVER () AS kv_row, pg_catalog.to_json(S) AS kv_json"
                            " FROM (\n") +
             DataStatementBody(Statement) +
             QStringLiteral(") AS S) AS D, pg_catalog.json_each_text(D.kv_json) AS E"
                            " WHERE E.value OPERATOR(pg_catalog.~) '[^\\x01-\\x7f]'"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const qint64 row = q.AsString(0).toLongLong();
        if (found.Row && row != found.Row)
            break;
        if (!KvClientSetHolds(c, QByteArray::fromHex(q.AsString(2).toLatin1()))) {
            found.Row = row;
            found.Columns << QString::fromUtf8(QByteArray::fromHex(q.AsString(1).toLatin1()));
        }
    }
    q.Close();
    guard.End();
    return found;
}

// What the user is told of a value the session's character set cannot hold in the rows of
// Statement: the column and the row that hold it; empty when no such value is found.
QString unheldValueText(TkvConnection *c, const QString &Statement)
{
    const TUnheldValues unheld = findUnheldValues(c, Statement);
    if (unheld.Columns.isEmpty())
        return QString();
    QStringList columns;
    for (const QString &column : unheld.Columns)
        columns << QLatin1Char('"') + column + QLatin1Char('"');
    return QStringLiteral("クライアントの文字セット(%1)で表せない文字を含む値があるため、データを表示できません。\r\n\r\n"
                          "列 %2 (%3 行目)")
        .arg(c->ClientEncoding(), columns.join(QStringLiteral(", ")))
        .arg(unheld.Row);
}

// Rows the frame's query reads on (the grid scrolled, every row asked for) that fail on a value
// the session's character set cannot hold are told as the first rows are: the column and the row.
void explainUnheldValues(TfraData *Frame)
{
    Frame->qryData->SetReadFailureText([Frame](EkvDBError &e) {
        const TDataOwnerKind kind = Frame->OwnerKind();
        TkvConnection *c = Frame->qryData->Connection();
        if (!(kind == okTable || kind == okView || kind == okMView) || e.sqlState != QLatin1String("22P05") || !c)
            return;
        const QString text = unheldValueText(c, Frame->qryData->SQL());
        if (!text.isEmpty())
            e = EkvDBError(text, e.sqlState);
    });
}

} // namespace

QString DataSortedStatement(const QString &SQL, const QString &Sort, bool Desc)
{
    if (Sort.isEmpty() || DataHasOrderBy(SQL) || !canBeOrdered(SQL))
        return SQL;
    const QString order = QStringLiteral("ORDER BY ") + Sort + (Desc ? QStringLiteral(" DESC") : QString());
    // The sort must not change which rows the statement gives: one that limits its own rows is
    // read as a subquery and its rows ordered outside it (the column positions are the same).
    if (hasOwnRowLimit(SQL))
        return QStringLiteral("SELECT * FROM (\n") + DataStatementBody(SQL) + QStringLiteral(") kv_sorted\n") + order;
    return DataStatementBody(SQL) + order;
}

// ---------------------------------------------------------------------------------------------
// Frame

TfraData::TfraData(QWidget *AOwner) : QWidget(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("fraData"));
    qryData = new TkvQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    // Statements of the owner are sent as written: a ":" is text, never a parameter.
    qryData->SetParamCreate(false);
    // Rows are read as far as the grid (or an output) asks: a large result is never read whole
    // because another statement needs the connection.
    qryData->SetReadOnDemand(true);
    if (auto *form = qobject_cast<TkvForm *>(AOwner); form && form->OwnerForm())
        qryData->SetConnection(form->OwnerForm()->OwnerConnection());
    buildControls();
    btnUpdate->setChecked(Option.UpdateMode);
    btnUpdate->setEnabled(true);
    btnGridTypeClick(); // the record-per-row grid is the visible one
    qryDataAfterOpenClose();
    connect(qryData, &TkvQuery::dataSetChanged, this, [this] { qryDataAfterOpenClose(); });
    connect(qryData, &TkvQuery::cutShort, this, [this] { showCutShort(); });
    explainUnheldValues(this);
}

TfraData::~TfraData()
{
    // The widths of the last display are kept as a close would keep them.
    if (qryData && qryData->Active())
        KvGuardQuiet([&] { qryDataBeforeClose(); });
}

void TfraData::buildControls()
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    tolLeft = new QToolBar(this);
    tolLeft->setObjectName(QStringLiteral("tolLeft"));
    tolLeft->setOrientation(Qt::Vertical);
    tolLeft->setIconSize(QSize(20, 20));
    lay->addWidget(tolLeft);
    auto add = [this](const char *name, const QString &hint, int image, void (TfraData::*slot)()) {
        QAction *a = tolLeft->addAction(KvIcon(image), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] { KvGuard([&] { (this->*slot)(); }); });
        return a;
    };
    btnUpdate = add("btnUpdate", QStringLiteral("結果を編集可能にする"), 88, &TfraData::btnUpdateClick);
    btnUpdate->setCheckable(true);
    btnGridType = add("btnGridType", QStringLiteral("出力方向変更"), 87, &TfraData::btnGridTypeClick);
    tolLeft->addSeparator();
    btnExcel = add("btnExcel", QStringLiteral("結果をExcelファイルに出力する"), 44, &TfraData::btnExcelClick);
    btnCopy = add("btnCopy", QStringLiteral("結果をクリップボードに出力する"), 21, &TfraData::btnCopyClick);
    tolLeft->addSeparator();
    btnIns = add("btnIns", QStringLiteral("レコードの挿入"), 39, &TfraData::btnInsClick);
    btnDel = add("btnDel", QStringLiteral("レコードの削除"), 40, &TfraData::btnDelClick);
    tolLeft->addSeparator();
    btnFirst = add("btnFirst", QStringLiteral("先頭レコード"), 37, &TfraData::btnFirstClick);
    btnPrev = add("btnPrev", QStringLiteral("前レコード"), 35, &TfraData::btnPrevClick);
    btnNext = add("btnNext", QStringLiteral("次レコード"), 36, &TfraData::btnNextClick);
    btnLast = add("btnLast", QStringLiteral("最終レコード"), 38, &TfraData::btnLastClick);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    lay->addLayout(column, 1);
    FStack = new QStackedWidget(this);
    column->addWidget(FStack, 1);
    // Shown under the grid when the result's rows stop before its end (CutShort).
    lblCutShort = new QLabel(this);
    lblCutShort->setObjectName(QStringLiteral("lblCutShort"));
    lblCutShort->setWordWrap(true);
    lblCutShort->setContentsMargins(4, 2, 4, 2);
    lblCutShort->setAutoFillBackground(true);
    {
        QPalette pal = lblCutShort->palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 204));
        pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
        lblCutShort->setPalette(pal);
    }
    lblCutShort->hide();
    column->addWidget(lblCutShort);
    grdData1 = new TkvDBGridV(FStack);
    grdData1->setObjectName(QStringLiteral("grdData1"));
    grdData2 = new TkvDBGridH(FStack);
    grdData2->setObjectName(QStringLiteral("grdData2"));
    for (TkvCustomDBGrid *g : {static_cast<TkvCustomDBGrid *>(grdData1), static_cast<TkvCustomDBGrid *>(grdData2)}) {
        g->SetOptions(kDefaultDBGridOptions | dgMultiSelect);
        // The data font of the options (the query builder's grid font is another setting); the
        // record-per-column grid also takes its column width from it.
        ApplyUserFonts(g);
        g->SetDataSet(qryData);
        FStack->addWidget(g);
        connect(g, &TkvCustomDBGrid::titleClick, this, [this](int field) { KvGuard([&] { SortByField(field); }); });
        connect(g, &TkvCustomDBGrid::editButtonClick, this, [this] { KvGuard([&] { EditCell(); }); });
        connect(g, &TkvCustomDBGrid::dblClick, this, [this] { KvGuard([&] { EditCell(); }); });
    }
    // Striped records in the record-per-row grid.
    if (Option.AddStripe) {
        QPalette pal = grdData1->palette();
        pal.setColor(QPalette::AlternateBase, QColor(255, 255, 204));
        grdData1->setPalette(pal);
        grdData1->setAlternatingRowColors(true);
    }
    // Popup menus: the field titles give the column menu, the indicator the record menu.
    grdData1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData1->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        showColumnPopup(grdData1, grdData1->horizontalHeader()->logicalIndexAt(p),
                        grdData1->horizontalHeader()->mapToGlobal(p));
    });
    grdData1->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData1->verticalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { showRecordPopup(grdData1->verticalHeader()->mapToGlobal(p)); });
    grdData2->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData2->verticalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        showColumnPopup(grdData2, grdData2->verticalHeader()->logicalIndexAt(p),
                        grdData2->verticalHeader()->mapToGlobal(p));
    });
    grdData2->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdData2->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { showRecordPopup(grdData2->horizontalHeader()->mapToGlobal(p)); });

    auto item = [this](QMenu *m, const char *name, const QString &text, void (TfraData::*slot)()) {
        QAction *a = m->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, slot] { KvGuard([&] { (this->*slot)(); }); });
        return a;
    };
    popRecord = new QMenu(this);
    popRecord->setObjectName(QStringLiteral("popRecord"));
    mnuIns = item(popRecord, "mnuIns", QStringLiteral("レコードの挿入(&I)"), &TfraData::btnInsClick);
    mnuCopy = item(popRecord, "mnuCopy", QStringLiteral("レコードのコピー(&C)"), &TfraData::mnuCopyClick);
    mnuPaste = item(popRecord, "mnuPaste", QStringLiteral("レコードの貼り付け(&V)"), &TfraData::mnuPasteClick);
    mnuDel = item(popRecord, "mnuDel", QStringLiteral("レコードの削除(&D)"), &TfraData::btnDelClick);
    popColumn = new QMenu(this);
    popColumn->setObjectName(QStringLiteral("popColumn"));
    mnuSort = item(popColumn, "mnuSort", QStringLiteral("並び替え(&S)"), &TfraData::mnuSortClick);
    QMenu *group = popColumn->addMenu(QStringLiteral("集計情報を表示(&T)"));
    group->setObjectName(QStringLiteral("mnugroup"));
    auto agg = [this, group](const char *name, const QString &text, TDataAggregate kind) {
        QAction *a = group->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, kind] { KvGuard([&] { ShowAggregate(kind); }); });
        return a;
    };
    mnuCount = agg("mnuCount", QStringLiteral("件数(&C)"), agCount);
    mnuSum = agg("mnuSum", QStringLiteral("合計(&S)"), agSum);
    mnuAverage = agg("mnuAverage", QStringLiteral("平均(&A)"), agAverage);
    mnuMax = agg("mnuMax", QStringLiteral("最大(&M)"), agMax);
    mnuMin = agg("mnuMin", QStringLiteral("最小(&N)"), agMin);

    auto *picker = new TkvDatePicker(this);
    dtpInputDate = picker;
    dtpInputDate->setObjectName(QStringLiteral("dtpInputDate"));
    // Dates as the server holds them: no daylight-saving gap of the desktop's zone moves a time,
    // and the years before the Gregorian reform of 1752 are there too.
    dtpInputDate->setTimeSpec(Qt::UTC);
    dtpInputDate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    dtpInputDate->hide();
    connect(dtpInputDate, &QDateTimeEdit::dateTimeChanged, this, [this] { KvGuard([&] { dtpInputDateChange(); }); });
    // The edit ends with Enter, Escape, the focus going elsewhere, or the calendar closing; the
    // calendar taking the focus does not end it.
    connect(dtpInputDate, &QDateTimeEdit::editingFinished, this, [this, picker] {
        if (!picker->LosingFocusToPopup() && !picker->CalendarShown())
            endDateEdit();
    });
    grdData1->SetCellEditor(dtpInputDate);
    grdData2->SetCellEditor(dtpInputDate);
    picker->OnEscape = [this] { endDateEdit(); };
    // The calendar's days are written as they are moved through; Escape in the calendar takes
    // back what it wrote. However the calendar closes, the edit ends with it.
    picker->OnDropDown = [this] {
        KvGuard([&] {
            FDateBefore = {};
            if (FDateField < 0 || !qryData->Active())
                return;
            FDateBefore.State = qryData->State();
            FDateBefore.Modified = qryData->FieldModified(FDateField);
            if (FDateBefore.Modified)
                FDateBefore.Value = qryData->Value(FDateField);
        });
    };
    picker->OnCloseUp = [this](TkvDatePicker::TCloseUp How) {
        KvGuard([&] {
            if (FDateField >= 0 && qryData->Active()) {
                if (How == TkvDatePicker::cuCancelled)
                    undoCalendarDate();
                else if (How == TkvDatePicker::cuPicked)
                    dtpInputDateChange(); // the day picked, even the one an empty cell showed
                // A day picked or written is the cell's value: text left typed in the cell's
                // editor (one that read as no date) does not overwrite it.
                if (How == TkvDatePicker::cuPicked || (How == TkvDatePicker::cuKept && FDateBefore.Written))
                    VisibleGrid()->DropEditorText();
            }
            endDateEdit();
        });
    };
}

void TfraData::undoCalendarDate()
{
    if (!FDateBefore.Written)
        return;
    FDateBefore.Written = false;
    // A record the calendar began or put into edit state goes back to how it was; in a record
    // already being edited or inserted, the field gets back the change it had, or none: a field
    // left alone stays out of the record's write (a new record's column keeps its default).
    if (FDateBefore.State == dsBrowse) {
        qryData->Cancel();
    } else if (qryData->State() == dsEdit || qryData->State() == dsInsert) {
        if (FDateBefore.Modified)
            qryData->SetValue(FDateField, FDateBefore.Value);
        else
            qryData->RevertField(FDateField);
    }
}

void TfraData::endDateEdit()
{
    if (dtpInputDate->isHidden())
        return;
    FDateField = -1;
    // The grid takes the focus back from the picker and its calendar; a control the user went to
    // keeps it.
    QWidget *focus = QApplication::focusWidget();
    const bool ours = !focus || focus == dtpInputDate || dtpInputDate->isAncestorOf(focus) || focus->window() != window();
    dtpInputDate->hide();
    if (ours)
        VisibleGrid()->setFocus();
}

void TfraData::SetConnection(TkvConnection *Connection)
{
    qryData->Close();
    qryData->SetConnection(Connection);
}

bool TfraData::EditMode() const
{
    return btnUpdate->isChecked();
}

void TfraData::SetEditMode(bool On)
{
    btnUpdate->setChecked(On);
}

TDataOwnerKind TfraData::OwnerKind() const
{
    if (!FOwner)
        return okOther;
    const QString name = FOwner->objectName();
    if (name.startsWith(QLatin1String("frmTable")))
        return okTable;
    if (name.startsWith(QLatin1String("frmView")))
        return okView;
    if (name.startsWith(QLatin1String("frmMView")))
        return okMView;
    if (name.startsWith(QLatin1String("frmSQL")))
        return okSQL;
    return okOther;
}

TkvCustomDBGrid *TfraData::VisibleGrid() const
{
    return FGridType ? static_cast<TkvCustomDBGrid *>(grdData1) : static_cast<TkvCustomDBGrid *>(grdData2);
}

void TfraData::SetSQL(const QString &Value)
{
    FSQL = Value;
    FSort.clear();
    FDesc = false;
}

void TfraData::SetTableName(const QString &Value)
{
    if (Value != FTableName && qryData->Active())
        Close();
    FTableName = Value;
    FTableSchema.clear();
    FTableObject.clear();
}

void TfraData::SetTableName(const QString &Schema, const QString &Name)
{
    if ((Schema != FTableSchema || Name != FTableObject) && qryData->Active())
        Close();
    FTableName = Schema + QLatin1Char('.') + Name;
    FTableSchema = Schema;
    FTableObject = Name;
}

QString TfraData::ColumnWidthFile() const
{
    // One file per table, the one its WHERE history lives in: twin names keep theirs apart.
    if (FTableObject.isEmpty())
        return QString();
    return WhereHistoryFileName(FTableSchema, FTableObject);
}

void TfraData::Close()
{
    if (qryData->Active())
        qryDataBeforeClose();
    qryData->Close();
}

void TfraData::PostEditedRecord()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->UpdateData();
    if (qryData->State() == dsInsert && !qryData->Modified()) {
        qryData->Cancel();
        return;
    }
    if (qryData->State() != dsEdit && qryData->State() != dsInsert)
        return;
    TkvAutoCommitScope autoCommit(qryData);
    qryData->Post();
}

void TfraData::Prepare()
{
    TkvWaitCursor wait(Qt::BusyCursor);
    Close();
    qryData->SetSQL(DataSortedStatement(FSQL, FSort, FDesc));
    const bool readOnly = !btnUpdate->isChecked();
    qryData->SetReadOnly(readOnly);
    for (TkvCustomDBGrid *g : {static_cast<TkvCustomDBGrid *>(grdData1), static_cast<TkvCustomDBGrid *>(grdData2)}) {
        if (readOnly) {
            g->SetOptions(g->Options() & ~(dgEditing | dgAlwaysShowEditor));
            g->SetEditorMode(false);
        } else {
            g->SetOptions(g->Options() | dgEditing | dgAlwaysShowEditor);
        }
    }
}

void TfraData::Open()
{
    TkvWaitCursor wait(Qt::BusyCursor);
    const TDataOwnerKind kind = OwnerKind();
    const bool dataOwner = kind == okTable || kind == okView || kind == okMView;
    if (dataOwner && FOwner) {
        if (auto *box = FOwner->findChild<QLineEdit *>(QStringLiteral("txtRecord"))) {
            const QString limit = box->text().trimmed();
            if (!limit.isEmpty()) {
                // The box goes into the statement: digits only.
                static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
                if (!digits.match(limit).hasMatch())
                    throw EkvDBError(QStringLiteral("件数には 0 以上の整数を指定して下さい。"));
                qryData->SetSQL(DataStatementBody(qryData->SQL()) + QStringLiteral("LIMIT ") + limit);
            }
        }
    }
    // The client encoding stays UTF-8: every text of the program is read as UTF-8. A statement
    // that the server refuses (a free condition in error) leaves the user's open transaction as
    // it was: the data of a definition window is read under a savepoint (the SQL window runs the
    // user's statement under its own).
    try {
        std::optional<TkvSavepoint> guard;
        if (dataOwner)
            guard.emplace(qryData->Connection());
        // The first rows' failure is told below, with the server's state of it.
        qryData->SetReadFailureText({});
        const auto explainLater = qScopeGuard([this] { explainUnheldValues(this); });
        qryData->Open();
        if (guard)
            guard->End();
    } catch (const EkvDBError &e) {
        showCutShort(); // a result that failed while its first rows came is none
        // A value the session's character set cannot hold fails the whole statement with the
        // server's words on bytes: the user is told the column and the row that hold it.
        if (!dataOwner || e.sqlState != QLatin1String("22P05") || !qryData->Connection())
            throw;
        const QString text = unheldValueText(qryData->Connection(), qryData->SQL());
        if (text.isEmpty())
            throw;
        throw EkvDBError(text, e.sqlState);
    } catch (...) {
        showCutShort(); // a result that failed while its first rows came is none
        throw;
    }
    qryDataAfterOpenClose();
    if (dataOwner) {
        const int listed = DataSelectListCount(qryData->SQL());
        if (VisibleGrid()->FieldCount() < listed)
            ShowMsg(QStringLiteral("表示できないデータ型を持つ列が存在するため、\n\r対象列は表示されません。"),
                    MB_ICONINFORMATION);
    }
}

bool TfraData::writable() const
{
    return qryData->Active() && !qryData->ReadOnly() && qryData->CanModify();
}

void TfraData::showCutShort()
{
    if (!qryData->Active() || !qryData->CutShort()) {
        lblCutShort->hide();
        return;
    }
    lblCutShort->setText(QStringLiteral("結果は読み込んだ %1 行までです。%2")
                             .arg(qryData->RecordCount())
                             .arg(qryData->CutShortReason()));
    lblCutShort->show();
}

void TfraData::qryDataAfterOpenClose()
{
    showCutShort();
    const bool open = qryData->Active();
    for (QAction *a : {btnCopy, btnFirst, btnPrev, btnNext, btnLast, mnuCopy, mnuSort, mnuCount, mnuSum,
                       mnuAverage, mnuMax, mnuMin})
        a->setEnabled(open);
    // A result the layer cannot write (no key, an expression of several tables) takes no inserts
    // or deletes either.
    const bool canWrite = writable();
    btnIns->setEnabled(canWrite);
    btnDel->setEnabled(canWrite);
    mnuIns->setEnabled(canWrite);
    mnuDel->setEnabled(canWrite);
    mnuPaste->setEnabled(canWrite);
    if (!open)
        return;
    applyColumnWidths();
    applyEditButtons();
    applyShowMode();
}

void TfraData::applyShowMode()
{
    // The record-per-column grid places every field by the display mode of the options; the
    // record-per-row grid keeps its own placing (numbers right).
    TDBGridRows &rows = grdData2->Rows();
    for (int i = 0; i < rows.Count() && i < qryData->FieldCount(); ++i)
        rows[i].SetAlignment(DataRowAlignment(Option.DataShowMode, qryData->Fields()[size_t(i)].typeOid));
}

void TfraData::applyColumnWidths()
{
    const int count = grdData1->FieldCount();
    if (count >= kWidthColumnLimit)
        return;
    const int cap = QFontMetrics(grdData1->font()).horizontalAdvance(QString(Option.DataColWidthV, QLatin1Char('A')));
    TDBGridColumns &cols = grdData1->Columns();
    const QString file = OwnerKind() == okTable ? ColumnWidthFile() : QString();
    if (!file.isEmpty()) {
        QDir().mkpath(KvTempDir());
        const TkvIniFile ini(file, GetTextEncoding());
        for (int i = cols.Count() - 1; i >= 0; --i) {
            TColumn c = cols[i];
            const int stored = ini.ReadString(kColWidthV, KvIniNameKey(c.TitleCaption()), QStringLiteral("0")).toInt();
            c.SetWidth(stored > 0 ? stored : qMin(c.Width(), cap));
        }
        const int h = ini.ReadString(kColWidthH, kAllColumns, QStringLiteral("0")).toInt();
        if (h > 0)
            grdData2->SetDefaultColWidth(h);
        return;
    }
    for (int i = cols.Count() - 1; i >= 0; --i)
        cols[i].SetWidth(qMin(cols[i].Width(), cap));
}

void TfraData::qryDataBeforeClose()
{
    if (!qryData->Active() || OwnerKind() != okTable || ColumnWidthFile().isEmpty())
        return;
    TDBGridColumns &cols = grdData1->Columns();
    if (cols.Count() >= kWidthColumnLimit)
        return;
    QDir().mkpath(KvTempDir());
    TkvIniFile ini(ColumnWidthFile(), GetTextEncoding());
    for (int i = 0; i < cols.Count(); ++i)
        ini.WriteString(kColWidthV, KvIniNameKey(cols[i].TitleCaption()), QString::number(cols[i].Width()));
    ini.WriteString(kColWidthH, kAllColumns, QString::number(grdData2->DefaultColWidth()));
    ini.UpdateFile();
}

void TfraData::applyEditButtons()
{
    // A binary value is written by its cell only where its dialog writes it. A column keeps its
    // look by its name from one statement to the next: a column of another type under the same
    // name is writable again.
    const TDataOwnerKind kind = OwnerKind();
    const bool binaryReadOnly = kind == okSQL || kind == okView || kind == okMView;
    for (TkvCustomDBGrid *g : {static_cast<TkvCustomDBGrid *>(grdData1), static_cast<TkvCustomDBGrid *>(grdData2)}) {
        TDBGridColumns &cols = g->FieldColumns();
        for (int i = 0; i < cols.Count() && i < qryData->FieldCount(); ++i) {
            const TDataCellEditor editor = DataCellEditor(qryData->Fields()[size_t(i)].typeOid);
            if (editor != deInPlace)
                cols[i].SetButtonStyle(cbsEllipsis);
            if (binaryReadOnly)
                cols[i].SetReadOnly(editor == deBinary);
        }
    }
}

QString TfraData::CellText(int Row, int Field) const
{
    if (Field < 0 || Field >= qryData->FieldCount())
        return QString();
    if (qryData->Fields()[size_t(Field)].isBinary()) {
        if (qryData->RowIsNull(Row, Field))
            return QString();
        // The server sends bytea as "\x" and the hexadecimal digits of its bytes.
        QString t = qryData->RowAsString(Row, Field);
        if (t.startsWith(QLatin1String("\\x")))
            return t.mid(2).toUpper();
        return t.toUpper();
    }
    return qryData->RowAsString(Row, Field);
}

// ---- commands -------------------------------------------------------------------------------

void TfraData::btnUpdateClick()
{
    if (!qryData->Active())
        return;
    Prepare();
    Open();
    if (btnUpdate->isChecked() && !qryData->CanModify()) {
        ShowMsg(kDataReadOnlyText, MB_ICONWARNING);
        btnUpdate->setChecked(false);
        qryData->SetReadOnly(true);
        qryDataAfterOpenClose();
    }
}

void TfraData::btnGridTypeClick()
{
    FGridType = !FGridType;
    FStack->setCurrentWidget(FGridType ? static_cast<QWidget *>(grdData1) : static_cast<QWidget *>(grdData2));
}

void TfraData::moveTo(void (TkvQuery::*Move)())
{
    if (!qryData->Active())
        return;
    // The navigator's buttons take no focus: the text typed into the grid's editor goes to its
    // field before the record is left, or it would be lost.
    VisibleGrid()->UpdateData();
    VisibleGrid()->Bookmarks().Clear();
    // A new record left without a value is dropped, as the grids drop it.
    if (qryData->State() == dsInsert && !qryData->Modified())
        qryData->Cancel();
    // Leaving an edited record posts it under the commit rule of row changes.
    TkvAutoCommitScope autoCommit(qryData);
    (qryData->*Move)();
}

void TfraData::btnFirstClick() { moveTo(&TkvQuery::First); }
void TfraData::btnPrevClick() { moveTo(&TkvQuery::Prior); }
void TfraData::btnNextClick() { moveTo(&TkvQuery::Next); }
void TfraData::btnLastClick() { moveTo(&TkvQuery::Last); }

void TfraData::btnInsClick()
{
    if (!qryData->Active())
        return;
    VisibleGrid()->UpdateData();
    VisibleGrid()->Bookmarks().Clear();
    TkvAutoCommitScope autoCommit(qryData);
    qryData->Insert();
}

void TfraData::btnDelClick()
{
    if (!qryData->Active())
        return;
    if (ShowMsg(kDataDeleteText, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TBookmarkList &selected = VisibleGrid()->Bookmarks();
    if (selected.Count() > 0) {
        // A delete that stops at a record (its report says how far it came) leaves the records
        // deleted before it deleted: the grid is read again either way and shows what the table
        // holds, then the report is shown.
        std::exception_ptr failure;
        {
            TkvWaitCursor wait(Qt::BusyCursor);
            qryData->DisableControls();
            struct Resume {
                TkvQuery *q;
                ~Resume() { q->EnableControls(); }
            } resume{qryData};
            TkvAutoCommitScope autoCommit(qryData);
            try {
                selected.Delete(); // last to first, in record order
            } catch (const EkvDeleteError &) {
                failure = std::current_exception();
            }
        }
        // The same statement again (sort clause and row limit included).
        try {
            qryDataBeforeClose();
            qryData->Close();
            {
                TkvSavepoint guard(qryData->Connection());
                qryData->Open();
                guard.End();
            }
            qryDataAfterOpenClose();
        } catch (const EkvDBError &) {
            if (!failure)
                throw;
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    TkvAutoCommitScope autoCommit(qryData);
    qryData->Delete();
}

void TfraData::mnuCopyClick()
{
    if (qryData->Active())
        VisibleGrid()->CopyToClipboard();
}

void TfraData::mnuPasteClick()
{
    if (!qryData->Active())
        return;
    TkvCustomDBGrid *g = VisibleGrid();
    g->SetEditorMode(true);
    g->InplaceEditor()->PasteFromClipboard();
}

void TfraData::showColumnPopup(TkvCustomDBGrid *Grid, int Field, const QPoint &GlobalPos)
{
    if (!btnUpdate->isVisible() && !tolLeft->isHidden())
        return;
    FSelectedField = Field >= 0 ? Field : 0;
    Q_UNUSED(Grid);
    popColumn->popup(GlobalPos);
}

void TfraData::showRecordPopup(const QPoint &GlobalPos)
{
    popRecord->popup(GlobalPos);
}

void TfraData::mnuSortClick()
{
    SortByField(FSelectedField);
}

void TfraData::SortByField(int Field)
{
    if (!qryData->Active() || Field < 0)
        return;
    // The column's place in the select list: a column the user dragged elsewhere in the grid
    // still sorts by its own field.
    const int data = VisibleGrid()->DataField(Field);
    if (data < 0)
        return;
    const QString pos = QString::number(data + 1);
    if (pos == FSort) {
        FDesc = !FDesc;
    } else {
        FSort = pos;
        FDesc = false;
    }
    const QList<TkvParam> params = qryData->Params();
    Prepare();
    qryData->Params() = params;
    Open();
}

QString TfraData::ShowAggregate(TDataAggregate Kind)
{
    const int data = qryData->Active() ? VisibleGrid()->DataField(FSelectedField) : -1;
    if (data < 0 || data >= qryData->FieldCount())
        return QString();
    static const char *const funcs[] = {"pg_catalog.count", "pg_catalog.sum", "pg_catalog.avg", "pg_catalog.max", "pg_catalog.min"};
    static const char *const names[] = {"列の件数 = ", "列の合計 = ", "列の平均 = ", "列の最大 = ", "列の最小 = "};
    const QString field = qryData->Fields()[size_t(data)].name;
    TkvQuery q;
    q.SetConnection(qryData->Connection());
    q.SetParamCreate(false);
    q.SetReadOnly(true);
    // Over the frame's own statement, under the path that statement runs under.
    q.SetUserText(qryData->UserText());
    q.SetSQL(QStringLiteral("SELECT %1(%2) FROM (%3) TBL")
                 .arg(QLatin1String(funcs[Kind]), KvQuoteName(field), DataStatementBody(FSQL.trimmed())));
    try {
        TkvSavepoint guard(q.Connection());
        q.Open();
        guard.End();
    } catch (const EkvDBError &) {
        ShowMsg(kDataAggregateError, MB_ICONWARNING);
        return kDataAggregateError;
    }
    if (q.IsEmpty() || q.IsNull(0)) {
        ShowMsg(kDataNoRecords, MB_ICONWARNING);
        return kDataNoRecords;
    }
    const QString text = QLatin1Char('"') + field + QLatin1Char('"') + QString::fromUtf8(names[Kind]) + q.AsString(0);
    ShowMsg(text, MB_OK);
    return text;
}

// ---- cell editors ---------------------------------------------------------------------------

void TfraData::EditCell()
{
    if (!qryData->Active())
        return;
    // The grid's current column may show another field than its place says (a dragged column).
    const int field = VisibleGrid()->DataField(VisibleGrid()->SelectedIndex());
    if (field < 0 || field >= qryData->FieldCount())
        return;
    switch (DataCellEditor(qryData->Fields()[size_t(field)].typeOid)) {
    case deText:
        EditTextCell();
        break;
    case deDate:
        EditDateCell();
        break;
    case deBinary:
        EditLobCell();
        break;
    case deInPlace:
        break;
    }
}

void TfraData::EditTextCell()
{
    TkvCustomDBGrid *g = VisibleGrid();
    const int column = g->SelectedIndex();
    const int field = g->DataField(column);
    if (field < 0 || field >= qryData->FieldCount())
        return;
    // What the grid's in-place editor holds is written first (the record stays the current
    // one: a new record the editor's dialog fills is not dropped).
    g->UpdateData();
    const bool readOnly = !btnUpdate->isChecked() || OwnerKind() == okMView || !writable()
                          || g->FieldColumns()[column].ReadOnly();
    QString text = qryData->IsNull(field) ? QString() : qryData->AsString(field);
    const QString before = text;
    const bool ok = TfrmMemo::ShowWindow(text, readOnly) == mrOk;
    // The editor gives its lines back joined with CR LF: a value written with LF alone keeps
    // its line ends, and a text whose lines are unchanged is not rewritten, whatever mix of
    // line ends it holds.
    const auto lines = [](QString t) { return t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n'); };
    if (!before.contains(QLatin1String("\r\n")))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (ok && !readOnly && lines(text) != lines(before)) {
        editRecord();
        qryData->SetValue(field, text);
    }
    g->setFocus();
}

void TfraData::EditDateCell()
{
    if (!btnUpdate->isChecked() || OwnerKind() == okMView || !writable())
        return;
    TkvCustomDBGrid *g = VisibleGrid();
    const int column = g->SelectedIndex();
    const int field = g->DataField(column);
    if (field < 0 || field >= qryData->FieldCount())
        return;
    const unsigned oid = qryData->Fields()[size_t(field)].typeOid;
    // Text typed into the cell and not yet written is what the picker starts on, read as the cell
    // reads it: it is written first, so Escape in the calendar gives it back. Text that reads as
    // no date stays in the cell's editor, and the picker starts on the value stored.
    if (g->EditorTextPending()) {
        const QString typed = g->InplaceEditor()->text();
        const QString current = qryData->IsNull(field) ? QString() : qryData->AsString(field);
        if (typed.isEmpty()
            || !KvDateTimeFromDisplayText(typed, oid, Option.DateFormat, Option.TimeFormat, current).isEmpty())
            g->UpdateData();
    }
    const QString cell = qryData->AsString(field).trimmed();
    // The picker changes the date and the time to the second; the rest of the value (the fraction
    // of a second, the zone, the era: it shows the year's number) is written back as it was. A
    // value it cannot hold is left to the cell's own editor.
    TKvDateTimeParts kept;
    if (!cell.isEmpty() && (!KvReadServerDateTime(cell, oid, kept) || kept.Year < 100 || kept.Year > 9999))
        return;
    // On a data set without records the picker stands where the first record will be: its
    // first change begins that record.
    const QRect r = g->CellRect(g->CurrentRecord(), column);
    if (!r.isValid())
        return;
    QString format = Option.DateFormat;
    if (KvDateTimeHasTime(oid))
        format += QLatin1Char(' ') + Option.TimeFormat;
    FDateField = -1; // no writes while the picker is set up
    dtpInputDate->setDisplayFormat(KvQtDateTimeFormat(format));
    const QDateTime start = cell.isEmpty() ? QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC)
                                           : QDateTime(QDate(kept.Year, kept.Month, kept.Day),
                                                       QTime(std::min(kept.Hour, 23), kept.Minute, std::min(kept.Second, 59)), Qt::UTC);
    dtpInputDate->setDateTime(start);
    const QPoint topLeft = g->viewport()->mapTo(this, r.topLeft());
    dtpInputDate->setGeometry(topLeft.x(), topLeft.y() + 1, r.width() + 1, r.height() + 2);
    dtpInputDate->show();
    dtpInputDate->raise();
    dtpInputDate->setFocus();
    FDateField = field;
    // The calendar drops down at once, as F4 drops it.
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(dtpInputDate, &f4);
}

void TfraData::editRecord()
{
    // On a data set without records, entering edit state begins one.
    if (qryData->State() != dsBrowse)
        return;
    if (qryData->IsEmpty())
        qryData->Append();
    else
        qryData->Edit();
}

void TfraData::dtpInputDateChange()
{
    if (FDateField < 0 || !qryData->Active())
        return;
    const unsigned oid = qryData->Fields()[size_t(FDateField)].typeOid;
    // What the picker does not show is taken from the value as it stands: every write keeps it.
    TKvDateTimeParts parts;
    if (qryData->IsNull(FDateField) || !KvReadServerDateTime(qryData->AsString(FDateField).trimmed(), oid, parts))
        parts = TKvDateTimeParts();
    const QDateTime picked = dtpInputDate->dateTime();
    parts.Year = picked.date().year();
    parts.Month = picked.date().month();
    parts.Day = picked.date().day();
    parts.Hour = picked.time().hour();
    parts.Minute = picked.time().minute();
    parts.Second = picked.time().second();
    const QString text = KvServerDateTimeText(parts, oid);
    if (!qryData->IsNull(FDateField) && qryData->AsString(FDateField).trimmed() == text)
        return;
    editRecord();
    qryData->SetValue(FDateField, text);
    FDateBefore.Written = true;
}

void TfraData::EditLobCell()
{
    TkvCustomDBGrid *g = VisibleGrid();
    const int column = g->SelectedIndex();
    const int field = g->DataField(column);
    if (field < 0 || field >= qryData->FieldCount())
        return;
    // The digits typed into the cell and not yet written are written first: the dialog starts on
    // them, and what it writes is not overwritten by them afterwards.
    g->UpdateData();
    const TDataOwnerKind kind = OwnerKind();
    const bool readOnly = kind == okSQL || kind == okView || kind == okMView || !btnUpdate->isChecked()
                          || !writable() || g->FieldColumns()[column].ReadOnly();
    TLobValue value;
    value.Null = qryData->IsNull(field);
    value.Data = qryData->AsBytes(field);
    if (!TfrmLob::ShowWindow(FOwner ? FOwner.data() : this, qryData->Fields()[size_t(field)].name, value, readOnly))
        return;
    TkvAutoCommitScope autoCommit(qryData);
    editRecord();
    if (value.Null)
        qryData->SetValue(field, QVariant());
    else
        qryData->SetValue(field, value.Data);
}
