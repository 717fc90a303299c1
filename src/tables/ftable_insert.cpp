#include "ftable_insert.h"

#include "fobject.h"
#include "fobjectcmd_rows.h"
#include "kvdb.h"
#include "kvdberror.h"
#include "kvsub_files.h"
#include "kvsub_options.h"
#include "kvsub_quote.h"
#include "kvsub_runfiles.h"
#include "kvsub_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QIODevice>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Types written bare: their text is a number (or true/false) the server reads back as it was.
bool isNumeric(unsigned Oid)
{
    switch (Oid) {
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700:
        return true;
    default:
        return false;
    }
}

// date, time, timetz, timestamp, timestamptz, interval and their arrays: the text is cast back.
bool isTemporal(unsigned Oid)
{
    switch (Oid) {
    case 1082: case 1083: case 1266: case 1114: case 1184: case 1186:
    case 1182: case 1183: case 1270: case 1115: case 1185: case 1187:
        return true;
    default:
        return false;
    }
}

// The text as an SQL literal (UTF-8 bytes) at P, which has room for twice the text and four more
// bytes: quotes doubled; a text with a backslash is written as an escape string, so it reads
// back the same whatever standard_conforming_strings says. Returns the end of what was written.
char *putLiteral(char *P, QByteArrayView Text)
{
    const bool backslash = Text.contains('\\');
    if (backslash)
        *P++ = 'E';
    *P++ = '\'';
    for (const char ch : Text) {
        *P++ = ch;
        if (ch == '\'' || (backslash && ch == '\\'))
            *P++ = ch;
    }
    *P++ = '\'';
    return P;
}

