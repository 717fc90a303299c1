// A main window with one connection window, in which the table tests open their windows.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvsub_msg.h"
#include "kvtest.h"

#include <QFile>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

struct KvTableWindowHost {
    std::unique_ptr<TfrmMain> Main;
    TfrmObject *Form = nullptr;

    void Start(const KvTestDatabase &Db, const QString &Schema)
    {
        Main = std::make_unique<TfrmMain>();
        Main->show();
        const KvServerInfo s = Db.server();
        Form = new TfrmObject(Main.get(), s.host, s.port, Db.name(), Schema, s.user, s.password);
    }

    // Closes every window without the unsaved-changes question.
    void Stop()
    {
        for (QMdiSubWindow *sw : Main->mdiArea->subWindowList())
            if (auto *f = qobject_cast<TkvForm *>(sw->widget()))
                f->SetModified(false);
        Main->mdiArea->closeAllSubWindows();
        Main.reset();
        Form = nullptr;
    }

    TfrmTable *Open(const QString &Schema, const QString &Name, TOpenMode Mode = omDefine) const
    {
        return qobject_cast<TfrmTable *>(Form->OpenObject(otTable, Schema, Name, Mode, false, 0, 0, QString()));
    }

    int TableWindows() const
    {
        int n = 0;
        for (QWidget *w : Main->ChildWindows())
            n += qobject_cast<TfrmTable *>(w) ? 1 : 0;
        return n;
    }
};

// Answers every message box with one answer and keeps the texts it was asked.
struct KvAnswers {
    explicit KvAnswers(int answer = IDOK) : FAnswer(answer) {}
    QStringList texts;
    int FAnswer;
    TkvDialogHookScope scope{[this](TkvDialogRequest &r) {
        texts << r.Text;
        return FAnswer;
    }};
};

// One section of a fixture file: the lines after "-- @name" up to the next "-- @" line.
inline QString KvFixtureSection(const QString &File, const QString &Name)
{
    QFile f(KvTestSourceFile(QStringLiteral("fixtures/") + File));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString all = QString::fromUtf8(f.readAll());
    const QString mark = QStringLiteral("-- @") + Name + QLatin1Char('\n');
    const int at = all.indexOf(mark);
    if (at < 0)
        return QString();
    const int end = all.indexOf(QStringLiteral("-- @"), at + mark.size());
    return all.mid(at + mark.size(), end < 0 ? -1 : end - at - mark.size());
}
