// Date and time values between the server's text (the ISO date style) and the user's formats
// (the options DateFormat and TimeFormat): the text the data grids show and offer for editing,
// the server's text read back from what the user typed, and the width a column of such values needs.
#pragma once

#include <QString>

// The type oids of the values these routines handle.
constexpr unsigned KvOidDate = 1082, KvOidTime = 1083, KvOidTimestamp = 1114, KvOidTimestampTz = 1184,
                   KvOidTimeTz = 1266;

// Whether the type is a date, a time (with or without zone) or a time stamp (with or without zone).
bool KvIsDateTimeType(unsigned TypeOid);
// Whether values of the type carry a date, a time of day, a zone.
bool KvDateTimeHasDate(unsigned TypeOid);
bool KvDateTimeHasTime(unsigned TypeOid);
bool KvDateTimeHasZone(unsigned TypeOid);

// A date, time or time stamp in its parts, as the server writes it in the ISO date style.
struct TKvDateTimeParts {
    int Year = 0; // as written, counted from 1; Bc marks the years before Christ
    int Month = 0, Day = 0;
    bool Bc = false;
    int Hour = 0, Minute = 0, Second = 0;
    QString Fraction; // the digits after the decimal point as written ("25" for .25), empty for none
    QString Zone;     // the offset as written ("+09", "-03:30", "+05:53:28"), empty for none
};

// Reads the server's text of a value of the type; false for a text the ISO date style does not
// give (infinity, another date style of the session, a text of another type).
bool KvReadServerDateTime(const QString &Text, unsigned TypeOid, TKvDateTimeParts &Parts);
// The server's text of the parts for a value of the type: what the server reads back as the same value.
QString KvServerDateTimeText(const TKvDateTimeParts &Parts, unsigned TypeOid);

// The text of a value in the user's formats: dates by DateFormat, times by TimeFormat, time stamps
// by both with a blank between. What the formats cannot hold follows where it belongs: the
// fraction of a second after the seconds (with the seconds, when the format shows none), the zone
// after the time, " BC" at the end. Whole: the text offered for editing, which holds the whole
// value (also the seconds and the full year that the formats leave out). A text that is not the
// server's ISO text of the type (infinity, another date style) comes back unchanged.
QString KvDateTimeDisplayText(const QString &ServerText, unsigned TypeOid, const QString &DateFormat,
                              const QString &TimeFormat, bool Whole = false);
// What the user typed for a value of the type, read with the user's formats (a date alone for a
// time stamp, a date with a time of day for a date, the time dropped; separators "/", "-" and
// "." stand for one another; one digit for a two-digit field): the server's text of the value,
// or an empty string when the text does not follow the formats (it then goes to the server as
// typed, which reads the ISO style among others).
// A year of two digits takes the century of Current, the server's text of the value typed over,
// when there is one (what the cell showed keeps its century), and else the year of that ending
// within fifty years of this one; a year before Christ typed over one takes its century too, and
// else is the year written.
QString KvDateTimeFromDisplayText(const QString &Text, unsigned TypeOid, const QString &DateFormat,
                                  const QString &TimeFormat, const QString &Current = QString());
// Whether a text for a value with a date, one KvDateTimeFromDisplayText did not read, begins
// with a date in a day-first date format: the server would read that date month-first, so such a
// text must not go to it as typed. A text in another shape (the ISO style) is not one.
bool KvDateTimeDayFirstUnread(const QString &Text, unsigned TypeOid, const QString &DateFormat);
// Whether a text holds an AM/PM mark right against a zone ("11:55PM-03:30"): the server reads
// such a mark and zone as one zone of the opposite sign and drops the mark, so a text of this
// shape that the formats do not read must not go to it as typed.
bool KvDateTimeMarkAgainstZone(const QString &Text);
// The number of characters (full-width ones counting two) a column of the type needs to show its
// values in the user's formats: the fraction of the type's precision (six digits when the type
// declares none), a zone with minutes ("+05:30") and the era included.
int KvDateTimeDisplayWidth(unsigned TypeOid, int TypeMod, const QString &DateFormat, const QString &TimeFormat);
// The format in Qt's own notation, as a date picker takes it: the AM/PM mark as other programs
// write it ("AM/PM", "am/pm") becomes "AP" ("ap").
QString KvQtDateTimeFormat(const QString &Format);
