// The formatter's reading of standard_conforming_strings over the statements of a script.
#include "kvsub_sqlformat_strings.h"
#include "kvsub_sqlconst.h"

#include <cstring>

namespace {

// More than this many states at once, and the script is taken as one that cannot be followed.
constexpr int kMaxWorlds = 64;
// The tokens of a statement kept for its classification; the statements it looks for are short.
constexpr int kMaxTokens = 12;

char16_t upper(char16_t u)
{
    return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u;
}

// Whether Text is the keyword (ASCII letters compared without regard to case).
bool sameWord(QStringView Text, const char *Keyword)
{
    const qsizetype len = qsizetype(strlen(Keyword));
    if (Text.size() != len)
        return false;
    for (qsizetype i = 0; i < len; ++i)
        if (upper(Text[i].unicode()) != char16_t(Keyword[i]))
            return false;
    return true;
}

// The name of the setting, compared without regard to case (as the server looks settings up).
constexpr const char *kSetting = "STANDARD_CONFORMING_STRINGS";

bool isPrefixedQuote(QStringView Text, qsizetype Quote)
{
    return Text.size() > Quote && Text[Quote] == QLatin1Char('\'');
}

// A name cut to what the server keeps of it: NAMEDATALEN - 1 bytes, never inside a character.
QString truncatedName(const QString &Name)
{
    const QByteArray bytes = Name.toUtf8();
    constexpr qsizetype kMaxBytes = 63;
    if (bytes.size() <= kMaxBytes)
        return Name;
    qsizetype cut = kMaxBytes;
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(bytes.left(cut));
}

// The value of a string constant written Text (from its prefix through its last piece and its
// UESCAPE clause) as the server reads it with the setting Conforming; false where the server
// refuses it or takes it for something else than a plain string (N'', B'', X'').
bool constantValue(const QString &Text, bool Conforming, QString &Value)
{
    if (isPrefixedQuote(Text, 1)) {
        const char16_t u = upper(Text[0].unicode());
        if (u == u'N' || u == u'B' || u == u'X')
            return false;
    }
    const TkvSqlConstant c = KvReadStringConstant(Text, 0, Conforming);
    if (c.Start != 0 || c.End != Text.size() || !c.Error.isEmpty())
        return false;
    Value = c.Value;
    return true;
}

// A quoted name written Text ("..." or U&"..." with an optional UESCAPE clause) with its quotes
// and escapes undone; false where the server refuses it.
bool decodedName(const QString &Text, QString &Name)
{
    qsizetype q = 0;
    const bool unicode = Text.size() > 2 && upper(Text[0].unicode()) == u'U' && Text[1] == QLatin1Char('&');
    if (unicode)
        q = 2;
    if (q >= Text.size() || Text[q] != QLatin1Char('"'))
        return false;
    QString body;
    qsizetype j = q + 1;
    for (;; ++j) {
        if (j >= Text.size())
            return false;
        if (Text[j] == QLatin1Char('"')) {
            if (j + 1 < Text.size() && Text[j + 1] == QLatin1Char('"')) {
                body += QLatin1Char('"');
                ++j;
                continue;
            }
            break;
        }
        body += Text[j];
    }
    if (body.isEmpty())
        return false; // a zero-length name
    if (!unicode) {
        Name = body;
        return true;
    }
    char16_t escape = u'\\';
    const QString rest = Text.mid(j + 1).trimmed();
    if (!rest.isEmpty()) {
        if (!rest.startsWith(QLatin1String("UESCAPE"), Qt::CaseInsensitive))
            return false;
        const QString constant = rest.mid(7).trimmed();
        QString value;
        if (upper(constant[0].unicode()) == u'U' || !constantValue(constant, true, value) ||
            !KvIsUnicodeEscapeChar(value))
            return false;
        escape = value[0].unicode();
    }
    QString error;
    Name.clear();
    return KvUnescapeUnicodeBody(body, escape, Name, error) && !Name.isEmpty();
}

// A name (a word or a quoted name) as the server keeps it: a word folded to lower case (ASCII
// letters only), a quoted name as written with its escapes undone, both cut to the server's
// length. Empty where the token is no name.
QString nameOf(QStringView Text, bool Quoted)
{
    QString r;
    if (Quoted) {
        if (!decodedName(Text.toString(), r))
            return QString();
    } else {
        r = Text.toString();
        for (QChar &c : r)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(char16_t(c.unicode() + 32));
    }
    return truncatedName(r);
}

// The value of a boolean setting as the server reads a string (on, off, true, false, yes, no,
// 1, 0 and unique prefixes of the words, without regard to case): 1 true, 0 false, -1 none.
int boolValue(QStringView v)
{
    auto prefixOf = [&](const char *word, qsizetype minLen) {
        const qsizetype len = qsizetype(strlen(word));
        if (v.size() < minLen || v.size() > len)
            return false;
        for (qsizetype i = 0; i < v.size(); ++i)
            if (upper(v[i].unicode()) != char16_t(word[i]))
                return false;
        return true;
    };
    if (prefixOf("TRUE", 1) || prefixOf("YES", 1) || prefixOf("ON", 2) || v == u"1")
        return 1;
    if (prefixOf("FALSE", 1) || prefixOf("NO", 1) || prefixOf("OFF", 2) || v == u"0")
        return 0;
    return -1;
}

// The value a SET gives the setting: a number is the integer it reads as (00 is 0, -0 is 0, so
// both are off), a word or a string as the words above; -1 for a value the server refuses.
int settingValue(const QString &Text, bool Quoted, bool Minus)
{
    if (Quoted)
        return Minus ? -1 : boolValue(Text);
    QStringView digits(Text);
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    bool number = !digits.isEmpty();
    for (QChar c : digits)
        number = number && c.unicode() >= '0' && c.unicode() <= '9';
    if (number) {
        while (digits.startsWith(u'0'))
            digits = digits.mid(1);
        if (digits.isEmpty())
            return 0;
        return digits == u"1" && !Minus ? 1 : -1;
    }
    if (Minus || Text.startsWith(QLatin1Char('+')))
        return -1;
    return boolValue(Text);
}

} // namespace

