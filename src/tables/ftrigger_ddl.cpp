/*
 * Builds the CREATE and DROP scripts of a trigger and decodes what the catalogue stores about one.
 * The decoders turn the type bits, the zero-separated arguments and the server's definition text
 * into values that fit a TkvTriggerDef. KvTriggerCreateSQL writes such a record out clause by
 * clause, in the order the grammar demands. The two argument box functions are each other's
 * inverse and share one pattern for a list of literals. Nothing here queries the server or keeps
 * state between calls, apart from the compiled patterns.
 */
#include "ftrigger_ddl.h"

#include "kvdb.h"
#include "kvsub_quote.h"

#include <QRegularExpression>

namespace {

// tgtype bits.
constexpr int TypeRow = 1 << 0;
constexpr int TypeBefore = 1 << 1;
constexpr int TypeInsert = 1 << 2;
constexpr int TypeDelete = 1 << 3;
constexpr int TypeUpdate = 1 << 4;
constexpr int TypeTruncate = 1 << 5;
constexpr int TypeInstead = 1 << 6;

const QRegularExpression &literalList()
{
    // Matches only when the whole text is a comma-separated list of quoted literals, with '' as a
    // quote inside one. Text before, between or after them makes it fail.
    static const QRegularExpression re(QStringLiteral("^\\s*'(?:[^']|'')*'(?:\\s*,\\s*'(?:[^']|'')*')*\\s*$"));
    return re;
}


// "schema." for a function or table of the trigger named with its schema; nothing for one
// written bare (an empty schema: that of the table, which the script writes without it).
QString schemaPrefix(const QString &Schema)
{
    return Schema.isEmpty() ? QString() : KvQuoteName(Schema) + QLatin1Char('.');
}

} // namespace

QStringList KvTriggerCreateSQL(const TkvTriggerDef &Def)
{
    QStringList lines;
    // FROM and the deferral clauses hang on this flag too, as they are valid only for a constraint
    // trigger.
    const bool constraint = Def.WithInstead && Def.Constraint;
    lines << (constraint ? QStringLiteral("CREATE CONSTRAINT TRIGGER ") : QStringLiteral("CREATE TRIGGER ")) +
                 KvQuoteTyped(Def.Name, Def.NameTyped);
    QString events;
    switch (Def.Timing) {
    case TkvTriggerDef::tmBefore: events = QStringLiteral("BEFORE "); break;
    case TkvTriggerDef::tmAfter: events = QStringLiteral("AFTER "); break;
    case TkvTriggerDef::tmInstead:
        if (Def.WithInstead)
            events = QStringLiteral("INSTEAD OF ");
        break;
    }
    bool first = true;
    // Appends one event with a trailing blank, putting OR before all but the first: Insert and
    // Delete after BEFORE give "BEFORE INSERT OR DELETE ".
    auto event = [&](bool on, const char *word) {
        if (!on)
            return;
        if (!first)
            events += QStringLiteral("OR ");
        first = false;
        events += QLatin1String(word) + QLatin1Char(' ');
    };
    event(Def.Insert, "INSERT");
    event(Def.Delete, "DELETE");
    event(Def.Update, "UPDATE");
    // UPDATE comes after INSERT and DELETE so that only TRUNCATE can follow its column list. The
    // list has no trailing blank of its own, so one is added just in that case: "UPDATE OF a, b OR
    // TRUNCATE ".
    if (Def.Update && !Def.UpdateColumns.trimmed().isEmpty()) {
        events += QStringLiteral("OF ") + Def.UpdateColumns;
        if (Def.Truncate)
            events += QLatin1Char(' ');
    }
    event(Def.Truncate, "TRUNCATE");
    lines << events;
    lines << QStringLiteral("ON ") + Def.TableSchemaPrefix + KvQuoteName(Def.Table);
    if (constraint && !Def.RefTable.isEmpty())
        lines << QStringLiteral("FROM ") + schemaPrefix(Def.RefSchema) + KvQuoteName(Def.RefTable);
    if (constraint && Def.Deferrable) {
        lines << QStringLiteral("DEFERRABLE ");
        // Nested, so a deferred start is never written without DEFERRABLE.
        if (Def.InitiallyDeferred)
            lines << QStringLiteral("INITIALLY DEFERRED");
    }
    if (!Def.OldTable.isEmpty() || !Def.NewTable.isEmpty()) {
        QString ref = QStringLiteral("REFERENCING");
        if (!Def.OldTable.isEmpty())
            ref += QStringLiteral(" OLD TABLE AS ") + KvQuoteName(Def.OldTable);
        if (!Def.NewTable.isEmpty())
            ref += QStringLiteral(" NEW TABLE AS ") + KvQuoteName(Def.NewTable);
        lines << ref;
    }
    if (Def.ForEachRow)
        lines << QStringLiteral("FOR EACH ROW");
    // A condition of several lines is split, as the script holds one line per entry.
    if (!Def.When.trimmed().isEmpty())
        lines << QString(QStringLiteral("WHEN ") + KvParenthesised(Def.When)).split(QLatin1Char('\n'));
    QStringList args;
    for (const QString &a : Def.Args)
        args << QuoteLiteral(a);
    // The PROCEDURE spelling is taken by old and new servers alike; EXECUTE FUNCTION is unknown to
    // the older ones.
    lines << QStringLiteral("EXECUTE PROCEDURE ") + schemaPrefix(Def.FuncSchema) + KvQuoteName(Def.FuncName) +
                 QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    lines << QStringLiteral(";");
    // A trigger is made firing as usual: a disabled one (or one for replicas) would otherwise
    // come back firing, and its comment would be gone.
    const QString name = KvQuoteTyped(Def.Name, Def.NameTyped);
    // Spelled as in the ON clause above, so the statements that follow reach the same table.
    const QString table = Def.TableSchemaPrefix + KvQuoteName(Def.Table);
    QString firing;
    // "O", an empty state or any other value leaves the text empty, and no ALTER TABLE is written.
    if (Def.Enabled == QLatin1String("D"))
        firing = QStringLiteral(" DISABLE TRIGGER ");
    else if (Def.Enabled == QLatin1String("R"))
        firing = QStringLiteral(" ENABLE REPLICA TRIGGER ");
    else if (Def.Enabled == QLatin1String("A"))
        firing = QStringLiteral(" ENABLE ALWAYS TRIGGER ");
    if (!firing.isEmpty())
        lines << QStringLiteral("ALTER TABLE ") + table + firing + name << QStringLiteral(";");
    if (Def.HasComment)
        lines << QStringLiteral("COMMENT ON TRIGGER ") + name + QStringLiteral(" ON ") + table + QStringLiteral(" IS ") +
                     QuoteLiteral(Def.Comment)
              << QStringLiteral(";");
    return lines;
}

