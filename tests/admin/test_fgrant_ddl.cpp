// The object privileges window's computations without a display or a server: the items and the
// kinds they apply to, the object clause of each kind (Advanced Server's packages and synonyms as
// text only), the objects taken from a list row's fixed places, the box states combined over the
// objects, the statements of a change and the rows of the held privileges.
#include "fgrant_ddl.h"
#include "kvobjhost.h"
#include "kvsub_catalogsql.h"
#include "kvsub_options.h"
#include "kvsub_types.h"
#include "kvtest.h"

namespace {

// The signature goes in already quoted, as the expected clauses carry it between the parentheses
// unchanged: "int4" with its quotes gives PROCEDURE "s"."p"("int4"). The schema is fixed to s, so
// a test that needs another one goes through KvGrantObjectOfRow instead.
TkvGrantObject obj(int Type, const QString &Name, const QString &Signature = QString(), const QString &TypeKind = QString())
{
    TkvGrantObject o;
    o.ObjType = Type;
    o.Schema = QStringLiteral("s");
    o.Name = Name;
    o.Signature = Signature;
    o.TypeKind = TypeKind;
    o.OID = 4711;
    // A flag apart from ObjType, so it is set here from the type; an object built as otFunction
    // starts without it.
    o.Procedure = Type == otProcedure;
    return o;
}

// An access list as the server writes it ("a=r*w/o,=X/o"); "null" for the default privileges.
TkvGrantAcl acl(const QString &Owner, const QString &Entries)
{
    // Found stands for an object the server returned, so even an empty Entries text yields a list
    // that was read.
    TkvGrantAcl a;
    a.Found = true;
    a.Owner = Owner;
    // The default privileges and an empty list are different things: with "null" the owner holds
    // the kind's privileges, with an empty text nobody holds anything.
    a.AclNull = Entries == QLatin1String("null");
    if (!a.AclNull)
        for (const QString &e : Entries.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // An entry that KvParseAclItem refuses is dropped without a message, so a mistyped
            // entry in a data row shows up as a privilege not held.
            TkvAclEntry entry;
            if (KvParseAclItem(e, entry))
                a.Entries << entry;
        }
    return a;
}

// The boxes as text: nine left states, a blank, nine right states; x ticked, ~ greyed, . clear,
// - disabled.
QString boxText(const QList<TkvGrantBox> &Boxes)
{
    // Disabled wins over the state: a box that is ticked but not enabled still prints as a dash.
    auto c = [](Qt::CheckState s, bool enabled) {
        return !enabled ? QLatin1Char('-') : s == Qt::Checked ? QLatin1Char('x') : s == Qt::PartiallyChecked ? QLatin1Char('~') : QLatin1Char('.');
    };
    QString left, right;
    for (const TkvGrantBox &b : Boxes) {
        // Both halves use the one Enabled flag of the box, so a dash on the left has a dash at the
        // same place on the right.
        left += c(b.Left, b.Enabled);
        right += c(b.Right, b.Enabled);
    }
    return left + QLatin1Char(' ') + right;
}

// The reverse of boxText. The right half is read from place 10 on, after nine left states and the
// blank, so the text needs at least 19 characters; the length is not checked.
QList<TkvGrantBox> boxesOf(const QString &Text)
{
    QList<TkvGrantBox> boxes;
    auto s = [](QChar c) {
        // A dash falls through to Unchecked here; that the box is disabled is taken from the left
        // half alone, in the third member below.
        return c == QLatin1Char('x') ? Qt::Checked : c == QLatin1Char('~') ? Qt::PartiallyChecked : Qt::Unchecked;
    };
    for (int i = 0; i < kvGrantItemCount; ++i)
        boxes << TkvGrantBox{s(Text[i]), s(Text[i + 10]), Text[i] != QLatin1Char('-')};
    return boxes;
}

} // namespace

// The tests go from the single item up to whole changes: words and letters, clauses, queries, box
// states, planned statements, held rows and the reading of access lists. The table-driven ones
// take their rows from the slot of the same name ending in _data.
class TestFGrantDdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before each test function and each data row, so a row starts with the same
    // name option whatever ran before it.
    void init() { Option.UseLowerName = true; }
    void items();
    void kindsAndClauses_data();
    void kindsAndClauses();
    void objectFromRowFixedPlaces();
    void routineKindFromCatalogue();
    void advancedServerQueries();
    void boxes_data();
    void boxes();
    void plan_data();
    void plan();
    void heldRows();
    void aclRowsRefuseWhatCannotBeRead();
};

