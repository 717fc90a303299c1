// Kelvane for Postgres: the program's entry point.
#include "fmain.h"
#include "kvapplication.h"
#include "kvwindows.h"
#include "kvqttranslations.h"
#include "kvsettingsfile.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QDir>
#include <QTimer>

int main(int argc, char *argv[])
{
    TkvApplication app(argc, argv);
    KvSetProgramNames();
    KvInstallQtTranslations();
    // Before anything reads the settings: a file the program cannot read is kept, not overwritten.
    const QString keptSettings = KvKeepUnreadableSettings();
    KvSubInitialize();
    KvRegisterWindows();
    int rc = 0;
    {
        TfrmMain w;
        w.show();
        // The first paint reads the command line and starts the logon.
        const QStringList args = QCoreApplication::arguments().mid(1);
        QTimer::singleShot(0, &w, [&w, args, keptSettings] {
            if (!keptSettings.isEmpty())
                ShowMsg(QStringLiteral("設定ファイルを読み込めなかったため、設定を初期状態に戻しました。\n"
                                       "読み込めなかったファイルは次の名前で残してあります。\n") +
                            QDir::toNativeSeparators(keptSettings),
                        MB_ICONWARNING);
            w.FirstPaint(args);
        });
        rc = app.exec();
    }
    KvSubFinalize();
    return rc;
}
