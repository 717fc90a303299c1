// A connection window's object list for tests: rows read from the catalogue of the test
// database, a selection, and the statement services over a plain connection.
#pragma once

#include "kvdb.h"
#include "kvobjhost.h"
#include "kvtest.h"

#include <QSet>

// Stands in for a connection window's object list: it opens a connection to the test database,
// fills rows from the catalogue and answers the host interface from them. Call connect first, then
// loadRows, then select, because a selection is a set of indexes into the rows as last loaded.
// Calls that would act on a real window only leave a trace in counters and string lists, which a
// test can read afterwards. User SQL and DDL look-ups do reach the server, over the same
// connection.
class TestObjectHost : public TkvObjectListHost {
public:
    TkvConnection Conn;
    QList<TkvObjectRow> Rows;
    QSet<int> Selected;
    QStringList Columns{QStringLiteral("名前"), QStringLiteral("スキーマ"), QStringLiteral("種類"),
                        QStringLiteral("作成者"), QStringLiteral("コメント")};
    QStringList Executed, SqlWindows;
    int Detached = 0, Attached = 0, DefMessages = 0;
    int EscapeAfter = -1; // Escape is pressed after this many polls

    bool connect(const KvTestDatabase &db)
    {
        const KvServerInfo s = db.server();
        Conn.SetParam(QStringLiteral("Server"), s.host);
        Conn.SetParam(QStringLiteral("Port"), s.port);
        Conn.SetParam(QStringLiteral("Database"), db.name());
        Conn.SetParam(QStringLiteral("User_Name"), s.user);
        Conn.SetParam(QStringLiteral("Password"), s.password);
        Conn.Open();
        return Conn.Connected();
    }

    // Rows for the relations and functions of the schemas (sub items: schema, kind, owner,
    // comment; sub item 8 the oid of a function), in the order of the query.
    void loadRows(const QString &where = QStringLiteral("n.nspname IN ('hr', 'sales')"))
    {
        TkvQuery q;
        q.SetConnection(&Conn);
        // The condition replaces %1 in both halves of the union, so it may refer only to n, the
        // one alias they share. The loop below reads the columns by position, so their order
        // matters.
        q.SetSQL(QStringLiteral(
                     "SELECT name, schema, kind, owner, comment, code, oid FROM ("
                     " SELECT c.relname AS name, n.nspname AS schema,"
                     "  CASE WHEN c.relispartition THEN 'TABLE PARTITION' WHEN c.relkind = 'i' THEN 'INDEX' ELSE 'TABLE' END AS kind,"
                     "  pg_get_userbyid(c.relowner) AS owner, coalesce(obj_description(c.oid, 'pg_class'), '') AS comment,"
                     "  CASE WHEN c.relispartition THEN 73 WHEN c.relkind = 'i' THEN 46 ELSE 45 END AS code, c.oid::int AS oid"
                     " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                     " WHERE c.relkind IN ('r', 'p', 'i') AND %1"
                     " UNION ALL"
                     " SELECT p.proname, n.nspname, 'FUNCTION', pg_get_userbyid(p.proowner), '', 52, p.oid::int"
                     " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE %1) x"
                     " ORDER BY schema DESC, name DESC")
                     .arg(where));
        q.Open();
        q.FetchAll();
        Rows.clear();
        for (q.First(); !q.Eof(); q.Next()) {
            TkvObjectRow r;
            r.Caption = q.AsString(0);
            r.ImageIndex = q.Value(5).toInt();
            r.SubItems = {q.AsString(1), q.AsString(2), q.AsString(3), q.AsString(4)};
            while (r.SubItems.size() < 12)
                r.SubItems << QString();
            // The padding above makes index 8 exist; ObjectDDL reads the oid from here.
            r.SubItems[8] = q.AsString(6);
            Rows << r;
        }
    }
    int find(const QString &schema, const QString &name) const
    {
        // The first match wins, so of overloaded functions with one name only the first loaded is
        // found.
        for (int i = 0; i < Rows.size(); ++i)
            if (Rows[i].Caption == name && Rows[i].Sub(0) == schema)
                return i;
        return -1;
    }
    void select(const QString &schema, const QString &name) { Selected.insert(find(schema, name)); }

    QList<int> SelectedRows() const override
    {
        // A QSet has no order of its own; sorting gives callers the rows in list order.
        QList<int> l(Selected.begin(), Selected.end());
        std::sort(l.begin(), l.end());
        return l;
    }
    // An index outside the list gives a default-constructed row.
    TkvObjectRow Row(int Index) const override { return Rows.value(Index); }
    void Deselect(int Index) override { Selected.remove(Index); }
    QStringList ColumnCaptions() const override { return Columns; }
    TkvConnection *Connection() override { return &Conn; }
    void ExecuteUserSQL(const QString &SQL) override
    {
        // Recorded before it is sent, so the statement is listed even if running it fails.
        Executed << SQL;
        Conn.Exec(SQL);
    }
    void OpenSQLWindow(const QString &SQL) override { SqlWindows << SQL; }
    QStringList ObjectDDL(const TkvObjectRow &Row) override
    {
        TkvQuery q;
        q.SetConnection(&Conn);
        // 52 is the code loadRows gives functions. Other kinds, indexes included, get a one-line
        // placeholder such as CREATE TABLE hr.jobs (...);
        if (Row.ImageIndex == 52)
            q.SetSQL(QStringLiteral("SELECT pg_get_functiondef(%1)").arg(Row.Sub(8).toInt()));
        else
            q.SetSQL(QStringLiteral("SELECT 'CREATE TABLE ' || %1 || ' (...);'").arg(QuoteLit(Row.Sub(0) + "." + Row.Caption)));
        q.Open();
        return q.AsString(0).split(QLatin1Char('\n'));
    }
    void DetachListHandler() override { ++Detached; }
    void AttachListHandler() override { ++Attached; }
    void SetDefMessage() override { ++DefMessages; }
    // With EscapeAfter at 2, two polls return false, the third true, and the value ends at -1,
    // where the first test keeps later polls false.
    bool EscapePressed() override { return EscapeAfter >= 0 && EscapeAfter-- == 0; }

    // Doubles embedded quotes: it's becomes 'it''s'.
    static QString QuoteLit(QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }
};
