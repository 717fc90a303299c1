// Recorded catalogue rows in place of an Advanced Server, which no test here can reach: while a
// KvRecordedServer lives, the synonym and database-link windows read the rows recorded for each
// statement and send their statements to it; what they asked and sent is kept, as text.
#pragma once

#include "kvassession.h"
#include "kvdberror.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

struct KvRecordedServer {
    // Rows by statement; by statement and values (joined with "|") where the values matter.
    QHash<QString, QList<QStringList>> Rows;
    QHash<QString, QList<QStringList>> RowsFor;
    // Raised for a statement read or sent when it returns a non-empty text.
    std::function<QString(const QString &SQL)> Fail;
    QList<QPair<QString, QStringList>> Asked; // every read, in order
    QStringList Executed;                     // every statement sent, in order

    KvRecordedServer()
    {
        KvAsSession::RowsHook() = [this](const QString &SQL, const QStringList &Values) {
            Asked << qMakePair(SQL, Values);
            if (Fail)
                if (const QString error = Fail(SQL); !error.isEmpty())
                    throw EkvDBError(error);
            const QString key = SQL + QLatin1Char('|') + Values.join(QLatin1Char('|'));
            if (RowsFor.contains(key))
                return RowsFor.value(key);
            return Rows.value(SQL);
        };
        KvAsSession::ExecuteHook() = [this](const QString &SQL) {
            if (Fail)
                if (const QString error = Fail(SQL); !error.isEmpty())
                    throw EkvDBError(error);
            Executed << SQL;
        };
    }
    ~KvRecordedServer()
    {
        KvAsSession::RowsHook() = nullptr;
        KvAsSession::ExecuteHook() = nullptr;
    }
    KvRecordedServer(const KvRecordedServer &) = delete;
    KvRecordedServer &operator=(const KvRecordedServer &) = delete;

    void Record(const QString &SQL, const QStringList &Values, const QList<QStringList> &Result)
    {
        RowsFor.insert(SQL + QLatin1Char('|') + Values.join(QLatin1Char('|')), Result);
    }
    // The statements read, without their values.
    QStringList AskedSQL() const
    {
        QStringList s;
        for (const auto &a : Asked)
            s << a.first;
        return s;
    }
};
