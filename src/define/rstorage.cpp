/*
 * Turns the storage settings of a table or materialized view (tablespace, autovacuum options, ON
 * COMMIT, inheritance parents) into SQL clauses, and lets the user edit them. The free functions
 * work on plain values: option texts from the catalogue become a TkvStorageState, and one or two
 * such states become CREATE or ALTER lines. The frame fills its controls from two catalogue
 * queries, gathers them again with State(), and hands that to the free functions. Init has to run
 * before ShowDefine, since it sets the names and the query texts, and Save has to follow a load,
 * since later changes are measured against its snapshot. FLoading is raised while code fills the
 * controls, so that only edits by the user mark the owner window as modified.
 */
#include "rstorage.h"

#include "fdefine.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvgrid.h"
#include "kvstdctl.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexed by the TStorageType value, so the order has to follow that enumeration. GetStorageType
// also finds the type again by comparing with these texts, so they have to differ from each other.
const char16_t *const StorageTexts[] = {u"標準", u"継承", u"一時表"};

// Runs parallel to KvVacuumParamNames: one index means the same parameter in the labels, the
// names, the edits and the Values arrays. Index 0 is the Boolean one, the rest are numbers.
const char16_t *const ParamLabels[KV_VACUUM_PARAMS] = {
    u"自動バキュームデーモン", u"VACUUMベースの境界値", u"ANALYZEベースの境界値", u"VACUUMスケール因数",
    u"ANALYZEスケール因数",   u"VACUUMコスト・ディレイ", u"VACUUMコスト・リミット", u"最小フリーズ年数",
    u"最大フリーズ年数",       u"テーブルフリーズ年数"};

// PostgreSQL's reading of a Boolean option: a prefix of true/false/yes/no, on/off, 1/0.
QString readBool(const QString &Text)
{
    const QString t = Text.trimmed().toLower();
    if (t.isEmpty())
        return QString();
    // True when the text is a beginning of the word with at least the given number of letters.
    // "off" asks for two, because a lone "o" could be "on" as well.
    auto prefixOf = [&t](const char *word, int minimum) {
        return t.size() >= minimum && QLatin1String(word).startsWith(t);
    };
    if (prefixOf("true", 1) || prefixOf("yes", 1) || t == QLatin1String("on") || t == QLatin1String("1"))
        return QStringLiteral("TRUE");
    if (prefixOf("false", 1) || prefixOf("no", 1) || prefixOf("off", 2) || t == QLatin1String("0"))
        return QStringLiteral("FALSE");
    // An unreadable text comes back null like an empty one, so the parameter counts as not set.
    return QString();
}

// A number the server keeps as typed in exponent form ("1e-05") written out ("0.00001"): the
// number edits keep only digits and a period, and would make 105 of it.
QString plainNumber(const QString &Value)
{
    // Text without an exponent is returned untouched, so ordinary numbers keep the digits they
    // were stored with.
    if (!Value.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return Value;
    bool ok = false;
    // The C locale fixes the period as decimal separator, whatever the user's regional settings
    // are.
    const double v = QLocale::c().toDouble(Value, &ok);
    // The shortest form uses as few digits as read back to the same double: "2.5e-3" gives
    // "0.0025" with no trailing noise. A text that merely contains an "e" and is no number is
    // passed through.
    return ok ? QString::number(v, 'f', QLocale::FloatingPointShortest) : Value;
}

// One line of a SET, RESET or WITH list. A null Value gives the bare name, the form RESET takes;
// an empty text that is not null would give "NAME = " with nothing behind it, so callers test for
// empty first. Index 1 for TOAST with "50" gives "TOAST.AUTOVACUUM_VACUUM_THRESHOLD = 50,",
// indented by four blanks. The comma is on each line, and closeList takes the final one off.
QString paramLine(int Index, bool Toast, const QString &Value)
{
    const QString name = (Toast ? QStringLiteral("TOAST.") : QString()) + KvVacuumParamNames()[Index].toUpper();
    if (Value.isNull())
        return QStringLiteral("    ") + name + QLatin1Char(',');
    return QStringLiteral("    ") + name + QStringLiteral(" = ") + Value + QLatin1Char(',');
}

// The lines of a list with the last line's final comma dropped.
void closeList(QStringList &Lines)
{
    if (!Lines.isEmpty() && Lines.last().endsWith(QLatin1Char(',')))
        Lines.last().chop(1);
}

} // namespace

// The cast is not range checked: Type has to be one of the three values that StorageTexts covers.
QString StorageTypeText(TStorageType Type)
{
    return QString::fromUtf16(StorageTexts[int(Type)]);
}

// The position in this list is the parameter index used throughout. The names have to stay in
// lower case, because the option readers lower the catalogue's key before looking it up here.
const QStringList &KvVacuumParamNames()
{
    // Built once on the first call, so the returned reference stays valid and callers may keep it.
    static const QStringList names = {
        QStringLiteral("autovacuum_enabled"),           QStringLiteral("autovacuum_vacuum_threshold"),
        QStringLiteral("autovacuum_analyze_threshold"), QStringLiteral("autovacuum_vacuum_scale_factor"),
        QStringLiteral("autovacuum_analyze_scale_factor"), QStringLiteral("autovacuum_vacuum_cost_delay"),
        QStringLiteral("autovacuum_vacuum_cost_limit"), QStringLiteral("autovacuum_freeze_min_age"),
        QStringLiteral("autovacuum_freeze_max_age"),    QStringLiteral("autovacuum_freeze_table_age")};
    return names;
}

// Indexes 2 and 4 are the analyze threshold and the analyze scale factor, which PostgreSQL does
// not accept for a TOAST table. They have to move along if the parameter list is reordered.
bool KvVacuumParamIsAnalyze(int Index)
{
    return Index == 2 || Index == 4;
}

