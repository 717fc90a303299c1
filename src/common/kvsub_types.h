// Object type codes, the connection and object descriptor and the caption texts built from it.
//
// An object type code is one byte per object kind; it is also the index of the kind's icon in the
// program's image list, and it is stored in work-space entries, so the values never change.
#pragma once

#include <QString>
#include <QtGlobal>

constexpr quint8 otUser = 2;
constexpr quint8 otUserName = 3; // "USER" by name only; no name maps to 3
constexpr quint8 otSchema = 4;   // no name
constexpr quint8 otTable = 45;
constexpr quint8 otIndex = 46;
constexpr quint8 otView = 47;
constexpr quint8 otJavaSource = 48;
constexpr quint8 otJavaClass = 49;
constexpr quint8 otJavaResource = 50;
constexpr quint8 otProcedure = 51;
constexpr quint8 otFunction = 52;
constexpr quint8 otPackage = 53;
constexpr quint8 otPackageBody = 54;
constexpr quint8 otType = 55;
constexpr quint8 otTypeBody = 56;
constexpr quint8 otTrigger = 57;
constexpr quint8 otSequence = 58;
constexpr quint8 otCluster = 59;
constexpr quint8 otSynonym = 60;
constexpr quint8 otMView = 61;
constexpr quint8 otMViewLog = 62;
constexpr quint8 otRefreshGroup = 63;
constexpr quint8 otDBLink = 64;
constexpr quint8 otLibrary = 65;
constexpr quint8 otConstraint = 66;
constexpr quint8 otProfile = 67;
constexpr quint8 otRole = 68;
constexpr quint8 otTablespace = 69;
constexpr quint8 otRollbackSegment = 70;
constexpr quint8 otDirectory = 72;
constexpr quint8 otTablePartition = 73;
constexpr quint8 otIndexPartition = 74;
constexpr quint8 otRule = 127;
constexpr quint8 otAggregate = 128;
constexpr quint8 otUnknown = 255;

// The code of an object kind name ("TABLE", "materialized view" ...), compared in upper case
// and otherwise exactly; 255 for a name that has no code.
quint8 GetObjectTypeCode(const QString &TypeName);
// The kind name of a code; "USER" for 2 and 3; empty for 4 and every code without a name.
QString GetObjectTypeName(quint8 Code);

// The page a definition window opens on.
enum TOpenMode : int { omDefine, omSource, omData, omCross, omGrant };
// Title row of clipboard and spreadsheet output.
enum TTitleMode : int { tmColumnName, tmComment, tmNone };

// Connection and object descriptor. It carries the password; never write it to a log.
struct TRecParam {
    QString strServer;
    QString strDB;
    QString strSchema;
    QString strPort;
    QString strUserNm;
    QString strPassword;
    QString strObjNm;
    QString strParamNm; // parameter list of a routine, without parentheses
    QString strTblNm;   // table of a constraint, trigger or rule
};

TRecParam MakeRecParam(const QString &Server, const QString &DB, const QString &Schema,
                       const QString &Port, const QString &UserName, const QString &Password,
                       const QString &ObjectName, const QString &ParamName, const QString &TableName);

// Caption forms:
//  0 user " @ " database "/" server ":" port  (the connection key)
//  1 form 0 + ":" schema
//  2 schema " @ " database "/" server ":" port
//  3 schema "." object " @ " ...
//  4 schema "." object "(" parameters ")" " @ " ... (without the parentheses when there are none)
//  5 schema "." table "." object " @ " ...
//  6 object " @ " ...
// Any other kind gives an empty text. With Shorten, a text longer than 12 characters becomes its
// first 10 characters and "…".
QString GetConnectionName(const TRecParam &Param, quint8 Kind, bool Shorten = false);

// One work-space (favourites) entry.
struct TkvWorkSpace {
    int ObjectType = otTable;
    QString Title;
    QString Schema;
    QString ObjectName;
    QString Connect;   // connection key (form 0)
    quint32 oid = 0;   // routines (51, 52, 128) only; 0 none
    QString TableName; // triggers, constraints, rules (57, 66, 127) only
};
