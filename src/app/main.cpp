// Kelvane for Postgres: the program's entry point.
#include <QApplication>
#include <QMainWindow>

#include "kvsub_globals.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlowen"));
    QCoreApplication::setApplicationName(QStringLiteral("KVP2R"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvane for Postgres"));
    KvSubInitialize();
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Kelvane for Postgres"));
    w.resize(1024, 700);
    w.show();
    const int rc = app.exec();
    KvSubFinalize();
    return rc;
}
