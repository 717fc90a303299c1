/*
 * Loads and installs a Qt translator, then keeps it in a static pointer so that later calls return
 * early.
 */
#include "kvqttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool KvInstallQtTranslations()
{
    // One translator for the life of the application.
    static QTranslator *japanese = nullptr;
    if (japanese)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    // Set only after a successful load, so a call that failed can be tried again.
    japanese = t;
    return true;
}
