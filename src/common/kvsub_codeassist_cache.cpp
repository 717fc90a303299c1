/*
 * Packs popup candidates into flat arrays and keeps look-up answers in one bucket per open
 * connection. The readers and the setters reach their data through bucket(), which first throws
 * out whatever a closed session or a moved catalogue generation has made stale, and then address
 * it with key(). Yes/no answers can also be tied to a check: SetCheck hands out an epoch, SetFound
 * stores it and Found compares it. Lists are held by shared pointer under a running byte total.
 * Nothing here locks, so calls must not overlap between threads.
 */
#include "kvsub_codeassist_cache.h"

#include "kvdb.h"

// ---------------------------------------------------------------------------------------------
// Entries

void TkvCodeAssistEntries::Add(const QString &Caption, const QString &SubItem, int Image)
{
    // Only the end of each caption is noted: "ab" then "cde" gives the text "abcde" and the ends 2
    // and 5.
    FCaptions += Caption;
    FEnds.push_back(quint32(FCaptions.size()));
    auto it = FSubIndex.constFind(SubItem);
    if (it == FSubIndex.constEnd()) {
        it = FSubIndex.insert(SubItem, quint32(FSubItems.size()));
        FSubItems.append(SubItem);
    }
    FSubOf.push_back(it.value());
    FImages.push_back(qint16(Image));
}

void TkvCodeAssistEntries::Squeeze()
{
    // Reading needs only FSubOf and FSubItems. An Add after this would still work, but would store
    // the second-column texts anew.
    FSubIndex = QHash<QString, quint32>();
    FCaptions.squeeze();
    FEnds.shrink_to_fit();
    FSubOf.shrink_to_fit();
    FImages.shrink_to_fit();
}

QString TkvCodeAssistEntries::Caption(int i) const
{
    // The start is the previous caption's end: with ends 2 and 5, caption 1 is the 3 characters
    // from position 2. An index outside 0..Count()-1 is not caught.
    const quint32 start = i > 0 ? FEnds[size_t(i - 1)] : 0;
    return FCaptions.mid(start, FEnds[size_t(i)] - start);
}

// Counts capacity, not length, so entries should be squeezed before they are stored. SetEntries
// adds this figure and later takes it off again, which balances only while stored entries stay
// unchanged.
qsizetype TkvCodeAssistEntries::Bytes() const
{
    qsizetype n = sizeof(*this) + FCaptions.capacity() * qsizetype(sizeof(QChar)) +
                  qsizetype(FEnds.capacity() * sizeof(quint32) + FSubOf.capacity() * sizeof(quint32) +
                            FImages.capacity() * sizeof(qint16));
    for (const QString &s : FSubItems)
        n += qsizetype(sizeof(QString)) + s.capacity() * qsizetype(sizeof(QChar));
    return n;
}

// ---------------------------------------------------------------------------------------------
// Cache

TkvCodeAssistCache &TkvCodeAssistCache::Instance()
{
    // Never destroyed: a connection that outlives the program's statics may still tell it that
    // it goes.
    static auto *cache = new TkvCodeAssistCache;
    return *cache;
}

// The pointer leads into FBuckets and holds only until a bucket is added or dropped, so callers
// fetch it afresh on each call.
TkvCodeAssistCache::TBucket *TkvCodeAssistCache::bucket(TkvConnection *Connection, bool Create)
{
    if (!Connection)
        return nullptr;
    auto it = FBuckets.find(Connection);
    if (!Connection->Connected()) {
        // Also a session the server ended without Close: its answers may not hold for the next.
        if (it != FBuckets.end())
            Drop(Connection);
        return nullptr;
    }
    if (it == FBuckets.end()) {
        if (!Create)
            return nullptr;
        it = FBuckets.insert(Connection, TBucket());
        it->generation = Connection->CatalogGeneration();
        // Keys are the connections' addresses: a connection's answers go before its address can
        // be taken by another one.
        it->onDestroyed = QObject::connect(Connection, &QObject::destroyed, [this, Connection] { Drop(Connection); });
        it->onClosed = QObject::connect(Connection, &TkvConnection::closed, [this, Connection] { Drop(Connection); });
    } else if (it->generation != Connection->CatalogGeneration()) {
        // A statement of the session may have changed the catalogue: no answer read before it
        // holds, inside the user's block as well (a failed block offers only what holds now).
        it->found.clear();
        it->lists.clear();
        it->checks.clear();
        it->listBytes = 0;
        // The epoch is not reset: a number given out before the clearing must not match a later
        // check.
        it->generation = Connection->CatalogGeneration();
    }
    return &it.value();
}

// Kind 3, statement 0 and the values "a" and "bc" give "3/0/1:a/2:bc".
QString TkvCodeAssistCache::key(int Kind, const QString &SQL, const QStringList &Params)
{
    // Numbers start at 0 and no text is ever removed, so the map's size is always an unused
    // number. Drop leaves them alone too.
    auto id = FStatementIds.constFind(SQL);
    if (id == FStatementIds.constEnd())
        id = FStatementIds.insert(SQL, int(FStatementIds.size()));
    // Every part carries its length: no value can pass for two.
    QString k = QString::number(Kind) + QLatin1Char('/') + QString::number(id.value());
    for (const QString &p : Params)
        k += QLatin1Char('/') + QString::number(p.size()) + QLatin1Char(':') + p;
    return k;
}

