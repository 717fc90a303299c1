// The application object whose event dispatch no exception passes.
#include "kvapplication.h"

#include "kvsub_guard.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"

#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <exception>

namespace {

// Events in whose handling no dialog may open: a message box over a half-painted window would
// paint it again from inside its own paint. The failure is shown once the event is over.
bool showLater(const QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
        return true;
    default:
        return false;
    }
}

} // namespace

TkvApplication::TkvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TkvApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        const bool handled = QApplication::notify(Receiver, Event);
        // A window shown stands where the user can see and answer it (placed after its own show
        // handling, before the window manager maps it); a tool bar shown keeps its fields in view
        // (one made with a page the user opens as well).
        if (Event->type() == QEvent::Show && !Event->spontaneous() && Receiver->isWidgetType()) {
            if (auto *bar = qobject_cast<QToolBar *>(Receiver))
                KvKeepToolBarFields(bar);
            KvPlaceShownWindow(static_cast<QWidget *>(Receiver));
        }
        return handled;
    } catch (...) {
        // Messages open on the user-interface thread only: a failure in an event of another
        // thread goes on as it would without this guard.
        if (QThread::currentThread() != thread())
            throw;
        // The key was the failed handler's: it goes to no other widget.
        const bool key = Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease;
        if (key)
            Event->accept();
        // A window whose closing failed stays open: nothing it holds is lost.
        if (Event->type() == QEvent::Close)
            Event->ignore();
        if (showLater(Event)) {
            QTimer::singleShot(0, this, [failure = std::current_exception()] {
                try {
                    std::rethrow_exception(failure);
                } catch (...) {
                    KvShowCurrentFailure();
                }
            });
        } else {
            KvShowCurrentFailure();
        }
        return key;
    }
}
