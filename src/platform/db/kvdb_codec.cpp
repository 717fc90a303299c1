// Texts between the program and the server: converted to and from the character set the session
// uses (client_encoding), so that a session in EUC_JP or SJIS reads and writes the same texts as
// one in UTF8.
#include "kvdb.h"
#include "kvdb_internal.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

extern "C" const char *pg_encoding_to_char(int encoding); // libpq exports it without a header

namespace {

// The converter's name of each character set the server offers to clients, by the server's name.
// Missing: sets this platform cannot convert (a session in one of them is refused). SQL_ASCII is
// no character set at all (the server passes the database's bytes unchanged): they are read as
// UTF-8, as the program reads every other text.
const char *converterName(const QByteArray &PgName)
{
    static const QHash<QByteArray, const char *> names = {
        {"EUC_JP", "EUC-JP"},          {"SJIS", "windows-31j"},       {"EUC_CN", "EUC-CN"},
        {"EUC_KR", "EUC-KR"},          {"EUC_TW", "EUC-TW"},          {"BIG5", "windows-950"},
        {"GBK", "windows-936"},        {"GB18030", "GB18030"},        {"UHC", "windows-949"},
        // "ibm-819" rather than "ISO-8859-1": Qt's own Latin-1 turns what it cannot hold into "?"
        // without a word, ICU's says so.
        {"LATIN1", "ibm-819"},         {"LATIN2", "ISO-8859-2"},      {"LATIN3", "ISO-8859-3"},
        {"LATIN4", "ISO-8859-4"},      {"LATIN5", "ISO-8859-9"},      {"LATIN6", "ISO-8859-10"},
        {"LATIN7", "ISO-8859-13"},     {"LATIN8", "ISO-8859-14"},     {"LATIN9", "ISO-8859-15"},
        {"LATIN10", "ISO-8859-16"},    {"ISO_8859_5", "ISO-8859-5"},  {"ISO_8859_6", "ISO-8859-6"},
        {"ISO_8859_7", "ISO-8859-7"},  {"ISO_8859_8", "ISO-8859-8"},  {"WIN866", "ibm-866"},
        {"WIN874", "windows-874"},     {"WIN1250", "windows-1250"},   {"WIN1251", "windows-1251"},
        {"WIN1252", "windows-1252"},   {"WIN1253", "windows-1253"},   {"WIN1254", "windows-1254"},
        {"WIN1255", "windows-1255"},   {"WIN1256", "windows-1256"},   {"WIN1257", "windows-1257"},
        {"WIN1258", "windows-1258"},   {"KOI8R", "KOI8-R"},           {"KOI8U", "KOI8-U"},
    };
    return names.value(PgName, nullptr);
}

bool isAscii(QByteArrayView Bytes)
{
    for (const char c : Bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// Text in a set this platform cannot convert: the ASCII characters as they are, every other byte
// as the replacement character. Read as UTF-8 instead, some of those sets' codes would pass for
// other characters (EUC_JIS_2004's "表" for "ɽ"); the replacement character shows that something
// is there that cannot be shown, and is never sent back (a write in such a set takes ASCII only).
QString unconvertedText(QByteArrayView Bytes)
{
    QString text(Bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : Bytes)
        *out++ = uchar(c) < 0x80 ? QChar(QLatin1Char(c)) : QChar(QChar::ReplacementCharacter);
    return text;
}

// The server's EUC_JP is eucJP-ms: it writes the IBM extensions of the Windows set with the 0x8F
// prefix, where the platform's EUC-JP puts them in the rows 0xF9A1-0xFCFE, which the server
// refuses. These are the characters whose codes differ, as the server maps them: the three bytes
// 0x8F and Code. 'B' both ways; 'D' read only (the server writes the character under another
// code, which the platform writes alike); 'E' written only (the platform reads the code as the
// server does, but writes the character under another one).
struct TEucJpCode {
    char16_t Unicode;
    quint16 Code;
    char Way;
};
const TEucJpCode EucJpCodes[] = {
    {0x2116, 0xF4AC, 'D'}, {0x2121, 0xF4AD, 'D'}, {0x2160, 0xF3FD, 'D'}, {0x2161, 0xF3FE, 'D'}, {0x2162, 0xF4A1, 'D'},
    {0x2163, 0xF4A2, 'D'}, {0x2164, 0xF4A3, 'D'}, {0x2165, 0xF4A4, 'D'}, {0x2166, 0xF4A5, 'D'}, {0x2167, 0xF4A6, 'D'},
    {0x2168, 0xF4A7, 'D'}, {0x2169, 0xF4A8, 'D'}, {0x2170, 0xF3F3, 'B'}, {0x2171, 0xF3F4, 'B'}, {0x2172, 0xF3F5, 'B'},
    {0x2173, 0xF3F6, 'B'}, {0x2174, 0xF3F7, 'B'}, {0x2175, 0xF3F8, 'B'}, {0x2176, 0xF3F9, 'B'}, {0x2177, 0xF3FA, 'B'},
    {0x2178, 0xF3FB, 'B'}, {0x2179, 0xF3FC, 'B'}, {0x3231, 0xF4AB, 'D'}, {0x4E28, 0xB0A9, 'E'}, {0x4EE1, 0xB0C8, 'E'},
    {0x4EFC, 0xF4AF, 'B'}, {0x4F00, 0xB0D2, 'E'}, {0x4F03, 0xB0D4, 'E'}, {0x4F39, 0xB0E3, 'E'}, {0x4F56, 0xB0EE, 'E'},
    {0x4F8A, 0xB1A3, 'E'}, {0x4F92, 0xB1A7, 'E'}, {0x4F94, 0xB1A9, 'E'}, {0x4F9A, 0xB1AC, 'E'}, {0x4FC9, 0xB1BB, 'E'},
    {0x4FCD, 0xB1BE, 'E'}, {0x4FFF, 0xB1C8, 'E'}, {0x501E, 0xB1D7, 'E'}, {0x5022, 0xB1D8, 'E'}, {0x5040, 0xB1DF, 'E'},
    {0x5042, 0xB1E1, 'E'}, {0x5046, 0xB1E3, 'E'}, {0x5070, 0xB1F4, 'E'}, {0x5094, 0xB2A3, 'E'}, {0x50D8, 0xB2BB, 'E'},
    {0x50F4, 0xF4B0, 'B'}, {0x514A, 0xB2E6, 'E'}, {0x5164, 0xB2ED, 'E'}, {0x519D, 0xB2F5, 'E'}, {0x51BE, 0xB2FC, 'E'},
    {0x51EC, 0xF4B1, 'B'}, {0x5215, 0xB3B5, 'E'}, {0x529C, 0xB3D8, 'E'}, {0x52A6, 0xB3DB, 'E'}, {0x52AF, 0xB3DD, 'E'},
    {0x52C0, 0xB3E5, 'E'}, {0x52DB, 0xB3EE, 'E'}, {0x5300, 0xB3FB, 'E'}, {0x5307, 0xF4B2, 'B'}, {0x5324, 0xF4B3, 'B'},
    {0x5372, 0xB4C0, 'E'}, {0x5393, 0xB4C7, 'E'}, {0x53B2, 0xB4D0, 'E'}, {0x53DD, 0xB4DE, 'E'}, {0x548A, 0xF4B5, 'B'},
    {0x549C, 0xB5AA, 'E'}, {0x54A9, 0xB5AF, 'E'}, {0x54FF, 0xB5C4, 'E'}, {0x5586, 0xB5E8, 'E'}, {0x5759, 0xF4B6, 'B'},
    {0x5765, 0xB7C2, 'E'}, {0x57AC, 0xB7E4, 'E'}, {0x57C7, 0xB7E7, 'E'}, {0x57C8, 0xB7E8, 'E'}, {0x589E, 0xF4B9, 'B'},
    {0x58B2, 0xB8CE, 'E'}, {0x590B, 0xB8E1, 'E'}, {0x5953, 0xB8F5, 'E'}, {0x595B, 0xB8F7, 'E'}, {0x595D, 0xB8F8, 'E'},
    {0x5963, 0xB8FC, 'E'}, {0x59A4, 0xB9AF, 'E'}, {0x59BA, 0xB9B7, 'E'}, {0x5B56, 0xBABE, 'E'}, {0x5BC0, 0xBADB, 'E'},
    {0x5BD8, 0xBAE1, 'E'}, {0x5BEC, 0xF4BA, 'B'}, {0x5C1E, 0xBAEB, 'E'}, {0x5CA6, 0xBBB3, 'E'}, {0x5CBA, 0xBBB8, 'E'},
    {0x5CF5, 0xF4BB, 'B'}, {0x5D27, 0xBBCA, 'E'}, {0x5D42, 0xBBD0, 'E'}, {0x5D53, 0xF4BC, 'B'}, {0x5D6D, 0xBBDE, 'E'},
    {0x5DB8, 0xBBF4, 'E'}, {0x5DB9, 0xBBF5, 'E'}, {0x5DD0, 0xBBF9, 'E'}, {0x5F21, 0xBCE4, 'E'}, {0x5F34, 0xBCED, 'E'},
    {0x5F45, 0xBCF4, 'E'}, {0x5F67, 0xBCFE, 'E'}, {0x5FB7, 0xF4BE, 'B'}, {0x5FDE, 0xBDC2, 'E'}, {0x605D, 0xBDE7, 'E'},
    {0x6085, 0xF4BF, 'B'}, {0x608A, 0xBDF0, 'E'}, {0x60D5, 0xBEAC, 'E'}, {0x60DE, 0xBEB0, 'E'}, {0x60F2, 0xBEB3, 'E'},
    {0x6111, 0xBEBD, 'E'}, {0x6120, 0xF4C0, 'B'}, {0x6130, 0xBEC9, 'E'}, {0x6137, 0xBECD, 'E'}, {0x6198, 0xBEE4, 'E'},
    {0x6213, 0xBFA8, 'E'}, {0x62A6, 0xBFC9, 'E'}, {0x63F5, 0xC0C4, 'E'}, {0x6460, 0xC0E4, 'E'}, {0x649D, 0xC0F4, 'E'},
    {0x64CE, 0xC1A6, 'E'}, {0x654E, 0xF4C1, 'B'}, {0x6600, 0xC1F5, 'E'}, {0x6609, 0xC1F8, 'E'}, {0x6615, 0xC1FC, 'E'},
    {0x661E, 0xC2A1, 'E'}, {0x6624, 0xC2A5, 'E'}, {0x662E, 0xC2AB, 'E'}, {0x6631, 0xC2AD, 'E'}, {0x663B, 0xF4C2, 'B'},
    {0x6657, 0xC2B8, 'E'}, {0x6659, 0xC2BA, 'E'}, {0x6665, 0xF4C3, 'B'}, {0x6673, 0xC2C4, 'E'}, {0x6699, 0xC2D2, 'E'},
    {0x66A0, 0xC2D7, 'E'}, {0x66B2, 0xC2DB, 'E'}, {0x66BF, 0xC2DE, 'E'}, {0x66FA, 0xC2ED, 'E'}, {0x66FB, 0xC2BF, 'E'},
    {0x670E, 0xC2F0, 'E'}, {0x6766, 0xC3A1, 'E'}, {0x67BB, 0xC3B5, 'E'}, {0x67C0, 0xC3B9, 'E'}, {0x6801, 0xF4C6, 'B'},
    {0x6844, 0xC3D8, 'E'}, {0x6852, 0xC3C9, 'E'}, {0x68C8, 0xC3FC, 'E'}, {0x68CF, 0xC3FE, 'E'}, {0x6968, 0xC4CC, 'E'},
    {0x6998, 0xC4D9, 'E'}, {0x69E2, 0xC4EA, 'E'}, {0x6A30, 0xC4FD, 'E'}, {0x6A46, 0xC5A7, 'E'}, {0x6A6B, 0xF4C9, 'B'},
    {0x6A73, 0xC5B5, 'E'}, {0x6A7E, 0xC5B6, 'E'}, {0x6AE2, 0xF4CA, 'B'}, {0x6AE4, 0xC5D5, 'E'}, {0x6BD6, 0xC6B8, 'E'},
    {0x6C3F, 0xC6D7, 'E'}, {0x6C5C, 0xC6E0, 'E'}, {0x6C6F, 0xC6E3, 'E'}, {0x6C86, 0xC6EA, 'E'}, {0x6CDA, 0xC7A1, 'E'},
    {0x6D04, 0xC7AB, 'E'}, {0x6D6F, 0xC7C3, 'E'}, {0x6D87, 0xC7C7, 'E'}, {0x6D96, 0xC7CB, 'E'}, {0x6DAC, 0xC7CF, 'E'},
    {0x6DCF, 0xC7D9, 'E'}, {0x6DF2, 0xF4CC, 'B'}, {0x6DF8, 0xF4CB, 'B'}, {0x6DFC, 0xC7E6, 'E'}, {0x6E27, 0xC7EB, 'E'},
    {0x6E39, 0xC7EE, 'E'}, {0x6E3C, 0xC7F0, 'E'}, {0x6E5C, 0xC7FC, 'E'}, {0x6EBF, 0xC8B1, 'E'}, {0x6F88, 0xC8E5, 'E'},
    {0x6FB5, 0xC8F8, 'E'}, {0x6FF5, 0xC9A6, 'E'}, {0x7005, 0xC9AB, 'E'}, {0x7007, 0xC9AD, 'E'}, {0x7028, 0xF4CD, 'B'},
    {0x7085, 0xC9CA, 'E'}, {0x70AB, 0xC9D3, 'E'}, {0x70BB, 0xF4AE, 'B'}, {0x7104, 0xC9E3, 'E'}, {0x710F, 0xC9E9, 'E'},
    {0x7146, 0xC9F4, 'E'}, {0x7147, 0xC9F5, 'E'}, {0x715C, 0xC9FC, 'E'}, {0x71C1, 0xCAB3, 'E'}, {0x71FE, 0xCABD, 'E'},
    {0x72B1, 0xCAEF, 'E'}, {0x72BE, 0xCAF1, 'E'}, {0x7324, 0xCBAE, 'E'}, {0x7377, 0xCBCA, 'E'}, {0x73BD, 0xCBE6, 'E'},
    {0x73C9, 0xCBEA, 'E'}, {0x73D2, 0xCBEE, 'E'}, {0x73D6, 0xCBF0, 'E'}, {0x73E3, 0xCBF4, 'E'}, {0x73F5, 0xCBF9, 'E'},
    {0x7407, 0xCCA5, 'E'}, {0x7426, 0xCCAB, 'E'}, {0x7429, 0xCCAD, 'E'}, {0x742A, 0xCCAE, 'E'}, {0x742E, 0xCCB2, 'E'},
    {0x7462, 0xCCC2, 'E'}, {0x7489, 0xCCD0, 'E'}, {0x749F, 0xCCD9, 'E'}, {0x7501, 0xF4D0, 'B'}, {0x752F, 0xCDAA, 'E'},
    {0x756F, 0xCDBB, 'E'}, {0x7682, 0xF4D1, 'B'}, {0x769B, 0xCEBA, 'E'}, {0x769C, 0xCEBB, 'E'}, {0x769E, 0xF4D2, 'B'},
    {0x76A6, 0xCEC3, 'E'}, {0x7746, 0xCEF2, 'E'}, {0x7821, 0xCFD5, 'E'}, {0x784E, 0xCFE2, 'E'}, {0x7864, 0xCFE9, 'E'},
    {0x787A, 0xCFED, 'E'}, {0x7930, 0xF4D4, 'B'}, {0x7994, 0xD0E5, 'E'}, {0x799B, 0xD0E9, 'E'}, {0x7AD1, 0xD1E8, 'E'},
    {0x7AE7, 0xF4D9, 'B'}, {0x7AEB, 0xD1EC, 'E'}, {0x7B9E, 0xD2BB, 'E'}, {0x7D48, 0xD3E1, 'E'}, {0x7D5C, 0xD3E8, 'E'},
    {0x7DA0, 0xF4DC, 'B'}, {0x7DB7, 0xD4A7, 'E'}, {0x7DD6, 0xF4DD, 'B'}, {0x7E52, 0xD4D4, 'E'}, {0x7E8A, 0xD4E3, 'E'},
    {0x7F47, 0xD4F2, 'E'}, {0x7FA1, 0xD5AE, 'E'}, {0x8301, 0xD7DE, 'E'}, {0x8362, 0xF4DF, 'B'}, {0x837F, 0xD8A2, 'E'},
    {0x83C7, 0xD8B7, 'E'}, {0x83F6, 0xD8C1, 'E'}, {0x8448, 0xD8D1, 'E'}, {0x84B4, 0xD8F4, 'E'}, {0x84DC, 0xD9A1, 'E'},
    {0x8553, 0xD9C6, 'E'}, {0x8559, 0xD9C8, 'E'}, {0x856B, 0xD9D1, 'E'}, {0x85B0, 0xF4E1, 'B'}, {0x8807, 0xF4E4, 'B'},
    {0x88F5, 0xDCD3, 'E'}, {0x891C, 0xDCDF, 'E'}, {0x8A12, 0xDDC8, 'E'}, {0x8A37, 0xDDD4, 'E'}, {0x8A79, 0xDDEA, 'E'},
    {0x8AA7, 0xDDFA, 'E'}, {0x8ABE, 0xDEA4, 'E'}, {0x8ADF, 0xDEB0, 'E'}, {0x8AF6, 0xDEB5, 'E'}, {0x8B53, 0xDECB, 'E'},
    {0x8B7F, 0xF4E6, 'B'}, {0x8CF0, 0xDFB9, 'E'}, {0x8CF4, 0xF4E7, 'B'}, {0x8D12, 0xDFC3, 'E'}, {0x8D76, 0xF4E8, 'B'},
    {0x8ECF, 0xE0D9, 'E'}, {0x9067, 0xE1E2, 'E'}, {0x90DE, 0xF4EC, 'B'}, {0x9115, 0xF4EE, 'B'}, {0x9127, 0xE2C7, 'E'},
    {0x91D7, 0xE3A6, 'E'}, {0x91DA, 0xE3A8, 'E'}, {0x91DE, 0xE3A9, 'E'}, {0x91E4, 0xE3AA, 'E'}, {0x91E5, 0xE3AB, 'E'},
    {0x91ED, 0xE3AF, 'E'}, {0x91EE, 0xE3B0, 'E'}, {0x9206, 0xE3BC, 'E'}, {0x920A, 0xE3BF, 'E'}, {0x9210, 0xE3C1, 'E'},
    {0x9239, 0xE3D4, 'E'}, {0x923A, 0xE3D5, 'E'}, {0x923C, 0xE3D6, 'E'}, {0x9240, 0xE3D8, 'E'}, {0x924E, 0xE3DF, 'E'},
    {0x9251, 0xE3E1, 'E'}, {0x9259, 0xE3E3, 'E'}, {0x9267, 0xE3E9, 'E'}, {0x9277, 0xE3F1, 'E'}, {0x9278, 0xE3F2, 'E'},
    {0x9288, 0xE3F8, 'E'}, {0x92A7, 0xE4A6, 'E'}, {0x92D0, 0xE4BE, 'E'}, {0x92D3, 0xE4BF, 'E'}, {0x92D5, 0xE4C0, 'E'},
    {0x92D7, 0xE4C1, 'E'}, {0x92D9, 0xE4C3, 'E'}, {0x92E0, 0xE4C7, 'E'}, {0x92E7, 0xE4CB, 'E'}, {0x92F9, 0xE4D0, 'E'},
    {0x92FB, 0xE4D1, 'E'}, {0x92FF, 0xE4D2, 'E'}, {0x9302, 0xE4D4, 'E'}, {0x931D, 0xE4DB, 'E'}, {0x931E, 0xE4DC, 'E'},
    {0x9321, 0xE4DE, 'E'}, {0x9325, 0xE4E0, 'E'}, {0x9348, 0xE4E9, 'E'}, {0x9357, 0xE4EF, 'E'}, {0x9370, 0xE4FA, 'E'},
    {0x93A4, 0xE5B3, 'E'}, {0x93C6, 0xE5BF, 'E'}, {0x93DE, 0xE5C9, 'E'}, {0x93F8, 0xE5D0, 'E'}, {0x9431, 0xE5E2, 'E'},
    {0x9445, 0xE5EA, 'E'}, {0x9448, 0xE5EB, 'E'}, {0x9592, 0xF4F1, 'B'}, {0x969D, 0xE6E8, 'E'}, {0x96AF, 0xE6EF, 'E'},
    {0x9733, 0xE7AC, 'E'}, {0x973B, 0xF4F4, 'B'}, {0x9743, 0xE7AE, 'E'}, {0x974D, 0xF4F5, 'B'}, {0x974F, 0xE7B1, 'E'},
    {0x9751, 0xF4F6, 'B'}, {0x9755, 0xE7B2, 'E'}, {0x9857, 0xE8B1, 'E'}, {0x9865, 0xE8B6, 'E'}, {0x9927, 0xE8DD, 'E'},
    {0x999E, 0xF4FA, 'B'}, {0x9A4E, 0xE9D1, 'E'}, {0x9AD9, 0xF4FB, 'B'}, {0x9ADC, 0xE9ED, 'E'}, {0x9B72, 0xF4FC, 'B'},
    {0x9B75, 0xEACD, 'E'}, {0x9B8F, 0xEADB, 'E'}, {0x9BB1, 0xEAE6, 'E'}, {0x9BBB, 0xEAEA, 'E'}, {0x9C00, 0xEBA5, 'E'},
    {0x9D6B, 0xEBFA, 'E'}, {0x9D70, 0xEBFB, 'E'}, {0x9E19, 0xECD6, 'E'}, {0x9ED1, 0xF4FE, 'B'}, {0xF929, 0xF4C5, 'B'},
    {0xF9DC, 0xF4F2, 'B'}, {0xFA0E, 0xF4B4, 'B'}, {0xFA0F, 0xF4B7, 'B'}, {0xFA10, 0xF4B8, 'B'}, {0xFA11, 0xF4BD, 'B'},
    {0xFA12, 0xF4C4, 'B'}, {0xFA13, 0xF4C7, 'B'}, {0xFA14, 0xF4C8, 'B'}, {0xFA15, 0xF4CE, 'B'}, {0xFA16, 0xF4CF, 'B'},
    {0xFA17, 0xF4D3, 'B'}, {0xFA18, 0xF4D5, 'B'}, {0xFA19, 0xF4D6, 'B'}, {0xFA1A, 0xF4D7, 'B'}, {0xFA1B, 0xF4D8, 'B'},
    {0xFA1C, 0xF4DA, 'B'}, {0xFA1D, 0xF4DB, 'B'}, {0xFA1E, 0xF4DE, 'B'}, {0xFA1F, 0xF4E0, 'B'}, {0xFA20, 0xF4E2, 'B'},
    {0xFA21, 0xF4E3, 'B'}, {0xFA22, 0xF4E5, 'B'}, {0xFA23, 0xF4E9, 'B'}, {0xFA24, 0xF4EA, 'B'}, {0xFA25, 0xF4EB, 'B'},
    {0xFA26, 0xF4ED, 'B'}, {0xFA27, 0xF4EF, 'B'}, {0xFA28, 0xF4F0, 'B'}, {0xFA29, 0xF4F3, 'B'}, {0xFA2A, 0xF4F7, 'B'},
    {0xFA2B, 0xF4F8, 'B'}, {0xFA2C, 0xF4F9, 'B'}, {0xFA2D, 0xF4FD, 'B'}, {0xFF02, 0xF4AA, 'B'}, {0xFF07, 0xF4A9, 'B'},
    {0xFFE4, 0xA2C3, 'B'},
};

// The table both ways: codes read, characters written.
struct TEucJpMaps {
    QHash<quint16, char16_t> Reads;
    QHash<char16_t, quint16> Writes;
};

const TEucJpMaps &eucJpMaps()
{
    static const TEucJpMaps maps = [] {
        TEucJpMaps m;
        for (const TEucJpCode &c : EucJpCodes) {
            if (c.Way != 'E')
                m.Reads.insert(c.Code, c.Unicode);
            if (c.Way != 'D')
                m.Writes.insert(c.Unicode, c.Code);
        }
        return m;
    }();
    return maps;
}

// Codes the server writes for more than one character, each as the character the server reads
// the code back as and the other character it writes under the same code. In SJIS even two ASCII
// codes: "~" stands for U+203E as well, "\" for "¥".
struct TSharedCode {
    char16_t Read;
    char16_t Other;
};
const TSharedCode SjisSharedCodes[] = {
    {u'~', 0x203E},    {u'\\', 0x00A5},  {0xFF5E, 0x301C}, {0x2225, 0x2016},
    {0xFF0D, 0x2212}, {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC},
};
const TSharedCode EucJpSharedCodes[] = {
    {0xFFE4, 0x00A6},
};

} // namespace

KvClientCodec::KvClientCodec(const QByteArray &PgName) : FPgName(PgName)
{
    if (PgName == "UTF8" || PgName == "SQL_ASCII")
        return;
    FUtf8 = false;
    FConvertible = false;
    FEucJp = PgName == "EUC_JP";
    if (const char *name = converterName(PgName)) {
        FName = name;
        FDecoder = QStringDecoder(name, QStringConverter::Flag::Stateless);
        FConvertible = FDecoder.isValid() && QStringEncoder(name).isValid();
    }
}

KvClientCodec &KvClientCodec::Of(const PGconn *conn)
{
    const int id = conn ? PQclientEncoding(conn) : -1;
    // One per character set, made when a session first uses it; the program reads and writes on
    // one thread, so the decoder (which keeps no state between calls) serves every session. The
    // last one asked for is at hand without a look-up: it is asked for once per row read.
    thread_local QHash<int, std::shared_ptr<KvClientCodec>> codecs;
    thread_local int lastId = -2;
    thread_local KvClientCodec *last = nullptr;
    if (id == lastId)
        return *last;
    std::shared_ptr<KvClientCodec> &c = codecs[id];
    if (!c) {
        const char *name = id >= 0 ? pg_encoding_to_char(id) : nullptr;
        c = std::make_shared<KvClientCodec>(name && *name ? QByteArray(name) : QByteArray("UTF8"));
    }
    lastId = id;
    last = c.get();
    return *c;
}

QString KvClientCodec::decodeSet(QByteArrayView Bytes) const
{
    if (!FEucJp || !Bytes.contains('\x8F'))
        return QString(FDecoder.decode(Bytes));
    // The three-byte codes the server reads otherwise than the platform are taken from its table.
    const QHash<quint16, char16_t> &reads = eucJpMaps().Reads;
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Bytes.size();) {
        const uchar b = uchar(Bytes[i]);
        if (b == 0x8F && i + 2 < Bytes.size()) {
            const auto it = reads.constFind(quint16(uchar(Bytes[i + 1]) << 8 | uchar(Bytes[i + 2])));
            if (it != reads.constEnd()) {
                text += QString(FDecoder.decode(Bytes.sliced(start, i - start)));
                text += QChar(*it);
                start = i += 3;
                continue;
            }
            i += 3;
        } else {
            i += b < 0x80 ? 1 : 2;
        }
    }
    text += QString(FDecoder.decode(Bytes.sliced(start)));
    return text;
}

QByteArray KvClientCodec::encodeSet(QStringView Text, bool *Ok) const
{
    QStringEncoder encoder(FName.constData());
    QByteArray bytes;
    qsizetype start = 0;
    if (FEucJp) {
        const QHash<char16_t, quint16> &writes = eucJpMaps().Writes;
        for (qsizetype i = 0; i < Text.size(); ++i) {
            const auto it = writes.constFind(Text[i].unicode());
            if (it == writes.constEnd())
                continue;
            bytes += QByteArray(encoder.encode(Text.sliced(start, i - start)));
            bytes += char(0x8F);
            bytes += char(*it >> 8);
            bytes += char(*it & 0xFF);
            start = i + 1;
        }
    }
    bytes += QByteArray(encoder.encode(Text.sliced(start)));
    *Ok = !encoder.hasError();
    return bytes;
}

QString KvClientCodec::Decode(QByteArrayView Bytes)
{
    if (FUtf8 || isAscii(Bytes))
        return QString::fromUtf8(Bytes);
    return FConvertible ? decodeSet(Bytes) : unconvertedText(Bytes);
}

QByteArray KvClientCodec::ToUtf8(QByteArrayView Bytes)
{
    if (FUtf8 || isAscii(Bytes))
        return Bytes.toByteArray();
    return (FConvertible ? decodeSet(Bytes) : unconvertedText(Bytes)).toUtf8();
}

QByteArray KvClientCodec::Encode(QStringView Text) const
{
    if (FUtf8)
        return Text.toUtf8();
    // ASCII reads alike in every set a client may use: a session the user switched to a set
    // this platform cannot convert still takes the statement that switches it back.
    if (!FConvertible) {
        QByteArray bytes = Text.toUtf8();
        if (!isAscii(bytes))
            throw EkvDBError(UnconvertibleText(), QStringLiteral("22P05"));
        return bytes;
    }
    // A character the set cannot hold, or holds only as another one (a code the server reads
    // back as a different character), is not sent: the server would store what the user did
    // not write.
    bool ok = false;
    const QByteArray bytes = encodeSet(Text, &ok);
    if (ok && decodeSet(bytes) == Text)
        return bytes;
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype len = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const QStringView one = Text.sliced(i, len);
        bool good = false;
        const QByteArray b = encodeSet(one, &good);
        if (!good || decodeSet(b) != one) {
            const char32_t code = len == 2 ? QChar::surrogateToUcs4(Text[i], Text[i + 1]) : Text[i].unicode();
            throw EkvDBError(QStringLiteral("文字 \"%1\" (U+%2) は接続の文字セット %3 で表せないため、サーバーに送れません。")
                                 .arg(one.toString(), QStringLiteral("%1").arg(quint32(code), 4, 16, QLatin1Char('0')).toUpper(),
                                      QString::fromLatin1(FPgName)),
                             QStringLiteral("22P05"));
        }
        i += len;
    }
    return bytes; // a difference that no single character makes (none is known)
}

