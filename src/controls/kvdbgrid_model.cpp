// Shared parts of the data grids: text routines, the auto-commit scope, the model over the dataset
// and the list of selected records.
#include "kvdbgrid.h"

#include "kvsub_guard.h"
#include "kvsub_options.h"

#include <algorithm>

const QString kDeleteRecordText = QStringLiteral("レコードを削除しますか？");
const QString kDeleteSelectedText = QStringLiteral("選択されたレコードをすべて削除してよいですか？");

// ---------------------------------------------------------------------------------------------
// Text routines

QString BlobHexText(const QString &text, int count)
{
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // QString keeps UTF-16 in host order; the text is defined on little-endian bytes.
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    if (count >= 0 && count < bytes.size())
        bytes.truncate(count);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString GridClipboardValue(const QString &value)
{
    if (!value.contains(QLatin1Char('\t')) && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('"')))
        return value;
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QList<QStringList> ParseGridClipboard(const QString &text)
{
    QList<QStringList> records;
    QStringList values;
    QString value;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool atValueStart = true;
    while (i < n) {
        const QChar c = text.at(i);
        if (atValueStart && c == QLatin1Char('"')) {
            // Quoted value: up to the closing quote, a doubled quote standing for one.
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            atValueStart = false;
            continue;
        }
        atValueStart = false;
        if (c == QLatin1Char('\t')) {
            values << value;
            value.clear();
            atValueStart = true;
        } else if (c == QLatin1Char('\n')) {
            if (value.endsWith(QLatin1Char('\r')))
                value.chop(1);
            values << value;
            value.clear();
            records << values;
            values.clear();
            atValueStart = true;
        } else {
            value += c;
        }
        ++i;
    }
    return records;
}

namespace {
int g_autoCommitDepth = 0;
bool g_autoCommitBefore = true;
}

TkvAutoCommitScope::TkvAutoCommitScope(TkvQuery *query)
{
    if (query && query->Connection()) {
        FConnection = query->Connection();
        if (g_autoCommitDepth++ == 0) {
            g_autoCommitBefore = FConnection->AutoCommit();
            FConnection->SetAutoCommit(Option.UpdateToCommit);
        }
    }
}

TkvAutoCommitScope::~TkvAutoCommitScope()
{
    if (!FConnection)
        return;
    // The switch goes back to what it was, so a later change outside the scope commits (or
    // does not) just as it would have before.
    if (--g_autoCommitDepth == 0)
        FConnection->SetAutoCommit(g_autoCommitBefore);
}

namespace {
QString pasteErrorText(const EkvDBError &cause, int failedLine, int written)
{
    QString s = cause.text();
    if (!s.endsWith(QLatin1Char('\n')))
        s += QStringLiteral("\r\n");
    s += QStringLiteral("貼り付けは %1 行目で中断しました。").arg(failedLine);
    if (written > 0)
        s += written == 1 ? QStringLiteral("1 行目は書き込まれています。")
                          : QStringLiteral("1 行目から %1 行目までは書き込まれています。").arg(written);
    else
        s += QStringLiteral("書き込まれた行はありません。");
    return s;
}
} // namespace

EkvPasteError::EkvPasteError(const EkvDBError &cause, int failedLine_, int written_)
    : EkvDBError(cause), failedLine(failedLine_), written(written_)
{
    message = pasteErrorText(cause, failedLine_, written_);
    fullText.clear();
}

EkvDeleteError::EkvDeleteError(const EkvDBError &cause, int selected_, int deleted_, int notTried_, int failedRecord_,
                               const QString &failedKey_, bool uncommitted)
    : EkvDBError(cause), selected(selected_), deleted(deleted_), notTried(notTried_), failedRecord(failedRecord_),
      failedKey(failedKey_)
{
    QString s = cause.text();
    if (!s.endsWith(QLatin1Char('\n')))
        s += QStringLiteral("\r\n");
    s += deleted > 0 ? QStringLiteral("選択された %1 件のレコードのうち %2 件を削除しました。").arg(selected).arg(deleted)
                     : QStringLiteral("選択された %1 件のレコードは 1 件も削除されていません。").arg(selected);
    // Key values are the user's data: they are joined in, never put through arg().
    const QString which = QString::number(failedRecord) + QStringLiteral(" 件目のレコード")
        + (failedKey.isEmpty() ? QString() : QStringLiteral(" (") + failedKey + QLatin1Char(')'));
    s += notTried > 0 ? which + QStringLiteral(" を削除できなかったため、残りの %1 件は削除していません。").arg(notTried)
                      : which + QStringLiteral(" は削除できませんでした。");
    if (deleted > 0 && uncommitted)
        s += QStringLiteral("削除したレコードはまだコミットされていません。");
    message = s;
    fullText.clear();
}

// ---------------------------------------------------------------------------------------------
// Model

TkvDBGridModel::TkvDBGridModel(TkvQuery *query, bool transposed, QObject *parent)
    : QAbstractTableModel(parent), FQuery(query), FTransposed(transposed)
{
    if (query) {
        connect(query, &TkvQuery::dataSetChanged, this, &TkvDBGridModel::reset);
        connect(query, &TkvQuery::rowsFetched, this, &TkvDBGridModel::onFetched);
        connect(query, &TkvQuery::rowInserted, this, &TkvDBGridModel::onInserted);
        connect(query, &TkvQuery::rowDeleted, this, &TkvDBGridModel::onDeleted);
        connect(query, &TkvQuery::recordChanged, this, &TkvDBGridModel::onChanged);
    }
    reset();
}

void TkvDBGridModel::SetDeferred(bool on)
{
    if (on == FDeferred)
        return;
    FDeferred = on;
    if (on || !FBehind)
        return;
    FBehind = false;
    const int have = FQuery && FQuery->Active() ? FQuery->RecordCount() : 0;
    if (have > FRecords)
        onFetched(FRecords, have - FRecords);
    else if (have != FRecords)
        reset();
}

void TkvDBGridModel::reset()
{
    FBehind = false;
    beginResetModel();
    FRecords = FQuery && FQuery->Active() ? FQuery->RecordCount() : 0;
    buildMap();
    endResetModel();
}

void TkvDBGridModel::buildMap()
{
    const bool active = FQuery && FQuery->Active();
    if (Customized()) {
        // Stored columns stay as they are and find their fields by name.
        FMap.assign(FLooks.size(), -1);
        if (active)
            for (size_t c = 0; c < FLooks.size(); ++c)
                for (int f = 0; f < FQuery->FieldCount(); ++f)
                    if (FQuery->Fields()[size_t(f)].name == FLooks[c].fieldName) {
                        FMap[c] = f;
                        break;
                    }
        FFields = int(FLooks.size());
        return;
    }
    // Default columns follow the data set's fields in their order; a column that already showed a
    // field keeps its look, also across a close and open (a sort runs the statement again).
    if (!active) {
        FMap.clear();
        FFields = 0;
        return;
    }
    std::vector<FieldLook> looks;
    const int n = active ? FQuery->FieldCount() : 0;
    looks.reserve(size_t(n));
    std::vector<bool> used(FLooks.size(), false);
    for (int f = 0; f < n; ++f) {
        const QString &name = FQuery->Fields()[size_t(f)].name;
        FieldLook look;
        for (size_t c = 0; c < FLooks.size(); ++c)
            if (!used[c] && FLooks[c].fieldName == name) {
                look = FLooks[c];
                used[c] = true;
                break;
            }
        look.fieldName = name;
        looks.push_back(look);
    }
    FLooks = std::move(looks);
    FMap.resize(size_t(n));
    for (int f = 0; f < n; ++f)
        FMap[size_t(f)] = f;
    FFields = n;
}

void TkvDBGridModel::RebuildColumns()
{
    beginResetModel();
    FLooks.clear();
    FMap.clear();
    if (FQuery && FQuery->Active())
        for (const TkvField &f : FQuery->Fields()) {
            FieldLook look;
            look.fieldName = f.name;
            look.stored = true;
            FLooks.push_back(look);
        }
    buildMap();
    endResetModel();
}

void TkvDBGridModel::Remap()
{
    beginResetModel();
    buildMap();
    endResetModel();
}

void TkvDBGridModel::DefaultColumns()
{
    beginResetModel();
    FLooks.clear();
    buildMap();
    endResetModel();
}

void TkvDBGridModel::MoveColumn(int from, int to)
{
    const int n = int(FLooks.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    beginResetModel();
    auto rotate = [&](auto &v) {
        if (from < to)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    rotate(FLooks);
    rotate(FMap);
    endResetModel();
}

void TkvDBGridModel::onFetched(int first, int count)
{
    // The rows are already in the dataset; the views learn of them now, or when shown again.
    if (FDeferred && count > 0 && first >= FRecords) {
        FBehind = true;
        return;
    }
    if (count <= 0 || first != FRecords) {
        reset();
        return;
    }
    if (FTransposed)
        beginInsertColumns(QModelIndex(), first, first + count - 1);
    else
        beginInsertRows(QModelIndex(), first, first + count - 1);
    FRecords += count;
    if (FTransposed)
        endInsertColumns();
    else
        endInsertRows();
}

void TkvDBGridModel::onInserted(int row)
{
    if (FBehind) {
        reset(); // the rows known to the views are not the dataset's first ones any more
        return;
    }
    if (FTransposed)
        beginInsertColumns(QModelIndex(), row, row);
    else
        beginInsertRows(QModelIndex(), row, row);
    ++FRecords;
    if (FTransposed)
        endInsertColumns();
    else
        endInsertRows();
}

void TkvDBGridModel::onDeleted(int row)
{
    if (FBehind) {
        reset();
        return;
    }
    if (row < 0 || row >= FRecords) {
        reset();
        return;
    }
    if (FTransposed)
        beginRemoveColumns(QModelIndex(), row, row);
    else
        beginRemoveRows(QModelIndex(), row, row);
    --FRecords;
    if (FTransposed)
        endRemoveColumns();
    else
        endRemoveRows();
}

void TkvDBGridModel::onChanged(int row)
{
    if (row < 0 || row >= FRecords || FFields == 0)
        return;
    if (FTransposed)
        Q_EMIT dataChanged(index(0, row), index(FFields - 1, row));
    else
        Q_EMIT dataChanged(index(row, 0), index(row, FFields - 1));
}

int TkvDBGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return FTransposed ? FFields : FRecords;
}

int TkvDBGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return FTransposed ? FRecords : FFields;
}

QString TkvDBGridModel::DisplayText(int record, int field) const
{
    const int f = DataField(field);
    if (!FQuery || !FQuery->Active() || f < 0 || f >= FQuery->FieldCount() || record < 0
        || record >= FQuery->RecordCount())
        return QString();
    return KvFieldDisplayText(FQuery->Fields()[size_t(f)], FQuery->RowAsString(record, f));
}

QVariant TkvDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int record = FTransposed ? index.column() : index.row();
    const int field = FTransposed ? index.row() : index.column();
    // While the dataset's notifications are held back the model may know more rows than it has.
    if (!FQuery || record >= FQuery->RecordCount() || field >= FFields)
        return QVariant();
    if (role == Qt::DisplayRole)
        return DisplayText(record, field);
    if (role == Qt::BackgroundRole) {
        const QColor c = Look(field).color;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    if (role == Qt::FontRole && Look(field).fontAssigned)
        return Look(field).font;
    if (role == Qt::TextAlignmentRole) {
        if (Look(field).alignment >= 0)
            return Look(field).alignment;
        const int f = DataField(field);
        if (f < 0)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        switch (FQuery->Fields()[size_t(f)].typeOid) {
        case 20: case 21: case 23: case 26: case 700: case 701: case 1700: // numbers
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return QVariant();
}

QVariant TkvDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const bool fieldAxis = FTransposed ? orientation == Qt::Vertical : orientation == Qt::Horizontal;
    if (fieldAxis && section >= 0 && section < FFields) {
        const QString &title = Look(section).title;
        return title.isEmpty() ? Look(section).fieldName : title;
    }
    return QVariant();
}

const TkvDBGridModel::FieldLook &TkvDBGridModel::Look(int field) const
{
    static const FieldLook none;
    return field >= 0 && field < int(FLooks.size()) ? FLooks[size_t(field)] : none;
}

void TkvDBGridModel::SetLook(int field, const FieldLook &look)
{
    if (field < 0 || field >= int(FLooks.size()))
        return;
    // A new width alone changes neither a title nor a cell: the view's own section resize
    // repaints, and the views need not read the column's titles and cells again.
    FieldLook sized = FLooks[size_t(field)];
    sized.width = look.width;
    sized.displayWidth = look.displayWidth;
    const bool widthOnly = sized == look;
    FLooks[size_t(field)] = look;
    if (widthOnly)
        return;
    const Qt::Orientation o = FTransposed ? Qt::Vertical : Qt::Horizontal;
    Q_EMIT headerDataChanged(o, field, field);
    if (FRecords > 0)
        Q_EMIT dataChanged(FTransposed ? index(field, 0) : index(0, field),
                           FTransposed ? index(field, FRecords - 1) : index(FRecords - 1, field));
}

void TkvDBGridModel::ResetLooks()
{
    for (int f = 0; f < int(FLooks.size()); ++f) {
        FieldLook look;
        look.fieldName = FLooks[size_t(f)].fieldName;
        look.stored = FLooks[size_t(f)].stored;
        SetLook(f, look);
    }
}

bool TkvDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    // The record-per-column grid asks for records itself: the view's own check only looks at rows.
    if (parent.isValid() || FTransposed)
        return false;
    return FQuery && FQuery->Active() && !FQuery->AllFetched() && !connectionWaits();
}

bool TkvDBGridModel::connectionWaits() const
{
    // Rows read on demand come over the connection: while another statement waits for its
    // answer there (its wait lets events run), they are asked for again later.
    return FQuery && FQuery->Connection() && FQuery->Connection()->Waiting();
}

void TkvDBGridModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        FetchMoreRecords();
}

