#include "findex_ddl.h"

#include "kvsub_quote.h"

QString KvIndexExpressionList(const QString &EditorText)
{
    QString out;
    const QStringList lines = EditorText.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!out.isEmpty() && !out.endsWith(QLatin1Char(',')))
            out += QStringLiteral(", ");
        out += line;
    }
    return out;
}

QStringList KvIndexCreateSource(const TkvIndexModel &Model)
{
    QStringList s;
    s << QStringLiteral("CREATE ") + (Model.Unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ") +
             KvQuoteTyped(Model.Name, Model.NameTyped);
    s << QStringLiteral("ON ") + Model.TablePrefix + KvQuoteName(Model.Table);
    s << QStringLiteral("USING ") + (Model.Hash ? QStringLiteral("hash") : QStringLiteral("btree"));
    QString elements;
    if (Model.Expression) {
        elements = KvIndexExpressionList(Model.Expressions);
    } else {
        QStringList cols;
        for (const QString &c : Model.Columns)
            cols << KvQuoteName(c);
        elements = cols.join(QStringLiteral(", "));
    }
    s << QStringLiteral("(") + elements + QStringLiteral(")");
    if (!Model.Tablespace.isEmpty())
        s << QStringLiteral("TABLESPACE ") + KvQuoteName(Model.Tablespace);
    s << QStringLiteral(";");
    s << KvIndexKeptSource(Model.TablePrefix, Model.Table, Model.Name, Model.NameTyped, Model.HasComment, Model.Comment,
                           Model.Clustered, Model.ReplicaIdentity, Model.Statistics);
    return s;
}

QStringList KvIndexKeptSource(const QString &SchemaPrefix, const QString &Table, const QString &Name, bool NameTyped,
                              bool HasComment, const QString &Comment, bool Clustered, bool ReplicaIdentity,
                              const QStringList &Statistics)
{
    // A dropped index takes its comment along, and the table forgets that it was clustered on it
    // or used it as its replica identity.
    QStringList s;
    const QString index = SchemaPrefix + KvQuoteTyped(Name, NameTyped);
    const QString table = QStringLiteral("ALTER TABLE ") + SchemaPrefix + KvQuoteName(Table);
    if (HasComment)
        s << QStringLiteral("COMMENT ON INDEX ") + index + QStringLiteral(" IS ") + QuoteLiteral(Comment) << QStringLiteral(";");
    if (Clustered)
        s << table + QStringLiteral(" CLUSTER ON ") + KvQuoteTyped(Name, NameTyped) << QStringLiteral(";");
    if (ReplicaIdentity)
        s << table + QStringLiteral(" REPLICA IDENTITY USING INDEX ") + KvQuoteTyped(Name, NameTyped) << QStringLiteral(";");
    for (const QString &target : Statistics) {
        const qsizetype eq = target.indexOf(QLatin1Char('='));
        s << QStringLiteral("ALTER INDEX ") + index + QStringLiteral(" ALTER COLUMN ") + target.left(eq) + QStringLiteral(" SET STATISTICS ") +
                 target.mid(eq + 1)
          << QStringLiteral(";");
    }
    return s;
}

QStringList KvIndexDropSource(const QString &Schema, const QString &Name)
{
    return {QStringLiteral("DROP INDEX ") + KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Name), QStringLiteral(";")};
}

QStringList KvIndexAlterTablespace(const QString &SchemaPrefix, const QString &Name, const QString &Tablespace)
{
    return {QStringLiteral("ALTER INDEX ") + SchemaPrefix + KvQuoteName(Name) + QStringLiteral(" SET TABLESPACE ") +
                KvQuoteName(Tablespace),
            QStringLiteral(";")};
}

bool KvIndexIsExpressible(const TkvIndexCatalog &Index)
{
    // A partitioned index and the index of a partition belong together: neither can be dropped
    // and made again on its own.
    if (Index.IndexKind != QLatin1String("i") || !Index.ParentIndex.isEmpty())
        return false;
    if (Index.AccessMethod != QLatin1String("btree") && Index.AccessMethod != QLatin1String("hash"))
        return false;
    if (Index.AllTexts.size() != Index.KeyTexts.size() || Index.KeyTexts.isEmpty())
        return false;
    // The form writes CREATE [UNIQUE] INDEX name ON table USING am (keys) and nothing else: any
    // other clause the server writes (DESC, COLLATE, an operator class, INCLUDE, WITH, WHERE,
    // NULLS NOT DISTINCT) makes the definition longer than that.
    const QString head = QStringLiteral("CREATE ") + (Index.Unique ? QStringLiteral("UNIQUE ") : QString()) +
                         QStringLiteral("INDEX ") + Index.QuotedName + QStringLiteral(" ON ");
    const QString tail = QStringLiteral(" USING ") + Index.AccessMethod + QStringLiteral(" (") +
                         Index.KeyTexts.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (Index.Definition != head + Index.QuotedTableSchema + QLatin1Char('.') + Index.QuotedTable + tail &&
        Index.Definition != head + Index.QuotedTable + tail)
        return false;
    // A column index names its columns; an element the form would re-quote differently counts
    // as an expression.
    if (!Index.HasExpressions && Index.KeyColumns.size() != Index.KeyTexts.size())
        return false;
    return true;
}

QStringList KvIndexFixedSource(const TkvIndexCatalog &Index, const QString &Schema, const QString &Name,
                               const QString &SchemaPrefix, const QString &Tablespace)
{
    // The server names the table with its schema whatever the path: a script that writes the
    // index's schema bare names its table bare too.
    QString definition = Index.Definition;
    if (SchemaPrefix.isEmpty())
        for (const QString &on : {QStringLiteral(" ON ONLY "), QStringLiteral(" ON ")}) {
            const QString qualified = on + Index.QuotedTableSchema + QLatin1Char('.') + Index.QuotedTable + QStringLiteral(" USING ");
            const qsizetype at = definition.indexOf(qualified);
            if (at >= 0) {
                definition.replace(at, qualified.size(), on + Index.QuotedTable + QStringLiteral(" USING "));
                break;
            }
        }
    QStringList s{definition, QStringLiteral(";")};
    if (!Index.ParentIndex.isEmpty()) {
        // The index and the partitioned index it belongs to are named as the table is; one of
        // another schema keeps its schema.
        QString parent = Index.ParentIndex;
        const QStringList parts = KvDottedParts(parent);
        if (SchemaPrefix.isEmpty() && parts.size() == 2 && KvTypedName(parts[0]) == Schema)
            parent = parts[1];
        s << QStringLiteral("ALTER INDEX ") + parent + QStringLiteral(" ATTACH PARTITION ") + SchemaPrefix + KvQuoteName(Name)
          << QStringLiteral(";");
    }
    if (!Index.Tablespace.isEmpty() && !Tablespace.isEmpty())
        s << KvIndexAlterTablespace(SchemaPrefix, Name, Tablespace);
    s << KvIndexKeptSource(SchemaPrefix, Index.Table, Name, false, Index.HasComment, Index.Comment, Index.Clustered,
                           Index.ReplicaIdentity, Index.Statistics);
    return s;
}
