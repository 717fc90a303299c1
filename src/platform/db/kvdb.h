// Data access over libpq: a connection, a query that is also a dataset with cached rows, and the
// SQL text scanning they need (named parameters, statement kind).
//
// Every window reaches the server through these classes. They run on the user-interface thread;
// a running statement can be cancelled from the wait callback (the Escape poll) or with Cancel().
#pragma once

#include "kvdberror.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct KvParamBlock; // the layer's own: parameter values as libpq takes them

struct pg_conn;
struct pg_result;

class TkvQuery;

// ---------------------------------------------------------------------------------------------
// SQL text scanning

// One named parameter found in a statement: ":NAME" in the text.
struct TkvParamRef {
    QString name;   // without the colon, as written
    int start = 0;  // offset of the colon in the text
    int length = 0; // length of ":NAME"
};

// Scans SQL text for ":NAME" markers, skipping quoted identifiers, string literals (standard,
// E'' and dollar-quoted), comments and "::" casts. Names are compared without regard to case.
std::vector<TkvParamRef> ScanSQLParams(const QString &sql);

// Rewrites ":NAME" markers as "$n"; a name used twice gets the same number. outNames receives the
// distinct names in order of first appearance.
QString RewriteSQLParams(const QString &sql, QStringList *outNames);

// The text with everything inside comments, string literals and dollar quotes turned into
// blanks, and the inside of quoted identifiers into "_": the same length, so positions found in
// the mask are positions in the text. Keywords and punctuation are looked for in the mask.
QString MaskSQLText(const QString &sql);

enum TkvStatementKind {
    skUnknown,
    skSelect,           // SELECT, VALUES, TABLE, WITH ... SELECT, SHOW, EXPLAIN, FETCH
    skSelectForUpdate,  // SELECT ... FOR UPDATE / SHARE
    skInsert,
    skUpdate,
    skDelete,
    skMerge,
    skCreate,
    skAlter,
    skDrop,
    skStartTransaction, // BEGIN, START TRANSACTION
    skCommit,           // COMMIT, END
    skRollback,         // ROLLBACK, ABORT
    skSet,              // SET, RESET
    skExecute,          // CALL, DO, EXECUTE
    skOther             // any other statement (GRANT, VACUUM, COPY, ...)
};

// The kind of the first statement in the text, from its leading keywords (comments and opening
// parentheses skipped; a WITH clause is looked through to the statement it introduces).
TkvStatementKind ClassifyStatement(const QString &sql);

// Whether the statement begins, ends or marks the transaction block itself (BEGIN, COMMIT,
// ROLLBACK, ROLLBACK TO SAVEPOINT, SAVEPOINT, RELEASE, PREPARE TRANSACTION and the like): such a
// statement cannot run under a savepoint of the program's own, whose release or rollback would
// undo or end what the user asked for.
bool IsTransactionControl(const QString &sql);

// Whether the text is one statement that only reads: a query of the SELECT family (SELECT,
// VALUES, TABLE, WITH ... SELECT whose parts change no rows, SHOW, EXPLAIN without ANALYZE,
// FETCH), a locking SELECT and SELECT ... INTO excluded, with nothing after it but a ";".
// Functions it calls may still write; the text cannot tell.
bool IsReadingStatement(const QString &sql);
// Whether the statement may change (or lock against this session's own open cursors) the
// definition of what a query reads: CREATE, ALTER, DROP, TRUNCATE, CALL, DO and every other kind
// but queries, row changes, SET and transaction control (savepoints included); a text of several
// statements too.
bool MayChangeDefinitions(const QString &sql);
// Whether the text is such a statement whose rows a server-side cursor can hand out: SELECT,
// VALUES, TABLE or WITH ... SELECT.
bool IsCursorQuery(const QString &sql);
// The text without the ";" that ends it (only blanks and comments after it); unchanged without.
QString StatementWithoutEnd(const QString &sql);
// Whether the statement reaches no object by a name that the search path resolves: transaction
// control (savepoints included), SET, RESET and SHOW. It means the same under any path.
bool NamesNoObject(const QString &sql);

// ---------------------------------------------------------------------------------------------
// The program's statements and the session's search path

class TkvConnection;

