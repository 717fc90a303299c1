// Errors raised by the data-access layer.
#pragma once

#include <QString>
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

    // The text shown to the user: libpq's rendering when there is one, else the message.
    QString text() const;
    const char *what() const noexcept override;

private:
    mutable std::string FWhat;
};

// An operation that the user cancelled or that must not go on: ends it quietly after any message
// has been shown. The application's handler ignores it.
class EkvAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};
