#include "rgrant.h"

#include "fobject.h"
#include "kvchklst.h"
#include "kvcomctrls.h"
#include "kvdb.h"
#include "kvforms.h"
#include "kvsession_scope.h"
#include "kvsub_catalogsql.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvwait.h"

#include <QBuffer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kPublic = QStringLiteral("public");

// A text of the kind table (the sources hold them as UTF-16 literals).
QString tableItem(const char16_t *Text) { return QString::fromUtf16(Text); }

// The rows a role of this name stands for (the ACL names roles exactly as they are spelt).
int rowOf(const QList<TkvGrantRow> &Rows, const QString &Role)
{
    for (int i = 0; i < Rows.size(); ++i)
        if (Rows[i].Role == Role)
            return i;
    return -1;
}

bool isRoutine(int ObjType)
{
    return ObjType == otProcedure || ObjType == otFunction || ObjType == otAggregate;
}

// The role as a statement names it: PUBLIC bare (a quoted "public" would name a role).
QString roleText(const QString &Role)
{
    return Role == kPublic ? QStringLiteral("PUBLIC") : KvQuoteName(Role);
}

// Reads one name of an aclitem text from At: a double-quoted name with doubled inner quotes, or
// the characters up to one of Stops. False on an unclosed quote.
bool readAclName(const QString &Text, qsizetype &At, const QString &Stops, QString &Name)
{
    Name.clear();
    if (At < Text.size() && Text[At] == QLatin1Char('"')) {
        ++At;
        while (At < Text.size()) {
            if (Text[At] == QLatin1Char('"')) {
                if (At + 1 < Text.size() && Text[At + 1] == QLatin1Char('"')) {
                    Name += QLatin1Char('"');
                    At += 2;
                    continue;
                }
                ++At;
                return true;
            }
            Name += Text[At++];
        }
        return false;
    }
    while (At < Text.size() && !Stops.contains(Text[At]))
        Name += Text[At++];
    return true;
}

} // namespace

TkvGrantKind KvGrantKind(int ObjType)
{
    TkvGrantKind k;
    switch (ObjType) {
    case otTable:
    case otView:
    case otMView:
        k.Word = QStringLiteral("TABLE ");
        k.Letters = QStringLiteral("daxrtDw");
        k.Names = {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("REFERENCES"), QStringLiteral("SELECT"),
                   QStringLiteral("TRIGGER"), QStringLiteral("TRUNCATE"), QStringLiteral("UPDATE")};
        k.Items = {tableItem(u"DELETE(データ削除権)"), tableItem(u"INSERT(データ追加権)"), tableItem(u"REFERENCES(制約作成権)"),
                   tableItem(u"SELECT(データ問合せ権)"), tableItem(u"TRIGGER(トリガ作成権)"), tableItem(u"TRUNCATE(データ消去権)"),
                   tableItem(u"UPDATE(データ更新権)")};
        break;
    case otProcedure:
    case otFunction:
    case otAggregate:
    case otPackage:
    case otPackageBody:
        k.Word = ObjType == otProcedure ? QStringLiteral("PROCEDURE ")
                 : isRoutine(ObjType)   ? QStringLiteral("FUNCTION ")
                                        : QStringLiteral("PACKAGE ");
        k.Letters = QStringLiteral("X");
        k.Names = {QStringLiteral("EXECUTE")};
        k.Items = {tableItem(u"EXECUTE(関数実行権)")};
        break;
    case otType:
        k.Word = QStringLiteral("TYPE ");
        k.Letters = QStringLiteral("U");
        k.Names = {QStringLiteral("USAGE")};
        k.Items = {tableItem(u"USAGE(関数実行権)")};
        break;
    case otSequence:
        k.Word = QStringLiteral("SEQUENCE ");
        k.Letters = QStringLiteral("rwU");
        k.Names = {QStringLiteral("SELECT"), QStringLiteral("UPDATE"), QStringLiteral("USAGE")};
        k.Items = {tableItem(u"SELECT(データ問合せ権)"), tableItem(u"UPDATE(データ更新権)"), tableItem(u"USAGE(関数実行権)")};
        break;
    default: break;
    }
    return k;
}

