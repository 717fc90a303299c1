#include "kvlistsort.h"

#include <QLocale>

#include <algorithm>
#include <array>

namespace {

// The order of the plain characters in the collations of the Unicode collation algorithm's
// default table (Japanese and English keep it): the underscore, a punctuation mark, before the
// digits, the digits before the letters, each group in its own order. Two plain texts then
// compare character by character, a text before any longer text it begins; no plain character
// differs from another only in accent or case, so the later levels never decide.
constexpr std::array<unsigned char, 128> plainRanks()
{
    std::array<unsigned char, 128> r{};
    r['_'] = 1;
    for (int c = '0'; c <= '9'; ++c)
        r[size_t(c)] = static_cast<unsigned char>(2 + c - '0');
    for (int c = 'a'; c <= 'z'; ++c)
        r[size_t(c)] = static_cast<unsigned char>(12 + c - 'a');
    return r;
}

constexpr std::array<unsigned char, 128> kRank = plainRanks();

} // namespace

TkvListCollator::TkvListCollator()
{
    FCollator.setCaseSensitivity(Qt::CaseSensitive);
    // The short road is taken only where the collation is known to keep that order (not, say,
    // the byte order of the C locale, nor a language that sorts "aa" or "ch" as one letter),
    // and only after the collator has agreed on every neighbouring pair of plain characters.
    const QLocale::Language language = FCollator.locale().language();
    if (language != QLocale::Japanese && language != QLocale::English)
        return;
    static const char kOrder[] = "_0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t i = 0; i + 2 < sizeof kOrder; ++i) {
        const QChar a = QLatin1Char(kOrder[i]), b = QLatin1Char(kOrder[i + 1]);
        if (FCollator.compare(QStringView(&a, 1), QStringView(&b, 1)) >= 0)
            return;
    }
    for (const auto &[a, b] : {std::pair{"a", "a_"}, {"aa", "ab"}, {"ch", "ci"}, {"a_b", "a0"}, {"z9", "za"}, {"t10_", "t9"}})
        if (FCollator.compare(QLatin1String(a), QLatin1String(b)) >= 0)
            return;
    FPlainOrder = true;
}

bool TkvListCollator::Plain(QStringView Text)
{
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u >= 128 || kRank[u] == 0)
            return false;
    }
    return true;
}

int TkvListCollator::comparePlain(QStringView A, QStringView B)
{
    const qsizetype n = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a != b)
            return int(kRank[a]) - int(kRank[b]);
    }
    return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}