// The position in this list is the item's number in the whole file: 0 DELETE, 1 EXECUTE, 2 INSERT,
// 3 REFERENCES, 4 SELECT, 5 TRIGGER, 6 TRUNCATE, 7 UPDATE, 8 USAGE. Box texts and KvGrantRevokeSQL
// calls count by it, so a new order would break them too.
void TestFGrantDdl::items()
{
    const QStringList items = KvGrantItems();
    QCOMPARE(items.size(), kvGrantItemCount);
    QCOMPARE(items, (QStringList{QStringLiteral("DELETE(データ削除権)"), QStringLiteral("EXECUTE(プログラム実行権)"),
                                 QStringLiteral("INSERT(データ追加権)"), QStringLiteral("REFERENCES(制約作成権)"),
                                 QStringLiteral("SELECT(データ問合せ権)"), QStringLiteral("TRIGGER(トリガ作成権)"),
                                 QStringLiteral("TRUNCATE(データ消去権)"), QStringLiteral("UPDATE(データ更新権)"),
                                 QStringLiteral("USAGE(関数作成権)")}));
    QString words, letters;
    for (int i = 0; i < kvGrantItemCount; ++i) {
        words += KvGrantItemWord(i) + QLatin1Char(' ');
        letters += KvGrantItemLetter(i);
        // Word and number must convert both ways without loss.
        QCOMPARE(KvGrantItemOfWord(KvGrantItemWord(i)), i);
    }
    QCOMPARE(words, QStringLiteral("DELETE EXECUTE INSERT REFERENCES SELECT TRIGGER TRUNCATE UPDATE USAGE "));
    // These are PostgreSQL's access list letters in item order. Case matters: d is DELETE but D is
    // TRUNCATE, x is REFERENCES but X is EXECUTE.
    QCOMPARE(letters, QStringLiteral("dXaxrtDwU"));
    // CREATE is a real privilege but not one of the nine items, and gets -1 instead of a position.
    QCOMPARE(KvGrantItemOfWord(QStringLiteral("CREATE")), -1);
}

// Each row gives one object kind with its expected items, clause and name. The clause may name
// another kind than the name shown, since GRANT has fewer object words than there are kinds.
void TestFGrantDdl::kindsAndClauses_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeKind");
    QTest::addColumn<QString>("allowed"); // the items the kind takes, x per item
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("clause");
    QTest::addColumn<QString>("kindName");
    // Reading the mask by item number: places 1 (EXECUTE) and 8 (USAGE) are dots, the other seven
    // are table privileges.
    QTest::newRow("table") << int(otTable) << "" << "x.xxxxxx." << false << "TABLE \"s\".\"o\"" << "TABLE";
    // PostgreSQL's GRANT has no word for views; they go under TABLE, while the kind name shown
    // stays VIEW.
    QTest::newRow("view") << int(otView) << "" << "x.xxxxxx." << false << "TABLE \"s\".\"o\"" << "VIEW";
    QTest::newRow("materialized view") << int(otMView) << "" << "x.xxxxxx." << false << "TABLE \"s\".\"o\"" << "MATERIALIZED VIEW";
    // The three ticks are places 4, 7 and 8: SELECT, UPDATE and USAGE.
    QTest::newRow("sequence") << int(otSequence) << "" << "....x..xx" << false << "SEQUENCE \"s\".\"o\"" << "SEQUENCE";
    QTest::newRow("function") << int(otFunction) << "" << ".x......." << false << "FUNCTION \"s\".\"o\"(\"int4\",\"my\".\"t\")" << "FUNCTION";
    QTest::newRow("procedure") << int(otProcedure) << "" << ".x......." << false << "PROCEDURE \"s\".\"o\"(\"int4\",\"my\".\"t\")" << "PROCEDURE";
    // An aggregate has no word of its own in GRANT either and is named as a FUNCTION with its
    // argument types.
    QTest::newRow("aggregate") << int(otAggregate) << "" << ".x......." << false << "FUNCTION \"s\".\"o\"(\"int4\",\"my\".\"t\")" << "AGGREGATE";
    QTest::newRow("composite type") << int(otType) << "c" << "........x" << false << "TYPE \"s\".\"o\"" << "TYPE";
    // Same mask as the composite type although the object is passed over: KvGrantItemAllowed gets
    // only the type number, so the type kind can make a difference only in KvGrantPassedOver.
    QTest::newRow("pseudo type") << int(otType) << "p" << "........x" << true << "TYPE \"s\".\"o\"" << "TYPE";
    QTest::newRow("package (AS)") << int(otPackage) << "" << ".x......." << false << "PACKAGE \"s\".\"o\"" << "PACKAGE";
    // Privileges belong to the package as a whole, so the body's clause names the PACKAGE.
    QTest::newRow("package body (AS)") << int(otPackageBody) << "" << ".x......." << false << "PACKAGE \"s\".\"o\"" << "PACKAGE BODY";
    // The clause has no object word, just the qualified name.
    QTest::newRow("synonym (AS)") << int(otSynonym) << "" << "x.xxxxxxx" << false << "\"s\".\"o\"" << "SYNONYM";
    // This kind and the three after it have no privileges: no item is allowed and the object is
    // passed over.
    QTest::newRow("index") << int(otIndex) << "" << "........." << true << "\"s\".\"o\"" << "INDEX";
    QTest::newRow("trigger") << int(otTrigger) << "" << "........." << true << "\"s\".\"o\"" << "TRIGGER";
    QTest::newRow("constraint") << int(otConstraint) << "" << "........." << true << "\"s\".\"o\"" << "CONSTRAINT";
    QTest::newRow("rule") << int(otRule) << "" << "........." << true << "\"s\".\"o\"" << "RULE";
}

