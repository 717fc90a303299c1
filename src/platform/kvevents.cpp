/*
 * Carries numbered messages to a QObject as Qt events, either delivered at once or queued.
 */
#include "kvevents.h"

#include <QCoreApplication>

bool KvSendMessage(QObject *receiver, int message, qintptr wParam, qintptr lParam)
{
    if (!receiver)
        return false;
    TkvMessageEvent ev(message, wParam, lParam);
    return QCoreApplication::sendEvent(receiver, &ev);
}

void KvPostMessage(QObject *receiver, int message, qintptr wParam, qintptr lParam)
{
    // The event queue takes ownership and deletes the event, so it must be heap-allocated.
    if (receiver)
        QCoreApplication::postEvent(receiver, new TkvMessageEvent(message, wParam, lParam));
}
