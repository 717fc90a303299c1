// The test-data generator's plain values: the set types, the settings of each column as the
// column settings panel edits them, what the catalogue says of the table, and the run settings.
// The window, the value generation, the settings file and the runs all share these; none of them
// holds a widget.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// How the values of a column are made. The ordinal is what the settings file stores.
enum class TSetType {
    stNone = 0,     // "未指定"
    stSeqNum = 1,   // "連番"
    stSeqDate = 2,  // "連番(日付)"
    stSeqTime = 3,  // "連番(時間)"
    stSeqDtTm = 4,  // "連番(日時)"
    stRandNum = 5,  // "乱数値(数値)"
    stRandStr = 6,  // "乱数値(文字)"
    stRandDate = 7, // "乱数値(日付)"
    stRandTime = 8, // "乱数値(時間)"
    stRandDtTm = 9, // "乱数値(日時)"
    stIn = 10,      // "選択値"
    stVar = 11,     // "固定値"
    stTemplate = 12, // "テンプレート"
    stLink = 13,    // "リンクテーブル値"
    stMaster = 14   // "親テーブル値"
};
constexpr int kSetTypeCount = 15;

// The caption of a set type (the set-type list's item and the column list's 設定値 text).
QString SetTypeCaption(TSetType Type);
// The set type of a caption; stNone for an empty or unknown caption.
TSetType SetTypeOfCaption(const QString &Caption);
// A stored ordinal as a set type; stNone outside 0..14.
TSetType SetTypeOfOrdinal(int Ordinal);

// The string kinds of 乱数値(文字), in list order (index = StrType):
// "英字のみ", "数字のみ", "英数字", "全角文字", "URL", "メールアドレス", "電話番号", "郵便番号".
QStringList StrTypeCaptions();
enum TStrType { strLetters = 0, strDigits, strAlnum, strFullWidth, strUrl, strMail, strPhone, strPostal };

// One column: what the catalogue says of it and the settings the user chose for it.
struct TColParams {
    // From the catalogue.
    QString ColumnName;
    QString DataType;  // type name without modifiers: "character varying", "numeric", ...
    QString TypeText;  // full type text with modifiers, as the column list shows it: "character varying(20)"
    int Length = 0;    // declared length or precision; 0 when none
    bool CharUsed = false; // the length counts characters (character types)
    int Scale = 0;     // declared scale; 0 when none
    bool NotNull = false;
    QString Default;   // default expression as text; empty when none (an identity column's is its nextval)
    bool IdentityAlways = false; // GENERATED ALWAYS AS IDENTITY: an INSERT writing it says OVERRIDING SYSTEM VALUE
    bool Generated = false;      // a generated (computed) column: never written

    // Settings.
    TSetType SetType = TSetType::stNone;
    int NullPar = 0;      // percentage of NULLs, 0..100
    double NumFrom = 0;   // lower bound; start value of 連番
    double NumTo = 0;     // upper bound (0: none)
    double Marume = 0;    // rounding unit of 乱数値(数値); increment of 連番
    int StrType = 0;      // TStrType
    bool StrFull = false; // zero-fill of 連番; full column length of random strings
    QString StrDigit;     // maximum length of random strings, as typed
    QString StrPrefix;
    bool FlgPrefix = false;
    QDateTime DateFrom;   // null: none (the Part's date 0)
    QDateTime DateTo;
    QStringList Variable; // values of 選択値, or the lines of 固定値
    QString TemplateName1;
    QStringList Template1; // lines of the first template file (loaded when a run starts)
    QString TemplateName2;
    QStringList Template2;
    QString TemplateSep;
    QString LinkOwner;    // schema of the link table
    QString LinkTable;
    QString LinkColumn;   // link-table column; for 親テーブル値 the parent table's column
    int LinkQueryTabPos = 0; // set by the run: index of the column's link query
    int LinkQueryColPos = 0; // set by the run: position in that query's select list

    // Clears every setting (set type stNone, numbers 0, texts and lists empty), keeps the
    // catalogue fields.
    void ClearSettings();
};

// What the catalogue says of the table, and its columns with their settings in column order.
struct TGenTable {
    QString Schema;
    QString Table;
    QList<TColParams> Columns;
    QStringList Primary;  // primary-key columns, in key order
    QStringList Unique;   // the columns of every unique constraint
    QStringList Foreign1; // referencing column of the single-column foreign key that presets the parent mode
    QStringList Foreign2; // the referenced column (same position)
    QString MasterSchema; // the parent table that foreign key names; empty when none
    QString MasterTable;

    int IndexOf(const QString &Column) const; // -1 when missing
    bool IsPrimary(const QString &Column) const { return Primary.contains(Column); }
    bool IsUnique(const QString &Column) const { return Unique.contains(Column); }
};

// The generation mode: 0 通常, 1 rows depending on the rows of a parent table, 2 UPDATE of the
// existing rows. The number is what the settings file stores as "MODE".
enum class TGenMode { Normal = 0, Master = 1, Update = 2 };

// The settings of a run other than the columns'.
struct TGenRunSettings {
    TGenMode Mode = TGenMode::Normal;
    qint64 Count = 0;     // rows of mode 通常
    QString MasterSchema; // parent table of the parent mode
    QString MasterTable;
    int CountFrom = 0;    // children per parent row, least
    int CountTo = 0;      // and most
    QString Where;        // condition of the update mode (after WHERE), as typed
};

// Type lists: a type name is in a list when it equals an entry exactly.
bool GenIsSupportedType(const QString &DataType); // the 19 types the generator fills
bool GenIsCharType(const QString &DataType);
bool GenIsNumericType(const QString &DataType);
bool GenIsSizedType(const QString &DataType);
bool GenIsDateTimeType(const QString &DataType); // "date" or a name beginning with "time"
bool GenIsFloatNumeric(const QString &DataType); // "numeric" or "numeric[]"

// The date-time texts of the settings file and the パラメータ texts: "yyyy/MM/dd HH:mm:ss",
// the date left out when it is the null date part, the time when it is midnight.
QString GenDateTimeText(const QDateTime &Value);
QDateTime GenDateTimeOfText(const QString &Text); // null when the text is no date-time
// A number in general format (up to 15 significant digits, "." as separator, no exponent for
// ordinary values): the settings file and the sequence texts.
QString GenNumberText(double Value);
