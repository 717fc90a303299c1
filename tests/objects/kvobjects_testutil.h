// What the view and materialized-view tests share: the view fixture (whole, or only its base part
// for the empty database of a round trip), running a DDL script into another database and what a
// round trip must keep.
#pragma once

#include "fobject.h"
#include "kvtest.h"

#include <QBuffer>

namespace kvobj {

inline QString fixtureText()
{
    return KvFixtureText(QStringLiteral("view_fixture.sql"));
}

// The part of the fixture before the views: the tables they read.
inline QString fixtureBase()
{
    const QString all = fixtureText();
    const int at = all.indexOf(QStringLiteral("\n-- @views\n"));
    return at < 0 ? QString() : all.left(at);
}

// A DDL script (statements followed by ";" lines) as one text the server runs whole, under the
// search path the connection window had when it wrote it.
inline QString scriptText(const QStringList &Lines, const QString &SearchPath)
{
    QString text = QStringLiteral("SET search_path = ") + SearchPath + QStringLiteral(";\n");
    QString statement;
    for (const QString &line : Lines) {
        if (line.trimmed() == QLatin1String(";")) {
            if (!statement.trimmed().isEmpty())
                text += statement + QStringLiteral(";\n");
            statement.clear();
        } else {
            statement += line + QLatin1Char('\n');
        }
    }
    if (!statement.trimmed().isEmpty())
        text += statement + QStringLiteral(";\n");
    return text;
}

// The GRANT statements the connection window writes for one object.
inline QStringList grantLines(TfrmObject *Form, const QString &Schema, const QString &Name, const QString &Kind)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Form->OutputGrant(Schema, Name, &buffer, 1, Kind, QString());
    const QByteArray bytes = buffer.data();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
        .split(QRegularExpression(QStringLiteral("\r?\n")));
}

// What a round trip must keep of every relation of one kind in schema vf, one line per relation:
// name, query, options, comments of the relation and its columns, privileges, indexes and
// whether it holds data. Read in a session without vf on the search path, so names come
// qualified the same way on both sides.
inline QString relationSummary(const KvTestDatabase &Db, char Kind)
{
    return Db.scalar(QStringLiteral(
        "SELECT string_agg(format('%s | %s | %s | %s | %s | %s | %s | %s', c.relname, pg_get_viewdef(c.oid), "
        "coalesce(array_to_string(c.reloptions, ','), ''), coalesce(obj_description(c.oid, 'pg_class'), '<none>'), "
        "(SELECT string_agg(a.attname || '=' || coalesce(col_description(c.oid, a.attnum), '<none>'), ',' ORDER BY a.attnum) "
        " FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
        "array_to_string(coalesce(c.relacl, acldefault('r', c.relowner)), ','), "
        "(SELECT coalesce(string_agg(pg_get_indexdef(i.indexrelid), ',' ORDER BY pg_get_indexdef(i.indexrelid)), '') FROM pg_index i "
        " WHERE i.indrelid = c.oid), c.relispopulated), E'\\n' ORDER BY c.relname) "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'vf' AND c.relkind = '%1'")
                         .arg(QLatin1Char(Kind)));
}

} // namespace kvobj
