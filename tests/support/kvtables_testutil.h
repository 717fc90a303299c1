// A main window with one connection window, in which the table tests open their windows.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "ftable.h"
#include "kvsub_msg.h"
#include "kvtest.h"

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