bool KvParseAclItem(const QString &Item, TkvAclEntry &Entry)
{
    Entry = {};
    qsizetype at = 0;
    if (!readAclName(Item, at, QStringLiteral("="), Entry.Grantee))
        return false;
    if (at >= Item.size() || Item[at] != QLatin1Char('='))
        return false;
    ++at;
    while (at < Item.size() && Item[at] != QLatin1Char('/'))
        Entry.Privileges += Item[at++];
    if (at < Item.size()) {
        ++at;
        if (!readAclName(Item, at, QString(), Entry.Grantor) || at != Item.size())
            return false;
    }
    for (QChar c : Entry.Privileges)
        if (!c.isLetter() && c != QLatin1Char('*'))
            return false;
    return true;
}

QString KvAclMark(const QString &Privileges, QChar Letter)
{
    const qsizetype at = Privileges.indexOf(Letter);
    if (at < 0)
        return {};
    return at + 1 < Privileges.size() && Privileges[at + 1] == QLatin1Char('*') ? QStringLiteral("G") : QStringLiteral("*");
}

QStringList KvObjectGrantLines(TfrmObject *Owner, const QString &Schema, const QString &Name, const QString &Kind)
{
    // The script option that leaves the logon schema out is for files the user reads and runs.
    struct OwnerKept {
        int Owner = ScriptOption.Owner;
        ~OwnerKept() { ScriptOption.Owner = Owner; }
    } kept;
    ScriptOption.Owner = 0;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Owner->OutputGrant(Schema, Name, &buffer, 1, Kind, QString());
    const QByteArray bytes = buffer.data();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
        .split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
}

QString KvGrantObjectText(int ObjType, const QString &Schema, const QString &Name, const QString &ArgTypes)
{
    QString text = KvGrantKind(ObjType).Word + KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
    if (isRoutine(ObjType))
        text += QLatin1Char('(') + ArgTypes + QLatin1Char(')');
    return text;
}

void KvApplyAcl(QList<TkvGrantRow> &Rows, const QString &Letters, int ObjType, const QString &Owner, bool AclIsNull,
                const QList<TkvAclEntry> &Acl)
{
    auto mark = [&](int row, int col, const QString &m) {
        QString &cur = Rows[row].Marks[col];
        // A role granted a privilege by several grantors: the strongest mark shows.
        if (cur == QLatin1String("G") || m.isEmpty())
            return;
        cur = m;
        Rows[row].Saved[col] = m;
        Rows[row].Held = true;
    };
    if (AclIsNull) {
        QList<int> rows;
        if (const int r = rowOf(Rows, Owner); r >= 0)
            rows << r;
        const bool publicToo = isRoutine(ObjType) || ObjType == otPackage || ObjType == otPackageBody || ObjType == otType;
        if (const int r = rowOf(Rows, kPublic); publicToo && r >= 0)
            rows << r;
        for (int r : rows)
            for (int c = 0; c < Letters.size(); ++c)
                mark(r, c, QStringLiteral("*"));
        return;
    }
    for (const TkvAclEntry &e : Acl) {
        const int r = rowOf(Rows, e.Grantee.isEmpty() ? kPublic : e.Grantee);
        if (r < 0)
            continue;
        for (int c = 0; c < Letters.size(); ++c)
            mark(r, c, KvAclMark(e.Privileges, Letters[c]));
    }
}

QStringList KvGrantDependents(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QList<TkvAclEntry> &Acl)
{
    QStringList out;
    for (const TkvGrantRow &row : Rows)
        for (int c = 0; c < Kind.Letters.size(); ++c) {
            if (row.Saved.value(c) != QLatin1String("G") || row.Marks.value(c) == QLatin1String("G"))
                continue;
            for (const TkvAclEntry &e : Acl)
                if (e.Grantor == row.Role && e.Privileges.contains(Kind.Letters[c])) {
                    out << row.Role + QLatin1Char('\t') + Kind.Names[c];
                    break;
                }
        }
    return out;
}

