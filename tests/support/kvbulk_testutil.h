// What the tests of the bulk script writers share: the writer of a kind run over the first five
// of a list and then over the whole list, with the statements each run sent.
#pragma once

#include "fobject.h"
#include "kvcommands.h"
#include "kvdb.h"
#include "kvtest.h"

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
// id "0" where the kind is looked up by name), ordered by schema, name and id.
inline QList<TkvObjectRequest> KvBulkRequests(const KvTestDatabase &Db, int Kind, const QString &Sql)
{
    const QString all = Db.scalar(QStringLiteral("SELECT string_agg(R.s || E'\\x02' || R.n || E'\\x02' || R.o, E'\\x01' "
                                                 "ORDER BY R.s, R.n, R.o::bigint) FROM (%1) AS R(s, n, o)")
                                      .arg(Sql));
    QList<TkvObjectRequest> list;
    for (const QString &row : all.split(QChar(1), Qt::SkipEmptyParts)) {
        TkvObjectRequest r;
        r.ObjectType = Kind;
        r.Schema = row.section(QChar(2), 0, 0);
        r.ObjectName = row.section(QChar(2), 1, 1);
        r.OID = row.section(QChar(2), 2, 2).toUInt();
        list.append(r);
    }
    return list;
}

// The kind's bulk writer over List against its per-object writer over each request: the objects
// whose lines differ or that either writer failed, described (empty when every one is equal).
// All receives the bulk text of every object.
inline QString KvBulkMismatches(TfrmObject *Form, int Kind, const QList<TkvObjectRequest> &List, QString *All = nullptr)
{
    QString out;
    const QList<TkvBulkScript> bulk = KvBulkScriptWriter(Kind)(Form, List);
    if (bulk.size() != List.size())
        return QStringLiteral("%1 results for %2 requests").arg(bulk.size()).arg(List.size());
    for (qsizetype i = 0; i < List.size(); ++i) {
        const QString what = List[i].Schema + u'.' + List[i].ObjectName + u' ' + QString::number(List[i].OID);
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
