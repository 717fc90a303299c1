// SQL formatter: lays SQL text out in the program's house layout (clause keywords in a six-
// character keyword column, one list item or condition per line, keyword and identifier case,
// indented procedural blocks). One pass over the characters; text it does not understand is
// copied with single blanks and its own line breaks. Quoted texts, quoted identifiers,
// dollar-quoted bodies and comments are copied unchanged, and so are psql's meta-commands and
// the rows of COPY ... FROM STDIN, and text the server may read in two ways.
#pragma once

#include "kvformatoption.h"

#include <QString>

// Formats SQL by Option (callers pass the program's settings record FormatOption) into Result.
// Never fails; an empty text gives an empty result. Lines are broken with LF.
void FormatSQL(const QString &SQL, QString &Result, const TFormatOption &Option);

// Whether Word is one of the built-in reserved words (compared without regard to case).
bool IsDefaultReserveWord(QStringView Word);