// Checks one kind against the four functions that must agree on it: which items it takes, whether
// it is passed over, its clause and its name.
void TestFGrantDdl::kindsAndClauses()
{
    QFETCH(int, type);
    QFETCH(QString, typeKind);
    QFETCH(QString, allowed);
    QFETCH(bool, passed);
    QFETCH(QString, clause);
    QFETCH(QString, kindName);
    // The signature is given to each kind, also to tables and types, so the clause comparison
    // shows as well that only routines print it.
    const TkvGrantObject o = obj(type, QStringLiteral("o"), QStringLiteral("\"int4\",\"my\".\"t\""), typeKind);
    QString got;
    for (int i = 0; i < kvGrantItemCount; ++i)
        got += KvGrantItemAllowed(i, type) ? QLatin1Char('x') : QLatin1Char('.');
    QCOMPARE(got, allowed);
    // A default TkvGrantServer counts as one new enough for type privileges: the composite type is
    // not passed over here, but is with 90100 further down.
    QCOMPARE(KvGrantPassedOver(o, TkvGrantServer{}), passed);
    QCOMPARE(KvGrantClause(o), clause);
    QCOMPARE(KvGrantKindName(o), kindName);
    // Nothing is read of a passed-over object.
    QCOMPARE(KvGrantQuery(o, TkvGrantServer{}, QStringLiteral("(pkgs)")).SQL.isEmpty(), passed);
    // Types have privileges from 9.2 on only.
    if (type == otType)
        QVERIFY(KvGrantPassedOver(o, TkvGrantServer{90100, 90100, false}));
}

// Builds one list row and turns it into objects, first as a function and then as a type, to pin
// down which places of the row are read.
void TestFGrantDdl::objectFromRowFixedPlaces()
{
    // The display columns (argument types, result type) are not read: a row whose display
    // columns say something else still names the routine by its fixed places.
    TkvObjectRow row;
    row.Caption = QStringLiteral("Calc");
    row.ImageIndex = otFunction;
    // The row needs places up to 13, as the last one used is the type kind; the places are then
    // assigned by index, which works only on entries that exist.
    row.SubItems = QStringList(14, QString());
    // Mixed case and a blank make the name one that is wrong without quotes, so lost quoting or
    // case folding would show in the clause.
    row.SubItems[0] = QStringLiteral("My Schema");
    row.SubItems[1] = QStringLiteral("FUNCTION");
    row.SubItems[2] = QStringLiteral("display, only");
    row.SubItems[3] = QStringLiteral("integer");
    row.SubItems[8] = QStringLiteral("16401");
    // Place 12 holds the quoted argument types that go into the clause as they are. Place 2 holds
    // a different text on purpose.
    row.SubItems[12] = QStringLiteral("\"int4\",\"My Schema\".\"t\"");
    const TkvGrantObject f = KvGrantObjectOfRow(row);
    QCOMPARE(f.OID, 16401u);
    QCOMPARE(KvGrantClause(f), QStringLiteral("FUNCTION \"My Schema\".\"Calc\"(\"int4\",\"My Schema\".\"t\")"));
    // A routine is looked up by OID, so the query carries one value, the 16401 from place 8.
    const TkvGrantQuery q = KvGrantQuery(f, TkvGrantServer{});
    QVERIFY(q.SQL.contains(QStringLiteral("WHERE pr.oid = :FUNCTION")));
    QCOMPARE(q.Values, QStringList{QStringLiteral("16401")});

    // The same row goes on as a type and keeps its OID, yet the type's query below asks by schema
    // and name.
    row.ImageIndex = otType;
    row.Caption = QStringLiteral("any_t");
    row.SubItems[13] = QStringLiteral("p");
    QVERIFY(KvGrantPassedOver(KvGrantObjectOfRow(row), TkvGrantServer{}));
    // Only place 13 changes from p to e between the two checks, so it alone decides that the first
    // type is passed over and the second is not.
    row.SubItems[13] = QStringLiteral("e");
    const TkvGrantObject t = KvGrantObjectOfRow(row);
    QVERIFY(!KvGrantPassedOver(t, TkvGrantServer{}));
    QCOMPARE(KvGrantQuery(t, TkvGrantServer{}).Values, (QStringList{QStringLiteral("My Schema"), QStringLiteral("any_t")}));
}

