// The program's application object. Every event the windows receive is dispatched through it,
// and whatever a handler throws ends there, in the dispatch of the event that caused it: shown
// as the command guard shows a failure (the silent abort quietly, a lost session once, which
// leads to the one offer to log on again), and the program carries on. A handler thrown out of
// inside a dialog's own event loop is caught by that loop's dispatch, once.
#pragma once

#include <QApplication>

class TkvApplication : public QApplication {
    Q_OBJECT
public:
    TkvApplication(int &argc, char **argv);

    bool notify(QObject *Receiver, QEvent *Event) override;
};