TkvStringReading::TkvStringReading()
{
    // Outside a transaction block, or inside one the session had open before the script.
    TWorld idle;
    TWorld block;
    block.Block = TWorld::InBlock;
    block.Outer = true;
    FWorlds = {idle, block};
    FReading = rdStandard;
}

void TkvStringReading::Word(QStringView Text, bool InBody)
{
    token(tkWord, Text, InBody);
}

void TkvStringReading::Constant(QStringView Text, bool Continues, bool InBody)
{
    // A continuation makes one constant with the one before it; so does the constant of a
    // UESCAPE clause with the U& constant or name it follows.
    if (!FTokens.isEmpty() && FTokens.last().Kind != tkPunct &&
        (FEscapeClause || (Continues && FTokens.last().Kind == tkConstant))) {
        FTokens.last().Text += (FEscapeClause ? QStringLiteral(" UESCAPE ") : QStringLiteral("\n")) + Text.toString();
        FEscapeClause = false;
        return;
    }
    token(tkConstant, Text, InBody);
}

void TkvStringReading::Name(QStringView Text, bool InBody)
{
    token(tkName, Text, InBody);
}

void TkvStringReading::Punct(QChar Char, bool InBody)
{
    token(tkPunct, QStringView(&Char, 1), InBody);
}

void TkvStringReading::token(TTokenKind Kind, QStringView Text, bool InBody)
{
    if (FTokens.isEmpty() && !FUnreadable)
        FInBody = InBody;
    if (Kind == tkWord && sameWord(Text, "UESCAPE") && !FTokens.isEmpty() && FTokens.last().Kind != tkWord &&
        FTokens.last().Kind != tkPunct && upper(FTokens.last().Text[0].unicode()) == u'U') {
        FEscapeClause = true;
        return;
    }
    FEscapeClause = false;
    // The last token stays in the list (beyond the first ones kept for the classification) until
    // it is complete: a continuation or a UESCAPE clause may still join it.
    if (!FTokens.isEmpty() && FTokens.size() > kMaxTokens) {
        noteNames(FTokens.last());
        FTokens.removeLast();
    }
    if (!FTokens.isEmpty())
        noteNames(FTokens.last());
    FTokens.append({Kind, Text.toString(), FMinus});
    FMinus = false;
}