void TestFGrantDdl::routineKindFromCatalogue()
{
    // A routine the list calls a function but the catalogue a procedure (PostgreSQL 11 and
    // later) is granted as a procedure; before 11 nothing is read and the code decides.
    TkvGrantObject f = obj(otFunction, QStringLiteral("p"), QStringLiteral("\"int4\""));
    // The access list itself does not matter here; it only carries the routine kind read along
    // with it.
    TkvGrantAcl a = acl(QStringLiteral("o"), QStringLiteral("null"));
    a.RoutineKind = QStringLiteral("p");
    // KvGrantTakeRoutineKind changes the object in place, so it has to run before KvGrantClause is
    // asked for the text.
    KvGrantTakeRoutineKind(f, a, TkvGrantServer{999999, 150004, false});
    QCOMPARE(KvGrantClause(f), QStringLiteral("PROCEDURE \"s\".\"p\"(\"int4\")"));
    QVERIFY(KvGrantQuery(f, TkvGrantServer{999999, 150004, false}).SQL.contains(QStringLiteral("pr.prokind")));
    // Only the second number differs from the call before, 100005 against 150004, so that is the
    // version the query goes by; pg_proc has prokind from PostgreSQL 11 on.
    QVERIFY(!KvGrantQuery(f, TkvGrantServer{999999, 100005, false}).SQL.contains(QStringLiteral("prokind")));
    TkvGrantObject g = obj(otFunction, QStringLiteral("g"), QStringLiteral("\"int4\""));
    // The list object is used again with the kind f, and stays f for the third routine below as
    // well.
    a.RoutineKind = QStringLiteral("f");
    KvGrantTakeRoutineKind(g, a, TkvGrantServer{999999, 150004, false});
    QCOMPARE(KvGrantClause(g), QStringLiteral("FUNCTION \"s\".\"g\"(\"int4\")"));
    // Advanced Server's procedures keep their word whatever prokind says.
    TkvGrantObject spl = obj(otProcedure, QStringLiteral("spl"), QString());
    // The kind in the list is still f, but the third server member is true now and the object
    // keeps PROCEDURE. Its empty signature still gives the parentheses.
    KvGrantTakeRoutineKind(spl, a, TkvGrantServer{999999, 150004, true});
    QCOMPARE(KvGrantClause(spl), QStringLiteral("PROCEDURE \"s\".\"spl\"()"));
}

