// What the comment check reads in a program's DDL, without a display: which lines hold a comment
// (a "--" or "/*" ... "*/" outside quoted texts and names, or a line inside a block comment), the
// comment parts of a line for colouring, and the tab expansion by display width.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The scanner's state between characters and lines.
enum TkvCommentState : int {
    csNormal = 0,
    csBlock = 1,  // inside /* ... */
    csLine = 2,   // after "--" up to the end of the line
    csString = 3, // inside '...'
    csQuoted = 4  // inside "..."
};

// Advances State over Line; true when a comment token ("--", "/*", "*/") was met outside quotes
// or the line ends inside a block comment. A line comment left from the line before is ended
// first.
bool KvIsCommentLine(const QString &Line, int &State);

// One listed line of a program: its number (1-based), text and the state it started in.
struct TkvCommentLine {
    int Line = 0;
    QString Text;
    int StartState = csNormal;
};
// The comment lines of one program's DDL lines. The scanner starts afresh for every program, so
// a block comment a program leaves open ends with it.
QList<TkvCommentLine> KvCommentLines(const QStringList &Lines);

// Width of a character in half-width columns: 2 for East Asian wide and full-width characters,
// 1 for any other.
int KvCharDisplayWidth(char32_t Char);
// The blanks a tab stands for after TextBefore with tab stops every TabWidth columns: the text's
// width n (wide characters counting 2, a tab advancing to the next stop) gives TabWidth - n mod
// TabWidth.
int KvTabSpaces(const QString &TextBefore, int TabWidth);

// A run of a line as it is drawn: tabs expanded to blanks, Comment for the parts in green.
struct TkvCommentSpan {
    QString Text;
    bool Comment = false;
    bool operator==(const TkvCommentSpan &o) const { return Text == o.Text && Comment == o.Comment; }
};
// The line in runs: green from "--" to the end, from "/*" through "*/" (from the start when the
// line starts inside a block comment), quoted texts and names never starting a comment; a
// carriage return or line feed ends the line.
QList<TkvCommentSpan> KvCommentSpans(const QString &Line, int StartState, int TabWidth);
