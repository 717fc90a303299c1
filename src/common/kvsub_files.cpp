/*
 * Converts text to file bytes and back in five encodings, and builds on that an ini file held in
 * memory, the per-object history files and a runner for external programs. Reading goes through
 * KvDecodeText or its strict counterpart, where a byte-order mark overrides the encoding asked
 * for; file writers go through KvEncodeText. TkvIniFile reads its file whole in the constructor
 * and changes only memory until UpdateFile is called, so an edit without that call is lost. The
 * history functions run that whole cycle in one call. RunCommandLine uses none of these encodings:
 * it decodes output with the system converter.
 */
#include "kvsub_files.h"

#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

// ---- encodings ---------------------------------------------------------------------------------

namespace {

// ANSI is the code page of the Japanese systems the program's files come from (CP932, Shift_JIS
// with the Windows extensions); without a converter for it, the system's own. The converters are
// made in place: a moved ICU converter no longer reports errors.
bool hasCp932()
{
    // The converter is looked up once; later calls reuse the answer, so ANSI means the same code
    // page for the whole run.
    static const bool has = QStringDecoder("CP932").isValid();
    return has;
}

// Fills the caller's optional rather than returning a converter, so it is built where it stays.
// Utf7 would fall into the ANSI branch, so callers must deal with it first, as Decode and
// KvDecodeTextStrict do.
void makeDecoder(std::optional<QStringDecoder> &D, TkvTextEncoding::Kind Kind, QStringConverter::Flags Flags)
{
    switch (Kind) {
    case TkvTextEncoding::Utf8: D.emplace(QStringConverter::Utf8, Flags); break;
    case TkvTextEncoding::Utf16LE: D.emplace(QStringConverter::Utf16LE, Flags); break;
    case TkvTextEncoding::Utf16BE: D.emplace(QStringConverter::Utf16BE, Flags); break;
    default:
        if (hasCp932())
            D.emplace("CP932", Flags);
        else
            D.emplace(QStringConverter::System, Flags);
    }
}

void makeAnsiEncoder(std::optional<QStringEncoder> &E)
{
    if (hasCp932())
        E.emplace("CP932");
    else
        E.emplace(QStringConverter::System);
}

} // namespace

TkvTextEncoding TkvTextEncoding::FromOption(int value)
{
    switch (value) {
    case 1: return TkvTextEncoding(Utf7);
    case 2: return TkvTextEncoding(Utf8);
    case 3: return TkvTextEncoding(Utf16LE);
    case 4: return TkvTextEncoding(Utf16BE);
    default: return TkvTextEncoding(Ansi);
    }
}

QString TkvTextEncoding::Name() const
{
    switch (FKind) {
    case Utf7: return QStringLiteral("UTF-7");
    case Utf8: return QStringLiteral("UTF-8");
    case Utf16LE: return QStringLiteral("UTF-16LE");
    case Utf16BE: return QStringLiteral("UTF-16BE");
    default: return QStringLiteral("ANSI");
    }
}

QByteArray TkvTextEncoding::Preamble() const
{
    switch (FKind) {
    case Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case Utf16LE: return QByteArray("\xFF\xFE", 2);
    case Utf16BE: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
    }
}

// Writes no byte-order mark; KvEncodeText adds it from Preamble. A character the encoding cannot
// hold is replaced without any report, so a caller that must not lose text asks KvCanEncodeText
// first.
QByteArray TkvTextEncoding::Encode(const QString &text) const
{
    switch (FKind) {
    case Utf7: return KvUtf7Encode(text);
    case Utf8: return text.toUtf8();
    case Utf16LE: return QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case Utf16BE: return QStringEncoder(QStringConverter::Utf16BE).encode(text);
    default: {
        std::optional<QStringEncoder> e;
        makeAnsiEncoder(e);
        return e->encode(text);
    }
    }
}