void TestFGrantDdl::advancedServerQueries()
{
    // The third member marks the server as Advanced Server; the other tests with a default server
    // leave it out.
    const TkvGrantServer as{999999, 150000, true};
    // The package catalogue is a piece of SQL that depends on the version and is set into the FROM
    // part, so the expected text is built from the same piece.
    const QString packages = PackageCatalogSQL(as.DBVer);
    const TkvGrantQuery pkg = KvGrantQuery(obj(otPackage, QStringLiteral("k")), as, packages);
    // The CASE keeps the object in the result: unnest of a null or empty array gives no rows, and
    // the owner would be lost with them. array_length is NULL for an empty array, COALESCE makes
    // it 0, and an array with one NULL gives exactly one row.
    QCOMPARE(pkg.SQL,
             QStringLiteral("SELECT rol.rolname, (pkg.pkgacl IS NULL)::text, unnest(CASE WHEN COALESCE(array_length(pkg.pkgacl, 1), 0) = 0 "
                            "THEN ARRAY[NULL::aclitem] ELSE pkg.pkgacl END)::text FROM ") +
                 packages +
                 QStringLiteral(" pkg LEFT JOIN pg_namespace nsp ON pkg.pkgnamespace = nsp.oid LEFT JOIN pg_roles rol ON pkg.pkgowner = rol.oid "
                                "WHERE nsp.nspname = :SCHEMA_NAME AND pkg.pkgname = :OBJECT_NAME"));
    QCOMPARE(pkg.Values, (QStringList{QStringLiteral("s"), QStringLiteral("k")}));
    const TkvGrantQuery syn = KvGrantQuery(obj(otSynonym, QStringLiteral("y")), as, packages);
    // A synonym's query returns a fixed 'false' and a NULL entry, which has the shape of an object
    // with an owner and an empty access list.
    QCOMPARE(syn.SQL, QStringLiteral("SELECT ro.rolname, 'false', NULL::text FROM pg_synonym syn LEFT JOIN pg_namespace na ON "
                                     "syn.synnamespace = na.oid LEFT JOIN pg_roles ro ON syn.synowner = ro.oid "
                                     "WHERE na.nspname = :SCHEMA AND syn.synname = :SYNONYM"));
    // A synonym lists nothing and takes the table privileges and USAGE, its clause its name alone.
    const QList<TkvGrantObject> objects{obj(otSynonym, QStringLiteral("y")), obj(otPackage, QStringLiteral("k"))};
    const QList<TkvGrantAcl> acls{acl(QStringLiteral("y"), QString()), acl(QStringLiteral("o"), QStringLiteral("null"))};
    // Role a owns neither object and is in neither list. No box is disabled, because the synonym
    // takes eight items and the package the ninth, EXECUTE.
    QCOMPARE(boxText(KvGrantBoxes(objects, acls, QStringLiteral("a"), as)), QStringLiteral("......... ........."));
    // By default public may execute the package but holds nothing on the synonym, one object of
    // two, hence the grey EXECUTE.
    QCOMPARE(boxText(KvGrantBoxes(objects, acls, QStringLiteral("public"), as)), QStringLiteral(".~....... ........."));
    // KvGrantPlan gets the new boxes first and the saved ones second. DELETE and USAGE are newly
    // ticked, USAGE with its grant option; the package takes neither, so there is a step for the
    // synonym only.
    const QList<TkvGrantStep> steps = KvGrantPlan(objects, acls, QStringLiteral("a"), boxesOf(QStringLiteral("x.......x ........x")),
                                                  boxesOf(QStringLiteral("......... .........")), as);
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps[0].Statements,
             (QStringList{QStringLiteral("REVOKE DELETE ON \"s\".\"y\" FROM \"a\""), QStringLiteral("GRANT DELETE ON \"s\".\"y\" TO \"a\""),
                          QStringLiteral("REVOKE USAGE ON \"s\".\"y\" FROM \"a\""),
                          QStringLiteral("GRANT USAGE ON \"s\".\"y\" TO \"a\" WITH GRANT OPTION")}));
    const QList<TkvGrantStep> exec = KvGrantPlan(objects, acls, QStringLiteral("a"), boxesOf(QStringLiteral(".x....... .........")),
                                                 boxesOf(QStringLiteral("......... .........")), as);
    QCOMPARE(exec.size(), 1);
    // Object is the position in the object list, so the package is 1 although its step is the
    // first and only one.
    QCOMPARE(exec[0].Object, 1);
    QCOMPARE(exec[0].Statements, (QStringList{QStringLiteral("REVOKE EXECUTE ON PACKAGE \"s\".\"k\" FROM \"a\""),
                                              QStringLiteral("GRANT EXECUTE ON PACKAGE \"s\".\"k\" TO \"a\"")}));
}

namespace {

// Builds objects named by position, so the statements show which one they belong to: the types
// table, index give t1 and i2. Types get the kind c, since a pseudo type would be passed over.
QList<TkvGrantObject> objectsOf(const QList<int> &Types)
{
    QList<TkvGrantObject> objects;
    for (int i = 0; i < Types.size(); ++i)
        objects << obj(Types[i], (Types[i] == otIndex ? QStringLiteral("i") : QStringLiteral("t")) + QString::number(i + 1),
                       QStringLiteral("\"int4\""), Types[i] == otType ? QStringLiteral("c") : QString());
    return objects;
}

// Per object "owner:entries" ("null" for the default privileges), or "" for an object not read.
QList<TkvGrantAcl> aclsOf(const QStringList &Texts)
{
    QList<TkvGrantAcl> acls;
    for (const QString &t : Texts) {
        // The first colon separates the owner. "o:" is therefore a list that was read and is
        // empty, while "" has no colon and gives an untouched TkvGrantAcl.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        acls << (colon < 0 ? TkvGrantAcl{} : acl(t.left(colon), t.mid(colon + 1)));
    }
    return acls;
}

} // namespace

