/*
 * Turns objects picked in a list into catalogue queries, the rows read back into access lists, and
 * those lists into box states, held-privilege rows and GRANT or REVOKE text; nothing here talks to
 * the server. An object goes through KvGrantQuery and KvGrantAclOfRows, then
 * KvGrantTakeRoutineKind, which has to run before statements are built because it settles the word
 * PROCEDURE or FUNCTION. Two conventions tie the functions together: a privilege is an index into
 * the item table, and the lists of objects and access lists run in parallel, so entry n of one
 * belongs to entry n of the other.
 */
#include "fgrant_ddl.h"

#include "kvobjhost.h"
#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

namespace {

// Stands for the grantee that an access list writes as an empty name. Comparisons with it are
// exact and case-sensitive.
const QString kPublic = QStringLiteral("public");

// The item texts and their letters, in list order.
const char16_t *const kItems[kvGrantItemCount] = {
    u"DELETE(データ削除権)",   u"EXECUTE(プログラム実行権)", u"INSERT(データ追加権)",
    u"REFERENCES(制約作成権)", u"SELECT(データ問合せ権)",    u"TRIGGER(トリガ作成権)",
    u"TRUNCATE(データ消去権)", u"UPDATE(データ更新権)",      u"USAGE(関数作成権)"};
// Letter n belongs to item n above, so X is EXECUTE and x is REFERENCES, d is DELETE and D is
// TRUNCATE: case matters. These are PostgreSQL's own access list letters. A change of order here
// has to be made in the item texts and in the case numbers of KvGrantItemAllowed too.
const char kLetters[] = "dXaxrtDwU";

// Aggregates count as routines: they are read by OID and named with their argument list like
// functions.
bool isRoutine(int ObjType)
{
    return ObjType == otProcedure || ObjType == otFunction || ObjType == otAggregate;
}

// Packages take EXECUTE as routines do, but are found by schema and name and carry no signature,
// hence the separate test.
bool isExecutable(int ObjType)
{
    return isRoutine(ObjType) || ObjType == otPackage || ObjType == otPackageBody;
}

// These three share the word TABLE in statements, which PostgreSQL accepts for views as well.
bool isRelation(int ObjType)
{
    return ObjType == otTable || ObjType == otView || ObjType == otMView;
}

// One row per access list entry; a null or empty list gives one row with a null entry, so the
// owner is read all the same.
QString entries(const QString &Column)
{
    // unnest of a null or empty array yields no row at all, which would lose the owner too.
    // array_length is null in both cases, so COALESCE brings them to 0 together. Callers select
    // the IS NULL flag separately, because a null list means default privileges and an empty one
    // means none.
    return QStringLiteral("unnest(CASE WHEN COALESCE(array_length(%1, 1), 0) = 0 THEN ARRAY[NULL::aclitem] ELSE %1 END)::text")
        .arg(Column);
}

// The object as the connection window's list has it, named so that the server reads back exactly
// that schema and name.
QString object(const QString &Schema, const QString &Name)
{
    return KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name);
}

} // namespace

QStringList KvGrantItems()
{
    QStringList items;
    for (const char16_t *t : kItems)
        items << QString::fromUtf16(t);
    return items;
}

// The text before the bracket is also the SQL keyword put into statements: "DELETE(データ削除権)" gives
// DELETE. Rewording that part of an item changes the SQL. An index out of range gives an empty
// string.
QString KvGrantItemWord(int Item)
{
    if (Item < 0 || Item >= kvGrantItemCount)
        return {};
    const QString text = QString::fromUtf16(kItems[Item]);
    return text.left(text.indexOf(QLatin1Char('('))).trimmed();
}

QChar KvGrantItemLetter(int Item)
{
    return Item >= 0 && Item < kvGrantItemCount ? QLatin1Char(kLetters[Item]) : QChar();
}

// The match is case-sensitive, with blanks around the word ignored; an unknown or empty word gives
// -1.
int KvGrantItemOfWord(const QString &Word)
{
    for (int i = 0; i < kvGrantItemCount; ++i)
        if (KvGrantItemWord(i) == Word.trimmed())
            return i;
    return -1;
}

