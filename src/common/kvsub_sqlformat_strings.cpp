#include "kvsub_sqlformat_strings.h"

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

// A name as the server keeps it: folded to lower case (ASCII letters only) unless quoted.
QString nameOf(const QString &Text, bool Quoted)
{
    if (Quoted)
        return Text;
    QString r = Text;
    for (QChar &c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return r;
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
    token(Text, false, InBody);
}

void TkvStringReading::Quoted(QStringView Content, bool InBody)
{
    token(Content, true, InBody);
}

void TkvStringReading::token(QStringView Text, bool Quoted, bool InBody)
{
    if (FTokens.isEmpty() && !FUnreadable)
        FInBody = InBody;
    if (sameWord(Text, "STANDARD_CONFORMING_STRINGS"))
        FNamesSetting = true;
    if (FTokens.size() < kMaxTokens)
        FTokens.append({Text.toString(), Quoted, FMinus});
    FMinus = false;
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

TkvStringReading::TStatement TkvStringReading::classify() const
{
    TStatement st;
    const int n = int(FTokens.size());
    if (FUnreadable) {
        st.Kind = kOtherSetting;
        return st;
    }
    if (n == 0)
        return st;
    if (FInBody) {
        st.Kind = kOther;
        return st;
    }
    auto kw = [&](int i, const char *k) { return i < n && !FTokens[i].Quoted && sameWord(FTokens[i].Text, k); };
    auto isSetting = [&](int i) { return i < n && sameWord(FTokens[i].Text, "STANDARD_CONFORMING_STRINGS"); };
    auto chain = [&](int from) {
        for (int i = from; i < n; ++i)
            if (kw(i, "AND"))
                return !kw(i + 1, "NO");
        return false;
    };
    st.Kind = FNamesSetting ? kOtherSetting : kOther;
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
        if (kw(i, "TO"))
            ++i;
        // One value and nothing after it ("=" is no token).
        if (i != n - 1)
            return st;
        const int v = kw(i, "DEFAULT") ? 1 : settingValue(FTokens[i].Text, FTokens[i].Quoted, FTokens[i].Minus);
        if (v < 0)
            return st;
        st.Kind = local ? kSetLocal : kSet;
        st.Value = qint8(v);
        return st;
    }
    if (kw(0, "RESET")) {
        st.Kind = kOther;
        if (n == 2 && (isSetting(1) || kw(1, "ALL"))) {
            st.Kind = kSet;
            st.Value = 1;
        }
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
        st.Kind = kCommit; // the transaction ends here as a commit would end it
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
            if (i == n - 1) {
                st.Kind = kRollbackTo;
                st.Name = nameOf(FTokens[i].Text, FTokens[i].Quoted);
            }
            return st;
        }
        st.Kind = kRollback;
        st.Chain = chain(i);
        return st;
    }
    if (kw(0, "SAVEPOINT") && n == 2) {
        st.Kind = kSavepoint;
        st.Name = nameOf(FTokens[1].Text, FTokens[1].Quoted);
        return st;
    }
    if (kw(0, "RELEASE")) {
        const int i = kw(1, "SAVEPOINT") ? 2 : 1;
        if (i == n - 1) {
            st.Kind = kRelease;
            st.Name = nameOf(FTokens[i].Text, FTokens[i].Quoted);
        }
        return st;
    }
    if (kw(0, "DISCARD") && kw(1, "ALL") && n == 2) {
        st.Kind = kDiscardAll;
        return st;
    }
    if (kw(0, "SHOW"))
        st.Kind = kOther;
    return st;
}

// The state after a statement fails in a transaction block: the block is failed, and the
// settings made since its innermost savepoint (or since it began) are undone.
TkvStringReading::TWorld TkvStringReading::failed(TWorld World)
{
    if (World.Block != TWorld::InBlock)
        return World;
    if (!World.Savepoints.isEmpty()) {
        World.Cur = World.Savepoints.last().Cur;
        World.Kept = World.Savepoints.last().Kept;
    } else {
        World.Cur = World.Kept = World.Before;
    }
    World.Block = TWorld::Failed;
    return World;
}