QString TkvTextEncoding::Decode(const QByteArray &bytes) const
{
    switch (FKind) {
    case Utf7: return KvUtf7Decode(bytes);
    case Utf8: return QString::fromUtf8(bytes);
    case Utf16LE: return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    case Utf16BE: return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    default: {
        std::optional<QStringDecoder> d;
        makeDecoder(d, Ansi, QStringConverter::Flag::Default);
        return d->decode(bytes);
    }
    }
}

TkvTextEncoding GetTextEncoding()
{
    return TkvTextEncoding::FromOption(Option.Encoding);
}

namespace {

const char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives 0 to 63, or -1 for a byte outside the alphabet. KvUtf7Decode takes the -1 as the end of a
// shifted run, so "-" must stay outside.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Characters written as themselves: RFC 2152 set D, blank, tab, CR and LF.
bool IsDirect(char16_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\r': case '\n':
        return true;
    // "+" falls here too, although the encoder never puts it into a run: it tests for it
    // separately.
    default:
        return false;
    }
}

} // namespace

// Alternates between copying direct characters and packing runs of the others into base64.
// Example: U+3042 is 0011000001000010, which splits into 001100 (M), 000100 (E) and the rest 0010,
// padded to 001000 (I), so the output is "+MEI-".
QByteArray KvUtf7Encode(const QString &text)
{
    QByteArray out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        // A bare "+" opens a shifted run, so the character itself needs this form of its own.
        if (c == '+') {
            out += "+-";
            ++i;
            continue;
        }
        if (IsDirect(c)) {
            out += char(c);
            ++i;
            continue;
        }
        // A run of other characters: their UTF-16 big-endian units in modified base64.
        out += '+';
        // Holds the bits not yet written. At most 4 remain from one unit to the next, so with 16
        // new ones there are never more than 20 in the 32.
        quint32 bits = 0;
        int nbits = 0;
        while (i < n && !IsDirect(text[i].unicode()) && text[i].unicode() != '+') {
            bits = (bits << 16) | text[i].unicode();
            nbits += 16;
            while (nbits >= 6) {
                nbits -= 6;
                out += Base64Chars[(bits >> nbits) & 0x3F];
            }
            // Drops the bits already written; without this, old ones would pile up above the new
            // unit.
            bits &= (1u << nbits) - 1;
            ++i;
        }
        // After the last unit 0, 2 or 4 bits remain; they are moved to the top of a final digit
        // and filled up with zeros.
        if (nbits > 0)
            out += Base64Chars[(bits << (6 - nbits)) & 0x3F];
        // The run is closed even where the next character would end it anyway, so a "-" or a
        // base64 letter that follows in the text is not taken for part of it.
        out += '-';
    }
    return out;
}

// The reverse of KvUtf7Encode, and lenient: nothing is reported as malformed. A byte outside a run
// becomes the Latin-1 character of the same value, even from 0x80 up, which is why
// KvDecodeTextStrict looks for such bytes itself.
QString KvUtf7Decode(const QByteArray &bytes)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (c != '+') {
            out += QChar::fromLatin1(c);
            ++i;
            continue;
        }
        ++i;
        if (i < n && bytes[i] == '-') {
            out += QLatin1Char('+');
            ++i;
            continue;
        }
        quint32 bits = 0;
        int nbits = 0;
        while (i < n) {
            const int v = Base64Value(bytes[i]);
            if (v < 0)
                break;
            bits = (bits << 6) | quint32(v);
            nbits += 6;
            // A unit is complete at 16 bits. For "MEI" the three digits give 18 bits: 16 become
            // U+3042, and the 2 left are the encoder's zero padding, dropped when the run ends.
            if (nbits >= 16) {
                nbits -= 16;
                out += QChar(char16_t((bits >> nbits) & 0xFFFF));
                bits &= (1u << nbits) - 1;
            }
            ++i;
        }
        // "-" ends a shifted run and is absorbed; any other character is taken as itself.
        if (i < n && bytes[i] == '-')
            ++i;
    }
    return out;
}