// The user shares the session with the program (the SQL window's SET search_path) and may set
// any path, one with a schema of views named like the catalogue's tables ahead of pg_catalog
// among them; the program's own statements never run under it. The common library says how
// (KvSetProgramPathHooks): Open sets the program's path on the connection and returns what puts
// the session's back when it goes (null when nothing is to be set: a scope of the program's path
// is open there already, or the session has no such path); Needed says whether a statement run
// now would have it set. Every statement a query or Exec sends runs inside Open's scope, unless
// it is the user's own text (TkvQuery::SetUserText, TkvConnection::ExecUserText) or reaches no
// object by name (NamesNoObject); a statement sent ahead is not sent while one would be needed
// (it then runs at its Open). Without hooks statements run under the session's path.
struct TkvProgramPathHooks {
    std::function<bool(const TkvConnection *)> Needed;
    std::function<std::shared_ptr<void>(TkvConnection *)> Open;
};
void KvSetProgramPathHooks(TkvProgramPathHooks Hooks);
// The scope a statement of the program's own runs in (null when it needs none).
std::shared_ptr<void> KvProgramStatementScope(TkvConnection *Connection, const QString &Sql);

// ---------------------------------------------------------------------------------------------
// Connection

// The server's name for the character set a "CharacterSet" setting names: other products' names
// of the same sets (Oracle's "JA16SJIS", Windows' "CP932") become the server's ("SJIS"); any
// other name is returned trimmed, as it stands.
QString KvClientEncodingSetting(const QString &Setting);

class TkvConnection : public QObject {
    Q_OBJECT
public:
    explicit TkvConnection(QObject *parent = nullptr);
    ~TkvConnection() override;

    // Named parameters: "Server", "Port", "Database", "User_Name", "Password", "ApplicationName",
    // "LoginTimeout" (seconds), "CharacterSet", "MetaDefSchema", "OSAuthent". Names are matched
    // without regard to case. The password never leaves this object except towards libpq.
    void SetParam(const QString &name, const QString &value);
    QString Param(const QString &name) const;
    void ClearParams();
    QStringList ParamNames() const;

    void Open();      // connects; raises EkvDBError (a time-out says "timeout expired")
    void Close();
    bool Connected() const;
    // The server ended the session (terminated, restarted, network gone): the first statement
    // that found out raised the loss with the server's text; later ones raise "lost" at once.
    // Open() with the same parameters logs on again.
    bool Lost() const { return FLost; }
    // The program-wide number of the session opened last (never used for another one); 0 before
    // the first Open. A lost session's errors carry it (EkvDBError::lostSession).
    quint64 Session() const { return FSession; }

    // Transactions. StartTransaction sends BEGIN; Commit and Rollback end the open one.
    void StartTransaction();
    void Commit();
    void Rollback();
    // Inside a transaction block of the user's (open or failed); the reading transaction below
    // is not one.
    bool InTransaction() const;
    // Inside a transaction block of the user's, not failed, that has run nothing yet that takes
    // the block's snapshot (only transaction control, SET, RESET and SHOW): its first query is
    // still to come, and SET TRANSACTION may still follow its BEGIN. Whichever window or text
    // opened the block: any statement sent through this connection counts. A check or a read a
    // window would run there for itself (on its activation, ahead of a run) would take the
    // snapshot from the user, and is skipped or put off while this holds.
    bool BlockUnread() const;

    // Rows of the datasets that read on demand (TkvQuery::SetReadOnDemand) come from cursors on
    // the server, which live in a transaction block:
    // - Inside the user's block (explicit transactions) they belong to it and end with it: after
    //   its COMMIT or ROLLBACK the rows read stay and the rest is not read.
    // - Outside one (auto-commit) the program opens a block of its own for them, the reading
    //   transaction. Statements that only read (look-ups, other results) run in it, each under a
    //   savepoint of its own so that a failure leaves the results open. Any other statement
    //   commits it first and runs outside a block, as auto-commit wants; the server then keeps the
    //   unread rest of every open result (computed to its end, as long as that takes; Escape
    //   stops it and ends those results), and the results are read on from there. The reading
    //   transaction also ends once no result reads in it any more.
    bool InReading() const { return FReading; }

