// Code-completion lookups: what the word left of an editor's caret names (schema, table, alias of
// the statement, other objects), found with catalogue look-ups on the owner's connection, and the
// candidates that the editor's completion popup then offers (objects of a schema, columns of a
// table, reserved words, a routine's own arguments).
//
// The common library cannot see the editor control; the control implements
// TkvCodeAssistTarget, through which the lookups read the word and fill the popup.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TkvQuery;

// Part codes of a qualified word after the lookups.
enum TkvCodeAssistPart : int {
    capSchema = 0,
    capRelation = 1, // table, view, materialized view
    capAlias = 2,
    capIndex = 3,
    capFunction = 4,
    capType = 5,
    capTrigger = 6,
    capSequence = 7,
    capConstraint = 8,
    capRule = 9,
    capAggregate = 11,
    capProcedure = 12,
    capPackage = 13,
    capSynonym = 14,
    capDBLink = 15,
    capPrefix = 16, // the unfinished last part
};

// The editor as the lookups see it.
class TkvCodeAssistTarget {
public:
    virtual ~TkvCodeAssistTarget() = default;
    // Whether a completion popup is open on the editor.
    virtual bool CodeAssistOpen() const = 0;
    // The completion word left of the caret.
    virtual QString GetCodeAssistToken() = 0;
    // The editor's whole text.
    virtual QString CodeAssistText() const = 0;
    // The reserved words the editor colours.
    virtual QStringList CodeAssistReserveWords() const = 0;
    // Creates the popup at the request's caret position (in pixels within the editor) with the
    // two column captions; called once, before the first entry.
    virtual void CreateCodeAssist(int X, int Y, const QString &Caption1, const QString &Caption2) = 0;
    // Adds one candidate (image: object type code, -1 for none).
    virtual void AddCodeAssistItem(const QString &Caption, const QString &SubItem, int Image) = 0;
    // Hands the typed prefix to the popup and filters; one remaining candidate is taken at once,
    // otherwise the popup is shown and focused.
    virtual void ShowCodeAssistItems(const QString &Prefix, bool HasPrefix) = 0;
    // Closes the popup (nothing when none is open).
    virtual void CloseCodeAssist() = 0;
    // A line the popup shows below its candidates (empty: none); called after the entries,
    // before ShowCodeAssistItems. An editor without a place for it says nothing.
    virtual void SetCodeAssistNote(const QString &Text) { Q_UNUSED(Text); }
};

// The oid of the stored routine whose source window Form is (an existing function, procedure or
// package body), 0 for any other window. The layer that owns the source window registers it.
using TkvRoutineOfForm = std::function<quint32(QObject *Form)>;
void SetCodeAssistRoutineProvider(TkvRoutineOfForm Provider);

// Answers the editor's code-assist request: looks at the word left of the caret and fills and
// shows the completion popup. Schema is the connection's current schema ("MetaDefSchema"),
// DBVer and PostgresPlus those of the owner connection window; ServerVersion is the server's real
// version number (0 when unknown: the base catalogue texts). A catalogue error is shown to the
// user here (the request arrives inside the editor's key handling, where it must not escape);
// a popup begun before it is closed.
void ShowCodeAssist(TkvCodeAssistTarget *Editor, QObject *Form, TkvQuery *Query, const QString &Schema,
                    int DBVer, bool PostgresPlus, int X, int Y, int ServerVersion = 0);

// The lookups' answers are remembered per connection until its catalogue can have changed (see
// TkvConnection::CatalogGeneration), the connection closes or goes, or this is called: a window's
// reload request drops those of its connection (all connections when null), so that objects made
// by other sessions show up.
class TkvConnection;
void DropCodeAssistCache(TkvConnection *Connection);

// The catalogue statement of one lookup kind (0..18); empty for an Advanced-Server kind on
// PostgreSQL. Parameters are named (:OWNER, :TBLNM, ...).
QString CodeAssistSQL(int Kind, bool PostgresPlus, int DBVer, int ServerVersion = 0);

// Drops one trailing ";"; a name in double quotes is unquoted, any other is lower-cased.
QString NormalizeIdent(const QString &Name);