QString KvDecodeText(const QByteArray &bytes, const TkvTextEncoding &Encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return TkvTextEncoding(TkvTextEncoding::Utf16LE).Decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return TkvTextEncoding(TkvTextEncoding::Utf16BE).Decode(bytes.mid(2));
    return Encoding.Decode(bytes);
}

QByteArray KvEncodeText(const QString &text, const TkvTextEncoding &Encoding, bool WithBom)
{
    // Asking for a mark with ANSI or UTF-7 adds nothing, since their Preamble is empty; such a
    // file is later read in whatever encoding the reader passes.
    return (WithBom ? Encoding.Preamble() : QByteArray()) + Encoding.Encode(text);
}

// Text is left as it was when the file cannot be opened. Bytes not valid in the encoding do not
// make this fail; KvOpenTextFile is the reader that reports them.
bool KvReadTextFile(const QString &FileName, QString &Text, const TkvTextEncoding &Encoding)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    Text = KvDecodeText(f.readAll(), Encoding);
    return true;
}

namespace {

// The number of line feeds before Offset, plus one.
int lineAt(const QByteArray &Bytes, qsizetype Offset)
{
    return static_cast<int>(Bytes.left(Offset).count('\n')) + 1;
}

// Whether Bytes decode without an error; Stateless: an unfinished sequence at the end is one.
bool decodesClean(const QByteArray &Bytes, TkvTextEncoding::Kind Kind, QString *Text)
{
    // Text is handed over even when there are errors: KvDecodeTextStrict searches it for
    // replacement characters.
    std::optional<QStringDecoder> d;
    makeDecoder(d, Kind, QStringConverter::Flag::Stateless);
    QString t = d->decode(Bytes);
    if (Text)
        *Text = std::move(t);
    // A UTF-16 text is whole code units: an odd last byte is a character cut off.
    const bool cut = (Kind == TkvTextEncoding::Utf16LE || Kind == TkvTextEncoding::Utf16BE) && Bytes.size() % 2 != 0;
    return !d->hasError() && !cut;
}

} // namespace

// Decodes the whole body first, and looks for the line of the error only when that fails and
// BadLine was given, so valid files pay for one pass. Text is set in either case; after false it
// holds the faulty decoding, and the caller must discard it.
bool KvDecodeTextStrict(const QByteArray &Bytes, const TkvTextEncoding &Encoding, QString &Text,
                        TkvTextEncoding *Used, int *BadLine)
{
    TkvTextEncoding enc = Encoding;
    qsizetype bom = 0;
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        enc = TkvTextEncoding::Utf8, bom = 3;
    else if (Bytes.startsWith("\xFF\xFE"))
        enc = TkvTextEncoding::Utf16LE, bom = 2;
    else if (Bytes.startsWith("\xFE\xFF"))
        enc = TkvTextEncoding::Utf16BE, bom = 2;
    if (Used)
        *Used = enc;
    // The mark holds no line feed, so line numbers counted in the body are also those of the file.
    const QByteArray body = bom ? Bytes.mid(bom) : Bytes;
    if (BadLine)
        *BadLine = 0;
    if (enc.kind() == TkvTextEncoding::Utf7) {
        // UTF-7 is seven-bit text.
        Text = KvUtf7Decode(body);
        // KvUtf7Decode accepts bytes from 0x80 up, so they are searched for here.
        for (qsizetype i = 0; i < body.size(); ++i)
            if (static_cast<uchar>(body[i]) >= 0x80) {
                if (BadLine)
                    *BadLine = lineAt(body, i);
                return false;
            }
        return true;
    }
    if (decodesClean(body, enc.kind(), &Text))
        return true;
    if (!BadLine)
        return false;
    // Lines are counted in the decoded text, not in the bytes: in UTF-16 a byte 0x0A can be half
    // of another character, such as U+010A. When there is no replacement character, the last line
    // is given.
    if (enc.kind() == TkvTextEncoding::Utf16LE || enc.kind() == TkvTextEncoding::Utf16BE) {
        // A lone surrogate or an odd last byte: the line of the first replacement character.
        const qsizetype at = Text.indexOf(QChar::ReplacementCharacter);
        *BadLine = static_cast<int>(Text.left(at < 0 ? Text.size() : at).count(QLatin1Char('\n'))) + 1;
        return false;
    }
    // A line feed is never part of a character in UTF-8 or CP932: the lines are tried one by one.
    qsizetype start = 0;
    int line = 1;
    // Example in UTF-8: for "a", a line feed and the byte 0x80, the first piece is 0 to 1 and
    // clean; then start is 2 and line is 2, the piece 2 to 3 fails, and BadLine becomes 2. Using
    // "<=" lets the piece after a final line feed, which is empty, be visited too. Should each
    // line pass alone, line has gone one too far, and the last line is reported.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        if (!decodesClean(body.mid(start, end - start), enc.kind(), nullptr)) {
            *BadLine = line;
            return false;
        }
        start = end + 1;
        ++line;
    }
    *BadLine = line - 1;
    return false;
}

