// The execution window closed as the user closes it once its run is over.
#pragma once

#include "fddlexec.h"
#include "kvmemo.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

// While it lives, every execution window whose run has ended, or stopped at a failed statement
// to wait for the user, is closed with its "中止" / "終了" button; the logs of the windows it
// closed are kept in Log, one after another. OnDone (optional) sees each window first and may
// press its buttons itself.
class KvExecCloser : public QObject {
public:
    explicit KvExecCloser(std::function<void(TfrmDDLExec *)> OnDone = {}) : FOnDone(std::move(OnDone))
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }
    QString Log;
    int Closed = 0;

private:
    void Poll()
    {
        QPointer<TfrmDDLExec> w = TfrmDDLExec::Current();
        if (FBusy || !w || w->Running() || !(w->EndProc() || w->btnOK->isEnabled()))
            return;
        // What OnDone and the button do may wait in an event loop of their own.
        FBusy = true;
        if (FOnDone)
            FOnDone(w);
        if (w && w == TfrmDDLExec::Current()) {
            Log += w->txtLog->text();
            ++Closed;
            w->btnCancel->click();
        }
        FBusy = false;
    }

    std::function<void(TfrmDDLExec *)> FOnDone;
    QTimer FTimer;
    bool FBusy = false;
};