// In each expected text a left box is ticked when the grantee holds the item on all the objects,
// grey when on some and clear when on none; the right half does the same for the grant option.
void TestFGrantDdl::boxes_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("acls");
    QTest::addColumn<QString>("grantee");
    QTest::addColumn<QString>("boxes");
    const QList<int> two{otTable, otTable};
    // EXECUTE and USAGE are dashes because no table takes them. The entry for b must not tick
    // UPDATE for a.
    QTest::newRow("held on all") << two << QStringList{"o:a=r/o", "o:a=r/o,b=w/o"} << "a" << ".-..x...- .-......-";
    QTest::newRow("held on some") << two << QStringList{"o:a=r/o", "o:b=r/o"} << "a" << ".-..~...- .-......-";
    QTest::newRow("held on none") << two << QStringList{"o:b=r/o", "o:"} << "a" << ".-......- .-......-";
    // SELECT has its star on both objects, UPDATE only on the second. So both are ticked on the
    // left, but on the right UPDATE is grey.
    QTest::newRow("grant option on all and on some") << two << QStringList{"o:a=r*w/o", "o:a=r*w*/o"} << "a"
                                                     << ".-..x..x- .-..x..~-";
    // The first object has two SELECT entries for a. Counting entries would give three for two
    // objects; counted per object it is held on both, with the option on one of them.
    QTest::newRow("two grantors count once") << two << QStringList{"o:a=r/o,a=r*/b", "o:a=r/o"} << "a" << ".-..x...- .-..~...-";
    // Names must match exactly, including a trailing blank inside the quotes.
    QTest::newRow("similar names are other roles") << two << QStringList{"o:ab=r/o,\"a \"=r/o", "o:"} << "a" << ".-......- .-......-";
    QTest::newRow("owner, default privileges") << two << QStringList{"a:null", "a:null"} << "a" << "x-xxxxxx- .-......-";
    // The owner's rights come from the default only. On the first object the list is empty and
    // gives nothing, on the second it is null and gives the seven table items: one of two, so
    // grey.
    QTest::newRow("owner, empty list") << two << QStringList{"a:", "a:null"} << "a" << "~-~~~~~~- .-......-";
    // Public's box reads only the entry without a name; SELECT held by a does not count for
    // public.
    QTest::newRow("public, explicit") << two << QStringList{"o:=r/o", "o:a=r/o"} << "public" << ".-..~...- .-......-";
    QTest::newRow("public, default on routines") << QList<int>{otFunction, otProcedure} << QStringList{"o:null", "o:null"} << "public"
                                                 << "-x------- -.-------";
    // What public may do by default is not shown as held by a. Only the procedure names a, so
    // EXECUTE is grey.
    QTest::newRow("routine default, not the owner") << QList<int>{otFunction, otProcedure} << QStringList{"o:null", "o:a=X/o"} << "a"
                                                    << "-~------- -.-------";
    QTest::newRow("public, default on a type") << QList<int>{otType} << QStringList{"o:null"} << "public" << "--------x --------.";
    // The index holds nothing but is one of the two objects, so SELECT on the table makes grey
    // instead of a tick.
    QTest::newRow("an index counts in the total") << QList<int>{otTable, otIndex} << QStringList{"o:a=r/o", ""} << "a"
                                                  << ".-..~...- .-......-";
    QTest::newRow("indexes only") << QList<int>{otIndex, otIndex} << QStringList{"", ""} << "a" << "--------- ---------";
    // A box is enabled when at least one kind takes the item, so USAGE can be set because of the
    // sequence. The table cannot hold it but counts, which makes it grey.
    QTest::newRow("sequence beside a table") << QList<int>{otSequence, otTable} << QStringList{"o:a=rU/o", "o:a=r/o"} << "a"
                                             << ".-..x...~ .-.......";
    // Without a grantee the boxes are clear but keep their enabled state from the kinds; without
    // objects, in the next row, they are disabled.
    QTest::newRow("no grantee") << two << QStringList{"o:a=r/o", "o:a=r/o"} << "" << ".-......- .-......-";
    QTest::newRow("no objects") << QList<int>{} << QStringList{} << "a" << "--------- ---------";
}

void TestFGrantDdl::boxes()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, acls);
    QFETCH(QString, grantee);
    QFETCH(QString, boxes);
    QCOMPARE(boxText(KvGrantBoxes(objectsOf(types), aclsOf(acls), grantee, TkvGrantServer{})), boxes);
}