QStringList KvGrantSource(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QString &ObjectText,
                          const QStringList &Dependents, bool Cascade)
{
    QStringList s;
    auto add = [&s](const QString &statement) { s << statement << QStringLiteral(";"); };
    for (const TkvGrantRow &row : Rows) {
        const QString role = roleText(row.Role);
        const bool isPublic = row.Role == kPublic;
        for (int c = 0; c < Kind.Names.size(); ++c) {
            const QString now = row.Marks.value(c), was = row.Saved.value(c);
            if (now == was)
                continue;
            const QString p = Kind.Names[c].trimmed();
            const QString cascade =
                Cascade && Dependents.contains(row.Role + QLatin1Char('\t') + Kind.Names[c]) ? QStringLiteral(" CASCADE") : QString();
            const QString grant = QStringLiteral("GRANT ") + p + QStringLiteral(" ON ") + ObjectText + QStringLiteral(" TO ") + role;
            if (now == QLatin1String("G")) {
                if (!isPublic)
                    add(grant + QStringLiteral(" WITH GRANT OPTION"));
                else if (was.isEmpty())
                    add(grant);
            } else if (now == QLatin1String("*")) {
                // Withdrawing only the grant option keeps the privilege itself in place all along.
                if (was == QLatin1String("G"))
                    add(QStringLiteral("REVOKE GRANT OPTION FOR ") + p + QStringLiteral(" ON ") + ObjectText +
                        QStringLiteral(" FROM ") + role + cascade);
                else
                    add(grant);
            } else {
                add(QStringLiteral("REVOKE ") + p + QStringLiteral(" ON ") + ObjectText + QStringLiteral(" FROM ") + role + cascade);
            }
        }
    }
    return s;
}

QStringList KvGrantSourceReregist(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QString &ObjectText)
{
    QStringList s;
    for (const TkvGrantRow &row : Rows) {
        const QString role = roleText(row.Role);
        for (int c = 0; c < Kind.Names.size(); ++c) {
            const QString p = Kind.Names[c].trimmed();
            const QString m = row.Marks.value(c);
            if (m.isEmpty())
                s << QStringLiteral("REVOKE ") + p + QStringLiteral(" ON ") + ObjectText + QStringLiteral(" FROM ") + role;
            else if (m == QLatin1String("G") && row.Role != kPublic)
                s << QStringLiteral("GRANT ") + p + QStringLiteral(" ON ") + ObjectText + QStringLiteral(" TO ") + role +
                         QStringLiteral(" WITH GRANT OPTION");
            else
                s << QStringLiteral("GRANT ") + p + QStringLiteral(" ON ") + ObjectText + QStringLiteral(" TO ") + role;
            s << QStringLiteral(";");
        }
    }
    return s;
}

// ---------------------------------------------------------------------------------------------

TfraGrant::TfraGrant(TkvForm *Owner, QWidget *Parent) : QWidget(Parent), FOwner(Owner)
{
    setObjectName(QStringLiteral("fraGrant"));
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    auto *grpShow = new QGroupBox(QStringLiteral(" 表示対象 "), this);
    grpShow->setObjectName(QStringLiteral("rdoShowMode"));
    auto *showLayout = new QVBoxLayout(grpShow);
    rdoShowMode0 = new QRadioButton(QStringLiteral("権限付与済みのユーザーのみ表示"), grpShow);
    rdoShowMode1 = new QRadioButton(QStringLiteral("全てのユーザーを表示"), grpShow);
    rdoShowMode0->setChecked(true);
    showLayout->addWidget(rdoShowMode0);
    showLayout->addWidget(rdoShowMode1);
    left->addWidget(grpShow);

    auto *grpGrantOption = new QGroupBox(QStringLiteral(" 選択したユーザーの権限 / GRANT OPTION "), this);
    grpGrantOption->setObjectName(QStringLiteral("grpGrantOption"));
    auto *optLayout = new QVBoxLayout(grpGrantOption);
    chkGrant = new TkvCheckListBox(grpGrantOption);
    chkGrant->setObjectName(QStringLiteral("chkGrant"));
    chkGrant->SetAllowGrayed(false);
    chkGrant->setEnabled(false);
    optLayout->addWidget(chkGrant);
    left->addWidget(grpGrantOption, 1);
    lblComment = new QLabel(QStringLiteral("* : 権限付与済　　G : GRANT OPTION"), this);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    left->addWidget(lblComment);
    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(260);
    main->addWidget(leftBox);

    lstGrant = new TkvListView(this);
    lstGrant->setObjectName(QStringLiteral("lstGrant"));
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstGrant->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstGrant->setHeaderLabels({QStringLiteral("ユーザー名")});
    main->addWidget(lstGrant, 1);

    connect(lstGrant, &QTreeWidget::itemSelectionChanged, this, [this] { lstGrantSelectItem(); });
    connect(chkGrant, &TkvCheckListBox::OnClickCheckL, this, [this] { chkGrantClick(); });
    connect(chkGrant, &TkvCheckListBox::OnClickCheckR, this, [this] { chkGrantClick(); });
    connect(rdoShowMode0, &QRadioButton::clicked, this, KvGuarded([this] { rdoShowModeClick(); }));
    connect(rdoShowMode1, &QRadioButton::clicked, this, KvGuarded([this] { rdoShowModeClick(); }));
}

