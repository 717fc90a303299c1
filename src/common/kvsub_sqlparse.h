// SQL statement analyzer: takes one SELECT, INSERT, UPDATE, DELETE or CREATE VIEW statement apart
// without a grammar (one left-to-right scan with a small state machine) into lists of texts that
// the SQL builder, the index adviser and the code completion read piece by piece. Also the
// comment and REM stripper run over editor lines before the analysis.
#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <string>
#include <vector>

class TkvQuery;

// Kind of the statement found by ParseSQL (the ordinals are kept by the SQL builder).
enum TkvSQLType {
    sqltNone = 0,
    sqltSelect = 1,
    sqltInsert = 2,
    sqltUpdate = 3,
    sqltDelete = 4,
    sqltCreateView = 5,
};

// The failure of ParseSQL; its message is the text the caller passed (possibly empty).
class ESQLParseError : public std::exception {
public:
    explicit ESQLParseError(const QString &Message);
    QString Message() const { return FMessage; }
    const char *what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat;
};

// An index outside a list; message "リストのインデックスが範囲を超えています (<index>)".
class EListError : public std::exception {
public:
    explicit EListError(const QString &Message);
    QString Message() const { return FMessage; }
    const char *what() const noexcept override { return FWhat.c_str(); }

private:
    QString FMessage;
    std::string FWhat;
};

struct TkvParseItem {
    QString FObjectName;
    QString FAlias;
};

// (name, alias) pairs in insertion order; duplicates allowed, nothing sorted.
class TkvParseList {
public:
    TkvParseList() = default;
    ~TkvParseList() { Clear(); }
    TkvParseList(const TkvParseList &) = delete;
    TkvParseList &operator=(const TkvParseList &) = delete;

    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int Value);

    int Add(const QString &AObjectName, const QString &AAlias);
    void Insert(int Index, const QString &AObjectName, const QString &AAlias);
    void Delete(int Index);
    void Clear();
    int IndexOf(const QString &AObjectName, const QString &AAlias) const;

    QString GetObjectName(int Index) const;
    void SetObjectName(int Index, const QString &Value);
    QString GetAlias(int Index) const;
    void SetAlias(int Index, const QString &Value);
    QString ObjectName(int Index) const { return GetObjectName(Index); }
    QString Alias(int Index) const { return GetAlias(Index); }

private:
    void Grow();
    void CheckIndex(int Index) const;

    std::vector<TkvParseItem> FList; // FCapacity slots, the first FCount in use
    int FCount = 0;
    int FCapacity = 0;
};

// Cleans editor lines in place before an analysis: drops leading and trailing empty and REM /
// REMARK lines, trims every line, removes "--" and "/* */" comments outside quotes; with
// FirstStatementOnly cuts the text at the first ";" outside quotes and comments.
void StripSQLComments(QStringList &Lines, bool FirstStatementOnly);

// Analyses SQL and appends its pieces to the six lists (never clears them). A non-empty
// ErrorMessage selects strict mode (the text of every ESQLParseError raised), an empty one the
// lenient mode of the code completion. ViewName is emptied first and set only for CREATE VIEW.
// Returns the kind of the first statement found.
TkvSQLType ParseSQL(const QString &SQL, TkvParseList &Items, TkvParseList &Tables,
                    TkvParseList &OrderBy, QStringList &Where, QStringList &GroupBy,
                    QStringList &Having, const QString &ErrorMessage, QString &ViewName);

// What LocateSQLError needs of an SQL editor; the editor control implements it.
class TkvLineSelectable {
public:
    virtual ~TkvLineSelectable() = default;
    virtual bool HasSelectedText() const = 0;
    // Selects the whole lines FirstLine..LastLine (0-based).
    virtual void MultiLineSelect(int FirstLine, int LastLine) = 0;
};

// Marks a failed statement after a run ended in an error: when the editor has no selection, the
// statement's lines FirstLine..LastLine are selected; an existing selection is left alone.
void LocateSQLError(TkvLineSelectable *Editor, TkvQuery *Query, const QString &UserName,
                    int FirstLine, int LastLine, const QString &ErrorText);