// Rows give the boxes as saved and as changed. A step is planned only where a box differs, and a
// grant comes after a revoke of the same item, so an old grant option does not survive a plain
// grant.
void TestFGrantDdl::plan_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("acls");
    QTest::addColumn<QString>("grantee");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("steps"); // per object: its index, ":", the statements joined by " | "
    const QList<int> two{otTable, otTable};
    const QStringList held{"o:a=r/o", "o:a=r/o"};
    QTest::newRow("grant option added to a privilege held on all")
        << two << held << "a" << ".-..x...- .-......-" << ".-..x...- .-..x...-"
        << QStringList{"0:REVOKE SELECT ON TABLE \"s\".\"t1\" FROM \"a\" | GRANT SELECT ON TABLE \"s\".\"t1\" TO \"a\" WITH GRANT OPTION",
                       "1:REVOKE SELECT ON TABLE \"s\".\"t2\" FROM \"a\" | GRANT SELECT ON TABLE \"s\".\"t2\" TO \"a\" WITH GRANT OPTION"};
    // SELECT is grey before and after and so is left alone; INSERT is new and goes to both
    // objects.
    QTest::newRow("greyed box untouched, another ticked")
        << two << QStringList{"o:a=r/o", "o:"} << "a" << ".-..~...- .-......-" << ".-x.~...- .-......-"
        << QStringList{"0:REVOKE INSERT ON TABLE \"s\".\"t1\" FROM \"a\" | GRANT INSERT ON TABLE \"s\".\"t1\" TO \"a\"",
                       "1:REVOKE INSERT ON TABLE \"s\".\"t2\" FROM \"a\" | GRANT INSERT ON TABLE \"s\".\"t2\" TO \"a\""};
    // With the left box still grey there is no single answer to whether the privilege is to be
    // held, so clearing the option alone yields no statement.
    QTest::newRow("greyed box, only its grant option changed")
        << two << QStringList{"o:a=r*/o", "o:"} << "a" << ".-..~...- .-..~...-" << ".-..~...- .-......-" << QStringList{};
    // The revoke goes to the second table too, though it does not hold SELECT.
    QTest::newRow("greyed box cleared")
        << two << QStringList{"o:a=r/o", "o:"} << "a" << ".-..~...- .-......-" << ".-......- .-......-"
        << QStringList{"0:REVOKE SELECT ON TABLE \"s\".\"t1\" FROM \"a\"", "1:REVOKE SELECT ON TABLE \"s\".\"t2\" FROM \"a\""};
    // A right box left grey keeps what each object had: the first table had r* and gets WITH GRANT
    // OPTION back, the second had nothing and gets a plain grant.
    QTest::newRow("greyed box ticked, greyed option kept per object")
        << two << QStringList{"o:a=r*/o", "o:"} << "a" << ".-..~...- .-..~...-" << ".-..x...- .-..~...-"
        << QStringList{"0:REVOKE SELECT ON TABLE \"s\".\"t1\" FROM \"a\" | GRANT SELECT ON TABLE \"s\".\"t1\" TO \"a\" WITH GRANT OPTION",
                       "1:REVOKE SELECT ON TABLE \"s\".\"t2\" FROM \"a\" | GRANT SELECT ON TABLE \"s\".\"t2\" TO \"a\""};
    // PostgreSQL has no grant options for PUBLIC, so the ticked right box is dropped from the
    // statement. PUBLIC is also written as a word without quotes.
    QTest::newRow("public never takes a grant option")
        << QList<int>{otTable} << QStringList{"o:"} << "public" << ".-......- .-......-" << ".-..x...- .-..x...-"
        << QStringList{"0:REVOKE SELECT ON TABLE \"s\".\"t1\" FROM PUBLIC | GRANT SELECT ON TABLE \"s\".\"t1\" TO PUBLIC"};
    // The index has no access list and takes no item; it gives no step, not an empty one.
    QTest::newRow("procedure beside an index")
        << QList<int>{otProcedure, otIndex} << QStringList{"o:null", ""} << "a" << "-.------- -.-------" << "-x------- -.-------"
        << QStringList{"0:REVOKE EXECUTE ON PROCEDURE \"s\".\"t1\"(\"int4\") FROM \"a\" | GRANT EXECUTE ON PROCEDURE \"s\".\"t1\"(\"int4\") TO \"a\""};
    QTest::newRow("sequence and table, sequence privileges only where taken")
        << QList<int>{otSequence, otTable} << QStringList{"o:", "o:"} << "a" << ".-......~ .-.......~" << ".-......x .-.......~"
        << QStringList{"0:REVOKE USAGE ON SEQUENCE \"s\".\"t1\" FROM \"a\" | GRANT USAGE ON SEQUENCE \"s\".\"t1\" TO \"a\""};
    QTest::newRow("nothing changed") << two << held << "a" << ".-..x...- .-......-" << ".-..x...- .-......-" << QStringList{};
    QTest::newRow("no grantee") << two << held << "" << ".-......- .-......-" << ".-..x...- .-......-" << QStringList{};
}