QByteArray KvClientCodec::FromUtf8(QByteArrayView Utf8) const
{
    if (FUtf8 || isAscii(Utf8))
        return Utf8.toByteArray();
    return Encode(QString::fromUtf8(Utf8));
}

bool KvClientCodec::Ambiguous(QStringView Text) const
{
    const auto holds = [&](const auto &Codes) {
        for (const QChar c : Text)
            for (const TSharedCode &code : Codes)
                if (c.unicode() == code.Read)
                    return true;
        return false;
    };
    if (FPgName == "SJIS")
        return holds(SjisSharedCodes);
    if (FEucJp)
        return holds(EucJpSharedCodes);
    return false;
}

QString KvClientCodec::UnconvertibleText() const
{
    return QStringLiteral("接続の文字セット %1 は、このプログラムでは変換できません。"
                          "設定の \"CharacterSet\" に UTF8 など別の文字セットを指定してください。")
        .arg(QString::fromLatin1(FPgName));
}

QString KvClientEncodingSetting(const QString &Setting)
{
    // Names the program's settings may hold from other products (Oracle's and Windows' names of
    // the same sets), as the server names those sets; every other name goes to the server as it
    // stands, and the server accepts its own names and their usual spellings ("Shift_JIS",
    // "EUC-JP", "utf-8").
    static const QHash<QString, QString> names = {
        {QStringLiteral("AL32UTF8"), QStringLiteral("UTF8")},     {QStringLiteral("JA16SJIS"), QStringLiteral("SJIS")},
        {QStringLiteral("JA16SJISTILDE"), QStringLiteral("SJIS")}, {QStringLiteral("JA16EUC"), QStringLiteral("EUC_JP")},
        {QStringLiteral("JA16EUCTILDE"), QStringLiteral("EUC_JP")}, {QStringLiteral("ZHS16GBK"), QStringLiteral("GBK")},
        {QStringLiteral("ZHS16CGB231280"), QStringLiteral("EUC_CN")}, {QStringLiteral("ZHT16BIG5"), QStringLiteral("BIG5")},
        {QStringLiteral("ZHT16MSWIN950"), QStringLiteral("BIG5")}, {QStringLiteral("KO16MSWIN949"), QStringLiteral("UHC")},
        {QStringLiteral("KO16KSC5601"), QStringLiteral("EUC_KR")}, {QStringLiteral("WE8ISO8859P1"), QStringLiteral("LATIN1")},
        {QStringLiteral("WE8MSWIN1252"), QStringLiteral("WIN1252")}, {QStringLiteral("CL8MSWIN1251"), QStringLiteral("WIN1251")},
        {QStringLiteral("CP932"), QStringLiteral("SJIS")},        {QStringLiteral("MS932"), QStringLiteral("SJIS")},
        {QStringLiteral("WINDOWS-31J"), QStringLiteral("SJIS")},  {QStringLiteral("CP936"), QStringLiteral("GBK")},
        {QStringLiteral("CP949"), QStringLiteral("UHC")},         {QStringLiteral("CP950"), QStringLiteral("BIG5")},
    };
    const QString name = Setting.trimmed();
    return names.value(name.toUpper(), name);
}

// ---------------------------------------------------------------------------------------------

QString TkvConnection::ClientEncoding() const
{
    return FConn ? QString::fromLatin1(KvClientCodec::Of(FConn).PgName()) : QString();
}

QByteArray TkvConnection::ToServer(QStringView Text) const
{
    return KvClientCodec::Of(FConn).Encode(Text);
}

QByteArray TkvConnection::Utf8ToServer(QByteArrayView Utf8) const
{
    return KvClientCodec::Of(FConn).FromUtf8(Utf8);
}

QString TkvConnection::FromServer(QByteArrayView Bytes) const
{
    return KvClientCodec::Of(FConn).Decode(Bytes);
}
