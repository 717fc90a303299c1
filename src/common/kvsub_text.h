// Small text, list, variant and file-name routines shared by many windows. Positions given as
// "1-based" follow the counting of the callers' texts (first character = 1).
#pragma once

class QWidget;

#include "kvwait.h" // IsEscapePressed(): the Escape poll of long loops

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>

class QComboBox;
class QObject;

// Splits one access-list entry grantee=privileges/grantor: the grantor is the text after the
// last "/" (a grantor in double quotes with its quotes), whoever it is; Grantor is not needed to
// find it and is kept for the callers. Grantee is the part before the last "=" unquoted, "public"
// when empty; Privileges the part after it.
void SplitAclItem(const QString &Item, const QString &Grantor, QString &Grantee, QString &Privileges);
int StringsIndexOf(const QStringList &Strings, const QString &Text);
int ComboIndexOf(const QComboBox *Combo, const QString &Text);
// Selects the item exactly equal to Text; no selection when there is none.
void ComboSelectText(QComboBox *Combo, const QString &Text);
// Commits a pending edit of the focused control (as if the focus left it). With Window, the
// control of that window that holds its focus, also while another window is the active one.
void ExitActiveControl(QWidget *Window = nullptr);
// Characters FromPos to ToPos inclusive (1-based).
QString CopyRange(const QString &Text, int FromPos, int ToPos);
// 1-based position of SubStr in Text, searching after position Index (whole text for Index <= 0;
// after both halves when Index holds the first half of a surrogate pair); 0 when absent.
int PosFrom(const QString &SubStr, const QString &Text, int Index);
// 1-based byte position of SubStr in the system-code-page bytes Text, searching from byte Offset
// and matching only at character starts; 0 when absent or when Text is shorter than Offset.
int AnsiPosFrom(const QByteArray &SubStr, const QByteArray &Text, int Offset);
// Path with a trailing "/".
QString AddPathDelimiter(const QString &Path);
QVariant VarIfThen(bool Flag, const QVariant &A, const QVariant &B);
// Text without tab, LF, CR and blank at both ends.
QString TrimWhite(const QString &Text);
bool StrInArray(const QString &Text, std::initializer_list<QString> Items);
bool StrInArray(const QString &Text, const QStringList &Items);
// Text without its first and last character when both are a double quote (a lone quote gives "").
QString StripDoubleQuotes(const QString &Text);
// Width in half-width columns: 1 for U+0020..U+007E and U+FF61..U+FF9F, 2 for anything else.
int TextDisplayWidth(const QString &Text);
// Two upper-case hexadecimal digits per byte of Text in UTF-16 little endian; with MaxBytes >= 0
// the bytes are first cut or padded with zero bytes to exactly MaxBytes.
QString TextToHex(const QString &Text, int MaxBytes);
double VarToFloatDef(const QVariant &V, double Default);
// "true" and "false" convert to 1 and 0.
int VarToIntDef(const QVariant &V, int Default);
QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default);
// FileName when no such file exists; else the first free name with 01..99 before the extension
// (100 when all are taken).
QString NumberedFileName(const QString &FileName);
// Deletes every empty line when the script option NullLine is on.
void RemoveEmptyLines(QStringList &Lines);
// Name without "/", "*", "?", "\", ":", "<", ">", double quote and "|".
QString CleanFileName(const QString &Name);
// Whether the character at Index (1-based) takes more than one byte in the system code page.
bool IsMultiByteChar(const QString &Text, int Index);

// The connection windows that RefreshObjectWindows reaches; registered by the main window.
using TkvWindowListProvider = std::function<QList<QObject *>()>;
void SetConnectionWindowsProvider(TkvWindowListProvider Provider);
// Sends the reload message 0x8002 (parameters 0, 0), synchronously, to every connection window.
void RefreshObjectWindows();
