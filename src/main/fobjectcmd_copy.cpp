#include "fobjectcmd_copy.h"

#include "fobject.h"
#include "fobjectcmd.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_types.h"

#include <QBuffer>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// One token of a statement: a word (an unquoted name or keyword), a quoted name, a literal (a
// string or a dollar-quoted body) or one punctuation character. Blanks and comments are none.
struct TToken {
    enum Kind { Word, Quoted, Literal, Punct } kind;
    int start = 0, length = 0;
    QString value; // a word folded to lower case, a quoted name's inside, a standard string's inside
    bool plainString = false; // a string in single quotes without backslash escapes
};

std::vector<TToken> tokens(const QString &s)
{
    std::vector<TToken> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('\'')) {
            const bool escapes = !out.empty() && out.back().kind == TToken::Word && out.back().start + out.back().length == i &&
                                 out.back().value == QLatin1String("e");
            const int start = escapes ? out.back().start : i;
            if (escapes)
                out.pop_back();
            QString inside;
            ++i;
            while (i < n) {
                if (escapes && s[i] == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        inside += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                inside += s[i++];
            }
            i = qMin(i + 1, n);
            out.push_back({TToken::Literal, start, i - start, inside, !escapes});
        } else if (c == QLatin1Char('"')) {
            const int start = i++;
            QString inside;
            while (i < n) {
                if (s[i] == QLatin1Char('"')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                        inside += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    break;
                }
                inside += s[i++];
            }
            i = qMin(i + 1, n);
            out.push_back({TToken::Quoted, start, i - start, inside, false});
        } else if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(s[i - 1])) && !(next.isDigit())) {
            // A dollar-quoted body ("$$" or "$tag$") runs to the same tag.
            int j = i + 1;
            while (j < n && isIdentChar(s[j]) && s[j] != QLatin1Char('$'))
                ++j;
            if (j < n && s[j] == QLatin1Char('$')) {
                const QString tag = s.mid(i, j - i + 1);
                const int end = int(s.indexOf(tag, j + 1));
                const int stop = end < 0 ? n : end + int(tag.size());
                out.push_back({TToken::Literal, i, stop - i, QString(), false});
                i = stop;
            } else {
                out.push_back({TToken::Punct, i, 1, QString(c), false});
                ++i;
            }
        } else if (isIdentStart(c)) {
            const int start = i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            QString word = s.mid(start, i - start);
            for (QChar &ch : word)
                if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                    ch = QChar(ch.unicode() + ('a' - 'A'));
            out.push_back({TToken::Word, start, i - start, word, false});
        } else {
            out.push_back({TToken::Punct, i, 1, QString(c), false});
            ++i;
        }
    }
    return out;
}

bool isName(const TToken &t)
{
    return t.kind == TToken::Word || t.kind == TToken::Quoted;
}

bool isPunct(const std::vector<TToken> &t, size_t k, QChar c)
{
    return k < t.size() && t[k].kind == TToken::Punct && t[k].value == QString(c);
}

bool isWord(const std::vector<TToken> &t, size_t k, const char *Word)
{
    return k < t.size() && t[k].kind == TToken::Word && t[k].value == QLatin1String(Word);
}

QString qualified(const TkvSchemaName &Name)
{
    return KvQuoteName(Name.first) + QLatin1Char('.') + KvQuoteName(Name.second);
}

// The copy of an object named alone: the one of that name among the objects copied.
const TkvSchemaName *bareObject(const TkvCopyNames &Names, const QString &Name)
{
    for (auto it = Names.Objects.cbegin(); it != Names.Objects.cend(); ++it)
        if (it.key().second == Name)
            return &it.value();
    return nullptr;
}

// The object a literal's text names with its schema, none when it names no copied object.
const TkvSchemaName *literalObject(const TkvCopyNames &Names, const QString &Text)
{
    const std::vector<TToken> t = tokens(Text);
    if (t.size() != 3 || !isName(t[0]) || !isPunct(t, 1, QLatin1Char('.')) || !isName(t[2]))
        return nullptr;
    const auto it = Names.Objects.constFind(TkvSchemaName(t[0].value, t[2].value));
    return it == Names.Objects.cend() ? nullptr : &it.value();
}

} // namespace

QString KvCopyName(const QString &Name, const QString &Table, const QString &NewTable)
{
    if (Table.isEmpty())
        return Name;
    for (qsizetype at = Name.indexOf(Table); at >= 0; at = Name.indexOf(Table, at + 1)) {
        const qsizetype end = at + Table.size();
        if ((at == 0 || !isWordChar(Name[at - 1])) && (end == Name.size() || !isWordChar(Name[end])))
            return Name.left(at) + NewTable + Name.mid(end);
    }
    return Name;
}

QString KvIdentifierValue(const QString &Written)
{
    const std::vector<TToken> t = tokens(Written.trimmed());
    if (t.size() == 1 && isName(t[0]))
        return t[0].value;
    return Written;
}

