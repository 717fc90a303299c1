// The error of the data-access layer, and the record of the lost sessions told to the user.
#include "kvdberror.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace {

// Lost sessions: the text that tells each one until it is told, and the ones told. A session's
// number is never used again, so the record only grows by one entry per loss.
struct TLossBook {
    QMutex Lock;
    QHash<quint64, QString> Untold;
    QSet<quint64> Told;
};

TLossBook &lossBook()
{
    static TLossBook book;
    return book;
}

} // namespace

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

void KvNoteLoss(quint64 Session, const QString &Text)
{
    TLossBook &b = lossBook();
    const QMutexLocker lock(&b.Lock);
    if (!b.Told.contains(Session) && !b.Untold.contains(Session))
        b.Untold.insert(Session, Text);
}

bool KvLossTold(quint64 Session)
{
    TLossBook &b = lossBook();
    const QMutexLocker lock(&b.Lock);
    return b.Told.contains(Session);
}

// The loss's text when nothing has told it yet (from then on it counts as told), Fallback when
// none was noted; empty once told.
static QString takeLoss(quint64 Session, const QString &Fallback)
{
    TLossBook &b = lossBook();
    const QMutexLocker lock(&b.Lock);
    if (b.Told.contains(Session))
        return QString();
    b.Told.insert(Session);
    const QString noted = b.Untold.take(Session);
    return noted.isEmpty() ? Fallback : noted;
}

QString KvLossText(const EkvDBError &e)
{
    return e.lostSession ? takeLoss(e.lostSession, e.text()) : e.text();
}

QString KvTakeLossText(quint64 Session)
{
    return takeLoss(Session, QString());
}
