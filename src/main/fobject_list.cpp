// The connection window's object list: the rows of the schema and kind selected in the tree, with
// the columns of that kind, read from one catalogue statement, converted on the way in, sorted and
// counted on the status bar.
#include "fobject.h"

#include "fmain.h"
#include "fobject_catalog.h"
#include "kvlistsort.h"
#include "kvprogram_path.h"
#include "kvcomctrls.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"
#include "kvdb_held.h"
#include "kvdb_savepoint.h"
#include "kvdb_stats.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const char *const kGuiObjectKey = "\\Software\\Marlowen\\KVP2R\\GUI\\OBJECT";

// One column of a list: caption, default width, alignment ('L', 'R' right and numeric, 'C').
struct ColumnDef {
    const char *caption;
    int width;
    char align;
};
using Columns = std::vector<ColumnDef>;

const ColumnDef cName{"オブジェクト名", 200, 'L'}, cSchema{"スキーマ", 100, 'L'}, cType{"タイプ", 140, 'L'},
    cOid{"OID", 100, 'R'}, cOwner{"作成者", 100, 'L'}, cComment{"コメント", 200, 'L'};

Columns detailedColumns(int code)
{
    switch (code) {
    case otTable:
        return {cName, cSchema, cType, cOid, {"テーブルスペース", 140, 'L'}, {"サイズ(KB)", 140, 'R'},
                {"インデックス", 100, 'C'}, {"トリガー", 80, 'C'}, {"ルール", 80, 'C'}, {"継承", 80, 'C'},
                cOwner, cComment};
    case otIndex:
        return {cName, cSchema, cType, cOid, {"テーブルスペース", 140, 'L'}, {"サイズ(KB)", 120, 'R'},
                {"テーブル名", 140, 'L'}, {"テーブルスキーマ", 140, 'L'}, cOwner, cComment};
    case otView:
    case otMView:
    case otPackage:
    case otPackageBody:
        return {cName, cSchema, cType, cOid, cOwner, cComment};
    case otFunction:
    case otAggregate:
    case otProcedure:
        return {cName, cSchema, cType, cOid, {"引数", 100, 'L'}, {"戻り値", 100, 'L'}, cOwner, cComment};
    case otType:
        return {cName, cSchema, cType, cOid, {"タイプ種別", 100, 'L'}, cOwner, cComment};
    case otTrigger:
        return {cName, cSchema, cType, cOid, {"テーブル名", 140, 'L'}, {"テーブルスキーマ", 140, 'L'},
                {"タイミング", 100, 'L'}, {"イベント", 100, 'L'}, {"ﾌｧﾝｸｼｮﾝｽｷｰﾏ", 140, 'L'},
                {"使用ファンクション", 140, 'L'}, cOwner, cComment};
    case otRule:
        return {cName, cSchema, cType, cOid, {"テーブル名", 140, 'L'}, {"テーブルスキーマ", 140, 'L'},
                {"イベント", 100, 'L'}, {"動作種別", 100, 'L'}, {"制御", 100, 'L'}, cOwner, {"コメント", 140, 'L'}};
    case otSequence:
        return {cName, cSchema, cType, cOid, {"現在値", 100, 'R'}, {"最小値", 100, 'R'}, {"最大値", 100, 'R'},
                {"増分", 100, 'R'}, {"サイクル", 100, 'R'}, {"キャッシュ", 100, 'R'}, cOwner, cComment};
    case otConstraint:
        return {cName, cSchema, cType, cOid, {"制約種別", 100, 'L'}, {"テーブル名", 140, 'L'},
                {"テーブルスキーマ", 140, 'L'}, cOwner, cComment};
    case otSynonym:
        return {cName, cSchema, cType, cOid, {"参照名", 100, 'L'}, {"参照スキーマ", 200, 'L'},
                {"参照DBリンク", 100, 'L'}, cOwner, cComment};
    default:
        return {};
    }
}

Columns allKindsColumns(bool treeData)
{
    Columns c{cName, cSchema, cType};
    if (treeData)
        c.push_back({"OID", 100, 'L'});
    c.insert(c.end(), {{"テーブル名", 140, 'L'}, {"引数", 140, 'L'}, {"戻り値", 140, 'L'}, cOwner, cComment});
    return c;
}

Columns simpleColumns(int code)
{
    switch (code) {
    case otFunction:
    case otProcedure:
    case otAggregate:
        return {cName, cSchema, cType, {"引数", 140, 'L'}, {"戻り値", 140, 'L'}, cOwner, cComment};
    case otTrigger:
    case otRule:
        return {cName, cSchema, cType, {"テーブル名", 200, 'L'}, cOwner, cComment};
    case otConstraint:
        return {cName, cSchema, cType, cType, {"テーブル名", 200, 'L'}, cOwner, cComment};
    case otSynonym:
        return {cName, cSchema, cType, {"参照名", 140, 'L'}, cOwner, cComment};
    default:
        return {cName, cSchema, cType, cOwner, cComment};
    }
}

