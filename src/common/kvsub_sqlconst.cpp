/*
 * Turns the quoted parts of one SQL string constant into its value, or into an error text.
 * KvReadStringConstant drives the rest: KvSqlConstantPieces gives the kind and the bodies, and the
 * kind picks the decoder. Backslash bodies are collected as UTF-8 bytes and become text in
 * KvConstantText only at the end, while U& bodies are decoded straight to text. Both decoders pass
 * their Unicode escapes through codePoint, which holds the first half of a surrogate pair in a
 * variable of the caller until the second half arrives. A failing step sets Error and returns
 * false.
 */
#include "kvsub_sqlconst.h"

#include <QStringDecoder>

namespace {

const char16_t *const MsgUnterminated = u"文字列定数が閉じていません。";
const char16_t *const MsgBadUnicodeEscape = u"Unicode エスケープが正しくありません。";
const char16_t *const MsgBadCodePoint = u"Unicode エスケープの値が正しくありません。";
const char16_t *const MsgBadPair = u"Unicode のサロゲートペアが正しくありません。";
const char16_t *const MsgBadBytes = u"文字列定数の値が UTF-8 として正しくありません。";
const char16_t *const MsgZero = u"文字列定数に値 0 の文字は書けません。";
const char16_t *const MsgEscapeChar = u"UESCAPE の文字として使えない文字です。";
const char16_t *const MsgEscapeConstant = u"UESCAPE の後には単純な文字列定数が必要です。";
const char16_t *const MsgUnicodeNotConforming =
    u"standard_conforming_strings が off の間は U& の文字列定数は使えません。";

// Returns false in every case, so that a caller can set the error and leave in one statement.
bool fail(QString &Error, const char16_t *Text)
{
    Error = QString::fromUtf16(Text);
    return false;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The value of Digits hexadecimal digits at From of Text; -1 when they are not all there.
qint64 hexDigits(QStringView Text, qsizetype From, int Digits)
{
    // The result is 64 bits wide so that eight digits (up to FFFFFFFF) stay positive and cannot be
    // mistaken for the -1 of a failure.
    if (From + Digits > Text.size())
        return -1;
    qint64 v = 0;
    for (int k = 0; k < Digits; ++k) {
        const int h = hexValue(Text[From + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// One code point of a Unicode escape, with the first half of a surrogate pair kept in High until
// its second half comes. False (and Error) on a broken pair or a value the server refuses;
// Done tells whether Code is now a whole code point.
bool codePoint(char32_t &Code, char32_t &High, bool &Done, QString &Error)
{
    Done = false;
    if (Code >= 0xD800 && Code <= 0xDBFF) {
        if (High)
            return fail(Error, MsgBadPair);
        // Done stays false here: the caller must write nothing yet and pass the same High again
        // with the next escape.
        High = Code;
        return true;
    }
    if (Code >= 0xDC00 && Code <= 0xDFFF) {
        if (!High)
            return fail(Error, MsgBadPair);
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        Code = 0x10000 + ((High - 0xD800) << 10) + (Code - 0xDC00);
        High = 0;
    } else if (High) {
        return fail(Error, MsgBadPair);
    }
    if (Code == 0 || Code > 0x10FFFF)
        return fail(Error, MsgBadCodePoint);
    Done = true;
    return true;
}

QString fromCodePoint(char32_t Code)
{
    return QString::fromUcs4(&Code, 1);
}

} // namespace

// Appends to Bytes and may leave part of the body there when it fails. Bytes rather than text,
// because octal and \x escapes write single bytes that make a character only together: \xC3\xA4 is
// one letter. Whether the bytes are valid UTF-8 is left to KvConstantText.
bool KvUnescapeBackslashBody(QStringView Body, QByteArray &Bytes, QString &Error)
{
    const qsizetype n = Body.size();
    char32_t high = 0;
    qsizetype i = 0, plainFrom = 0;
    // plainFrom is the start of the plain text not yet written; each escape or doubled quote first
    // flushes up to itself, then moves plainFrom past itself.
    auto flush = [&](qsizetype To) { Bytes += Body.mid(plainFrom, To - plainFrom).toUtf8(); };
    while (i < n) {
        const QChar c = Body[i];
        if (high && c != QLatin1Char('\\'))
            return fail(Error, MsgBadPair);
        if (c == QLatin1Char('\'')) { // a doubled quote
            flush(i);
            Bytes += '\'';
            i += 2;
            plainFrom = i;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            ++i;
            continue;
        }
        flush(i);
        if (i + 1 >= n)
            return fail(Error, MsgUnterminated);
        const QChar d = Body[i + 1];
        i += 2;
        if (high && d != QLatin1Char('u') && d != QLatin1Char('U'))
            return fail(Error, MsgBadPair);
        // \101 gives 65, the letter A; \777 gives 511, of which 255 is kept.
        if (d >= QLatin1Char('0') && d <= QLatin1Char('7')) {
            // Up to three octal digits make one byte (the server keeps the low eight bits).
            int v = d.unicode() - u'0';
            for (int k = 0; k < 2 && i < n && Body[i] >= QLatin1Char('0') && Body[i] <= QLatin1Char('7'); ++k, ++i)
                v = v * 8 + (Body[i].unicode() - u'0');
            Bytes += char(v & 0xFF);
        } else if (d == QLatin1Char('x') && i < n && hexValue(Body[i]) >= 0) {
            // One or two digits are taken, so \x414 is the letter A followed by the character 4.
            // An \x with no digit after it does not come here and stands for a plain x.
            int v = hexValue(Body[i++]);
            if (i < n && hexValue(Body[i]) >= 0)
                v = v * 16 + hexValue(Body[i++]);
            Bytes += char(v);
        } else if (d == QLatin1Char('u') || d == QLatin1Char('U')) {
            const int digits = d == QLatin1Char('u') ? 4 : 8;
            const qint64 v = hexDigits(Body, i, digits);
            if (v < 0)
                return fail(Error, MsgBadUnicodeEscape);
            i += digits;
            // The clamped value is still above 0x10FFFF, so codePoint refuses it like any other
            // value that is too large.
            char32_t code = char32_t(qMin<qint64>(v, 0x7FFFFFFF));
            bool done = false;
            if (!codePoint(code, high, done, Error))
                return false;
            if (done)
                Bytes += fromCodePoint(code).toUtf8();
        } else {
            switch (d.unicode()) {
            case u'b': Bytes += '\b'; break;
            case u'f': Bytes += '\f'; break;
            case u'n': Bytes += '\n'; break;
            case u'r': Bytes += '\r'; break;
            case u't': Bytes += '\t'; break;
            default: {
                // Any other character stands for itself (both halves of a surrogate pair).
                const qsizetype len = d.isHighSurrogate() && i < n ? 2 : 1;
                // i is already past d, hence i - 1. A pair is converted in one call, since a lone
                // half has no UTF-8 form.
                Bytes += Body.mid(i - 1, len).toUtf8();
                i += len - 1;
                break;
            }
            }
        }
        plainFrom = i;
    }
    flush(n);
    if (high)
        return fail(Error, MsgBadPair);
    return true;
}

// Appends to Value, which may hold part of the text after a failure; KvReadStringConstant clears
// it then.
bool KvUnescapeUnicodeBody(QStringView Body, char16_t Escape, QString &Value, QString &Error)
{
    const qsizetype n = Body.size();
    char32_t high = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Body[i];
        // A character other than Escape, or a doubled Escape, which stands for itself once.
        if (c.unicode() != Escape || (i + 1 < n && Body[i + 1].unicode() == Escape)) {
            if (high)
                return fail(Error, MsgBadPair);
            Value += c;
            i += c.unicode() == Escape ? 2 : 1;
            continue;
        }
        // The four-digit form is tried first; a "+" is no hex digit, so the six-digit form always
        // fails here and goes on to the next test. With a backslash as Escape, \0041 takes 5
        // characters and \+01F600 takes 8.
        qint64 v = hexDigits(Body, i + 1, 4);
        if (v >= 0) {
            i += 5;
        } else if (i + 1 < n && Body[i + 1] == QLatin1Char('+') && (v = hexDigits(Body, i + 2, 6)) >= 0) {
            i += 8;
        } else {
            return fail(Error, MsgBadUnicodeEscape);
        }
        char32_t code = char32_t(v);
        bool done = false;
        if (!codePoint(code, high, done, Error))
            return false;
        if (done)
            Value += fromCodePoint(code);
    }
    if (high)
        return fail(Error, MsgBadPair);
    return true;
}

bool KvIsUnicodeEscapeChar(const QString &Text)
{
    // One byte of the server's encoding: an ASCII character, none that an escape could mean.
    if (Text.size() != 1 || Text[0].unicode() > 0x7F || hexValue(Text[0]) >= 0)
        return false;
    // "+" is excluded because it opens the six-digit form.
    return !QStringView(u"+'\" \t\n\r\f").contains(Text[0]);
}

bool KvConstantText(const QByteArray &Bytes, QString &Value, QString &Error)
{
    // A zero byte is valid UTF-8, so the decoder would let it through. It can come from \0, \x00
    // or \400 (256, of which the low eight bits are 0).
    if (Bytes.contains('\0'))
        return fail(Error, MsgZero);
    // Stateless makes a sequence cut off at the end of Bytes an error instead of a state kept for
    // a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Bytes);
    if (utf8.hasError())
        return fail(Error, MsgBadBytes);
    Value = text;
    return true;
}

TkvSqlConstant KvReadStringConstant(const QString &SQL, qsizetype Pos, bool StandardConformingStrings)
{
    TkvSqlConstant c;
    const TkvSqlConstantPieces p = KvSqlConstantPieces(SQL, Pos, StandardConformingStrings);
    if (p.Kind == TkvSqlConstantPieces::None)
        return c;
    // Set before the error checks, so that a caller knows the extent of a refused constant too.
    c.Start = p.Start;
    c.End = p.End;
    if (!p.Closed) {
        fail(c.Error, MsgUnterminated);
        return c;
    }
    QString joined;
    for (const auto &b : p.Bodies)
        joined += QStringView(SQL).mid(b.first, b.second);
    switch (p.Kind) {
    case TkvSqlConstantPieces::Dollar:
        c.Value = joined;
        break;
    case TkvSqlConstantPieces::Plain:
        // Quotes are doubled within each body, so joining the bodies first cannot pair up quotes
        // of two different ones.
        c.Value = joined.replace(QStringLiteral("''"), QStringLiteral("'"));
        break;
    case TkvSqlConstantPieces::Backslash: {
        QByteArray bytes;
        // Piece by piece: an escape never reaches over into the next piece.
        for (const auto &b : p.Bodies)
            if (!KvUnescapeBackslashBody(QStringView(SQL).mid(b.first, b.second), bytes, c.Error))
                return c;
        // Checked once over the bytes of all pieces: a character whose bytes are split between two
        // pieces is still accepted.
        KvConstantText(bytes, c.Value, c.Error);
        break;
    }
    case TkvSqlConstantPieces::Unicode: {
        if (!StandardConformingStrings) {
            fail(c.Error, MsgUnicodeNotConforming);
            return c;
        }
        char16_t escape = u'\\';
        if (p.EscapeAt >= 0) {
            const TkvSqlConstant e = KvReadStringConstant(SQL, p.EscapeAt, StandardConformingStrings);
            // e.End is -1 where no constant follows UESCAPE, and c.End then stays as it is.
            c.End = qMax(c.End, e.End);
            // The kind is asked for separately because TkvSqlConstant does not carry it.
            if (e.Start < 0 || !e.Error.isEmpty() ||
                KvSqlConstantPieces(SQL, p.EscapeAt, StandardConformingStrings).Kind == TkvSqlConstantPieces::Unicode) {
                fail(c.Error, MsgEscapeConstant);
                return c;
            }
            if (!KvIsUnicodeEscapeChar(e.Value)) {
                fail(c.Error, MsgEscapeChar);
                return c;
            }
            escape = e.Value[0].unicode();
        }
        // Quotes are made single before the escapes are read, so two quotes written as \0027\0027
        // both remain. Unlike backslash bodies, the joined text is decoded as a whole.
        KvUnescapeUnicodeBody(joined.replace(QStringLiteral("''"), QStringLiteral("'")), escape, c.Value, c.Error);
        break;
    }
    case TkvSqlConstantPieces::None:
        break;
    }
    // Drops what a decoder wrote before it failed: a constant with an Error has an empty Value.
    if (!c.Error.isEmpty())
        c.Value.clear();
    return c;
}