// Puts each step into the text form of the data rows and compares the whole list, so order and
// number of the steps count too.
void TestFGrantDdl::plan()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, acls);
    QFETCH(QString, grantee);
    QFETCH(QString, saved);
    QFETCH(QString, now);
    QFETCH(QStringList, steps);
    QStringList got;
    // The new boxes go before the saved ones, the other way round than in the data columns.
    for (const TkvGrantStep &s : KvGrantPlan(objectsOf(types), aclsOf(acls), grantee, boxesOf(now), boxesOf(saved), TkvGrantServer{}))
        got << QString::number(s.Object) + QLatin1Char(':') + s.Statements.join(QStringLiteral(" | "));
    QCOMPARE(got, steps);
}

void TestFGrantDdl::heldRows()
{
    // Positions matter in the expected rows: 0 and 3 are tables, 1 the function, 2 the type, 4 the
    // index, 5 the sequence.
    const QList<TkvGrantObject> objects = objectsOf({otTable, otFunction, otType, otTable, otIndex, otSequence});
    // The entry c=C/o holds CREATE, which is none of the nine items, so c gets no row. The empty
    // text at place 4 belongs to the index.
    const QList<TkvGrantAcl> acls = aclsOf({"o:null", "o:null", "o:null", "o:a=r*w/o,=r/o,b=a/a,c=C/o", "", "o:a=U*/o"});
    QStringList got;
    for (const TkvGrantHeld &h : KvGrantHeldRows(objects, acls, TkvGrantServer{}))
        got << QStringLiteral("%1:%2:%3:%4").arg(h.Object).arg(h.Grantee, KvGrantItemWord(h.Item), h.GrantOption ? "YES" : "NO");
    // A null list is spelled out as its defaults: the owner alone on the table, owner and public
    // on the function and the type. Rows go by object, then grantee in the order of the list, then
    // item, which puts public between a and b on object 3.
    QCOMPARE(got, (QStringList{"0:o:DELETE:NO", "0:o:INSERT:NO", "0:o:REFERENCES:NO", "0:o:SELECT:NO", "0:o:TRIGGER:NO",
                               "0:o:TRUNCATE:NO", "0:o:UPDATE:NO", "1:o:EXECUTE:NO", "1:public:EXECUTE:NO", "2:o:USAGE:NO",
                               "2:public:USAGE:NO", "3:a:SELECT:YES", "3:a:UPDATE:NO", "3:public:SELECT:NO", "3:b:INSERT:NO",
                               "5:a:USAGE:YES"}));
    // The revoke of a row names the object as the grant does.
    QCOMPARE(KvGrantRevokeSQL(objects[1], 1, QStringLiteral("public"), false),
             QStringLiteral("REVOKE EXECUTE ON FUNCTION \"s\".\"t2\"(\"int4\") FROM PUBLIC"));
    // Item 4 is SELECT. A quote inside the role name is doubled, so We "x" becomes "We ""x""", and
    // the last argument adds CASCADE.
    QCOMPARE(KvGrantRevokeSQL(objects[3], 4, QStringLiteral("We \"x\""), true),
             QStringLiteral("REVOKE SELECT ON TABLE \"s\".\"t4\" FROM \"We \"\"x\"\"\" CASCADE"));
}

// Checks the step from result rows to an access list: columns are owner, null flag, one entry and,
// for routines, the kind.
void TestFGrantDdl::aclRowsRefuseWhatCannotBeRead()
{
    TkvGrantAcl a;
    QString bad;
    // One bad entry refuses the whole result, although the row before it can be read, and the
    // entry comes back in bad so it can be shown.
    QVERIFY(!KvGrantAclOfRows({{"o", "false", "a=r/o"}, {"o", "false", "garbage entry"}}, a, &bad));
    QCOMPARE(bad, QStringLiteral("garbage entry"));
    QVERIFY(KvGrantAclOfRows({{"o", "true", ""}}, a));
    QVERIFY(a.Found && a.AclNull && a.Entries.isEmpty());
    // The same variable is filled again: the null flag of the call before must be gone, and the
    // two rows become two entries.
    QVERIFY(KvGrantAclOfRows({{"o", "false", "\"A b\"=X*/o", "p"}, {"o", "false", "=X/o", "p"}}, a));
    QVERIFY(a.Found && !a.AclNull);
    QCOMPARE(a.Entries.size(), 2);
    // The quotes around the name are taken off while reading; they are put back when a statement
    // is built.
    QCOMPARE(a.Entries[0].Grantee, QStringLiteral("A b"));
    QCOMPARE(a.RoutineKind, QStringLiteral("p"));
    // No rows is not a failure: the call succeeds, and Found tells that there was no such object.
    QVERIFY(KvGrantAclOfRows({}, a));
    QVERIFY(!a.Found);
}

// The class is declared in this source file, so the moc output has to be included after it.
KV_TEST_MAIN_CORE(TestFGrantDdl)
#include "test_fgrant_ddl.moc"