    // Called while a dataset reads the rest of its rows block after block (TkvQuery::FetchAll):
    // Rows read so far, Done once the reading ended (at the end of the rows, stopped or failed).
    // Returning true stops it between two blocks: the rows read stay and the rest can still be
    // read. Nothing is called when unset.
    void SetReadCallback(std::function<bool(qint64 Rows, bool Done)> cb) { FReadCallback = std::move(cb); }
    const std::function<bool(qint64, bool)> &ReadCallback() const { return FReadCallback; }

    // The auto-commit switch for the datasets' own row changes. On: a row change made outside a
    // transaction block is committed at once. Off: a row change made outside a transaction block
    // opens one (BEGIN) and leaves it open, to be committed or rolled back by the user.
    // Statements run through a query are sent as written either way.
    void SetAutoCommit(bool on) { FAutoCommit = on; }
    bool AutoCommit() const { return FAutoCommit; }

    // The character set the session's texts travel in, as the server names it ("UTF8",
    // "EUC_JP", "SJIS"); empty without a session. "CharacterSet" asks for it at Open (UTF8 when
    // empty); a session in a set this platform cannot convert is refused there.
    QString ClientEncoding() const;
    // Texts to and from the server's bytes in that set, for callers that talk to libpq
    // themselves. ToServer raises EkvDBError (SQLSTATE 22P05) for a character the set cannot
    // hold; Utf8ToServer takes the text as UTF-8 bytes.
    QByteArray ToServer(QStringView Text) const;
    QByteArray Utf8ToServer(QByteArrayView Utf8) const;
    QString FromServer(QByteArrayView Bytes) const;

    int ServerVersion() const;       // PQserverVersion: 150004 for 15.4
    QString ServerVersionText() const; // "server_version" as the server reports it
    int BackendPID() const;

    // Notices (RAISE NOTICE, warnings) since the last ClearNotices, oldest first.
    QStringList Notices() const { return FNotices; }
    void ClearNotices() { FNotices.clear(); }

    // Asks the server to cancel the statement running on this connection. Safe to call from the
    // wait callback while a statement runs.
    void Cancel();

    // Called repeatedly while a statement waits for the server (every ~50 ms). Returning true
    // cancels the statement. Used for the Escape poll; nothing is called when unset.
    void SetWaitCallback(std::function<bool()> cb) { FWaitCallback = std::move(cb); }
    const std::function<bool()> &WaitCallback() const { return FWaitCallback; }

    // Runs one statement with the simple protocol and returns the number of rows affected;
    // convenient for utility statements. Raises EkvDBError. RowsReturned (when given) receives
    // the row count of the last result that returned rows (a query, RETURNING, a CALL with
    // output arguments), -1 when none did; the rows themselves are dropped.
    qint64 Exec(const QString &sql, qint64 *RowsReturned = nullptr);
    // Exec for a text the user wrote (a script's statement): it runs under the session's search
    // path as it stands, not the program's (see KvSetProgramPathHooks).
    qint64 ExecUserText(const QString &sql, qint64 *RowsReturned = nullptr);

    pg_conn *Handle() const { return FConn; }

    // A number that moves whenever what this session sees of the catalogue can have changed:
    // after any statement that is not a plain query (definitions, row changes, transaction
    // control, several statements in one text, SELECT ... INTO), whether it succeeded or not, and
    // when the connection opens or closes. Whoever remembers catalogue answers keeps the number
    // with them and reads again once it has moved.
    quint64 CatalogGeneration() const { return FCatalogGeneration; }
    // Statements sent to the server through this connection since it was made (the layer's own
    // catalogue reads included): a way to see whether something was answered without the server.
    quint64 StatementCount() const { return FStatementCount; }

    // Sends the statements of read-only queries at once without waiting for their answers (a
    // pipeline), so that the server works through them while the caller goes on (building its
    // window); each query's Open then takes its own answer instead of sending its statement
    // again. A query whose text or parameters changed before its Open runs as usual. Any other
    // statement on the connection first reads the answers still to come and forgets them all,
    // so nothing read before it is used after it. Queries that change rows or may change the
    // catalogue (or belong to another connection) are not sent ahead: they run at their Open.
    void SendAhead(const QList<TkvQuery *> &Queries);
    // Answers sent ahead wait to be taken (by Query's Open, when given).
    bool HasAhead(const TkvQuery *Query = nullptr) const;