// Whether the token names the setting, or set_config or pg_settings (through which a statement
// may change the setting without naming it).
void TkvStringReading::noteNames(TToken &Token)
{
    if (Token.Noted)
        return;
    Token.Noted = true;
    auto note = [&](QStringView Name) {
        if (sameWord(Name, kSetting))
            FNamesSetting = true;
        if (sameWord(Name, "SET_CONFIG") || sameWord(Name, "PG_SETTINGS"))
            FMayChange = true;
    };
    switch (Token.Kind) {
    case tkWord:
        for (QStringView part : QStringView(Token.Text).split(u'.'))
            note(part);
        break;
    case tkName:
        note(nameOf(Token.Text, true));
        break;
    case tkConstant:
        // A constant may be a statement run where it stands (query_to_xml('select set_config(...)'),
        // a dollar-quoted query): the names count anywhere in its text.
        for (bool conforming : {true, false}) {
            QString value;
            if (constantValue(Token.Text, conforming, value)) {
                if (value.contains(QLatin1String(kSetting), Qt::CaseInsensitive))
                    FNamesSetting = true;
                if (value.contains(QLatin1String("SET_CONFIG"), Qt::CaseInsensitive) ||
                    value.contains(QLatin1String("PG_SETTINGS"), Qt::CaseInsensitive))
                    FMayChange = true;
            }
        }
        break;
    case tkPunct:
        break;
    }
}

void TkvStringReading::Minus()
{
    FMinus = true;
}

void TkvStringReading::Unreadable(bool MayEndStatements)
{
    FUnreadable = true;
    if (MayEndStatements)
        FLost = true;
    update();
}

// The value the token gives the setting in a SET, as read with the setting on and off.
void TkvStringReading::valueOf(const TToken &Token, TStatement &St) const
{
    St.ValueOn = St.ValueOff = vRefused;
    switch (Token.Kind) {
    case tkWord:
        if (sameWord(Token.Text, "DEFAULT"))
            St.ValueOn = St.ValueOff = Token.Minus ? vRefused : vDefault;
        else
            St.ValueOn = St.ValueOff = qint8(settingValue(Token.Text, false, Token.Minus));
        break;
    case tkName: {
        // A quoted name is the word as written.
        QString name;
        if (!Token.Minus && decodedName(Token.Text, name))
            St.ValueOn = St.ValueOff = qint8(boolValue(truncatedName(name)));
        break;
    }
    case tkConstant: {
        if (Token.Minus)
            break;
        QString value;
        if (constantValue(Token.Text, true, value))
            St.ValueOn = qint8(boolValue(value));
        if (constantValue(Token.Text, false, value))
            St.ValueOff = qint8(boolValue(value));
        break;
    }
    case tkPunct:
        break;
    }
}

