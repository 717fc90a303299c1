// The comparison window against the server: two schemas of one database (a lower-case and an
// upper-case one) and two databases, with objects of every kind equal, different and on one side
// only, qualified references inside their DDL; a writer that fails, Escape while a side is read,
// the boxes, opening from the list and the outputs.
#include "faggregate.h"
#include "fcomp.h"
#include "fconst.h"
#include "fschema.h"
#include "findex.h"
#include "fmview.h"
#include "frule.h"
#include "fseq.h"
#include "fsource.h"
#include "ftable.h"
#include "ftrigger.h"
#include "fview.h"
#include "kvcensus_testutil.h"
#include "kvcomctrls.h"
#include "kvcommands.h"
#include "kvdialogs_testutil.h"
#include "kvdump_testutil.h"
#include "fobjectcmd.h"
#include "kvqualified_testutil.h"
#include "kvstdctl.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"
#include "kvwait.h"
#include "kvwindowhost_testutil.h"
#include "kvxlsx.h"

#include <QClipboard>
#include <QFileDialog>

#include <QCheckBox>
#include <QtTest>

namespace {

QString objectsFor(const QString &Schema, const QString &Section)
{
    return KvFixtureSection(QStringLiteral("comp_fixture.sql"), Section).replace(QStringLiteral("@S"), QuoteIdent(Schema));
}

// kind, name and supplement 1 of a row, and its result.
QMap<QString, QString> resultsOf(const TfrmComp *W)
{
    QMap<QString, QString> r;
    for (int i = 0; i < W->lstComp->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = W->lstComp->topLevelItem(i);
        QString key = it->text(2) + u' ' + it->text(0);
        if (!it->text(3).isEmpty())
            key += u'(' + it->text(3) + u')';
        r.insert(key, it->text(5));
    }
    return r;
}

const QString Eq = QStringLiteral("内容一致"), Ne = QStringLiteral("内容不一致"), O1 = QStringLiteral("比較先１にのみ存在"),
              O2 = QStringLiteral("比較先２にのみ存在");

QMap<QString, QString> expected()
{
    return {{"TABLE t", Eq},
            {"INDEX t_a_idx", Eq},
            {"INDEX t_pkey", Eq},
            {"VIEW v", Eq},
            {"FUNCTION f(int4)", Eq},
            {"FUNCTION f(text)", Eq},
            {"FUNCTION trgf", Eq},
            {"TYPE ty", Eq},
            {"TYPE en", Eq},
            {"TRIGGER tg(t)", Eq},
            {"SEQUENCE seq", Eq},
            {"SEQUENCE seq2", Eq},
            {"RULE r(diff_t)", Eq},
            {"MATERIALIZED VIEW mv", Eq},
            {"AGGREGATE agg(int4)", Eq},
            {"PROCEDURE p(int4)", Eq},
            // The sequence of an identity or serial column is compared with its table, not on its
            // own: a serial column's sequence changed on one side makes the tables differ.
            {"TABLE idt", Eq},
            {"TABLE sert", Ne},
            {"TABLE diff_t", Ne},
            {"TABLE only1_t", O1},
            {"FUNCTION g(int4)", O1},
            {"TABLE other1", O1},
            {"TRIGGER tg2(other1)", O1},
            {"TABLE only2_t", O2},
            {"FUNCTION g(text)", O2},
            {"TABLE other2", O2},
            {"TRIGGER tg2(other2)", O2}};
}

QString describe(const QMap<QString, QString> &Got, const QMap<QString, QString> &Want)
{
    QStringList d;
    for (auto it = Want.begin(); it != Want.end(); ++it)
        if (Got.value(it.key()) != it.value())
            d << it.key() + QStringLiteral(": got ") + Got.value(it.key(), QStringLiteral("(none)")) + QStringLiteral(" want ") + it.value();
    for (auto it = Got.begin(); it != Got.end(); ++it)
        if (!Want.contains(it.key()))
            d << it.key() + QStringLiteral(": unexpected ") + it.value();
    return d.join(QStringLiteral("\n"));
}

} // namespace

class TestFcomp : public QObject {
    Q_OBJECT
    std::unique_ptr<KvTestDatabase> FDb, FDb1, FDb2;
    // The database of propertyOnOneSide's rows, and the rows run in it.
    std::unique_ptr<KvTestDatabase> FPropertyDb;
    int FPropertyRow = 0;
    // A role of this run alone (roles are the server's, not a database's).
    QString propertyRole() const { return QuoteIdent(FPropertyDb->name() + QStringLiteral(" Mixed Role")); }
    QString propertyRole2() const { return QuoteIdent(FPropertyDb->name() + QStringLiteral(" r-2")); }
    KvWindowHost FHost;
    // What the comparison sends on the three databases names the objects it reaches with their
    // schemas.
    std::unique_ptr<KvQualifiedWatch> FQualified;

    // A window on the two places, run (the caller answers the messages).
    TfrmComp *run(TfrmObject *Form1, const QString &Schema1, TfrmObject *Form2, const QString &Schema2)
    {
        TfrmComp *w = TfrmComp::ShowWindow(Form1);
        w->SetSide(1, Form1, Schema1);
        w->SetSide(2, Form2, Schema2);
        w->btnExecClick();
        return w;
    }

    // A window on s1 and S2 of the test database, not run yet.
    TfrmComp *twoSchemaWindow()
    {
        TfrmComp *w = TfrmComp::ShowWindow(FHost.Form);
        w->SetSide(1, FHost.Form, QStringLiteral("s1"));
        w->SetSide(2, FHost.Form, QStringLiteral("S2"));
        return w;
    }

private slots:
    void initTestCase()
    {
        KvSubInitialize();
        FDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvcomp"));
        KV_REQUIRE_DB(*FDb);
        QCOMPARE(FDb->exec(objectsFor("s1", "objects") + objectsFor("s1", "side1")), QString());
        QCOMPARE(FDb->exec(objectsFor("S2", "objects") + objectsFor("S2", "side2")), QString());
        FDb1 = std::make_unique<KvTestDatabase>(QStringLiteral("kvcompa"));
        KV_REQUIRE_DB(*FDb1);
        QCOMPARE(FDb1->exec(objectsFor("s1", "objects") + objectsFor("s1", "side1")), QString());
        FDb2 = std::make_unique<KvTestDatabase>(QStringLiteral("kvcompb"));
        KV_REQUIRE_DB(*FDb2);
        QCOMPARE(FDb2->exec(objectsFor("s1", "objects") + objectsFor("s1", "side2")), QString());
        KvRegisterTableWindow();
        KvRegisterIndexWindow();
        KvRegisterViewWindow();
        KvRegisterMViewWindow();
        KvRegisterSourceWindow();
        KvRegisterTriggerWindow();
        KvRegisterRuleWindow();
        KvRegisterAggregateWindow();
        KvRegisterSequenceWindow();
        KvRegisterCompWindow();
    }

