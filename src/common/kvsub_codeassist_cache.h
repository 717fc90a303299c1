// Remembered answers of the code-completion lookups. The catalogue of a big schema takes the
// server a few hundred milliseconds to list; a completion popup must appear at once. So every
// answer is kept per connection and per lookup (its kind, the statement text that would run and
// its parameter values) until the connection's catalogue generation moves (a statement that can
// change the catalogue, a rollback, a new session), the connection is closed or destroyed, or a
// window asks to reload. Another session's changes move none of these: a table's columns, which
// the user completes most, a schema's objects and what the look-ups said of the typed names are
// checked against a short stamp of the catalogue at each popup.
// Once the user's block has failed the server answers nothing until it ends: the popup then offers
// unchecked what was read in the current generation (Unchecked) rather than nothing. BEGIN moves
// no generation, so what was read just before it still serves.
#pragma once

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TkvConnection;

// The entries of one popup, kept compactly: the captions back to back in one text, the
// second-column texts once each (an object list repeats a handful of kind words thousands of
// times), the images as small numbers.
class TkvCodeAssistEntries {
public:
    void Add(const QString &Caption, const QString &SubItem, int Image);
    // Releases what only filling needs and the spare capacity.
    void Squeeze();
    int Count() const { return int(FImages.size()); }
    QString Caption(int i) const;
    const QString &SubItem(int i) const { return FSubItems[int(FSubOf[size_t(i)])]; }
    int Image(int i) const { return FImages[size_t(i)]; }
    // Memory held, roughly, in bytes.
    qsizetype Bytes() const;
    // What the catalogue said of the listed object when the entries were read (a table's column
    // stamp): entries whose stamp differs from the catalogue's now are read again.
    void SetStamp(const QString &Stamp) { FStamp = Stamp; }
    const QString &Stamp() const { return FStamp; }
    // How many names the catalogue held that the session's character set cannot hold: read and
    // left out of the entries.
    void SetLeftOut(int Count) { FLeftOut = Count; }
    int LeftOut() const { return FLeftOut; }

private:
    QString FStamp;
    int FLeftOut = 0;
    QString FCaptions;
    std::vector<quint32> FEnds; // end of each caption in FCaptions
    QStringList FSubItems;      // distinct second-column texts
    QHash<QString, quint32> FSubIndex; // only while filling
    std::vector<quint32> FSubOf;
    std::vector<qint16> FImages;
};

using TkvCodeAssistEntriesPtr = std::shared_ptr<const TkvCodeAssistEntries>;

class TkvCodeAssistCache {
public:
    static TkvCodeAssistCache &Instance();

    // Whether a lookup found a row, when remembered for this connection's current catalogue. A
    // "no row" is given only when Negative or Unchecked: another session, or a function this one
    // called, may have made the object since, and no generation tells.
    // With an Epoch (not 0), only an answer read under that check (SetCheck) is given, unless
    // Unchecked.
    std::optional<bool> Found(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                              bool Unchecked = false, bool Negative = true, quint64 Epoch = 0);
    void SetFound(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params, bool Value,
                  quint64 Epoch = 0);

    // A stamp of the catalogue read before a set of look-ups, and the epoch their answers are
    // remembered under: while the stamp read again is the same, those answers hold. An answer
    // read under another check (a later one, the catalogue may have changed between) does not
    // serve this one.
    struct TCheck {
        QString stamp;
        quint64 epoch = 0;
    };
    std::optional<TCheck> Check(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params);
    // Remembers a stamp just read; the epoch to remember the look-ups' answers under (0 when
    // nothing is remembered for the connection).
    quint64 SetCheck(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                     const QString &Stamp);

    // The popup entries of a list lookup, when remembered for the current catalogue.
    TkvCodeAssistEntriesPtr Entries(TkvConnection *Connection, int Kind, const QString &SQL,
                                    const QStringList &Params);
    void SetEntries(TkvConnection *Connection, int Kind, const QString &SQL, const QStringList &Params,
                    TkvCodeAssistEntriesPtr Entries);

    // Forgets everything remembered for one connection (every connection when null).
    void Drop(TkvConnection *Connection);

    // What is remembered for one connection: answers and memory held in bytes (roughly).
    int Count(TkvConnection *Connection) const;
    qsizetype Bytes(TkvConnection *Connection) const;

    // Limits per connection: past them the oldest kind of answers is simply forgotten in one go
    // (a user who types hundreds of different names does not make the cache grow without end).
    static constexpr int MaxFound = 4096;
    static constexpr int MaxLists = 32;
    static constexpr qsizetype MaxListBytes = 32 * 1024 * 1024;

private:
    // An answer and the catalogue generation it was read in.
    struct TFound {
        bool value = false;
        quint64 generation = 0;
        quint64 epoch = 0; // the check it was read under
    };
    struct TList {
        TkvCodeAssistEntriesPtr entries;
        quint64 generation = 0;
    };
    struct TBucket {
        quint64 generation = 0;
        QHash<QString, TFound> found;
        QHash<QString, TList> lists;
        QHash<QString, TCheck> checks;
        quint64 epoch = 0; // the last check's
        qsizetype listBytes = 0;
        QMetaObject::Connection onDestroyed, onClosed;
    };

    TkvCodeAssistCache() = default;
    // The bucket of a connection, emptied when its catalogue generation has moved; null for a
    // connection that is not open (nothing is remembered for it) or, unless Create, has none.
    TBucket *bucket(TkvConnection *Connection, bool Create);
    QString key(int Kind, const QString &SQL, const QStringList &Params);

    QHash<TkvConnection *, TBucket> FBuckets;
    QHash<QString, int> FStatementIds; // statement texts are long: entries refer to them by number
};