void TkvDBGridModel::FetchMoreRecords()
{
    if (!FQuery || !FQuery->Active() || FQuery->AllFetched() || FQuery->ControlsDisabled() || connectionWaits())
        return;
    // Records are fetched as the view scrolls to them, inside its event handling: a failure (the
    // session lost, with the server's reason) is shown here, once, since the query then holds
    // no more records to fetch; it never travels through the event loop.
    KvGuard([this] { FQuery->FetchNext(); });
}

// ---------------------------------------------------------------------------------------------
// Selected records

TBookmarkList::TBookmarkList(TkvCustomDBGrid *grid) : FGrid(grid) {}

TkvQuery *TBookmarkList::dataSet() const
{
    return FGrid->DataSet();
}

void TBookmarkList::checkActive() const
{
    if (!FLinkActive || !dataSet() || !dataSet()->Active())
        throw EkvDBError(QStringLiteral("データセットは閉じているため, この操作は実行できません"));
}

void TBookmarkList::changed()
{
    FGrid->viewport()->update();
    FGrid->verticalHeader()->viewport()->update();
    FGrid->horizontalHeader()->viewport()->update();
}

bool TBookmarkList::Find(TkvBookmark b, int &index) const
{
    TkvQuery *q = dataSet();
    if (FSet.contains(b)) {
        index = int(FList.indexOf(b));
        return true;
    }
    // Halving search in the dataset's order.
    int lo = 0, hi = int(FList.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (q && q->CompareBookmarks(FList.at(mid), b) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return false;
}

int TBookmarkList::IndexOf(TkvBookmark b) const
{
    return FSet.contains(b) ? int(FList.indexOf(b)) : -1;
}

bool TBookmarkList::CurrentRowSelected() const
{
    checkActive();
    const TkvBookmark b = dataSet()->GetBookmark();
    return b != 0 && FSet.contains(b);
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    checkActive();
    SetSelected(dataSet()->GetBookmark(), value);
}

void TBookmarkList::SetSelected(TkvBookmark b, bool value)
{
    if (b == 0 || FSet.contains(b) == value)
        return;
    int index = 0;
    const bool found = Find(b, index);
    if (value && !found) {
        FList.insert(index, b);
        FSet.insert(b);
    } else if (!value && found) {
        FList.removeAt(index);
        FSet.remove(b);
    }
    changed();
}

void TBookmarkList::Clear()
{
    if (FList.isEmpty())
        return;
    FList.clear();
    FSet.clear();
    changed();
}

void TBookmarkList::Delete()
{
    TkvQuery *q = dataSet();
    checkActive();
    q->DisableControls();
    // Each record is deleted on its own: a failure stops the delete there, and the report says
    // how far it came.
    const int selected = int(FList.size());
    int deleted = 0;
    try {
        for (int i = selected - 1; i >= 0; --i) {
            const TkvBookmark b = FList.at(i);
            if (q->BookmarkValid(b)) {
                q->GotoBookmark(b);
                try {
                    q->Delete();
                } catch (const EkvDBError &e) {
                    if (e.lostSession)
                        throw;
                    QStringList key;
                    for (const TkvField &f : q->Fields())
                        if (f.isKey)
                            key << f.name + QLatin1Char('=') + (q->IsNull(f.index) ? QStringLiteral("NULL") : q->AsString(f.index));
                    throw EkvDeleteError(e, selected, deleted, i, q->RecNo(), key.join(QStringLiteral(", ")),
                                         q->Connection() && q->Connection()->InTransaction());
                }
                ++deleted;
            }
            FList.removeAt(i);
            FSet.remove(b);
        }
    } catch (...) {
        q->EnableControls();
        changed();
        throw;
    }
    q->EnableControls();
    changed();
}

bool TBookmarkList::Refresh()
{
    TkvQuery *q = dataSet();
    if (!q)
        return false;
    bool removed = false;
    for (int i = int(FList.size()) - 1; i >= 0; --i) {
        if (!q->BookmarkValid(FList.at(i))) {
            FSet.remove(FList.at(i));
            FList.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        changed();
    return removed;
}

void TBookmarkList::LinkActive(bool active)
{
    FList.clear();
    FSet.clear();
    FLinkActive = active;
}
