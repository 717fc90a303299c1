// The statements the program sent, as the test server logged them: the server writes its log to
// server.log beside its data folder (the test script starts it so); with log_statement set for a
// test database, every DDL statement of that database's new sessions is there (with Level "mod"
// every statement that changes data as well), each under the process id of its session.
#pragma once

#include "kvtest.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

class KvServerLog {
public:
    // Makes Db's sessions opened from now on log their statements of the log_statement Level.
    explicit KvServerLog(const KvTestDatabase &Db, const QString &Level = QStringLiteral("ddl"))
    {
        const QString dataDir = Db.scalar(QStringLiteral("SHOW data_directory"));
        FPath = QFileInfo(dataDir + QStringLiteral("/../server.log")).absoluteFilePath();
        QString name = Db.name();
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        FError = Db.exec(QStringLiteral("ALTER DATABASE \"%1\" SET log_statement = '%2'").arg(name, Level));
        if (FError.isEmpty() && (dataDir.isEmpty() || !QFileInfo::exists(FPath)))
            FError = QStringLiteral("no server log at ") + FPath;
    }
    // Empty when the log can be read; else why not.
    QString error() const { return FError; }
    // What is logged from now on counts.
    void mark() { FStart = QFileInfo(FPath).size(); }
    // The statements of the session with process id Pid logged since mark(), each as one text
    // (a statement of several lines keeps its line breaks). WithParameters: a statement sent with
    // parameters is followed by a line "parameters: $1 = '...', ..." with their values.
    QStringList statements(qint64 Pid, bool WithParameters = false) const
    {
        QFile f(FPath);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(FStart))
            return {QStringLiteral("<cannot read %1>").arg(FPath)};
        static const QRegularExpression head(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\S* \S+ \[(\d+)\] (\w+):  (.*)$)"));
        static const QRegularExpression sent(QStringLiteral(R"(^(?:statement|execute [^:]*): (.*)$)"));
        QStringList out;
        bool ours = false; // the lines that follow belong to a statement of the session
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = head.match(line);
            if (m.hasMatch()) {
                if (WithParameters && ours && !out.isEmpty() && m.captured(1).toLongLong() == Pid
                    && m.captured(2) == QLatin1String("DETAIL") && m.captured(3).startsWith(QLatin1String("parameters: "))) {
                    out.last() += QLatin1Char('\n') + m.captured(3);
                    continue;
                }
                const QRegularExpressionMatch s = sent.match(m.captured(3));
                ours = m.captured(1).toLongLong() == Pid && m.captured(2) == QLatin1String("LOG") && s.hasMatch();
                if (ours)
                    out << s.captured(1);
            } else if (ours && !out.isEmpty()) {
                out.last() += QLatin1Char('\n') + line;
            }
        }
        return out;
    }

private:
    QString FPath, FError;
    qint64 FStart = 0;
};