bool isRoutine(const QString &kind)
{
    return kind == QLatin1String("FUNCTION") || kind == QLatin1String("AGGREGATE") || kind == QLatin1String("PROCEDURE");
}

// Right-justified size in KB with thousands separators, made by hand: it runs for every row of
// the table and index lists.
QString sizeText(const QString &bytes)
{
    bool ok = false;
    qint64 v = bytes.toLongLong(&ok);
    if (!ok)
        v = 0;
    const qint64 kb = v / 1024;
    quint64 u = kb < 0 ? 0 - quint64(kb) : quint64(kb);
    char16_t buf[40];
    int pos = 40, digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            buf[--pos] = u',';
        buf[--pos] = char16_t(u'0' + u % 10);
        u /= 10;
        ++digits;
    } while (u != 0);
    if (kb < 0)
        buf[--pos] = u'-';
    while (pos > 40 - 12)
        buf[--pos] = u' ';
    return QString(reinterpret_cast<const QChar *>(buf + pos), 40 - pos);
}

// The words of a trigger's definition up to the table it is on: what pg_get_triggerdef writes
// before " ON " ("CREATE [CONSTRAINT] TRIGGER name BEFORE INSERT OR UPDATE OF c ..."). A quoted
// name is one word; the name, the columns of UPDATE OF and what follows " ON " (the table, the
// function, a WHEN condition) are not read as timing or events, so a trigger named
// before_update_log on a table deletions shows only what it fires on.
QStringList triggerHead(const QString &def)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < def.size(); ++i) {
        const QChar ch = def.at(i);
        if (quoted) {
            word += ch;
            if (ch == QLatin1Char('"')) {
                if (i + 1 < def.size() && def.at(i + 1) == QLatin1Char('"'))
                    word += def.at(++i);
                else
                    quoted = false;
            }
        } else if (ch == QLatin1Char('"')) {
            word += ch;
            quoted = true;
        } else if (ch.isSpace() || ch == QLatin1Char(',')) {
            if (!word.isEmpty()) {
                // Keywords are bare words; a quoted word never counts as one.
                if (!word.startsWith(QLatin1Char('"')) && word.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0)
                    return words;
                words << word;
                word.clear();
            }
        } else {
            word += ch;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

// Timing and events of a trigger's definition, read in order after "CREATE [CONSTRAINT]
// TRIGGER name": BEFORE, AFTER or INSTEAD OF, then the events joined by OR, the columns of
// UPDATE OF skipped (a column may be named like an event).
struct TriggerFiring {
    QString timing;
    QStringList events;
};

TriggerFiring triggerFiring(const QString &def)
{
    const QStringList words = triggerHead(def);
    auto is = [&](qsizetype i, const char *keyword) {
        return i < words.size() && !words[i].startsWith(QLatin1Char('"'))
            && words[i].compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    };
    TriggerFiring f;
    qsizetype i = 0;
    if (is(i, "CREATE"))
        ++i;
    if (is(i, "CONSTRAINT"))
        ++i;
    if (!is(i, "TRIGGER"))
        return f;
    i += 2; // the keyword and the trigger's name
    if (is(i, "BEFORE")) {
        f.timing = QStringLiteral("BEFORE");
        ++i;
    } else if (is(i, "AFTER")) {
        f.timing = QStringLiteral("AFTER");
        ++i;
    } else if (is(i, "INSTEAD") && is(i + 1, "OF")) {
        f.timing = QStringLiteral("INSTEAD");
        i += 2;
    }
    bool columns = false;
    for (; i < words.size(); ++i) {
        if (is(i, "OR")) {
            columns = false;
        } else if (columns) {
            continue;
        } else if (is(i, "OF")) {
            columns = true;
        } else {
            for (const char *e : {"INSERT", "UPDATE", "DELETE", "TRUNCATE"})
                if (is(i, e) && !f.events.contains(QLatin1String(e)))
                    f.events << QLatin1String(e);
        }
    }
    return f;
}

QString triggerTiming(const QString &def)
{
    return triggerFiring(def).timing;
}

QString triggerEvents(const QString &def)
{
    // In the list's fixed order, whatever the order of the definition.
    const QStringList fired = triggerFiring(def).events;
    QStringList events;
    for (const char *e : {"INSERT", "UPDATE", "DELETE", "TRUNCATE"})
        if (fired.contains(QLatin1String(e)))
            events << QLatin1String(e);
    return events.join(QStringLiteral(", "));
}

// A list statement read as it is, but with every value as the hexadecimal digits of its UTF-8
// bytes: any character set carries those. The first three columns of every list are the kind, the
// name and the schema.
QString ListAsUtf8Hex(const QString &Statement)
{
    return QStringLiteral("SELECT pg_catalog.encode(pg_catalog.convert_to(L.kv_schema::pg_catalog.text, 'UTF8'), 'hex'),"
                          " pg_catalog.encode(pg_catalog.convert_to(L.kv_name::pg_catalog.text, 'UTF8'), 'hex'),"
                          " pg_catalog.encode(pg_catalog.convert_to(L::pg_catalog.text, 'UTF8'), 'hex')"
                          " FROM (") +
           Statement + QStringLiteral(") AS L (kv_kind, kv_name, kv_schema)");
}

// The rows of a list statement that the session's character set cannot hold: "schema.name" of
// each as the user reads it, and in *Rows the row's text (ListAsUtf8Hex) that leaves it out.
QStringList UnconvertibleListRows(TkvConnection *c, const QString &Statement, QStringList *Rows)
{
    TkvQuery q;
    q.SetConnection(c);
    q.SetReadOnly(true);
    q.SetSQL(ListAsUtf8Hex(Statement));
    q.Open();
    q.FetchAll();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString row = q.AsString(2);
        if (!KvClientSetHolds(c, QByteArray::fromHex(row.toLatin1()))) {
            names << QString::fromUtf8(QByteArray::fromHex(q.AsString(0).toLatin1())) + QLatin1Char('.') +
                         QString::fromUtf8(QByteArray::fromHex(q.AsString(1).toLatin1()));
            Rows->append(row);
        }
    }
    q.Close();
    names.removeDuplicates();
    return names;
}

// The list statement without the rows whose texts are Rows (as UnconvertibleListRows gives them).
QString ListWithoutRows(const QString &Statement, const QStringList &Rows)
{
    QStringList literals;
    for (const QString &r : Rows)
        literals << QLatin1Char('\'') + r + QLatin1Char('\'');
    return QStringLiteral("SELECT L.* FROM (") + Statement +
           QStringLiteral(") AS L (kv_kind, kv_name, kv_schema) WHERE pg_catalog.encode(pg_catalog.convert_to("
                          "L::pg_catalog.text, 'UTF8'), 'hex') NOT IN (") +
           literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Restores what the filling changed, however it ends.
struct FillGuard {
    TfrmObject *form;
    QTreeWidget *list;
    TkvQuery *query;
    bool bulk;
    ~FillGuard()
    {
        if (bulk)
            list->setUpdatesEnabled(true);
        query->Close();
        KvEscapePoll::End();
        list->blockSignals(false);
        if (frmMain)
            frmMain->SetDefMessage();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Rows and counts

QString TfrmObject::SubItem(const QTreeWidgetItem *Row, int Index)
{
    return Row ? Row->text(Index + 1) : QString();
}

TkvObjectRow TfrmObject::ObjectRow(const QTreeWidgetItem *Row)
{
    TkvObjectRow r;
    if (!Row)
        return r;
    r.Caption = Row->text(0);
    r.ImageIndex = Row->data(0, Qt::UserRole).toInt();
    for (int i = 1; i < Row->columnCount(); ++i)
        r.SubItems << Row->text(i);
    return r;
}

int TfrmObject::ObjectCount() const
{
    return lstObject ? lstObject->topLevelItemCount() : 0;
}

int TfrmObject::SelectedCount() const
{
    return lstObject ? int(lstObject->selectedItems().size()) : 0;
}

QString TfrmObject::ObjectCountText() const
{
    if (!FListFilled)
        return QString();
    if (FListUnread)
        return dbsMain->Lost() ? QStringLiteral("データベースとの接続が切断されたため、一覧を読み込めませんでした。")
                               : QStringLiteral("一覧を読み込めませんでした。");
    const int n = ObjectCount(), s = SelectedCount();
    QString text;
    if (s <= 0)
        text = QString::number(n) + QStringLiteral("個のオブジェクトがあります。");
    else
        text = QString::number(n) + QStringLiteral("個中 ") + QString::number(s) + QStringLiteral("個のオブジェクトを選択中。");
    // A list whose reading was stopped must not pass for the whole list.
    if (FListIncomplete)
        text += QStringLiteral("（[ESC]キーで中断されたため、一覧は途中までです）");
    return text;
}

void TfrmObject::lstObjectChange()
{
    if (frmMain && frmMain->CurrentForm() == this)
        frmMain->SetDefMessage();
}

// ---------------------------------------------------------------------------------------------
// Sorting

namespace {

// Puts Rows in the order of List's current sort: the order of the list's own sort on a header
// click, ties included. The rows' texts are compared where they lie, without a copy; the
// collator compares two texts faster than it makes (and allocates) a sort key for each, and two
// plain names (lower-case letters, digits, underscores) faster still on its short road.
void sortRows(const TkvListView *List, QList<QTreeWidgetItem *> &Rows)
{
    const int sortID = List->SortID();
    const int n = std::abs(sortID);
    if (n == 0 || n > List->columnCount())
        return;
    const int column = n - 1;
    const bool numeric = (List->headerItem()->textAlignment(column) & Qt::AlignRight) != 0;
    // Small and plainly copied, so the sort moves little.
    struct Keyed {
        QTreeWidgetItem *row;
        double number;
        QStringView text;
        bool plain;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(Rows.size());
    std::vector<QString> owned; // the texts of rows that do not lend them (a move keeps the buffer)
    for (QTreeWidgetItem *r : Rows) {
        Keyed k{r, 0, {}, false};
        if (const auto *item = dynamic_cast<const TkvListItem *>(r)) {
            k.text = item->TextView(column);
        } else {
            owned.push_back(r->text(column));
            k.text = owned.back();
        }
        if (numeric) {
            QString t = k.text.toString();
            t.remove(QLatin1Char(','));
            bool ok = false;
            k.number = t.trimmed().toDouble(&ok);
            if (!ok)
                k.number = 0;
        } else {
            k.plain = TkvListCollator::Plain(k.text);
        }
        keyed.push_back(k);
    }
    const TkvListCollator collator;
    const bool descending = sortID < 0;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        const Keyed &x = descending ? b : a, &y = descending ? a : b;
        int r;
        if (numeric) {
            const double d = x.number - y.number;
            r = d <= -0.005 ? -1 : d >= 0.005 ? 1 : 0;
        } else {
            r = collator.Compare(x.text, x.plain, y.text, y.plain);
        }
        // Ties are ordered as the list's own sort orders them, so the order never depends on
        // the order the rows were read in.
        return (r != 0 ? r : List->CompareTies(x.row, y.row, column)) < 0;
    });
    for (qsizetype i = 0; i < Rows.size(); ++i)
        Rows[i] = keyed[size_t(i)].row;
}

} // namespace

void TfrmObject::SortList()
{
    QList<QTreeWidgetItem *> rows = lstObject->invisibleRootItem()->takeChildren();
    sortRows(lstObject, rows);
    lstObject->invisibleRootItem()->addChildren(rows);
}

void TfrmObject::SetListStyle(bool Report)
{
    if (lstObject)
        lstObject->SetViewStyle(Report ? vsReport : vsList);
}

// ---------------------------------------------------------------------------------------------
// Column widths

void TfrmObject::saveColumnWidths()
{
    if (!lstObject || lstObject->columnCount() == 0 || FViewType.isEmpty() || !SettingsRegistry)
        return;
    if (!SettingsRegistry->OpenKey(QLatin1String(kGuiObjectKey), true))
        return;
    for (int i = 0; i < lstObject->columnCount(); ++i) {
        // Only what changed is written: an unchanged key is not written back to the disk.
        const QString name = FViewType + QString::number(i);
        const int width = lstObject->columnWidth(i);
        if (!SettingsRegistry->ValueExists(name) || SettingsRegistry->GetInteger(name, width + 1) != width)
            SettingsRegistry->WriteInteger(name, width);
    }
    SettingsRegistry->CloseKey();
}

// ---------------------------------------------------------------------------------------------
// Type names of the routine lists

void TfrmObject::loadTypeNames(const QString &SchemaCondition)
{
    FTypeNames.clear();
    qryObject2->Close();
    qryObject2->SetParamCreate(false);
    qryObject2->SetSQL(ObjectListTypeNamesSQL(SchemaCondition));
    qryObject2->SetFetchSize(-1);
    qryObject2->SetReadOnly(true);
    struct CloseAfter {
        TkvQuery *q;
        ~CloseAfter() { q->Close(); }
    } closeAfter{qryObject2};
    qryObject2->Open();
    FTypeNames.reserve(qryObject2->RecordCount());
    QElapsedTimer poll;
    poll.start();
    for (qryObject2->First(); !qryObject2->Eof(); qryObject2->Next()) {
        if (poll.elapsed() >= 20) {
            poll.restart();
            if (IsEscapePressed())
                break;
        }
        FTypeNames.insert(qryObject2->AsString(0).toUInt(), {qryObject2->AsString(1), qryObject2->AsString(2)});
    }
}

// The type names of an oid list (one oid per line), joined by ",", as the list shows them.
QString TfrmObject::argumentTypes(const QString &Value, bool Quote)
{
    Q_UNUSED(Quote)
    FArgOids = Value.isEmpty() ? QStringList() : Value.split(QStringLiteral("\r\n"));
    const QString logon = dbsMain->Param(QStringLiteral("MetaDefSchema"));
    QStringList names;
    for (const QString &oid : FArgOids) {
        const auto it = FTypeNames.constFind(oid.trimmed().toUInt());
        if (it == FTypeNames.constEnd()) {
            // A type made after the look-up was read: its oid stands for it.
            names << oid.trimmed();
            continue;
        }
        const QString &type = it->first, &schema = it->second;
        names << ((schema == QLatin1String("pg_catalog") || schema == logon) ? type : schema + QLatin1Char('.') + type);
    }
    return names.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------------
// The list

void TfrmObject::ShowObject(bool IsGrep)
{
    // The Escape poll lets timers run; a second filling never starts inside the first.
    if (FFilling)
        return;
    FFilling = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FFilling};
    // The steps' times of this filling; the last one when it ends, however it ends.
    struct Steps {
        TkvFillSteps &steps;
        QElapsedTimer clock;
        // The data layer's wait counter, when a measurement keeps one.
        qint64 waited0 = KvDbStats::Current ? KvDbStats::Current->WaitNs : 0;
        double now() const { return clock.nsecsElapsed() / 1e6; }
        ~Steps()
        {
            steps.Done = now();
            steps.Waited = KvDbStats::Current ? (KvDbStats::Current->WaitNs - waited0) / 1e6 : 0;
        }
    } steps{FFillSteps, QElapsedTimer()};
    steps.clock.start();
    FFillSteps = TkvFillSteps();
    // Declared before the rest: its rows are handed to the idle time when all else is done.
    struct OldRows {
        QList<QTreeWidgetItem *> rows;
        ~OldRows()
        {
            if (!rows.isEmpty())
                QTimer::singleShot(0, [r = rows] { qDeleteAll(r); });
        }
    } oldRows;
    TkvWaitCursor wait;
    // The catalogue is read under the program's path, once for the whole filling: a path the user
    // set (one with views named like the catalogue's tables ahead of pg_catalog) must not
    // change what the list shows.
    std::optional<KvProgramPathScope> path;
    try {
        path.emplace(dbsMain);
    } catch (const EkvDBError &) {
        // A session that cannot take the path cannot read either: the list's read says why.
    }
    // 1-2: keep the widths of the columns shown, then start from an empty list.
    saveColumnWidths();
    {
        const QSignalBlocker block(lstObject);
        qryObject->Close();
        qryObject->SetSQL(QString());
        lstObject->setUpdatesEnabled(false);
        // The old rows leave the list at once; freeing tens of thousands of them waits until the
        // new list is filled and the program is idle, so the new list does not wait for it.
        oldRows.rows = lstObject->invisibleRootItem()->takeChildren();
        lstObject->setColumnCount(0);
        lstObject->setHeaderLabels({});
        lstObject->setUpdatesEnabled(true);
    }
    FListIncomplete = false;
    FListUnread = false;

    // 3-4: kind and schema of the selected node.
    QTreeWidgetItem *node = lstTree->currentItem();
    if (!node)
        return;
    const QString meta = dbsMain->Param(QStringLiteral("MetaDefSchema"));
    const bool kindFirst = btnTree2->isChecked();
    QString K, S;
    switch (NodeLevel(node)) {
    case 0:
        if (!Option.ShowLevel0)
            return;
        K = QStringLiteral("%");
        S = Disp == 1 ? meta : QStringLiteral("%");
        break;
    case 1:
        if (!Option.ShowLevel1)
            return;
        if (!kindFirst) {
            K = QStringLiteral("%");
            S = node->text(0);
        } else {
            K = node->text(0);
            S = Disp == 1 ? meta : QStringLiteral("%");
        }
        break;
    default:
        if (!kindFirst) {
            K = node->text(0);
            S = node->parent()->text(0);
        } else {
            K = node->parent()->text(0);
            S = node->text(0);
        }
        break;
    }
    const QStringList choice = SavedSchemaChoice();

    // 5: schema condition. The tree's folded temporary schemas stand for every schema of that
    // prefix; any other node is one schema, whose "_" and "%" are no wildcards (my_app must not
    // list the objects of my-app too).
    if (S == QLatin1String("pg_temp") || S == QLatin1String("pg_toast_temp")) {
        S += QLatin1Char('%');
    } else if (S != QLatin1String("%")) {
        S.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        S.replace(QLatin1Char('%'), QLatin1String("\\%"));
        S.replace(QLatin1Char('_'), QLatin1String("\\_"));
    }
    QString condition;
    if (S == QLatin1String("%") && Disp == 2 && !choice.isEmpty()) {
        QStringList quoted;
        for (const QString &c : choice)
            quoted << QuoteLiteral(c);
        condition = QStringLiteral("IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    } else {
        condition = QStringLiteral("LIKE ") + QuoteLiteral(S);
    }

    // 6: name pattern and its history.
    QString P = QStringLiteral("%");
    const QString findText = cmbFind->currentText();
    if (Option.Find && !findText.isEmpty() && !IsGrep) {
        const QString trimmed = findText.trimmed();
        P = (Option.FindAuto && !findText.contains(QLatin1Char('%'))) ? QLatin1Char('%') + trimmed + QLatin1Char('%')
                                                                    : trimmed;
        QStringList items;
        for (int i = 0; i < cmbFind->count(); ++i)
            items << cmbFind->itemText(i);
        items.removeAll(findText);
        items.prepend(findText);
        while (items.size() > 20)
            items.removeLast();
        {
            const QSignalBlocker block(cmbFind);
            cmbFind->clear();
            cmbFind->addItems(items);
            cmbFind->setCurrentIndex(0);
        }
        SaveWhereHistory(QStringLiteral("%"), QStringLiteral("%"), items);
    }

    // 7-8: statement and columns.
    g_TreeDispState = K;
    const int kindCode = K == QLatin1String("%") ? -1 : GetObjectTypeCode(K);
    const bool detailed = Option.TreeData && kindCode >= 0 && !detailedColumns(kindCode).empty();
    const int family = detailed ? 0 : (K == QLatin1String("%") ? 2 : 1);
    TkvObjectListRequest request;
    request.Kind = K;
    request.SchemaCondition = condition;
    request.NamePattern = P;
    request.TreeData = detailed;
    request.DBName = DBName;
    request.DBVer = DBVer;
    request.ServerVersion = ServerVersion;
    request.PostgresPlus = g_bPostgresPlus;
    const QStringList statement = ObjectListStatement(request);
    Columns columns;
    if (detailed) {
        columns = detailedColumns(kindCode);
        FViewType = K;
    } else {
        columns = family == 2 ? allKindsColumns(Option.TreeData) : simpleColumns(kindCode);
        FViewType = QStringLiteral("SOURCE");
    }
    QStringList captions;
    for (const ColumnDef &c : columns)
        captions << QString::fromUtf8(c.caption);
    lstObject->setColumnCount(int(columns.size()));
    lstObject->setHeaderLabels(captions);
    const bool haveKey = SettingsRegistry && SettingsRegistry->OpenKey(QLatin1String(kGuiObjectKey), true);
    for (int i = 0; i < int(columns.size()); ++i) {
        const int width = haveKey ? SettingsRegistry->GetInteger(FViewType + QString::number(i), columns[i].width)
                                  : columns[i].width;
        lstObject->setColumnWidth(i, width);
        const Qt::Alignment align = columns[i].align == 'R'   ? Qt::AlignRight | Qt::AlignVCenter
                                    : columns[i].align == 'C' ? Qt::AlignHCenter | Qt::AlignVCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter;
        lstObject->headerItem()->setTextAlignment(i, align);
    }
    if (haveKey)
        SettingsRegistry->CloseKey();
    if (statement.isEmpty())
        return;

    // 9: the filling; everything below is restored however it ends.
    lstObject->blockSignals(true);
    // The hint that Escape stops the reading shows with the first events the reading lets run
    // (its first look for Escape, or a wait for the server): a short list, done sooner, does
    // not spend a paint of the status bar on a hint that is replaced at once.
    if (frmMain)
        frmMain->SetLoopMessage(0, 0, false);
    const bool bulk = !Option.Progress;
    if (bulk)
        lstObject->setUpdatesEnabled(false);
    KvEscapePoll::Begin();
    FListFilled = true;
    // A list stopped by Escape (or failing) must not abort an open transaction: the savepoint
    // ends after the guard below has closed the query.
    std::optional<TkvSavepoint> keepTransaction;
    keepTransaction.emplace(dbsMain);
    FListUnread = true; // until the rows have been read
    FillGuard guard{this, lstObject, qryObject, bulk};

    FFillSteps.Prepared = steps.now();
    // 10: type names for the argument lists.
    if (K == QLatin1String("%") || isRoutine(K))
        loadTypeNames(condition);
    FFillSteps.TypeNames = steps.now();

    // Sequence details of newer servers come from pg_sequences in one read.
    const bool sequenceDetails = detailed && kindCode == otSequence;
    QHash<QString, QStringList> sequences;
    if (sequenceDetails && ServerVersion >= 100000) {
        try {
            TkvQuery *q = OpenSQL(QStringLiteral(
                "SELECT schemaname, sequencename, last_value, min_value, max_value, increment_by, CASE WHEN cycle "
                "THEN 'YES' ELSE 'NO' END CYCLED, cache_size FROM pg_catalog.pg_sequences"));
            for (q->First(); !q->Eof(); q->Next())
                sequences.insert(q->AsString(0) + QLatin1Char('\n') + q->AsString(1),
                                 {q->AsString(2), q->AsString(3), q->AsString(4), q->AsString(5), q->AsString(6),
                                  q->AsString(7)});
            qryExec->Close();
        } catch (const EkvDBError &) {
            // Every sequence then shows six empty cells.
        }
    }

    // 11: the rows.
    qryObject->SetParamCreate(false);
    qryObject->SetReadOnly(true); // a list: no row editing, so no key look-up either
    qryObject->SetSQL(statement.join(QStringLiteral("\n")));
    qryObject->SetFetchSize(200);
    QList<QTreeWidgetItem *> pending;
    bool shown = false; // rows went into the list while they were read
    auto flush = [&] {
        if (!pending.isEmpty()) {
            lstObject->addTopLevelItems(pending);
            pending.clear();
            shown = true;
        }
    };
    // Objects whose texts the session's character set cannot hold (a name of an emoji on a
    // connection in EUC_JP) fail the whole statement: it is read again without them, once, and
    // the user is told which were left out.
    QStringList unlisted;
    bool filtered = false;
    const auto leaveOut = [&](const EkvDBError &e) {
        if (filtered || e.sqlState != QLatin1String("22P05"))
            return false;
        filtered = true;
        qDeleteAll(pending);
        pending.clear();
        oldRows.rows += lstObject->invisibleRootItem()->takeChildren();
        shown = false;
        qryObject->Close();
        keepTransaction->End(); // a failed read inside the user's block is undone first
        keepTransaction.emplace(dbsMain);
        const QString all = statement.join(QStringLiteral("\n"));
        QStringList rows;
        unlisted = UnconvertibleListRows(dbsMain, all, &rows);
        if (rows.isEmpty())
            return false;
        qryObject->SetSQL(ListWithoutRows(all, rows));
        return true;
    };
    for (;;) {
        try {
            qryObject->Open();
        } catch (const EkvDBError &e) {
            if (e.sqlState == QLatin1String("57014")) { // stopped by Escape while the server worked
                FListIncomplete = true;
                FListUnread = false;
                return;
            }
            if (leaveOut(e))
                continue;
            throw;
        }
        FFillSteps.Opened = steps.now();
        const int fieldCount = qryObject->FieldCount();
        const bool oneKind = K != QLatin1String("%");
        const int argColumn = family == 1 ? 4 : family == 0 ? 5 : 6;
        QHash<int, QIcon> icons;
        QByteArray lastKindBytes;
        int lastCode = otUnknown;
        bool lastRoutine = false;
        qsizetype rowChars = 64;
        TkvListItem *shape = nullptr; // the last row made: the next one of as many texts takes its columns
        QElapsedTimer poll, paint;
        poll.start();
        paint.start();
        // Routines of the same argument types (and modes) show the same texts: each distinct list
        // is worked out once per filling.
        QHash<QByteArray, QString> argumentTexts, signatureTexts;
        QByteArray argumentKey; // the argument types of the row, as read
        try {
            int rowIndex = 0;
            for (qryObject->First(); !qryObject->Eof(); qryObject->Next(), ++rowIndex) {
                // Escape is looked for every 20 ms and every 1024 rows, not at each row: the poll
                // processes pending events (paints among them), which costs more than reading a row,
                // and a short list is done before a poll would show anything. The clocks are read
                // every 16 rows only: rows come in microseconds, and a wait for the server looks
                // for Escape itself.
                if ((rowIndex & 15) == 15) {
                    if (poll.elapsed() >= 20 || (rowIndex & 1023) == 1023) {
                        poll.restart();
                        if (IsEscapePressed()) {
                            FListIncomplete = true;
                            break;
                        }
                    }
                    if (Option.Progress && paint.elapsed() >= ProgressInterval) {
                        // The rows appear while they are read.
                        paint.restart();
                        flush();
                        lstObject->repaint();
                    }
                }
                // Rows of one kind follow each other: the kind's code is looked up once per run of them.
                const QByteArrayView kindBytes = qryObject->TextBytes(0);
                if (kindBytes != QByteArrayView(lastKindBytes)) {
                    lastKindBytes = kindBytes.toByteArray();
                    const QString kind = QString::fromUtf8(lastKindBytes);
                    lastCode = GetObjectTypeCode(kind);
                    lastRoutine = isRoutine(kind);
                }
                const int code = lastCode;
                const bool routine = lastRoutine;
                // The texts go straight from the stored row into the row's one buffer; only the
                // columns shown otherwise than read become strings of their own.
                TkvRowTexts texts;
                texts.Reserve(rowChars);
                texts.AddUtf8(qryObject->TextBytes(1));
                FArgOids.clear();
                argumentKey.clear();
                for (int c = 2; c < fieldCount; ++c) {
                    if (detailed && (kindCode == otTable || kindCode == otIndex) && c == 6) {
                        texts.Add(sizeText(qryObject->AsString(c)));
                    } else if (routine && c == argColumn) {
                        argumentKey = qryObject->TextBytes(c).toByteArray();
                        auto it = argumentTexts.constFind(argumentKey);
                        if (it == argumentTexts.constEnd())
                            it = argumentTexts.insert(argumentKey, argumentTypes(QString::fromUtf8(argumentKey), false));
                        texts.Add(*it);
                    } else if (routine && c == 14) {
                        const QByteArrayView modeBytes = qryObject->TextBytes(c);
                        const QByteArray key = argumentKey + '\0' + modeBytes.toByteArray();
                        if (const auto known = signatureTexts.constFind(key); known != signatureTexts.constEnd()) {
                            texts.Add(*known);
                            continue;
                        }
                        // The input signature: OUT arguments and the columns of RETURNS TABLE are
                        // not part of it.
                        FArgOids = argumentKey.isEmpty() ? QStringList()
                                                         : QString::fromUtf8(argumentKey).split(QStringLiteral("\r\n"));
                        const QString value = QString::fromUtf8(modeBytes);
                        const QStringList modes = value.isEmpty() ? QStringList() : value.split(QStringLiteral("\r\n"));
                        QStringList sig;
                        for (int i = 0; i < FArgOids.size(); ++i) {
                            const QString mode = i < modes.size() ? modes[i].trimmed() : QString();
                            if (!modes.isEmpty() && (mode == QLatin1String("o") || mode == QLatin1String("t")))
                                continue;
                            const auto it = FTypeNames.constFind(FArgOids[i].trimmed().toUInt());
                            if (it == FTypeNames.constEnd()) {
                                sig << FArgOids[i].trimmed();
                                continue;
                            }
                            // A type of any schema but pg_catalog is named with it, also one of the
                            // logon schema: the statements written with this signature (GRANT,
                            // REVOKE, COMMENT, DROP) reach it whatever path they run under.
                            const QString &type = it->first, &schema = it->second;
                            sig << (schema == QLatin1String("pg_catalog")
                                        ? KvQuoteName(type)
                                        : KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(type));
                        }
                        texts.Add(*signatureTexts.insert(key, sig.join(QLatin1Char(','))));
                    } else if (oneKind && detailed && code == otTrigger && c == 7) {
                        texts.Add(triggerTiming(qryObject->AsString(c)));
                    } else if (oneKind && detailed && code == otTrigger && c == 8) {
                        texts.Add(triggerEvents(qryObject->AsString(c)));
                    } else if (oneKind && detailed && code == otSequence && c >= 5 && c <= 10) {
                        if (c != 5)
                            continue;
                        const QString schema = qryObject->AsString(2), name = qryObject->AsString(1);
                        if (ServerVersion >= 100000) {
                            const QStringList v = sequences.value(schema + QLatin1Char('\n') + name,
                                                                  QStringList(6, QString()));
                            for (const QString &t : v)
                                texts.Add(t);
                        } else {
                            try {
                                TkvQuery *q = OpenSQL(QStringLiteral("SELECT last_value, min_value, max_value, increment_by, "
                                                                     "CASE WHEN is_cycled THEN 'YES' ELSE 'NO' END CYCLED, "
                                                                     "cache_value FROM ")
                                                      + KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(name));
                                for (int i = 0; i < 6; ++i)
                                    texts.Add(q->IsEmpty() ? QString() : q->AsString(i));
                                qryExec->Close();
                            } catch (const EkvDBError &) {
                                for (int i = 0; i < 6; ++i)
                                    texts.Add(QStringView());
                            }
                        }
                    } else if (family == 2 && !Option.TreeData && c == 4) {
                        continue;
                    } else {
                        if (family == 2 && !Option.TreeData) {
                            if (c == 10 && (code == otProcedure || code == otFunction || code == otType || code == otAggregate))
                                texts.Add(QStringView());
                            if (c == 13 && (code == otTrigger || code == otConstraint || code == otRule))
                                texts.Add(QStringView());
                        }
                        texts.AddUtf8(qryObject->TextBytes(c));
                    }
                }
                rowChars = texts.Size() + 8; // rows are of about the same length
                auto icon = icons.constFind(code);
                if (icon == icons.constEnd())
                    icon = icons.insert(code, KvIcon(code));
                // The cells take their alignment from the column headers.
                shape = shape && shape->TextCount() == texts.Count() ? new TkvListItem(*shape, std::move(texts), code, *icon)
                                                                     : new TkvListItem(std::move(texts), code, *icon);
                pending << shape;
            }
        } catch (const EkvDBError &e) {
            if (e.sqlState != QLatin1String("57014")) {
                if (leaveOut(e))
                    continue;
                // Broken off otherwise (the session lost): the rows read so far are not the list,
                // so none is shown and the count says the list could not be read.
                qDeleteAll(pending);
                pending.clear();
                oldRows.rows += lstObject->invisibleRootItem()->takeChildren();
                throw;
            }
            flush();
            FListIncomplete = true;
        }
        break;
    }
    FListUnread = false;
    FFillSteps.Read = steps.now();
    // 12: sorted once at the end; rows that were not shown yet are sorted before they go in,
    // with the rows shown while they were read when there are such.
    if (shown) {
        QList<QTreeWidgetItem *> rows = lstObject->invisibleRootItem()->takeChildren();
        rows += pending;
        pending.clear();
        sortRows(lstObject, rows);
        lstObject->addTopLevelItems(rows);
    } else {
        sortRows(lstObject, pending);
        flush();
    }
    if (!unlisted.isEmpty())
        ShowMsg(QStringLiteral("クライアントの文字セット(%1)で表せない文字を含むオブジェクトは一覧に表示できません。\r\n\r\n")
                        .arg(dbsMain->ClientEncoding()) +
                    unlisted.join(QStringLiteral("\r\n")),
                MB_ICONWARNING);
}
