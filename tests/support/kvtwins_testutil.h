// The objects of twin_names_fixture.sql whose names are complete quoted identifiers ("t", quotes
// included), each beside its twin without quotes (t), for the tests that check a command reaches
// exactly the object chosen. One row of KvTwinKind() describes a kind: how the catalogue finds
// an object of it, what tells two objects of it apart, and which commands it has; one row of
// KvTwinObjects() is an object of the fixture with its twin.
#pragma once

#include "faggregate.h"
#include "fconst.h"
#include "findex.h"
#include "fmview.h"
#include "frule.h"
#include "fschema.h"
#include "fseq.h"
#include "fsource.h"
#include "ftable.h"
#include "ftrigger.h"
#include "fview.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"
#include "kvtest.h"

#include <QList>
#include <QString>
#include <QtTest>

#include <memory>

// The definition windows and script writers of the kinds below, registered as the program
// registers them.
inline void KvRegisterTwinWindows()
{
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSequenceWindow();
    KvRegisterSourceWindow();
    KvRegisterAggregateWindow();
    KvRegisterSchemaWindow();
}

// A fresh database of its own with the fixture loaded.
inline std::unique_ptr<KvTestDatabase> KvTwinDatabase(const QString &Prefix, QString *Error)
{
    auto db = std::make_unique<KvTestDatabase>(Prefix);
    *Error = db->ok() ? KvLoadFixture(*db, QStringLiteral("twin_names_fixture.sql")) : db->error();
    return db;
}

// A test's own copy of Template (a database made by KvTwinDatabase once for the test program,
// which no session stays on), whose exec() and scalar() share one session.
inline std::unique_ptr<KvTestDatabase> KvTwinCopy(const KvTestDatabase &Template, const QString &Prefix, QString *Error)
{
    auto db = std::make_unique<KvTestDatabase>(Prefix, Template.name());
    *Error = db->error();
    db->keepSession();
    return db;
}

// The commands a kind has: of the connection window's list, and of its definition window.
enum KvTwinCommand {
    kvtDelete = 1,
    kvtRename = 2,
    kvtPaste = 4,
    kvtAnalyze = 8,
    kvtRebuild = 16,
    kvtScript = 32,
    kvtWindow = 64, // opened, compiled unchanged and deleted in its definition window
    kvtPrint = 128, // printed and searched (grep) from the list's row
    // opened in its definition window, and compiled unchanged once the user has set a search
    // path of their own
    kvtCompile = 256,
    kvtRefresh = 512, // its rows made again (REFRESH) from its definition window
};

// A kind of object: the statement that gives the oid of the object {S}.{N} (schema and name;
// {T} the table of an object that lives on one), the statement that describes the object of oid
// %1 (what a command must keep or copy), the part of that description a copy under another name
// keeps, and the commands it has.
struct TKvTwinKind {
    int Kind;
    QString Oid, Def, CopyDef;
    int Commands;
};