TfrmObject *TfraGrant::Connection() const
{
    return FOwner && FOwner->OwnerForm() ? qobject_cast<TfrmObject *>(FOwner->OwnerForm()->ConnectionWidget()) : nullptr;
}

int TfraGrant::ShowMode() const { return rdoShowMode1->isChecked() ? 1 : 0; }

void TfraGrant::SetShowMode(int Mode)
{
    (Mode == 1 ? rdoShowMode1 : rdoShowMode0)->setChecked(true);
}

void TfraGrant::ShowData(const QString &Schema, const QString &ObjName, quint32 Oid, const QString &ArgTypes,
                         const QString &DataType)
{
    TfrmObject *c = Connection();
    if (!FOwner || !c)
        return;
    TkvWaitCursor wait;
    L_intOID = Oid;
    L_strTypLst = ArgTypes;
    FSchema = Schema;
    FObjName = ObjName;
    FObjType = FOwner->ObjType();
    FKind = KvGrantKind(FObjType);
    L_strDataType = FObjType == otType ? DataType : QString();
    FRows.clear();
    FImages.clear();
    FAcl.clear();

    // Every login role and public, then the group roles.
    const QString me = c->dbsMain->Param(QStringLiteral("User_Name"));
    QStringList users, groups;
    c->GetUser(users, true);
    c->GetRole(groups);
    auto addRow = [this](const QString &role, int image) {
        TkvGrantRow row;
        row.Role = role;
        row.Marks = row.Saved = QStringList(FKind.Letters.size(), QString());
        FRows << row;
        FImages << image;
    };
    for (const QString &u : users)
        addRow(u, u == me ? 3 : 2);
    for (const QString &g : groups)
        addRow(g, 68);

    // The ACL, one entry a row; a null item with a null ACL means the default privileges.
    QString sql;
    QStringList values;
    const QString unnest = QStringLiteral("unnest(CASE WHEN COALESCE(array_length(%1, 1), 0) = 0 "
                                          "THEN ARRAY[NULL::aclitem] ELSE %1 END)::text");
    switch (FObjType) {
    case otTable:
    case otView:
    case otMView:
    case otSequence:
        // Partitioned and foreign tables carry their privileges like any table.
        sql = QStringLiteral("SELECT ro.rolname, (cl.relacl IS NULL)::text, ") + unnest.arg(QStringLiteral("cl.relacl")) +
              QStringLiteral(", na.nspname, cl.relname FROM pg_class cl JOIN pg_namespace na ON cl.relnamespace = na.oid "
                             "LEFT JOIN pg_roles ro ON cl.relowner = ro.oid WHERE ") +
              (FObjType == otSequence ? QStringLiteral("cl.relkind = 'S'") : QStringLiteral("cl.relkind IN ('r', 'v', 'm', 'p', 'f')")) +
              QStringLiteral(" AND na.nspname = :SCHEMA AND cl.relname = :NAME");
        values = {Schema, ObjName};
        break;
    case otProcedure:
    case otFunction:
    case otAggregate:
        sql = QStringLiteral("SELECT ro.rolname, (pr.proacl IS NULL)::text, ") + unnest.arg(QStringLiteral("pr.proacl")) +
              QStringLiteral(", na.nspname, pr.proname, ") +
              // An aggregate is named by its argument types alone: GRANT takes no ORDER BY.
              (FObjType == otAggregate ? KvRoutineArgTypesSQL(QStringLiteral("pr"))
                                       : QStringLiteral("pg_get_function_identity_arguments(pr.oid)")) +
              QStringLiteral(" FROM pg_proc pr "
                             "JOIN pg_namespace na ON pr.pronamespace = na.oid LEFT JOIN pg_roles ro ON pr.proowner = ro.oid "
                             "WHERE pr.oid = :FUNCTION");
        values = {QString::number(Oid)};
        break;
    case otPackage:
    case otPackageBody:
        sql = QStringLiteral("SELECT rol.rolname, (pkg.pkgacl IS NULL)::text, ") + unnest.arg(QStringLiteral("pkg.pkgacl")) +
              QStringLiteral(", nsp.nspname, pkg.pkgname FROM ") + PackageCatalogSQL(c->DBVer) +
              QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid "
                             "LEFT JOIN pg_roles rol ON pkg.pkgowner = rol.oid "
                             "WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME");
        values = {Schema, ObjName};
        break;
    case otType: {
        // Domains and multirange types have privileges too; a multirange type's are those of its
        // range type (the server refuses them on the multirange itself), so they are read from
        // and granted on the range type.
        const bool multirange = c->ServerVersion >= kvMultirangeVersion;
        sql = QStringLiteral("SELECT ro.rolname, (t.typacl IS NULL)::text, ") + unnest.arg(QStringLiteral("t.typacl")) +
              QStringLiteral(", tn.nspname, t.typname FROM pg_type ty JOIN pg_namespace na ON ty.typnamespace = na.oid "
                             "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid ") +
              (multirange ? QStringLiteral("LEFT JOIN pg_range rg ON rg.rngmultitypid = ty.oid "
                                           "JOIN pg_type t ON t.oid = COALESCE(rg.rngtypid, ty.oid) ")
                          : QStringLiteral("JOIN pg_type t ON t.oid = ty.oid ")) +
              QStringLiteral("JOIN pg_namespace tn ON t.typnamespace = tn.oid LEFT JOIN pg_roles ro ON t.typowner = ro.oid "
                             "WHERE (cl.relkind = 'c' OR ty.typtype IN ('e', 'r', 'd', 'm') OR (ty.typtype = 'b' AND "
                             "ty.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) "
                             "AND na.nspname = :SCHEMA AND ty.typname = :TYPE");
        values = {Schema, ObjName};
        break;
    }
    default: break;
    }

    QString owner, targetSchema = Schema, targetName = ObjName, argTypes = ArgTypes;
    bool aclNull = false, found = false;
    if (!sql.isEmpty()) {
        // A routine's argument types are read under pg_catalog alone: the server names every type
        // of another schema with it, so the statements reach the routine whatever path they run
        // under (a domain of the routine's schema beside its twin of another).
        std::optional<KvQualifiedNamesScope> qualified;
        if (isRoutine(FObjType))
            qualified.emplace(c->dbsMain);
        TkvQuery *q = c->OpenSQL(sql, values);
        qualified.reset();
        for (q->First(); !q->Eof(); q->Next()) {
            found = true;
            owner = q->AsString(0);
            aclNull = q->AsString(1) == QLatin1String("true");
            targetSchema = q->AsString(3);
            targetName = q->AsString(4);
            if (isRoutine(FObjType) && argTypes.isEmpty())
                argTypes = q->AsString(5);
            if (q->IsNull(2))
                continue;
            TkvAclEntry e;
            if (KvParseAclItem(q->AsString(2), e))
                FAcl << e;
        }
        q->Close();
    }
    L_strTypLst = argTypes;
    if (found)
        KvApplyAcl(FRows, FKind.Letters, FObjType, owner, aclNull, FAcl);
    FObjectText = KvGrantObjectText(FObjType, targetSchema, targetName, argTypes);

    // The default display keeps only the roles holding a privilege.
    if (ShowMode() == 0)
        for (int i = FRows.size() - 1; i >= 0; --i)
            if (!FRows[i].Held) {
                FRows.removeAt(i);
                FImages.removeAt(i);
            }
    FillList();
    FLoaded = true;
}