// The column numbers follow the layout of the connection window's list, and the row's image index
// doubles as its object type. The procedure flag is provisional here, taken from the list's kind
// alone.
TkvGrantObject KvGrantObjectOfRow(const TkvObjectRow &Row)
{
    TkvGrantObject o;
    o.ObjType = Row.ImageIndex;
    o.Schema = Row.Sub(0);
    o.Name = Row.Caption;
    if (isRoutine(o.ObjType)) {
        // Text that is no number becomes OID 0, which matches no routine, so the access list later
        // counts as not found.
        o.OID = Row.Sub(8).toUInt();
        o.Signature = Row.Sub(12);
    }
    if (o.ObjType == otType)
        o.TypeKind = Row.Sub(13).trimmed();
    o.Procedure = o.ObjType == otProcedure;
    return o;
}

// Case numbers are item indexes. A sequence, for example, takes 4, 7 and 8: SELECT, UPDATE and
// USAGE. A synonym takes everything but EXECUTE.
bool KvGrantItemAllowed(int Item, int ObjType)
{
    switch (Item) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6: return isRelation(ObjType) || ObjType == otSynonym;
    case 1: return isExecutable(ObjType);
    case 4:
    case 7: return isRelation(ObjType) || ObjType == otSynonym || ObjType == otSequence;
    case 8: return ObjType == otType || ObjType == otSequence || ObjType == otSynonym;
    default: return false;
    }
}

// An object passed over gets no query, no held rows, no box count and no statements, so the
// functions below agree on what they skip. Types depend on server version and kind; anything else
// is skipped when no item applies to it.
bool KvGrantPassedOver(const TkvGrantObject &Object, const TkvGrantServer &Server)
{
    if (Object.ObjType == otType)
        return Server.DBVer < kvTypeAclVersion || Object.TypeKind == QLatin1String("p");
    for (int i = 0; i < kvGrantItemCount; ++i)
        if (KvGrantItemAllowed(i, Object.ObjType))
            return false;
    return true;
}

QString KvGrantTargetText(const TkvGrantObject &Object)
{
    return object(Object.Schema, Object.Name);
}

QString KvGrantClause(const TkvGrantObject &Object)
{
    const QString target = KvGrantTargetText(Object);
    if (isRelation(Object.ObjType))
        return QStringLiteral("TABLE ") + target;
    // The argument list tells overloads apart, and an empty signature still gives "()", as in
    // FUNCTION s.f().
    if (isRoutine(Object.ObjType))
        return (Object.Procedure ? QStringLiteral("PROCEDURE ") : QStringLiteral("FUNCTION ")) + target +
               QLatin1Char('(') + Object.Signature + QLatin1Char(')');
    switch (Object.ObjType) {
    case otPackage:
    case otPackageBody: return QStringLiteral("PACKAGE ") + target;
    case otType: return QStringLiteral("TYPE ") + target;
    case otSequence: return QStringLiteral("SEQUENCE ") + target;
    // Synonyms end up here with the bare name; without a keyword PostgreSQL takes the name as that
    // of a table-like object.
    default: return target;
    }
}

// A routine listed as a function but found to be a procedure is named by what was found, in line
// with KvGrantClause.
QString KvGrantKindName(const TkvGrantObject &Object)
{
    if (isRoutine(Object.ObjType) && Object.Procedure)
        return QStringLiteral("PROCEDURE");
    return GetObjectTypeName(quint8(Object.ObjType));
}

QString KvGranteeText(const QString &Grantee)
{
    return Grantee == kPublic ? QStringLiteral("PUBLIC") : KvQuoteName(Grantee);
}