inline const TKvTwinKind *KvTwinKind(int Kind)
{
    static const QList<TKvTwinKind> kinds = [] {
        const QString relOid = QStringLiteral("SELECT C.oid FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                              "WHERE N.nspname = {S} AND C.relname = {N}");
        const QString onTable = QStringLiteral(" JOIN pg_class C ON C.oid = X.%1 JOIN pg_namespace N ON N.oid = C.relnamespace "
                                               "WHERE N.nspname = {S} AND C.relname = {T} AND X.%2 = {N}");
        // A table: its columns, its constraints and its comment; its copy keeps the columns, the
        // comment and the names of its indexes.
        const QString columns = QStringLiteral("(SELECT string_agg(A.attname || ' ' || format_type(A.atttypid, A.atttypmod), ', ' "
                                               "ORDER BY A.attnum) FROM pg_attribute A WHERE A.attrelid = %1 AND A.attnum > 0 "
                                               "AND NOT A.attisdropped) || ' | ' || coalesce(obj_description(%1, 'pg_class'), '')");
        // Objects named without their name: what a copy under another name keeps as well.
        const QString view = QStringLiteral("SELECT pg_get_viewdef(%1) || ' | ' || coalesce(obj_description(%1, 'pg_class'), '')");
        const QString sequence = QStringLiteral("SELECT format_type(S.seqtypid, NULL) || ' ' || S.seqstart || ' ' || S.seqincrement || ' ' "
                                                "|| S.seqmin || ' ' || S.seqmax || ' ' || S.seqcache || ' ' || S.seqcycle "
                                                "FROM pg_sequence S WHERE S.seqrelid = %1");
        const QString procOid = QStringLiteral("SELECT P.oid FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                               "WHERE N.nspname = {S} AND P.proname = {N}");
        // A routine: its kind, arguments, result, body and comment; an aggregate's state function,
        // state type and initial value.
        const QString routine = QStringLiteral(
            "SELECT P.prokind::text || ' ' || pg_get_function_identity_arguments(P.oid) || ' ' || coalesce(pg_get_function_result(P.oid), '') "
            "|| ' ' || P.prosrc || ' ' || coalesce(obj_description(P.oid, 'pg_proc'), '') || ' ' || coalesce((SELECT "
            "A.aggtransfn::regproc || ' ' || A.aggtranstype::regtype || ' ' || coalesce(A.agginitval, '') FROM pg_aggregate A "
            "WHERE A.aggfnoid = P.oid), '') FROM pg_proc P WHERE P.oid = %1");
        const QString typeOid = QStringLiteral("SELECT T.oid FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace "
                                               "WHERE N.nspname = {S} AND T.typname = {N}");
        // A type: an enum's labels, a composite type's attributes, its comment.
        const QString type = QStringLiteral(
            "SELECT T.typtype::text || ' ' || coalesce((SELECT string_agg(E.enumlabel, ', ' ORDER BY E.enumsortorder) FROM pg_enum E "
            "WHERE E.enumtypid = T.oid), '') || coalesce((SELECT string_agg(A.attname || ' ' || format_type(A.atttypid, A.atttypmod), "
            "', ' ORDER BY A.attnum) FROM pg_attribute A WHERE A.attrelid = T.typrelid AND A.attnum > 0 AND NOT A.attisdropped), '') "
            "|| ' | ' || coalesce(obj_description(T.oid, 'pg_type'), '') FROM pg_type T WHERE T.oid = %1");
        return QList<TKvTwinKind>{
            {otTable, relOid,
             // Foreign keys left out: dropping the table a key refers to drops the key of the other table.
             QStringLiteral("SELECT ") + columns +
                 QStringLiteral(" || ' | ' || coalesce((SELECT string_agg(K.conname || ' ' || pg_get_constraintdef(K.oid), ', ' "
                                "ORDER BY K.conname) FROM pg_constraint K WHERE K.conrelid = %1 AND K.contype <> 'f'), '')"),
             QStringLiteral("SELECT ") + columns +
                 QStringLiteral(" || ' | ' || coalesce((SELECT string_agg(X.relname, ', ' ORDER BY X.relname) "
                                "FROM pg_index I JOIN pg_class X ON X.oid = I.indexrelid WHERE I.indrelid = %1), '')"),
             kvtDelete | kvtRename | kvtPaste | kvtAnalyze | kvtScript | kvtWindow | kvtPrint | kvtCompile},
            {otIndex, relOid, QStringLiteral("SELECT pg_get_indexdef(%1)"), QString(),
             kvtDelete | kvtRename | kvtRebuild | kvtScript | kvtWindow | kvtPrint | kvtCompile},
            {otConstraint,
             QStringLiteral("SELECT X.oid FROM pg_constraint X") + onTable.arg(QStringLiteral("conrelid"), QStringLiteral("conname")),
             QStringLiteral("SELECT X.conname || ' ON ' || X.conrelid::regclass || ' ' || pg_get_constraintdef(X.oid) "
                            "FROM pg_constraint X WHERE X.oid = %1"),
             QString(), kvtDelete | kvtRename | kvtScript | kvtWindow | kvtPrint | kvtCompile},
            {otTrigger, QStringLiteral("SELECT X.oid FROM pg_trigger X") + onTable.arg(QStringLiteral("tgrelid"), QStringLiteral("tgname")),
             QStringLiteral("SELECT pg_get_triggerdef(%1)"),
             QStringLiteral("SELECT X.tgrelid::regclass || ' ' || X.tgtype || ' ' || X.tgfoid::regprocedure FROM pg_trigger X "
                            "WHERE X.oid = %1"),
             kvtDelete | kvtRename | kvtPaste | kvtScript | kvtWindow | kvtPrint | kvtCompile},
            {otRule, QStringLiteral("SELECT X.oid FROM pg_rewrite X") + onTable.arg(QStringLiteral("ev_class"), QStringLiteral("rulename")),
             QStringLiteral("SELECT pg_get_ruledef(%1)"),
             // The rule without its first line, which names it.
             QStringLiteral("SELECT substr(pg_get_ruledef(%1), strpos(pg_get_ruledef(%1), E' AS\\n'))"),
             kvtDelete | kvtPaste | kvtScript | kvtWindow | kvtPrint | kvtCompile},
            {otView, relOid, view, view, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint | kvtCompile},
            {otMView, relOid, view, view,
             kvtDelete | kvtRename | kvtPaste | kvtAnalyze | kvtScript | kvtPrint | kvtCompile | kvtRefresh},
            {otSequence, relOid, sequence, sequence, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint | kvtCompile},
            {otFunction, procOid, routine, routine, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint | kvtCompile},
            {otProcedure, procOid, routine, routine, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint | kvtCompile},
            {otAggregate, procOid, routine, routine, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint | kvtCompile},
            // A type's window makes it again with a drop, which the routines taking the composite
            // types refuse: no unchanged compile.
            {otType, typeOid, type, type, kvtDelete | kvtRename | kvtPaste | kvtScript | kvtPrint},
        };
    }();
    for (const TKvTwinKind &k : kinds)
        if (k.Kind == Kind)
            return &k;
    return nullptr;
}

// An object of the fixture and its twin (no twin: empty name). Table: the table an index,
// constraint, trigger or rule lives on.
struct TKvTwinObject {
    const char *Tag;
    int Kind;
    QString Schema, Table, Name;
    QString TwinSchema, TwinTable, TwinName;
};

inline QList<TKvTwinObject> KvTwinObjects()
{
    const QString tw = QStringLiteral("tw"), qtw = QStringLiteral("\"tw\""), t = QStringLiteral("t"), qt = QStringLiteral("\"t\"");
    return {
        {"table \"t\"", otTable, tw, {}, qt, tw, {}, t},
        {"table t", otTable, tw, {}, t, tw, {}, qt},
        {"table \"tw\".t", otTable, qtw, {}, t, tw, {}, t},
        {"table \"tw\".\"t\"", otTable, qtw, {}, qt, qtw, {}, t},
        {"index \"i\"", otIndex, tw, t, QStringLiteral("\"i\""), tw, t, QStringLiteral("i")},
        {"index i", otIndex, tw, t, QStringLiteral("i"), tw, t, QStringLiteral("\"i\"")},
        {"index \"ti\"", otIndex, tw, qt, QStringLiteral("\"ti\""), {}, {}, {}},
        {"check \"ck\"", otConstraint, tw, t, QStringLiteral("\"ck\""), tw, t, QStringLiteral("ck")},
        {"check ck", otConstraint, tw, t, QStringLiteral("ck"), tw, t, QStringLiteral("\"ck\"")},
        {"primary key \"t_pkey\"", otConstraint, tw, qt, QStringLiteral("\"t_pkey\""), tw, t, QStringLiteral("t_pkey")},
        {"unique \"uq\"", otConstraint, tw, qt, QStringLiteral("\"uq\""), {}, {}, {}},
        {"foreign key \"fk\"", otConstraint, tw, qt, QStringLiteral("\"fk\""), {}, {}, {}},
        {"trigger \"trg\"", otTrigger, tw, t, QStringLiteral("\"trg\""), tw, t, QStringLiteral("trg")},
        {"trigger trg", otTrigger, tw, t, QStringLiteral("trg"), tw, t, QStringLiteral("\"trg\"")},
        {"trigger \"qtrg\"", otTrigger, tw, qt, QStringLiteral("\"qtrg\""), {}, {}, {}},
        {"rule \"r_q\"", otRule, tw, t, QStringLiteral("\"r_q\""), tw, t, QStringLiteral("r_q")},
        {"rule r_q", otRule, tw, t, QStringLiteral("r_q"), tw, t, QStringLiteral("\"r_q\"")},
        {"view \"v\"", otView, tw, {}, QStringLiteral("\"v\""), tw, {}, QStringLiteral("v")},
        {"view v", otView, tw, {}, QStringLiteral("v"), tw, {}, QStringLiteral("\"v\"")},
        {"view \"tw\".v", otView, qtw, {}, QStringLiteral("v"), tw, {}, QStringLiteral("v")},
        {"materialized view \"mv\"", otMView, tw, {}, QStringLiteral("\"mv\""), tw, {}, QStringLiteral("mv")},
        {"materialized view mv", otMView, tw, {}, QStringLiteral("mv"), tw, {}, QStringLiteral("\"mv\"")},
        {"sequence \"s\"", otSequence, tw, {}, QStringLiteral("\"s\""), tw, {}, QStringLiteral("s")},
        {"sequence s", otSequence, tw, {}, QStringLiteral("s"), tw, {}, QStringLiteral("\"s\"")},
        {"sequence \"tw\".s", otSequence, qtw, {}, QStringLiteral("s"), tw, {}, QStringLiteral("s")},
        {"function \"f\"", otFunction, tw, {}, QStringLiteral("\"f\""), tw, {}, QStringLiteral("f")},
        {"function f", otFunction, tw, {}, QStringLiteral("f"), tw, {}, QStringLiteral("\"f\"")},
        {"function \"tw\".f", otFunction, qtw, {}, QStringLiteral("f"), tw, {}, QStringLiteral("f")},
        {"procedure \"p\"", otProcedure, tw, {}, QStringLiteral("\"p\""), tw, {}, QStringLiteral("p")},
        {"procedure p", otProcedure, tw, {}, QStringLiteral("p"), tw, {}, QStringLiteral("\"p\"")},
        {"aggregate \"agg\"", otAggregate, tw, {}, QStringLiteral("\"agg\""), tw, {}, QStringLiteral("agg")},
        {"aggregate agg", otAggregate, tw, {}, QStringLiteral("agg"), tw, {}, QStringLiteral("\"agg\"")},
        {"enum \"en\"", otType, tw, {}, QStringLiteral("\"en\""), tw, {}, QStringLiteral("en")},
        {"enum en", otType, tw, {}, QStringLiteral("en"), tw, {}, QStringLiteral("\"en\"")},
        {"enum \"tw\".en", otType, qtw, {}, QStringLiteral("en"), tw, {}, QStringLiteral("en")},
        {"composite \"ty\"", otType, tw, {}, QStringLiteral("\"ty\""), tw, {}, QStringLiteral("ty")},
        {"composite ty", otType, tw, {}, QStringLiteral("ty"), tw, {}, QStringLiteral("\"ty\"")},
    };
}

// The columns of a test over objects and their twins: kind, schema, table, name and the twin's
// schema, table and name.
inline void KvTwinColumns()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("twinSchema");
    QTest::addColumn<QString>("twinTable");
    QTest::addColumn<QString>("twinName");
}

// The data rows of a test over the objects whose kind has Command (KvTwinColumns). With
// FirstInSchema, only the first object of each kind in each schema: for what tells schemas apart
// rather than names.
inline void KvTwinRows(KvTwinCommand Command, bool FirstInSchema = false)
{
    KvTwinColumns();
    QList<std::pair<int, QString>> taken;
    for (const TKvTwinObject &o : KvTwinObjects()) {
        if (!KvTwinKind(o.Kind) || !(KvTwinKind(o.Kind)->Commands & Command))
            continue;
        if (FirstInSchema && taken.contains(std::pair{o.Kind, o.Schema}))
            continue;
        taken << std::pair{o.Kind, o.Schema};
        QTest::newRow(o.Tag) << o.Kind << o.Schema << o.Table << o.Name << o.TwinSchema << o.TwinTable << o.TwinName;
    }
}

// The oid of an object of Db (0 when there is none) and its description.
inline quint32 KvTwinOid(const KvTestDatabase &Db, int Kind, const QString &Schema, const QString &Table, const QString &Name)
{
    QString sql = KvTwinKind(Kind)->Oid;
    sql.replace(QStringLiteral("{S}"), QuoteLiteral(Schema)).replace(QStringLiteral("{T}"), QuoteLiteral(Table));
    return Db.scalar(sql.replace(QStringLiteral("{N}"), QuoteLiteral(Name))).toUInt();
}

inline QString KvTwinDef(const KvTestDatabase &Db, int Kind, quint32 Oid, bool Copy = false)
{
    return Db.scalar((Copy ? KvTwinKind(Kind)->CopyDef : KvTwinKind(Kind)->Def).arg(Oid));
}

// The twin of the current data row as it was before a command; Changed says what became of it
// since (empty when it is as it was, or when the row has no twin).
struct KvTwinWatch {
    const KvTestDatabase *Db = nullptr;
    int Kind = 0;
    QString Schema, Table, Name;
    quint32 Oid = 0;
    QString Def;

    // Reads the twin of the current row; false when the row names one that is not there (or its
    // description cannot be read).
    bool Keep(const KvTestDatabase &ADb)
    {
        QFETCH(int, kind);
        QFETCH(QString, twinSchema);
        QFETCH(QString, twinTable);
        QFETCH(QString, twinName);
        *this = KvTwinWatch();
        Db = &ADb;
        Kind = kind;
        Schema = twinSchema;
        Table = twinTable;
        Name = twinName;
        if (Name.isEmpty())
            return true;
        Oid = KvTwinOid(ADb, Kind, Schema, Table, Name);
        Def = KvTwinDef(ADb, Kind, Oid);
        // An empty description is a description that could not be read.
        return Oid != 0 && !Def.isEmpty();
    }
    QString Changed() const
    {
        if (Name.isEmpty())
            return QString();
        const quint32 now = KvTwinOid(*Db, Kind, Schema, Table, Name);
        if (now != Oid)
            return QStringLiteral("the twin %1.%2 has oid %3, was %4").arg(Schema, Name).arg(now).arg(Oid);
        const QString def = KvTwinDef(*Db, Kind, Oid);
        return def == Def ? QString() : QStringLiteral("the twin is now: %1\nwas: %2").arg(def, Def);
    }
};
