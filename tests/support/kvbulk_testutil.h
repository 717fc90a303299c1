// What the tests of the bulk script writers share: the writer of a kind run over the first five
// of a list and then over the whole list, with the statements each run sent.
#pragma once

#include "fdefine.h"
#include "fobject.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvsub_globals.h"
#include "kvsub_options.h"
#include "kvtest.h"
#include "kvwindowhost_testutil.h"

#include <QDateTime>
#include <QtTest>

#include <functional>

struct KvBulkRuns {
    QList<TkvBulkScript> first, all;
    quint64 firstStatements = 0, allStatements = 0;
};

inline KvBulkRuns KvRunBulkWriter(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &All, int First = 5)
{
    KvBulkRuns r;
    TkvConnection *c = Form->dbsMain;
    quint64 before = c->StatementCount();
    r.first = KvBulkScriptWriter(Kind)(Form, All.mid(0, First));
    r.firstStatements = c->StatementCount() - before;
    before = c->StatementCount();
    r.all = KvBulkScriptWriter(Kind)(Form, All);
    r.allStatements = c->StatementCount() - before;
    return r;
}

// The requests of Kind for the rows of Sql, which selects schema, name and object id (text; the
// id "0" where the kind is looked up by name), ordered by schema, name and id. With ByTable (the
// kinds named on their table: triggers, rules) Sql selects schema, table and name instead, and
// the requests are ordered by those and carry the table.
inline QList<TkvObjectRequest> KvBulkRequests(const KvTestDatabase &Db, int Kind, const QString &Sql, bool ByTable = false)
{
    const QString all = Db.scalar(QStringLiteral("SELECT string_agg(R.s || E'\\x02' || R.n || E'\\x02' || R.o, E'\\x01' "
                                                 "ORDER BY R.s, R.n, %2) FROM (%1) AS R(s, n, o)")
                                      .arg(Sql, ByTable ? QStringLiteral("R.o") : QStringLiteral("R.o::bigint")));
    QList<TkvObjectRequest> list;
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = Kind;
        r.Schema = row.section(QChar(2), 0, 0);
        if (ByTable) {
            r.TableName = row.section(QChar(2), 1, 1);
            r.ObjectName = row.section(QChar(2), 2);
        } else {
            r.ObjectName = row.section(QChar(2), 1, 1);
            r.OID = row.section(QChar(2), 2, 2).toUInt();
        }
        list.append(r);
    }
    return list;
}

// One request as a failure message names it: schema, table (for the kinds named on their
// table), name and object id.
inline QString KvBulkRequestText(const TkvObjectRequest &R)
{
    return R.Schema + u'.' + (R.TableName.isEmpty() ? QString() : R.TableName + u'.') + R.ObjectName + u' ' +
           QString::number(R.OID);
}

// The statements the kind's per-object writer sends to write each of List.
inline quint64 KvSingleWriterStatements(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &List)
{
    TkvConnection *c = Form->dbsMain;
    const quint64 before = c->StatementCount();
    for (const TkvObjectRequest &r : List)
        KvScriptWriter(Kind)(Form, r);
    return c->StatementCount() - before;
}

// Both writers of Kind are registered; with Register, the bulk writer goes with the kind when it
// is unregistered and comes back with Register. Failures are recorded in the running test.
inline void KvCheckBulkRegistered(int Kind, void (*Register)() = nullptr)
{
    QVERIFY(KvScriptWriter(Kind));
    QVERIFY(KvBulkScriptWriter(Kind));
    if (!Register)
        return;
    KvUnregisterObjectKind(Kind);
    QVERIFY(!KvBulkScriptWriter(Kind));
    Register();
    QVERIFY(KvBulkScriptWriter(Kind));
}

// The kind's bulk writer over List against its per-object writer over each request: the objects
// whose lines differ or that either writer failed, described (empty when every one is equal).
// All receives the bulk text of every object, Bulk what the bulk writer gave.
inline QString KvBulkMismatches(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &List, QString *All = nullptr,
                                QList<TkvBulkScript> *Bulk = nullptr)
{
    QString out;
    const QList<TkvBulkScript> bulk = KvBulkScriptWriter(Kind)(Form, List);
    if (Bulk)
        *Bulk = bulk;
    if (bulk.size() != List.size())
        return QStringLiteral("%1 results for %2 requests").arg(bulk.size()).arg(List.size());
    for (qsizetype i = 0; i < List.size(); ++i) {
        const QString what = KvBulkRequestText(List[i]);
        QStringList single;
        try {
            single = KvScriptWriter(Kind)(Form, List[i]);
        } catch (const std::exception &) {
            out += what + QStringLiteral(": the per-object writer failed\n");
            continue;
        }
        if (!bulk[i].Error.isEmpty() || single.isEmpty())
            out += what + QStringLiteral(": ") + bulk[i].Error + QStringLiteral(" (single: %1 lines)\n").arg(single.size());
        else if (bulk[i].Lines != single)
            out += what + QStringLiteral("\nbulk:\n") + bulk[i].Lines.join(u'\n') + QStringLiteral("\nsingle:\n") +
                   single.join(u'\n') + u'\n';
        if (All)
            *All += bulk[i].Lines.join(u'\n') + u'\n';
    }
    return out;
}