bool plainNumber(QByteArrayView Text)
{
    // Finite numbers only: NaN and Infinity are words and must be quoted.
    if (Text.isEmpty())
        return false;
    for (char ch : Text)
        if (!((ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E'))
            return false;
    return true;
}

char *putBytes(char *P, QByteArrayView Bytes)
{
    if (!Bytes.isEmpty())
        std::memcpy(P, Bytes.data(), size_t(Bytes.size()));
    return P + Bytes.size();
}

// Appends the value's literal. The room for the longest it can be is made once and the bytes
// written straight into it, rather than appended a piece at a time.
void appendValue(QByteArray &Out, QByteArrayView Text, bool IsNull, unsigned Oid, const QByteArray &Cast)
{
    const qsizetype at = Out.size();
    Out.resize(at + 2 * Text.size() + 8 + Cast.size());
    char *const begin = Out.data() + at;
    char *p = begin;
    if (IsNull) {
        p = putBytes(p, "NULL");
    } else if (Oid == 16) {
        p = putBytes(p, Text == QByteArrayView("t") ? QByteArrayView("true") : QByteArrayView("false"));
    } else if (isNumeric(Oid) && plainNumber(Text)) {
        p = putBytes(p, Text);
    } else {
        p = putLiteral(p, Text);
        if (isTemporal(Oid) || isNumeric(Oid)) {
            p = putBytes(p, "::");
            p = putBytes(p, Cast);
        }
    }
    Out.resize(at + (p - begin));
}

[[noreturn]] void writeFailed()
{
    throw std::runtime_error(QStringLiteral("データを書き込めません。").toStdString());
}

} // namespace

QString KvInsertLiteral(const QString &Text, bool IsNull, unsigned TypeOid, const QString &TypeName)
{
    QByteArray out;
    const QByteArray text = Text.toUtf8();
    appendValue(out, text, IsNull, TypeOid, TypeName.toUtf8());
    return QString::fromUtf8(out);
}

qint64 KvWriteTableInserts(TkvConnection *Connection, const QString &Source, const QString &Target, const TkvInsertSink &Sink,
                           const TkvTextEncoding &Encoding, int BatchRows, const TkvRowsLater &RowsLater)
{
    // The column types for the casts, as the server names them.
    QList<QByteArray> casts;
    {
        TkvQuery q;
        q.SetConnection(Connection);
        q.SetReadOnly(true);
        q.SetSQL(QStringLiteral("SELECT format_type(A.atttypid, A.atttypmod) FROM pg_attribute A WHERE A.attrelid = :REL::regclass "
                                "AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum"));
        q.ParamByName(QStringLiteral("REL")).value = Source;
        q.Open();
        q.FetchAll();
        for (q.First(); !q.Eof(); q.Next())
            casts << q.AsString(0).toUtf8();
        q.Close();
    }
    // Which columns the server computes (written DEFAULT), numbers always (the INSERT overrides
    // it to keep the values) or numbers from a sequence (moved past the rows once they are in),
    // as a paste copies them.
    const QList<TkvCopyColumn> columns = KvCopyColumns(Connection, Source);
    std::vector<bool> generated;
    bool identity = false;
    for (const TkvCopyColumn &c : columns) {
        generated.push_back(c.Generated);
        identity = identity || c.Identity;
    }
    // A table that inherits may hold its columns in another order than the one a CREATE TABLE
    // ... INHERITS makes (its parents' columns first), so its rows name their columns.
    bool child = false;
    // Where the sequences of numbered columns stand, to be set back as they are after the rows.
    QStringList positions;
    // Those of the numbered columns of Relation (quoted schema.name), written Named.
    const auto addPositions = [&](const QString &Relation, const QString &Named, const QList<TkvCopyColumn> &Columns) {
        for (const TkvCopyColumn &c : Columns) {
            if (!c.Numbered || c.Generated)
                continue;
            TkvQuery n;
            n.SetConnection(Connection);
            n.SetReadOnly(true);
            n.SetSQL(QStringLiteral("SELECT s, pg_catalog.has_sequence_privilege(s, 'SELECT')::text "
                                    "FROM pg_catalog.pg_get_serial_sequence(:REL, :COL) s"));
            n.ParamByName(QStringLiteral("REL")).value = Relation;
            n.ParamByName(QStringLiteral("COL")).value = c.Name;
            n.Open();
            const QString sequence = n.AsString(0);
            const QString readable = n.AsString(1);
            n.Close();
            if (sequence.isEmpty())
                continue;
            if (readable != QLatin1String("t") && readable != QLatin1String("true")) {
                // Whoever may read the rows but not where their sequence stands still gets a
                // table whose next INSERT does not collide: the sequence is moved past the rows.
                positions << KvMoveSequenceSQL(Named, c.Name, Connection->ServerVersion());
                continue;
            }
            // The sequence's name as the server quotes it.
            n.SetSQL(QStringLiteral("SELECT last_value::text, is_called::text FROM ") + sequence);
            n.Open();
            const QString called = n.AsString(1);
            positions << QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") + QuoteLiteral(Named) +
                             QStringLiteral(", ") + QuoteLiteral(c.Name) + QStringLiteral("), ") + n.AsString(0) + QStringLiteral(", ") +
                             (called == QLatin1String("t") || called == QLatin1String("true") ? QStringLiteral("true")
                                                                                                : QStringLiteral("false")) +
                             QLatin1Char(')');
            n.Close();
        }
    };
    {
        TkvQuery q;
        q.SetConnection(Connection);
        q.SetReadOnly(true);
        q.SetSQL(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_inherits I WHERE I.inhrelid = :REL::regclass)::text, "
                                "(SELECT quote_ident(C.relname) FROM pg_catalog.pg_class C WHERE C.oid = :REL::regclass)"));
        q.ParamByName(QStringLiteral("REL")).value = Source;
        q.Open();
        child = q.AsString(0) == QLatin1String("t") || q.AsString(0) == QLatin1String("true");
        const bool bare = Target == q.AsString(1);
        q.Close();
        addPositions(Source, Target, columns);
        // A partition's rows are numbered by the sequences of the partitioned tables above it
        // (their columns' own): those stand where the source's do too, once its rows are in.
        if (child && Connection->ServerVersion() >= 100000) {
            q.SetSQL(QStringLiteral("WITH RECURSIVE U(relid, depth) AS (SELECT I.inhparent, 1 FROM pg_catalog.pg_inherits I "
                                    "JOIN pg_catalog.pg_class C ON C.oid = I.inhrelid WHERE I.inhrelid = :REL::regclass AND C.relispartition "
                                    "UNION ALL SELECT I.inhparent, U.depth + 1 FROM U JOIN pg_catalog.pg_class C ON C.oid = U.relid "
                                    "JOIN pg_catalog.pg_inherits I ON I.inhrelid = U.relid WHERE C.relispartition) "
                                    "SELECT quote_ident(N.nspname) || '.' || quote_ident(C.relname), quote_ident(C.relname), N.nspname, C.relname FROM U "
                                    "JOIN pg_catalog.pg_class C ON C.oid = U.relid JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace "
                                    "ORDER BY U.depth"));
            q.ParamByName(QStringLiteral("REL")).value = Source;
            q.Open();
            q.FetchAll();
            QStringList ancestors, named;
            QList<std::pair<QString, QString>> plain;
            for (q.First(); !q.Eof(); q.Next()) {
                ancestors << q.AsString(0);
                // Written as the table's own name is: with its schema or without.
                named << (bare ? q.AsString(1) : q.AsString(0));
                plain << std::pair{q.AsString(2), q.AsString(3)};
            }
            q.Close();
            // One whose partitions' rows come later is set after those.
            for (qsizetype i = ancestors.size() - 1; i >= 0; --i)
                if (RowsLater && RowsLater(plain[i].first, plain[i].second)) {
                    ancestors.removeAt(i);
                    named.removeAt(i);
                }
            for (qsizetype i = 0; i < ancestors.size(); ++i)
                addPositions(ancestors[i], named[i], KvCopyColumns(Connection, ancestors[i]));
        }
    }
    const bool own = !Connection->InTransaction();
    if (own)
        Connection->StartTransaction();
    const QString cursor = QStringLiteral("kv_insert_rows");
    qint64 rows = 0;
    const bool utf8 = Encoding.kind() == TkvTextEncoding::Utf8;
    try {
        // The table's own rows: those of its inheritance children are theirs (a partitioned
        // table's are its partitions').
        Connection->Exec(QStringLiteral("DECLARE ") + cursor + QStringLiteral(" NO SCROLL CURSOR FOR SELECT * FROM ") +
                         QStringLiteral("ONLY ") + Source);
        QString named;
        if (child) {
            QStringList names;
            for (const TkvCopyColumn &c : columns)
                names << KvQuoteName(c.Name);
            named = QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        const QByteArray head = (QStringLiteral("INSERT INTO ") + Target + named +
                                 (identity ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) + QStringLiteral(" VALUES("))
                                    .toUtf8();
        const QByteArray lineBreak = KvLineBreak().toUtf8();
        QIODevice *out = nullptr;
        // Two readers of the same batch statement take turns: while one batch is written, the
        // next is asked for ahead (TkvConnection::SendAhead), so the server reads it meanwhile.
        // Where nothing can be sent ahead, each Open asks for its batch as it comes.
        TkvQuery reader[2];
        for (TkvQuery &q : reader) {
            q.SetConnection(Connection);
            q.SetReadOnly(true);
            q.SetFetchSize(-1);
            q.SetKeepRowMemory(true); // each batch goes where the last two went
            q.SetSQL(QStringLiteral("FETCH FORWARD %1 FROM ").arg(BatchRows) + cursor);
        }
        QByteArray buffer;
        int turn = 0;
        reader[turn].Open();
        for (;;) {
            TkvQuery &q = reader[turn];
            if (q.IsEmpty()) {
                q.Close();
                break;
            }
            if (!out && !(out = Sink()))
                break;
            // A batch shorter than asked for is the last: nothing more to ask for.
            const bool more = q.RecordCount() >= BatchRows;
            if (more)
                Connection->SendAhead({&reader[1 - turn]});
            const int fields = q.FieldCount();
            // What a column's values need, worked out once per batch rather than per value.
            std::vector<unsigned> oids(size_t(fields), 0);
            for (int f = 0; f < fields; ++f)
                oids[size_t(f)] = q.Fields()[size_t(f)].typeOid;
            while (casts.size() < fields)
                casts << QByteArray();
            buffer.resize(0); // the room of the last batch is used again
            for (q.First(); !q.Eof(); q.Next()) {
                buffer += head;
                qsizetype lineStart = buffer.size() - head.size();
                for (int f = 0; f < fields; ++f) {
                    if (size_t(f) < generated.size() && generated[size_t(f)])
                        buffer += "DEFAULT";
                    else
                        appendValue(buffer, q.TextBytes(f), q.IsNull(f), oids[size_t(f)], casts.at(f));
                    if (f + 1 < fields) {
                        buffer += ',';
                        if (buffer.size() - lineStart > 70) {
                            buffer += lineBreak;
                            lineStart = buffer.size();
                        }
                    }
                }
                buffer += ')';
                buffer += lineBreak;
                buffer += ';';
                buffer += lineBreak;
                ++rows;
            }
            q.Close();
            const qint64 written = utf8 ? out->write(buffer) : -1;
            const QByteArray bytes = utf8 ? QByteArray() : KvEncodeText(QString::fromUtf8(buffer), Encoding, false);
            if ((utf8 ? written != buffer.size() : out->write(bytes) != bytes.size()))
                writeFailed();
            if (!more)
                break;
            turn = 1 - turn;
            reader[turn].Open();
        }
        Connection->Exec(QStringLiteral("CLOSE ") + cursor);
        if (out) {
            QString moves;
            for (const QString &position : positions)
                moves += position + KvLineBreak() + QLatin1Char(';') + KvLineBreak();
            const QByteArray bytes = KvEncodeText(moves, Encoding, false);
            if (out->write(bytes) != bytes.size())
                writeFailed();
        }
    } catch (...) {
        // A batch asked for ahead is no one's now.
        try { Connection->DropAhead(); } catch (...) {}
        if (own && Connection->InTransaction())
            Connection->Rollback();
        else if (!own)
            try { Connection->Exec(QStringLiteral("CLOSE ") + cursor); } catch (...) {}
        throw;
    }
    // Only read: nothing to keep.
    if (own && Connection->InTransaction())
        Connection->Rollback();
    return rows;
}

QString KvInsertFilePath(const QString &Root, const QString &Schema, const QString &Table, int InsertMode, bool SchemaFirst, bool SubDir)
{
    auto part = [](const QString &Name) {
        QString p = CleanFileName(Name);
        // No hidden files and no "." or "..".
        for (qsizetype i = 0; i < p.size() && p[i] == QLatin1Char('.'); ++i)
            p[i] = QLatin1Char('_');
        return p.isEmpty() ? QStringLiteral("_") : p;
    };
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(Root));
    QString path;
    if (InsertMode == 1)
        path = SchemaFirst ? QString(root + QLatin1Char('/') + part(Schema) + QStringLiteral("/DATA/") + part(Table + QStringLiteral(".SQL")))
                           : QString(root + QStringLiteral("/DATA/") + part(Schema) + QLatin1Char('/') + part(Table + QStringLiteral(".SQL")));
    else if (SubDir)
        path = SchemaFirst ? QString(root + QLatin1Char('/') + part(Schema) + QStringLiteral("/_DATA.SQL"))
                           : QString(root + QStringLiteral("/TABLE/_DATA.SQL"));
    else
        path = root + QStringLiteral("/_DATA.SQL");
    path = QDir::cleanPath(path);
    if (!path.startsWith(root + QLatin1Char('/')))
        throw std::runtime_error(QStringLiteral("出力先のフォルダの外には書き込めません。").toStdString());
    return path;
}

