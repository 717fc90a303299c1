// How the server reads the string constants of a script whose statements it runs one after the
// other: in '...' a backslash escapes the next character while standard_conforming_strings is
// off, and stands for itself while it is on. The SQL formatter asks it before each constant, so
// that it never cuts or changes what the server reads as the inside of a constant.
//
// The script's own statements tell the setting: SET (SESSION or LOCAL) of it, with its value read
// as the server reads it (a word, a number, a quoted name, a string constant of any kind with its
// continuations); and the transaction statements after which the server forgets a SET: SET LOCAL
// lasts to the end of its transaction and does nothing outside one, ROLLBACK undoes the SETs of
// the transaction, ROLLBACK TO SAVEPOINT those made after the savepoint (names compared as the
// server keeps them), a failed statement those of the transaction (or of the savepoint it failed
// in), a COMMIT of a failed transaction is a ROLLBACK, and PREPARE TRANSACTION ends the
// transaction as a COMMIT or, where the server refuses it, as a ROLLBACK. RESET, SET ... TO
// DEFAULT and DISCARD ALL return to the session's default, which the text does not tell.
// A statement that may change the setting in a way the text does not show (set_config, an UPDATE
// of pg_settings, a DO block, a call of a routine the script created) leaves it unknown.
// Where the text cannot tell (whether a statement failed, whether the session was inside a
// transaction block when the script began), every state the server can be in is followed; when
// they disagree the reading is "either", and the formatter leaves what the server could read both
// ways as it stands. The session starts with the setting on.
//
// Scripts meant for psql: a group of statements psql sends as one (joined by \;) is read by the
// server as the setting stood before the group; a statement psql throws away (\r, \gdesc) is not
// run; the statements of an \if branch may run or not; after \connect the setting is the new
// session's; after \gexec, \i, a psql variable standing for a statement's kind, name or value,
// or a change of AUTOCOMMIT or ON_ERROR_ROLLBACK the text no longer tells it.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

class TkvStringReading {
public:
    enum TReading { rdStandard, rdEscapes, rdEither };

    TkvStringReading();

    // The reading of the statement now being read (the statements before it have ended).
    TReading Reading() const { return FReading; }