// Tries the whole text first and splits it into lines only after a failure. BadLine stays 0 on
// success, and also if no single line fails by itself.
bool KvCanEncodeText(const QString &Text, const TkvTextEncoding &Encoding, int *BadLine)
{
    if (BadLine)
        *BadLine = 0;
    auto encodes = [&](QStringView Part) {
        switch (Encoding.kind()) {
        case TkvTextEncoding::Ansi: {
            std::optional<QStringEncoder> e;
            makeAnsiEncoder(e);
            const QByteArray bytes = e->encode(Part);
            // The bytes themselves are not wanted: the encoding is done so that hasError has
            // something to tell.
            Q_UNUSED(bytes);
            return !e->hasError();
        }
        default: {
            // The Unicode encodings take everything but a lone surrogate.
            for (qsizetype i = 0; i < Part.size(); ++i) {
                const QChar c = Part[i];
                // A valid pair is stepped over as one character: D83D DE00 passes, while D83D
                // alone, or DE00 with no high surrogate before it, makes the text unwritable.
                if (c.isHighSurrogate() && i + 1 < Part.size() && Part[i + 1].isLowSurrogate())
                    ++i;
                else if (c.isSurrogate())
                    return false;
            }
            return true;
        }
        }
    };
    if (encodes(Text))
        return true;
    if (BadLine) {
        const QList<QStringView> lines = QStringView(Text).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!encodes(lines[i])) {
                *BadLine = static_cast<int>(i) + 1;
                break;
            }
    }
    return false;
}