void KvTableScriptData(TfrmObject *Owner, const QString &Schema, const QString &Table, QIODevice *Stream, const QString &RootPath,
                       bool SchemaFirst, TkvRunFiles &Files)
{
    bool prefix = true;
    if (ScriptOption.Owner == 1)
        prefix = Schema != Owner->dbsMain->Param(QStringLiteral("MetaDefSchema"));
    else if (ScriptOption.Owner != 0)
        prefix = false;
    const QString target = (prefix ? KvQuoteName(Schema) + QLatin1Char('.') : QString()) + KvQuoteName(Table);
    const QString source = KvQuoteName(Schema) + QLatin1Char('.') + KvQuoteName(Table);
    std::unique_ptr<QFile> file;
    TkvInsertSink sink;
    QString path;
    qint64 start = -1; // where this table's rows begin in their data file, once it is open
    if (ScriptOption.OneScript || ScriptOption.InsertMode == 0) {
        sink = [Stream] { return Stream; };
    } else {
        // The per-table file is named as the table's script file is (Files.NameRows), and is the
        // table's own; the shared file of mode 2 belongs to every table.
        path = KvInsertFilePath(RootPath, Schema, ScriptOption.InsertMode == 1 ? Files.RowsName(Schema, Table) : Table,
                                ScriptOption.InsertMode, SchemaFirst, ScriptOption.Dir);
        if (ScriptOption.InsertMode == 1)
            path = Files.Own(path, Schema + QLatin1Char('\n') + Table);
        sink = [&file, &Files, &start, &path]() -> QIODevice * {
            QDir().mkpath(QFileInfo(path).path());
            file = std::make_unique<QFile>(path);
            const bool fresh = Files.Begin(path);
            if (!file->open(fresh ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
                throw std::runtime_error(QStringLiteral("%1 を作成できません。").arg(path).toStdString());
            start = file->size();
            return file.get();
        };
    }
    // Whether rows of a partition under the partitioned table Schema.Table that this run writes
    // after this table's (one that holds a row) are still to come.
    const QList<std::pair<QString, QString>> after = Files.RowsAfter(Schema, Table);
    const auto rowsLater = [&after, Owner](const QString &AncestorSchema, const QString &Ancestor) {
        if (after.isEmpty())
            return false;
        TkvQuery q;
        q.SetConnection(Owner->dbsMain);
        q.SetReadOnly(true);
        q.SetSQL(QStringLiteral("WITH RECURSIVE D(relid) AS (SELECT C.oid FROM pg_catalog.pg_class C JOIN pg_catalog.pg_namespace N "
                                "ON N.oid = C.relnamespace WHERE N.nspname = :S AND C.relname = :T UNION "
                                "SELECT I.inhrelid FROM pg_catalog.pg_inherits I JOIN D ON I.inhparent = D.relid) "
                                "SELECT N.nspname, C.relname FROM D JOIN pg_catalog.pg_class C ON C.oid = D.relid "
                                "JOIN pg_catalog.pg_namespace N ON N.oid = C.relnamespace WHERE C.relkind <> 'p'"));
        q.ParamByName(QStringLiteral("S")).value = AncestorSchema;
        q.ParamByName(QStringLiteral("T")).value = Ancestor;
        q.Open();
        q.FetchAll();
        QList<std::pair<QString, QString>> under;
        for (q.First(); !q.Eof(); q.Next())
            under << std::pair{q.AsString(0), q.AsString(1)};
        q.Close();
        for (const auto &[schema, table] : after) {
            if (!under.contains(std::pair{schema, table}))
                continue;
            q.SetSQL(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ONLY ") + KvQuoteName(schema) + QLatin1Char('.') + KvQuoteName(table) +
                     QStringLiteral(")::text"));
            q.Open();
            const QString any = q.AsString(0);
            q.Close();
            if (any == QLatin1String("t") || any == QLatin1String("true"))
                return true;
        }
        return false;
    };
    try {
        KvWriteTableInserts(Owner->dbsMain, source, target, sink, GetTextEncoding(), 5000, rowsLater);
    } catch (...) {
        // Rows that fail part-way leave no part of them in their data file: a file they began is
        // removed, one shared with the tables written before is cut back to where they began.
        if (file && start >= 0) {
            file->close();
            if (start == 0)
                QFile::remove(path);
            else
                QFile::resize(path, start);
        }
        throw;
    }
    // A table without rows has no file of its own this run; one an earlier run wrote for it, with
    // rows since deleted, would bring them back when the folder is run. Overwriting, the run
    // removes it (the file it would have written, no other).
    if (!file && ScriptOption.InsertMode == 1 && ScriptOption.SameName && !path.isEmpty() && Files.Begin(path))
        QFile::remove(path);
}