    // Internal to the layer: makes the connection ready for a statement. The dataset streaming
    // rows (if any) is read to its end, so nothing is lost; answers sent ahead and not yet taken
    // are read and dropped; cursors whose closing had to wait are closed. A statement that does
    // not only read (Reading false, see IsReadingStatement) first ends the reading transaction.
    // One that may change definitions (Definition, see MayChangeDefinitions) first ends the
    // results read in the user's block: the server refuses to change a table that a cursor of
    // the same session still reads (the results kept since a reading transaction hold none).
    void ReadyFor(bool Reading, bool Definition = false);
    // ReadyFor for the statement Sql, by its kind.
    void ReadyForStatement(const QString &Sql);
    // ReadyFor(false): for a caller that then uses the session as it likes.
    void FinishStreaming();
    // Ends the reading transaction (COMMIT): the results read in it go on. Escape (the wait
    // callback) stops it, which ends those results and raises; any other failure of the commit
    // ends those results with its reason and does not raise.
    void EndReading();
    // Cursors of the datasets reading on demand. BeginReading takes the reading transaction as
    // open when no block is (returns whether it did: the caller sends the BEGIN with its next
    // statement); the reading transaction is committed once no cursor reads in it any more
    // (CursorClosed, or EndReadingIfIdle).
    QByteArray NewCursorName();
    bool BeginReading();
    void CursorOpened(TkvQuery *q);
    // Closes the cursor on the server (when the connection waits, before its next statement).
    // Alive: it has just answered, so closing it cannot fail.
    void CursorClosed(TkvQuery *q, const QByteArray &Name, int Home, bool Alive = false);
    void EndReadingIfIdle();
    // Notes the end of a transaction block: the cursors that lived in it end.
    void NoteBlockState();
    // Runs a statement of the layer's own (a savepoint, CLOSE, BEGIN, COMMIT) and waits for it
    // without the wait callback, so Escape cannot stop it; raises its error.
    void RunOwn(const QByteArray &Sql);
    // The error of a failed result (or of the connection when res is null), every queued result
    // of the failed command read; notes a lost session. Takes ownership of res.
    EkvDBError TakeError(pg_result *res);
    // The answer sent ahead for Query, when its statement (Key) is still the one sent; null
    // otherwise. The answers sent before it are read and kept for their own queries.
    std::vector<pg_result *> TakeAhead(TkvQuery *Query, const QByteArray &Key);
    // Reads every answer still to come and forgets all answers sent ahead.
    void DropAhead();
    void SetStreamingQuery(TkvQuery *q);
    TkvQuery *StreamingQuery() const { return FStreaming; }
    // Waits until a result is ready (processing the wait callback); raises on a lost connection.
    void WaitForResult();
    // A statement waits for its answer. The wait callback lets events run; a statement started
    // from one of them (a timer, say) is refused, since it would take the waiting one's answer.
    bool Waiting() const { return FWaiting; }
    // Raises when a statement cannot start now (Waiting).
    void CheckNotWaiting() const;
    // Raises the error of a failed result, or a connection error when res is null; marks the
    // connection closed when the server has gone. Takes ownership of res.
    [[noreturn]] void RaiseError(pg_result *res);
    void CheckConnection();
    // Marks the session lost when libpq says it is gone, and then turns e into the error that
    // tells the loss (once per session, see KvLossText).
    void NoteLostIfGone(EkvDBError &e);
    void AddNotice(const QString &text);
    void NoteCatalogChange() { ++FCatalogGeneration; }
    // Counts a text about to be sent. Sql, when given, tells whether it takes the snapshot of the
    // transaction block it runs in (see BlockUnread); without it, it does.
    void NoteStatement(const QString &Sql = QString());

Q_SIGNALS:
    // The session was found ended: when it was lost, and again at each later try to use it.
    void connectionLost();
    void noticeReceived(const QString &text);
    void closed(); // an open session was ended with Close (or the object's destruction)

private:
    pg_conn *FConn = nullptr;
    bool FLost = false;
    quint64 FSession = 0;
    // Marks the session lost and turns e into the one message that says so.
    void noteLost(EkvDBError &e);
    // The error of a statement tried on the session after its loss was noted.
    EkvDBError lostError() const;
    QList<QPair<QString, QString>> FParams;
    QStringList FNotices;
    bool FAutoCommit = true;
    QPointer<TkvQuery> FStreaming;
    // Statements sent ahead, in the order sent; the first FAheadRead of them have been read.
    struct TAhead {
        QPointer<TkvQuery> Query;
        QByteArray Key;
        std::vector<pg_result *> Results;
        bool Taken = false;
    };
    std::vector<TAhead> FAhead;
    size_t FAheadRead = 0;
    std::vector<pg_result *> readAhead();
    void forgetAhead(); // without reading: the session is ending or broken
    std::function<bool()> FWaitCallback;
    std::function<bool(qint64, bool)> FReadCallback;
    qint64 execText(const QString &sql, qint64 *RowsReturned, bool UserText);
    bool FWaiting = false;
    bool FReading = false; // the reading transaction is open
    std::vector<QPointer<TkvQuery>> FCursors; // datasets reading from a cursor
    // Cursors to close before the next statement, with where they live.
    QList<QPair<QByteArray, int>> FCloseLater;
    quint64 FCursorSerial = 0;
    // Ends the cursors that live where Home says (-1: every one) with Reason.
    void endCursors(int Home, const QString &Reason);
    void closeOnServer(const QByteArray &Name, int Home, bool Alive = false);
    // Closes the cursors of the user's block on the server and ends their results (Reason).
    void endUserBlockCursors(const QString &Reason);
    bool readingCursorsLeft() const;
    void closeLater();
    quint64 FCatalogGeneration = 0;
    quint64 FStatementCount = 0;
    // A statement that takes a snapshot ran in the block open now (or, with none open, since the
    // last block began): BlockUnread is false.
    bool FBlockRead = false;
};