// Tries the asked encoding, then, if there is no mark, ANSI, and lets the user decide on the
// second. On Failed, Text and Used are untouched; on Declined, Text is empty and Used holds the
// encoding that was tried, so callers should use it only after Read.
TkvOpenResult KvOpenTextFile(const QString &FileName, QString &Text, TkvTextEncoding &Used,
                             const TkvTextEncoding &Encoding)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return TkvOpenResult::Failed;
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a shortened
    // file from a whole one. It is asked before close, which may reset it.
    if (f.error() != QFile::NoError)
        return TkvOpenResult::Failed;
    f.close();
    int bad = 0;
    if (KvDecodeTextStrict(bytes, Encoding, Text, &Used, &bad))
        return TkvOpenResult::Read;
    const QString where = QDir::toNativeSeparators(FileName) + QStringLiteral("\r\n") + QString::number(bad) +
                          QStringLiteral(" 行目に ") + Used.Name() + QStringLiteral(" として読めない文字があります。");
    const TkvTextEncoding ansi(TkvTextEncoding::Ansi);
    int ansiBad = 0;
    QString ansiText;
    TkvTextEncoding ansiUsed;
    // A byte-order mark names the encoding: such a file is not read as anything else.
    const bool hasMark = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // The order of the tests matters: ANSI is tried only for a file without a mark that was not
    // already read as ANSI. Only then does ansiBad hold a line number, which is why the message
    // below repeats the first two tests.
    if (hasMark || Encoding == ansi || !KvDecodeTextStrict(bytes, ansi, ansiText, &ansiUsed, &ansiBad)) {
        QString text = where;
        if (!hasMark && !(Encoding == ansi))
            text += QStringLiteral("\r\n") + QString::number(ansiBad) + QStringLiteral(" 行目に ANSI (CP932) としても読めない文字があります。");
        ShowMsg(text + QStringLiteral("\r\nファイルは開きません。"), MB_ICONERROR);
        Text.clear();
        return TkvOpenResult::Declined;
    }
    // The second button, No, is the default, so pressing Enter does not accept the other encoding.
    if (ShowMsg(where + QStringLiteral("\r\nANSI (CP932) として開きますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        Text.clear();
        return TkvOpenResult::Declined;
    }
    Text = std::move(ansiText);
    Used = ansi;
    return TkvOpenResult::Read;
}

bool KvWriteTextFile(const QString &FileName, const QString &Text, const TkvTextEncoding &Encoding,
                     bool WithBom)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // the old file as it was. The result of write needs no test, since commit returns false after
    // a write error.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(KvEncodeText(Text, Encoding, WithBom));
    return f.commit();
}

QString KvLineBreak()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString KvLinesText(const QStringList &Lines)
{
    const QString lineBreak = KvLineBreak();
    QString text;
    for (const QString &line : Lines)
        text += line + lineBreak;
    return text;
}

bool KvWritePrivateTextFile(const QString &FileName, const QString &Text, const TkvTextEncoding &Encoding,
                            bool WithBom)
{
    // Written in place, unlike KvWriteTextFile: opening empties an existing file, and setting the
    // permissions then also narrows one that had wider rights.
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QByteArray bytes = KvEncodeText(Text, Encoding, WithBom);
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    // QFile buffers, so a full disk may show only when close flushes; the error is therefore asked
    // after it.
    return ok && f.error() == QFile::NoError;
}

// ---- ini files ---------------------------------------------------------------------------------