TkvStringReading::TStatement TkvStringReading::classify() const
{
    TStatement st;
    const int n = int(FTokens.size());
    if (n == 0 && !FUnreadable)
        return st;
    if (FInBody) {
        st.Kind = kOther;
        return st;
    }
    // psql puts a variable's value in place of its name: where it stands for the statement itself,
    // or in a statement whose name or value decides what it does to the setting or to the
    // transaction, anything may follow.
    if (FVariable) {
        bool decides = FVariableFirst;
        for (const char *k : {"SET", "RESET", "SAVEPOINT", "RELEASE", "ROLLBACK", "COMMIT", "END", "ABORT", "BEGIN",
                              "START", "PREPARE", "DISCARD"})
            decides = decides || (n > 0 && FTokens[0].Kind == tkWord && sameWord(FTokens[0].Text, k));
        if (decides) {
            st.Kind = kUnknown;
            return st;
        }
    }
    auto kw = [&](int i, const char *k) { return i < n && FTokens[i].Kind == tkWord && sameWord(FTokens[i].Text, k); };
    auto punct = [&](int i, char16_t c) { return i < n && FTokens[i].Kind == tkPunct && FTokens[i].Text[0] == c; };
    auto isName = [&](int i) { return i < n && (FTokens[i].Kind == tkWord || FTokens[i].Kind == tkName); };
    auto name = [&](int i) { return nameOf(FTokens[i].Text, FTokens[i].Kind == tkName); };
    auto isSetting = [&](int i) { return isName(i) && sameWord(name(i), kSetting); };
    auto chain = [&](int from) {
        for (int i = from; i < n; ++i)
            if (kw(i, "AND"))
                return !kw(i + 1, "NO");
        return false;
    };
    // What may change the setting later: a routine the script creates (its body may change it
    // when it is called), or a statement that names the setting and makes something that stays.
    int object = kw(0, "CREATE") ? 1 : -1;
    if (kw(1, "OR") && kw(2, "REPLACE"))
        object = 3;
    const bool routine = object > 0 && (kw(object, "FUNCTION") || kw(object, "PROCEDURE"));
    const bool stays = kw(0, "CREATE") || kw(0, "ALTER") || kw(0, "PREPARE");
    if (kw(0, "DO")) {
        st.Kind = kOtherSetting;
        st.Hooks = true;
        return st;
    }
    if (FUnreadable) {
        st.Kind = kOtherSetting;
        st.Hooks = routine || stays;
        return st;
    }
    const bool mayChange = FNamesSetting || FMayChange;
    st.Hooks = routine || (stays && mayChange);
    st.Kind = mayChange ? kOtherSetting : kOther;
    if (routine)
        return st;
    if (kw(0, "SET")) {
        int i = 1;
        bool local = false;
        if (kw(1, "LOCAL")) {
            local = true;
            i = 2;
        } else if (kw(1, "SESSION") && !kw(2, "CHARACTERISTICS") && !kw(2, "AUTHORIZATION")) {
            i = 2;
        }
        if (!isSetting(i))
            return st;
        // A value the server refuses makes a failed statement that sets nothing.
        st.Kind = kOther;
        ++i;
        if (kw(i, "FROM") && kw(i + 1, "CURRENT") && i + 2 == n) {
            st.ValueOn = st.ValueOff = vCurrent;
        } else {
            if (!kw(i, "TO") && !punct(i, u'='))
                return st;
            ++i;
            // One value and nothing after it.
            if (i != n - 1)
                return st;
            valueOf(FTokens[i], st);
            if (st.ValueOn == vRefused && st.ValueOff == vRefused)
                return st;
        }
        st.Kind = local ? kSetLocal : kSet;
        return st;
    }
    if (kw(0, "RESET")) {
        st.Kind = kOther;
        if (n == 2 && (isSetting(1) || kw(1, "ALL"))) {
            st.Kind = kSet;
            st.ValueOn = st.ValueOff = vDefault;
        }
        return st;
    }
    if (kw(0, "SHOW")) {
        st.Kind = kOther;
        return st;
    }
    if (kw(0, "BEGIN")) {
        // BEGIN alone or with transaction words; BEGIN followed by anything else opens a block of
        // procedural code.
        if (n == 1 || kw(1, "WORK") || kw(1, "TRANSACTION") || kw(1, "ISOLATION") || kw(1, "READ") ||
            kw(1, "DEFERRABLE") || kw(1, "NOT"))
            st.Kind = kBegin;
        return st;
    }
    if (kw(0, "START") && kw(1, "TRANSACTION")) {
        st.Kind = kBegin;
        return st;
    }
    if (kw(0, "COMMIT") || kw(0, "END")) {
        if (!kw(1, "PREPARED")) {
            st.Kind = kCommit;
            st.Chain = chain(1);
        }
        return st;
    }
    if (kw(0, "PREPARE") && kw(1, "TRANSACTION")) {
        st.Kind = kPrepare;
        return st;
    }
    if (kw(0, "ROLLBACK") || kw(0, "ABORT")) {
        if (kw(1, "PREPARED"))
            return st;
        int i = 1;
        if (kw(i, "WORK") || kw(i, "TRANSACTION"))
            ++i;
        if (kw(0, "ROLLBACK") && kw(i, "TO")) {
            ++i;
            if (kw(i, "SAVEPOINT"))
                ++i;
            if (i == n - 1 && isName(i) && !name(i).isEmpty()) {
                st.Kind = kRollbackTo;
                st.Name = name(i);
            }
            return st;
        }
        st.Kind = kRollback;
        st.Chain = chain(i);
        return st;
    }
    if (kw(0, "SAVEPOINT")) {
        if (n == 2 && isName(1) && !name(1).isEmpty()) {
            st.Kind = kSavepoint;
            st.Name = name(1);
        }
        return st;
    }
    if (kw(0, "RELEASE")) {
        const int i = kw(1, "SAVEPOINT") ? 2 : 1;
        if (i == n - 1 && isName(i) && !name(i).isEmpty()) {
            st.Kind = kRelease;
            st.Name = name(i);
        }
        return st;
    }
    if (kw(0, "DISCARD") && kw(1, "ALL") && n == 2) {
        st.Kind = kDiscardAll;
        return st;
    }
    // Any other statement may run what the script made before it (a routine it created).
    if (FHooked)
        st.Kind = kOtherSetting;
    return st;
}

