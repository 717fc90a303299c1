// Writes the dependency matrix's default spreadsheet template; the build runs it to put
// "xlsdef/kvmatrix.xlsx" beside the program.
#include "fmatrix_data.h"
#include "kvxlsx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kvmkmatrix <file.xlsx>\n");
        return 2;
    }
    const QString file = args[1];
    try {
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            throw EkvXlsxError(QStringLiteral("cannot create the folder of ") + file);
        KvNewMatrixTemplate(kvMatrixTemplateRows, kvMatrixTemplateCols)->SaveAs(file);
    } catch (const EkvXlsxError &e) {
        std::fprintf(stderr, "kvmkmatrix: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
