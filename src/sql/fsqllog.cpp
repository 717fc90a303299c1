/*
 * Keeps a history of SQL texts and shows it in a modal dialog. SQLHistoryList holds bare file
 * names, with new ones inserted at the front; each names a text file in the KvTempDir() folder,
 * and the list itself is written there as an index. Row i of the dialog has to stand for
 * SQLHistoryList[i], since preview, search, move and delete use the row number as the index.
 * ShowWindow loads the rows, runs the dialog and returns the chosen index or -1, which done()
 * settles however the dialog is closed.
 */
#include "fsqllog.h"

#include "kvstdctl.h"

#include "kvsub_layout.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kIndexName = QStringLiteral("SQLLOG.IDX");
const QString kGuiSQLLogKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\GUI\\SQLLOG");
const QString MsgAccessFailed = QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。");
const QString MsgMoveOne = QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。");
constexpr int HitRole = Qt::UserRole + 1;

QPointer<TfrmSQLLog> GCurrent;

QString entryName(int n)
{
    return QStringLiteral("SQLLOG") + QString::number(n) + QStringLiteral(".SQL");
}

// The history folder, made owner-only when the history creates it.
bool ensureFolder()
{
    const QString dir = KvTempDir();
    if (QFileInfo(dir).isDir())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

bool writePrivate(const QString &FileName, const QString &Text)
{
    return KvWritePrivateTextFile(FileName, Text, GetTextEncoding(), true);
}

// The last line also ends in CR LF, which is why ItemText drops one empty piece after splitting.
// No lines give an empty text.
QString crlfLines(const QStringList &Lines)
{
    QString text;
    for (const QString &l : Lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

bool containsName(const QStringList &List, const QString &Name)
{
    for (const QString &s : List)
        if (s.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// An index outside the list gives an empty name, which the callers test before reading. The entry
// is appended directly to KvTempDir(), whose text therefore has to end in a separator.
QString SQLHistoryFileName(int Index)
{
    if (Index < 0 || Index >= SQLHistoryList.size())
        return QString();
    return KvTempDir() + SQLHistoryList.at(Index);
}

bool WriteSQLHistoryIndex()
{
    return ensureFolder() && writePrivate(KvTempDir() + kIndexName, crlfLines(SQLHistoryList));
}

bool AddSQLHistory(const QStringList &Lines)
{
    const int buf = Option.SQLBuf;
    // A buffer size of zero or less turns the history off; false comes back without a message.
    if (buf <= 0)
        return false;
    // The oldest name makes room for the new entry. After the buffer was lowered every number
    // from 1 to SQLBuf may still be held by older names: those oldest ones go too, so the new
    // entry is always kept (the user asked for the shorter history, not for losing this run).
    auto freeNumber = [&]() -> int {
        for (int n = 1; n <= buf; ++n)
            if (!containsName(SQLHistoryList, entryName(n)))
                return n;
        return 0;
    };
    if (SQLHistoryList.size() >= buf)
        SQLHistoryList.removeLast();
    // Example with buf 2 and the numbers 3, 2, 1, 5, 4 in the list: 4 was removed above, 1 and 2
    // are still held, so 5 and then 1 go, and number 1 is free. The loop ends with n above 0,
    // because an empty list leaves number 1 free.
    int n = freeNumber();
    while (n == 0 && !SQLHistoryList.isEmpty()) {
        SQLHistoryList.removeLast();
        n = freeNumber();
    }
    const QString name = entryName(n);
    bool ok = ensureFolder();
    if (ok) {
        // The index is a copy of the list, so the name goes in before the index is written. The
        // entry's text is written first; if that fails, the index file is left as it was.
        SQLHistoryList.insert(0, name);
        ok = writePrivate(KvTempDir() + name, crlfLines(Lines)) && WriteSQLHistoryIndex();
    }
    if (!ok) // the folder is named: it is the one to look at
        ShowMsg(MsgAccessFailed + QStringLiteral("\r\n") + QDir::toNativeSeparators(KvTempDir()), MB_ICONERROR);
    return ok;
}

// Text is empty after a failure, so a caller may show it without looking at the result, as
// lstSQLClick does.
bool ReadSQLHistory(int Index, QString &Text)
{
    Text.clear();
    const QString file = SQLHistoryFileName(Index);
    if (file.isEmpty())
        return false;
    if (!KvReadTextFile(file, Text, GetTextEncoding())) {
        Text.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The dialog

namespace {
// Item text drawn 2 pixels right of and below the item's corner; hits in blue.
class TSQLLogDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // With the text removed, the style draws the item's background and selection only; the
        // text follows below at its own offset.
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        QColor color = (o.state & QStyle::State_Selected) ? o.palette.color(QPalette::HighlightedText)
                                                           : o.palette.color(QPalette::Text);
        if (index.data(HitRole).toInt() == 1)
            color = Qt::blue;
        p->save();
        p->setPen(color);
        p->drawText(o.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        p->restore();
    }
};
} // namespace

TfrmSQLLog::TfrmSQLLog(QWidget *AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("SQL 一覧"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (AOwner)
        setWindowIcon(AOwner->windowIcon());
    resize(532, 446);

    tolCmd = new QToolBar(this);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto button = [this](const QString &caption, const QString &hint) {
        auto *b = new QToolButton(tolCmd);
        b->setText(caption);
        b->setToolTip(hint);
        b->setMinimumWidth(78);
        tolCmd->addWidget(b);
        return b;
    };
    btnSelect = button(QStringLiteral("選択(&S)"), QString());
    btnExit = button(QStringLiteral("終了(&X)"), QString());
    tolCmd->addSeparator();
    btnUp = button(QStringLiteral("▲"), QStringLiteral("上に移動"));
    btnDown = button(QStringLiteral("▼"), QStringLiteral("下に移動"));
    btnDel = button(QStringLiteral("×"), QStringLiteral("削除"));
    for (QToolButton *b : {btnUp, btnDown, btnDel})
        b->setMinimumWidth(0);
    tolCmd->addSeparator();
    btnFind = button(QStringLiteral("検索"), QStringLiteral("検索"));
    btnFind->setMinimumWidth(0);
    txtFind = new QLineEdit(tolCmd);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    tolCmd->addWidget(txtFind);

    auto *spl1 = new QSplitter(Qt::Vertical, this);
    lstSQL = new QListWidget(spl1);
    lstSQL->setObjectName(QStringLiteral("lstSQL"));
    lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSQL->setItemDelegate(new TSQLLogDelegate(lstSQL));
    lstSQL->installEventFilter(this);
    txtSQL = new TkvMemo(spl1);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->ApplyEditorOption(EditorOption, ReserveWordList);
    txtSQL->setReadOnly(true);
    spl1->setStretchFactor(0, 1);
    spl1->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tolCmd);
    layout->addWidget(spl1, 1);

    // The search box keeps what is typed when names are written as typed (UserUpperName on) and
    // folds it to lower case otherwise.
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!Option.UseLowerName && t != t.toLower()) {
            // setText does not emit textEdited, so this does not call itself again. It does move
            // the cursor to the end, hence the saved position.
            const int pos = txtFind->cursorPosition();
            txtFind->setText(t.toLower());
            txtFind->setCursorPosition(pos);
        }
    });
    KvSetSearchBox(txtFind, [this] { btnFindClick(); });
    // Both signals are needed: a click on the row that is already current changes no row, and
    // moving by keyboard gives no click.
    connect(lstSQL, &QListWidget::itemClicked, this, [this] { lstSQLClick(); });
    connect(lstSQL, &QListWidget::currentRowChanged, this, [this] { lstSQLClick(); });
    connect(lstSQL, &QListWidget::itemDoubleClicked, this, [this] { btnSelectClick(); });
    connect(btnSelect, &QToolButton::clicked, this, &TfrmSQLLog::btnSelectClick);
    connect(btnExit, &QToolButton::clicked, this, &TfrmSQLLog::btnExitClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmSQLLog::btnDelClick);
    connect(btnUp, &QToolButton::clicked, this, &TfrmSQLLog::btnUpClick);
    connect(btnDown, &QToolButton::clicked, this, &TfrmSQLLog::btnDownClick);
    connect(btnFind, &QToolButton::clicked, this, &TfrmSQLLog::btnFindClick);
}

TfrmSQLLog::~TfrmSQLLog() = default;

TfrmSQLLog *TfrmSQLLog::Current()
{
    return GCurrent;
}

QString TfrmSQLLog::ItemText(int Index)
{
    const QString file = SQLHistoryFileName(Index);
    QString text;
    if (file.isEmpty() || !KvReadTextFile(file, text, GetTextEncoding()))
        return QString();
    const QDateTime time = QFileInfo(file).lastModified();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return time.toString(Option.DateFormat + QStringLiteral(" HH:mm:ss")) + QStringLiteral("    ")
           + lines.mid(0, 5).join(QLatin1Char(' '));
}

void TfrmSQLLog::LoadItems()
{
    lstSQL->clear();
    for (int i = 0; i < SQLHistoryList.size(); ++i) {
        // An entry whose file cannot be read still gets a row, with empty text; leaving it out
        // would shift the later rows against SQLHistoryList.
        auto *item = new QListWidgetItem(ItemText(i), lstSQL);
        item->setData(HitRole, 0);
    }
}

bool TfrmSQLLog::IsHit(int Index) const
{
    const QListWidgetItem *item = lstSQL->item(Index);
    return item && item->data(HitRole).toInt() == 1;
}

int TfrmSQLLog::ShowWindow(QWidget *AOwner)
{
    auto *w = new TfrmSQLLog(AOwner);
    QPointer<TfrmSQLLog> guard(w);
    int result = -1;
    try {
        if (AOwner) {
            const QPoint p = AOwner->mapToGlobal(QPoint(0, 0));
            w->move(p.x() + w->style()->pixelMetric(QStyle::PM_TitleBarHeight), p.y());
        }
        {
            TkvWaitCursor wait;
            w->LoadItems();
        }
        w->LoadWindowSettings();
        GCurrent = w;
        w->exec();
        result = w->FResult;
    } catch (...) {
        // An exception, for instance while the rows are loaded, still saves the window size and
        // deletes the dialog before it goes on to the caller. guard is null if the dialog is
        // already gone, so it is not deleted twice.
        if (guard) {
            guard->SaveWindowSettings();
            delete guard.data();
        }
        throw;
    }
    if (guard) {
        guard->SaveWindowSettings();
        delete guard.data();
    }
    return result;
}

void TfrmSQLLog::lstSQLClick()
{
    const int i = lstSQL->currentRow();
    QString text;
    if (i >= 0)
        ReadSQLHistory(i, text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtSQL->setText(text);
    txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSQL->setCursorPosition(0, 0);
}

void TfrmSQLLog::btnSelectClick()
{
    // Set before accept(), because accept() runs done(), which reads the flag. Without a current
    // row the dialog stays open and the flag is taken back, so a later Escape still counts as no
    // choice.
    FIsSelect = true;
    if (lstSQL->currentRow() >= 0)
        accept();
    else
        FIsSelect = false;
}

void TfrmSQLLog::btnExitClick()
{
    lstSQL->setCurrentRow(-1);
    FIsSelect = true; // closed by our own button: -1 is already the answer
    reject();
}

// accept(), reject() and the close box all end here. The result is the current row: choosing
// leaves it in place, while the other ways have it set to -1 first.
void TfrmSQLLog::done(int r)
{
    if (!FIsSelect) {
        // Closed some other way (close box, Escape): no choice.
        lstSQL->setCurrentRow(-1);
        lstSQL->clear();
    }
    FResult = lstSQL->currentRow();
    FIsSelect = false;
    GCurrent = nullptr;
    QDialog::done(r);
}

void TfrmSQLLog::btnDelClick()
{
    // Runs from the bottom up, so that removals do not shift rows still to be looked at: with rows
    // 1 and 3 selected, 3 goes first and 1 is still row 1.
    for (int i = lstSQL->count() - 1; i >= 0; --i) {
        if (!lstSQL->item(i)->isSelected())
            continue;
        delete lstSQL->takeItem(i);
        if (i < SQLHistoryList.size())
            SQLHistoryList.removeAt(i);
    }
}

// Delta is -1 or 1. Swapping the names matches taking out and inserting the row only for
// neighbours; with a step of 2 the row between would no longer stand beside its own name.
void TfrmSQLLog::moveSelected(int Delta)
{
    const QList<QListWidgetItem *> sel = lstSQL->selectedItems();
    if (sel.size() > 1) {
        ShowMsg(MsgMoveOne, MB_ICONWARNING);
        return;
    }
    if (sel.size() != 1)
        return;
    const int i = lstSQL->row(sel.first());
    const int j = i + Delta;
    if (j < 0 || j >= lstSQL->count() || j >= SQLHistoryList.size())
        return;
    SQLHistoryList.swapItemsAt(i, j);
    QListWidgetItem *item = lstSQL->takeItem(i);
    lstSQL->insertItem(j, item);
    // Taking the item out can make a neighbour current and selected, so the selection is set anew
    // to leave just the moved row for the next step.
    lstSQL->clearSelection();
    lstSQL->setCurrentItem(item);
    item->setSelected(true);
}

void TfrmSQLLog::btnUpClick()
{
    moveSelected(-1);
}

void TfrmSQLLog::btnDownClick()
{
    moveSelected(1);
}

void TfrmSQLLog::btnFindClick()
{
    const QString find = txtFind->text();
    // A search text of blanks alone leaves the earlier marks as they are; any other text is used
    // with its blanks.
    if (find.trimmed().isEmpty())
        return;
    TkvWaitCursor wait;
    const QString upper = find.toUpper();
    // Searches the whole stored text, ignoring case, and not just the five lines in the caption,
    // so the words found may not be visible in a marked row.
    for (int i = 0; i < lstSQL->count(); ++i) {
        QString text;
        if (!ReadSQLHistory(i, text))
            continue; // an unreadable file keeps its mark
        lstSQL->item(i)->setData(HitRole, text.toUpper().contains(upper) ? 1 : 0);
    }
    lstSQL->viewport()->update();
}

// Handles keys of the list alone, so Enter and Delete typed in the search box keep their usual
// use. Returning true keeps the key from the list's own handling.
bool TfrmSQLLog::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == lstSQL && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            btnSelectClick();
            return true;
        }
        if (k->key() == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, e);
}

void TfrmSQLLog::LoadWindowSettings()
{
    // Without a settings store the dialog keeps the size given in the constructor.
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiSQLLogKey, true))
        return;
    KvReadWindowSize(this);
    SettingsRegistry->CloseKey();
}

void TfrmSQLLog::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kGuiSQLLogKey, true))
        return;
    KvWriteWindowSize(this);
    SettingsRegistry->CloseKey();
}