// Null and "" both count as not set, while "FALSE" in slot 0 is a real setting and makes the
// result false.
bool TkvVacuumSettings::IsEmpty() const
{
    for (const QString &v : Values)
        if (!v.isEmpty())
            return false;
    return true;
}

// Compares the texts and not the numbers: "0.1" and "0.10" differ. A null and an empty string are
// equal in Qt, so an unset value from the catalogue matches an empty edit.
bool TkvVacuumSettings::operator==(const TkvVacuumSettings &o) const
{
    for (int i = 0; i < KV_VACUUM_PARAMS; ++i)
        if (Values[i] != o.Values[i])
            return false;
    return true;
}

// Builds from catalogue values the kind of state that State() builds from the controls, so that
// the two can be compared or fed to the same writers.
TkvStorageState KvStorageStateRead(const QStringList &RelOptions, const QStringList &ToastOptions, const QString &Tablespace)
{
    TkvStorageState s;
    s.Type = ptNormal;
    s.Tablespace = Tablespace;
    s.Rel = KvReadRelOptions(RelOptions);
    s.Toast = KvReadRelOptions(ToastOptions);
    s.AutoVacuum = !s.Rel.IsEmpty() || !s.Toast.IsEmpty();
    // Numbers go through the filter of the number edits, so they look as they would after passing
    // through the controls. Slot 0 is left out because readBool has already brought it to TRUE,
    // FALSE or null. The analyze slots of TOAST are blanked, as ReadControls does.
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i) {
        s.Rel.Values[i] = TkvNumEdit::FilterText(s.Rel.Values[i], false).trimmed();
        s.Toast.Values[i] = KvVacuumParamIsAnalyze(i) ? QString() : TkvNumEdit::FilterText(s.Toast.Values[i], false).trimmed();
    }
    s.RelOther = KvOtherRelOptions(RelOptions);
    s.ToastOther = KvOtherRelOptions(ToastOptions);
    return s;
}

// Picks the autovacuum values out of "name=value" entries. Other names are skipped here and
// collected by KvOtherRelOptions; if a name came twice, the later entry would win.
TkvVacuumSettings KvReadRelOptions(const QStringList &RelOptions)
{
    TkvVacuumSettings s;
    const QStringList &names = KvVacuumParamNames();
    for (const QString &entry : RelOptions) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // Covers both a missing "=" (-1) and an entry with nothing before it (0).
        if (eq <= 0)
            continue;
        const int i = names.indexOf(entry.left(eq).trimmed().toLower());
        if (i < 0)
            continue;
        const QString value = entry.mid(eq + 1).trimmed();
        // Only the Boolean is normalised to TRUE or FALSE; numbers stay text, so no precision is
        // lost on the way to the statement.
        s.Values[i] = i == 0 ? readBool(value) : plainNumber(value);
    }
    return s;
}

// The counterpart of KvReadRelOptions: it takes the key in the same way, so an entry with a name
// and "=" ends up in exactly one of the two. Entries such as "fillfactor=70" are kept whole, so
// that a CREATE script does not lose them.
QStringList KvOtherRelOptions(const QStringList &RelOptions)
{
    QStringList out;
    const QStringList &names = KvVacuumParamNames();
    for (const QString &entry : RelOptions) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq > 0 && !names.contains(entry.left(eq).trimmed().toLower()))
            out << entry;
    }
    return out;
}

// Splits at the first "=", so a value that contains "=" itself stays in one piece. The value is
// passed through QuoteLiteral because it can be any text, while the name is written as it stands.
// An entry without "=" becomes the bare name.
QString KvRelOptionText(const QString &Entry, const QString &Prefix)
{
    const int eq = Entry.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return Prefix + Entry.trimmed();
    return Prefix + Entry.left(eq).trimmed() + QStringLiteral(" = ") + QuoteLiteral(Entry.mid(eq + 1));
}

QString KvQuoteQualifiedName(const QString &Name)
{
    return KvQuoteDottedName(Name.trimmed());
}