// ---------------------------------------------------------------------------------------------
// Parameters and fields

struct TkvParam {
    QString name;
    QVariant value;   // null QVariant: SQL NULL
    unsigned typeOid = 0; // 0: the server infers the type
    bool isNull() const { return value.isNull() || !value.isValid(); }
};

struct TkvField {
    QString name;
    unsigned typeOid = 0;
    int typeMod = -1;
    int size = 0;          // declared length for character types, else the binary size (or 0)
    bool readOnly = true;  // not a plain column of the table being edited
    unsigned tableOid = 0; // source table (0 for an expression)
    int tableColumn = 0;   // attnum in that table (0 for an expression)
    int index = 0;
    bool isKey = false;    // part of the key that row changes use
    bool isLarge() const;  // bytea, text, json, xml: read and written as streams
    bool isBinary() const; // bytea
};

using TkvBookmark = quint64; // 0 is "no bookmark"

enum TkvDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// ---------------------------------------------------------------------------------------------
// Query and dataset

class TkvQuery : public QObject {
    Q_OBJECT
public:
    explicit TkvQuery(QObject *parent = nullptr);
    ~TkvQuery() override;

    void SetConnection(TkvConnection *c);
    TkvConnection *Connection() const { return FConnection; }

    // SQL text, sent to the server unchanged apart from ":NAME" markers becoming "$n".
    void SetSQL(const QString &sql);
    QString SQL() const { return FSQL; }

    // Parameter creation from the text. Off: ":" is just text and no parameters exist.
    void SetParamCreate(bool on);
    bool ParamCreate() const { return FParamCreate; }
    // The statement is a text the user wrote (or one that names every schema itself and must see
    // the session as the user left it): it runs under the session's search path as it stands,
    // the program's path is not set for it (see KvSetProgramPathHooks). Off by default.
    void SetUserText(bool on) { FUserText = on; }
    bool UserText() const { return FUserText; }
    QList<TkvParam> &Params() { return FParams; }
    int ParamCount() const { return FParams.size(); }
    TkvParam &Param(int i) { return FParams[i]; }
    TkvParam *FindParam(const QString &name);
    TkvParam &ParamByName(const QString &name); // raises EkvDBError when missing
    void ClearParams() { FParams.clear(); }

    TkvStatementKind StatementKind() const { return ClassifyStatement(FSQL); }
    void Prepare() {} // statements are prepared when they run; kept for the callers' order of calls

    // Read-only switch: no row changes through this dataset.
    void SetReadOnly(bool on) { FReadOnly = on; }
    bool ReadOnly() const { return FReadOnly; }

