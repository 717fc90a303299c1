// Test support: isolated settings and a fresh database per test on the server that
// scripts/test.sh started (KV_TEST_HOST, KV_TEST_PORT, KV_TEST_USER, KV_TEST_PASSWORD).
// A test that needs the server and finds none fails; it never skips.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "kvapplication.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

struct pg_conn; // libpq's session, PGconn

struct KvServerInfo {
    QString host, port, user, password, pgBin;
    bool valid() const { return !host.isEmpty() && !port.isEmpty() && !user.isEmpty(); }
};

// The server of the test run; empty when the test script did not start one.
KvServerInfo KvTestServer();

// Creates a database of its own (dropped again in the destructor). name() is its name.
// On any failure, ok() is false and error() says why; use KV_REQUIRE_DB in a test.
class KvTestDatabase {
public:
    // A fresh database; with Template, a copy of that database of the same server (which no
    // session may be connected to while it is copied).
    explicit KvTestDatabase(const QString &prefix = QStringLiteral("kvt"), const QString &Template = QString());
    ~KvTestDatabase();
    KvTestDatabase(const KvTestDatabase &) = delete;
    KvTestDatabase &operator=(const KvTestDatabase &) = delete;

    bool ok() const { return FOk; }
    QString error() const { return FError; }
    QString name() const { return FName; }
    KvServerInfo server() const { return FServer; }
    // Runs SQL (several statements allowed) in this database as the test user; returns the
    // error text, empty on success.
    QString exec(const QString &sql) const;
    // Runs a query and returns the first column of the first row, or a null string.
    QString scalar(const QString &sql) const;
    // A libpq conninfo string for this database (for the few tests that call libpq directly).
    QString conninfo() const;
    // From now on exec() and scalar() run on one session of this database, opened at the first
    // call and closed before the database is dropped, instead of a new session each (whose
    // password logon costs more than most statements). After each call the session is as a new
    // one: a block left open is rolled back, and DISCARD ALL drops its settings, temporary
    // tables, prepared statements and locks.
    void keepSession();
    // Runs Work while another session of this database holds Table in ACCESS EXCLUSIVE mode, so
    // statements that read it wait on the server. False when the lock could not be taken.
    bool withTableLocked(const QString &Table, const std::function<void()> &Work) const;

private:
    // The session for one call: the kept one (see keepSession), or a new one to close after it.
    pg_conn *openSession(QString *Error) const;
    void doneWith(pg_conn *Session) const;

    KvServerInfo FServer;
    QString FName, FError;
    bool FOk = false;
    bool FKeep = false;
    mutable pg_conn *FSession = nullptr;
};

#define KV_REQUIRE_DB(db)                                                                           \
    do {                                                                                            \
        if (!(db).ok())                                                                             \
            QFAIL(qPrintable(QStringLiteral("test database: ") + (db).error()));                    \
    } while (0)

// The path of a file under the source tree's tests folder ("fixtures/table_fixture.sql",
// "../help/index.html"): CTest hands every test program the folder in KV_TEST_SOURCE_DIR, so the
// lookup does not depend on where the compiler or the build folder put anything. Empty when the
// variable is missing (a test program run by hand must be given it).
QString KvTestSourceFile(const QString &RelativePath);

// The text of a file under tests/fixtures ("view_fixture.sql"); empty when it cannot be read.
QString KvFixtureText(const QString &File);
// One section of a fixture file: the lines after "-- @Name" up to the next "-- @" line.
QString KvFixtureSection(const QString &File, const QString &Name);
// Runs a fixture file in Db; the error text, empty on success.
QString KvLoadFixture(const KvTestDatabase &Db, const QString &File);

// Points QSettings and QStandardPaths at a temporary folder for the whole test program, so
// tests never read or write the user's own settings. Called by KV_TEST_MAIN.
void KvIsolateSettings();
QString KvTestSettingsDir();

#define KV_TEST_MAIN(TestClass)                                                                     \
    int main(int argc, char **argv)                                                                 \
    {                                                                                               \
        TkvApplication app(argc, argv);                                                             \
        KvIsolateSettings();                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                    \
        TestClass tc;                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }

#define KV_TEST_MAIN_CORE(TestClass)                                                                \
    int main(int argc, char **argv)                                                                 \
    {                                                                                               \
        QCoreApplication app(argc, argv);                                                           \
        KvIsolateSettings();                                                                        \
        TestClass tc;                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }

// Text as pdftotext gives it may use other forms of some ideographs (radicals); compare it
// normalised and without white space.
inline QString KvSqueezeText(QString s)
{
    s = s.normalized(QString::NormalizationForm_KC);
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// Runs a helper program (pdftotext, pdfinfo, ...) and returns its output; a program that fails
// or does not finish within a minute gives a text that says so, which no comparison accepts.
inline QString KvRunProgram(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed: %1 %2>").arg(Program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs Action on the next modal dialog of class T that opens.
template <class T>
void KvOnModal(std::function<void(T *)> Action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            Action(w);
        }
    });
    timer->start();
}

// Accepts a file dialog with File typed into its name field, as a user does. selectFile() of a
// path waits for the dialog's folder model, and an accept() before the model has it only changes
// the folder and leaves the dialog open.
inline void KvAcceptFileDialog(QFileDialog *Dialog, const QString &File)
{
    if (auto *name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(File);
    else
        Dialog->selectFile(File);
    static_cast<QDialog *>(Dialog)->accept(); // the dialog's own check of the name runs
}

// Tree and list lookups by caption (column 0).
inline QTreeWidgetItem *KvChildNode(QTreeWidgetItem *node, const QString &text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

inline QTreeWidgetItem *KvListRow(QTreeWidget *list, const QString &caption)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption)
            return list->topLevelItem(i);
    return nullptr;
}

inline QStringList KvListCaptions(QTreeWidget *list)
{
    QStringList t;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        t << list->topLevelItem(i)->text(0);
    return t;
}
