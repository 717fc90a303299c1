// The test-data generator's reads of the catalogue (columns, keys, unique constraints, the
// foreign key that presets the parent mode), the set types each column may take, the default
// set types, and the checks made before a run.
#pragma once

#include "fdatagen_model.h"

#include <QList>
#include <QString>
#include <QStringList>

class TkvConnection;

// Reads the columns and constraints of Schema.Table (raises EkvDBError on a failed read). The
// column defaults come from pg_get_expr and the constraint texts from pg_get_constraintdef on
// servers from 12 on, where pg_attrdef.adsrc and pg_constraint.consrc are gone. The columns of
// every unique constraint count as unique. The first single-column foreign key in name order
// fills Foreign1, Foreign2, MasterSchema and MasterTable.
TGenTable ReadGenTable(TkvConnection *Conn, const QString &Schema, const QString &Table);
// The column names of a table in column order (the parent table's columns, a link table's).
QStringList ReadGenColumnNames(TkvConnection *Conn, const QString &Schema, const QString &Table);

// The set types offered for a column, in list order: "未指定" unless NOT NULL, the sequence of
// its kind, "固定値", the random kind and 選択値 and テンプレート unless the column is a key or
// unique, "リンクテーブル値", "親テーブル値" in the parent mode. Only stNone for an unsupported type.
QList<TSetType> GenOfferedSetTypes(const TColParams &Column, const TGenTable &Table, bool MasterMode);

// Proposes the default set types (each supported column, first rule that applies): a parent
// column in the parent mode, a default expression as 固定値, random values for columns outside
// keys, 連番 (or 連番(日付)) for key and unique columns. MasterColumns: the parent table's columns.
// Then keeps only what each column's list offers (GenNormaliseColumns).
void SetDefaultTypes(TGenTable &Table, bool MasterMode, const QStringList &MasterColumns, const QDateTime &Now);
// A column whose set type its list does not offer gets no setting (its parameters cleared);
// a column on 固定値 gets NULL 0.
void GenNormaliseColumns(TGenTable &Table, bool MasterMode);
// In mode 通常 every column on 親テーブル値 gets no setting.
void GenClearMasterColumns(TGenTable &Table);

// The パラメータ text of a column as the column list shows it (for 固定値 also the SQL text the
// statements carry).
QString GenParamText(const TColParams &Column);
// The SQL of a 固定値: its lines joined by blanks, trimmed, one trailing "," removed.
QString GenFixedValueSql(const TColParams &Column);

// What a check before a run found: the message, which column (-1: none) and which control
// the focus goes to.
struct TGenCheck {
    enum Focus { fcNone, fcCount, fcMasterSchema, fcMasterTable, fcCountFrom, fcCountTo, fcColumns, fcStrDigit };
    QString Message; // empty: the checks passed
    int Column = -1;
    Focus Control = fcNone;
    bool Ok() const { return Message.isEmpty(); }
};
// The checks of a run or test run. Fixed values are tried on the server under a savepoint of the
// open transaction (or in a transaction of their own when none is open), never committing
// anything; Conn null leaves that try out.
TGenCheck GenInputCheck(const TGenTable &Table, const TGenRunSettings &Run, TkvConnection *Conn);
// Whether "SELECT " + Sql runs on the server; nothing the session holds is committed or undone.
bool GenFixedValueWorks(TkvConnection *Conn, const QString &Sql);