    // Rows fetched per step when the dataset needs more; -1 fetches everything on Open.
    void SetFetchSize(int n) { FFetchSize = n; }
    int FetchSize() const { return FFetchSize; }
    // Keeps the memory of the rows from one Open to the next instead of giving it back at Close:
    // for a dataset opened again and again for the next batch of the same rows, which then writes
    // into memory already mapped rather than into fresh pages. Given back at destruction or when
    // this is turned off.
    void SetKeepRowMemory(bool on);

    // Read on demand: a query that a cursor can hand out (IsCursorQuery) is read from a cursor
    // on the server, FetchSize rows at Open and then as far as the dataset is asked; between two
    // reads the connection is free for any other statement, which reads none of the rest (see
    // TkvConnection::InReading for what a transaction's end does to it). Off (the default): the
    // rows stream in on the connection, and any other statement first reads them all.
    void SetReadOnDemand(bool on) { FReadOnDemand = on; }
    bool ReadOnDemand() const { return FReadOnDemand; }
    // Whether the rows are read from a cursor now.
    bool ReadsFromCursor() const { return !FCursor.isEmpty(); }
    // Internal to the layer: the cursor's name on the server (empty: none).
    QByteArray CursorName() const { return FCursor; }

    // Runs the statement and makes its rows the dataset. The first FetchSize rows are read;
    // the rest come as navigation reaches them (or with FetchAll).
    void Open();
    // Runs a statement that returns no rows (or whose rows are not wanted).
    void ExecSQL();
    void Close();
    bool Active() const { return FState != dsInactive; }
    qint64 RowsAffected() const { return FRowsAffected; }
    QString CommandStatus() const { return FCommandStatus; } // "INSERT 0 1", "SELECT 3", ...

    // Fetching.
    bool FetchNext(int count = -1); // false when no more rows came
    // Reads the rest of the rows. A dataset reading from a cursor reads them in blocks and asks
    // the connection's read callback between two of them, which may stop it; a stop that the
    // wait callback asks for while a block is on its way takes effect after that block (only a
    // block that keeps the server silent for a second more is cancelled, which ends the rows).
    // Returns whether every row is in (false: stopped, more can be read).
    bool FetchAll();
    bool AllFetched() const { return FAllFetched; }
    // Whether reading the rows broke off (the session was lost, the transaction that held the
    // cursor ended, the server failed or Escape stopped a read): the rows held are not all, and
    // the rest cannot be read. CutShortReason says why.
    bool CutShort() const { return FCutShort; }
    QString CutShortReason() const { return FCutShortReason; }
    // Text is called when the server fails the rows read after the first ones (the grid scrolled
    // on, every row asked for), before that failure is raised and becomes CutShortReason: it may
    // put the failure in words its reader understands (the row and column that hold the fault)
    // and may run statements of its own; what it raises is dropped. An empty Text forgets it.
    void SetReadFailureText(std::function<void(EkvDBError &)> Text) { FReadFailureText = std::move(Text); }

    // Fields of the current row.
    const std::vector<TkvField> &Fields() const { return FFields; }
    int FieldCount() const { return int(FFields.size()); }
    int FieldIndex(const QString &name) const; // -1 when missing (case-insensitive fallback)
    const TkvField &FieldByName(const QString &name) const; // raises when missing
    bool IsNull(int field) const;
    QVariant Value(int field) const;    // typed: int, double, bool, QString, QByteArray (bytea)
    QString AsString(int field) const;  // text as the server sent it ("" for NULL)
    QByteArray AsBytes(int field) const; // raw bytes (bytea decoded)
    // The current row's text of a field as read from the server (UTF-8), without a copy: for
    // readers of large read-only results. Valid until the query is closed; NULL reads as empty,
    // and pending edits of the row are not seen.
    QByteArrayView TextBytes(int field) const;
    QVariant Value(const QString &name) const { return Value(FieldByName(name).index); }
    QString AsString(const QString &name) const { return AsString(FieldByName(name).index); }
    void SetValue(int field, const QVariant &v); // in dsEdit or dsInsert
    void SetValue(const QString &name, const QVariant &v) { SetValue(FieldByName(name).index, v); }
    bool FieldModified(int field) const;
    // Takes back the change of one field of the row being edited or inserted (dsEdit or dsInsert):
    // the field has no change again, so the row's write leaves it out (a new row's column gets its
    // default). An editor that is cancelled puts a field back this way.
    void RevertField(int field);
    void RevertField(const QString &name) { RevertField(FieldByName(name).index); }

