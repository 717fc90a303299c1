// The program's own help: HTML pages in the folder "help/" beside the program, one page (or an
// anchor in one) for each help context id of the windows and dialogs. They open in the desktop's
// browser.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Help context ids of the windows that have a page.
enum TkvHelpContext {
    hcMain = 100,          // main window
    hcConnection = 10100,  // connection window
    hcPreview = 12100,     // print preview
    hcScriptOption = 20300, // script output options
    hcPrint = 20400,       // print dialog
    hcAnalyze = 20900,     // analyze dialog
    hcField = 30300,       // column palette
    hcGrep = 21100,        // GREP dialog
    hcSchemaFilter = 21300, // schema filter of the object tree
    hcOption = 50100,      // options dialog
    hcUserCommand = 50400, // user-command editor
    hcXlsSetup = 50500,    // report-definition editor
    hcDDLExec = 50700,     // script execution window
    hcDDLPreview = 50800,  // DDL preview
    hcSQLBldConnect = 51100, // query builder's join dialog
};

// The page of the context relative to the help folder ("object.html", "ddl.html#exec"); empty
// for a context without a page.
QString KvHelpPage(int Context);
// The page's address when the page file is installed; an empty URL otherwise.
QUrl KvHelpUrl(int Context);
// Whether the context has an installed page (a help button without one stays disabled).
bool KvHasHelp(int Context);
// Opens the context's page; false when there is none or it could not be opened. A page that no
// browser opened is named to the user (a warning with the file's path).
bool KvShowHelp(int Context);
// How a page is opened: the desktop's browser; tests put their own here.
extern std::function<bool(const QUrl &)> KvHelpOpener;