    // The tokens of the statement being read, in order. InBody: the token stands inside the body
    // of a routine being defined, whose statements are not the session's own.
    // A word as written.
    void Word(QStringView Text, bool InBody);
    // A string constant as written, its prefix (E, U&, N, B, X) included; Continues: it is the
    // continuation of the constant before it (only whitespace with a line break between them).
    void Constant(QStringView Text, bool Continues, bool InBody);
    // A quoted name as written, its prefix U& included.
    void Name(QStringView Text, bool InBody);
    // A character that stands alone: ( ) , = and the other delimiters of the text.
    void Punct(QChar Char, bool InBody);
    // A "-" before the next token.
    void Minus();
    // A stretch that cannot be read (a dollar-quoted body, text the server could read two ways).
    // MayEndStatements: statements may end inside it, so nothing more can be known of them.
    void Unreadable(bool MayEndStatements);
    // The ";" that ends the statement: its effect is taken. Grouped: psql sends it together with
    // the statements after it up to the next plain end (they were joined by \;): the server reads
    // the whole group as the setting stood before it, and a failure in it undoes the group.
    void EndStatement(bool Grouped = false);
    // The statement read so far is not run (psql's \r, \gdesc), nor the group it belongs to.
    // Described: psql keeps it as the statement it sent last (\gdesc).
    void Discard(bool Described);
    // psql sends the statement it sent last again (\g with no statement).
    void Repeat();
    // psql's \connect: a new session, whose setting is what its database and role give it (or,
    // where the connection fails in an interactive psql, the session before it).
    void NewSession();
    // Statements the text does not show may have run (psql's \gexec, \i): the server may be in
    // any state.
    void Forget();
    // psql no longer runs the statements one by one as written (AUTOCOMMIT, ON_ERROR_ROLLBACK):
    // nothing more can be known.
    void Lose();
    // The next statement psql sends may fail whatever it says: psql may send it joined to text
    // before it (the rows of a COPY the server refused, read as SQL).
    void MayFail();
    // psql's conditional blocks: the statements of a branch may run or not.
    enum TBranch { brIf, brElif, brElse, brEndif };
    void Branch(TBranch Kind);
    // A psql variable stands in the statement (:name, :'name', :"name"): psql puts its value there.
    void Variable();

private:
    enum TTokenKind : qint8 { tkWord, tkConstant, tkName, tkPunct };
    struct TToken {
        TTokenKind Kind = tkWord;
        QString Text; // as written (a constant with its continuations and UESCAPE clause)
        bool Minus = false; // a "-" stood before it
        bool Noted = false; // its names were looked at
    };
    // The savepoints of a block, innermost first: a stack shared by the states that have the same
    // savepoints below their own, so that making one costs the same however many stand below it.
    struct TSavepoint;
    using TSavepoints = std::shared_ptr<const TSavepoint>;
    struct TSavepoint {
        QString Name;
        qint8 Cur = 1, Kept = 1;
        // Mutable only for the destructor, which frees a long stack one by one instead of in
        // a recursion as deep as the stack.
        mutable TSavepoints Below;
        ~TSavepoint();
    };
    static bool sameSavepoints(const TSavepoints &A, const TSavepoints &B);
    // One state the server can be in.
    struct TWorld {
        enum TBlock : qint8 { Idle, InBlock, Failed };
        TBlock Block = Idle;
        qint8 Cur = 1;    // the setting now: 1 on, 0 off
        qint8 Kept = 1;   // what a COMMIT of the block keeps (the last SET SESSION in it)
        qint8 Before = 1; // what the end of the block without a commit gives back
        qint8 Default = -1; // what RESET returns to: -1 unknown
        bool Outer = false; // savepoints of the block made before the script may exist
        TSavepoints Savepoints; // null: none
        bool operator==(const TWorld &o) const
        {
            return Block == o.Block && Cur == o.Cur && Kept == o.Kept && Before == o.Before && Default == o.Default &&
                   Outer == o.Outer && sameSavepoints(Savepoints, o.Savepoints);
        }
    };
    enum TKind {
        kNone,
        kSet,
        kSetLocal,
        kBegin,
        kCommit,
        kRollback,
        kRollbackTo,
        kSavepoint,
        kRelease,
        kPrepare,
        kDiscardAll,
        kOther,      // any other statement: it may fail
        kOtherSetting, // another statement naming the setting (set_config, ALTER SYSTEM ...)
        kUnknown     // a statement whose kind the text does not show: anything may follow it
    };
    // The value a SET gives: 0 off, 1 on, or one of these.
    enum TValue : qint8 { vRefused = -1, vDefault = 2, vCurrent = 3 };
    struct TStatement {
        TKind Kind = kNone;
        qint8 ValueOn = 1, ValueOff = 1; // the value as read with the setting on and off
        bool Chain = false;
        bool Hooks = false; // it may leave something behind that changes the setting when run
        QString Name;
    };

    void token(TTokenKind Kind, QStringView Text, bool InBody);
    TStatement classify() const;
    void valueOf(const TToken &Token, TStatement &Statement) const;
    void noteNames(TToken &Token);
    static QList<TWorld> apply(const TWorld &World, const TStatement &Statement);
    static QList<TWorld> withValue(TWorld World, qint8 Value, bool Local);
    static TWorld failed(TWorld World);
    static QList<TWorld> anyWorld();
    static void unite(QList<TWorld> &Into, const QList<TWorld> &Worlds);
    void update();

    QList<TToken> FTokens;
    bool FInBody = false;      // the statement's first token stood in a routine's body
    bool FNamesSetting = false; // a token names standard_conforming_strings
    bool FMayChange = false;   // a token names set_config or pg_settings
    bool FEscapeClause = false; // UESCAPE stood after the last constant or name
    bool FHooked = false;      // the script made something that may change the setting when run
    bool FUnreadable = false;  // a stretch of the statement could not be read
    bool FMinus = false;       // a "-" waits for the next token
    bool FLost = false;        // the statements can no longer be followed
    bool FMayFail = false;     // the next statement may fail whatever it says
    bool FVariable = false;    // a psql variable stands in the statement
    bool FVariableFirst = false; // ... as its first token
    TStatement FLast;          // the statement sent last (kUnknown for a group)
    QList<TWorld> FWorlds;
    // A group of statements joined by \;: the states before it, and every state after one of its
    // statements (a failure later in the group goes back to one of them).
    bool FInGroup = false;
    QList<TWorld> FGroupStart, FGroupEnds;
    // The conditional blocks open: the states at the \if, and those after the branches read; Seen:
    // those and the Seen of the block it stands in, every state a statement of the branch being
    // read may run after (kept with each block, so that deep nesting costs no more per line).
    struct TBranchFrame {
        QList<TWorld> Entry, Ends, Seen;
        bool Else = false;
    };
    std::vector<TBranchFrame> FBranches;
    TReading FReading = rdStandard;
};