// The state after a statement fails in a transaction block: the block is failed, and the
// settings made since its innermost savepoint (or since it began) are undone.
TkvStringReading::TWorld TkvStringReading::failed(TWorld World)
{
    if (World.Block != TWorld::InBlock)
        return World;
    if (World.Savepoints) {
        World.Cur = World.Savepoints->Cur;
        World.Kept = World.Savepoints->Kept;
    } else {
        World.Cur = World.Kept = World.Before;
    }
    World.Block = TWorld::Failed;
    return World;
}

// The states after a SET (Local: SET LOCAL) of Value in World.
QList<TkvStringReading::TWorld> TkvStringReading::withValue(TWorld World, qint8 Value, bool Local)
{
    if (Value == vCurrent)
        Value = World.Cur;
    if (Value == vDefault) {
        if (World.Default < 0) {
            // The session's default is not known: it may be either, and stays what it is.
            QList<TWorld> r;
            for (qint8 d : {qint8(0), qint8(1)}) {
                World.Default = d;
                r += withValue(World, d, Local);
            }
            return r;
        }
        Value = World.Default;
    }
    if (World.Block == TWorld::Idle) {
        if (!Local)
            World.Cur = World.Kept = World.Before = Value; // SET LOCAL outside a block does nothing
    } else if (World.Block == TWorld::InBlock) {
        World.Cur = Value;
        if (!Local)
            World.Kept = Value;
    } // a failed block refuses it
    return {World};
}

QList<TkvStringReading::TWorld> TkvStringReading::apply(const TWorld &World, const TStatement &St)
{
    TWorld w = World;
    const bool idle = w.Block == TWorld::Idle, inBlock = w.Block == TWorld::InBlock;
    auto ended = [](TWorld e, qint8 Value, bool Chain) {
        e.Cur = e.Kept = e.Before = Value;
        e.Savepoints.reset();
        e.Outer = false;
        e.Block = Chain ? TWorld::InBlock : TWorld::Idle;
        return e;
    };
    switch (St.Kind) {
    case kNone:
        return {w};
    case kUnknown:
        return anyWorld();
    case kSet:
    case kSetLocal: {
        // The statement is read as the setting is before it.
        const qint8 value = w.Cur ? St.ValueOn : St.ValueOff;
        if (value == vRefused)
            return inBlock ? QList<TWorld>{failed(w)} : QList<TWorld>{w};
        return withValue(w, value, St.Kind == kSetLocal);
    }
    case kBegin:
        if (idle) {
            w.Block = TWorld::InBlock;
            w.Kept = w.Before = w.Cur;
        }
        return {w};
    case kCommit:
        if (idle)
            return {w};
        // A failed block ends as a rollback.
        return {ended(w, inBlock ? w.Kept : w.Before, St.Chain)};
    case kPrepare:
        if (idle)
            return {w};
        // Prepared, the transaction keeps its SETs as a commit would; where the server refuses
        // to prepare it (prepared transactions are off, or it failed) it is rolled back.
        if (inBlock)
            return {ended(w, w.Kept, false), ended(w, w.Before, false)};
        return {ended(w, w.Before, false)};
    case kRollback:
        if (idle)
            return {w};
        return {ended(w, w.Before, St.Chain)};
    case kSavepoint:
        if (inBlock)
            w.Savepoints = std::make_shared<const TSavepoint>(TSavepoint{St.Name, w.Cur, w.Kept, w.Savepoints});
        return {w};
    case kRollbackTo: {
        if (idle)
            return {w};
        for (const TSavepoint *sp = w.Savepoints.get(); sp; sp = sp->Below.get()) {
            if (sp->Name == St.Name) {
                w.Cur = sp->Cur;
                w.Kept = sp->Kept;
                // The savepoint stays; those made after it go.
                while (w.Savepoints.get() != sp)
                    w.Savepoints = w.Savepoints->Below;
                w.Block = TWorld::InBlock;
                return {w};
            }
        }
        // Not one of the script's: the session's own from before the script, or none.
        QList<TWorld> r{inBlock ? failed(w) : w};
        if (w.Outer) {
            TWorld back = w;
            back.Cur = back.Kept = back.Before;
            back.Savepoints.reset();
            back.Block = TWorld::InBlock;
            r.append(back);
        }
        return r;
    }
    case kRelease: {
        if (!inBlock)
            return {w};
        for (const TSavepoint *sp = w.Savepoints.get(); sp; sp = sp->Below.get()) {
            if (sp->Name == St.Name) {
                w.Savepoints = sp->Below; // it and those made after it go
                return {w};
            }
        }
        QList<TWorld> r{failed(w)};
        if (w.Outer) {
            TWorld released = w;
            released.Savepoints.reset();
            r.append(released);
        }
        return r;
    }
    case kDiscardAll:
        if (idle)
            return withValue(w, vDefault, false);
        return {failed(w)}; // not allowed inside a transaction block
    case kOther:
        if (inBlock)
            return {w, failed(w)};
        return {w};
    case kOtherSetting: {
        if (!idle && !inBlock)
            return {w};
        // The default too may have changed (ALTER SYSTEM, then a reload of the configuration).
        w.Default = -1;
        QList<TWorld> r;
        for (qint8 cur : {qint8(0), qint8(1)}) {
            TWorld v = w;
            v.Cur = cur;
            if (idle) {
                v.Kept = v.Before = cur;
                r.append(v);
            } else {
                for (qint8 kept : {w.Kept, qint8(0), qint8(1)}) {
                    v.Kept = kept;
                    r.append(v);
                }
            }
        }
        if (inBlock)
            r.append(failed(w));
        return r;
    }
    }
    return {w};
}