// The clauses come in the order that PostgreSQL's CREATE TABLE grammar demands: INHERITS, WITH, ON
// COMMIT, TABLESPACE. Without WithStorage just the ON COMMIT clause can appear, since it is part
// of what a temporary table does and not of where it is kept.
QStringList KvStorageCreateClauses(const TkvStorageState &State, int ObjType, bool WithStorage)
{
    QStringList out;
    if (WithStorage && ObjType == otTable) {
        QStringList parents;
        // The grid supplies blank rows too, and one blank name would break the whole list.
        for (const QString &p : State.Parents)
            if (!p.trimmed().isEmpty())
                parents << KvQuoteQualifiedName(p);
        if (!parents.isEmpty())
            out << QStringLiteral("INHERITS (") + parents.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (WithStorage && (ObjType == otTable || ObjType == otMView)) {
        QStringList lines;
        // The options this frame does not edit are written whether or not custom autovacuum
        // settings are on.
        for (const QString &o : State.RelOther)
            lines << QStringLiteral("    ") + KvRelOptionText(o) + QLatin1Char(',');
        for (const QString &o : State.ToastOther)
            lines << QStringLiteral("    ") + KvRelOptionText(o, QStringLiteral("toast.")) + QLatin1Char(',');
        // Pass 0 writes the values of the table and pass 1 those of its TOAST table. With custom
        // settings off the condition fails at once and neither is written.
        for (int t = 0; t < 2 && State.AutoVacuum; ++t) {
            const TkvVacuumSettings &s = t == 0 ? State.Rel : State.Toast;
            for (int i = 0; i < KV_VACUUM_PARAMS; ++i)
                if (!s.Values[i].isEmpty())
                    lines << paramLine(i, t == 1, s.Values[i]);
        }
        // PostgreSQL rejects an empty "WITH ()", so the clause needs at least one line.
        if (!lines.isEmpty()) {
            closeList(lines);
            out << QStringLiteral("WITH (") << lines << QStringLiteral(")");
        }
    }
    // OnCommit is 1 for deleting the rows at commit and 2 for keeping them through the session.
    // With 0 no clause is written and the server's default applies.
    if (ObjType == otTable && State.Type == ptTemp) {
        if (State.OnCommit == 1)
            out << QStringLiteral("ON COMMIT DELETE ROWS");
        else if (State.OnCommit == 2)
            out << QStringLiteral("ON COMMIT PRESERVE ROWS");
    }
    if (WithStorage && !State.Tablespace.trimmed().isEmpty())
        out << QStringLiteral("TABLESPACE ") + KvQuoteName(State.Tablespace.trimmed());
    return out;
}

// Compares both relations parameter by parameter and collects one SET and one RESET statement.
// While custom settings are on, each value present is set again, changed or not. A value that was
// saved and is now empty is reset: a saved threshold "50" that has been cleared gives
// "AUTOVACUUM_VACUUM_THRESHOLD" in the RESET list.
QStringList KvStorageAlterVacuum(const TkvStorageState &Now, const TkvStorageState &Saved,
                                 const QString &QualifiedName, int ObjType)
{
    QStringList set, reset;
    for (int t = 0; t < 2; ++t) {
        const TkvVacuumSettings &cur = t == 0 ? Now.Rel : Now.Toast;
        const TkvVacuumSettings &old = t == 0 ? Saved.Rel : Saved.Toast;
        for (int i = 0; i < KV_VACUUM_PARAMS; ++i) {
            // With custom settings off nothing is set: what was set before is reset.
            const QString value = Now.AutoVacuum ? cur.Values[i] : QString();
            const QString before = Saved.AutoVacuum ? old.Values[i] : QString();
            if (!value.isEmpty() && (value != before || Now.AutoVacuum))
                set << paramLine(i, t == 1, value);
            else if (value.isEmpty() && !before.isEmpty())
                reset << paramLine(i, t == 1, QString());
        }
    }
    const QString head = (ObjType == otMView ? QStringLiteral("ALTER MATERIALIZED VIEW ") : QStringLiteral("ALTER TABLE ")) +
                         QualifiedName;
    QStringList out;
    // An empty list would be a syntax error, so each statement appears only when it has lines. The
    // ";" is a list entry of its own, as in the other statement writers here.
    if (!set.isEmpty()) {
        closeList(set);
        out << head + QStringLiteral(" SET (") << set << QStringLiteral(")") << QStringLiteral(";");
    }
    if (!reset.isEmpty()) {
        closeList(reset);
        out << head + QStringLiteral(" RESET (") << reset << QStringLiteral(")") << QStringLiteral(";");
    }
    return out;
}

QStringList KvStorageAlterParents(const TkvStorageState &Now, const QStringList &CatalogueParents,
                                  const QString &QualifiedName)
{
    const QString head = QStringLiteral("ALTER TABLE ") + QualifiedName;
    QStringList out, removed, added;
    // A row beyond the end of ParentSlots counts as added, so a state filled with parent names
    // alone works too.
    auto slotOf = [&Now](int row) { return row < Now.ParentSlots.size() ? Now.ParentSlots[row] : 0; };
    // Added rows.
    for (int r = 0; r < Now.Parents.size(); ++r)
        if (!Now.Parents[r].trimmed().isEmpty() && slotOf(r) == 0)
            out << head + QStringLiteral(" INHERIT ") + KvQuoteQualifiedName(Now.Parents[r]) << QStringLiteral(";");
    // Loaded rows whose parent was replaced by another.
    for (int r = 0; r < Now.Parents.size(); ++r) {
        const int slot = slotOf(r);
        const QString cell = Now.Parents[r].trimmed();
        // The upper bound protects the index below; blank cells are left to the last loop, which
        // treats them as removed.
        if (slot <= 0 || slot > CatalogueParents.size() || cell.isEmpty())
            continue;
        const QString old = CatalogueParents[slot - 1];
        // CatalogueParents holds names already quoted, so the cell has to be quoted before the
        // comparison. Otherwise a name typed without quotes could look like a different parent.
        if (KvQuoteQualifiedName(cell) != old) {
            removed << head + QStringLiteral(" NO INHERIT ") + old << QStringLiteral(";");
            added << head + QStringLiteral(" INHERIT ") + KvQuoteQualifiedName(cell) << QStringLiteral(";");
        }
    }
    // All removals go before the additions. If two rows swap their parents, adding the second
    // parent first would fail, because the table still inherits from it.
    out << removed << added;
    // Loaded parents whose rows were deleted or emptied.
    for (int p = 0; p < CatalogueParents.size(); ++p) {
        // Looked up by slot and not by name: a row whose parent was replaced still counts as kept,
        // since its NO INHERIT has already been written above.
        bool kept = false;
        for (int r = 0; r < Now.Parents.size() && !kept; ++r)
            kept = slotOf(r) == p + 1 && !Now.Parents[r].trimmed().isEmpty();
        if (!kept)
            out << head + QStringLiteral(" NO INHERIT ") + CatalogueParents[p] << QStringLiteral(";");
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TfraStorage::TfraStorage(TkvDefineForm *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner)
{
    setObjectName(QStringLiteral("fraStorage"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    pnlStorageType = new QWidget(this);
    auto *typeRow = new QHBoxLayout(pnlStorageType);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(new QLabel(QStringLiteral("格納方法"), pnlStorageType));
    cmbStorageType = new TkvComboBox(pnlStorageType);
    cmbStorageType->setObjectName(QStringLiteral("cmbStorageType"));
    cmbStorageType->setEditable(false);
    cmbStorageType->setMinimumWidth(140);
    typeRow->addWidget(cmbStorageType);
    typeRow->addStretch(1);
    main->addWidget(pnlStorageType);

    pagStorage = new QStackedWidget(this);
    main->addWidget(pagStorage, 1);

    // Tablespace and autovacuum.
    tabDefault = new QWidget;
    tabDefault->setObjectName(QStringLiteral("tabDefault"));
    auto *def = new QVBoxLayout(tabDefault);
    auto *tbsRow = new QHBoxLayout;
    tbsRow->addWidget(new QLabel(QStringLiteral("表領域"), tabDefault));
    auto *tbs = new TkvComboBox(tabDefault);
    // Editable, so a name can be typed without asking the server. The list itself is read each
    // time it is dropped down.
    tbs->setEditable(true);
    tbs->setMaxVisibleItems(20);
    tbs->setMinimumWidth(200);
    tbs->OnDropDown = [this, tbs] {
        TfrmObject *c = Connection();
        if (!c)
            return;
        // Clearing the list also loses the text in the edit part, so it is put back afterwards.
        // The signals are blocked meanwhile, because opening the list would otherwise count as a
        // change.
        const QString text = tbs->currentText();
        QStringList names;
        c->GetTBS(names);
        // pg_global holds only the catalogues shared by all databases: no relation goes there.
        names.removeAll(QStringLiteral("pg_global"));
        names.sort();
        tbs->blockSignals(true);
        tbs->clear();
        tbs->addItems(names);
        tbs->setCurrentText(text);
        tbs->blockSignals(false);
    };
    cmbTBS = tbs;
    cmbTBS->setObjectName(QStringLiteral("cmbTBS"));
    tbsRow->addWidget(cmbTBS);
    tbsRow->addStretch(1);
    def->addLayout(tbsRow);
    chkAutoVacuum = new TkvCheckBox(QStringLiteral("自動バキューム"), tabDefault);
    chkAutoVacuum->setObjectName(QStringLiteral("chkAutoVacuum"));
    // Starts hidden, like the group below; cmbStorageTypeChange shows both for the kinds of object
    // that have autovacuum settings.
    chkAutoVacuum->hide();
    def->addWidget(chkAutoVacuum);
    grpAutoVacuum = new QGroupBox(tabDefault);
    grpAutoVacuum->setObjectName(QStringLiteral("grpAutoVacuum"));
    grpAutoVacuum->hide();
    auto *grid = new QGridLayout(grpAutoVacuum);
    rdoVacuumTarget = new QGroupBox(QStringLiteral("バキューム対象"), grpAutoVacuum);
    auto *targets = new QHBoxLayout(rdoVacuumTarget);
    rdoTargetTable = new TkvRadioButton(QStringLiteral("テーブル"), rdoVacuumTarget);
    rdoTargetToast = new TkvRadioButton(QStringLiteral("トーストテーブル"), rdoVacuumTarget);
    rdoTargetTable->setChecked(true);
    targets->addWidget(rdoTargetTable);
    targets->addWidget(rdoTargetToast);
    targets->addStretch(1);
    grid->addWidget(rdoVacuumTarget, 0, 0, 1, 2);
    // Parameter i sits in grid row i + 1, below the target choice in row 0. Each cell holds two
    // controls, one for the table and one for its TOAST table, and rdoVacuumTargetClick shows one
    // of them at a time.
    for (int i = 0; i < KV_VACUUM_PARAMS; ++i) {
        lblParam[i] = new QLabel(QString::fromUtf16(ParamLabels[i]), grpAutoVacuum);
        grid->addWidget(lblParam[i], i + 1, 0);
        auto *cell = new QWidget(grpAutoVacuum);
        auto *cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        if (i == 0) {
            chkEnabled = new TkvCheckBox(cell);
            chkToastEnabled = new TkvCheckBox(cell);
            chkEnabled->setObjectName(QStringLiteral("chkEnabled"));
            chkToastEnabled->setObjectName(QStringLiteral("chkToastEnabled"));
            for (TkvCheckBox *c : {chkEnabled, chkToastEnabled}) {
                // Not set (partly checked), TRUE (checked) or FALSE (unchecked).
                c->setTristate(true);
                // State and text are set before the signal is connected, so building the frame
                // does not mark anything, and the first text has to be written by hand.
                c->setCheckState(Qt::PartiallyChecked);
                c->setText(QStringLiteral("未設定"));
                cellLayout->addWidget(c);
                connect(c, &QCheckBox::stateChanged, this, [this, c] {
                    c->setText(c->checkState() == Qt::Checked     ? QStringLiteral("TRUE")
                               : c->checkState() == Qt::Unchecked ? QStringLiteral("FALSE")
                                                                  : QStringLiteral("未設定"));
                    MarkModified();
                });
            }
        } else {
            // Slot 0 of both arrays gets no edit, because that parameter is a check box. This is
            // why the loops over the edits start at 1.
            txtRel[i] = new TkvNumEdit(cell);
            txtToast[i] = new TkvNumEdit(cell);
            txtRel[i]->setObjectName(QStringLiteral("txtRel_") + KvVacuumParamNames()[i]);
            txtToast[i]->setObjectName(QStringLiteral("txtToast_") + KvVacuumParamNames()[i]);
            for (TkvNumEdit *e : {txtRel[i], txtToast[i]}) {
                e->setFixedWidth(120);
                cellLayout->addWidget(e);
                connect(e, &QLineEdit::textChanged, this, [this] { MarkModified(); });
            }
        }
        cellLayout->addStretch(1);
        grid->addWidget(cell, i + 1, 1);
    }
    grid->setColumnStretch(1, 1);
    def->addWidget(grpAutoVacuum);
    def->addStretch(1);
    pagStorage->addWidget(tabDefault);

    // Temporary table.
    tabTemporary = new QWidget;
    tabTemporary->setObjectName(QStringLiteral("tabTemporary"));
    auto *tmp = new QVBoxLayout(tabTemporary);
    grpOnCommit = new QGroupBox(QStringLiteral("データ保持期間"), tabTemporary);
    auto *oc = new QVBoxLayout(grpOnCommit);
    rdoTransaction = new TkvRadioButton(QStringLiteral("コミット後にデータ削除"), grpOnCommit);
    rdoSession = new TkvRadioButton(QStringLiteral("セッション終了後にデータ削除"), grpOnCommit);
    oc->addWidget(rdoTransaction);
    oc->addWidget(rdoSession);
    tmp->addWidget(grpOnCommit);
    tmp->addStretch(1);
    pagStorage->addWidget(tabTemporary);

    // Inheritance parents.
    tabPartition = new QWidget;
    tabPartition->setObjectName(QStringLiteral("tabPartition"));
    auto *part = new QVBoxLayout(tabPartition);
    auto *bar = new QToolBar(tabPartition);
    btnPartIns = new QToolButton(bar);
    btnPartIns->setToolTip(QStringLiteral("パーティションの追加"));
    btnPartIns->setText(QStringLiteral("+"));
    btnPartDel = new QToolButton(bar);
    btnPartDel->setToolTip(QStringLiteral("パーティションの削除"));
    btnPartDel->setText(QStringLiteral("-"));
    // Without a main window there are no icons, and the buttons keep their "+" and "-" texts.
    if (IkvMainWindow *mw = KvMainWindow()) {
        btnPartIns->setIcon(mw->ImageIcon(39));
        btnPartDel->setIcon(mw->ImageIcon(40));
    }
    bar->addWidget(btnPartIns);
    bar->addWidget(btnPartDel);
    part->addWidget(bar);
    grdPartition = new TkvStringGrid(tabPartition);
    grdPartition->setObjectName(QStringLiteral("grdPartition"));
    grdPartition->SetColCount(1);
    // The header row and one blank row to type into.
    grdPartition->SetRowCount(2);
    grdPartition->SetHeader({QStringLiteral("親テーブル名")});
    grdPartition->setColumnWidth(0, 389);
    grdPartition->SetEditStyles(0, gePickList);
    grdPartition->OnGetPickListitems = [this](int, int ARow, QStringList &Items) {
        TfrmObject *c = Connection();
        // Row 0 is the header and has no list.
        if (!c || ARow < 1)
            return;
        TkvWaitCursor wait;
        // Offers ordinary tables outside the system schemas. The four backslashes reach the server
        // as two, and its E'' string turns them into one, so LIKE sees pg\_% with a literal
        // underscore. Unescaped, the underscore would match any character and a user schema such
        // as "pgdata" would drop out.
        TkvQuery *q = c->OpenSQL(QStringLiteral(
            "SELECT N.nspname, C.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
            "WHERE C.relkind = 'r' AND (N.nspname NOT LIKE E'pg\\\\_%' AND N.nspname NOT IN ('information_schema')) "
            "ORDER BY C.relnamespace, C.relname"));
        // Quoted in the same way as the names in FParents, so picking the parent a row already has
        // does not count as a replacement.
        for (q->First(); !q->Eof(); q->Next())
            Items << KvQuoteName(q->AsString(0)) + QLatin1Char('.') + KvQuoteName(q->AsString(1));
        q->Close();
    };
    grdPartition->OnSetEditText = [this](TkvStringGrid *, int, int, const QString &) { MarkModified(); };
    part->addWidget(grdPartition, 1);
    pagStorage->addWidget(tabPartition);

    qryPartition = new TkvQuery(this);
    qryVacuum = new TkvQuery(this);
    qryPartition->SetReadOnly(true);
    qryVacuum->SetReadOnly(true);

    // Init and ShowDefine change the list while FLoading is raised and call the handler themselves
    // once everything is in place.
    connect(cmbStorageType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            cmbStorageTypeChange();
    });
    connect(cmbTBS, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
    connect(chkAutoVacuum, &QCheckBox::clicked, this, KvGuarded([this] { chkAutoVacuumClick(); }));
    // One button is enough: the two exclude each other, so any switch toggles this one.
    connect(rdoTargetTable, &QRadioButton::toggled, this, [this] { rdoVacuumTargetClick(); });
    connect(rdoTransaction, &QRadioButton::toggled, this, [this] { MarkModified(); });
    connect(rdoSession, &QRadioButton::toggled, this, [this] { MarkModified(); });
    connect(btnPartIns, &QToolButton::clicked, this, KvGuarded([this] { btnPartInsClick(); }));
    connect(btnPartDel, &QToolButton::clicked, this, KvGuarded([this] { btnPartDelClick(); }));

    pagStorage->setCurrentWidget(tabDefault);
    // The call below arranges the enabled and visible controls for the first time, which must not
    // count as an edit.
    FLoading = true;
    chkAutoVacuumClick();
    FLoading = false;
}

// Null when the frame has no owner, so callers check before using it.
TfrmObject *TfraStorage::Connection() const
{
    return FOwner ? FOwner->Owner() : nullptr;
}

// PostgreSQL names the schemas of temporary tables pg_temp_ followed by a number, so a part of the
// name is compared and not the whole.
bool TfraStorage::SchemaIsTemp() const
{
    return FSchema.contains(QStringLiteral("pg_temp"));
}

// The single place where a change is reported to the owner window. It does nothing while FLoading
// is raised, so handlers can call it without checking.
void TfraStorage::MarkModified()
{
    if (FLoading || !FOwner)
        return;
    FOwner->SetModified(true);
    // The window's commands follow at once (作成 waits for a change).
    if (auto *w = qobject_cast<TkvDefineForm *>(FOwner))
        w->RefreshCommands();
}

// A partitioned table keeps no rows of its own and PostgreSQL refuses these options for it, so
// they are neither shown nor, through State, written.
bool TfraStorage::ShowsAutoVacuum() const
{
    return (FObjType == otTable || FObjType == otMView) && !FPartitioned;
}

// Takes the names, offers the storage types that fit the object and prepares both queries, which
// ShowDefine then opens.
void TfraStorage::Init(const QString &Schema, const QString &ObjectName)
{
    FSchema = Schema;
    FObjectName = ObjectName;
    TableName = ObjectName;
    // For a kind other than a table that is already set, a further call just takes the new names;
    // the type list and the query texts stay as they are.
    if (FObjType != -1 && FObjType != otTable)
        return;
    IsInit = true;
    FObjType = FOwner ? FOwner->ObjType() : otTable;
    const bool isNew = FOwner && FOwner->IsNew();
    FLoading = true;
    cmbStorageType->clear();
    // An existing table in a temporary schema cannot be a permanent one, so the standard type is
    // not offered for it. A new table may still become any of the three types.
    if (isNew || !SchemaIsTemp())
        cmbStorageType->addItem(StorageTypeText(ptNormal));
    if (FObjType == otTable) {
        if (isNew)
            cmbStorageType->addItems({StorageTypeText(ptTemp), StorageTypeText(ptPartition)});
        else if (SchemaIsTemp())
            cmbStorageType->addItem(StorageTypeText(ptTemp));
        else
            cmbStorageType->addItem(StorageTypeText(ptPartition));
    }
    cmbStorageType->setCurrentIndex(0);
    FLoading = false;
    if (FObjType == otTable || FObjType == otMView)
        cmbStorageTypeChange();

    // Parents are found by the child's own oid (schema and name), never by its name alone. A
    // partition's parent is its partitioned table, not an inheritance parent.
    TfrmObject *c = Connection();
    // Without a connection the version is 0, which leaves out the conditions that need a newer
    // server.
    const int ver = c ? c->DBVer : 0;
    // Sorted by inhseqno, so the parents come in their declared order. Their positions in this
    // result become the slot numbers of the grid rows.
    qryPartition->SetSQL(QStringLiteral(
        "SELECT N.nspname, C.relname FROM pg_inherits I JOIN pg_class C ON C.oid = I.inhparent "
        "JOIN pg_namespace N ON N.oid = C.relnamespace JOIN pg_class C2 ON C2.oid = I.inhrelid "
        "JOIN pg_namespace N2 ON N2.oid = C2.relnamespace WHERE N2.nspname = :SCHEMA AND C2.relname = :TBLNAME ") +
        (ver >= kvPartitionedTableVersion ? QStringLiteral("AND NOT C2.relispartition ") : QString()) + QStringLiteral("ORDER BY I.inhseqno"));
    // The options are read whole and taken apart here, so every value keeps its type and text.
    QString kinds = KvServerAtLeast(ver, kvMaterializedViewVersion) ? QStringLiteral("'r','s','t','m'") : QStringLiteral("'r','s','t'");
    if (ver >= kvPartitionedTableVersion)
        kinds += QStringLiteral(",'p'");
    // The options are joined with line breaks, because a comma may occur inside a value;
    // ShowDefine splits at the same character. TOAST options are stored with the TOAST relation,
    // hence the second pg_class, outer joined so that a table without one still gives a row.
    qryVacuum->SetSQL(QStringLiteral(
        "SELECT array_to_string(REL.reloptions, E'\\n'), array_to_string(TST.reloptions, E'\\n'), REL.relkind::text "
        "FROM pg_class REL LEFT OUTER JOIN pg_class TST ON TST.oid = REL.reltoastrelid "
        "LEFT OUTER JOIN pg_namespace NMS ON NMS.oid = REL.relnamespace "
        "WHERE NMS.nspname = :SCHEMA AND REL.relname = :TBLNAME AND REL.relkind IN (") + kinds + QStringLiteral(")"));
}

// Refreshes the page only if it is the standard one, where the autovacuum controls depend on the
// flag. FLoading keeps this from counting as a user's change.
void TfraStorage::SetPartitioned(bool Value)
{
    FPartitioned = Value;
    if (GetStorageType() == ptNormal) {
        FLoading = true;
        cmbStorageTypeChange();
        FLoading = false;
    }
}

// Loads the controls from the catalogue with FLoading raised throughout. A failing query is
// closed, FLoading is lowered and the error passed on; a flag left raised would make MarkModified
// ignore all later edits.
void TfraStorage::ShowDefine()
{
    TkvWaitCursor wait;
    const bool isTable = FObjType == otTable;
    const int typeIndex = isTable && !grpOnCommit->isHidden() && FOwner && !FOwner->IsNew() ? ptTemp : ptNormal;
    FLoading = true;
    if (isTable || FObjType == otMView) {
        qryVacuum->ParamByName(QStringLiteral("SCHEMA")).value = FSchema;
        qryVacuum->ParamByName(QStringLiteral("TBLNAME")).value = TableName;
        // Cleared before the query, so options of an earlier load cannot stay behind when no row
        // is found.
        FRelOther.clear();
        FToastOther.clear();
        try {
            qryVacuum->Open();
            if (!qryVacuum->IsEmpty()) {
                const TkvVacuumSettings rel = KvReadRelOptions(qryVacuum->AsString(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                const TkvVacuumSettings toast = KvReadRelOptions(qryVacuum->AsString(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                FRelOther = KvOtherRelOptions(qryVacuum->AsString(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                FToastOther = KvOtherRelOptions(qryVacuum->AsString(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                // Has to be known before cmbStorageTypeChange runs below, since that decides by it
                // whether the autovacuum controls appear.
                FPartitioned = qryVacuum->AsString(2) == QLatin1String("p");
                // Any autovacuum value of either relation means custom settings.
                chkAutoVacuum->setChecked(!rel.IsEmpty() || !toast.IsEmpty());
                WriteControls(false, rel);
                WriteControls(true, toast);
            }
        } catch (...) {
            qryVacuum->Close();
            FLoading = false;
            throw;
        }
        qryVacuum->Close();
        // setChecked does not emit clicked, the signal this handler is connected to, so the
        // controls are enabled or disabled by an explicit call.
        chkAutoVacuumClick();
    }
    if (isTable) {
        grdPartition->Clear();
        FParents.clear();
        qryPartition->ParamByName(QStringLiteral("SCHEMA")).value = FSchema;
        qryPartition->ParamByName(QStringLiteral("TBLNAME")).value = TableName;
        try {
            qryPartition->Open();
            for (qryPartition->First(); !qryPartition->Eof(); qryPartition->Next())
                FParents << KvQuoteName(qryPartition->AsString(0)) + QLatin1Char('.') + KvQuoteName(qryPartition->AsString(1));
        } catch (...) {
            qryPartition->Close();
            FLoading = false;
            throw;
        }
        qryPartition->Close();
        // Two rows more than parents: the header and a blank row for typing. With two parents,
        // rows 1 and 2 get the slots 1 and 2, and row 3 stays empty with slot 0, which marks it as
        // new.
        grdPartition->SetRowCount(FParents.size() + 2);
        for (int n = 0; n < FParents.size(); ++n) {
            grdPartition->SetCells(0, n + 1, FParents[n]);
            grdPartition->SetObjects(0, n + 1, n + 1);
        }
        grdPartition->SetCells(0, FParents.size() + 1, QString());
        grdPartition->SetObjects(0, FParents.size() + 1, 0);
    }
    const int i = cmbStorageType->findText(StorageTypeText(TStorageType(typeIndex)));
    cmbStorageType->setCurrentIndex(i);
    // The combo's own signal is ignored while FLoading is raised, so the page is switched here.
    cmbStorageTypeChange();
    FLoading = false;
}

// Decides by the text, because the list holds different items for different objects and an item's
// index is therefore not its type. Any other text, an empty one included, counts as the standard
// type.
TStorageType TfraStorage::GetStorageType() const
{
    const QString t = cmbStorageType->currentText();
    if (t == StorageTypeText(ptPartition))
        return ptPartition;
    if (t == StorageTypeText(ptTemp))
        return ptTemp;
    return ptNormal;
}

// Brings up the page of the chosen type. The autovacuum group is hidden first and shown again only
// on the standard page of an object that has such settings.
void TfraStorage::cmbStorageTypeChange()
{
    btnPartIns->setEnabled(true);
    btnPartDel->setEnabled(true);
    grpAutoVacuum->hide();
    switch (GetStorageType()) {
    case ptNormal:
        pagStorage->setCurrentWidget(tabDefault);
        grpAutoVacuum->setVisible(ShowsAutoVacuum());
        chkAutoVacuum->setVisible(ShowsAutoVacuum());
        break;
    case ptPartition: pagStorage->setCurrentWidget(tabPartition); break;
    case ptTemp:
        pagStorage->setCurrentWidget(tabTemporary);
        // Hidden for an existing table in a temporary schema, as ON COMMIT can be given only when
        // a table is created. State then leaves OnCommit at its default.
        grpOnCommit->setVisible((FOwner && FOwner->IsNew()) || !SchemaIsTemp());
        break;
    }
    MarkModified();
}

void TfraStorage::chkAutoVacuumClick()
{
    const bool on = chkAutoVacuum->isChecked();
    const bool toast = rdoTargetToast->isChecked();
    rdoVacuumTarget->setEnabled(on);
    (toast ? chkToastEnabled : chkEnabled)->setEnabled(on);
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i)
        (toast ? txtToast[i] : txtRel[i])->setEnabled(on);
    // Has to come after the loop, which for TOAST also enables the two analyze edits; this call
    // disables them again.
    rdoVacuumTargetClick();
    MarkModified();
}

// Swaps the visible set of controls and copies no values: both sets keep what was entered, and
// State reads both whichever one is shown.
void TfraStorage::rdoVacuumTargetClick()
{
    const bool toast = rdoTargetToast->isChecked();
    const bool on = chkAutoVacuum->isChecked();
    chkEnabled->setVisible(!toast);
    chkToastEnabled->setVisible(toast);
    chkToastEnabled->setEnabled(on);
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i) {
        txtRel[i]->setVisible(!toast);
        txtToast[i]->setVisible(toast);
        // A TOAST table has no analyze parameters.
        const bool analyze = KvVacuumParamIsAnalyze(i);
        if (analyze) {
            lblParam[i]->setEnabled(!toast);
            txtRel[i]->setEnabled(on);
            txtToast[i]->setEnabled(false);
        } else {
            (toast ? txtToast[i] : txtRel[i])->setEnabled(on);
        }
    }
}

// When the TOAST choice goes away while it is selected, the table is selected instead; that
// toggles the button and so brings the table's controls back.
void TfraStorage::SetToastTarget(bool HasToast)
{
    rdoTargetToast->setVisible(HasToast);
    if (!HasToast && rdoTargetToast->isChecked())
        rdoTargetTable->setChecked(true);
}

int TfraStorage::VacuumTargetCount() const
{
    return rdoTargetToast->isHidden() ? 1 : 2;
}

// Gathers one relation's settings in index order. The partly checked box gives null, which the
// statement writers take as not set.
TkvVacuumSettings TfraStorage::ReadControls(bool Toast) const
{
    TkvVacuumSettings s;
    const TkvCheckBox *c = Toast ? chkToastEnabled : chkEnabled;
    s.Values[0] = c->checkState() == Qt::Checked     ? QStringLiteral("TRUE")
                  : c->checkState() == Qt::Unchecked ? QStringLiteral("FALSE")
                                                     : QString();
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i) {
        // The TOAST table's analyze values are never offered, so never written.
        if (Toast && KvVacuumParamIsAnalyze(i))
            continue;
        s.Values[i] = (Toast ? txtToast[i] : txtRel[i])->text().trimmed();
    }
    return s;
}

// The inverse of ReadControls. Setting the boxes and edits fires their change signals, so the
// caller has to hold FLoading raised.
void TfraStorage::WriteControls(bool Toast, const TkvVacuumSettings &Settings)
{
    TkvCheckBox *c = Toast ? chkToastEnabled : chkEnabled;
    c->setCheckState(Settings.Values[0] == QLatin1String("TRUE")    ? Qt::Checked
                     : Settings.Values[0] == QLatin1String("FALSE") ? Qt::Unchecked
                                                                    : Qt::PartiallyChecked);
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i)
        (Toast ? txtToast[i] : txtRel[i])->setText(Settings.Values[i]);
}

// A snapshot of the controls, without any query. The values of both relations are read even with
// custom settings off; the AutoVacuum flag tells the writers whether to use them.
TkvStorageState TfraStorage::State() const
{
    TkvStorageState s;
    s.Type = GetStorageType();
    // isHidden concerns the control itself, so the tablespace is also read while another page is
    // in front or the window is not on screen.
    s.Tablespace = cmbTBS->isVisible() || !cmbTBS->isHidden() ? cmbTBS->currentText() : QString();
    s.AutoVacuum = ShowsAutoVacuum() && chkAutoVacuum->isChecked();
    s.Rel = ReadControls(false);
    s.Toast = ReadControls(true);
    // Not editable here, so these are passed on as ShowDefine last read them.
    s.RelOther = FRelOther;
    s.ToastOther = FToastOther;
    if (s.Type == ptTemp && !grpOnCommit->isHidden())
        s.OnCommit = rdoTransaction->isChecked() ? 1 : rdoSession->isChecked() ? 2 : 0;
    // Blank rows are included, which keeps Parents and ParentSlots aligned by index; the writers
    // skip the blanks themselves. Row 0 is the header.
    for (int r = 1; r < grdPartition->RowCount(); ++r) {
        s.Parents << grdPartition->Cells(0, r);
        s.ParentSlots << grdPartition->Objects(0, r).toInt();
    }
    return s;
}

void TfraStorage::Save()
{
    cmbStorageType->Save();
    rdoTransaction->Save();
    rdoSession->Save();
    cmbTBS->Save();
    chkAutoVacuum->Save();
    chkEnabled->Save();
    chkToastEnabled->Save();
    for (int i = 1; i < KV_VACUUM_PARAMS; ++i) {
        txtRel[i]->Save();
        txtToast[i]->Save();
    }
    grdPartition->Save();
    // The base that IsChanged and GetSourceAlterV compare with. FParents is not touched: parents
    // are compared with what ShowDefine last read from the catalogue.
    FSaved = State();
}

// True when the ON COMMIT choice differs from the saved one, a property that no ALTER TABLE can
// change.
bool TfraStorage::IsCreate() const
{
    return rdoTransaction->IsChanged() || rdoSession->IsChanged();
}

// Answers for the autovacuum settings alone; for a Mode other than ptNormal the result is false.
bool TfraStorage::IsChanged(TStorageType Mode) const
{
    if (Mode != ptNormal)
        return false;
    // Every autovacuum value counts, the enabled boxes and both relations included: a change
    // that is not counted would never be written.
    const TkvStorageState now = State();
    return now.AutoVacuum != FSaved.AutoVacuum || !(now.Rel == FSaved.Rel) || !(now.Toast == FSaved.Toast);
}

void TfraStorage::GetSourceCreate(QStringList &Source, TSourceMode Mode) const
{
    if (Mode == smShow && !Option.ShowStorageSource)
        return;
    TkvWaitCursor wait;
    // For display the option was checked just above, so everything is written. For other modes the
    // script option decides, and without it an ON COMMIT clause still comes through.
    const bool storage = Mode == smShow || ScriptOption.Storage;
    Source << KvStorageCreateClauses(State(), FObjType, storage);
}

// Needs a Save after loading: against an empty snapshot, a value the user has cleared would not be
// reset.
void TfraStorage::GetSourceAlterV(QStringList &Source) const
{
    Source << KvStorageAlterVacuum(State(), FSaved, KvQuoteName(FSchema) + QLatin1Char('.') + KvQuoteName(FObjectName),
                                   FObjType);
}

// Compares with FParents, the quoted names from the catalogue, and not with the snapshot of Save,
// since the slots count positions in that list. The display option matters only for smShow.
void TfraStorage::GetSourceAlterP(QStringList &Source, TSourceMode Mode) const
{
    if (Mode == smShow && !Option.ShowStorageSource)
        return;
    TkvWaitCursor wait;
    Source << KvStorageAlterParents(State(), FParents, KvQuoteName(FSchema) + QLatin1Char('.') + KvQuoteName(FObjectName));
}

void TfraStorage::btnPartInsClick()
{
    grdPartition->setFocus();
    const int row = grdPartition->RowCount();
    grdPartition->SetRowCount(row + 1);
    // Slot 0 marks the row as added, which later gives a plain INHERIT. The window is not marked
    // as modified yet, because a blank row produces no statement; typing into it does that.
    grdPartition->SetObjects(0, row, 0);
    grdPartition->SetCurrentCell(0, row);
}

void TfraStorage::btnPartDelClick()
{
    // The header and one row always stay, so there is a place to type. A loaded parent whose slot
    // is then missing from the rows gets its NO INHERIT from KvStorageAlterParents.
    if (grdPartition->RowCount() > 2)
        grdPartition->DeleteRow(grdPartition->Row());
    MarkModified();
}
