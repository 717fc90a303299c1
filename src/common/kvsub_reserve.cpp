/*
 * Appends the built-in reserved words to the caller's list, keeping the entries and duplicates
 * already in it.
 */
#include "kvsub_options.h"
#include "kvsub_reservewords.h"

void AddDefaultReserveWords(QStringList &List)
{
    std::size_t count = 0;
    const char *const *words = KvDefaultReserveWords(count);
    List.reserve(List.size() + qsizetype(count));
    for (std::size_t i = 0; i < count; ++i)
        List.append(QString::fromLatin1(words[i]));
}
