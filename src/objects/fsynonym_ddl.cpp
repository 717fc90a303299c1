// CREATE and DROP of synonyms and the synonym window's catalogue queries.
#include "fsynonym_ddl.h"

#include "kvsub_catalogsql.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

QString KvPublicSynonymSchema()
{
    return QStringLiteral("public");
}

bool KvIsPublicSynonymSchema(const QString &Schema)
{
    return Schema == KvPublicSynonymSchema();
}

QStringList SynonymCreateStatement(const TkvSynonymDef &Def, const QString &OwnPrefix, const QString &TargetPrefix)
{
    auto ident = [](const QString &Name, bool Read) { return Read ? KvQuoteName(Name) : QuoteIdent(Name); };
    const QString name = ident(Def.Name, Def.NameRead);
    const QString head = Def.Public ? QString(QStringLiteral("CREATE PUBLIC SYNONYM ") + name)
                                    : QString(QStringLiteral("CREATE SYNONYM ") + OwnPrefix + name);
    QString target = QStringLiteral(" FOR ") + TargetPrefix + ident(Def.TargetName, Def.TargetRead);
    if (!Def.Link.trimmed().isEmpty())
        target += QStringLiteral("@") + ident(Def.Link, Def.LinkRead);
    return {head, target, QStringLiteral(";")};
}

QString SynonymDropStatement(const QString &Schema, const QString &Name)
{
    if (!KvIsPublicSynonymSchema(Schema))
        return QStringLiteral("DROP SYNONYM ") + KvQuoteName(Schema) + QStringLiteral(".") + KvQuoteName(Name);
    return QStringLiteral("DROP PUBLIC SYNONYM ") + KvQuoteName(Name);
}

QString SynonymDefinitionSQL()
{
    return QStringLiteral("SELECT Syn.synobjschema, Syn.synobjname, Syn.synlink FROM pg_catalog.pg_synonym AS Syn "
                          "LEFT JOIN pg_namespace AS Nms ON  Syn.synnamespace =  Nms.oid "
                          "WHERE Nms.nspname = :AOWNER AND Syn.synname = :ANAME");
}

QString SynonymTargetSQL(int DBVer, bool PostgresPlus, int ServerVersion)
{
    struct Branch {
        int code;
        const char *select;
        const char *condition;
    };
    static const Branch branches[] = {
        {otTable, "SELECT 'TABLE' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\" ",
         "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
        {otView, "SELECT 'VIEW' AS \"OBJECT_TYPE\", TblInf.oid AS \"OBJECT_OID\" ",
         "AND TblNsp.nspname = :SCHEMA AND TblInf.relname = :TBLNAME "},
        {otSequence, "SELECT 'SEQUENCE' AS \"OBJECT_TYPE\", C.oid AS \"OBJECT_OID\" ",
         "AND N.nspname = :SCHEMA AND C.relname = :TBLNAME "},
        {otProcedure, "SELECT 'PROCEDURE' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\" ",
         "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
        {otFunction, "SELECT 'FUNCTION' AS \"OBJECT_TYPE\", Prc.oid AS \"OBJECT_OID\" ",
         "AND Nms.nspname = :SCHEMA AND Prc.proname = :TBLNAME "},
        {otType, "SELECT 'TYPE' AS \"OBJECT_TYPE\", T.oid AS \"OBJECT_OID\" ",
         "AND N.nspname = :SCHEMA AND T.typname = :TBLNAME "},
    };
    QString sql;
    for (const Branch &b : branches) {
        QString from, where;
        GetObjectListSQL(b.code, from, where, DBVer, b.code == otFunction && PostgresPlus, ServerVersion);
        QString condition = QString::fromUtf8(b.condition);
        // A kind whose fragment keeps every row has no WHERE part for the condition to follow.
        if (where.trimmed().isEmpty())
            condition.replace(0, 3, QStringLiteral("WHERE"));
        sql += QString::fromUtf8(b.select) + from + QStringLiteral(" ") + where + QStringLiteral(" ") + condition
               + QStringLiteral("UNION ");
    }
    QString from, where;
    GetObjectListSQL(otSynonym, from, where, DBVer, false, ServerVersion);
    sql += QStringLiteral("SELECT 'SYNONYM' AS \"OBJECT_TYPE\", Syn.oid AS \"OBJECT_OID\" ") + from
           + QStringLiteral(" WHERE Nms.nspname = :SCHEMA AND Syn.synname = :TBLNAME ");
    return sql;
}

QStringList SynonymTargetKinds()
{
    return {QStringLiteral("TABLE"),     QStringLiteral("VIEW"), QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
            QStringLiteral("TYPE"),      QStringLiteral("SEQUENCE"), QStringLiteral("SYNONYM")};
}

QString SynonymTargetKindText(const QStringList &Kinds)
{
    if (Kinds.size() > 1)
        return QStringLiteral("(複数の参照先があります)");
    if (Kinds.size() == 1 && SynonymTargetKinds().contains(Kinds.first()))
        return Kinds.first();
    return QString();
}
