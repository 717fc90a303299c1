// What the tests of the table chooser, the join dialog and the column palette share: the
// builder-dialog fixture, list lookups, query rows and the help pages captured.
#pragma once

#include "fobject.h"
#include "kvtest.h"

#include "kvsub_globals.h"
#include "kvsub_help.h"
#include "kvwindowhost_testutil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QListWidget>

// The fixture's text; empty when the file cannot be read.
inline QString KvBuilderFixture()
{
    return KvFixtureText(QStringLiteral("builder_dialog_fixture.sql"));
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

// For its lifetime the help pages are looked for in the source tree's help folder (Installed)
// or in an empty folder, and pages are not opened but kept in Opened.
struct KvHelpCapture {
    explicit KvHelpCapture(bool Installed) : FAppDir(AppDir), FOpener(KvHelpOpener)
    {
        const QString index = KvTestSourceFile(QStringLiteral("../help/index.html"));
        AppDir = Installed && !index.isEmpty() ? QFileInfo(QFileInfo(index).absolutePath()).absolutePath() + QLatin1Char('/')
                                               : FEmpty.path() + QLatin1Char('/');
        KvHelpOpener = [this](const QUrl &u) {
            Opened << u;
            return true;
        };
    }
    ~KvHelpCapture()
    {
        AppDir = FAppDir;
        KvHelpOpener = FOpener;
    }
    KvHelpCapture(const KvHelpCapture &) = delete;
    KvHelpCapture &operator=(const KvHelpCapture &) = delete;
    QList<QUrl> Opened;

private:
    QString FAppDir;
    std::function<bool(const QUrl &)> FOpener;
    QTemporaryDir FEmpty;
};