// The kind's bulk writer over the first five of All and over All sends the same number of
// statements (some), writes every object of All, and writes the objects at Samples as the
// per-object writer does. Failures are recorded in the running test; Runs receives the two runs.
inline void KvCheckBulkStatements(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &All,
                                  const QList<qsizetype> &Samples = {7}, KvBulkRuns *Runs = nullptr)
{
    const KvBulkRuns runs = KvRunBulkWriter(Form, Kind, All);
    if (Runs)
        *Runs = runs;
    QVERIFY(runs.firstStatements > 0);
    QCOMPARE(runs.allStatements, runs.firstStatements);
    QCOMPARE(runs.first.size(), qMin(qsizetype(5), All.size()));
    QCOMPARE(runs.all.size(), All.size());
    for (const TkvBulkScript &s : runs.all)
        QVERIFY2(s.Error.isEmpty() && !s.Lines.isEmpty(), qPrintable(s.Error));
    for (qsizetype i : Samples)
        QCOMPARE(runs.all[i].Lines, KvScriptWriter(Kind)(Form, All[i]));
}

// A role name of this run for the tests' privileges (roles are server-wide): Stem, the process
// and the time.
inline QString KvBulkRoleName(const QString &Stem)
{
    return QStringLiteral("%1_%2_%3").arg(Stem).arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
}

// The end of a bulk writer's test: the connection window closed, the statements Drops run (what
// the database's own removal does not take: roles, tablespaces, and the objects that hold them),
// the database removed and the program's globals finalized.
inline void KvBulkTearDown(KvWindowHost &Host, std::unique_ptr<KvTestDatabase> &Db, const QStringList &Drops)
{
    Host.Stop();
    if (Db)
        for (const QString &sql : Drops)
            Db->exec(sql);
    Db.reset();
    KvSubFinalize();
}

// The rows of the script option Owner (column "owner"): qualified, other schemas qualified,
// never qualified. With LowerName, a column "lowerName" (the option UseLowerName) too: true in
// those rows, and one more row qualified with upper-case names folded.
inline void KvBulkOwnerRows(bool LowerName = false)
{
    QTest::addColumn<int>("owner");
    if (!LowerName) {
        QTest::newRow("qualified") << 0;
        QTest::newRow("other schemas qualified") << 1;
        QTest::newRow("never qualified") << 2;
        return;
    }
    QTest::addColumn<bool>("lowerName");
    QTest::newRow("qualified") << 0 << true;
    QTest::newRow("other schemas qualified") << 1 << true;
    QTest::newRow("never qualified") << 2 << true;
    QTest::newRow("qualified, upper-case names folded") << 0 << false;
}

// Sets the script option Owner from the running row's column "owner" and, with LowerName, the
// option UseLowerName from its column "lowerName" (the rows of KvBulkOwnerRows).
inline void KvBulkApplyOwnerRow(bool LowerName = false)
{
    QFETCH(int, owner);
    ScriptOption.Owner = owner;
    if (LowerName) {
        QFETCH(bool, lowerName);
        Option.UseLowerName = lowerName;
    }
}

// The kind's bulk lines of every object of List equal its per-object writer's (KvBulkMismatches),
// and the bulk text holds each of Pieces. All receives that text. Failures are recorded in the
// running test; Bulk receives what the bulk writer gave.
inline void KvCheckBulkEqualsSingle(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &List,
                                    const QStringList &Pieces, QString *All = nullptr, QList<TkvBulkScript> *Bulk = nullptr)
{
    QString all;
    const QString mismatches = KvBulkMismatches(Form, Kind, List, &all, Bulk);
    if (All)
        *All = all;
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    for (const QString &piece : Pieces)
        QVERIFY2(all.contains(piece), qPrintable(piece));
}

// The Count objects of List named Name (same-named objects on other tables or in other schemas)
// are told apart: the bulk text (Bulk, in List's order) of each holds Piece of its request.
// Failures are recorded in the running test.
inline void KvCheckTwinsApart(const QList<TkvObjectRequest> &List, const QList<TkvBulkScript> &Bulk, const QString &Name,
                              const std::function<QString(const TkvObjectRequest &)> &Piece, qsizetype Count)
{
    QCOMPARE(Bulk.size(), List.size());
    qsizetype twins = 0;
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].ObjectName == Name) {
            ++twins;
            const QString text = Bulk[i].Lines.join(u'\n');
            QVERIFY2(text.contains(Piece(List[i])), qPrintable(KvBulkRequestText(List[i]) + u'\n' + text));
        }
    QCOMPARE(twins, Count);
}

// The kind's bulk writer over List reports each request at Missing alone: no lines, the text of
// a definition that could not be read, and the per-object writer fails on it too; every other
// request is written, and no requests give no results. Failures are recorded in the running test.
inline void KvCheckMissingReportedAlone(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &List,
                                        const QList<qsizetype> &Missing)
{
    const QList<TkvBulkScript> bulk = KvBulkScriptWriter(Kind)(Form, List);
    QCOMPARE(bulk.size(), List.size());
    for (qsizetype i : Missing) {
        QVERIFY2(bulk[i].Lines.isEmpty(), qPrintable(KvBulkRequestText(List[i])));
        QCOMPARE(bulk[i].Error, KvLoadFailedText(List[i].Schema, List[i].ObjectName));
        QVERIFY_THROWS_EXCEPTION(std::exception, KvScriptWriter(Kind)(Form, List[i]));
    }
    for (qsizetype i = 0; i < List.size(); ++i)
        if (!Missing.contains(i))
            QVERIFY2(bulk[i].Error.isEmpty() && !bulk[i].Lines.isEmpty(), qPrintable(KvBulkRequestText(List[i])));
    QVERIFY(KvBulkScriptWriter(Kind)(Form, {}).isEmpty());
}
