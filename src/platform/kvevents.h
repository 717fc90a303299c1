// Window messages between the program's windows, as custom event types.
//  KV_WM_DBCHANGE (0x8001): a connection was opened or closed.
//  KV_WM_RELOAD   (0x8002): reload (a child window) or rebuild the object list (a connection window).
//  KV_WM_CODEASSIST (0x8003): an SQL editor asks its owner for the completion popup at a position.
// "Send" is QCoreApplication::sendEvent, "post" is postEvent.
#pragma once

#include <QEvent>
#include <QPoint>

constexpr int KV_WM_DBCHANGE = 0x8001;
constexpr int KV_WM_RELOAD = 0x8002;
constexpr int KV_WM_CODEASSIST = 0x8003;

// The event type for a message number: the number offset from QEvent::User.
constexpr QEvent::Type KvEventType(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + message);
}

class TkvMessageEvent : public QEvent {
public:
    TkvMessageEvent(int message, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(KvEventType(message)), FMessage(message), FWParam(wParam), FLParam(lParam) {}
    int Message() const { return FMessage; }
    qintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }
    // For 0x8003: the caret position in pixels within the editor.
    QPoint CaretPos() const { return QPoint(int(FWParam), int(FLParam)); }

private:
    int FMessage;
    qintptr FWParam, FLParam;
};

// Sends a message event at once to one receiver; returns whether it was accepted.
bool KvSendMessage(QObject *receiver, int message, qintptr wParam = 0, qintptr lParam = 0);
// Posts a message event to be handled later.
void KvPostMessage(QObject *receiver, int message, qintptr wParam = 0, qintptr lParam = 0);
