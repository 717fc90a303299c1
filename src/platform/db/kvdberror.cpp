#include "kvdberror.h"

EkvDBError::EkvDBError(const QString &msg, const QString &state)
    : severity(QStringLiteral("ERROR")), sqlState(state), message(msg)
{
}

QString EkvDBError::text() const
{
    return fullText.isEmpty() ? message : fullText;
}

const char *EkvDBError::what() const noexcept
{
    FWhat = text().toStdString();
    return FWhat.c_str();
}