QList<TkvStringReading::TWorld> TkvStringReading::apply(const TWorld &World, const TStatement &St)
{
    TWorld w = World;
    const bool idle = w.Block == TWorld::Idle, inBlock = w.Block == TWorld::InBlock;
    auto ended = [](TWorld e, qint8 Value, bool Chain) {
        e.Cur = e.Kept = e.Before = Value;
        e.Savepoints.clear();
        e.Outer = false;
        e.Block = Chain ? TWorld::InBlock : TWorld::Idle;
        return e;
    };
    switch (St.Kind) {
    case kNone:
        return {w};
    case kSet:
    case kSetLocal:
        if (idle) {
            if (St.Kind == kSet)
                w.Cur = w.Kept = w.Before = St.Value; // SET LOCAL outside a block does nothing
        } else if (inBlock) {
            w.Cur = St.Value;
            if (St.Kind == kSet)
                w.Kept = St.Value;
        } // a failed block refuses it
        return {w};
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
    case kRollback:
        if (idle)
            return {w};
        return {ended(w, w.Before, St.Chain)};
    case kSavepoint:
        if (inBlock)
            w.Savepoints.append({St.Name, w.Cur, w.Kept});
        return {w};
    case kRollbackTo: {
        if (idle)
            return {w};
        for (qsizetype i = w.Savepoints.size() - 1; i >= 0; --i) {
            if (w.Savepoints[i].Name == St.Name) {
                w.Cur = w.Savepoints[i].Cur;
                w.Kept = w.Savepoints[i].Kept;
                w.Savepoints.resize(i + 1);
                w.Block = TWorld::InBlock;
                return {w};
            }
        }
        // Not one of the script's: the session's own from before the script, or none.
        QList<TWorld> r{inBlock ? failed(w) : w};
        if (w.Outer) {
            TWorld back = w;
            back.Cur = back.Kept = back.Before;
            back.Savepoints.clear();
            back.Block = TWorld::InBlock;
            r.append(back);
        }
        return r;
    }
    case kRelease: {
        if (!inBlock)
            return {w};
        for (qsizetype i = w.Savepoints.size() - 1; i >= 0; --i) {
            if (w.Savepoints[i].Name == St.Name) {
                w.Savepoints.resize(i);
                return {w};
            }
        }
        QList<TWorld> r{failed(w)};
        if (w.Outer) {
            TWorld released = w;
            released.Savepoints.clear();
            r.append(released);
        }
        return r;
    }
    case kDiscardAll:
        if (idle) {
            w.Cur = w.Kept = w.Before = 1;
            return {w};
        }
        return {failed(w)}; // not allowed inside a transaction block
    case kOther:
        if (inBlock)
            return {w, failed(w)};
        return {w};
    case kOtherSetting: {
        if (!idle && !inBlock)
            return {w};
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

void TkvStringReading::EndStatement()
{
    const TStatement st = classify();
    FTokens.clear();
    FInBody = FNamesSetting = FUnreadable = FMinus = false;
    if (FLost || st.Kind == kNone) {
        update();
        return;
    }
    QList<TWorld> next;
    for (const TWorld &w : std::as_const(FWorlds))
        for (const TWorld &v : apply(w, st))
            if (!next.contains(v))
                next.append(v);
    FWorlds = next;
    if (FWorlds.size() > kMaxWorlds)
        FLost = true;
    update();
}

void TkvStringReading::update()
{
    if (FLost) {
        FReading = rdEither;
        return;
    }
    // The statements of a failed block are refused: only the others say how a constant is read,
    // unless every state is a failed block.
    bool on = false, off = false, live = false;
    for (const TWorld &w : std::as_const(FWorlds))
        live = live || w.Block != TWorld::Failed;
    for (const TWorld &w : std::as_const(FWorlds)) {
        if (live && w.Block == TWorld::Failed)
            continue;
        (w.Cur ? on : off) = true;
    }
    FReading = on && off ? rdEither : off ? rdEscapes : rdStandard;
}
