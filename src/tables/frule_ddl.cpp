/*
 * Builds a rule's statements as lists of lines and cuts the server's rule text back into condition
 * and action. The cutting looks for keywords in a masked copy, where literals and quoted names
 * cannot be mistaken for them, and applies the positions found there to the original text. Mask
 * and text must therefore correspond character for character.
 */
#include "frule_ddl.h"

#include "kvdb.h"
#include "kvsub_quote.h"

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The first position at or after From where Word stands as a word of its own in Mask (a text
// masked by MaskSQLText, so literals and quoted names hold no words); -1 when it does not.
int findWord(const QString &Mask, const QString &Word, int From)
{
    // A hit inside a longer word is passed over and the search resumes one character on: for DO in
    // "undo do" the hit at 2 is rejected and 5 is returned.
    for (int at = Mask.indexOf(Word, From, Qt::CaseInsensitive); at >= 0;
         at = Mask.indexOf(Word, at + 1, Qt::CaseInsensitive)) {
        const int end = at + int(Word.size());
        if ((at == 0 || !isWordChar(Mask[at - 1])) && (end >= Mask.size() || !isWordChar(Mask[end])))
            return at;
    }
    return -1;
}

int skipBlanks(const QString &Text, int At)
{
    while (At < Text.size() && Text[At].isSpace())
        ++At;
    return At;
}

} // namespace

QStringList KvRuleEditorLines(const QString &Text)
{
    // Empty text still gives one empty line, so KvRuleCreateSQL tests for emptiness before it
    // calls this.
    QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QString KvRuleEventKeyword(TkvRuleDef::TEvent Event)
{
    switch (Event) {
    case TkvRuleDef::evSelect: return QStringLiteral("SELECT");
    case TkvRuleDef::evUpdate: return QStringLiteral("UPDATE");
    case TkvRuleDef::evInsert: return QStringLiteral("INSERT");
    case TkvRuleDef::evDelete: return QStringLiteral("DELETE");
    }
    return QString();
}

bool KvRuleEventOfCode(const QString &Code, TkvRuleDef::TEvent &Event)
{
    if (Code == QLatin1String("1"))
        Event = TkvRuleDef::evSelect;
    else if (Code == QLatin1String("2"))
        Event = TkvRuleDef::evUpdate;
    else if (Code == QLatin1String("3"))
        Event = TkvRuleDef::evInsert;
    else if (Code == QLatin1String("4"))
        Event = TkvRuleDef::evDelete;
    else
        return false;
    return true;
}

QStringList KvRuleCreateSQL(const TkvRuleDef &Def)
{
    QStringList lines;
    lines << QStringLiteral("CREATE OR REPLACE RULE ") + KvQuoteTyped(Def.Name, Def.NameTyped) + QStringLiteral(" AS");
    lines << QStringLiteral("ON ") + KvRuleEventKeyword(Def.Event) + QStringLiteral(" TO ") + Def.TableSchemaPrefix +
                 KvQuoteName(Def.Table);
    if (!Def.Where.isEmpty())
        lines << QStringLiteral("WHERE") << KvRuleEditorLines(Def.Where);
    // ALSO is PostgreSQL's default, so a bare DO is enough for a rule that is not INSTEAD.
    lines << (Def.Instead ? QStringLiteral("DO INSTEAD") : QStringLiteral("DO "));
    if (!Def.Action.isEmpty())
        lines << KvRuleEditorLines(Def.Action);
    else
        lines << QStringLiteral("NOTHING");
    // On a line of its own, the terminator cannot be swallowed by a "--" comment that ends the
    // action.
    lines << QStringLiteral(";");
    return lines;
}

QStringList KvRuleDropSource(const QString &Schema, const QString &Table, const QString &Name, bool Cascade)
{
    // The schema is written out every time, so the statement does not depend on the search path.
    return {QStringLiteral("DROP RULE ") + KvQuoteName(Name) + QStringLiteral(" ON ") + KvQuoteName(Schema) + QLatin1Char('.') +
                KvQuoteName(Table) + (Cascade ? QStringLiteral(" CASCADE") : QString()),
            QStringLiteral(";")};
}

QStringList KvRuleCompileScript(const QString &Schema, const QString &Table, const QString &Name, bool IsNew,
                                const QStringList &Create)
{
    if (IsNew || Name == KvViewRuleName())
        return Create;
    // Create may carry another rule name, which OR REPLACE would add beside the stored rule; the
    // DROP therefore uses the stored name.
    return KvRuleDropSource(Schema, Table, Name, false) + Create;
}

QStringList KvRuleCommentSQL(const QString &Schema, const QString &Table, const QString &Name, const QString &Comment)
{
    return {QStringLiteral("COMMENT ON RULE ") + KvQuoteName(Name) + QStringLiteral(" ON ") + KvQuoteName(Schema) +
                QLatin1Char('.') + KvQuoteName(Table) + QStringLiteral(" IS ") + QuoteLiteral(Comment),
            QStringLiteral(";")};
}

QString KvRuleUnwrapCondition(const QString &Condition)
{
    const QString text = Condition.trimmed();
    const QString mask = MaskSQLText(text);
    // The size test must come first: front() and back() need a text that is not empty.
    if (mask.size() < 2 || mask.front() != QLatin1Char('(') || mask.back() != QLatin1Char(')'))
        return text;
    // The first parenthesis must close at the very end: "(a) AND (b)" is not enclosed whole.
    int depth = 0;
    // In "(a) AND (b)" the depth is back at 0 at index 2, before the last index 10, so the text is
    // returned whole; in "((a) AND (b))" that happens only at the end, and the outer pair goes.
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('('))
            ++depth;
        else if (mask[i] == QLatin1Char(')') && --depth == 0 && i != mask.size() - 1)
            return text;
    }
    if (depth != 0)
        return text;
    return text.mid(1, text.size() - 2).trimmed();
}

TkvRuleParts KvRuleCutDefinition(const QString &Definition, bool Select, bool Instead)
{
    TkvRuleParts parts;
    if (Select) {
        parts.Action = Definition;
        return parts;
    }
    // "CREATE RULE name AS ON event TO table [WHERE condition] DO [INSTEAD] action": WHERE and DO
    // are reserved words, so outside literals and quoted names the first of each is the rule's.
    const QString mask = MaskSQLText(Definition);
    // Despite its name, this holds the position of TO, searched from the event's ON; the search
    // for WHERE and DO then starts behind it.
    const int on = findWord(mask, QStringLiteral("TO"), qMax(0, findWord(mask, QStringLiteral("ON"), 0)));
    const int from = on < 0 ? 0 : on + 2;
    const int doAt = findWord(mask, QStringLiteral("DO"), from);
    if (doAt < 0)
        return parts;
    const int whereAt = findWord(mask, QStringLiteral("WHERE"), from);
    // A WHERE behind DO belongs to the action. In "ON UPDATE TO s.t WHERE (a) DO NOTHING;" WHERE
    // is at 17 and DO at 27, so 5 characters from 22 are cut and unwrapped to "a".
    if (whereAt >= 0 && whereAt < doAt)
        parts.Where = KvRuleUnwrapCondition(Definition.mid(whereAt + 5, doAt - whereAt - 5));
    int action = skipBlanks(Definition, doAt + 2);
    // INSTEAD is skipped only where the action would begin; the same word further on stays part of
    // the action.
    if (Instead && findWord(mask, QStringLiteral("INSTEAD"), action) == action)
        action = skipBlanks(Definition, action + 7);
    parts.Action = Definition.mid(action);
    return parts;
}