    void cleanupTestCase()
    {
        if (FPropertyDb)
            QCOMPARE(FPropertyDb->exec(QStringLiteral("DROP OWNED BY %1, %2; DROP ROLE %1; DROP ROLE %2;").arg(propertyRole(), propertyRole2())),
                     QString());
    }

    void init()
    {
        CompOption = TCompOption();
        FQualified = std::make_unique<KvQualifiedWatch>(QList<const KvTestDatabase *>{FDb.get(), FDb1.get(), FDb2.get()});
        FHost.Start(*FDb, QStringLiteral("public"));
        QVERIFY(FHost.Form);
    }

    void cleanup()
    {
        const QStringList unqualified = FQualified ? FQualified->unqualified() : QStringList();
        FQualified.reset();
        FHost.Stop();
        QVERIFY2(unqualified.isEmpty(), qPrintable(unqualified.join(QLatin1Char('\n'))));
    }

    // The main window's command opens the window on the current connection, both sides on it.
    void command()
    {
        QVERIFY(KvRunWindowCommand(QStringLiteral("actViewComp"), FHost.Form));
        QCOMPARE(FHost.Count<TfrmComp>(), 1);
        TfrmComp *w = FHost.Windows<TfrmComp>().constFirst();
        QCOMPARE(w->Side1(), FHost.Form);
        QCOMPARE(w->Side2(), FHost.Form);
        QCOMPARE(w->cmbSchema1->currentText(), KvCompAllSchemas());
        QVERIFY(!w->actExcel->isEnabled());
        QVERIFY(!w->actCopy->isEnabled());
        // The same place twice is refused.
        KvDialogAnswers answers;
        w->btnExecClick();
        QCOMPARE(answers.last(), QStringLiteral("比較先が同一の場所を示しています。"));
        QCOMPARE(w->lstComp->topLevelItemCount(), 0);
    }

