// Shared between the data-access layer's own files; not for its users.
#pragma once

#include "kvdberror.h"

#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <vector>

#include <libpq-fe.h>

// The character set a session's texts travel in (client_encoding), and their conversion. Rows
// are kept in UTF-8 whatever the session's set: what comes from the server is converted on
// arrival, what goes to it just before it goes.
class KvClientCodec {
public:
    explicit KvClientCodec(const QByteArray &PgName);
    // The codec of the session's set as libpq knows it now (a SET client_encoding changes it);
    // UTF-8 without a session.
    static KvClientCodec &Of(const PGconn *conn);
    QByteArray PgName() const { return FPgName; } // the server's name of the set: "UTF8", "EUC_JP"
    bool Utf8() const { return FUtf8; }           // texts travel as UTF-8 as they are
    bool Convertible() const { return FConvertible; }
    // What the message that refuses a set this platform cannot convert says.
    QString UnconvertibleText() const;
    QString Decode(QByteArrayView Bytes);
    QByteArray ToUtf8(QByteArrayView Bytes);
    // Raise EkvDBError (22P05) for a character the set cannot hold.
    QByteArray Encode(QStringView Text) const;
    QByteArray FromUtf8(QByteArrayView Utf8) const;
    // Whether the text, as read from the server, holds a character whose code the server also
    // writes for another character (SJIS's "～" for both U+FF5E and U+301C): sent back, it reaches
    // the one the server reads the code as, which may not be the one the row holds.
    bool Ambiguous(QStringView Text) const;

private:
    // The set's own conversion, without the checks.
    QString decodeSet(QByteArrayView Bytes) const;
    QByteArray encodeSet(QStringView Text, bool *Ok) const;

    QByteArray FPgName;
    QByteArray FName; // the converter's name
    bool FUtf8 = true;
    bool FConvertible = true;
    bool FEucJp = false; // the server's EUC_JP differs from the platform's for some characters
    mutable QStringDecoder FDecoder; // keeps no state between calls
};

// An error from a failed result (every diagnostic field) or, without one, from the connection.
EkvDBError KvMakeDBError(PGconn *conn, PGresult *res);

// How many times the query's FROM items name the table Schema.Name (a name without a schema
// counts for any schema): in the FROM lists and joins of the query itself, of its sub-queries in
// FROM and of its WITH queries, whose rows can make up the result's rows. Sub-queries of
// conditions and of the select list (IN, EXISTS, a scalar sub-query) are not counted: their rows
// give the result no columns of the table. Unquoted names are compared in lower case, quoted ones
// as written. A result whose rows join two readings of one table (a self-join) holds columns of
// two different rows of it under the one table; 2 or more tells such a query.
int CountTableReadings(const QString &sql, const QString &Schema, const QString &Name);

class TkvConnection;

// Whether a statement of the program's own run now on the connection would have the program's
// search path set for it (see KvSetProgramPathHooks).
bool KvProgramPathNeeded(const TkvConnection *Connection);

// Frees a PGresult when it goes out of scope.
struct KvResultGuard {
    PGresult *res;
    explicit KvResultGuard(PGresult *r) : res(r) {}
    ~KvResultGuard() { if (res) PQclear(res); }
    PGresult *release() { PGresult *r = res; res = nullptr; return r; }
    KvResultGuard(const KvResultGuard &) = delete;
    KvResultGuard &operator=(const KvResultGuard &) = delete;
};

// Parameter values for PQexecParams/PQsendQueryPrepared, kept alive for the call.
struct KvParamBlock {
    std::vector<QByteArray> data;
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    std::vector<unsigned> types;

    // A text value goes in the session's character set (codec); raises for a character it cannot hold.
    void add(const QVariant &v, unsigned type, const KvClientCodec &codec);
    void finish(const std::vector<bool> &nulls);
    int count() const { return int(data.size()); }
    // The statement and these values as one text: equal keys send the same statement.
    QByteArray key(const QByteArray &sql) const;
};

// Whether the text is one or more statements that cannot change what the session sees of the
// catalogue although none is a query: a savepoint set or released, the search path set or reset,
// a transaction block begun.
bool KvLeavesCatalogAlone(const QString &sql);
// Whether each statement of the text either leaves the catalogue alone (KvLeavesCatalogAlone) or
// is a query of the SELECT family: the text does to the catalogue what its queries would, sent
// one by one (SELECT ... INTO, which the text cannot always tell, shows in its result).
bool KvReadsOrLeavesCatalogAlone(const QString &sql);

// Whether no statement of the text takes the snapshot of the transaction block it runs in: each
// is transaction control (savepoints included), SET (not SET TRANSACTION SNAPSHOT), RESET or SHOW.
// EndsBlock (when given) receives whether one of them ends a block (COMMIT, END, ROLLBACK not to a
// savepoint, ABORT, PREPARE TRANSACTION): a block open after the text is then a new one.
bool KvTakesNoSnapshot(const QString &sql, bool *EndsBlock = nullptr);

// Watches one statement for what it can do to the catalogue. A plain query (a single statement
// of the SELECT family whose every result is rows) leaves the connection's catalogue generation
// alone, and so does a statement that leaves the catalogue alone (KvLeavesCatalogAlone), or a
// text of such statements and queries whose command results are those of the statements that
// leave it alone (BEGIN; SELECT ...: as they would sent one by one); anything else moves it when
// the statement starts and again when it is over, so that a failed or cancelled definition counts
// as well. Also counts the statement (and notes whether it takes a transaction block's snapshot).
class KvCatalogWatch {
public:
    KvCatalogWatch(TkvConnection *conn, bool plainQuery);
    // For the statement Sql, by its text.
    KvCatalogWatch(TkvConnection *conn, const QString &Sql);
    ~KvCatalogWatch();
    // The statement turned out not to be a plain query.
    void NotPlain();
    // One result of the statement: anything but rows (or an error) means it was not a plain query.
    void Result(const PGresult *res);
    KvCatalogWatch(const KvCatalogWatch &) = delete;
    KvCatalogWatch &operator=(const KvCatalogWatch &) = delete;

private:
    // The text's statements each leave the catalogue alone or read (KvReadsOrLeavesCatalogAlone),
    // worked out when first needed.
    bool neutralText();

    QPointer<TkvConnection> FConn; // a wait that handles events may see the connection go
    bool FPlain;
    QString FSql;                  // the text, when given
    int FNeutral = -1;             // neutralText: -1 not yet known
};

// Whether code follows the ";" that ends the text's first statement: the server prepares no such
// text, and a failed attempt inside a transaction block would leave the block in error.
bool KvSeveralStatements(const QString &sql);

// Inside the reading transaction (TkvConnection::InReading) a statement that fails would end it,
// and the results read in it with it: a statement run there runs under a savepoint of its own,
// released by Release and rolled back to when the guard ends without it. Outside the reading
// transaction it does nothing, unless Always asks for it in any open block.
class KvReadingGuard {
public:
    explicit KvReadingGuard(TkvConnection *conn, bool Always = false);
    ~KvReadingGuard();
    bool Active() const { return FActive; }
    void Release();
    KvReadingGuard(const KvReadingGuard &) = delete;
    KvReadingGuard &operator=(const KvReadingGuard &) = delete;

private:
    QPointer<TkvConnection> FConn;
    bool FActive = false;
};