// Each branch returns the same columns in the same order: owner, "true" or "false" for a null
// list, one entry as text, and for routines perhaps the kind. KvGrantAclOfRows reads them by
// position. Values stand in the order of the placeholders. The SQL stays empty for an object
// passed over.
TkvGrantQuery KvGrantQuery(const TkvGrantObject &Object, const TkvGrantServer &Server, const QString &PackageCatalog)
{
    TkvGrantQuery q;
    if (KvGrantPassedOver(Object, Server))
        return q;
    if (isRelation(Object.ObjType) || Object.ObjType == otSequence) {
        // Partitioned and foreign tables are listed as tables and carry privileges as they do.
        q.SQL = QStringLiteral("SELECT ro.rolname, (cl.relacl IS NULL)::text, ") + entries(QStringLiteral("cl.relacl")) +
                QStringLiteral(" FROM pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                               "LEFT JOIN pg_roles ro ON cl.relowner = ro.oid WHERE ") +
                (Object.ObjType == otSequence ? QStringLiteral("cl.relkind = 'S' AND na.nspname = :SCHEMA AND cl.relname = :SEQUENCE")
                                              : QStringLiteral("cl.relkind IN ('r', 'v', 'm', 'p', 'f') "
                                                               "AND na.nspname = :SCHEMA AND cl.relname = :TABLE"));
        q.Values = {Object.Schema, Object.Name};
    } else if (isRoutine(Object.ObjType)) {
        // From PostgreSQL 11 on the catalogue tells a procedure from a function.
        const bool kind = Server.ServerVersion >= kvProcedureVersion;
        // Older servers have no prokind column and would reject the query, so it is left out there
        // and the kind reads as empty.
        q.SQL = QStringLiteral("SELECT ro.rolname, (pr.proacl IS NULL)::text, ") + entries(QStringLiteral("pr.proacl")) +
                (kind ? QStringLiteral(", pr.prokind::text") : QString()) +
                QStringLiteral(" FROM pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid "
                               "LEFT JOIN pg_roles ro ON pr.proowner = ro.oid WHERE pr.oid = :FUNCTION");
        q.Values = {QString::number(Object.OID)};
    } else if (Object.ObjType == otPackage || Object.ObjType == otPackageBody) {
        q.SQL = QStringLiteral("SELECT rol.rolname, (pkg.pkgacl IS NULL)::text, ") + entries(QStringLiteral("pkg.pkgacl")) +
                QStringLiteral(" FROM ") + PackageCatalog +
                QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid "
                               "LEFT JOIN pg_roles rol ON pkg.pkgowner = rol.oid "
                               "WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME");
        q.Values = {Object.Schema, Object.Name};
    } else if (Object.ObjType == otType) {
        // pg_class is joined for composite types; for enums, ranges and base types its columns are
        // null and the typtype tests decide. The row type of an ordinary table fails the relkind
        // test and stays out.
        q.SQL = QStringLiteral("SELECT ro.rolname, (ty.typacl IS NULL)::text, ") + entries(QStringLiteral("ty.typacl")) +
                QStringLiteral(" FROM pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid "
                               "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid LEFT JOIN pg_roles ro ON ty.typowner = ro.oid "
                               "WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' OR ( ty.typtype = 'b' "
                               "AND ty.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) ) "
                               "AND na.nspname = :SCHEMA AND ty.typname = :TYPE");
        q.Values = {Object.Schema, Object.Name};
    } else if (Object.ObjType == otSynonym) {
        // A synonym has no access list of its own: its row lists nothing.
        q.SQL = QStringLiteral("SELECT ro.rolname, 'false', NULL::text FROM pg_synonym syn "
                               "LEFT JOIN pg_namespace na ON syn.synnamespace = na.oid "
                               "LEFT JOIN pg_roles ro ON syn.synowner = ro.oid "
                               "WHERE na.nspname = :SCHEMA AND syn.synname = :SYNONYM");
        q.Values = {Object.Schema, Object.Name};
    }
    return q;
}

// Folds the rows of one object into one access list; owner, null flag and kind repeat on each row.
// No rows is a success with Found left false. After a failure the list holds just the entries
// before the bad one, so it must not be used as complete.
bool KvGrantAclOfRows(const QList<QStringList> &Rows, TkvGrantAcl &Acl, QString *Bad)
{
    Acl = {};
    for (const QStringList &row : Rows) {
        Acl.Found = true;
        Acl.Owner = row.value(0);
        Acl.AclNull = row.value(1) == QLatin1String("true");
        Acl.RoutineKind = row.value(3);
        const QString item = row.value(2);
        // This is the row that entries() adds for a null or empty list, or the one of a synonym;
        // it carries the owner but no privilege.
        if (item.isEmpty())
            continue;
        TkvAclEntry e;
        if (!KvParseAclItem(item, e)) {
            if (Bad)
                *Bad = item;
            return false;
        }
        Acl.Entries << e;
    }
    return true;
}

