// The matrix without a display: the ordered columns and rows of the cross table, the marks of a
// row, the finished empty table, display names, resolved catalogue rows, the statements of the
// Advanced Server branches (as text: no such server here), and the template pages.
#include "fmatrix_data.h"
#include "kvtest.h"

#include <QtTest>

using Copies = QList<TkvMatrixBlockCopy>;
// Qt makes QList<T> a metatype by itself once T is one, so declaring the element type is enough
// for addColumn<Copies>() and QFETCH(Copies, ...).
Q_DECLARE_METATYPE(TkvMatrixBlockCopy)

namespace {
// The parent comes before the arguments, so a routine passes {} for the parent. Catalogue and
// object id stay at their defaults, since marking a row works from type, schema, name, parent and
// arguments.
TkvMatrixRefObj obj(const QString &Type, const QString &Schema, const QString &Name, const QString &Parent = QString(),
                    const QString &Args = QString())
{
    TkvMatrixRefObj o;
    o.sType = Type;
    o.sSchema = Schema;
    o.sName = Name;
    o.sParent = Parent;
    o.sFncArg = Args;
    return o;
}
// Lists the object columns as "schema.name/kind". Columns 0 and 1 hold the row headings, so the
// walk starts at 2; row 0 gives the schema, row 1 the name and the kind.
QStringList headers(const TkvMatrixTable &T)
{
    QStringList h;
    for (int c = 2; c < T.ColCount(); ++c)
        h << T.Text(0, c) + u'.' + T.Text(1, c) + u'/' + QString::number(T.Kind(1, c));
    return h;
}
} // namespace