namespace {

// Backslashes are doubled so that reading can tell a typed backslash and "n" from a line break:
// C:\new is stored as C:\\new, and would otherwise come back with a line feed in it.
QString EscapeIniValue(const QString &v)
{
    QString out;
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

// Only the three pairs EscapeIniValue writes are replaced. Any other backslash, or one at the very
// end, stays as it is, so a value typed by hand as C:\data is read unchanged.
QString UnescapeIniValue(const QString &v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar e = v[i + 1];
            if (e == QLatin1Char('\\') || e == QLatin1Char('r') || e == QLatin1Char('n')) {
                out += e == QLatin1Char('r') ? QChar('\r') : e == QLatin1Char('n') ? QChar('\n') : e;
                // Steps over the second character, so that the pair of a doubled backslash is not
                // read again as the start of another escape.
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

} // namespace

// A file that cannot be read gives an empty ini without a report, which is also how a new one
// begins; UpdateFile then creates it.
TkvIniFile::TkvIniFile(const QString &FileName, const TkvTextEncoding &Encoding)
    : FFileName(FileName), FEncoding(Encoding)
{
    QString text;
    if (!KvReadTextFile(FileName, text, Encoding))
        return;
    // No section yet: entries before the first header are ignored, and so are missing from the
    // file after UpdateFile.
    int current = -1;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        // Blank lines and comments are not stored, so UpdateFile writes the file without them.
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2);
            // A header that appears again, in whatever case, continues the first section instead
            // of making a second that FindSection would never reach.
            current = FindSection(name);
            if (current < 0) {
                FSections.append(Section{name, {}});
                current = int(FSections.size() - 1);
            }
            continue;
        }
        if (current < 0)
            continue;
        // Splits at the first "=" of the untrimmed line, so a value may hold "=" and keeps its
        // blanks: "a = b=c" gives the key "a" and the value " b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = UnescapeIniValue(line.mid(eq + 1));
        // For a repeated key the last value wins, in the place and spelling of the first, so each
        // key is stored once per section.
        bool replaced = false;
        for (Entry &e : FSections[current].entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            FSections[current].entries.append(Entry{key, value});
    }
}

int TkvIniFile::FindSection(const QString &name) const
{
    for (int i = 0; i < FSections.size(); ++i) {
        if (FSections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TkvIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    const int s = FindSection(Section);
    if (s < 0)
        return Default;
    for (const Entry &e : FSections[s].entries) {
        if (e.key.compare(Key, Qt::CaseInsensitive) == 0)
            return e.value;
    }
    return Default;
}

// Changes memory only. An existing key keeps its spelling and place; a new one goes to the end.
// Key and Section are later written unescaped, so they must hold no line break, and a key no "=";
// KvIniNameKey makes such keys from names.
void TkvIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    int s = FindSection(Section);
    if (s < 0) {
        // The parameter Section hides the struct of that name, so the struct is qualified.
        FSections.append(TkvIniFile::Section{Section, {}});
        s = int(FSections.size() - 1);
    }
    for (Entry &e : FSections[s].entries) {
        if (e.key.compare(Key, Qt::CaseInsensitive) == 0) {
            e.value = Value;
            return;
        }
    }
    FSections[s].entries.append(Entry{Key, Value});
}

// A section that loses its last key stays, with its header; EraseSection removes both.
void TkvIniFile::DeleteKey(const QString &Section, const QString &Key)
{
    const int s = FindSection(Section);
    if (s < 0)
        return;
    auto &entries = FSections[s].entries;
    entries.removeIf([&](const Entry &e) { return e.key.compare(Key, Qt::CaseInsensitive) == 0; });
}

void TkvIniFile::EraseSection(const QString &Section)
{
    const int s = FindSection(Section);
    if (s >= 0)
        FSections.removeAt(s);
}

QStringList TkvIniFile::ReadSection(const QString &Section) const
{
    // A list of its own, so a caller may delete keys while going through it, as SaveWhereHistory
    // does.
    QStringList keys;
    const int s = FindSection(Section);
    if (s >= 0) {
        for (const Entry &e : FSections[s].entries)
            keys.append(e.key);
    }
    return keys;
}

QStringList TkvIniFile::Sections() const
{
    QStringList names;
    for (const auto &s : FSections)
        names.append(s.name);
    return names;
}

bool TkvIniFile::UpdateFile() const
{
    QString text;
    for (const auto &s : FSections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + QLatin1Char('=') + EscapeIniValue(e.value) + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    // With the mark, a UTF-8 or UTF-16 file is still read correctly after the encoding option has
    // been changed, because KvDecodeText follows the mark first.
    return KvWriteTextFile(FFileName, text, FEncoding, true);
}

// ---- WHERE history -----------------------------------------------------------------------------

namespace {
constexpr int WhereHistoryMax = 20;
const QString WhereSection = QStringLiteral("WHERE");

// Two digits with a leading zero: 7 gives "07". Loading and saving both build their keys here, so
// they must agree on this form.
QString HistoryKey(int i)
{
    return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}
} // namespace

namespace {

// A character a file name holds as it stands: it is the same character on every file system
// (no case to fold, no meaning to the system) and tells no part of the name from another.
bool plainFileChar(QStringView C)
{
    if (C.size() != 1)
        return false; // outside the basic plane
    // Capitals of ASCII are not plain, so "Twin" and "twin" get different names. Beyond ASCII, the
    // case test also excludes letters that share a capital: the final sigma ς has the capital Σ,
    // whose lower case is σ, so ς is escaped. Kana have no case and stay.
    const QChar c = C[0];
    if (c.unicode() < 0x80)
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
               || c == QLatin1Char('_') || c == QLatin1Char('$');
    // A letter is kept in its lower case only, and only when no other letter folds to it.
    return c.isLetterOrNumber() && !c.isSurrogate() && c.toLower() == c && c.toUpper().toLower() == c;
}

// Passes a surrogate pair on as one piece of two units, so that escapedFileName gets the UTF-8
// bytes of the whole character and not of two halves.
template <typename F>
void forEachChar(const QString &Text, F f)
{
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype len = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        f(QStringView(Text).mid(i, len));
        i += len;
    }
}

// "%" counts as plain only as the whole name; inside a longer name it is escaped like other signs.
// An empty name is not plain.
bool plainFileName(const QString &Name)
{
    if (Name == QLatin1String("%"))
        return true;
    bool plain = !Name.isEmpty();
    forEachChar(Name, [&](QStringView c) { plain = plain && plainFileChar(c); });
    return plain;
}

// In the pattern, the first percent sign stays and "%1" takes the two hex digits: "Twin" becomes
// "%54win", and "a.b" becomes "a%2Eb". Since "." is escaped too, the one between schema and object
// remains the only separator.
QString escapedFileName(const QString &Name)
{
    QString out;
    forEachChar(Name, [&](QStringView c) {
        if (plainFileChar(c)) {
            out += c;
            return;
        }
        for (const char b : c.toUtf8())
            out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
    });
    return out;
}

} // namespace

QString WhereHistoryFileName(const QString &Schema, const QString &ObjectName)
{
    // Plain names keep the name the file has always had. Otherwise "%" never stands alone in a
    // part and "." only between the parts, so no escaped name equals a plain one or another
    // escaped one; one too long for a file system is named by a digest ("%%" never begins
    // the others).
    if (plainFileName(Schema) && plainFileName(ObjectName))
        return KvTempDir() + Schema + QLatin1Char('.') + ObjectName + QStringLiteral(".ini");
    QString name = escapedFileName(Schema) + QLatin1Char('.') + escapedFileName(ObjectName);
    // Measured in bytes, since many file systems limit names that way. The zero character between
    // the two names in the digest keeps "a.b" with "c" apart from "a" with "b.c", as joining them
    // with a dot would not. A SHA-1 gives 40 hex digits, so the name has a fixed length.
    if (name.toUtf8().size() > 200)
        name = QStringLiteral("%%") + QString::fromLatin1(QCryptographicHash::hash((Schema + QChar(0) + ObjectName).toUtf8(),
                                                                                    QCryptographicHash::Sha1).toHex());
    return KvTempDir() + name + QStringLiteral(".ini");
}

QString KvIniNameKey(const QString &Name)
{
    // A name of plain characters escapes to itself, so the test matters only for a lone "%", which
    // is kept here and would otherwise become "%25".
    return plainFileName(Name) ? Name : escapedFileName(Name);
}

void LoadWhereHistory(const QString &Schema, const QString &ObjectName, QStringList &List)
{
    List.clear();
    if (ObjectName.isEmpty())
        return;
    QDir().mkpath(KvTempDir());
    const TkvIniFile ini(WhereHistoryFileName(Schema, ObjectName), GetTextEncoding());
    for (int i = 0; i < WhereHistoryMax; ++i) {
        // Missing or empty numbers are skipped and the items close up: with "00" and "02" in the
        // file, List gets two entries.
        const QString v = ini.ReadString(WhereSection, HistoryKey(i), QString());
        if (!v.isEmpty())
            List.append(v);
    }
}

// Reads the existing file before changing it, so that sections other than the history survive the
// rewrite by UpdateFile.
void SaveWhereHistory(const QString &Schema, const QString &ObjectName, const QStringList &List)
{
    QDir().mkpath(KvTempDir());
    TkvIniFile ini(WhereHistoryFileName(Schema, ObjectName), GetTextEncoding());
    const int n = int(qMin<qsizetype>(List.size(), WhereHistoryMax));
    for (int i = 0; i < n; ++i)
        ini.WriteString(WhereSection, HistoryKey(i), List[i]);
    // Entries the caller dropped must not come back from the file.
    for (const QString &key : ini.ReadSection(WhereSection)) {
        bool ok = false;
        // With n = 3, "00" to "02" stay, "03" and up go, and so does a key that is not a number.
        // An empty List clears the whole history.
        const int index = key.toInt(&ok);
        if (!ok || index >= n)
            ini.DeleteKey(WhereSection, key);
    }
    ini.UpdateFile();
}

// ---- external programs -------------------------------------------------------------------------

bool RunCommandLine(const QString &Program, const QStringList &Arguments, const TkvLineSink &AddLine,
                    int *ExitCode, const QProcessEnvironment *Environment)
{
    // Set before anything can fail: each path that does not end with a normal exit leaves -1 in
    // place.
    if (ExitCode)
        *ExitCode = -1;
    TkvWaitCursor wait;
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setInputChannelMode(QProcess::ManagedInputChannel);
    if (Environment)
        proc.setProcessEnvironment(*Environment);
    proc.start(Program, Arguments, QIODevice::ReadOnly);
    if (!proc.waitForStarted(-1))
        return false;

    // One decoder for each channel, kept for the whole run: a character cut at the end of one read
    // is completed by the next read of the same channel, which a shared or newly made decoder
    // could not do.
    QStringDecoder outDecoder(QStringConverter::System);
    QStringDecoder errDecoder(QStringConverter::System);
    QString pending;
    // Hands over the complete lines and keeps the rest: from "a", CR, LF, "b" the line "a" goes
    // out and "b" waits in pending. A CR at the end of a read waits with it, so it is still
    // removed once its LF arrives.
    auto flushLines = [&](bool final) {
        qsizetype start = 0;
        for (;;) {
            const qsizetype lf = pending.indexOf(QLatin1Char('\n'), start);
            if (lf < 0)
                break;
            QString line = pending.mid(start, lf - start);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // Without a sink the output is still read and dropped; left unread, it could fill the
            // pipe and block the program.
            if (AddLine)
                AddLine(line);
            start = lf + 1;
        }
        pending.remove(0, start);
        // Output that ended with a line feed leaves nothing pending, so no extra empty line is
        // given.
        if (final && !pending.isEmpty()) {
            QString line = pending;
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (AddLine)
                AddLine(line);
            pending.clear();
        }
    };
    auto readBoth = [&] {
        // Each channel once per pass, standard output first.
        pending += outDecoder.decode(proc.readAllStandardOutput());
        pending += errDecoder.decode(proc.readAllStandardError());
        flushLines(false);
    };

    bool stopped = false;
    // Must be matched by End below; there is no return between them, and a new way out of the loop
    // has to keep it so.
    KvEscapePoll::Begin();
    while (proc.state() != QProcess::NotRunning) {
        // Blocks until output arrives or the program ends (or a short time passes), so the loop
        // does not spin while the program works.
        if (!proc.waitForReadyRead(50))
            proc.waitForFinished(50); // output closed early: wait for the end instead
        readBoth();
        if (KvEscapePoll::IsEscapePressed()) {
            stopped = true;
            // The wait gives the killed program up to five seconds to end, so that its last output
            // can still be collected below.
            proc.kill();
            proc.waitForFinished(5000);
            break;
        }
    }
    KvEscapePoll::End();
    // Takes what arrived after the last pass of the loop. It must come before the final flush,
    // which would otherwise cut an unfinished line in two.
    readBoth();
    flushLines(true);
    if (ExitCode && !stopped && proc.exitStatus() == QProcess::NormalExit)
        *ExitCode = proc.exitCode();
    return true;
}
