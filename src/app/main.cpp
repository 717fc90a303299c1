// Kelvane for Postgres: the program's entry point.
#include "faggregate.h"
#include "fcomment.h"
#include "fcomp.h"
#include "fconst.h"
#include "fdatagen.h"
#include "fdb.h"
#include "fdblink.h"
#include "fdblinklist.h"
#include "fexecprc.h"
#include "fexecscr.h"
#include "fexp.h"
#include "fgrant.h"
#include "ffield.h"
#include "fimp.h"
#include "flock.h"
#include "floader.h"
#include "fnametbl.h"
#include "findex.h"
#include "findexadviser.h"
#include "fmain.h"
#include "fmatrix.h"
#include "fmview.h"
#include "feditoption.h"
#include "foption.h"
#include "fseq.h"
#include "fsession.h"
#include "fsource.h"
#include "fsql.h"
#include "fstorage.h"
#include "fusrcmd.h"
#include "fxlssetup.h"
#include "fsqlcatch.h"
#include "fsqlcrud.h"
#include "fsynonym.h"
#include "fperform.h"
#include "frule.h"
#include "fschema.h"
#include "frole.h"
#include "ftable.h"
#include "ftbs.h"
#include "ftmplate.h"
#include "ftrigger.h"
#include "fusrlist.h"
#include "fview.h"
#include "kvapplication.h"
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
    // The definition windows and the tool windows the program has.
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    TfrmSQL::Register();
    KvRegisterScriptWindow();
    KvRegisterTemplateWindow();
    KvRegisterExecProcWindow();
    KvRegisterAggregateWindow();
    KvRegisterSchemaWindow();
    KvRegisterSequenceWindow();
    KvRegisterFieldWindow();
    KvRegisterSQLCatchWindow();
    KvRegisterSQLCRUDWindow();
    TfrmIndexAdviser::Register();
    KvRegisterPerformWindow();
    KvRegisterSessionWindow();
    KvRegisterLockWindow();
    KvRegisterDBWindow();
    KvRegisterSynonymWindow();
    KvRegisterDBLinkWindow();
    KvRegisterDBLinkListWindow();
    KvRegisterRoleWindows();
    KvRegisterGrantWindow();
    KvRegisterTablespaceWindow();
    KvRegisterStorageWindow();
    KvRegisterLoaderWindow();
    KvRegisterExpWindow();
    KvRegisterImpWindow();
    KvRegisterMatrixWindow();
    KvRegisterCommentWindow();
    KvRegisterDataGenerateWindow();
    KvRegisterCompWindow();
    TfrmOption::Register();
    TfrmEditorOption::Register();
    TfrmUserCommand::Register();
    KvRegisterUserListWindow();
    KvRegisterNameTableWindow();
    TfrmXLSSetup::Register();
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