class TestFMatrixData : public QObject {
    Q_OBJECT
private slots:
    void displayNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("function") << "FUNCTION" << "f(int4,text)";
        QTest::newRow("aggregate") << "AGGREGATE" << "f(int4,text)";
        QTest::newRow("procedure") << "PROCEDURE" << "f(int4,text)";
        QTest::newRow("trigger") << "TRIGGER" << "tab.f";
        QTest::newRow("rule") << "RULE" << "tab.f";
        QTest::newRow("package member") << "PACKAGE BODY" << "tab.f(int4,text)";
        QTest::newRow("table") << "TABLE" << "f";
        QTest::newRow("view") << "VIEW" << "f";
    }
    // Name, parent and arguments are the same for each data row, so the type alone decides which
    // parts show: the arguments for routines, the parent for triggers and rules, both for a
    // package member.
    void displayNames()
    {
        QFETCH(QString, type);
        QFETCH(QString, expected);
        QCOMPARE(KvMatrixDisplayName(type, QStringLiteral("f"), QStringLiteral("tab"), QStringLiteral("int4,text")), expected);
    }

    // Columns stay in ordinal order of schema and name; one per object and kind; the object
    // itself never gets a column; unresolved entries are left out.
    void columnsInOrder()
    {
        TkvMatrixTable t;
        TkvMatrixItem self;
        self.Kind = 47;
        self.Name = QStringLiteral("v");
        self.Schema = QStringLiteral("s");
        const int r1 = t.AppendRow();
        KvMatrixMarkRelated(t, r1, self,
                            {obj("TABLE", "s", "b"), obj("VIEW", "s", "v"), obj("FUNCTION", "s", "f", {}, "int4"),
                             obj("TABLE", "a", "z"), obj("", "s", "unresolved"), obj("TYPE", "s", "b"),
                             obj("FUNCTION", "s", "f", {}, "text"), obj("TABLE", "S", "c")});
        // Eight entries give six columns: the view s.v is the row's own object and the entry
        // without a type is unresolved. "S" sorts before "a" because the order is by character
        // code, not by language. s.b appears twice because a table and a type are different kinds.
        QCOMPARE(headers(t), (QStringList{"S.c/45", "a.z/45", "s.b/45", "s.b/55", "s.f(int4)/52", "s.f(text)/52"}));
        // Only a.a is new here, so six columns become seven. It goes in at column 3, between S.c
        // and a.z, while s.b reuses the column it has.
        const int r2 = t.AppendRow();
        KvMatrixMarkRelated(t, r2, self, {obj("TABLE", "s", "b"), obj("TABLE", "a", "a")});
        QCOMPARE(headers(t).size(), 7);
        QCOMPARE(t.Text(0, 2), QStringLiteral("S"));
        QCOMPARE(t.Text(1, 3), QStringLiteral("a"));
        // Marks moved with their columns.
        for (int c = 2; c < t.ColCount(); ++c) {
            const QString h = t.Text(0, c) + u'.' + t.Text(1, c);
            const bool inFirst = h != QLatin1String("a.a");
            const bool inSecond = h == QLatin1String("a.a") || (h == QLatin1String("s.b") && t.Kind(1, c) == 45);
            QCOMPARE(t.Text(r1, c), inFirst ? QStringLiteral("○") : QString());
            QCOMPARE(t.Text(r2, c), inSecond ? QStringLiteral("○") : QString());
        }
        // A function of the same name as the row's view is no view.
        TkvMatrixTable u;
        KvMatrixMarkRelated(u, u.AppendRow(), self, {obj("FUNCTION", "s", "v", {}, "")});
        QCOMPARE(headers(u), QStringList{"s.v()/52"});
    }

    void fieldRows()
    {
        TkvMatrixTable t;
        // A row index holds only until the next new row sorts in before it. Here id/integer starts
        // at 2, id/bigint then takes 2 and moves it to 3, and aa/text moves it on to 4. Asking
        // again for an existing pair adds nothing.
        const int a = t.FieldRowFor(QStringLiteral("id"), QStringLiteral("integer"));
        QCOMPARE(t.FieldRowFor(QStringLiteral("name"), QStringLiteral("text")), 3);
        QCOMPARE(t.FieldRowFor(QStringLiteral("id"), QStringLiteral("integer")), a);
        QCOMPARE(t.FieldRowFor(QStringLiteral("id"), QStringLiteral("bigint")), 2);
        QCOMPARE(t.FieldRowFor(QStringLiteral("aa"), QStringLiteral("text")), 2);
        QStringList keys;
        for (int r = 2; r < t.RowCount(); ++r)
            keys << t.Text(r, 0) + u'\t' + t.Text(r, 1);
        QCOMPARE(keys, (QStringList{"aa\ttext", "id\tbigint", "id\tinteger", "name\ttext"}));
    }

    void finishedEmpty()
    {
        TkvMatrixTable t;
        // With no row and no object column, Finish() puts in one placeholder of each, so the two
        // heading rows and two heading columns grow to a 3 by 3 table.
        t.Finish();
        QCOMPARE(t.RowCount(), 3);
        QCOMPARE(t.ColCount(), 3);
        QCOMPARE(t.Text(2, 0), QStringLiteral("(未選択)"));
        QCOMPARE(t.Text(1, 2), QStringLiteral("(該当なし)"));
        QCOMPARE(t.Kind(1, 2), 41);
        const TkvToolRows rows = t.Rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][2], QStringLiteral("(該当なし)"));
    }

    // Resolved rows: kinds from relkind, a column default becomes its table, routines get their
    // arguments, triggers their table; an entry of another catalogue with the same id is left.
    void applyResolved()
    {
        // Entries 0 and 4 share the id 10 in different catalogues, so a match on the id alone
        // would give the type entry the sequence's data. Entry 1 also changes its id, from 11 for
        // the default to 77 for the table.
        QList<TkvMatrixRefObj> e(5);
        e[0].sCatalog = "pg_class", e[0].nOid = 10;
        e[1].sCatalog = "pg_attrdef", e[1].nOid = 11;
        e[2].sCatalog = "pg_proc", e[2].nOid = 12;
        e[3].sCatalog = "pg_trigger", e[3].nOid = 13;
        e[4].sCatalog = "pg_type", e[4].nOid = 10;
        QList<TkvMatrixResolvedRow> rows(4);
        rows[0] = {"pg_class", 10, "s", "seq", "CLASS", "S", "", "", 0};
        rows[1] = {"pg_attrdef", 11, "s", "tab", "CLASS", "r", "", "", 77};
        rows[2] = {"pg_proc", 12, "s", "f", "AGGREGATE", "", "", "int4,text", 0};
        rows[3] = {"pg_trigger", 13, "s", "trg", "TRIGGER", "", "tab", "", 0};
        KvMatrixApplyResolved(e, rows);
        QCOMPARE(e[0].sType, QStringLiteral("SEQUENCE"));
        QCOMPARE(e[1].sType, QStringLiteral("TABLE"));
        QCOMPARE(e[1].nOid, 77u);
        QCOMPARE(e[2].sFncArg, QStringLiteral("int4,text"));
        QCOMPARE(e[3].sParent, QStringLiteral("tab"));
        QVERIFY(e[4].sType.isEmpty());
    }

    // One statement for all entries; object ids above 2^31 written as unsigned numbers; the
    // Advanced Server branches name packages and their members.
    void resolveStatement()
    {
        // Namespace and language add no SELECT to the plain statement, so four entries give two
        // SELECTs and one UNION ALL. Written as a signed 32-bit number, 3000000000 would come out
        // as -1294967296 and match no object.
        QList<TkvMatrixRefObj> e(4);
        e[0].sCatalog = "pg_class", e[0].nOid = 3000000000u;
        e[1].sCatalog = "pg_proc", e[1].nOid = 5;
        e[2].sCatalog = "pg_namespace", e[2].nOid = 6;
        e[3].sCatalog = "pg_language", e[3].nOid = 7;
        const QString pg = KvMatrixResolveSQL(e, false, 999999);
        QCOMPARE(pg.count(QStringLiteral(" UNION ALL ")), 1);
        QVERIFY(pg.contains(QStringLiteral("x.oid = 3000000000 ")));
        QVERIFY(pg.contains(QStringLiteral("'AGGREGATE'")));
        QVERIFY(!pg.contains(QStringLiteral("pac.nspparent")));
        const QString as = KvMatrixResolveSQL(e, true, 999999);
        QCOMPARE(as.count(QStringLiteral(" UNION ALL ")), 2);
        QVERIFY(as.contains(QStringLiteral("'PACKAGE BODY'")));
        QVERIFY(as.contains(QStringLiteral("pac.nspobjecttype = 0")));
        QVERIFY(as.contains(QStringLiteral("x.protype = '1'")));
        const QString old = KvMatrixResolveSQL(e, true, 90100);
        QVERIFY(!old.contains(QStringLiteral("nspobjecttype")));
        QVERIFY(!old.contains(QStringLiteral("pg_aggregate")));
        QVERIFY(KvMatrixResolveSQL({e[3]}, false, 999999).isEmpty());
        QVERIFY(KvMatrixObjectOidSQL(53, false, 999999).isEmpty());
        QVERIFY(KvMatrixObjectOidSQL(53, true, 999999).contains(QStringLiteral("x.pkgname = :objname")));
        // pg_class marks a partitioned table with 'p', a kind PostgreSQL has from version 10, so
        // the text for 15 names it and the text for 9.6 does not.
        QVERIFY(KvMatrixColumnsSQL(false, 150000).contains(QStringLiteral("'p'")));
        QVERIFY(!KvMatrixColumnsSQL(false, 90600).contains(QStringLiteral("'p'")));
    }

    // Pages below: the data block; pages to the right: the whole height.
    void pageCopies_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<Copies>("expected");
        // A page holds 60 data rows and 30 data columns besides the two heading rows and columns,
        // so 62 by 32 is the largest table that needs no copy.
        QTest::newRow("one page") << 62 << 32 << Copies{};
        QTest::newRow("empty table") << 3 << 3 << Copies{};
        QTest::newRow("one more row") << 63 << 32 << Copies{{3, 1, 62, 32, 63, 1}};
        // Each copy reads first row, first column, last row, last column, then the target's row
        // and column, counted from 1. 150 data rows need three pages, starting at rows 3, 63 and
        // 123, so the height is 2 + 3 * 60 = 182. The copy to the right comes last because it
        // takes in the rows the copies below have filled.
        QTest::newRow("three pages down, two across")
            << 2 + 150 << 2 + 31
            << Copies{{3, 1, 62, 32, 63, 1}, {3, 1, 62, 32, 123, 1}, {1, 3, 182, 32, 1, 33}};
    }
    void pageCopies()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(Copies, expected);
        QCOMPARE(KvMatrixPageCopies(rows, cols, 60, 30), expected);
    }
};

KV_TEST_MAIN_CORE(TestFMatrixData)
#include "test_fmatrix_data.moc"