TkvTriggerType KvDecodeTriggerType(int TgType)
{
    TkvTriggerType t;
    // AFTER has no bit of its own: it is what remains when neither other timing is set. For
    // example 7 = 1 + 2 + 4 reads as a row trigger, BEFORE, on INSERT.
    t.Timing = (TgType & TypeInstead) ? TkvTriggerDef::tmInstead
               : (TgType & TypeBefore) ? TkvTriggerDef::tmBefore
                                       : TkvTriggerDef::tmAfter;
    t.Row = TgType & TypeRow;
    t.Insert = TgType & TypeInsert;
    t.Delete = TgType & TypeDelete;
    t.Update = TgType & TypeUpdate;
    t.Truncate = TgType & TypeTruncate;
    return t;
}

QString KvTriggerWhenText(const QString &Definition)
{
    // In the mask literals and quoted names are blanked, and an unquoted name cannot hold a blank
    // or a parenthesis: the first " WHEN (" is the clause, which ends at its partner.
    const QString mask = MaskSQLText(Definition);
    // Positions found in the mask are used on the original text, which relies on both having the
    // same length.
    const int at = mask.indexOf(QStringLiteral(" WHEN ("));
    if (at < 0)
        return QString();
    // The sought text is seven characters long with the parenthesis last, hence 6.
    const int open = at + 6;
    int depth = 0;
    // Counts the nesting up to the partner: in "((a > 0) AND b)" the depth runs 1, 2, 1, 0, and
    // the text up to that last parenthesis is returned. Without a partner the result is empty.
    for (int i = open; i < mask.size(); ++i) {
        if (mask[i] == QLatin1Char('('))
            ++depth;
        else if (mask[i] == QLatin1Char(')') && --depth == 0)
            return Definition.mid(open, i - open + 1);
    }
    return QString();
}

QString KvTriggerArgsText(const QStringList &Args)
{
    if (Args.isEmpty())
        return QString();
    // A single argument stays bare only if it reads back as itself. The text 'a', 'b' as one
    // argument would come back as two, and an empty one as none, so both are quoted.
    if (Args.size() == 1 && KvTriggerArgsFromText(Args.first()) == Args)
        return Args.first();
    QStringList quoted;
    for (const QString &a : Args)
        quoted << QuoteLiteral(a);
    return quoted.join(QStringLiteral(", "));
}

QStringList KvTriggerArgsFromText(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    // Anything but a pure list of literals is one argument, commas included: a, b gives the single
    // text "a, b", while 'it''s', 'x' gives it's and x.
    if (!literalList().match(Text).hasMatch())
        return {Text};
    QStringList args;
    static const QRegularExpression item(QStringLiteral("'((?:[^']|'')*)'"));
    for (auto it = item.globalMatch(Text); it.hasNext();)
        args << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return args;
}

QStringList KvTriggerArgsOfCatalog(const QByteArray &Raw, int Count)
{
    QStringList args;
    const QList<QByteArray> parts = Raw.split('\0');
    // Splitting "a\0b\0" yields a, b and an empty rest, which Count = 2 cuts off. Empty arguments
    // within the count are kept.
    for (int i = 0; i < Count && i < parts.size(); ++i)
        args << QString::fromUtf8(parts[i]);
    return args;
}

QStringList KvTriggerDropSource(const QString &Schema, const QString &Table, const QString &Name, bool Cascade)
{
    return {QStringLiteral("DROP TRIGGER ") + KvQuoteName(Name) + QStringLiteral(" ON ") + KvQuoteName(Schema) + QLatin1Char('.') +
                KvQuoteName(Table) + (Cascade ? QStringLiteral(" CASCADE") : QString()),
            QStringLiteral(";")};
}
