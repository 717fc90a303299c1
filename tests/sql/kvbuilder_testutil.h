// A main window with one connection window on a database holding the builder-dialog fixture,
// for the tests of the table chooser, the join dialog and the column palette.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "kvtest.h"

#include <QFile>
#include <QMdiArea>

#include <memory>

// The fixture's text; empty when the file cannot be read.
inline QString KvBuilderFixture()
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/builder_dialog_fixture.sql")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct KvBuilderHost {
    std::unique_ptr<TfrmMain> Main;
    TfrmObject *Form = nullptr;

    void Start(const KvTestDatabase &Db, const QString &Schema)
    {
        Main = std::make_unique<TfrmMain>();
        Main->show();
        const KvServerInfo s = Db.server();
        Form = new TfrmObject(Main.get(), s.host, s.port, Db.name(), Schema, s.user, s.password);
    }

    void Stop()
    {
        if (Main)
            Main->mdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Main.reset();
        Form = nullptr;
    }
};
