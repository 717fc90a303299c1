// The trigger's DDL as free functions over a small record: the CREATE [CONSTRAINT] TRIGGER
// script as the trigger window describes it and the DROP statement; and the readers of what the
// catalogue keeps (the tgtype bits, the arguments, the WHEN condition in pg_get_triggerdef's
// text) and of the window's argument box. The trigger window fills the record from its controls;
// tests use the builders without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A trigger as the window shows it: what CREATE [CONSTRAINT] TRIGGER is built from. Every name is
// the catalogue's (written so that the server reads back exactly it), but the name of a new
// trigger, which the user typed (NameTyped).
struct TkvTriggerDef {
    enum TTiming { tmBefore, tmAfter, tmInstead };
    QString Name;
    bool NameTyped = false;
    QString TableSchemaPrefix; // "schema." or empty, as the table is to be written
    QString Table;
    TTiming Timing = tmBefore;
    bool Insert = false, Update = false, Delete = false, Truncate = false;
    QString UpdateColumns; // the columns of UPDATE OF, as SQL text
    bool ForEachRow = false;
    bool Constraint = false;
    QString RefSchema, RefTable; // FROM of a constraint trigger; no schema: written bare
    bool Deferrable = false, InitiallyDeferred = false;
    QString OldTable, NewTable; // transition tables (REFERENCING)
    QString When;               // the WHEN condition
    QString FuncSchema, FuncName; // no schema: written bare
    QStringList Args;
    bool WithInstead = true;    // the server knows INSTEAD OF, constraint triggers and deferral
    // What the stored trigger keeps besides its definition, given back when it is made again:
    // its firing state as pg_trigger.tgenabled holds it ("O" or empty: as usual, "D" disabled,
    // "R" on replicas only, "A" always) and its comment.
    QString Enabled;
    bool HasComment = false;
    QString Comment;
};

// The CREATE script lines of a trigger, ending with ";". Arguments are written as string
// literals (inner quotes doubled); a WHEN condition gets its parentheses when it lacks them. A
// firing state other than the usual one and a comment follow as statements of their own.
QStringList KvTriggerCreateSQL(const TkvTriggerDef &Def);

// tgtype bits as the catalogue keeps them.
struct TkvTriggerType {
    TkvTriggerDef::TTiming Timing = TkvTriggerDef::tmAfter;
    bool Row = false, Insert = false, Delete = false, Update = false, Truncate = false;
};
TkvTriggerType KvDecodeTriggerType(int TgType);

// The WHEN condition (with its parentheses) in a pg_get_triggerdef text; empty when there is
// none. Names and literals that hold "WHEN" or "EXECUTE" do not mislead it.
QString KvTriggerWhenText(const QString &Definition);

// The argument box's text of a trigger's arguments and back: one argument as it is, several
// (or one that would read as several) as string literals separated by ", ".
QString KvTriggerArgsText(const QStringList &Args);
QStringList KvTriggerArgsFromText(const QString &Text);

// The arguments as pg_trigger.tgargs keeps them: Count texts, each ended by a zero byte.
QStringList KvTriggerArgsOfCatalog(const QByteArray &Raw, int Count);

// "DROP TRIGGER name ON schema.table" (the catalogue's names; " CASCADE" when asked) and ";".
QStringList KvTriggerDropSource(const QString &Schema, const QString &Table, const QString &Name, bool Cascade);