    // A schema typed into a side's schema box stays when the connection the side's box already
    // shows is picked again, by a click in its list or from the keyboard; another connection
    // picked puts the box back to every schema.
    void repickedConnectionKeepsTheSchema_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("byKeys"); // the list opened by Alt+Down and the item taken by Enter
        QTest::newRow("side 1, click") << 1 << false;
        QTest::newRow("side 1, keys") << 1 << true;
        QTest::newRow("side 2, click") << 2 << false;
        QTest::newRow("side 2, keys") << 2 << true;
    }
    void repickedConnectionKeepsTheSchema()
    {
        QFETCH(int, side);
        QFETCH(bool, byKeys);
        TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("public"));
        QVERIFY(other);
        TfrmComp *w = TfrmComp::ShowWindow(FHost.Form);
        QComboBox *db = side == 1 ? w->cmbDBName1 : w->cmbDBName2;
        TkvComboBox *schema = side == 1 ? w->cmbSchema1 : w->cmbSchema2;
        const auto sideForm = [w, side] { return side == 1 ? w->Side1() : w->Side2(); };
        QTRY_VERIFY(db->findData(QVariant::fromValue<QObject *>(other)) >= 0);
        QCOMPARE(sideForm(), FHost.Form);
        const int shown = db->findData(QVariant::fromValue<QObject *>(FHost.Form));
        QCOMPARE(db->currentIndex(), shown);
        schema->setFocus();
        schema->lineEdit()->selectAll();
        QTest::keyClicks(schema, QStringLiteral("s1"));
        QCOMPARE(schema->currentText(), QStringLiteral("s1"));
        const auto pick = [&](int Index) {
            if (byKeys) {
                db->setFocus();
                QTRY_VERIFY(db->hasFocus());
                QTest::keyClick(db, Qt::Key_Down, Qt::AltModifier);
                QTRY_VERIFY(db->view()->isVisible());
                db->view()->setCurrentIndex(db->model()->index(Index, 0));
                QTest::keyClick(db->view(), Qt::Key_Return);
                QTRY_VERIFY(!db->view()->isVisible());
            } else {
                // What a click on the item in the list does.
                db->setCurrentIndex(Index);
                Q_EMIT db->activated(Index);
            }
        };
        pick(shown);
        QCOMPARE(db->currentIndex(), shown);
        QCOMPARE(sideForm(), FHost.Form);
        QCOMPARE(schema->currentText(), QStringLiteral("s1"));
        pick(db->findData(QVariant::fromValue<QObject *>(other)));
        QCOMPARE(sideForm(), other);
        QCOMPARE(schema->currentText(), KvCompAllSchemas());
    }

    // Two schemas of one database, a lower-case and an upper-case one: schema-less mode, every
    // qualified reference inside the DDL taken out.
    void twoSchemas()
    {
        KvDialogAnswers answers;
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        QVERIFY(w->SchemaLess());
        QCOMPARE(answers.last(), QStringLiteral("オブジェクト比較を終了しました。"));
        const QMap<QString, QString> got = resultsOf(w);
        QVERIFY2(got == expected(), qPrintable(describe(got, expected())));
        // The only-in rows name the side's schema; the oids of routines are kept per side.
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            const QString schema = it->text(5) == O2 ? QStringLiteral("S2") : QStringLiteral("s1");
            QCOMPARE(it->text(1), schema);
            if (it->text(2) == QLatin1String("FUNCTION") && it->text(0) == QLatin1String("f")) {
                QCOMPARE(it->text(6), FDb->scalar(QStringLiteral("SELECT 's1.f(%1)'::regprocedure::oid").arg(it->text(3))));
                QCOMPARE(it->text(7), FDb->scalar(QStringLiteral("SELECT '\"S2\".f(%1)'::regprocedure::oid").arg(it->text(3))));
                QCOMPARE(it->text(4), it->text(3)); // the return type name
            }
        }
        QVERIFY(w->actExcel->isEnabled());
    }

    // Two schemas on one session are read together (the list and each kind's texts once for both
    // sides): the rows are those of the same schemas read on two sessions, with fewer statements
    // than the two sessions send together.
    void oneSessionReadsBothSidesTogether()
    {
        KvDialogAnswers answers;
        TfrmObject *other = FHost.Connect(*FDb, QStringLiteral("public"));
        QVERIFY(other && other != FHost.Form);
        const quint64 before = FHost.Form->dbsMain->StatementCount();
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        const quint64 together = FHost.Form->dbsMain->StatementCount() - before;
        const QMap<QString, QString> one = resultsOf(w);
        QVERIFY2(one == expected(), qPrintable(describe(one, expected())));

        const quint64 before1 = FHost.Form->dbsMain->StatementCount();
        const quint64 before2 = other->dbsMain->StatementCount();
        w->SetSide(2, other, QStringLiteral("S2"));
        w->btnExecClick();
        const quint64 apart = FHost.Form->dbsMain->StatementCount() - before1 + other->dbsMain->StatementCount() - before2;
        QCOMPARE(resultsOf(w), one);
        QVERIFY2(together < apart, qPrintable(QStringLiteral("%1 vs %2").arg(together).arg(apart)));
        // Each side's only-in rows still name their own schema.
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            QCOMPARE(it->text(1), it->text(5) == O2 ? QStringLiteral("S2") : QStringLiteral("s1"));
        }
    }

    // A kind written in bulk gives the rows the per-object writer gives, with fewer statements;
    // a bulk writer that fails, or fails for one object, makes those pairs not comparable.
    void bulkWriters()
    {
        QVERIFY(KvBulkScriptWriter(otIndex));
        KvDialogAnswers answers;
        const quint64 before = FHost.Form->dbsMain->StatementCount();
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        const quint64 bulkStatements = FHost.Form->dbsMain->StatementCount() - before;
        const QMap<QString, QString> bulk = resultsOf(w);
        QVERIFY2(bulk == expected(), qPrintable(describe(bulk, expected())));

        const TkvBulkScriptWriter writer = KvBulkScriptWriter(otIndex);
        KvRegisterBulkScriptWriter(otIndex, {});
        const quint64 before2 = FHost.Form->dbsMain->StatementCount();
        w->btnExecClick();
        const quint64 singleStatements = FHost.Form->dbsMain->StatementCount() - before2;
        QCOMPARE(resultsOf(w), bulk);
        QVERIFY2(bulkStatements < singleStatements,
                 qPrintable(QStringLiteral("%1 vs %2").arg(bulkStatements).arg(singleStatements)));

        // Sequences, triggers and rules are written in bulk too: without their bulk writers the
        // rows are the same and more statements are sent.
        const int kinds[] = {otSequence, otTrigger, otRule};
        QList<TkvBulkScriptWriter> kept;
        for (int kind : kinds) {
            kept << KvBulkScriptWriter(kind);
            QVERIFY(kept.last());
            KvRegisterBulkScriptWriter(kind, {});
        }
        const quint64 before3 = FHost.Form->dbsMain->StatementCount();
        w->btnExecClick();
        const quint64 perObject = FHost.Form->dbsMain->StatementCount() - before3;
        for (int i = 0; i < 3; ++i)
            KvRegisterBulkScriptWriter(kinds[i], kept[i]);
        QCOMPARE(resultsOf(w), bulk);
        QVERIFY2(singleStatements < perObject, qPrintable(QStringLiteral("%1 vs %2").arg(singleStatements).arg(perObject)));

        KvRegisterBulkScriptWriter(otIndex, [](TfrmObject *, const QList<TkvObjectRequest> &) -> QList<TkvBulkScript> {
            throw std::runtime_error("bulk broken");
        });
        w->btnExecClick();
        QMap<QString, QString> want = expected();
        for (const QString &k : {QStringLiteral("INDEX t_a_idx"), QStringLiteral("INDEX t_pkey")}) {
            QVERIFY2(resultsOf(w).value(k).startsWith(QStringLiteral("比較不可 (")), qPrintable(resultsOf(w).value(k)));
            QVERIFY(resultsOf(w).value(k).contains(QStringLiteral("bulk broken")));
            want.remove(k);
        }
        QMap<QString, QString> rest = resultsOf(w);
        rest.remove(QStringLiteral("INDEX t_a_idx"));
        rest.remove(QStringLiteral("INDEX t_pkey"));
        QCOMPARE(rest, want);

        // One object's error is that pair's alone.
        KvRegisterBulkScriptWriter(otIndex, [writer](TfrmObject *Owner, const QList<TkvObjectRequest> &Requests) {
            QList<TkvBulkScript> out = writer(Owner, Requests);
            for (qsizetype i = 0; i < Requests.size(); ++i)
                if (Requests[i].ObjectName == QLatin1String("t_pkey") && Requests[i].Schema == QLatin1String("S2"))
                    out[i] = {QStringList(), QStringLiteral("gone")};
            return out;
        });
        w->btnExecClick();
        QCOMPARE(resultsOf(w).value(QStringLiteral("INDEX t_pkey")), QStringLiteral("比較不可 (比較先２: gone)"));
        QCOMPARE(resultsOf(w).value(QStringLiteral("INDEX t_a_idx")), Eq);
        KvRegisterBulkScriptWriter(otIndex, writer);
    }

    // Two databases with every schema on both sides: with-schema mode.
    void twoDatabases()
    {
        TfrmObject *a = FHost.Connect(*FDb1, QStringLiteral("public"));
        TfrmObject *b = FHost.Connect(*FDb2, QStringLiteral("public"));
        KvDialogAnswers answers;
        TfrmComp *w = run(a, KvCompAllSchemas(), b, KvCompAllSchemas());
        QVERIFY(!w->SchemaLess());
        const QMap<QString, QString> got = resultsOf(w);
        QVERIFY2(got == expected(), qPrintable(describe(got, expected())));
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
            QCOMPARE(w->lstComp->topLevelItem(i)->text(1), QStringLiteral("s1"));

        // The same schema named on both sides of two databases: schema-less, the same rows.
        w->SetSide(1, a, QStringLiteral("s1"));
        w->SetSide(2, b, QStringLiteral("s1"));
        w->btnExecClick();
        QVERIFY(w->SchemaLess());
        QCOMPARE(resultsOf(w), expected());
    }

    // Two databases read through sessions of different logon schemas (s1 itself on one side): a
    // view and a materialized view over the schema's table are read alike on both sides.
    void twoDatabasesOfOtherLogonSchemas()
    {
        TfrmObject *a = FHost.Connect(*FDb1, QStringLiteral("s1"));
        TfrmObject *b = FHost.Connect(*FDb2, QStringLiteral("public"));
        KvDialogAnswers answers;
        TfrmComp *w = run(a, KvCompAllSchemas(), b, KvCompAllSchemas());
        QVERIFY(!w->SchemaLess());
        const QMap<QString, QString> got = resultsOf(w);
        QVERIFY2(got == expected(), qPrintable(describe(got, expected())));
    }

    // Both sides open from the list: a pair on both, an object of one side on its side.
    void openFromList()
    {
        KvDialogAnswers answers;
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        const int before = FHost.Frames();
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            const bool pick = (it->text(2) == QLatin1String("FUNCTION") && it->text(0) == QLatin1String("f")
                               && it->text(3) == QLatin1String("text"))
                              || (it->text(2) == QLatin1String("TABLE") && it->text(0) == QLatin1String("only2_t"));
            it->setSelected(pick);
        }
        w->mnuOpenClick();
        QCOMPARE(FHost.Frames(), before + 3);
        QStringList titles;
        for (QMdiSubWindow *s : FHost.Main->mdiArea->subWindowList())
            titles << s->widget()->windowTitle();
        const QString all = titles.join(u'\n');
        QVERIFY2(all.contains(QStringLiteral("FUNCTION - s1.f(\"text\") @ ")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("FUNCTION - S2.f(\"text\") @ ")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("TABLE - S2.only2_t @ ")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("s1.only2_t")), qPrintable(all));
        QVERIFY(w->lstComp->selectedItems().isEmpty());

        // Side 1 only: a row of side 2 alone opens nothing.
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            it->setSelected(it->text(0) == QLatin1String("only2_t") || it->text(0) == QLatin1String("only1_t"));
        }
        w->mnuOpen1Click();
        QCOMPARE(FHost.Frames(), before + 4);
    }

    // A side whose writer fails is reported on the pair, never listed as equal.
    void failingWriter()
    {
        // The kind is written object by object here: the broken writer is its only one.
        KvUnregisterObjectKind(otSequence);
        KvRegisterObjectKind(otSequence, nullptr, [](TfrmObject *, const TkvObjectRequest &) -> QStringList {
            throw std::runtime_error("sequence writer broken");
        });
        struct Restore {
            ~Restore() { KvRegisterSequenceWindow(); }
        } restore;
        KvDialogAnswers answers;
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        const QMap<QString, QString> got = resultsOf(w);
        for (const QString &key : {QStringLiteral("SEQUENCE seq"), QStringLiteral("SEQUENCE seq2")}) {
            QVERIFY2(got.value(key).startsWith(QStringLiteral("比較不可")), qPrintable(key + u' ' + got.value(key)));
            QVERIFY(got.value(key).contains(QStringLiteral("sequence writer broken")));
        }
        // Shown whatever the boxes say.
        w->chkEqurl->setChecked(false);
        w->chkNotEqurl->setChecked(false);
        w->chkOnly2->setChecked(false);
        w->btnExecClick();
        QCOMPARE(resultsOf(w).size(), 2 + 4);
    }

    // Escape while a side is read: no result at all, no closing message.
    void escapeWhileReading()
    {
        KvDialogAnswers answers;
        TfrmComp *w = twoSchemaWindow();
        QTimer::singleShot(0, [] { KvEscapePoll::SimulateEscape(); });
        QVERIFY(!w->ExecCompare());
        QCOMPARE(w->lstComp->topLevelItemCount(), 0);
        QVERIFY(w->Results().isEmpty());
        QVERIFY(!answers.shown(QStringLiteral("オブジェクト比較を終了しました。")));
        // The script options are back.
        QCOMPARE(ScriptOption.Owner, TScriptOption().Owner);
    }

    // The boxes choose the rows and are kept in the settings record at each run.
    void filters_data()
    {
        QTest::addColumn<QList<bool>>("boxes");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("different only") << QList<bool>{false, true, false, false} << QStringList{Ne};
        QTest::newRow("equal only") << QList<bool>{true, false, false, false} << QStringList{Eq};
        QTest::newRow("one side only") << QList<bool>{false, false, true, true} << QStringList{O1, O2};
        QTest::newRow("side 2 only") << QList<bool>{false, false, false, true} << QStringList{O2};
    }
    void filters()
    {
        QFETCH(QList<bool>, boxes);
        QFETCH(QStringList, results);
        KvDialogAnswers answers;
        TfrmComp *w = twoSchemaWindow();
        w->chkEqurl->setChecked(boxes[0]);
        w->chkNotEqurl->setChecked(boxes[1]);
        w->chkOnly1->setChecked(boxes[2]);
        w->chkOnly2->setChecked(boxes[3]);
        w->btnExecClick();
        const QMap<QString, QString> got = resultsOf(w);
        QMap<QString, QString> want;
        const QMap<QString, QString> all = expected();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (results.contains(it.value()))
                want.insert(it.key(), it.value());
        QVERIFY2(got == want, qPrintable(describe(got, want)));
        QCOMPARE(CompOption.Equrl, boxes[0]);
        QCOMPARE(CompOption.NotEqurl, boxes[1]);
        QCOMPARE(CompOption.Only1, boxes[2]);
        QCOMPARE(CompOption.Only2, boxes[3]);
        // A new window starts with the boxes of the last run.
        TfrmComp *next = TfrmComp::ShowWindow(FHost.Form);
        QCOMPARE(next->chkOnly2->isChecked(), boxes[3]);
    }

    // Pressed kinds restrict the lists; no box at all is refused.
    void kindsAndChecks()
    {
        KvDialogAnswers answers;
        TfrmComp *w = twoSchemaWindow();
        w->SetKinds({otTrigger, otRule});
        w->btnExecClick();
        QCOMPARE(resultsOf(w),
                 (QMap<QString, QString>{{"TRIGGER tg(t)", Eq}, {"RULE r(diff_t)", Eq}, {"TRIGGER tg2(other1)", O1},
                                         {"TRIGGER tg2(other2)", O2}}));
        for (QCheckBox *c : {w->chkEqurl, w->chkNotEqurl, w->chkOnly1, w->chkOnly2})
            c->setChecked(false);
        answers.clear();
        w->btnExecClick();
        QCOMPARE(answers.last(), QStringLiteral("表示するオブジェクト条件を指定して下さい。"));
        w->chkEqurl->setChecked(true);
        w->cmbSchema2->setEditText(QStringLiteral("  "));
        w->btnExecClick();
        QCOMPARE(answers.last(), QStringLiteral("比較先２のスキーマを指定して下さい。"));
    }

    // The window after a run, as the user sees it (KV_SHOT_DIR keeps the picture).
    void screenshot()
    {
        QTemporaryDir own;
        const QString shots = qEnvironmentVariableIsEmpty("KV_SHOT_DIR") ? own.path() : qEnvironmentVariable("KV_SHOT_DIR");
        KvDialogAnswers answers;
        TfrmComp *w = run(FHost.Form, "s1", FHost.Form, "S2");
        w->SetKinds({otTable, otFunction, otTrigger});
        FHost.Main->resize(1200, 760);
        FHost.Main->show();
        FHost.Main->SubWindowOf(w)->resize(1000, 560);
        // grab() paints at once; the layouts the resizes posted settle first.
        QCoreApplication::processEvents();
        QDir().mkpath(shots);
        const QImage image = w->grab().toImage();
        QVERIFY(image.save(shots + QStringLiteral("/comp.png")));
        QVERIFY(w->lstComp->topLevelItemCount() > 0);
    }

    // The list to a spreadsheet (read back) and to the clipboard, a line break on one line.
    void outputs()
    {
        KvDialogAnswers answers;
        TfrmComp *w = twoSchemaWindow();
        w->SetKinds({otTrigger, otRule});
        w->btnExecClick();
        QCOMPARE(w->lstComp->topLevelItemCount(), 4);
        w->lstComp->topLevelItem(0)->setText(3, QStringLiteral("two\r\nlines"));
        const QStringList first = {w->lstComp->topLevelItem(0)->text(0), w->lstComp->topLevelItem(0)->text(1),
                                   w->lstComp->topLevelItem(0)->text(2), QStringLiteral("two lines"),
                                   w->lstComp->topLevelItem(0)->text(4), w->lstComp->topLevelItem(0)->text(5)};

        QTemporaryDir dir;
        Option.ExcelDir = dir.path();
        const QString file = dir.filePath(QStringLiteral("out/comp.xlsx"));
        QString proposed;
        KvOnModal<QFileDialog>([&](QFileDialog *d) {
            if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                proposed = name->text();
            KvAcceptFileDialog(d, file);
        });
        answers.clear();
        w->actExcelExecute();
        QCOMPARE(answers.last(), QStringLiteral("ファイルに出力しました。"));
        QCOMPARE(proposed.toLower(), QStringLiteral("objectcomp.xlsx"));
        QCOMPARE(QDir(Option.ExcelDir).absolutePath(), QFileInfo(file).absolutePath());
        auto book = TkvXlsxBook::OpenTemplate(file);
        QCOMPARE(book->Cell(0, 1, 1).toString(), QStringLiteral("オブジェクト名"));
        QCOMPARE(book->Cell(0, 1, 6).toString(), QStringLiteral("比較結果"));
        QVERIFY(book->Cell(0, 1, 7).isNull()); // the object ids are not written
        for (int c = 0; c < 6; ++c)
            QCOMPARE(book->Cell(0, 2, c + 1).toString(), first[c]);
        QCOMPARE(book->Cell(0, 5, 1).toString(), w->lstComp->topLevelItem(3)->text(0));
        QVERIFY(book->Cell(0, 6, 1).isNull());

        // Clipboard: the question's box chooses comma or tab and is kept.
        Option.PasteDialog = true;
        Option.PasteColumn = 0;
        answers.tick = QStringList{QStringLiteral("カンマ区切りにする(非チェック時はタブ区切り)")};
        answers.answer = IDYES;
        w->actCopyExecute();
        QCOMPARE(Option.PasteColumn, 1);
        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], first.join(u','));
        QVERIFY(lines[4].isEmpty());
        // No: nothing copied.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        answers.answer = IDNO;
        w->actCopyExecute();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        // Without the question: the kept separator (tab after it is set back).
        Option.PasteDialog = false;
        Option.PasteColumn = 0;
        w->actCopyExecute();
        QCOMPARE(QApplication::clipboard()->text().split(QStringLiteral("\r\n")).value(0), first.join(u'\t'));
    }

    // The texts compared hold their schema where they name objects (an index on the table, a
    // view over it, OWNED BY, a trigger's function): equal only with the qualifiers taken out.
    void qualifiedReferences_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("word"); // the line holding it names an object of the schema
        QTest::newRow("index on the table") << int(otIndex) << "t_a_idx" << "" << "ON";
        QTest::newRow("view over the table") << int(otView) << "v" << "" << "FROM";
        QTest::newRow("sequence owned by a column") << int(otSequence) << "t_id_seq" << "" << "OWNED BY";
        QTest::newRow("trigger's function") << int(otTrigger) << "tg" << "t" << "EXECUTE";
    }
    void qualifiedReferences()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, word);
        const QString lower = FHost.Form->ObjectScript(kind, "s1", name, {}, {}, 0, table).join(QStringLiteral("\r\n"));
        const QString upper = FHost.Form->ObjectScript(kind, "S2", name, {}, {}, 0, table).join(QStringLiteral("\r\n"));
        const QRegularExpression qualified(QStringLiteral("\\b") + word + QStringLiteral("\\b.*(\\bs1|\"s1\")\\.\\S"));
        QVERIFY2(lower.contains(qualified), qPrintable(lower));
        QVERIFY2(upper.contains(QRegularExpression(QStringLiteral("\\b") + word + QStringLiteral("\\b.*\"S2\"\\."))),
                 qPrintable(upper));
        QVERIFY(lower != upper);
        QCOMPARE(KvRemoveSchemaPrefix("s1", lower), KvRemoveSchemaPrefix("S2", upper));
    }

    // Two objects holding the same privileges compare equal however their access lists are
    // stored: none (the default) against a grant that changed nothing, or the same grants made
    // in another order.
    void samePrivilegesCompareEqual_data()
    {
        QTest::addColumn<QString>("make");  // both sides; @S stands for the schema
        QTest::addColumn<QString>("side1"); // then each side's grants
        QTest::addColumn<QString>("side2");
        QTest::addColumn<QString>("key");
        const QString function = QStringLiteral("CREATE FUNCTION @S.xf(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';");
        QTest::newRow("routine: nothing stored, the default granted")
            << function << QString() << QStringLiteral("GRANT EXECUTE ON FUNCTION @S.xf(integer) TO PUBLIC;") << "FUNCTION xf(int4)";
        QTest::newRow("routine: two roles granted in either order")
            << function + QStringLiteral("REVOKE ALL ON FUNCTION @S.xf(integer) FROM PUBLIC;")
            << QStringLiteral("GRANT EXECUTE ON FUNCTION @S.xf(integer) TO pg_monitor; GRANT EXECUTE ON FUNCTION @S.xf(integer) TO pg_signal_backend;")
            << QStringLiteral("GRANT EXECUTE ON FUNCTION @S.xf(integer) TO pg_signal_backend; GRANT EXECUTE ON FUNCTION @S.xf(integer) TO pg_monitor;")
            << "FUNCTION xf(int4)";
        QTest::newRow("procedure: nothing stored, the default granted")
            << QStringLiteral("CREATE PROCEDURE @S.xp(a integer) LANGUAGE sql AS 'SELECT a';") << QString()
            << QStringLiteral("GRANT EXECUTE ON PROCEDURE @S.xp(integer) TO PUBLIC;") << "PROCEDURE xp(int4)";
        QTest::newRow("aggregate: nothing stored, the default granted")
            << QStringLiteral("CREATE AGGREGATE @S.xa(integer) (SFUNC = int4pl, STYPE = integer);") << QString()
            << QStringLiteral("GRANT EXECUTE ON FUNCTION @S.xa(integer) TO PUBLIC;") << "AGGREGATE xa(int4)";
        QTest::newRow("type: nothing stored, the default granted")
            << QStringLiteral("CREATE TYPE @S.xt AS (a integer);") << QString() << QStringLiteral("GRANT USAGE ON TYPE @S.xt TO PUBLIC;")
            << "TYPE xt";
        QTest::newRow("enum: two roles granted in either order")
            << QStringLiteral("CREATE TYPE @S.xe AS ENUM ('a', 'b'); REVOKE USAGE ON TYPE @S.xe FROM PUBLIC;")
            << QStringLiteral("GRANT USAGE ON TYPE @S.xe TO pg_monitor; GRANT USAGE ON TYPE @S.xe TO pg_signal_backend;")
            << QStringLiteral("GRANT USAGE ON TYPE @S.xe TO pg_signal_backend; GRANT USAGE ON TYPE @S.xe TO pg_monitor;") << "TYPE xe";
    }
    void samePrivilegesCompareEqual()
    {
        QFETCH(QString, make);
        QFETCH(QString, side1);
        QFETCH(QString, side2);
        QFETCH(QString, key);
        KvTestDatabase db(QStringLiteral("kvcompacl"));
        KV_REQUIRE_DB(db);
        for (const auto &[schema, grants] : {std::pair{QStringLiteral("a1"), side1}, std::pair{QStringLiteral("A2"), side2}})
            QCOMPARE(db.exec(QStringLiteral("CREATE SCHEMA %1;").arg(QuoteIdent(schema)) +
                             QString(make + grants).replace(QStringLiteral("@S"), QuoteIdent(schema))),
                     QString());
        // The access lists are stored differently, the privileges are the same.
        const QString privileges = QStringLiteral(
            "SELECT string_agg(n.nspname || ': ' || coalesce(p.proacl::text, 'null'), ' / ' ORDER BY n.nspname) FROM pg_proc p "
            "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname IN ('a1', 'A2')");
        qInfo().noquote() << key << db.scalar(privileges);
        TfrmObject *form = FHost.Connect(db, QStringLiteral("public"));
        QVERIFY(form);
        KvDialogAnswers answers;
        TfrmComp *w = run(form, QStringLiteral("a1"), form, QStringLiteral("A2"));
        const QMap<QString, QString> got = resultsOf(w);
        QVERIFY2(got.value(key) == Eq, qPrintable(describe(got, {{key, Eq}})));
    }

    // One schema made from the other's script output: pg_dump of both is the same, and so is
    // every object the comparison lists (the census fixture, every kind of object it holds).
    // A property script output writes with a table, partition, view, materialized view, rule,
    // routine, sequence or type, set on one side only, makes the two differ; set alike on both,
    // they are equal.
    void propertyOnOneSide_data()
    {
        QTest::addColumn<QString>("make");  // both sides; @S stands for the schema, @R and @Q for two roles
        QTest::addColumn<QString>("side1"); // then each side's own change
        QTest::addColumn<QString>("side2");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("want");
        const QString table = QStringLiteral("CREATE TABLE @S.t (a integer, b integer);");
        const QString partition = QStringLiteral("CREATE TABLE @S.pt (a integer) PARTITION BY RANGE (a);"
                                                 "CREATE TABLE @S.pt1 PARTITION OF @S.pt FOR VALUES FROM (0) TO (10);");
        QTest::newRow("every property alike")
            << table + partition +
                   QStringLiteral("ALTER TABLE @S.t ENABLE ROW LEVEL SECURITY; ALTER TABLE @S.t FORCE ROW LEVEL SECURITY;"
                                  "CREATE POLICY p_def ON @S.t USING (a > 0); CREATE STATISTICS @S.st ON a, b FROM @S.t;"
                                  "ALTER TABLE @S.t REPLICA IDENTITY FULL; GRANT SELECT, UPDATE (b) ON @S.t TO pg_monitor;"
                                  "ALTER TABLE @S.pt1 ENABLE ROW LEVEL SECURITY; CREATE POLICY p_def ON @S.pt1 USING (true);")
            << QString() << QString() << "TABLE t" << Eq;
        QTest::newRow("table: the default privileges stored") << table << QString()
                                                              << QStringLiteral("GRANT ALL ON @S.t TO CURRENT_USER;") << "TABLE t" << Eq;
        QTest::newRow("table: row security forced")
            << table + QStringLiteral("ALTER TABLE @S.t ENABLE ROW LEVEL SECURITY;") << QString()
            << QStringLiteral("ALTER TABLE @S.t FORCE ROW LEVEL SECURITY;") << "TABLE t" << Ne;
        QTest::newRow("partition: row security enabled")
            << partition << QString() << QStringLiteral("ALTER TABLE @S.pt1 ENABLE ROW LEVEL SECURITY;") << "TABLE pt1" << Ne;
        QTest::newRow("partition: a policy") << partition << QString() << QStringLiteral("CREATE POLICY p_def ON @S.pt1 USING (true);")
                                             << "TABLE pt1" << Ne;
        QTest::newRow("table: extended statistics")
            << table << QString() << QStringLiteral("CREATE STATISTICS @S.st ON a, b FROM @S.t;") << "TABLE t" << Ne;
        QTest::newRow("table: replica identity full")
            << table << QString() << QStringLiteral("ALTER TABLE @S.t REPLICA IDENTITY FULL;") << "TABLE t" << Ne;
        QTest::newRow("rule: disabled") << table + QStringLiteral("CREATE RULE r AS ON UPDATE TO @S.t DO INSTEAD NOTHING;") << QString()
                                        << QStringLiteral("ALTER TABLE @S.t DISABLE RULE r;") << "RULE r(t)" << Ne;
        QTest::newRow("materialized view: column statistics target")
            << QStringLiteral("CREATE MATERIALIZED VIEW @S.mv AS SELECT 1 AS a;") << QString()
            << QStringLiteral("ALTER MATERIALIZED VIEW @S.mv ALTER COLUMN a SET STATISTICS 50;") << "MATERIALIZED VIEW mv" << Ne;
        QTest::newRow("view: column default") << table + QStringLiteral("CREATE VIEW @S.v AS SELECT a FROM @S.t;") << QString()
                                              << QStringLiteral("ALTER VIEW @S.v ALTER COLUMN a SET DEFAULT 1;") << "VIEW v" << Ne;
        QTest::newRow("parent table: a privilege revoked")
            << partition + QStringLiteral("GRANT SELECT ON @S.pt TO pg_monitor;") << QString()
            << QStringLiteral("REVOKE SELECT ON @S.pt FROM pg_monitor;") << "TABLE pt" << Ne;
        QTest::newRow("table: a column privilege")
            << table << QString() << QStringLiteral("GRANT SELECT (a) ON @S.t TO pg_monitor;") << "TABLE t" << Ne;
        QTest::newRow("table: owner and grantor")
            << table + QStringLiteral("GRANT USAGE ON SCHEMA @S TO @R;")
            << QStringLiteral("ALTER TABLE @S.t OWNER TO @R; SET ROLE @R; GRANT SELECT ON @S.t TO pg_monitor; RESET ROLE;")
            << QStringLiteral("GRANT SELECT ON @S.t TO pg_monitor;") << "TABLE t" << Ne;
        QTest::newRow("materialized view: extended statistics")
            << QStringLiteral("CREATE MATERIALIZED VIEW @S.mv AS SELECT 1 AS a, 2 AS b;") << QString()
            << QStringLiteral("CREATE STATISTICS @S.st ON a, b FROM @S.mv;") << "MATERIALIZED VIEW mv" << Ne;
        QTest::newRow("view: a privilege granted") << table + QStringLiteral("CREATE VIEW @S.v AS SELECT a FROM @S.t;") << QString()
                                                   << QStringLiteral("GRANT SELECT ON @S.v TO pg_monitor;") << "VIEW v" << Ne;
        const QString function = QStringLiteral("CREATE FUNCTION @S.f(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';");
        const QString sequence = QStringLiteral("CREATE SEQUENCE @S.s;");
        QTest::newRow("function: the same owner and privileges")
            << function + QStringLiteral("ALTER FUNCTION @S.f(integer) OWNER TO @R; GRANT EXECUTE ON FUNCTION @S.f(integer) TO @Q;")
            << QString() << QString() << "FUNCTION f(int4)" << Eq;
        QTest::newRow("function: owner") << function << QString() << QStringLiteral("ALTER FUNCTION @S.f(integer) OWNER TO @R;")
                                         << "FUNCTION f(int4)" << Ne;
        QTest::newRow("function: owner, two other roles")
            << function << QStringLiteral("ALTER FUNCTION @S.f(integer) OWNER TO @Q;")
            << QStringLiteral("ALTER FUNCTION @S.f(integer) OWNER TO @R;") << "FUNCTION f(int4)" << Ne;
        QTest::newRow("procedure: owner")
            << QStringLiteral("CREATE PROCEDURE @S.p(a integer) LANGUAGE sql AS 'SELECT a';") << QString()
            << QStringLiteral("ALTER PROCEDURE @S.p(integer) OWNER TO @R;") << "PROCEDURE p(int4)" << Ne;
        QTest::newRow("aggregate: owner")
            << QStringLiteral("CREATE AGGREGATE @S.ag(integer) (SFUNC = int4pl, STYPE = integer);") << QString()
            << QStringLiteral("ALTER AGGREGATE @S.ag(integer) OWNER TO @R;") << "AGGREGATE ag(int4)" << Ne;
        QTest::newRow("sequence: owner") << sequence << QString() << QStringLiteral("ALTER SEQUENCE @S.s OWNER TO @R;") << "SEQUENCE s"
                                         << Ne;
        QTest::newRow("sequence: a privilege granted")
            << sequence << QString() << QStringLiteral("GRANT USAGE ON SEQUENCE @S.s TO @Q;") << "SEQUENCE s" << Ne;
        QTest::newRow("sequence: the default privileges stored")
            << sequence << QString() << QStringLiteral("GRANT ALL ON SEQUENCE @S.s TO CURRENT_USER;") << "SEQUENCE s" << Eq;
        QTest::newRow("type: owner") << QStringLiteral("CREATE TYPE @S.ty AS (a integer);") << QString()
                                     << QStringLiteral("ALTER TYPE @S.ty OWNER TO @R;") << "TYPE ty" << Ne;
        // A comment script output writes is compared on every kind that holds one.
        QTest::newRow("sequence: comment") << sequence << QStringLiteral("COMMENT ON SEQUENCE @S.s IS 'one';")
                                           << QStringLiteral("COMMENT ON SEQUENCE @S.s IS 'two';") << "SEQUENCE s" << Ne;
        QTest::newRow("sequence: the same comment") << sequence + QStringLiteral("COMMENT ON SEQUENCE @S.s IS 'one';") << QString()
                                                    << QString() << "SEQUENCE s" << Eq;
        QTest::newRow("type: comment") << QStringLiteral("CREATE TYPE @S.ty AS (a integer);") << QString()
                                       << QStringLiteral("COMMENT ON TYPE @S.ty IS 'two';") << "TYPE ty" << Ne;
        QTest::newRow("function: comment") << function << QString() << QStringLiteral("COMMENT ON FUNCTION @S.f(integer) IS 'two';")
                                           << "FUNCTION f(int4)" << Ne;
        QTest::newRow("index: comment") << table + QStringLiteral("CREATE INDEX ix ON @S.t (a);") << QString()
                                        << QStringLiteral("COMMENT ON INDEX @S.ix IS 'two';") << "INDEX ix" << Ne;
        QTest::newRow("view: column comment") << table + QStringLiteral("CREATE VIEW @S.v AS SELECT a FROM @S.t;") << QString()
                                              << QStringLiteral("COMMENT ON COLUMN @S.v.a IS 'two';") << "VIEW v" << Ne;
        QTest::newRow("rule: comment") << table + QStringLiteral("CREATE RULE r AS ON UPDATE TO @S.t DO INSTEAD NOTHING;") << QString()
                                       << QStringLiteral("COMMENT ON RULE r ON @S.t IS 'two';") << "RULE r(t)" << Ne;
        QTest::newRow("table: policy comment") << table + QStringLiteral("CREATE POLICY p_def ON @S.t USING (a > 0);") << QString()
                                               << QStringLiteral("COMMENT ON POLICY p_def ON @S.t IS 'two';") << "TABLE t" << Ne;
        QTest::newRow("table: statistics comment") << table + QStringLiteral("CREATE STATISTICS @S.st ON a, b FROM @S.t;") << QString()
                                                   << QStringLiteral("COMMENT ON STATISTICS @S.st IS 'two';") << "TABLE t" << Ne;
        QTest::newRow("materialized view: column attribute option")
            << QStringLiteral("CREATE MATERIALIZED VIEW @S.mv AS SELECT 1 AS a, 2 AS b;") << QString()
            << QStringLiteral("ALTER MATERIALIZED VIEW @S.mv ALTER COLUMN b SET (n_distinct = 5);") << "MATERIALIZED VIEW mv" << Ne;
    }
    void propertyOnOneSide()
    {
        QFETCH(QString, make);
        QFETCH(QString, side1);
        QFETCH(QString, side2);
        QFETCH(QString, key);
        QFETCH(QString, want);
        // One database for every row, each row's two schemas of their own.
        if (!FPropertyDb) {
            FPropertyDb = std::make_unique<KvTestDatabase>(QStringLiteral("kvcompprop"));
            KV_REQUIRE_DB(*FPropertyDb);
            QCOMPARE(FPropertyDb->exec(QStringLiteral("CREATE ROLE %1; CREATE ROLE %2;").arg(propertyRole(), propertyRole2())), QString());
        }
        const KvTestDatabase &db = *FPropertyDb;
        const QString n = QString::number(++FPropertyRow);
        const QString schema1 = QStringLiteral("a") + n, schema2 = QStringLiteral("A") + n;
        for (const auto &[schema, own] : {std::pair{schema1, side1}, std::pair{schema2, side2}})
            QCOMPARE(db.exec(QStringLiteral("CREATE SCHEMA %1;").arg(QuoteIdent(schema)) +
                             QString(make + own).replace(QStringLiteral("@S"), QuoteIdent(schema)).replace(QStringLiteral("@R"), propertyRole()).replace(QStringLiteral("@Q"), propertyRole2())),
                     QString());
        TfrmObject *form = FHost.Connect(db, QStringLiteral("public"));
        QVERIFY(form);
        KvDialogAnswers answers;
        TfrmComp *w = run(form, schema1, form, schema2);
        const QMap<QString, QString> got = resultsOf(w);
        QVERIFY2(got.value(key) == want, qPrintable(describe(got, {{key, want}})));
    }

    void scriptCopyComparesEqual()
    {
        // Script output writes constraints and schemas too.
        KvRegisterConstWindow();
        KvRegisterSchemaWindow();
        KvTestTablespaces spaces(QStringLiteral("kvcompcz"));
        QVERIFY(spaces.ok());
        KvCensusFixture census(spaces);
        struct Drop {
            KvTestTablespaces &spaces;
            QStringList roles;
            ~Drop() { spaces.DropAll(roles); }
        } drop{spaces, census.Roles()};
        QStringList counts;
        {
            KvTestDatabase original(QStringLiteral("kvcompcz"));
            KV_REQUIRE_DB(original);
            QCOMPARE(census.Load(original), QString());
            KvTestDatabase made(QStringLiteral("kvcompcz_made"));
            KV_REQUIRE_DB(made);
            QCOMPARE(KvCensusFixture::MakeOutside(made), QString());
            TfrmObject *form = FHost.Connect(original, QStringLiteral("cz"));
            QVERIFY(form);
            // Every row of each schema's list, and the schemas, into one file with privileges.
            const bool level1 = Option.ShowLevel1;
            Option.ShowLevel1 = true;
            FHost.Form = form;
            const QList<TkvObjectRef> objects = FHost.ListObjects(KvCensusFixture::Schemas());
            QVERIFY(!objects.isEmpty());
            Option.ShowLevel1 = level1;
            const TScriptOption saved = ScriptOption;
            ScriptOption.OneScript = true;
            ScriptOption.SameName = true;
            ScriptOption.Owner = 0;
            ScriptOption.Index = false;
            ScriptOption.Grant = true;
            ScriptOption.GrantMode = 0;
            ScriptOption.Insert = false;
            ScriptOption.Storage = true;
            QTemporaryDir dir;
            TkvScriptRun scriptRun;
            scriptRun.Path = dir.filePath(QStringLiteral("census.sql"));
            const TkvScriptResult result = KvOutputScripts(form, objects, scriptRun);
            ScriptOption = saved;
            QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join(QLatin1Char('\n'))));
            QString output;
            QVERIFY2(KvRunScriptFile(made, scriptRun.Path, &output), qPrintable(output));
            QStringList dumpArguments;
            for (const QString &schema : KvCensusFixture::Schemas())
                dumpArguments << QStringLiteral("-n") << KvTbsIdent(schema);
            const QString dumpOriginal = KvDumpSchema(original, QString(), false, dumpArguments);
            QVERIFY2(dumpOriginal.contains(QStringLiteral("CREATE TABLE")), qPrintable(dumpOriginal));
            QCOMPARE(KvDumpSchema(made, QString(), false, dumpArguments), dumpOriginal);

            TfrmObject *copy = FHost.Connect(made, QStringLiteral("cz"));
            QVERIFY(copy);
            KvDialogAnswers answers;
            int compared = 0;
            for (const QString &schema : KvCensusFixture::Schemas()) {
                TfrmComp *w = run(form, schema, copy, schema);
                const QMap<QString, QString> got = resultsOf(w);
                QMap<QString, int> byResult;
                QStringList differ;
                for (auto it = got.cbegin(); it != got.cend(); ++it) {
                    ++byResult[it.value()];
                    if (it.value() != Eq)
                        differ << it.key() + QStringLiteral(": ") + it.value();
                }
                QVERIFY2(!got.isEmpty(), qPrintable(schema));
                compared += int(got.size());
                QVERIFY2(differ.isEmpty(), qPrintable(schema + QStringLiteral(":\n") + differ.join(QLatin1Char('\n'))));
                QStringList line;
                for (auto it = byResult.cbegin(); it != byResult.cend(); ++it)
                    line << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
                counts << schema + QStringLiteral(": ") + line.join(QStringLiteral(", "));
            }
            QVERIFY2(compared > 30, qPrintable(counts.join(QLatin1Char('\n'))));
            FHost.CloseAll(); // before the databases go
        }
        qInfo().noquote() << QStringLiteral("census fixture against a copy made from its script (pg_dump alike): ") + counts.join(QStringLiteral("; "));
    }
};

KV_TEST_MAIN(TestFcomp)
#include "test_fcomp.moc"
