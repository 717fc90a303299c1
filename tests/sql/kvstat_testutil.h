// What the tests of the statement capture window and the table access matrix share: the
// fixture with the statistics extension, the workload, and finding the windows they open.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "kvsub_msg.h"
#include "kvtest.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

// Loads the fixture into the test database; returns the error text, empty on success.
inline QString kvLoadStatFixture(const KvTestDatabase &Db)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/sqlcatch_fixture.sql")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the fixture: ") + f.fileName();
    return Db.exec(QString::fromUtf8(f.readAll()));
}

// Resets this database's statistics alone (other test programs keep theirs); the error text.
inline QString kvResetStatistics(const KvTestDatabase &Db)
{
    return Db.exec(QStringLiteral("SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database"
                                  " WHERE datname = current_database()), 0)"));
}

// A connection window on the test database in schema public.
inline TfrmObject *kvOpenStatConnection(TfrmMain *Main, const KvTestDatabase &Db)
{
    const KvServerInfo s = Db.server();
    return new TfrmObject(Main, s.host, s.port, Db.name(), QStringLiteral("public"), s.user, s.password);
}

// Closes every child window and the main window.
inline void kvCloseStatMain(std::unique_ptr<TfrmMain> &Main)
{
    if (Main) {
        Main->mdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Main.reset();
}

// The child windows of class T in the work area, oldest first.
template <class T>
QList<T *> kvChildWindows(TfrmMain *Main)
{
    QList<T *> list;
    for (QMdiSubWindow *s : Main->mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto *w = qobject_cast<T *>(s->widget()))
            list << w;
    return list;
}

// Answers every dialog (Answer to questions, OK to messages) and remembers what was shown.
struct KvStatAnswers {
    QList<TkvDialogRequest> requests;
    int answer = IDYES;
    bool tick = false; // the first check box of a question
    TkvDialogHookScope scope{[this](TkvDialogRequest &r) {
        if (r.Kind == dkQuestion && !r.Checked.isEmpty())
            r.Checked[0] = tick;
        requests << r;
        return (r.Flags & 0x0f) == MB_YESNO ? answer : IDOK;
    }};
    bool shown(const QString &Text) const
    {
        for (const TkvDialogRequest &r : requests)
            if (r.Text.contains(Text))
                return true;
        return false;
    }
};
