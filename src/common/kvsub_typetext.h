// Data-type text: the type texts the windows show and the DDL writes, made either from a type name
// and its PostgreSQL type modifier (pg_attribute.atttypmod, -1 for none) or from the length,
// precision and scale columns of the information schema. Also the fixed type-family name lists
// that other windows consult.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Type families. Names are compared exactly (case-sensitive); every list holds each name also
// with "[]" for its array type.
extern const QStringList CharTypeNames;     // character, char, character varying, varchar
extern const QStringList LengthTypeNames;   // the types whose size is a length or precision
extern const QStringList NumericTypeNames;  // numeric
extern const QStringList NumberTypeNames;   // the integer, floating and numeric types
extern const QStringList PseudoTypeNames;   // any, record, trigger, void ...
extern const QStringList TimeTypeNames;     // time and timestamp, with and without time zone
extern const QStringList IntervalTypeNames; // interval
extern const QStringList BitTypeNames;      // bit, bit varying

// The full type text of a column or attribute: numeric(10,2), time(3) with time zone,
// interval DAY TO SECOND (3), character varying(40)[]. With Typmod -1 the name alone: each part of
// a schema-qualified name (as format_type writes it) quoted again with KvQuoteName, a name
// without a schema kept as given.
QString FormatTypeText(const QString &TypeName, int Typmod);

// The type name with the interval field qualifier that Typmod encodes, without the seconds
// precision: interval DAY TO SECOND, interval YEAR[].
QString IntervalTypeText(const QString &TypeName, int Typmod);

// The size text of a type modifier: 40, 10,2, 3 or "".
QString TypmodText(const QString &TypeName, int Typmod);

// The size text from information-schema columns (a null QVariant is SQL NULL): the length of a
// character type, precision and scale of numeric, the precision of other length-bearing types.
// The last two arguments are accepted for the callers that pass them and change nothing.
QString ColumnSizeText(const QString &TypeName, const QVariant &LengthField,
                       const QVariant &PrecisionField, const QVariant &ScaleField,
                       const QVariant &Length2Field = QVariant(), const QString &CharUsed = QString());