void TkvStringReading::EndStatement(bool Grouped)
{
    if (!FTokens.isEmpty())
        noteNames(FTokens.last());
    TStatement st = classify();
    FTokens.clear();
    FInBody = FNamesSetting = FMayChange = FEscapeClause = FUnreadable = FMinus = false;
    FVariable = FVariableFirst = false;
    if (st.Hooks)
        FHooked = true;
    // psql sends no empty statement: the one it sent last stays the one \g sends again.
    if (st.Kind != kNone || Grouped || FInGroup) {
        FLast = st;
        if (Grouped || FInGroup)
            FLast.Kind = kUnknown; // sent again, the group is read as the setting stands then
    }
    if (Grouped && !FInGroup) {
        FInGroup = true;
        FGroupStart = FGroupEnds = FWorlds;
    }
    // Later statements of a group were read as the setting stood before the group, not as the
    // states say: a value that reads otherwise with the setting on and off is not known.
    if (FInGroup && FGroupStart != FWorlds && (st.Kind == kSet || st.Kind == kSetLocal) && st.ValueOn != st.ValueOff)
        st.Kind = kOtherSetting;
    if (!FLost && st.Kind != kNone) {
        QList<TWorld> next;
        for (const TWorld &w : std::as_const(FWorlds)) {
            unite(next, apply(w, st));
            if (FMayFail)
                unite(next, {failed(w)});
        }
        FWorlds = next;
    }
    FMayFail = false;
    if (FInGroup) {
        unite(FGroupEnds, FWorlds);
        if (Grouped) {
            if (FGroupEnds.size() > kMaxWorlds)
                FLost = true;
            return; // the reading stays the group's
        }
        FWorlds = FGroupEnds;
        FInGroup = false;
        FGroupStart.clear();
        FGroupEnds.clear();
    }
    if (FWorlds.size() > kMaxWorlds)
        FLost = true;
    update();
}

void TkvStringReading::Discard(bool Described)
{
    if (!FTokens.isEmpty())
        noteNames(FTokens.last());
    if (Described) {
        FLast = classify();
        if (FInGroup)
            FLast.Kind = kUnknown;
    }
    FTokens.clear();
    FInBody = FNamesSetting = FMayChange = FEscapeClause = FUnreadable = FMinus = false;
    FVariable = FVariableFirst = FMayFail = false;
    if (FInGroup) {
        FWorlds = FGroupStart;
        FInGroup = false;
        FGroupStart.clear();
        FGroupEnds.clear();
    }
    update();
}

void TkvStringReading::Repeat()
{
    if (!FLost && FLast.Kind != kNone) {
        QList<TWorld> next;
        for (const TWorld &w : std::as_const(FWorlds))
            unite(next, apply(w, FLast));
        FWorlds = next;
        if (FWorlds.size() > kMaxWorlds)
            FLost = true;
    }
    update();
}

void TkvStringReading::NewSession()
{
    for (qint8 d : {qint8(0), qint8(1)}) {
        TWorld w;
        w.Cur = w.Kept = w.Before = w.Default = d;
        unite(FWorlds, {w});
    }
    if (FWorlds.size() > kMaxWorlds)
        FLost = true;
    update();
}

