#include "kvsub_runfiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

QString TkvRunFiles::Own(const QString &FileName, const QString &Object)
{
    const QFileInfo info(FileName);
    QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix();
    QString candidate = FileName;
    // A name differing in case only from another the run writes carries a mark of its spelling.
    if (FCaseMarked.contains(FileName)) {
        stem += QLatin1Char('_') +
                QString::fromLatin1(QCryptographicHash::hash(info.completeBaseName().toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
        candidate = stem + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    for (int n = 2;; ++n) {
        const QString key = candidate.toLower(); // names differing in case only clash on some systems
        const auto it = FOwners.constFind(key);
        if (it == FOwners.constEnd()) {
            FOwners.insert(key, Object);
            return candidate;
        }
        if (*it == Object)
            return candidate;
        candidate = stem + QStringLiteral("_%1").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
}

bool TkvRunFiles::Begin(const QString &FileName)
{
    if (FStarted.contains(FileName))
        return false;
    FStarted.insert(FileName);
    return true;
}

void TkvRunFiles::PlanFiles(const QStringList &FileNames)
{
    QHash<QString, QString> kept; // by the name in lower case: the spelling that keeps its name
    for (const QString &name : FileNames) {
        QString &k = kept[name.toLower()];
        if (k.isEmpty() || name > k)
            k = name; // lower case sorts after upper case
    }
    FCaseMarked.clear();
    for (const QString &name : FileNames)
        if (kept.value(name.toLower()) != name)
            FCaseMarked.insert(name);
}

void TkvRunFiles::PlanRows(const QList<std::pair<QString, QString>> &Tables)
{
    FRows = Tables;
}

QList<std::pair<QString, QString>> TkvRunFiles::RowsAfter(const QString &Schema, const QString &Table) const
{
    const qsizetype at = FRows.indexOf(std::pair{Schema, Table});
    return at < 0 ? QList<std::pair<QString, QString>>() : FRows.mid(at + 1);
}
