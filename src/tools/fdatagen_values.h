// The test-data generator's values: one value per generated column and row, made from the
// column's settings by its set type, with the random generator seedable so that a run repeats.
#pragma once

#include "fdatagen_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

// The one random generator of a run. Random(x): a whole number from 0 to x - 1 (0 for x <= 0).
class TkvGenRandom {
public:
    explicit TkvGenRandom(quint64 Seed);
    TkvGenRandom(); // seeded from the system's entropy
    qint64 Random(qint64 X);
    void Seed(quint64 S) { FEngine.seed(S); }

private:
    std::mt19937_64 FEngine;
};

// A value that cannot be made for a row (a text that is no number where one is needed, a
// rounding unit that comes out 0): the row fails with this text.
class EkvGenValue : public std::runtime_error {
public:
    explicit EkvGenValue(const QString &Text) : std::runtime_error(Text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A bound value: the text the server reads for the column's type; nullopt is NULL (typed by
// the column, since the server infers each parameter's type from the column it fills).
using TGenValue = std::optional<QByteArray>;
using TGenRow = std::vector<TGenValue>;

// Where a link or parent value comes from for the current row: the text of a field of the
// current row of a query, or none (empty link table).
struct TGenSource {
    // Link rows: per link query, the current row's texts (null entry = SQL NULL); empty when
    // the link table has no rows.
    QList<QList<std::optional<QString>>> LinkRows;
    // Parent row: the parent table's column names and the current row's texts.
    QStringList ParentColumns;
    QList<std::optional<QString>> ParentRow;
};

// Whether a column takes a parameter: its set type is neither stNone nor stVar, and in the
// update mode it is not a primary-key column.
bool GenTakesParam(const TColParams &Column, const TGenTable &Table, TGenMode Mode);

// Makes the values of one row for the columns that take a parameter, in column order. N is the
// row counter (0 for the first row; in the parent mode the child counter of the parent row).
// Raises EkvGenValue when a value cannot be made.
TGenRow GenerateValues(const TGenTable &Table, TGenMode Mode, qint64 N, const TGenSource &Source, TkvGenRandom &Rnd);
// One column's value (NULL percentage included).
TGenValue GenerateColumnValue(const TColParams &Column, qint64 N, const TGenSource &Source, TkvGenRandom &Rnd);

// A date-time between two bounds drawn part by part ("DATE", "TIME" or "DATETIME"); null when
// the parts drawn make no date-time.
QDateTime GetRandomDateTime(const QString &Kind, const QDateTime &From, const QDateTime &To, TkvGenRandom &Rnd);

// The text a date-time value is bound as for a column of the given type: "yyyy-MM-dd" for date,
// "HH:mm:ss" for a time type, both for a timestamp.
QByteArray GenDateTimeParam(const QString &DataType, const QDateTime &Value);
