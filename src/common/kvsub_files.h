// Text encodings of the program's files, the WHERE-condition history, ini files, and the running
// of external programs with their output shown line by line.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// The encoding of a text file: the option Encoding's values 0 ANSI (the Japanese code page CP932),
// 1 UTF-7, 2 UTF-8, 3 UTF-16 little endian, 4 UTF-16 big endian.
class TkvTextEncoding {
public:
    enum Kind { Ansi = 0, Utf7 = 1, Utf8 = 2, Utf16LE = 3, Utf16BE = 4 };
    TkvTextEncoding(Kind kind = Utf8) : FKind(kind) {}
    // The encoding of an option value; every value other than 1..4 is ANSI.
    static TkvTextEncoding FromOption(int value);
    Kind kind() const { return FKind; }
    QString Name() const;
    // The byte-order mark written by the writers that write one (empty for ANSI and UTF-7).
    QByteArray Preamble() const;
    QByteArray Encode(const QString &text) const;
    QString Decode(const QByteArray &bytes) const;
    bool operator==(const TkvTextEncoding &o) const { return FKind == o.FKind; }

private:
    Kind FKind;
};

// The encoding of every text file the program reads or writes (Option.Encoding).
TkvTextEncoding GetTextEncoding();

// UTF-7 (RFC 2152).
QByteArray KvUtf7Encode(const QString &text);
QString KvUtf7Decode(const QByteArray &bytes);

// The text of file bytes: a UTF-8 or UTF-16 byte-order mark at the start chooses that encoding
// (and is dropped); otherwise the bytes are decoded with Encoding.
QString KvDecodeText(const QByteArray &bytes, const TkvTextEncoding &Encoding);
// File bytes of a text, with the encoding's byte-order mark when WithBom is set.
QByteArray KvEncodeText(const QString &text, const TkvTextEncoding &Encoding, bool WithBom);
bool KvReadTextFile(const QString &FileName, QString &Text, const TkvTextEncoding &Encoding);

// As KvDecodeText, but tells whether every byte is valid in the encoding (the one a byte-order
// mark chooses, or Encoding); Used (when given) receives that encoding, BadLine (when given) the
// first line (from 1) that holds bytes not valid in it.
bool KvDecodeTextStrict(const QByteArray &Bytes, const TkvTextEncoding &Encoding, QString &Text,
                        TkvTextEncoding *Used = nullptr, int *BadLine = nullptr);
// Whether every character of Text can be written in Encoding; BadLine (when given) receives the
// first line (from 1) holding one that cannot.
bool KvCanEncodeText(const QString &Text, const TkvTextEncoding &Encoding, int *BadLine = nullptr);

// How a file the user opens was read.
enum class TkvOpenResult { Read, Declined, Failed };
// Reads a file the user opens in Encoding (the options' encoding): a file whose bytes are not
// valid in it is reported with the first such line, and the user may read it as ANSI instead or
// not at all; a file valid in neither is reported and not read. Failed: the file cannot be read
// (nothing was said). Used receives the encoding the text was read in, which a save of the text
// to the file keeps.
TkvOpenResult KvOpenTextFile(const QString &FileName, QString &Text, TkvTextEncoding &Used,
                             const TkvTextEncoding &Encoding);
bool KvWriteTextFile(const QString &FileName, const QString &Text, const TkvTextEncoding &Encoding,
                     bool WithBom);

// The line end of the SQL and text files written for people and other programs (script output,
// source backups, saved DDL, table rows as INSERT statements): CR LF on Windows, LF elsewhere. A
// CR written on Linux would stay in every routine body, view and comment that psql reads there.
QString KvLineBreak();
// Lines as the text of such a file: every line followed by KvLineBreak.
QString KvLinesText(const QStringList &Lines);
// As KvWriteTextFile for files that may hold secrets (the SQL history): the file is made
// owner-only (0600) before any byte of the text is written to it.
bool KvWritePrivateTextFile(const QString &FileName, const QString &Text, const TkvTextEncoding &Encoding,
                            bool WithBom);

// An ini file held in memory: sections of "key=value" lines, read and written whole in a given
// encoding (written with its byte-order mark, lines ended by CR LF). Line breaks and backslashes
// inside values are written as \r, \n and \\ so a value always stays on its line.
class TkvIniFile {
public:
    TkvIniFile(const QString &FileName, const TkvTextEncoding &Encoding);
    QString ReadString(const QString &Section, const QString &Key, const QString &Default) const;
    void WriteString(const QString &Section, const QString &Key, const QString &Value);
    void DeleteKey(const QString &Section, const QString &Key);
    void EraseSection(const QString &Section);
    QStringList ReadSection(const QString &Section) const; // key names in file order
    QStringList Sections() const;
    bool UpdateFile() const; // writes the file back
    QString FileName() const { return FFileName; }

private:
    struct Entry {
        QString key, value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    int FindSection(const QString &name) const;
    QString FFileName;
    TkvTextEncoding FEncoding;
    QList<Section> FSections;
};

// The working file of an object in Option.TempDir (its WHERE history and the column widths of its
// data view): schema + "." + name + ".ini" for names of lower-case letters, digits, "_" and "$"
// (and "%", the connection window's filter); any other character is written as "%" and the hex
// digits of its UTF-8 bytes, so that no two objects share a file (twins such as twin and "twin",
// Twin and twin on a file system blind to case, a.b in c and b in c.a).
QString WhereHistoryFileName(const QString &Schema, const QString &ObjectName);
// The key under which such a file keeps a value of a name (a column's width): the name itself
// when it is plain as above, otherwise escaped the same way, since keys are told apart without
// regard to case and end at "=" (so "v" and "V", or "a=b", keep values of their own).
QString KvIniNameKey(const QString &Name);
// Clears List; when ObjectName is not empty, adds the non-empty values of the keys "00".."19" of
// section "WHERE".
void LoadWhereHistory(const QString &Schema, const QString &ObjectName, QStringList &List);
// Writes the first 20 items of List as "00", "01" ...; keys beyond the items written are removed.
// Other sections of the file (column widths of the data view) are kept.
void SaveWhereHistory(const QString &Schema, const QString &ObjectName, const QStringList &List);

// Receives each output line of a program (without its line end).
using TkvLineSink = std::function<void(const QString &Line)>;
// Runs Program with Arguments (no shell), hidden, in the current folder and environment, showing
// the wait cursor. Standard output and standard error are read as they arrive (text in the
// system code page); every line ended by LF or CR LF goes to AddLine, and a last line without a
// line end is given when the program ends. Waits without spinning; Escape pressed on the active
// window stops the program. Returns whether the program could be started. ExitCode (when given)
// receives the program's exit code, or -1 when it crashed or was stopped. Environment (when given)
// is the program's whole environment in place of the current one (secrets the program needs go
// there, never into its arguments).
bool RunCommandLine(const QString &Program, const QStringList &Arguments, const TkvLineSink &AddLine,
                    int *ExitCode = nullptr, const QProcessEnvironment *Environment = nullptr);