void KvGrantTakeRoutineKind(TkvGrantObject &Object, const TkvGrantAcl &Acl, const TkvGrantServer &Server)
{
    if (!isRoutine(Object.ObjType))
        return;
    // Only ever from FUNCTION to PROCEDURE: Advanced Server's procedures keep their code's word.
    Object.Procedure = Object.ObjType == otProcedure ||
                       (Server.ServerVersion >= kvProcedureVersion && Acl.Found && Acl.RoutineKind == QLatin1String("p"));
}

// Rows come out by object, then by access list entry, then by item, each carrying the object's
// index so that a revoke can find its object again.
QList<TkvGrantHeld> KvGrantHeldRows(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                    const TkvGrantServer &Server)
{
    QList<TkvGrantHeld> rows;
    for (int o = 0; o < Objects.size() && o < Acls.size(); ++o) {
        const TkvGrantObject &object = Objects[o];
        const TkvGrantAcl &acl = Acls[o];
        if (!acl.Found || KvGrantPassedOver(object, Server))
            continue;
        // A null list means the server's defaults, which have to be spelled out. A new function
        // owned by app gives two rows, EXECUTE for app and EXECUTE for public; a table gives its
        // owner seven rows and public none.
        if (acl.AclNull) {
            for (int i = 0; i < kvGrantItemCount; ++i) {
                if (!KvGrantItemAllowed(i, object.ObjType))
                    continue;
                rows << TkvGrantHeld{acl.Owner, i, false, o};
                // PUBLIC may run routines and use types by default.
                if ((i == 1 && isExecutable(object.ObjType)) || (i == 8 && object.ObjType == otType))
                    rows << TkvGrantHeld{kPublic, i, false, o};
            }
            continue;
        }
        // A grantee who received the same privilege from two grantors has two entries, and so two
        // rows.
        for (const TkvAclEntry &e : acl.Entries)
            for (int i = 0; i < kvGrantItemCount; ++i) {
                const QString mark = KvAclMark(e.Privileges, KvGrantItemLetter(i));
                if (!mark.isEmpty())
                    rows << TkvGrantHeld{e.Grantee.isEmpty() ? kPublic : e.Grantee, i, mark == QLatin1String("G"), o};
            }
    }
    return rows;
}

QString KvGrantMark(const TkvGrantObject &Object, const TkvGrantAcl &Acl, const QString &Grantee, int Item)
{
    if (!Acl.Found || !KvGrantItemAllowed(Item, Object.ObjType))
        return {};
    // A grid of one role and nine marks is handed to KvApplyAcl, so ownership and null lists are
    // judged there. The letters go in item order, which is why the mark can be read back by Item.
    TkvGrantRow row;
    row.Role = Grantee;
    row.Marks = row.Saved = QStringList(kvGrantItemCount, QString());
    QList<TkvGrantRow> rows{row};
    KvApplyAcl(rows, QString::fromLatin1(kLetters), Object.ObjType, Acl.Owner, Acl.AclNull, Acl.Entries);
    return rows[0].Marks.value(Item);
}

QList<TkvGrantBox> KvGrantBoxes(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                const QString &Grantee, const TkvGrantServer &Server)
{
    QList<TkvGrantBox> boxes(kvGrantItemCount);
    // Counts all the objects, including those passed over or not taking an item. With two tables
    // and a function selected, SELECT held on both tables is 2 of 3 and shows greyed, not ticked.
    const int total = int(Objects.size());
    if (total == 0)
        return boxes;
    QList<int> held(kvGrantItemCount, 0), withGrant(kvGrantItemCount, 0);
    for (int o = 0; o < total; ++o) {
        const TkvGrantObject &object = Objects[o];
        if (KvGrantPassedOver(object, Server))
            continue;
        for (int i = 0; i < kvGrantItemCount; ++i) {
            if (!KvGrantItemAllowed(i, object.ObjType))
                continue;
            // One object that takes the item is enough to enable its box, even while no grantee is
            // chosen; the box then stays clear.
            boxes[i].Enabled = true;
            if (o >= Acls.size() || Grantee.isEmpty())
                continue;
            const QString mark = KvGrantMark(object, Acls[o], Grantee, i);
            // A mark of "G" counts for both boxes, so the right count never exceeds the left.
            held[i] += mark.isEmpty() ? 0 : 1;
            withGrant[i] += mark == QLatin1String("G") ? 1 : 0;
        }
    }
    auto state = [total](int count) {
        return count == 0 ? Qt::Unchecked : count < total ? Qt::PartiallyChecked : Qt::Checked;
    };
    for (int i = 0; i < kvGrantItemCount; ++i) {
        boxes[i].Left = state(held[i]);
        boxes[i].Right = state(withGrant[i]);
    }
    return boxes;
}

