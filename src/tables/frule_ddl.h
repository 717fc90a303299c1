// The rule's DDL as free functions over a small record: the CREATE OR REPLACE RULE script as the
// rule window describes it, the DROP statement, the compile script (a view's "_RETURN" rule is
// replaced, every other stored rule dropped and made again), the comment statement; and the
// readers of the server's rule definition (the condition and the action cut out of it). The rule
// window fills the record from its controls; tests use the builders without a display.
//
// Every script is a list of lines in which each statement ends with a line holding only ";".
#pragma once

#include <QString>
#include <QStringList>

// A rule as the window shows it: what CREATE OR REPLACE RULE is built from. Every name is the
// catalogue's (written so that the server reads back exactly it), but the name of a new rule,
// which the user typed (NameTyped).
struct TkvRuleDef {
    enum TEvent { evSelect, evUpdate, evInsert, evDelete };
    QString Name;
    bool NameTyped = false;
    QString TableSchemaPrefix; // "schema." or empty, as the table is to be written
    QString Table;
    TEvent Event = evInsert;
    bool Instead = false;
    QString Where;  // the condition, as typed
    QString Action; // the action statements, as typed
};

// The name of a view's rule: its query. The server keeps it while the view exists.
inline QString KvViewRuleName() { return QStringLiteral("_RETURN"); }

// The lines of an editor's text: split at line feeds, a carriage return before one dropped.
QStringList KvRuleEditorLines(const QString &Text);

// "SELECT", "UPDATE", "INSERT" or "DELETE".
QString KvRuleEventKeyword(TkvRuleDef::TEvent Event);
// The event of pg_rewrite.ev_type ('1' SELECT, '2' UPDATE, '3' INSERT, '4' DELETE); false for any
// other code.
bool KvRuleEventOfCode(const QString &Code, TkvRuleDef::TEvent &Event);

// The CREATE OR REPLACE RULE script lines, ending with ";": the condition after a line "WHERE"
// when there is one, "DO " or "DO INSTEAD", the action lines or "NOTHING". Condition and action
// are written as they stand.
QStringList KvRuleCreateSQL(const TkvRuleDef &Def);

// "DROP RULE name ON schema.table" (the catalogue's names; " CASCADE" when asked) and ";".
QStringList KvRuleDropSource(const QString &Schema, const QString &Table, const QString &Name, bool Cascade);

// The compile script of a rule: Create alone for a new rule and for a view's "_RETURN" rule (the
// server refuses to drop it; CREATE OR REPLACE changes it in place); for every other stored rule
// its DROP (without CASCADE) first, so both run in one transaction.
QStringList KvRuleCompileScript(const QString &Schema, const QString &Table, const QString &Name, bool IsNew,
                                const QStringList &Create);

// "COMMENT ON RULE name ON schema.table IS '...'" (the catalogue's names) and ";".
QStringList KvRuleCommentSQL(const QString &Schema, const QString &Table, const QString &Name, const QString &Comment);

// The condition and the action of a rule as the server prints it (pg_get_ruledef, or for a
// SELECT rule the view's query).
struct TkvRuleParts {
    QString Where;
    QString Action;
};
// Select: the definition is the view's query, which is the action whole. Otherwise the condition
// is what stands between the rule's WHERE and its DO (names and literals that hold those words do
// not mislead it), without a pair of parentheses that encloses it whole; the action is what
// follows DO and, for an INSTEAD rule, INSTEAD, whatever blanks and line breaks stand between,
// with the closing ";".
TkvRuleParts KvRuleCutDefinition(const QString &Definition, bool Select, bool Instead);

// Condition without one pair of parentheses that encloses it whole (balanced, outside literals
// and quoted names); any other text unchanged but for surrounding blanks.
QString KvRuleUnwrapCondition(const QString &Condition);