QString KvCopyStatement(const QString &Statement, const TkvCopyNames &Names)
{
    const std::vector<TToken> t = tokens(Statement);
    struct TEdit {
        int start, length;
        QString text;
    };
    QList<TEdit> edits;
    // The copied tables the statement names with their schema, by their names alone: a column
    // qualified by such a name alone is that table's (a policy's subquery names its own table so),
    // unless the name is a schema of the copied objects.
    QHash<QString, QString> namedAlone;
    QSet<QString> schemas;
    for (auto it = Names.Objects.cbegin(); it != Names.Objects.cend(); ++it)
        schemas.insert(it.key().first);
    for (size_t k = 0; k + 2 < t.size(); ++k)
        if (isName(t[k]) && isPunct(t, k + 1, QLatin1Char('.')) && isName(t[k + 2]) && !(k > 0 && isPunct(t, k - 1, QLatin1Char('.')))) {
            const auto it = Names.Objects.constFind(TkvSchemaName(t[k].value, t[k + 2].value));
            if (it != Names.Objects.cend() && !schemas.contains(t[k + 2].value))
                namedAlone.insert(t[k + 2].value, it->second);
        }
    // Whether the statement makes an index: its own name follows INDEX alone.
    const bool createIndex = isWord(t, 0, "create") && (isWord(t, 1, "index") || (isWord(t, 1, "unique") && isWord(t, 2, "index")));
    bool indexNamed = false;
    for (size_t k = 0; k < t.size(); ++k) {
        const TToken &tok = t[k];
        if (tok.kind == TToken::Literal) {
            // 'schema.name'::regclass
            // or setval('schema.name', ...), as a sequence's script sets its position
            const bool regclass = isPunct(t, k + 1, QLatin1Char(':')) && isPunct(t, k + 2, QLatin1Char(':')) && isWord(t, k + 3, "regclass");
            const bool setval = k >= 2 && isPunct(t, k - 1, QLatin1Char('(')) && isWord(t, k - 2, "setval") && isPunct(t, k + 1, QLatin1Char(','));
            if (tok.plainString && (regclass || setval))
                if (const TkvSchemaName *copy = literalObject(Names, tok.value))
                    edits << TEdit{tok.start, tok.length, QuoteLiteral(qualified(*copy))};
            continue;
        }
        if (!isName(tok))
            continue;
        // schema.name
        if (isPunct(t, k + 1, QLatin1Char('.')) && k + 2 < t.size() && isName(t[k + 2])) {
            const auto it = Names.Objects.constFind(TkvSchemaName(tok.value, t[k + 2].value));
            if (it != Names.Objects.cend()) {
                edits << TEdit{tok.start, t[k + 2].start + t[k + 2].length - tok.start, qualified(*it)};
                k += 2;
                continue;
            }
            // A column qualified by a copied table's name alone: its copy's name.
            if (!(k > 0 && isPunct(t, k - 1, QLatin1Char('.'))))
                if (const auto alone = namedAlone.constFind(tok.value); alone != namedAlone.cend())
                    edits << TEdit{tok.start, tok.length, KvQuoteName(*alone)};
            // A qualified name of anything else (a column of a table, a routine): its parts stay.
            k += 2;
            while (isPunct(t, k + 1, QLatin1Char('.')) && k + 2 < t.size() && isName(t[k + 2]))
                k += 2;
            continue;
        }
        const TToken *prev = k > 0 ? &t[k - 1] : nullptr;
        const TToken *prev2 = k > 1 ? &t[k - 2] : nullptr;
        const auto prevIs = [](const TToken *p, const char *w) { return p && p->kind == TToken::Word && p->value == QLatin1String(w); };
        bool indexAlone = false;
        if (createIndex && !indexNamed && tok.kind == TToken::Quoted) {
            indexAlone = true;
        } else if (createIndex && !indexNamed && tok.kind == TToken::Word) {
            // CREATE [UNIQUE] INDEX [CONCURRENTLY] [IF NOT EXISTS] name ON ...
            static const QStringList skipped{QStringLiteral("create"), QStringLiteral("unique"), QStringLiteral("index"),
                                             QStringLiteral("concurrently"), QStringLiteral("if"), QStringLiteral("not"),
                                             QStringLiteral("exists")};
            if (!skipped.contains(tok.value))
                indexAlone = tok.value != QLatin1String("on");
            if (tok.value == QLatin1String("on"))
                indexNamed = true;
        }
        if (indexAlone)
            indexNamed = true;
        if (indexAlone || (prevIs(prev, "on") && prevIs(prev2, "cluster")) || (prevIs(prev, "index") && prevIs(prev2, "using")) ||
            (prevIs(prev, "partition") && prevIs(prev2, "attach"))) {
            if (const TkvSchemaName *copy = bareObject(Names, tok.value))
                edits << TEdit{tok.start, tok.length, KvQuoteName(copy->second)};
            continue;
        }
        if (prevIs(prev, "constraint")) {
            const auto it = Names.Constraints.constFind(tok.value);
            if (it != Names.Constraints.cend())
                edits << TEdit{tok.start, tok.length, KvQuoteName(*it)};
        } else if (prevIs(prev, "trigger")) {
            const auto it = Names.Triggers.constFind(tok.value);
            if (it != Names.Triggers.cend())
                edits << TEdit{tok.start, tok.length, KvQuoteName(*it)};
        } else if ((prevIs(prev, "to") || prevIs(prev, "from")) && (isWord(t, 0, "grant") || isWord(t, 0, "revoke"))) {
            const auto it = Names.Roles.constFind(tok.value);
            if (it != Names.Roles.cend())
                edits << TEdit{tok.start, tok.length, KvQuoteName(*it)};
        }
    }
    QString out = Statement;
    for (qsizetype e = edits.size() - 1; e >= 0; --e)
        out.replace(edits[e].start, edits[e].length, edits[e].text);
    return out;
}

QStringList KvCopyScript(const QStringList &Script, const TkvCopyNames &Names)
{
    QStringList out, statement;
    const auto flush = [&] {
        if (!statement.isEmpty())
            out << KvCopyStatement(statement.join(QLatin1Char('\n')), Names).split(QLatin1Char('\n'));
        statement.clear();
    };
    for (const QString &line : Script) {
        if (line.trimmed() == QLatin1String(";")) {
            flush();
            out << line;
        } else {
            statement << line;
        }
    }
    flush();
    return out;
}

// --- A table's copy -----------------------------------------------------------------------------

namespace {

// The rows of a catalogue read through Form, each as its columns' texts.
QList<QStringList> readRows(TfrmObject *Form, const QString &Sql, const QStringList &Values)
{
    TkvQuery *q = Form->OpenSQL(Sql, Values);
    QList<QStringList> rows;
    const int fields = q->FieldCount();
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList row;
        for (int f = 0; f < fields; ++f)
            row << q->AsString(f);
        rows << row;
    }
    Form->qryExec->Close();
    return rows;
}

// The names of the relations of Schema where Form reads: what a copy's names must not be.
QSet<QString> relationNames(TfrmObject *Form, const QString &Schema)
{
    QSet<QString> out;
    for (const QStringList &row : readRows(Form,
                                           QStringLiteral("SELECT C.relname FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                          "WHERE N.nspname = :SCHEMA"),
                                           {Schema}))
        out.insert(row[0]);
    return out;
}

QString oidArray(const QStringList &Oids)
{
    return QLatin1Char('{') + Oids.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The statements of a script, each with its ";" line.
QList<QStringList> statements(const QStringList &Script)
{
    QList<QStringList> out;
    QStringList statement;
    for (const QString &line : Script) {
        statement << line;
        if (line.trimmed() == QLatin1String(";")) {
            out << statement;
            statement.clear();
        }
    }
    if (!statement.isEmpty())
        out << (statement << QStringLiteral(";"));
    return out;
}

// Whether a statement of a table's script waits for the copy's rows: a constraint the original
// has not checked, row security and its policies (they would hold the rows back).
bool afterRows(const QStringList &Statement)
{
    const QString text = Statement.join(QLatin1Char(' ')).simplified().toUpper();
    if (text.startsWith(QLatin1String("CREATE POLICY ")) || text.startsWith(QLatin1String("COMMENT ON POLICY ")))
        return true;
    if (!text.startsWith(QLatin1String("ALTER TABLE ")))
        return false;
    QString body = text;
    if (body.endsWith(QLatin1String(" ;")))
        body.chop(2);
    return body.endsWith(QLatin1String(" NOT VALID")) || body.endsWith(QLatin1String(" ENABLE ROW LEVEL SECURITY")) ||
           body.endsWith(QLatin1String(" FORCE ROW LEVEL SECURITY"));
}

} // namespace

QStringList KvGrantLines(TfrmObject *Form, const QString &Schema, const QString &Name, const QString &Class)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Form->OutputGrant(Schema, Name, &buffer, 1, Class, QString());
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.data().constData()), buffer.data().size() / 2);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString KvFreeName(const QString &Name, QSet<QString> &Taken)
{
    QString name = Name;
    if (Taken.contains(name) || name.toUtf8().size() > 63) {
        for (int n = 2;; ++n) {
            const QString suffix = QStringLiteral("_") + QString::number(n);
            QString base = Name;
            while (!base.isEmpty() && (base + suffix).toUtf8().size() > 63)
                base.chop(1);
            if (!Taken.contains(base + suffix)) {
                name = base + suffix;
                break;
            }
        }
    }
    Taken.insert(name);
    return name;
}