    // Large values as streams. Read: the value as a read-only device. Write: a device whose
    // content becomes the field's value when it is closed (dsEdit or dsInsert).
    std::unique_ptr<QIODevice> CreateBlobStream(int field, QIODevice::OpenMode mode);

    // Navigation over the cached rows (fetching more as needed).
    int RecordCount() const { return int(FRows.size()); } // rows fetched so far
    int RecNo() const { return FCur + 1; }                // 1-based, 0 when empty
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FRows.empty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    void SetRecNo(int recNo);
    // Finds the first row whose fields equal the values (text comparison; options:
    // case-insensitive and partial key match). Moves there and returns true when found.
    bool Locate(const QStringList &fields, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);

    // Random access to any fetched row without moving the current one (views read rows this
    // way). Row indexes are 0-based positions among the rows fetched so far; the row being edited
    // or inserted shows its pending values. Out-of-range rows read as NULL.
    bool RowIsNull(int row, int field) const;
    QString RowAsString(int row, int field) const;
    // A fetched row's text of a field as read from the server (UTF-8), without a copy, for
    // readers of many rows; valid until the query is closed or fetches again. Empty for NULL and
    // out-of-range rows; the row being edited or inserted is read with RowAsString instead.
    QByteArrayView RowTextBytes(int row, int field) const;
    TkvBookmark RowBookmark(int row) const;   // 0 outside the fetched rows
    int RowOfBookmark(TkvBookmark b) const;   // -1 when the row is gone
    int EditRow() const { return FEditRow; }  // row being edited or inserted, -1 in browse state
    bool Modified() const;                    // the row being edited or inserted has a changed field

    TkvBookmark GetBookmark() const;
    bool BookmarkValid(TkvBookmark b) const;
    void GotoBookmark(TkvBookmark b); // raises when the row is gone
    int CompareBookmarks(TkvBookmark a, TkvBookmark b) const;

    // Row editing, keyed on the table's primary key (or another unique key on not-null columns).
    TkvDataSetState State() const { return FState; }
    bool CanModify() const;            // false for read-only switch or an unkeyed result
    QString ReadOnlyReason() const;    // why CanModify is false, for the user
    QString UpdateTable() const { return FUpdTable; } // qualified name of the edited table
    void Edit();
    void Insert(); // new row before the current one
    void Append(); // new row at the end
    void Delete();
    void Post();
    void Cancel();

    // Suspends and resumes the notifications to the attached views.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Internal to the layer: reads one more streamed result from the connection.
    bool ReadStreamedRow();
    void DrainStream();
    // Internal to the layer: the cursor the rows came from is gone (Reason: why); the rows read
    // stay, no more come.
    void CursorEnded(const QString &Reason);
    // Internal to the layer: where the cursor lives: in the user's transaction block, in the
    // reading transaction, or kept by the server since the reading transaction's commit.
    enum TCursorHome { chUserBlock, chReading, chKept };
    TCursorHome CursorHome() const { return FCursorHome; }
    void SetCursorHome(TCursorHome Home) { FCursorHome = Home; }
    // Internal to the layer: the statement as it goes to the server (text with $n markers, the
    // parameters' values) and a key that tells whether it is the same statement as another.
    void BuildStatement(QByteArray &Sql, KvParamBlock &Params) const;

Q_SIGNALS:
    void dataSetChanged();  // opened, closed, refetched: views reset
    void rowsFetched(int first, int count);
    void recordChanged(int row); // one row's values changed (post, cancel)
    void rowInserted(int row);
    void rowDeleted(int row);
    void stateChanged();
    void scrolled(); // the current row moved
    void cutShort(); // reading broke off (CutShort)

private:
    // A fetched row: its values back to back in the row arena. The blob starts with
    // FieldCount()+1 offsets (quint32, high bit set for NULL), the last one the end of the data.
    struct Row {
        TkvBookmark id = 0;
        const char *blob = nullptr;
    };
    struct Pending {              // values of the row being edited or inserted
        std::vector<QVariant> values;
        std::vector<bool> modified;
    };

    char *allocBlob(size_t size);
    const char *storeRow(const std::vector<QByteArray> &values, const std::vector<bool> &nulls);
    bool cellNull(const Row &r, int field) const;
    QByteArrayView cellView(const Row &r, int field) const;
    QByteArray cellBytes(const Row &r, int field) const; // raw text as received
    int rowIndexOf(TkvBookmark b) const;

