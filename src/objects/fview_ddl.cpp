// The DDL text of views and materialized views, built from plain records.
#include "fview_ddl.h"

#include "kvsub_quote.h"

#include <QRegularExpression>

namespace {

// The terminator is a list entry of its own, following the statement it ends.
// KvMViewRecreateScript relies on this when it checks whether the last line already closes a
// statement.
const QString kEnd = QStringLiteral(";");

// A name as the catalogue holds it: a name that happens to look like a quoted identifier ("a")
// is a real name with quotes in it, and is quoted again rather than passed through.
QString name(const QString &Name)
{
    return KvQuoteName(Name);
}

// Names the schema in every case, whereas the functions working on a record use its Qualifier,
// which the caller decides.
QString qualified(const QString &Schema, const QString &Name)
{
    return name(Schema) + QLatin1Char('.') + name(Name);
}

QString kindWord(bool Materialized)
{
    return Materialized ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
}

} // namespace

// Takes the closing semicolon off a query so that more clauses can follow it. One pass notes the
// last semicolon outside comments and quoted text and the last character that belongs to a token;
// only when both are the same place does the semicolon end the query. In "SELECT 1; -- end" both
// are 8, so the result is "SELECT 1" and the trailing comment goes too. "SELECT ';'" comes back
// unchanged.
QString KvViewQueryText(const QString &Definition)
{
    const QString &t = Definition;
    const int n = t.size();
    int lastSemi = -1, lastToken = -1;
    int i = 0;
    while (i < n) {
        const QChar c = t[i];
        if (c == QLatin1Char('-') && i + 1 < n && t[i + 1] == QLatin1Char('-')) {
            // Stops at the line break, which the main loop then passes as white space. lastToken
            // stays as it is, so a comment after the semicolon does not count as more query text.
            while (i < n && t[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && t[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (t[i] == QLatin1Char('/') && i + 1 < n && t[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (t[i] == QLatin1Char('*') && i + 1 < n && t[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An E'' literal takes backslash escapes.
            const bool escapes = c == QLatin1Char('\'') && i > 0 && (t[i - 1] == QLatin1Char('E') || t[i - 1] == QLatin1Char('e'))
                                 && (i < 2 || !(t[i - 2].isLetterOrNumber() || t[i - 2] == QLatin1Char('_')));
            ++i;
            while (i < n) {
                // A backslash takes the next character with it, so \' does not end an E'' literal.
                // At the end of the text this can carry i past n.
                if (escapes && t[i] == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (t[i] == c) {
                    // A doubled quote stands for one quote inside the text and does not close it.
                    if (i + 1 < n && t[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Without a closing quote i is at n or beyond, hence the limit to the last character.
            lastToken = qMin(i, n - 1);
            ++i;
            continue;
        }
        if (c == QLatin1Char('$')) {
            // A dollar-quoted text: $tag$ ... $tag$.
            static const QRegularExpression tag(QStringLiteral("\\G\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
            // \G ties the match to position i, so a tag further on is not taken for one here. A
            // parameter such as $1 does not match, as a tag cannot begin with a digit.
            const auto m = tag.match(t, i);
            // A dollar sign may also be part of an identifier: in a$b$ it opens no quoted text.
            const bool partOfName = i > 0 && (t[i - 1].isLetterOrNumber() || t[i - 1] == QLatin1Char('_'));
            if (m.hasMatch() && !partOfName) {
                const QString delim = m.captured(0);
                const int end = t.indexOf(delim, i + delim.size());
                // Jumps behind the closing delimiter, so semicolons in the body are not seen;
                // without a closing delimiter the rest of the text counts as quoted.
                i = end < 0 ? n : end + delim.size();
                lastToken = i - 1;
                continue;
            }
        }
        if (c == QLatin1Char(';'))
            lastSemi = i;
        // A semicolon is a token as well and sets both positions. Any later token moves lastToken
        // on, and the two differ again.
        if (!c.isSpace())
            lastToken = i;
        ++i;
    }
    if (lastSemi < 0 || lastSemi != lastToken)
        return Definition;
    // Everything from the semicolon on is cut, then the white space before it, so "SELECT 1 ;"
    // also gives "SELECT 1".
    QString out = t.left(lastSemi);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

// Writes the bracketed column list, starting a new line once the current one is longer than 70
// characters. The length is tested after a name is added, so a line can exceed 70 by that name.
QStringList KvViewColumnLines(const QStringList &Columns)
{
    QStringList out;
    if (Columns.isEmpty())
        return out;
    QString buf = QStringLiteral("    (");
    for (int i = 0; i < Columns.size(); ++i) {
        buf += name(Columns[i]) + QLatin1Char(',');
        // No break after the last column: the buffer then still ends in that column's comma, which
        // the chop below removes before the bracket is closed.
        if (buf.size() > 70 && i < Columns.size() - 1) {
            out << buf;
            buf = QStringLiteral("    ");
        }
    }
    buf.chop(1);
    out << buf + QLatin1Char(')');
    return out;
}

// Returns the statement without its terminator; the callers append it as a separate entry.
QString KvViewCommentStatement(const TkvViewRecord &View)
{
    return QStringLiteral("COMMENT ON ") + kindWord(View.Materialized) + QLatin1Char(' ') + View.Qualifier + name(View.Name)
           + QStringLiteral(" IS ") + QuoteLiteral(View.Comment);
}

QString KvViewColumnCommentStatement(const TkvViewRecord &View, const QString &Column, const QString &Comment)
{
    return QStringLiteral("COMMENT ON COLUMN ") + View.Qualifier + name(View.Name) + QLatin1Char('.') + name(Column)
           + QStringLiteral(" IS ") + QuoteLiteral(Comment);
}

// Writes the parts in the order PostgreSQL's grammar demands: name, columns, options or storage,
// AS, query, WITH NO DATA. Comments and indexes follow because they need the view to exist. CREATE
// MATERIALIZED VIEW has no OR REPLACE form, so that script fails where the name is taken.
QStringList KvViewCreateScript(const TkvViewRecord &View)
{
    QStringList out;
    out << (View.Materialized ? QStringLiteral("CREATE MATERIALIZED VIEW ") : QStringLiteral("CREATE OR REPLACE VIEW "))
               + View.Qualifier + name(View.Name);
    if (View.WithColumns)
        out << KvViewColumnLines(View.Columns);
    if (View.Materialized) {
        out << View.StorageClauses;
    } else if (!View.Options.isEmpty()) {
        out << QStringLiteral("WITH(");
        // The comma leads each line after the first, as in " security_barrier = 'true'" followed
        // by " , check_option = 'local'".
        for (int i = 0; i < View.Options.size(); ++i)
            out << (i ? QStringLiteral(" , ") : QStringLiteral(" ")) + View.Options[i].first + QStringLiteral(" = ")
                       + QuoteLiteral(View.Options[i].second);
        out << QStringLiteral(")");
    }
    out << QStringLiteral("AS");
    // The query's own semicolon has to go first, or WITH NO DATA would stand behind the end of the
    // statement. The new terminator gets its own line, so a line comment ending the query cannot
    // swallow it.
    out << KvViewQueryText(View.Definition).split(QLatin1Char('\n'));
    if (View.Materialized && !View.Populated)
        out << QStringLiteral("WITH NO DATA");
    out << QStringLiteral(";");
    if (!View.Comment.trimmed().isEmpty())
        out << KvViewCommentStatement(View) << QStringLiteral(";");
    for (int i = 0; i < View.Columns.size(); ++i) {
        // value() gives an empty string when there are fewer comments than columns, and that
        // column then gets no statement.
        const QString comment = View.ColumnComments.value(i);
        if (!View.Columns[i].trimmed().isEmpty() && !comment.trimmed().isEmpty())
            out << KvViewColumnCommentStatement(View, View.Columns[i], comment) << QStringLiteral(";");
    }
    // The definitions name the view as the catalogue does; they are changed to the name used in
    // the CREATE line above.
    for (const QString &index : View.Indexes)
        out << KvRetargetIndex(index, View.IndexTarget, View.Qualifier + name(View.Name)) << QStringLiteral(";");
    return out;
}

// Gives no lines when both values are equal after trimming, RESET when the new one is empty, and
// SET otherwise. For check_option, "local" to "cascaded" writes SET, and "local" to "" writes
// RESET, which returns the option to the server's default.
QStringList KvViewOptionChanges(const QString &QualifiedName, const QString &Option, const QString &Before,
                                const QString &Now)
{
    const QString now = Now.trimmed();
    if (now == Before.trimmed())
        return {};
    if (now.isEmpty())
        return {QStringLiteral("ALTER VIEW ") + QualifiedName + QStringLiteral(" RESET ( ") + Option + QStringLiteral(" )"),
                QStringLiteral(";")};
    return {QStringLiteral("ALTER VIEW ") + QualifiedName + QStringLiteral(" SET ( ") + Option + QStringLiteral(" = ")
                + QuoteLiteral(now) + QStringLiteral(" )"),
            QStringLiteral(";")};
}

// Replaces the relation in an index definition. With Target "public.mv" and NewTarget "mv",
// "CREATE INDEX i ON public.mv USING btree (a)" becomes "CREATE INDEX i ON mv USING btree (a)". A
// definition in which Target is not found is returned as it is.
QString KvRetargetIndex(const QString &IndexDef, const QString &Target, const QString &NewTarget)
{
    if (Target.isEmpty() || Target == NewTarget)
        return IndexDef;
    // The relation stands after the index name as "ON name USING" (or "ON ONLY name USING").
    for (const QString &on : {QStringLiteral(" ON ONLY "), QStringLiteral(" ON ")}) {
        // The words on both sides belong to the key, so the target public.mv is not found in a
        // definition on public.mv2.
        const QString key = on + Target + QStringLiteral(" USING ");
        const int at = IndexDef.indexOf(key);
        if (at >= 0)
            return IndexDef.left(at) + on + NewTarget + QStringLiteral(" USING ") + IndexDef.mid(at + key.size());
    }
    return IndexDef;
}

bool KvTextCreatesIndex(const QString &Text, const QString &IndexName)
{
    // CREATE [UNIQUE] INDEX [CONCURRENTLY] [IF NOT EXISTS] name, the name bare or quoted.
    const QString quoted = QLatin1Char('"') + QString(IndexName).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    QString alternatives = QRegularExpression::escape(quoted);
    // PostgreSQL folds unquoted names to lower case, so only an all lower-case index name can have
    // been written bare. The lookahead keeps ix from matching ix_2.
    if (IndexName == IndexName.toLower())
        alternatives += QLatin1Char('|') + QRegularExpression::escape(IndexName) + QStringLiteral("(?![A-Za-z0-9_$])");
    const QRegularExpression re(QStringLiteral("CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(CONCURRENTLY\\s+)?(IF\\s+NOT\\s+EXISTS\\s+)?(")
                                    + alternatives + QLatin1Char(')'),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(Text).hasMatch();
}

// Collects only what changed, so a change without differences gives an empty list.
// StorageStatements are taken over as they are and must bring their own terminators.
QStringList KvViewChangeScript(const TkvViewChange &Change)
{
    const TkvViewRecord &view = Change.View;
    const QString target = view.Qualifier + name(view.Name);
    QStringList out = Change.StorageStatements;
    if (view.Materialized && !Change.Tablespace.trimmed().isEmpty())
        out << QStringLiteral("ALTER MATERIALIZED VIEW ") + target + QStringLiteral(" SET TABLESPACE ")
                   + name(Change.Tablespace.trimmed())
            << kEnd;
    // Depends on the flag and not on the text: a comment the user emptied is written too, while
    // KvViewCreateScript skips blank ones.
    if (Change.CommentChanged)
        out << KvViewCommentStatement(view) << kEnd;
    // KvViewOptionChanges adds its own terminator and returns nothing for an unchanged option, so
    // none is appended here.
    for (const TkvViewOptionChange &option : Change.Options)
        out << KvViewOptionChanges(target, option.Option, option.Before, option.Now);
    for (const auto &[column, comment] : Change.ColumnComments)
        out << KvViewColumnCommentStatement(view, column, comment) << kEnd;
    return out;
}

// Without CASCADE the server refuses the drop while other objects depend on the view.
QStringList KvViewDropScript(bool Materialized, const QString &Schema, const QString &Name, bool Cascade)
{
    return {QStringLiteral("DROP ") + kindWord(Materialized) + QLatin1Char(' ') + qualified(Schema, Name)
                + (Cascade ? QStringLiteral(" CASCADE") : QString()),
            kEnd};
}

QString KvViewTemplate(bool Materialized, const QString &Schema, const QString &Name)
{
    // The schema is the catalogue's (as the schema box chose it); the name is typed: quoted as
    // typed, a name typed in quotes stays as the user wrote it.
    const QString target = KvQuoteName(Schema.trimmed()) + QLatin1Char('.') + QuoteIdent(Name.trimmed());
    // The text stops at SELECT for the user to continue. The plain view uses CREATE without OR
    // REPLACE, so an existing view of that name makes the statement fail instead of being
    // replaced.
    return Materialized ? QStringLiteral("CREATE MATERIALIZED VIEW ") + target + QStringLiteral("\nAS SELECT")
                        : QStringLiteral("CREATE VIEW ") + target + QStringLiteral(" AS\nSELECT");
}

// PostgreSQL rejects CONCURRENTLY together with WITH NO DATA, and this function writes both if
// asked, so the caller must set at most one. The statement comes without a terminator.
QString KvMViewRefreshStatement(const QString &Schema, const QString &Name, bool Concurrently, bool NoData)
{
    return QStringLiteral("REFRESH MATERIALIZED VIEW ") + (Concurrently ? QStringLiteral("CONCURRENTLY ") : QString())
           + qualified(Schema, Name) + (NoData ? QStringLiteral(" WITH NO DATA") : QString());
}

// Drops the view and creates it again from the edited text, then restores indexes, comment and
// grants from the catalogue values where the text does not supply them. What will not come back is
// appended to Lost as messages; entries already in Lost stay.
QStringList KvMViewRecreateScript(const TkvMViewRecreate &R, QStringList &Lost)
{
    QStringList out = KvViewDropScript(true, R.Schema, R.Name, false);
    QStringList text = R.Text.split(QLatin1Char('\n'));
    // Blank lines at the end are removed so that the last line left shows whether the text already
    // ends in a terminator line.
    while (!text.isEmpty() && text.last().trimmed().isEmpty())
        text.removeLast();
    out << text;
    if (text.isEmpty() || text.last().trimmed() != kEnd)
        out << kEnd;
    // What the text does not make again comes back from the catalogue.
    for (const auto &[index, definition] : R.Indexes)
        if (!KvTextCreatesIndex(R.Text, index))
            out << definition << kEnd;
    // If the text sets a comment itself, the catalogue's old one is not added; coming later in the
    // script, it would overwrite the new one.
    static const QRegularExpression commentOn(QStringLiteral("COMMENT\\s+ON\\s+MATERIALIZED\\s+VIEW"),
                                              QRegularExpression::CaseInsensitiveOption);
    TkvViewRecord view;
    view.Materialized = true;
    view.Qualifier = name(R.Schema) + QLatin1Char('.');
    view.Name = R.Name;
    view.Comment = R.Comment;
    if (!view.Comment.trimmed().isEmpty() && !commentOn.match(R.Text).hasMatch())
        out << KvViewCommentStatement(view) << kEnd;
    out << R.GrantLines;
    // Closes the grant lines if they came without a terminator. With no grants the last entry is
    // already one and nothing is added.
    if (!out.isEmpty() && out.last().trimmed() != kEnd)
        out << kEnd;

    // Column comments the text does not write again, the owner and extended statistics are not
    // made again.
    for (const auto &[column, comment] : R.ColumnComments) {
        if (column.isEmpty() || comment.trimmed().isEmpty())
            continue;
        // Looks for the column's quoted name after a dot on the same line as COMMENT ON COLUMN, so
        // the view's name may be written with or without its schema.
        const QRegularExpression columnComment(QStringLiteral("COMMENT\\s+ON\\s+COLUMN\\s+[^\\n]*")
                                                   + QRegularExpression::escape(QLatin1Char('.') + name(column)),
                                               QRegularExpression::CaseInsensitiveOption);
        if (!columnComment.match(R.Text).hasMatch())
            Lost << QStringLiteral("列 %1 のコメント").arg(column);
    }
    // An object belongs to the role that creates it, so a view owned by someone else changes hands
    // here.
    if (!R.OwnedByUser)
        Lost << QStringLiteral("所有者 %1 (作成したユーザーの所有になります)").arg(R.OwnerName);
    if (!R.Statistics.isEmpty())
        Lost << QStringLiteral("拡張統計 %1").arg(R.Statistics);
    return out;
}

// Sorts "name=value" lines into the two options the view window has controls for and the rest.
// SecurityBarrier and CheckOption are assigned only when their line is present, so callers pass
// them in empty. "check_option=LOCAL" gives "local"; other options keep the case of their value.
void KvViewReadOptions(const QString &Text, QString &SecurityBarrier, QString &CheckOption,
                       QList<QPair<QString, QString>> &Other)
{
    for (const QString &line : Text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first equals sign divides the line, so a value may contain more of them. A line
        // without one is a name with an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        if (key == QLatin1String("security_barrier"))
            SecurityBarrier = value.toLower();
        else if (key == QLatin1String("check_option"))
            CheckOption = value.toLower();
        else
            Other << qMakePair(key, value);
    }
}

// The counterpart of KvViewReadOptions: appends to the record in a fixed order, the two known
// options first. A blank one is left out, so "true", "" and one other option give two entries.
void KvViewFillOptions(TkvViewRecord &Record, const QString &SecurityBarrier, const QString &CheckOption,
                       const QList<QPair<QString, QString>> &Other)
{
    const QString sb = SecurityBarrier.trimmed(), co = CheckOption.trimmed();
    if (!sb.isEmpty())
        Record.Options << qMakePair(QStringLiteral("security_barrier"), sb);
    if (!co.isEmpty())
        Record.Options << qMakePair(QStringLiteral("check_option"), co);
    Record.Options << Other;
}