void TkvStringReading::Forget()
{
    FWorlds = anyWorld();
    update();
}

void TkvStringReading::MayFail()
{
    FMayFail = true;
}

void TkvStringReading::Lose()
{
    FLost = true;
    update();
}

void TkvStringReading::Branch(TBranch Kind)
{
    // A statement left open across the line is sent or not as the branches go.
    if (!FTokens.isEmpty())
        FUnreadable = true;
    if (Kind == brIf) {
        TBranchFrame frame{FWorlds, {}, FBranches.empty() ? QList<TWorld>() : FBranches.back().Seen, false};
        unite(frame.Seen, FWorlds);
        FBranches.push_back(std::move(frame));
    } else if (!FBranches.empty()) {
        TBranchFrame &top = FBranches.back();
        unite(top.Ends, FWorlds);
        unite(top.Seen, FWorlds);
        if (Kind == brEndif) {
            // No branch taken leaves the states of the \if, unless there was an \else.
            QList<TWorld> after = top.Ends;
            if (!top.Else)
                unite(after, top.Entry);
            FBranches.pop_back();
            FWorlds = after;
        } else {
            // Each branch starts from the states of the \if.
            FWorlds = top.Entry;
            if (Kind == brElse)
                top.Else = true;
        }
    }
    // The blocks below the innermost were looked at when they changed.
    if (!FBranches.empty() && FBranches.back().Seen.size() > kMaxWorlds)
        FLost = true;
    if (FWorlds.size() > kMaxWorlds)
        FLost = true;
    update();
}

void TkvStringReading::Variable()
{
    if (FTokens.isEmpty() && !FUnreadable)
        FVariableFirst = true;
    FVariable = true;
}

// Every state the server can be in: outside a block, or inside one (also a failed one) with any
// setting now, at its start and to be kept, savepoints the text does not show, and a default the
// text does not tell.
QList<TkvStringReading::TWorld> TkvStringReading::anyWorld()
{
    QList<TWorld> r;
    for (qint8 cur : {qint8(0), qint8(1)}) {
        TWorld idle;
        idle.Cur = idle.Kept = idle.Before = cur;
        r.append(idle);
        for (TWorld::TBlock block : {TWorld::InBlock, TWorld::Failed})
            for (qint8 kept : {qint8(0), qint8(1)})
                for (qint8 before : {qint8(0), qint8(1)}) {
                    TWorld w;
                    w.Block = block;
                    w.Cur = cur;
                    w.Kept = kept;
                    w.Before = before;
                    w.Outer = true;
                    r.append(w);
                }
    }
    return r;
}

TkvStringReading::TSavepoint::~TSavepoint()
{
    TSavepoints next = std::move(Below);
    while (next && next.use_count() == 1) {
        TSavepoints below = std::move(next->Below);
        next = std::move(below); // frees the node, whose own stack is now empty
    }
}

// Two stacks of savepoints alike: the same names and settings, compared down to where they share
// their nodes.
bool TkvStringReading::sameSavepoints(const TSavepoints &A, const TSavepoints &B)
{
    const TSavepoint *a = A.get(), *b = B.get();
    while (a != b) {
        if (!a || !b || a->Name != b->Name || a->Cur != b->Cur || a->Kept != b->Kept)
            return false;
        a = a->Below.get();
        b = b->Below.get();
    }
    return true;
}

void TkvStringReading::unite(QList<TWorld> &Into, const QList<TWorld> &Worlds)
{
    for (const TWorld &w : Worlds)
        if (!Into.contains(w))
            Into.append(w);
}

void TkvStringReading::update()
{
    if (FLost) {
        FReading = rdEither;
        return;
    }
    // The statements of a failed block are refused, but psql and the server still read their text
    // to find where each ends and whether it ends the block (ROLLBACK, COMMIT, ROLLBACK TO): with
    // the setting as the failure left it, which is a reading of its own.
    // Inside conditional blocks the branch being read may not be taken: the states of the \if and
    // of the branches before count too.
    QList<TWorld> worlds = FWorlds;
    if (!FBranches.empty())
        unite(worlds, FBranches.back().Seen);
    bool on = false, off = false;
    for (const TWorld &w : std::as_const(worlds))
        (w.Cur ? on : off) = true;
    FReading = on && off ? rdEither : off ? rdEscapes : rdStandard;
}
