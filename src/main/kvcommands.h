// Windows of the later subsystems plug into the main window's commands by registering an opener
// under the command's action name ("actViewSQL", "actAdminSession", ...). A command without an
// opener stays disabled: the program never pretends to open a window it does not have.
//
// Definition windows register once per object type code (KvRegisterObjectKind): how to open one
// object in its window and how to write its DDL. Registering an opener also registers the
// new-object command "new:<code>" of that kind. A kind with nothing registered is refused by the
// connection window's OpenObject and OutputScript with a message that says so.
#pragma once

#include "kvsub_types.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TfrmObject;

// The arguments a command hands the window it opens: one record for every opener, so a window
// only reads the fields it needs. The main window fills them as its commands ask:
// "actViewField" Schema and Name (the table) from the selected text of the active SQL editor or
// the selected row of the active list; "actViewTemplate" Text, the selected text of the active SQL
// editor; "actAdminExport" Mode 1 with the logon schema in SchemaList; "actAdminLoad" empty lists.
struct TkvWindowArgs {
    QString Schema;
    QString Name;
    int ObjectType = 0;
    quint32 OID = 0;     // a routine's or aggregate's object id; 0 none
    QString TargetKind;  // a synonym's target: the kind name
    int Mode = 0;        // backup: 0 the database, 1 one schema, 2 the listed tables
    QString SchemaList;  // backup and load: one schema per line (CR LF)
    QString NameList;    // backup and load: one name per line (CR LF)
    QString Text;        // the SQL reference: the text to look up
};

// Opens the command's window for the current connection (null for commands that need none).
using TkvWindowOpener = std::function<void(TfrmObject *Owner, const TkvWindowArgs &Args)>;

void KvRegisterWindowCommand(const QString &ActionName, TkvWindowOpener Opener);
bool KvHasWindowCommand(const QString &ActionName);
// The names of every registered command, sorted (the new-object commands "new:<code>" among them).
QStringList KvWindowCommandNames();
// Runs the opener; false when none is registered.
bool KvRunWindowCommand(const QString &ActionName, TfrmObject *Owner, const TkvWindowArgs &Args = {});

// Opens a new SQL window of the connection holding the text and runs it there (user commands
// that ask for an SQL window). Empty until the SQL window registers itself.
using TkvSQLWindowOpener = std::function<void(TfrmObject *Owner, const QString &SQL)>;
void KvRegisterSQLWindowOpener(TkvSQLWindowOpener Opener);
TkvSQLWindowOpener KvSQLWindowOpener();

// Which object a definition window shows: its kind, schema and name, the table a trigger,
// constraint or rule belongs to, and the object id where the name alone does not tell it (an
// overloaded routine or aggregate). Object ids are unsigned, as the server's are; 0 is none.
struct TkvObjectId {
    int ObjectType = 0;
    QString Schema;
    QString Name;
    QString Table;
    quint32 OID = 0;
};

// One object as the connection window asks a definition window for it. An empty ObjectName asks
// for a new object.
struct TkvObjectRequest {
    int ObjectType = 0;
    QString Schema;
    QString ObjectName;
    TOpenMode OpenMode = omDefine;
    int DefTopRecord = 0;
    quint32 OID = 0;       // routines and aggregates; 0 for every other kind
    QString TableName;     // triggers, constraints and rules
    QString NewSchema;     // DDL only: write the object for this schema and name (tables, views)
    QString NewObjectName;
    // DDL of a table only: its constraints (by name) that the script writes as statements of
    // their own, so its CREATE leaves them out (foreign keys written after every table).
    QStringList ConstraintsApart;
    // DDL of a table only: the table as one of its own, which the caller links to its parents
    // (ALTER TABLE ... INHERIT, ATTACH PARTITION): every column and CHECK constraint written as
    // its own, no INHERITS and no PARTITION OF.
    bool OwnTable = false;

    TkvObjectId Id() const { return {ObjectType, Schema, ObjectName, TableName, OID}; }
};

// Creates the definition window and returns it. Raises EkvAbort when a window for the object is
// open already (after bringing it to the front); other errors propagate.
using TkvObjectOpener = std::function<QWidget *(TfrmObject *Owner, const TkvObjectRequest &Request)>;
// The object's DDL as script lines (statements followed by a ";" line). Raises on failure.
using TkvScriptWriter = std::function<QStringList(TfrmObject *Owner, const TkvObjectRequest &Request)>;

// Either function may be empty. The codes of one kind (2 and 3 for users) are registered each.
void KvRegisterObjectKind(int ObjectType, TkvObjectOpener Opener, TkvScriptWriter Writer);
void KvUnregisterObjectKind(int ObjectType);
TkvObjectOpener KvObjectOpener(int ObjectType);
TkvScriptWriter KvScriptWriter(int ObjectType);

// The DDL of many objects of one kind at once, for callers that write a whole schema (the object
// comparison): the catalogue is read in a fixed number of statements, however many objects are
// asked for, and each object's lines are exactly those the kind's script writer gives. One result
// per request, in order; Error says why an object's DDL could not be written (its Lines empty).
struct TkvBulkScript {
    QStringList Lines;
    QString Error;
};
using TkvBulkScriptWriter = std::function<QList<TkvBulkScript>(TfrmObject *Owner, const QList<TkvObjectRequest> &Requests)>;
// Registered beside the kind's script writer; a kind without one is written object by object.
void KvRegisterBulkScriptWriter(int ObjectType, TkvBulkScriptWriter Writer);
TkvBulkScriptWriter KvBulkScriptWriter(int ObjectType);

// Windows a connection window opens for objects of its list, with the objects as arguments (in
// TkvWindowArgs): the execution window of a routine ("actExec"), a new synonym for an object
// ("actSynonym"), backup and load of the selected tables ("actExport", "actLoad") and the backup
// of the database or a schema ("actDBExport"). Each window registers under the command's name; a
// command without a window stays disabled.
using TkvObjectWindowOpener = TkvWindowOpener;
void KvRegisterObjectWindow(const QString &CommandName, TkvObjectWindowOpener Opener);
void KvUnregisterObjectWindow(const QString &CommandName);
TkvObjectWindowOpener KvObjectWindow(const QString &CommandName);

// Script output of a table's rows as INSERT statements (script option Insert), registered by the
// table window: Stream is the object's own script (one script, InsertMode 0), RootPath the
// output folder of the other modes; Files are the files of this run (a table's own file, and a
// file the run has not begun is written afresh, then appended to).
class QIODevice;
class TkvRunFiles;
using TkvTableDataWriter = std::function<void(TfrmObject *Owner, const QString &Schema, const QString &Table, QIODevice *Stream,
                                              const QString &RootPath, bool SchemaFirst, TkvRunFiles &Files)>;
void KvRegisterTableDataWriter(TkvTableDataWriter Writer);
TkvTableDataWriter KvTableDataWriter();

