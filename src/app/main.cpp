// Kelvane for Postgres: the program's entry point.
#include "fmain.h"
#include "fsql.h"
#include "ftable.h"
#include "ftrigger.h"
#include "kvsub_globals.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlowen"));
    QCoreApplication::setApplicationName(QStringLiteral("KVP2R"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvane for Postgres"));
    // Qt's own dialogs (file, print, colour, font) and its standard buttons in Japanese, like
    // the rest of the program; without the translation package they stay in English.
    QTranslator qtJapanese;
    if (qtJapanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtJapanese);
    KvSubInitialize();
    // The definition windows and the tool windows the program has.
    KvRegisterTableWindow();
    KvRegisterTriggerWindow();
    TfrmSQL::Register();
    int rc = 0;
    {
        TfrmMain w;
        w.show();
        // The first paint reads the command line and starts the logon.
        const QStringList args = QCoreApplication::arguments().mid(1);
        QTimer::singleShot(0, &w, [&w, args] { w.FirstPaint(args); });
        rc = app.exec();
    }
    KvSubFinalize();
    return rc;
}
