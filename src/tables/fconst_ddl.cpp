#include "fconst_ddl.h"

#include "findex_ddl.h"
#include "kvsub_quote.h"

#include <QByteArray>

namespace {

const char16_t *const kKinds[] = {u"PRIMARY KEY", u"UNIQUE KEY", u"FOREIGN KEY", u"CHECK", u"EXCLUDE"};
const char *const kCodes[] = {"p", "u", "f", "c", "x"};
const char *const kActions[] = {"NO ACTION", "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"};
const char *const kActionCodes = "arcnd";

QString quoteList(const QStringList &Names)
{
    QStringList q;
    for (const QString &n : Names)
        q << KvQuoteName(n);
    return q.join(QStringLiteral(", "));
}

// "name=value" options as WITH (name='value', ...).
QString withOptions(const QStringList &Options)
{
    if (Options.isEmpty())
        return QString();
    QStringList items;
    for (const QString &o : Options) {
        const int eq = o.indexOf(QLatin1Char('='));
        items << (eq < 0 ? o : o.left(eq) + QLatin1Char('=') + QuoteLiteral(o.mid(eq + 1)));
    }
    return QStringLiteral(" WITH (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QString KvConstKindText(int Kind)
{
    return Kind >= 0 && Kind < 5 ? QString::fromUtf16(kKinds[Kind]) : QString();
}

QString KvConstKindCode(int Kind)
{
    return Kind >= 0 && Kind < 5 ? QLatin1String(kCodes[Kind]) : QString();
}

int KvConstKindOfCode(const QString &Code)
{
    for (int i = 0; i < 5; ++i)
        if (Code == QLatin1String(kCodes[i]))
            return i;
    return -1;
}

QString KvFkActionText(int Index)
{
    return QLatin1String(kActions[Index >= 0 && Index < 5 ? Index : 0]);
}

int KvFkActionOfCode(const QString &Code)
{
    const int i = Code.size() == 1 ? int(QByteArray(kActionCodes).indexOf(Code[0].toLatin1())) : -1;
    return i < 0 ? 0 : i;
}

QString KvCheckClause(const QString &Text)
{
    return QStringLiteral("CHECK ") + KvParenthesised(Text);
}

QStringList KvConstraintAddSource(const TkvConstraintModel &M)
{
    QStringList s;
    const QString table = M.TablePrefix + KvQuoteName(M.Table);
    const QString name = KvQuoteTyped(M.Name, M.NameTyped);
    s << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + name;
    const QString include = M.Include.isEmpty() ? QString() : QStringLiteral(" INCLUDE (") + quoteList(M.Include) + QLatin1Char(')');
    QString body;
    switch (M.Kind) {
    case ckCheck:
        body = KvCheckClause(M.Check) + (M.NoInherit ? QStringLiteral(" NO INHERIT") : QString());
        break;
    case ckPrimary:
    case ckUnique:
        body = (M.Kind == ckPrimary ? QStringLiteral("PRIMARY KEY (")
                                    : QStringLiteral("UNIQUE ") +
                                          (M.NullsNotDistinct ? QStringLiteral("NULLS NOT DISTINCT ") : QString()) +
                                          QLatin1Char('(')) +
               quoteList(M.Columns) + QLatin1Char(')') + include + withOptions(M.IndexOptions);
        break;
    case ckForeign:
        body = QStringLiteral("FOREIGN KEY (") + quoteList(M.FkColumns) + QStringLiteral(") REFERENCES ") +
               (M.RefBare ? QString() : KvQuoteName(M.RefSchema) + QLatin1Char('.')) + KvQuoteName(M.RefTable) + QLatin1Char('(') +
               quoteList(M.RefColumns) + QLatin1Char(')') + (M.MatchFull ? QStringLiteral(" MATCH FULL") : QString()) +
               QStringLiteral(" ON UPDATE ") + KvFkActionText(M.OnUpdate) + QStringLiteral(" ON DELETE ") +
               KvFkActionText(M.OnDelete);
        // A delete may set some of the key's columns only (SET NULL and SET DEFAULT).
        if ((M.OnDelete == 3 || M.OnDelete == 4) && !M.DeleteSetColumns.isEmpty())
            body += QStringLiteral(" (") + quoteList(M.DeleteSetColumns) + QLatin1Char(')');
        break;
    case ckExclude: {
        QStringList elements;
        for (const TkvExcludeElement &e : M.Elements) {
            if (e.Element.trimmed().isEmpty())
                continue;
            // A table column is a name; anything else is the element's SQL as written.
            QString x = M.TableColumns.contains(e.Element) ? KvQuoteName(e.Element) : e.Element.trimmed();
            if (!e.OpClass.isEmpty())
                x += QLatin1Char(' ') + e.OpClass;
            if (!e.Order.isEmpty())
                x += QLatin1Char(' ') + e.Order;
            if (!e.Nulls.isEmpty())
                x += QStringLiteral(" NULLS ") + e.Nulls;
            if (!e.Operator.isEmpty())
                x += QStringLiteral(" WITH ") + e.Operator;
            elements << x;
        }
        body = QStringLiteral("EXCLUDE USING ") + M.Method.toLower() + QStringLiteral(" (") + elements.join(QStringLiteral(", ")) +
               QLatin1Char(')') + include + withOptions(M.IndexOptions);
        break;
    }
    default:
        break;
    }
    s << body.split(QLatin1Char('\n'));
    if (!M.Tablespace.isEmpty() && (M.Kind == ckPrimary || M.Kind == ckUnique || M.Kind == ckExclude))
        s << QStringLiteral("USING INDEX") << QStringLiteral("TABLESPACE ") + KvQuoteName(M.Tablespace);
    QStringList tail;
    if (M.Kind == ckExclude && !M.Where.isEmpty())
        tail << QStringLiteral("WHERE (") + M.Where + QLatin1Char(')');
    if (M.Deferrable)
        tail << QStringLiteral("DEFERRABLE");
    if (M.Deferrable && M.InitiallyDeferred)
        tail << QStringLiteral("INITIALLY DEFERRED");
    if (M.NotValid && (M.Kind == ckForeign || M.Kind == ckCheck))
        tail << QStringLiteral("NOT VALID");
    if (!tail.isEmpty())
        s << tail.join(QLatin1Char(' '));
    s << QStringLiteral(";");
    if (M.HasComment)
        s << QStringLiteral("COMMENT ON CONSTRAINT ") + name + QStringLiteral(" ON ") + table + QStringLiteral(" IS ") +
                 QuoteLiteral(M.Comment)
          << QStringLiteral(";");
    if (M.Kind == ckPrimary || M.Kind == ckUnique || M.Kind == ckExclude)
        s << KvIndexKeptSource(M.TablePrefix, M.Table, M.Name, M.NameTyped, M.IndexHasComment, M.IndexComment,
                               M.IndexClustered, M.IndexReplicaIdentity);
    return s;
}

QStringList KvConstraintDropSource(const QString &Schema, const QString &Table, const QString &Name)
{
    return {QStringLiteral("ALTER TABLE ") + KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Table) +
                QStringLiteral(" DROP CONSTRAINT ") + KvQuoteName(Name),
            QStringLiteral(";")};
}

QStringList KvConstraintStorageScript(const TkvConstraintModel &Model)
{
    if ((Model.Kind != ckPrimary && Model.Kind != ckUnique) || Model.Tablespace.isEmpty())
        return {};
    return {QStringLiteral("        USING INDEX TABLESPACE ") + KvQuoteName(Model.Tablespace)};
}