    void ensureConnected() const;
    void checkActive() const;
    void checkBrowseRow() const;
    void runStatement(bool wantRows);
    pg_result *prepareStatement(const QByteArray &Sql, KvParamBlock &Params);
    bool openCursor(const QByteArray &Sql, KvParamBlock &Params);
    int fetchBlock(int count);
    bool fetchRows(int count);
    void closeCursor(bool Alive = false); // Alive: the cursor has just answered
    void noteCutShort(const QString &Reason);
    void explainReadFailure(EkvDBError &e) const;
    void openFromResults(std::vector<pg_result *> &results);
    void readFieldsFrom(pg_result *res);
    void appendRow(pg_result *res, int row);
    void detectKey();
    void ensureKeyKnown();
    bool ensureRow(int index);
    void setCurrent(int index);
    QVariant convert(int field, const char *data, int len) const;
    QVariant pendingOrStored(int field) const;
    void applyReturnedRow(pg_result *res, Row &row);
    // The WHERE condition that finds row on the server (its key, or all its values), its values
    // appended to values and types.
    QString rowCondition(const Row &row, std::vector<QVariant> &values, std::vector<unsigned> &types) const;
    pg_result *runRowChange(const QString &sql, const std::vector<QVariant> &values,
                            const std::vector<unsigned> &types);
    void notify(std::function<void()> f);
    void resetData();

    QPointer<TkvConnection> FConnection;
    QString FSQL;
    bool FParamCreate = true;
    bool FUserText = false;
    QList<TkvParam> FParams;
    bool FReadOnly = false;
    int FFetchSize = 50;
    qint64 FRowsAffected = -1;
    QString FCommandStatus;

    std::vector<TkvField> FFields;
    // The list of rows of a large result is large itself: its memory comes like the arena's.
    template <typename T>
    struct LargeAllocator {
        using value_type = T;
        LargeAllocator() = default;
        template <typename U>
        LargeAllocator(const LargeAllocator<U> &) {}
        T *allocate(size_t n) { return static_cast<T *>(AllocLarge(n * sizeof(T))); }
        void deallocate(T *p, size_t) { FreeLarge(p); }
        friend bool operator==(const LargeAllocator &, const LargeAllocator &) { return true; }
    };
    static void *AllocLarge(size_t size); // raises std::bad_alloc
    static void FreeLarge(void *p);
    std::vector<Row, LargeAllocator<Row>> FRows;
    struct ChunkFree {
        void operator()(char *p) const;
    };
    struct Chunk {
        std::unique_ptr<char, ChunkFree> memory;
        size_t size = 0;
    };
    std::vector<Chunk> FChunks; // the row arena, chunks growing in size
    size_t FChunksUsed = 0;     // the chunks holding rows; any after them are kept for use again
    bool FKeepRowMemory = false;
    char *FChunkPtr = nullptr;
    size_t FChunkLeft = 0;
    size_t FChunkSize = 0; // the size the next chunk grows from
    bool FIdsSorted = true; // row ids ascend with position until a row is inserted mid-way
    TkvBookmark FNextId = 1;
    int FCur = -1;
    bool FEof = true, FBof = true;
    bool FAllFetched = true;
    bool FCutShort = false;
    QString FCutShortReason;
    std::function<void(EkvDBError &)> FReadFailureText;
    bool FStreaming = false;
    bool FReadOnDemand = false;
    QByteArray FCursor;            // the cursor the rows are read from (empty: none)
    TCursorHome FCursorHome = chUserBlock;
    bool FReadingAll = false;      // FetchAll is at work (the read callback may let events run)
    TkvDataSetState FState = dsInactive;
    Pending FPending;
    int FEditRow = -1;        // row being edited, or the position of the row being inserted
    std::vector<QString> FAttNames; // per field: the table's column name (empty: not a column)
    bool FKeyChecked = false;

    unsigned FUpdTableOid = 0;
    QString FUpdTable;
    QString FNoKeyReason;
    // A table without a usable key: a row is found by the values of all its columns, one row of
    // the rows that hold them (the same values make them alike in all but their place).
    bool FMatchRow = false;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
};
