// Test helpers for the catalogue SQL tests: loading the fixture schema and running a statement
// with ":NAME" parameters on the test database through libpq, rows returned as texts.
#pragma once

#include "kvtest.h"

#include <QFile>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

#include <libpq-fe.h>

#include <memory>

struct KvSqlResult {
    QString error;           // empty on success
    QList<QStringList> rows; // column texts; a null QString for SQL NULL
};

// Runs one statement. ":NAME" markers become "$n" (one number per distinct name) and the values
// are bound as text; "::" casts are left alone.
inline KvSqlResult kvRunSql(const KvTestDatabase &db, const QString &sql,
                            const QList<QPair<QString, QVariant>> &params = {})
{
    KvSqlResult out;
    QStringList names;
    QString text = sql;
    static const QRegularExpression marker(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QString rewritten;
    qsizetype last = 0;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1).toUpper();
        qsizetype n = names.indexOf(name);
        if (n < 0) {
            names << name;
            n = names.size() - 1;
        }
        rewritten += text.mid(last, m.capturedStart() - last) + QLatin1Char('$') + QString::number(n + 1);
        last = m.capturedEnd();
    }
    rewritten += text.mid(last);

    std::vector<QByteArray> values(names.size());
    std::vector<const char *> ptrs(names.size(), nullptr);
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool found = false;
        for (const auto &p : params) {
            if (p.first.toUpper() == names.at(i)) {
                found = true;
                if (!p.second.isNull()) {
                    values[i] = p.second.toString().toUtf8();
                    ptrs[i] = values[i].constData();
                }
            }
        }
        if (!found) {
            out.error = QStringLiteral("no value for parameter :") + names.at(i);
            return out;
        }
    }

    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(db.conninfo().toUtf8().constData()),
                                                      &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        out.error = QString::fromUtf8(PQerrorMessage(conn.get()));
        return out;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn.get(), rewritten.toUtf8().constData(), int(names.size()), nullptr,
                     ptrs.data(), nullptr, nullptr, 0),
        &PQclear);
    const ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        out.error = QString::fromUtf8(PQresultErrorMessage(res.get())).trimmed();
        return out;
    }
    for (int r = 0; r < PQntuples(res.get()); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(res.get()); ++c)
            row << (PQgetisnull(res.get(), r, c) ? QString() : QString::fromUtf8(PQgetvalue(res.get(), r, c)));
        out.rows << row;
    }
    return out;
}

// The fixture schema "kvfix" with one object of every kind (tests/fixtures/catalog_fixture.sql).
inline QString kvLoadCatalogFixture(const KvTestDatabase &db, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the fixture ") + path;
    return db.exec(QString::fromUtf8(f.readAll()));
}

// The server's real version number (PQserverVersion), 150004 for 15.4.
inline int kvServerVersion(const KvTestDatabase &db)
{
    return db.scalar(QStringLiteral("SHOW server_version_num")).toInt();
}
