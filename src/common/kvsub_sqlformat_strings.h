// How the server reads the string constants of a script whose statements it runs one after the
// other: in '...' a backslash escapes the next character while standard_conforming_strings is
// off, and stands for itself while it is on. The SQL formatter asks it before each constant, so
// that it never cuts or changes what the server reads as the inside of a constant.
//
// The script's own statements tell the setting: SET (SESSION or LOCAL) of it, RESET, SET ... TO
// DEFAULT and DISCARD ALL; and the transaction statements after which the server forgets a SET:
// SET LOCAL lasts to the end of its transaction and does nothing outside one, ROLLBACK undoes the
// SETs of the transaction, ROLLBACK TO SAVEPOINT those made after the savepoint, a failed
// statement those of the transaction (or of the savepoint it failed in), and a COMMIT of a failed
// transaction is a ROLLBACK. Where the text cannot tell (whether a statement failed, whether the
// session was inside a transaction block when the script began), every state the server can be
// in is followed; when they disagree the reading is "either", and the formatter leaves what the
// server could read both ways as it stands. The session starts with the setting on.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class TkvStringReading {
public:
    enum TReading { rdStandard, rdEscapes, rdEither };

    TkvStringReading();

    // The reading of the statement now being read (the statements before it have ended).
    TReading Reading() const { return FReading; }

    // The tokens of the statement being read, in order: a word, the content of a quoted string or
    // name (its quotes undone), a "-" before the next token. InBody: the token stands inside the
    // body of a routine being defined, whose statements are not the session's own.
    void Word(QStringView Text, bool InBody);
    void Quoted(QStringView Content, bool InBody);
    void Minus();
    // A stretch that cannot be read (a dollar-quoted body, text the server could read two ways).
    // MayEndStatements: statements may end inside it, so nothing more can be known of them.
    void Unreadable(bool MayEndStatements);
    // The ";" that ends the statement: its effect is taken.
    void EndStatement();

private:
    struct TToken {
        QString Text; // a word as written, a content with its quotes undone
        bool Quoted = false;
        bool Minus = false; // a "-" stood before it
    };
    struct TSavepoint {
        QString Name;
        qint8 Cur = 1, Kept = 1;
        bool operator==(const TSavepoint &) const = default;
    };
    // One state the server can be in.
    struct TWorld {
        enum TBlock : qint8 { Idle, InBlock, Failed };
        TBlock Block = Idle;
        qint8 Cur = 1;    // the setting now: 1 on, 0 off
        qint8 Kept = 1;   // what a COMMIT of the block keeps (the last SET SESSION in it)
        qint8 Before = 1; // what the end of the block without a commit gives back
        bool Outer = false; // savepoints of the block made before the script may exist
        QList<TSavepoint> Savepoints;
        bool operator==(const TWorld &) const = default;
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
        kDiscardAll,
        kOther,      // any other statement: it may fail
        kOtherSetting // another statement naming the setting (set_config, ALTER SYSTEM ...)
    };
    struct TStatement {
        TKind Kind = kNone;
        qint8 Value = 1;
        bool Chain = false;
        QString Name;
    };

    void token(QStringView Text, bool Quoted, bool InBody);
    TStatement classify() const;
    static QList<TWorld> apply(const TWorld &World, const TStatement &Statement);
    static TWorld failed(TWorld World);
    void update();

    QList<TToken> FTokens;
    bool FInBody = false;      // the statement's first token stood in a routine's body
    bool FNamesSetting = false; // a token names standard_conforming_strings
    bool FUnreadable = false;  // a stretch of the statement could not be read
    bool FMinus = false;       // a "-" waits for the next token
    bool FLost = false;        // the statements can no longer be followed
    QList<TWorld> FWorlds;
    TReading FReading = rdStandard;
};
