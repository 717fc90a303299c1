/*
 * Turns a help context id into a local page and hands it to a replaceable opener. KvHelpPage maps
 * the id to a file name with an optional anchor, KvHelpUrl checks that file below AppDir and
 * builds the address, and KvHasHelp and KvShowHelp both rely on that result. AppDir must therefore
 * be filled before any page can be found.
 */
#include "kvsub_help.h"

#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

std::function<bool(const QUrl &)> KvHelpOpener = [](const QUrl &Url) { return QDesktopServices::openUrl(Url); };

QString KvHelpPage(int Context)
{
    switch (Context) {
    case hcMain: return QStringLiteral("index.html");
    case hcConnection: return QStringLiteral("object.html");
    case hcSchemaFilter: return QStringLiteral("object.html#schema");
    case hcGrep: return QStringLiteral("object.html#grep");
    case hcAnalyze: return QStringLiteral("object.html#analyze");
    case hcScriptOption: return QStringLiteral("script.html");
    case hcOption: return QStringLiteral("option.html");
    case 50200: return QStringLiteral("option.html#editor"); // editor options dialog
    case hcUserCommand: return QStringLiteral("option.html#usercmd");
    case hcXlsSetup: return QStringLiteral("option.html#xlsdef");
    case hcPrint: return QStringLiteral("print.html");
    case hcPreview: return QStringLiteral("print.html#preview");
    case hcDDLPreview: return QStringLiteral("ddl.html#preview");
    case hcDDLExec: return QStringLiteral("ddl.html#exec");
    case hcField: return QStringLiteral("sqltools.html#field");
    case hcSQLBldConnect: return QStringLiteral("sqltools.html#join");
    // An id without a case yields no URL further on, so KvHasHelp reports false for it.
    default: return QString();
    }
}

QUrl KvHelpUrl(int Context)
{
    const QString page = KvHelpPage(Context);
    if (page.isEmpty())
        return QUrl();
    // The anchor is split off because it is no part of the file name: "ddl.html#exec" has its "#"
    // at 8, giving the file "ddl.html" and the fragment "exec". Left in the path, the "#" would be
    // encoded as an ordinary character.
    const int hash = page.indexOf(QLatin1Char('#'));
    const QString file = AppDir + QStringLiteral("help/") + (hash >= 0 ? page.left(hash) : page);
    if (!QFileInfo(file).isFile())
        return QUrl();
    QUrl url = QUrl::fromLocalFile(file);
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    return url;
}

bool KvHasHelp(int Context)
{
    return KvHelpUrl(Context).isValid();
}

bool KvShowHelp(int Context)
{
    const QUrl url = KvHelpUrl(Context);
    // A context without an installed page ends without a message; only a failed opening warns the
    // user.
    if (!url.isValid())
        return false;
    if (KvHelpOpener && KvHelpOpener(url))
        return true;
    // No browser took the page (none installed, say): the user can still open the file.
    ShowMsg(QStringLiteral("ヘルプを表示するブラウザを起動できませんでした。\n次のファイルをブラウザで開いて下さい。\n") +
                QDir::toNativeSeparators(url.toLocalFile()),
            MB_ICONWARNING);
    return false;
}
