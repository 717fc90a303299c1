// A main window with one connection window on a database holding the builder-dialog fixture,
// for the tests of the table chooser, the join dialog and the column palette.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "kvtest.h"

#include <QFile>
#include <QListWidget>
#include <QMdiArea>

#include <memory>

// The fixture's text; empty when the file cannot be read.
inline QString KvBuilderFixture()
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/builder_dialog_fixture.sql")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The texts of a list's items in list order.
inline QStringList KvListWidgetTexts(const QListWidget *List)
{
    QStringList t;
    for (int i = 0; i < List->count(); ++i)
        t << List->item(i)->text();
    return t;
}

// Selects exactly the items with these texts; false when one is not listed once.
inline bool KvSelectListItems(QListWidget *List, const QStringList &Texts)
{
    List->clearSelection();
    for (const QString &t : Texts) {
        const auto found = List->findItems(t, Qt::MatchExactly);
        if (found.size() != 1)
            return false;
        found.first()->setSelected(true);
    }
    return true;
}

// Names in the order a sorted list shows them (the user's locale).
inline QStringList KvLocaleSorted(QStringList Names)
{
    std::sort(Names.begin(), Names.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    return Names;
}

// Every row of a query on the connection window's session as "a|b|c", in the server's order.
inline QStringList KvQueryRows(TfrmObject *Form, const QString &SQL)
{
    QStringList rows;
    TkvQuery *q = Form->OpenSQL(SQL);
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList cells;
        for (int i = 0; i < q->FieldCount(); ++i)
            cells << (q->IsNull(i) ? QStringLiteral("<null>") : q->AsString(i));
        rows << cells.join(QLatin1Char('|'));
    }
    Form->qryExec->Close();
    return rows;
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
