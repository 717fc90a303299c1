// What the tests of the statement capture window, the table access matrix and the performance
// window share: the fixture with the statistics extension, its statistics reset, and menu lookups.
#pragma once

#include "kvtest.h"

#include <QAction>
#include <QMenu>

// Loads the fixture into the test database; returns the error text, empty on success.
inline QString kvLoadStatFixture(const KvTestDatabase &Db)
{
    return KvLoadFixture(Db, QStringLiteral("sqlcatch_fixture.sql"));
}

// Resets this database's statistics alone (other test programs keep theirs); the error text.
inline QString kvResetStatistics(const KvTestDatabase &Db)
{
    return Db.exec(QStringLiteral("SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database"
                                  " WHERE datname = current_database()), 0)"));
}

// The captions of a menu's items in order, "-" for a separator.
inline QStringList kvMenuCaptions(const QMenu *Menu)
{
    QStringList captions;
    for (const QAction *a : Menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

// The item of a menu with that caption; null when there is none.
inline QAction *kvMenuItem(const QMenu *Menu, const QString &Caption)
{
    for (QAction *a : Menu->actions())
        if (!a->isSeparator() && a->text() == Caption)
            return a;
    return nullptr;
}
