// Errors raised by the data-access layer.
#pragma once

#include <QString>
#include <QtGlobal>
#include <exception>
#include <string>

// One error from the server or from libpq, with every diagnostic field the server sent.
// text() is what the user is shown; the layer that raises it never shows a dialog itself.
class EkvDBError : public std::exception {
public:
    EkvDBError() = default;
    explicit EkvDBError(const QString &message, const QString &sqlState = QString());

    QString severity;       // "ERROR", "FATAL", ... (not localised)
    QString sqlState;       // five-character SQLSTATE, empty for client-side errors
    QString message;        // primary message
    QString detail;
    QString hint;
    QString context;
    int position = 0;       // 1-based character position in the statement, 0 when none
    QString schemaName, tableName, columnName, constraintName;
    QString fullText;       // libpq's own multi-line rendering, when there is one
    // Not 0 when the error reports a session the server ended: that session's program-wide
    // number (see KvLossText).
    quint64 lostSession = 0;

    // The text shown to the user: libpq's rendering when there is one, else the message.
    QString text() const;
    const char *what() const noexcept override;

private:
    mutable std::string FWhat;
};

// The text by which the user is told of an error. A session the server ended is told once,
// whichever windows and timers find it: the first call for it gives the loss with the server's
// reason; every later call for the same session gives an empty text (nothing new to say).
// Any other error gives its own text.
QString KvLossText(const EkvDBError &e);
// Whether the loss of that session has been told already.
bool KvLossTold(quint64 Session);
// The text that tells the loss of that session when nothing has told it yet (from then on it
// counts as told); empty once it has been told.
QString KvTakeLossText(quint64 Session);
// The data-access layer notes the loss of a session with the text that tells it.
void KvNoteLoss(quint64 Session, const QString &Text);

// An operation that the user cancelled or that must not go on: ends it quietly after any message
// has been shown. The application's handler ignores it.
class EkvAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