// Compares the boxes as shown with the boxes as computed, and gives one step per object that needs
// statements. Now, Saved and Acls must belong to the same grantee and the same reading of the
// objects, or the differences mean nothing. Objects without statements give no step, so a step's
// number is not its object's index; that is stored in the step.
QList<TkvGrantStep> KvGrantPlan(const QList<TkvGrantObject> &Objects, const QList<TkvGrantAcl> &Acls,
                                const QString &Grantee, const QList<TkvGrantBox> &Now,
                                const QList<TkvGrantBox> &Saved, const TkvGrantServer &Server)
{
    QList<TkvGrantStep> steps;
    if (Grantee.isEmpty())
        return steps;
    const QString grantee = KvGranteeText(Grantee);
    const bool isPublic = Grantee == kPublic;
    for (int o = 0; o < Objects.size(); ++o) {
        const TkvGrantObject &object = Objects[o];
        if (KvGrantPassedOver(object, Server))
            continue;
        const QString clause = KvGrantClause(object);
        TkvGrantStep step{o, {}};
        for (int i = 0; i < kvGrantItemCount && i < Now.size() && i < Saved.size(); ++i) {
            const TkvGrantBox &now = Now[i], &was = Saved[i];
            if (!KvGrantItemAllowed(i, object.ObjType) || !now.Enabled)
                continue;
            if (now.Left == was.Left && now.Right == was.Right)
                continue;
            // Greyed: held on some objects only; the user left it so, and it stays so on each.
            if (now.Left == Qt::PartiallyChecked)
                continue;
            const QString word = KvGrantItemWord(i);
            const QString revoke = QStringLiteral("REVOKE ") + word + QStringLiteral(" ON ") + clause + QStringLiteral(" FROM ") + grantee;
            // REVOKE comes first even when the privilege is to stay, because a plain GRANT does
            // not take away an existing grant option. Clearing just the right box of SELECT thus
            // gives REVOKE SELECT, then GRANT SELECT without the option. There is no CASCADE, so
            // the server refuses if others hold the privilege through this grantee.
            step.Statements << revoke;
            if (now.Left != Qt::Checked)
                continue;
            bool option = now.Right == Qt::Checked;
            // A greyed right box keeps each object's own state. With the option on the first of
            // two tables, the first is granted again WITH GRANT OPTION and the second without.
            if (now.Right == Qt::PartiallyChecked && o < Acls.size())
                option = KvGrantMark(object, Acls[o], Grantee, i) == QLatin1String("G");
            // PostgreSQL does not accept a grant option for PUBLIC, so it is left off there
            // whatever the right box says.
            step.Statements << QStringLiteral("GRANT ") + word + QStringLiteral(" ON ") + clause + QStringLiteral(" TO ") + grantee +
                                   (option && !isPublic ? QStringLiteral(" WITH GRANT OPTION") : QString());
        }
        if (!step.Statements.isEmpty())
            steps << step;
    }
    return steps;
}

// With Cascade, privileges that others received through this grantee's grant option go too;
// without it the server refuses while such grants exist.
QString KvGrantRevokeSQL(const TkvGrantObject &Object, int Item, const QString &Grantee, bool Cascade)
{
    return QStringLiteral("REVOKE ") + KvGrantItemWord(Item) + QStringLiteral(" ON ") + KvGrantClause(Object) +
           QStringLiteral(" FROM ") + KvGranteeText(Grantee) + (Cascade ? QStringLiteral(" CASCADE") : QString());
}