TkvTableCopy KvTableCopyScript(const TkvTableCopyRequest &Request)
{
    TfrmObject *source = Request.Source;
    TfrmObject *target = Request.Target ? Request.Target : Request.Source;
    TkvTableCopy copy;
    TkvCopyNames &names = copy.Names;
    const QString newTable = KvIdentifierValue(KvQuoteEdited(Request.NewName, Request.Table));
    copy.Copy = KvQuoteName(Request.NewSchema) + QLatin1Char('.') + KvQuoteName(newTable);
    copy.CopyName = TkvSchemaName(Request.NewSchema, newTable);

    // The table and its partitions, each after its parent: oid, schema, name, owner, whether its
    // privileges are its own (not the defaults).
    const bool partitions = source->ServerVersion >= 100000;
    QString relationsSql = QStringLiteral("WITH RECURSIVE r(oid, lvl) AS (SELECT C.oid, 0 FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                          "WHERE N.nspname = :SCHEMA AND C.relname = :TABLE");
    if (partitions)
        relationsSql += QStringLiteral(" UNION ALL SELECT I.inhrelid, r.lvl + 1 FROM r JOIN pg_inherits I ON I.inhparent = r.oid "
                                       "JOIN pg_class C ON C.oid = I.inhrelid WHERE C.relispartition");
    relationsSql += QStringLiteral(") SELECT r.oid, N.nspname, C.relname, pg_get_userbyid(C.relowner), C.relacl IS NOT NULL "
                                   "OR EXISTS (SELECT 1 FROM pg_attribute A WHERE A.attrelid = C.oid AND A.attacl IS NOT NULL) FROM r JOIN pg_class C ON C.oid = r.oid "
                                   "JOIN pg_namespace N ON N.oid = C.relnamespace ORDER BY r.lvl, N.nspname, C.relname");
    const QList<QStringList> relations = readRows(source, relationsSql, {Request.Schema, Request.Table});
    if (relations.isEmpty())
        throw EkvDBError(QStringLiteral("定義情報を読み込めませんでした。 (%1.%2)").arg(Request.Schema, Request.Table));
    // A partition alone would be made a partition of its parent again (or of a namesake of it in
    // another database), beside itself: it is copied with its parent only.
    if (partitions && !readRows(source, QStringLiteral("SELECT 1 FROM pg_class WHERE oid = :OID AND relispartition"), {relations[0][0]}).isEmpty())
        throw std::runtime_error(QStringLiteral("パーティションは単独ではコピーできません。親テーブルをコピーして下さい。").toStdString());
    QStringList oids;
    QHash<QString, int> relationAt; // oid: position in relations
    for (int i = 0; i < relations.size(); ++i) {
        oids << relations[i][0];
        relationAt.insert(relations[i][0], i);
    }
    const QString oidList = oidArray(oids);

    // The table's inheritance parents: those this paste has copied are its copy's parents, named
    // as their copies; without all of them the copy is a table of its own.
    QStringList notCopied;
    QList<TkvSchemaName> copiedParents;
    for (const TkvSchemaName &parent : KvTableParents(source, Request.Schema, Request.Table)) {
        const auto it = Request.Copied.constFind(parent);
        if (it == Request.Copied.cend()) {
            notCopied << qualified(parent);
        } else {
            copiedParents << parent;
            names.Objects.insert(parent, *it);
        }
    }
    const bool ownTable = !notCopied.isEmpty();
    // The partitions whose columns stand in another order than their parents': each is made as a
    // table of its own and attached (PARTITION OF would give it its parent's order).
    QHash<QString, QString> attachTo; // oid: the statement that attaches it
    if (partitions)
        for (const QStringList &row : readRows(source,
                                               QStringLiteral("SELECT C.oid, PN.nspname, P.relname, pg_get_expr(C.relpartbound, C.oid) FROM pg_class C "
                                                              "JOIN pg_inherits I ON I.inhrelid = C.oid JOIN pg_class P ON P.oid = I.inhparent "
                                                              "JOIN pg_namespace PN ON PN.oid = P.relnamespace "
                                                              "WHERE C.oid = ANY (CAST(:OIDS AS oid[])) AND C.relispartition "
                                                              "AND ARRAY(SELECT A.attname FROM pg_attribute A WHERE A.attrelid = C.oid AND A.attnum > 0 "
                                                              "AND NOT A.attisdropped ORDER BY A.attnum) IS DISTINCT FROM "
                                                              "ARRAY(SELECT A.attname FROM pg_attribute A WHERE A.attrelid = P.oid AND A.attnum > 0 "
                                                              "AND NOT A.attisdropped ORDER BY A.attnum)"),
                                               {oidList})) {
            const QStringList &partition = relations[relationAt.value(row[0])];
            attachTo.insert(row[0], QStringLiteral("ALTER TABLE ") + qualified(TkvSchemaName(row[1], row[2])) +
                                        QStringLiteral(" ATTACH PARTITION ") + qualified(TkvSchemaName(partition[1], partition[2])) +
                                        QLatin1Char(' ') + row[3]);
        }

    // What the copy's names must not be: the relations and statistics of the target schema.
    QSet<QString> taken = relationNames(target, Request.NewSchema);
    QSet<QString> takenStatistics;
    if (target->ServerVersion >= 100000)
        for (const QStringList &row : readRows(target,
                                               QStringLiteral("SELECT S.stxname FROM pg_statistic_ext S JOIN pg_namespace N "
                                                              "ON N.oid = S.stxnamespace WHERE N.nspname = :SCHEMA"),
                                               {Request.NewSchema}))
            takenStatistics.insert(row[0]);

    // The names typed for the table's own indexes come first.
    taken.insert(newTable);
    names.Objects.insert(TkvSchemaName(Request.Schema, Request.Table), TkvSchemaName(Request.NewSchema, newTable));
    QHash<QString, QString> typedIndexes;
    for (const auto &[oldName, newName] : Request.IndexNames) {
        const QString value = KvIdentifierValue(KvQuoteEdited(newName, oldName));
        typedIndexes.insert(oldName, value);
        taken.insert(value);
    }
    // Each partition after the table's name, as the table's name stands in it.
    QHash<QString, QString> tableOf; // oid: the copy's name
    tableOf.insert(relations[0][0], newTable);
    for (int i = 1; i < relations.size(); ++i) {
        const QString name = KvFreeName(KvCopyName(relations[i][2], Request.Table, newTable), taken);
        tableOf.insert(relations[i][0], name);
        names.Objects.insert(TkvSchemaName(relations[i][1], relations[i][2]), TkvSchemaName(Request.NewSchema, name));
    }
    // The indexes, sequences and statistics of every table, named after their tables' copies.
    const auto partName = [&](const QString &TableOid, const QString &Name) {
        // A partition's part after the partition's name, else after the table's.
        const QStringList &table = relations[relationAt.value(TableOid)];
        const QString named = KvCopyName(Name, table[2], tableOf.value(TableOid));
        return named != Name ? named : KvCopyName(Name, Request.Table, newTable);
    };
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT I.indrelid, N.nspname, X.relname FROM pg_index I "
                                                          "JOIN pg_class X ON X.oid = I.indexrelid JOIN pg_namespace N ON N.oid = X.relnamespace "
                                                          "WHERE I.indrelid = ANY (CAST(:OIDS AS oid[])) ORDER BY 1, 3"),
                                           {oidList})) {
        const QString name = row[0] == relations[0][0] && typedIndexes.contains(row[2]) ? typedIndexes.value(row[2])
                                                                                        : KvFreeName(partName(row[0], row[2]), taken);
        names.Objects.insert(TkvSchemaName(row[1], row[2]), TkvSchemaName(Request.NewSchema, name));
    }
    QList<TkvSchemaName> sequences; // those with privileges of their own
    // With the rows, a sequence of the copy that no integer column draws from (a text or a
    // numeric built from its numbers, a column that only owns it) stands where the original
    // stands: the rows move only those an integer column draws from past their numbers. Its last
    // value as the session may read it (none before its first number, or without the privilege:
    // the copy stands at its start).
    const QString lastValue =
        source->ServerVersion >= 100000
            ? QStringLiteral("CASE WHEN has_sequence_privilege(S.oid, 'SELECT') AND NOT EXISTS (SELECT 1 FROM pg_attribute A "
                             "WHERE A.attrelid = ANY (CAST(:OIDS AS oid[])) AND A.attnum > 0 AND NOT A.attisdropped "
                             "AND A.atttypid IN ('int2'::regtype, 'int4'::regtype, 'int8'::regtype) "
                             "AND ((D.deptype = 'i' AND D.refobjid = A.attrelid AND D.refobjsubid = A.attnum) OR EXISTS (SELECT 1 FROM pg_attrdef F "
                             "JOIN pg_depend FD ON FD.classid = 'pg_attrdef'::regclass AND FD.objid = F.oid AND FD.refclassid = 'pg_class'::regclass "
                             "WHERE F.adrelid = A.attrelid AND F.adnum = A.attnum AND FD.refobjid = S.oid))) "
                             "THEN pg_sequence_last_value(S.oid)::text END")
            : QStringLiteral("NULL");
    QStringList positions;
    const QStringList positionValues = source->ServerVersion >= 100000 ? QStringList{oidList, oidList} : QStringList{oidList};
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT D.refobjid, N.nspname, S.relname, S.relacl IS NOT NULL, ") + lastValue +
                                               QStringLiteral(" FROM pg_depend D JOIN pg_class S ON S.oid = D.objid AND S.relkind = 'S' "
                                                              "JOIN pg_namespace N ON N.oid = S.relnamespace "
                                                              "WHERE D.classid = 'pg_class'::regclass AND D.refclassid = 'pg_class'::regclass "
                                                              "AND D.refobjid = ANY (CAST(:OIDS AS oid[])) AND D.deptype IN ('a', 'i') ORDER BY 1, 3"),
                                           positionValues)) {
        const TkvSchemaName sequence(row[1], row[2]);
        if (row[3] == QLatin1String("t"))
            sequences << sequence;
        names.Objects.insert(sequence, TkvSchemaName(Request.NewSchema, KvFreeName(partName(row[0], row[2]), taken)));
        if (Request.WithRows && !row[4].isEmpty())
            positions << QStringLiteral("SELECT pg_catalog.setval(") + QuoteLiteral(qualified(sequence)) + QStringLiteral("::regclass, ") + row[4] +
                             QStringLiteral(", true)")
                      << QStringLiteral(";");
    }
    // The sequences the columns' defaults draw from that none of these tables owns (a free one, a
    // parent's serial sequence drawn from by a child pasted alone). One the paste made before
    // (the copy of its owner, or one made for another table) is drawn from again; inside one
    // database the copy draws from the very sequence the original draws from, left as it is; in
    // another one a sequence of its name is made in the copy's schema with its settings, position,
    // privileges and comment, for every copy that draws from it.
    const bool oneDatabase = target == source || target->ConnectionKey() == source->ConnectionKey();
    QStringList freeSequences; // the statements that make them, before the tables
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT DISTINCT N.nspname, S.relname "
                                                          "FROM pg_attrdef F JOIN pg_depend D ON D.classid = 'pg_attrdef'::regclass AND D.objid = F.oid "
                                                          "AND D.refclassid = 'pg_class'::regclass JOIN pg_class S ON S.oid = D.refobjid AND S.relkind = 'S' "
                                                          "JOIN pg_namespace N ON N.oid = S.relnamespace "
                                                          "WHERE F.adrelid = ANY (CAST(:OIDS AS oid[])) AND NOT EXISTS (SELECT 1 FROM pg_depend O "
                                                          "WHERE O.classid = 'pg_class'::regclass AND O.objid = S.oid AND O.refclassid = 'pg_class'::regclass "
                                                          "AND O.deptype IN ('a', 'i') AND O.refobjid = ANY (CAST(:OIDS AS oid[]))) ORDER BY 1, 2"),
                                           {oidList, oidList})) {
        const TkvSchemaName sequence(row[0], row[1]);
        if (names.Objects.contains(sequence))
            continue;
        if (const auto made = Request.Made.constFind(sequence); made != Request.Made.cend()) {
            names.Objects.insert(sequence, *made);
            continue;
        }
        if (oneDatabase)
            continue;
        // Written with the original's name, which the copy's names then replace.
        names.Objects.insert(sequence, TkvSchemaName(Request.NewSchema, KvFreeName(row[1], taken)));
        freeSequences << KvSequenceCopyLines(source, sequence.first, sequence.second);
    }
    if (partitions)
        for (const QStringList &row : readRows(source,
                                               QStringLiteral("SELECT S.stxrelid, N.nspname, S.stxname FROM pg_statistic_ext S "
                                                              "JOIN pg_namespace N ON N.oid = S.stxnamespace "
                                                              "WHERE S.stxrelid = ANY (CAST(:OIDS AS oid[])) ORDER BY 1, 3"),
                                               {oidList}))
            names.Objects.insert(TkvSchemaName(row[1], row[2]),
                                 TkvSchemaName(Request.NewSchema, KvFreeName(partName(row[0], row[2]), takenStatistics)));
    // Keys are named after their indexes; without the indexes the table's own are named after the
    // copy ("PK_" and "UK_" with a number).
    int unique = 1;
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT C.conrelid, C.conname, C.contype::text FROM pg_constraint C "
                                                          "WHERE C.conrelid = ANY (CAST(:OIDS AS oid[])) AND C.contype IN ('p', 'u', 'x') "
                                                          "ORDER BY C.contype <> 'p', 2"),
                                           {oidList})) {
        QString name;
        if (!Request.WithIndex && row[0] == relations[0][0] && row[2] != QLatin1String("x"))
            name = row[2] == QLatin1String("p") ? QString(QStringLiteral("PK_") + newTable)
                                                : QString(QStringLiteral("UK_") + newTable + QString::number(unique++));
        else if (const TkvSchemaName *index = bareObject(names, row[1]))
            name = index->second;
        else
            name = partName(row[0], row[1]);
        names.Constraints.insert(row[1], name);
    }
    // Each table keeps its original's owner where the session may give it (KvCopyOwner); where
    // it may not, the session owns the copy, and the grants its original's owner holds are the
    // session's.
    QHash<QString, QString> ownerOf; // oid: the role the copy is given to (not the session's)
    for (const QStringList &relation : relations) {
        const QString copyName = KvQuoteName(Request.NewSchema) + QLatin1Char('.') + KvQuoteName(tableOf.value(relation[0]));
        const TkvCopyOwner owner = KvCopyOwner(target, relation[3], Request.NewSchema, copyName, &copy.Notes);
        if (owner.Owner == relation[3] && owner.Owner != owner.Session)
            ownerOf.insert(relation[0], owner.Owner);
        else if (owner.Owner != relation[3] && !owner.Owner.isEmpty())
            names.Roles.insert(relation[3], owner.Owner);
    }

    // The script of every table as script output writes it: names with their schemas, storage,
    // the indexes when asked for, no rows.
    const TScriptOptionKeeper keep;
    ScriptOption.Insert = false;
    ScriptOption.Owner = 0;
    ScriptOption.Storage = true;
    ScriptOption.Index = false;
    // What names another table of the paste waits for every copy: the other tables, not the
    // parents named as their copies already.
    TkvCopyNames others;
    for (const TkvSchemaName &t : Request.Selection)
        if (!names.Objects.contains(t))
            others.Objects.insert(t, t);
    // The tables of them a statement names: a name is written otherwise when it names one of
    // them (each is looked for alone once the statement names any).
    const auto probed = [](const QString &Text, const TkvCopyNames &Tables) {
        TkvCopyNames probe = Tables;
        for (auto it = probe.Objects.begin(); it != probe.Objects.end(); ++it)
            it.value().second += QLatin1Char('_');
        return KvCopyStatement(Text, probe) != Text;
    };
    const auto named = [&](const QStringList &Statement) {
        QSet<TkvSchemaName> found;
        const QString text = Statement.join(QLatin1Char('\n'));
        if (others.Objects.isEmpty() || !probed(text, others))
            return found;
        for (auto it = others.Objects.cbegin(); it != others.Objects.cend(); ++it) {
            TkvCopyNames one;
            one.Objects.insert(it.key(), it.value());
            if (probed(text, one))
                found.insert(it.key());
        }
        return found;
    };
    // What those statements make (a key, a rule, a policy, a trigger), by kind and name, with the
    // tables they name: a comment on it, or how it fires, waits for it too and names them too.
    using TObject = QPair<QString, QString>;
    QHash<TObject, QSet<TkvSchemaName>> linkedObjects;
    static const QStringList kinds{QStringLiteral("constraint"), QStringLiteral("rule"), QStringLiteral("policy"), QStringLiteral("trigger")};
    const auto made = [&](const QStringList &Statement, const QSet<TkvSchemaName> &Tables) {
        const std::vector<TToken> t = tokens(Statement.join(QLatin1Char('\n')));
        for (size_t k = 0; k + 1 < t.size(); ++k)
            if (t[k].kind == TToken::Word && kinds.contains(t[k].value) && isName(t[k + 1]) &&
                !(t[k + 1].kind == TToken::Word && kinds.contains(t[k + 1].value))) { // CONSTRAINT TRIGGER name
                const TObject object(t[k].value, t[k + 1].value);
                linkedObjects[object].unite(Tables);
                return object;
            }
        return TObject();
    };
    // The objects of those a comment or an ALTER is about.
    const auto waits = [&](const QStringList &Statement) {
        QList<TObject> about;
        const std::vector<TToken> t = tokens(Statement.join(QLatin1Char('\n')));
        if (!isWord(t, 0, "comment") && !isWord(t, 0, "alter"))
            return about;
        for (size_t k = 0; k + 1 < t.size(); ++k)
            if (t[k].kind == TToken::Word && isName(t[k + 1]) && linkedObjects.contains(TObject(t[k].value, t[k + 1].value)))
                about << TObject(t[k].value, t[k + 1].value);
        return about;
    };
    // What the target's database cannot hold (a trigger whose function is not there, a rule or a
    // policy reading a relation, a foreign key referring to a table, that is not there and that
    // the paste does not make, a check calling a function that is not there) is left out, and the
    // user is told of each.
    QSet<TkvSchemaName> pasted = Request.Selection;
    using TMadeNames = QHash<TkvSchemaName, TkvSchemaName>;
    for (const TMadeNames *made : std::initializer_list<const TMadeNames *>{&names.Objects, &Request.Copied, &Request.Made})
        for (auto it = made->cbegin(); it != made->cend(); ++it)
            pasted.insert(it.key());
    const QList<TkvUnmadePart> unmade = KvPartsTargetLacks(source, target, oids, pasted, Request.Routines);
    const auto leftOut = [&unmade](const QString &Relation, const QString &Kind, const QString &Name) {
        return std::any_of(unmade.cbegin(), unmade.cend(),
                           [&](const TkvUnmadePart &p) { return p.Relation == Relation && p.Kind == Kind && p.Name == Name; });
    };
    for (const TkvUnmadePart &part : unmade)
        copy.Notes << KvUnmadePartNote(KvQuoteName(Request.NewSchema) + QLatin1Char('.') + KvQuoteName(tableOf.value(part.Relation)), part);
    QStringList before = freeSequences, after;
    for (const QStringList &relation : relations) {
        const bool table = relation[0] == relations[0][0];
        const auto attach = attachTo.constFind(relation[0]);
        QStringList script = source->ObjectScript(otTable, relation[1], relation[2], QString(), QString(), 0, QString(), {},
                                                  (table && ownTable) || attach != attachTo.cend());
        if (table && ownTable) {
            const QString without = QStringLiteral("親テーブル %1 はコピーしないため、継承せず、全ての列を持つテーブルとして作成します。")
                                        .arg(notCopied.join(QStringLiteral(", ")));
            script.prepend(QStringLiteral("-- ") + without);
            copy.Notes.prepend(copy.Copy + QStringLiteral(": ") + without);
        }
        for (QStringList statement : statements(script)) {
            if (KvStatementOfParts(statement, unmade, relation[0]))
                continue;
            // A foreign key CREATE TABLE makes to a table the target lacks, or a check calling a
            // function it lacks, is left out of it.
            if (!unmade.isEmpty() && isWord(tokens(statement.join(QLatin1Char('\n'))), 0, "create"))
                for (int i = 0; i < statement.size(); ++i) {
                    const std::vector<TToken> line = tokens(statement[i]);
                    if (!isWord(line, 0, "constraint") || line.size() < 2 || !isName(line[1]) ||
                        !((isWord(line, 2, "foreign") && leftOut(relation[0], QStringLiteral("constraint"), line[1].value)) ||
                          (isWord(line, 2, "check") && leftOut(relation[0], QStringLiteral("check"), line[1].value))))
                        continue;
                    statement.removeAt(i--);
                    // The line before the closing parenthesis ends the list.
                    if (i >= 0 && statement.value(i + 1).trimmed() == QLatin1String(")") && statement[i].endsWith(QLatin1Char(',')))
                        statement[i].chop(1);
                }
            // A foreign key CREATE TABLE makes to another table of the paste is made apart.
            if (!named(statement).isEmpty() && isWord(tokens(statement.join(QLatin1Char('\n'))), 0, "create"))
                for (int i = 0; i < statement.size(); ++i) {
                    const QString line = statement[i].trimmed();
                    if (!line.startsWith(QLatin1String("CONSTRAINT ")) || !line.contains(QLatin1String(" FOREIGN KEY ")))
                        continue;
                    const QSet<TkvSchemaName> tables = named({line});
                    if (tables.isEmpty())
                        continue;
                    copy.Linked << TkvLinkedStatement{QStringList{QStringLiteral("ALTER TABLE ") + qualified(TkvSchemaName(relation[1], relation[2])) +
                                                                      QStringLiteral(" ADD ") + (line.endsWith(QLatin1Char(',')) ? line.chopped(1) : line),
                                                                  QStringLiteral(";")},
                                                      tables, made({line}, tables)};
                    statement.removeAt(i--);
                    // The line before the closing parenthesis ends the list.
                    if (i >= 0 && statement.value(i + 1).trimmed() == QLatin1String(")") && statement[i].endsWith(QLatin1Char(',')))
                        statement[i].chop(1);
                }
            (afterRows(statement) ? after : before) << statement;
        }
        // Given to its owner once all of it stands (a sequence a column owns follows it), before
        // its privileges.
        if (const auto owner = ownerOf.constFind(relation[0]); owner != ownerOf.cend())
            before << QStringLiteral("ALTER TABLE ") + qualified(TkvSchemaName(relation[1], relation[2])) + QStringLiteral(" OWNER TO ") +
                          KvQuoteName(*owner)
                   << QStringLiteral(";");
        if (attach != attachTo.cend())
            before << *attach << QStringLiteral(";");
        if (table && ownTable)
            for (const TkvSchemaName &parent : copiedParents)
                before << QStringLiteral("ALTER TABLE ") + qualified(TkvSchemaName(relation[1], relation[2])) + QStringLiteral(" INHERIT ") +
                              qualified(parent)
                       << QStringLiteral(";");
        if (const TkvTableExtrasWriter extras = KvTableExtrasWriter()) {
            const QStringList written = extras(source, relation[1], relation[2]);
            if (unmade.isEmpty())
                after << written;
            else
                for (const QStringList &statement : statements(written))
                    if (!KvStatementOfParts(statement, unmade, relation[0]))
                        after << statement;
        }
    }
    before << positions;
    // The indexes once every table stands (a partitioned table's "ON ONLY" it, each partition's
    // attached to it), as the index window writes them: storage, comment, clustering, replica
    // identity. The indexes of keys come with their keys.
    if (Request.WithIndex)
        for (const QStringList &relation : relations)
            before << KvTableIndexScripts(source, relation[1], relation[2], true);
    // Triggers (those of a partitioned table, not their clones on its partitions) and rules.
    // In another database a trigger that calls a routine the paste made calls its copy.
    const QString ownTriggers = source->ServerVersion >= 130000 ? QStringLiteral(" AND T.tgparentid = 0") : QString();
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT T.tgrelid, T.tgname, T.tgfoid, N.nspname, P.proname FROM pg_trigger T "
                                                          "JOIN pg_proc P ON P.oid = T.tgfoid JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                          "WHERE T.tgrelid = ANY (CAST(:OIDS AS oid[])) "
                                                          "AND NOT T.tgisinternal") + ownTriggers + QStringLiteral(" ORDER BY 1, 2"),
                                           {oidList})) {
        if (leftOut(row[0], QStringLiteral("trigger"), row[1]))
            continue;
        const QStringList &table = relations[relationAt.value(row[0])];
        const QStringList trigger = source->ObjectScript(otTrigger, table[1], row[1], QString(), QString(), 0, table[2]);
        const auto routine = Request.Routines.constFind(row[2].toUInt());
        if (oneDatabase || routine == Request.Routines.cend()) {
            after << trigger;
            continue;
        }
        TkvCopyNames calls;
        calls.Objects.insert(TkvSchemaName(row[3], row[4]), *routine);
        after << KvCopyScript(trigger, calls);
    }
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT R.ev_class, R.rulename FROM pg_rewrite R WHERE R.ev_class = ANY (CAST(:OIDS AS oid[])) "
                                                          "AND R.rulename <> '_RETURN' ORDER BY 1, 2"),
                                           {oidList})) {
        if (leftOut(row[0], QStringLiteral("rule"), row[1]))
            continue;
        const QStringList &table = relations[relationAt.value(row[0])];
        after << source->ObjectScript(otRule, table[1], row[1], QString(), QString(), 0, table[2]);
        after << KvRuleStateScript(source, table[1], table[2], row[1]);
    }
    // The privileges of the tables and of their sequences (the defaults need none).
    for (const QStringList &relation : relations)
        if (relation[4] == QLatin1String("t"))
            after << KvGrantLines(source, relation[1], relation[2], GetObjectTypeName(otTable));
    for (const TkvSchemaName &sequence : sequences)
        after << KvGrantLines(source, sequence.first, sequence.second, GetObjectTypeName(otSequence));

    QStringList ownBefore, ownAfter;
    for (QStringList *part : {&before, &after})
        for (const QStringList &statement : statements(*part)) {
            TkvLinkedStatement l{statement, named(statement), TObject()};
            if (!l.Tables.isEmpty())
                l.Object = made(statement, l.Tables);
            const QList<TObject> about = waits(statement);
            for (const TObject &object : about)
                l.Tables.unite(linkedObjects.value(object));
            if (l.Object.first.isEmpty() && !about.isEmpty())
                l.Object = about.first();
            if (!l.Tables.isEmpty())
                copy.Linked << l;
            else
                (part == &before ? ownBefore : ownAfter) << statement;
        }
    copy.Before = KvCopyScript(ownBefore, names);
    copy.After = KvCopyScript(ownAfter, names);
    // The rows leave the checks of keys made INITIALLY DEFERRED pending to the end of the
    // transaction, and a table with pending checks cannot be altered: those keys of the copy
    // check at once before what waits for the rows, and are deferred again after it.
    // A key to another table of the paste is made later, in the end's transaction.
    QStringList deferred;
    for (const QStringList &row : readRows(source,
                                           QStringLiteral("SELECT C.conname, FN.nspname, F.relname, C.conrelid FROM pg_constraint C "
                                                          "LEFT JOIN pg_class F ON F.oid = C.confrelid LEFT JOIN pg_namespace FN ON FN.oid = F.relnamespace "
                                                          "WHERE C.conrelid = ANY (CAST(:OIDS AS oid[])) "
                                                          "AND C.condeferred AND C.convalidated AND C.contype <> 't' ORDER BY 1"),
                                           {oidList}))
        if (!others.Objects.contains(TkvSchemaName(row[1], row[2])) && !leftOut(row[3], QStringLiteral("constraint"), row[0]))
            deferred << KvQuoteName(Request.NewSchema) + QLatin1Char('.') + KvQuoteName(names.Constraints.value(row[0], row[0]));
    deferred.removeDuplicates();
    if (!deferred.isEmpty()) {
        const QString list = QStringLiteral("SET CONSTRAINTS ") + deferred.join(QStringLiteral(", "));
        copy.After = QStringList{list + QStringLiteral(" IMMEDIATE"), QStringLiteral(";")} + copy.After +
                     QStringList{list + QStringLiteral(" DEFERRED"), QStringLiteral(";")};
    }
    return copy;
}

