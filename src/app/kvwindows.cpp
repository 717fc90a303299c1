// Registration of every definition window and tool window the program has.
#include "kvwindows.h"

#include <QMenu>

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

// Calls the windows' own registration functions one after the other, so that the main window's
// registry knows them before a user can open one. Nothing is passed in or returned, and an
// exception from one call would skip those after it. At start-up main calls this after
// KvSubInitialize and before it creates TfrmMain, and that order has to stay. A new window needs
// its header included above and one call in this list.
void KvRegisterWindows()
{
    KvRegisterTableWindow();
    KvRegisterIndexWindow();
    KvRegisterConstWindow();
    KvRegisterViewWindow();
    KvRegisterMViewWindow();
    KvRegisterSourceWindow();
    KvRegisterTriggerWindow();
    KvRegisterRuleWindow();
    // Here and wherever a class name stands before Register, the function is a static member: it
    // runs without a window object being made. The other calls are free functions declared in the
    // included headers.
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
}