void TfraGrant::FillList()
{
    FFilling = true;
    chkGrant->clear();
    chkGrant->addItems(FKind.Items);
    chkGrant->setEnabled(false);
    lstGrant->clear();
    QStringList headers{QStringLiteral("ユーザー名")};
    headers << FKind.Names;
    lstGrant->setColumnCount(headers.size());
    lstGrant->setHeaderLabels(headers);
    lstGrant->header()->resizeSection(0, 200);
    for (int c = 1; c < headers.size(); ++c)
        lstGrant->header()->resizeSection(c, 90);
    IkvMainWindow *main = KvMainWindow();
    for (int i = 0; i < FRows.size(); ++i) {
        auto *item = new TkvListItem(QStringList(FRows[i].Role) << FRows[i].Marks, FImages[i],
                                     main ? main->ImageIcon(FImages[i]) : QIcon());
        item->setData(0, Qt::UserRole, i);
        for (int c = 1; c < headers.size(); ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        lstGrant->addTopLevelItem(item);
    }
    FFilling = false;
}

void TfraGrant::ShowRow(int Index)
{
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstGrant->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() != Index)
            continue;
        for (int c = 0; c < FRows[Index].Marks.size(); ++c)
            item->setText(c + 1, FRows[Index].Marks[c]);
    }
}