std::optional<bool> TkvCodeAssistCache::Found(TkvConnection *Connection, int Kind, const QString &SQL,
                                              const QStringList &Params, bool Unchecked, bool Negative,
                                              quint64 Epoch)
{
    TBucket *b = bucket(Connection, false);
    if (!b)
        return std::nullopt;
    auto it = b->found.constFind(key(Kind, SQL, Params));
    // A remembered "no" comes back as an optional holding false, unlike nullopt, which means ask
    // the server. An answer stored under epoch 4 serves a request with epoch 4 or 0, not one with
    // 5; Unchecked lifts both the epoch and the "no row" condition.
    if (it == b->found.constEnd() || it->generation != b->generation || (!it->value && !Unchecked && !Negative) ||
        (Epoch && !Unchecked && it->epoch != Epoch))
        return std::nullopt;
    return it->value;
}

void TkvCodeAssistCache::SetFound(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                                  bool Value, quint64 Epoch)
{
    TBucket *b = bucket(Connection, true);
    if (!b)
        return;
    if (b->found.size() >= MaxFound) {
        // The checks go with the answers they guard (each check is followed by answers of its own).
        b->found.clear();
        // The answer stored next may still carry the epoch of a check cleared here. The next
        // SetCheck gives a higher one, so that answer cannot pass as read under it.
        b->checks.clear();
    }
    b->found.insert(key(Kind, SQL, Params), TFound{Value, b->generation, Epoch});
}

std::optional<TkvCodeAssistCache::TCheck> TkvCodeAssistCache::Check(TkvConnection *Connection, int Kind,
                                                                    const QString &SQL, const QStringList &Params)
{
    TBucket *b = bucket(Connection, false);
    if (!b)
        return std::nullopt;
    // A check carries no generation of its own; it is current because bucket() has just cleared
    // those of an older one.
    auto it = b->checks.constFind(key(Kind, SQL, Params));
    if (it == b->checks.constEnd())
        return std::nullopt;
    return it.value();
}

quint64 TkvCodeAssistCache::SetCheck(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                                     const QString &Stamp)
{
    TBucket *b = bucket(Connection, true);
    if (!b)
        return 0;
    // Rises even when the stamp is the same, so a caller who finds the stamp unchanged must go on
    // with the epoch from Check, or the earlier answers no longer serve. Counting from 1 leaves 0
    // to mean no check.
    const quint64 epoch = ++b->epoch;
    b->checks.insert(key(Kind, SQL, Params), TCheck{Stamp, epoch});
    return epoch;
}

TkvCodeAssistEntriesPtr TkvCodeAssistCache::Entries(TkvConnection *Connection, int Kind, const QString &SQL,
                                                    const QStringList &Params)
{
    TBucket *b = bucket(Connection, false);
    if (!b)
        return nullptr;
    auto it = b->lists.constFind(key(Kind, SQL, Params));
    if (it == b->lists.constEnd() || it->generation != b->generation)
        return nullptr;
    // The caller shares ownership, so a popup can go on reading its list after the cache has
    // dropped it.
    return it->entries;
}

void TkvCodeAssistCache::SetEntries(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                                    TkvCodeAssistEntriesPtr Entries)
{
    if (!Entries)
        return;
    TBucket *b = bucket(Connection, true);
    if (!b)
        return;
    const qsizetype bytes = Entries->Bytes();
    // Turned away before anything is cleared, so one huge list does not cost the connection its
    // others.
    if (bytes > MaxListBytes)
        return;
    const QString k = key(Kind, SQL, Params);
    // The replaced list comes off the total before the limit is tested: with 30 MB held, 10 of
    // them the old list, a new one of 11 MB makes 31 and fits.
    if (auto old = b->lists.value(k).entries)
        b->listBytes -= old->Bytes();
    if (b->lists.size() >= MaxLists || b->listBytes + bytes > MaxListBytes) {
        b->lists.clear();
        b->listBytes = 0;
    }
    b->lists.insert(k, TList{std::move(Entries), b->generation});
    b->listBytes += bytes;
}

// Connection serves only as a key here and must not be called into: on destroyed, its
// TkvConnection part is already gone.
void TkvCodeAssistCache::Drop(TkvConnection *Connection)
{
    auto forget = [](TBucket &b) {
        // Without this, a connection that is dropped and then remembered again would gather one
        // more pair of handlers each time.
        QObject::disconnect(b.onDestroyed);
        QObject::disconnect(b.onClosed);
    };
    if (!Connection) {
        for (TBucket &b : FBuckets)
            forget(b);
        FBuckets.clear();
        return;
    }
    auto it = FBuckets.find(Connection);
    if (it == FBuckets.end())
        return;
    forget(it.value());
    FBuckets.erase(it);
}

int TkvCodeAssistCache::Count(TkvConnection *Connection) const
{
    // Looks without bucket(), so answers of an older generation still count until the next look-up
    // clears them.
    auto it = FBuckets.constFind(Connection);
    return it == FBuckets.constEnd() ? 0 : int(it->found.size() + it->lists.size() + it->checks.size());
}

qsizetype TkvCodeAssistCache::Bytes(TkvConnection *Connection) const
{
    auto it = FBuckets.constFind(Connection);
    if (it == FBuckets.constEnd())
        return 0;
    qsizetype n = it->listBytes;
    for (auto f = it->found.constBegin(); f != it->found.constEnd(); ++f)
        n += qsizetype(sizeof(QString)) + f.key().capacity() * qsizetype(sizeof(QChar)) + 1;
    for (auto c = it->checks.constBegin(); c != it->checks.constEnd(); ++c)
        n += qsizetype(2 * sizeof(QString)) + (c.key().capacity() + c->stamp.capacity()) * qsizetype(sizeof(QChar)) +
             qsizetype(sizeof(quint64));
    return n;
}