QList<TkvUnmadePart> KvPartsTargetLacks(TfrmObject *Source, TfrmObject *Target, const QStringList &Oids,
                                        const QSet<TkvSchemaName> &Pasted, const QHash<quint32, TkvSchemaName> &Routines)
{
    QList<TkvUnmadePart> parts;
    if (!Source || !Target || Target == Source || Target->ConnectionKey() == Source->ConnectionKey() || Oids.isEmpty())
        return parts;
    const QString oidList = oidArray(Oids);
    // A trigger's function: one the paste made is there (as its copy); any other must stand in
    // the target under its name, with its arguments.
    const QString ownTriggers = Source->ServerVersion >= 130000 ? QStringLiteral(" AND T.tgparentid = 0") : QString();
    QHash<QString, bool> routineThere;
    const auto routineIsThere = [&](const QString &Schema, const QString &Name, const QString &Arguments) {
        const QString routine = qualified(TkvSchemaName(Schema, Name)) + QLatin1Char('(') + Arguments + QLatin1Char(')');
        if (!routineThere.contains(routine))
            routineThere.insert(routine, !readRows(Target,
                                                   QStringLiteral("SELECT 1 FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                                  "WHERE N.nspname = :SCHEMA AND P.proname = :NAME "
                                                                  "AND pg_get_function_identity_arguments(P.oid) = :ARGS"),
                                                   {Schema, Name, Arguments})
                                              .isEmpty());
        return routineThere.value(routine);
    };
    for (const QStringList &row : readRows(Source,
                                           QStringLiteral("SELECT T.tgrelid, T.tgname, T.tgfoid, N.nspname, P.proname, "
                                                          "pg_get_function_identity_arguments(P.oid) FROM pg_trigger T "
                                                          "JOIN pg_proc P ON P.oid = T.tgfoid JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                          "WHERE T.tgrelid = ANY (CAST(:OIDS AS oid[])) AND NOT T.tgisinternal") +
                                               ownTriggers + QStringLiteral(" ORDER BY 1, 2"),
                                           {oidList})) {
        if (Routines.contains(row[2].toUInt()))
            continue;
        if (!routineIsThere(row[3], row[4], row[5]))
            parts << TkvUnmadePart{row[0], QStringLiteral("trigger"), row[1],
                                   qualified(TkvSchemaName(row[3], row[4])) + QLatin1Char('(') + row[5] + QLatin1Char(')')};
    }
    // The relations a rule or a policy reads beside its own: one the paste makes is there; any
    // other must stand in the target under its name.
    QHash<TkvSchemaName, bool> relationThere;
    const auto readers = [&](const QString &Kind, const QString &Sql) {
        QList<QPair<QString, QString>> order;
        QHash<QPair<QString, QString>, QStringList> lacking;
        for (const QStringList &row : readRows(Source, Sql, {oidList, oidList})) {
            const TkvSchemaName read(row[2], row[3]);
            if (Pasted.contains(read))
                continue;
            if (!relationThere.contains(read))
                relationThere.insert(read, !readRows(Target,
                                                     QStringLiteral("SELECT 1 FROM pg_class C JOIN pg_namespace N ON N.oid = C.relnamespace "
                                                                    "WHERE N.nspname = :SCHEMA AND C.relname = :NAME"),
                                                     {read.first, read.second})
                                                .isEmpty());
            if (relationThere.value(read))
                continue;
            const QPair<QString, QString> part(row[0], row[1]);
            if (!lacking.contains(part))
                order << part;
            lacking[part] << qualified(read);
        }
        for (const auto &part : std::as_const(order))
            parts << TkvUnmadePart{part.first, Kind, part.second, lacking.value(part).join(QStringLiteral(", "))};
    };
    readers(QStringLiteral("rule"),
            QStringLiteral("SELECT DISTINCT R.ev_class, R.rulename, N.nspname, C.relname FROM pg_rewrite R "
                           "JOIN pg_depend D ON D.classid = 'pg_rewrite'::regclass AND D.objid = R.oid AND D.refclassid = 'pg_class'::regclass "
                           "JOIN pg_class C ON C.oid = D.refobjid JOIN pg_namespace N ON N.oid = C.relnamespace "
                           "WHERE R.ev_class = ANY (CAST(:OIDS AS oid[])) AND R.rulename <> '_RETURN' "
                           "AND NOT C.oid = ANY (CAST(:OIDS AS oid[])) ORDER BY 1, 2, 3, 4"));
    if (Source->ServerVersion >= 90500)
        readers(QStringLiteral("policy"),
                QStringLiteral("SELECT DISTINCT P.polrelid, P.polname, N.nspname, C.relname FROM pg_policy P "
                               "JOIN pg_depend D ON D.classid = 'pg_policy'::regclass AND D.objid = P.oid AND D.refclassid = 'pg_class'::regclass "
                               "JOIN pg_class C ON C.oid = D.refobjid JOIN pg_namespace N ON N.oid = C.relnamespace "
                               "WHERE P.polrelid = ANY (CAST(:OIDS AS oid[])) AND NOT C.oid = ANY (CAST(:OIDS AS oid[])) "
                               "ORDER BY 1, 2, 3, 4"));
    // The table a foreign key refers to beside its own (not the clones of a partitioned table's
    // key on its partitions, which their copies take from it).
    readers(QStringLiteral("constraint"),
            QStringLiteral("SELECT C.conrelid, C.conname, N.nspname, F.relname FROM pg_constraint C "
                           "JOIN pg_class F ON F.oid = C.confrelid JOIN pg_namespace N ON N.oid = F.relnamespace "
                           "WHERE C.conrelid = ANY (CAST(:OIDS AS oid[])) AND C.contype = 'f' AND NOT F.oid = ANY (CAST(:OIDS AS oid[]))") +
                (Source->ServerVersion >= 110000 ? QStringLiteral(" AND C.conparentid = 0") : QString()) +
                QStringLiteral(" ORDER BY 1, 2, 3, 4"));
    // The functions a table's own check calls (not those of the server's own) must stand in the
    // target under their names, with their arguments: the check names them so, not their copies.
    QList<QPair<QString, QString>> checks;
    QHash<QPair<QString, QString>, QStringList> lackingRoutines;
    for (const QStringList &row : readRows(Source,
                                           QStringLiteral("SELECT DISTINCT C.conrelid, C.conname, N.nspname, P.proname, "
                                                          "pg_get_function_identity_arguments(P.oid) FROM pg_constraint C "
                                                          "JOIN pg_depend D ON D.classid = 'pg_constraint'::regclass AND D.objid = C.oid "
                                                          "AND D.refclassid = 'pg_proc'::regclass JOIN pg_proc P ON P.oid = D.refobjid "
                                                          "JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                          "WHERE C.conrelid = ANY (CAST(:OIDS AS oid[])) AND C.contype = 'c' AND C.conislocal "
                                                          "AND N.nspname <> 'pg_catalog' ORDER BY 1, 2, 3, 4, 5"),
                                           {oidList})) {
        if (routineIsThere(row[2], row[3], row[4]))
            continue;
        const QPair<QString, QString> check(row[0], row[1]);
        if (!lackingRoutines.contains(check))
            checks << check;
        lackingRoutines[check] << qualified(TkvSchemaName(row[2], row[3])) + QLatin1Char('(') + row[4] + QLatin1Char(')');
    }
    for (const auto &check : std::as_const(checks))
        parts << TkvUnmadePart{check.first, QStringLiteral("check"), check.second, lackingRoutines.value(check).join(QStringLiteral(", "))};
    return parts;
}

QString KvUnmadePartNote(const QString &Copy, const TkvUnmadePart &Part)
{
    static const QHash<QString, QString> kinds{{QStringLiteral("rule"), QStringLiteral("ルール")},
                                               {QStringLiteral("policy"), QStringLiteral("ポリシー")},
                                               {QStringLiteral("trigger"), QStringLiteral("トリガー")},
                                               {QStringLiteral("constraint"), QStringLiteral("外部キー")},
                                               {QStringLiteral("check"), QStringLiteral("検査制約")}};
    static const QHash<QString, QString> lacking{{QStringLiteral("trigger"), QStringLiteral("関数")},
                                                 {QStringLiteral("check"), QStringLiteral("関数")},
                                                 {QStringLiteral("constraint"), QStringLiteral("参照先")}};
    return QStringLiteral("%1: %2 %3 は%4 %5 がないため作成しません。")
        .arg(Copy, kinds.value(Part.Kind), KvQuoteName(Part.Name), lacking.value(Part.Kind), Part.Lacking);
}

bool KvStatementOfParts(const QStringList &Statement, const QList<TkvUnmadePart> &Parts, const QString &Relation)
{
    const std::vector<TToken> t = tokens(Statement.join(QLatin1Char('\n')));
    // Where the kind of the object stands: CREATE [OR REPLACE] kind, COMMENT ON kind, ALTER kind,
    // ALTER TABLE ... ENABLE|DISABLE [REPLICA|ALWAYS] kind, ALTER TABLE ... ADD CONSTRAINT.
    QList<size_t> at;
    if (isWord(t, 0, "create"))
        at << (isWord(t, 1, "or") ? 3 : 1);
    else if (isWord(t, 0, "comment") && isWord(t, 1, "on"))
        at << 2;
    else if (isWord(t, 0, "alter")) {
        at << 1;
        for (size_t k = 1; k < t.size(); ++k)
            if (isWord(t, k, "enable") || isWord(t, k, "disable"))
                at << (isWord(t, k + 1, "replica") || isWord(t, k + 1, "always") ? k + 2 : k + 1);
            else if (isWord(t, k, "add") && isWord(t, k + 1, "constraint"))
                at << k + 1;
    }
    for (const size_t k : std::as_const(at))
        if (k + 1 < t.size() && t[k].kind == TToken::Word && isName(t[k + 1]))
            for (const TkvUnmadePart &part : Parts)
                if (part.Relation == Relation && part.Name == t[k + 1].value &&
                    (part.Kind == t[k].value || (part.Kind == QLatin1String("check") && t[k].value == QLatin1String("constraint"))))
                    return true;
    return false;
}

TkvCopyOwner KvCopyOwner(TfrmObject *Target, const QString &Owner, const QString &NewSchema, const QString &Copy, QStringList *Notes)
{
    // The role must be one the session could become and act as (its privileges inherited), and
    // one that may create in the schema, as ALTER ... OWNER TO asks of all but a superuser.
    const QString become = Target->ServerVersion >= 160000 ? QStringLiteral(" AND pg_has_role(R.oid, 'SET')") : QString();
    const QList<QStringList> rows = readRows(Target,
                                             QStringLiteral("SELECT current_user, EXISTS (SELECT 1 FROM pg_roles R WHERE R.rolname = :OWNER AND "
                                                            "((SELECT S.rolsuper FROM pg_roles S WHERE S.rolname = current_user) OR "
                                                            "(pg_has_role(R.oid, 'USAGE')") + become +
                                                 QStringLiteral(" AND has_schema_privilege(R.oid, (SELECT N.oid FROM pg_namespace N "
                                                                "WHERE N.nspname = :SCHEMA), 'CREATE'))))"),
                                             {Owner, NewSchema});
    TkvCopyOwner owner;
    owner.Session = rows.value(0).value(0);
    if (Owner.isEmpty() || Owner == owner.Session || rows.value(0).value(1) == QLatin1String("t")) {
        owner.Owner = Owner.isEmpty() ? owner.Session : Owner;
        return owner;
    }
    owner.Owner = owner.Session;
    if (Notes)
        *Notes << QStringLiteral("%1: 元の所有者 %2 には所有させられないため、所有者は %3 です。")
                      .arg(Copy, KvQuoteName(Owner), KvQuoteName(owner.Session));
    return owner;
}

QList<TkvSchemaName> KvTableParents(TfrmObject *Form, const QString &Schema, const QString &Table)
{
    const QString partition = Form->ServerVersion >= 100000 ? QStringLiteral(" AND NOT K.relispartition") : QString();
    QList<TkvSchemaName> parents;
    for (const QStringList &row : readRows(Form,
                                           QStringLiteral("SELECT PN.nspname, P.relname FROM pg_inherits I JOIN pg_class K ON K.oid = I.inhrelid "
                                                          "JOIN pg_namespace KN ON KN.oid = K.relnamespace JOIN pg_class P ON P.oid = I.inhparent "
                                                          "JOIN pg_namespace PN ON PN.oid = P.relnamespace WHERE KN.nspname = :SCHEMA AND K.relname = :TABLE") +
                                               partition + QStringLiteral(" ORDER BY I.inhseqno"),
                                           {Schema, Table}))
        parents << TkvSchemaName(row[0], row[1]);
    return parents;
}

QStringList KvRuleStateScript(TfrmObject *Form, const QString &Schema, const QString &Table, const QString &Rule, const QString &NewRule,
                              bool BareTable)
{
    const QList<QStringList> rows = readRows(Form,
                                             QStringLiteral("SELECT R.ev_enabled::text, C.relkind IN ('r', 'p'), obj_description(R.oid, 'pg_rewrite') IS NOT NULL, "
                                                            "obj_description(R.oid, 'pg_rewrite') FROM pg_rewrite R JOIN pg_class C ON C.oid = R.ev_class "
                                                            "JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = :SCHEMA AND C.relname = :TABLE "
                                                            "AND R.rulename = :RULE"),
                                             {Schema, Table, Rule});
    if (rows.isEmpty())
        return {};
    const QStringList &row = rows[0];
    const QString rule = NewRule.isEmpty() ? KvQuoteName(Rule) : NewRule, relation = BareTable ? KvQuoteName(Table) : qualified(TkvSchemaName(Schema, Table));
    QStringList out;
    // A view's rules always fire.
    if (row[1] == QLatin1String("t") && row[0] != QLatin1String("O"))
        out << QStringLiteral("ALTER TABLE ") + relation +
                   (row[0] == QLatin1String("D")   ? QStringLiteral(" DISABLE RULE ")
                    : row[0] == QLatin1String("R") ? QStringLiteral(" ENABLE REPLICA RULE ")
                                                   : QStringLiteral(" ENABLE ALWAYS RULE ")) +
                   rule
            << QStringLiteral(";");
    if (row[2] == QLatin1String("t"))
        out << QStringLiteral("COMMENT ON RULE ") + rule + QStringLiteral(" ON ") + relation + QStringLiteral(" IS ") + QuoteLiteral(row[3])
            << QStringLiteral(";");
    return out;
}

QStringList KvTableIndexScripts(TfrmObject *Form, const QString &Schema, const QString &Table, bool PartsToo)
{
    return KvScriptItemLines(KvTableIndexItems(Form, Schema, Table, PartsToo));
}

QStringList KvMViewIndexCopyScript(TfrmObject *Source, TfrmObject *Target, const QString &Schema, const QString &Name,
                                   const TkvSchemaName &Copy)
{
    const QStringList script = KvTableIndexScripts(Source, Schema, Name);
    if (script.isEmpty())
        return {};
    QSet<QString> taken = relationNames(Target, Copy.first);
    taken.insert(Copy.second);
    TkvCopyNames names;
    names.Objects.insert(TkvSchemaName(Schema, Name), Copy);
    for (const QStringList &row : readRows(Source,
                                           QStringLiteral("SELECT X.relname FROM pg_index I JOIN pg_class X ON X.oid = I.indexrelid "
                                                          "JOIN pg_class T ON T.oid = I.indrelid JOIN pg_namespace N ON N.oid = T.relnamespace "
                                                          "WHERE N.nspname = :SCHEMA AND T.relname = :NAME ORDER BY 1"),
                                           {Schema, Name}))
        names.Objects.insert(TkvSchemaName(Schema, row[0]), TkvSchemaName(Copy.first, KvFreeName(KvCopyName(row[0], Name, Copy.second), taken)));
    return KvCopyScript(script, names);
}