bool TfraGrant::IsChanged() const
{
    for (const TkvGrantRow &row : FRows)
        if (row.Marks != row.Saved)
            return true;
    return false;
}

void TfraGrant::lstGrantSelectItem()
{
    if (FFilling || L_strDataType == QLatin1String("p"))
        return;
    QList<int> rows;
    for (QTreeWidgetItem *item : lstGrant->selectedItems())
        rows << item->data(0, Qt::UserRole).toInt();
    chkGrant->setEnabled(!rows.isEmpty());
    if (rows.isEmpty())
        return;
    const int n = int(rows.size());
    for (int c = 0; c < FKind.Letters.size(); ++c) {
        int left = 0, right = 0;
        for (int r : rows) {
            const QString m = FRows[r].Marks[c];
            left += m.isEmpty() ? 0 : 1;
            right += m == QLatin1String("G") ? 1 : 0;
        }
        auto state = [n](int count) { return count == 0 ? Qt::Unchecked : count < n ? Qt::PartiallyChecked : Qt::Checked; };
        chkGrant->SetStateL(c, state(left));
        chkGrant->SetStateR(c, state(right));
        // public cannot be given a grant option.
        chkGrant->SetItemEnabledR(c, !(n == 1 && FRows[rows[0]].Role == kPublic));
    }
}

void TfraGrant::chkGrantClick()
{
    const QList<QTreeWidgetItem *> selected = lstGrant->selectedItems();
    if (selected.isEmpty())
        return;
    for (QTreeWidgetItem *item : selected) {
        const int r = item->data(0, Qt::UserRole).toInt();
        TkvGrantRow &row = FRows[r];
        for (int c = 0; c < FKind.Letters.size(); ++c) {
            QString &m = row.Marks[c];
            const Qt::CheckState left = chkGrant->GetStateL(c), right = chkGrant->GetStateR(c);
            // A grayed box leaves each row's mark as it is: a grant option held by some of the
            // selected roles is not lost because another privilege was ticked.
            if (left == Qt::Unchecked)
                m.clear();
            else if (left == Qt::Checked && m.isEmpty())
                m = QStringLiteral("*");
            if (m.isEmpty())
                continue;
            if (right == Qt::Checked)
                m = row.Role == kPublic ? QStringLiteral("*") : QStringLiteral("G");
            else if (right == Qt::Unchecked)
                m = QStringLiteral("*");
        }
        ShowRow(r);
    }
    if (FOwner)
        FOwner->SetModified(true);
    emit Changed();
}

void TfraGrant::rdoShowModeClick()
{
    // The owner reads its object again, this page with it.
    if (FOwner)
        FOwner->Reload(this);
    chkGrant->setEnabled(!lstGrant->selectedItems().isEmpty());
}

bool TfraGrant::GetSource(QStringList &S)
{
    const QStringList dependents = KvGrantDependents(FRows, FKind, FAcl);
    bool cascade = false;
    if (!dependents.isEmpty()) {
        QStringList lines;
        for (const QString &d : dependents)
            lines << QStringLiteral("　") + QString(d).replace(QLatin1Char('\t'), QStringLiteral(" : "));
        const int answer = ShowMsg(QStringLiteral("次の GRANT OPTION は、そのユーザーが他のユーザーに付与した権限と一緒でなければ"
                                                  "取り消せません。\n") +
                                       lines.join(QLatin1Char('\n')) +
                                       QStringLiteral("\n付与された権限も取り消しますか？"),
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDYES)
            return false;
        cascade = true;
    }
    S << KvGrantSource(FRows, FKind, FObjectText, dependents, cascade);
    return true;
}

void TfraGrant::GetSourceReregist(QStringList &S) const
{
    S << KvGrantSourceReregist(FRows, FKind,
                               QStringLiteral("TYPE ") + KvQuoteName(FSchema) + QLatin1Char('.') + KvQuoteName(FObjName));
}
