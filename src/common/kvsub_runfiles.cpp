/*
 * Gives out file names that do not clash within a run and keeps the plan for table rows. Own ties
 * a name to an object, Begin tells a file's first use from later ones, and the rows methods share
 * names and order keyed by schema and table. KvMarkedFileName keeps no state: it derives the name
 * from a hash.
 */
#include "kvsub_runfiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

QString KvMarkedFileName(const QString &FileName, const QString &Spelling, int Round)
{
    const QFileInfo info(FileName);
    const QString base = info.completeBaseName();
    const QString dir = FileName.left(FileName.size() - info.fileName().size());
    const QString suffix = info.suffix();
    // Rounds past the whole digest hash the spelling with the round's number.
    constexpr int whole = 40;
    // Rounds 0 to 4 take 8 to 40 hex digits of one SHA-1; round 5 would need 48, so it hashes the
    // spelling, a line break and "5" instead.
    const int digits = 8 * (Round + 1);
    const QByteArray text = digits <= whole ? Spelling.toUtf8() : (Spelling + QLatin1Char('\n') + QString::number(Round)).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
    return dir + base + QLatin1Char('_') + QString::fromLatin1(digits <= whole ? hex.left(digits) : hex) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString TkvRunFiles::Own(const QString &FileName, const QString &Object)
{
    const QFileInfo info(FileName);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix();
    QString candidate = FileName;
    for (int n = 2;; ++n) {
        const QString key = candidate.toLower(); // names differing in case only clash on some systems
        const auto it = FOwners.constFind(key);
        if (it == FOwners.constEnd()) {
            FOwners.insert(key, Object);
            return candidate;
        }
        // An object asking again with the same file name walks the same candidates and gets its
        // earlier name; a second object asking for /d/a.sql gets /d/a_2.sql.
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

void TkvRunFiles::NameRows(const QString &Schema, const QString &Table, const QString &Name)
{
    FRowsNames.insert(std::pair{Schema, Table}, Name);
}

QString TkvRunFiles::RowsName(const QString &Schema, const QString &Table) const
{
    return FRowsNames.value(std::pair{Schema, Table}, Table);
}

void TkvRunFiles::PlanRows(const QList<std::pair<QString, QString>> &Tables)
{
    FRows = Tables;
}

QList<std::pair<QString, QString>> TkvRunFiles::RowsAfter(const QString &Schema, const QString &Table) const
{
    // The last planned table and an unplanned one both give an empty list.
    const qsizetype at = FRows.indexOf(std::pair{Schema, Table});
    return at < 0 ? QList<std::pair<QString, QString>>() : FRows.mid(at + 1);
}
