// String constants of SQL text read to their values as the server reads them: '...' (with
// backslash escapes while standard_conforming_strings is off), E'...', U&'...' with an optional
// UESCAPE clause, $tag$...$tag$, and a constant continued by the next ones across line breaks.
// The extent of a constant is found by the formatter's own reading of quotes, comments and
// continuations (kvsub_sqlformat.cpp); the values of the bodies are worked out here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

// A string constant of SQL text.
struct TkvSqlConstant {
    qsizetype Start = -1; // its first character (a prefix E or U& included); -1: none stands there
    qsizetype End = -1;   // one past its end: its continuations and UESCAPE clause included
    QString Value;        // what the server reads it as
    QString Error;        // not empty: the server refuses it, or it cannot be read here
};

// Reads the string constant at Pos of SQL, after blanks and comments. StandardConformingStrings
// is the session's setting.
TkvSqlConstant KvReadStringConstant(const QString &SQL, qsizetype Pos, bool StandardConformingStrings);

// The first position at or after Pos of SQL that is neither whitespace nor in a comment.
qsizetype KvSqlSkipSpace(const QString &SQL, qsizetype Pos);

// Where Word (letters, compared without regard to case) stands in SQL as a word of its own,
// outside comments, quoted identifiers and string constants.
QList<qsizetype> KvSqlWordPositions(const QString &SQL, QStringView Word, bool StandardConformingStrings);

// Where the parts of the string constant at Pos of SQL stand, by the formatter's reading.
struct TkvSqlConstantPieces {
    enum TKind { None, Plain, Backslash, Unicode, Dollar } Kind = None;
    qsizetype Start = -1, End = -1;
    bool Closed = false;                       // its last quote or tag stands before the text's end
    QList<QPair<qsizetype, qsizetype>> Bodies; // the texts between the quotes: start, length
    qsizetype EscapeAt = -1;                   // U&: after the word UESCAPE that follows it
};
TkvSqlConstantPieces KvSqlConstantPieces(const QString &SQL, qsizetype Pos, bool StandardConformingStrings);

// The bodies of the constants, as written between their quotes (a quote doubled inside).
// A body with backslash escapes (E'...'): its bytes in UTF-8 are appended to Bytes.
bool KvUnescapeBackslashBody(QStringView Body, QByteArray &Bytes, QString &Error);
// A body of U&'...' (its continuations joined, doubled quotes made single) with the escape
// character Escape.
bool KvUnescapeUnicodeBody(QStringView Body, char16_t Escape, QString &Value, QString &Error);
// Whether Text (the value of UESCAPE's constant) may serve as the escape character.
bool KvIsUnicodeEscapeChar(const QString &Text);
// Bytes as text: false when they are not UTF-8 the server takes (a zero byte included).
bool KvConstantText(const QByteArray &Bytes, QString &Value, QString &Error);
