#include "fdefine_report.h"

#include "fdefine.h"
#include "fmain.h"
#include "fobject.h"
#include "fusercmd.h"
#include "fxlssql.h"
#include "kvdberror.h"
#include "kvdoc.h"
#include "kvprogram_path.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"
#include "kvwait.h"
#include "kvxls.h"
#include "kvxlsx.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

void KvWriteDefineReport(TkvXlsxBook &Book, int Sheet, const TkvReportDef &Def, const TkvDefineReportData &Data)
{
    // One body record spans the largest ROW of the body items in sheet rows.
    int height = 1;
    for (const TkvReportItem &i : Def.Body + Def.Body2)
        height = std::max(height, i.Row);
    const int width = std::max(1, Def.MaxCol);
    const int columns = Def.Body.isEmpty() ? 0 : int(Data.Body.size());
    const int others = Def.Body2.isEmpty() ? 0 : int(Data.Body2.size());
    const int records = columns + others;
    const int top = std::max(1, Def.BodyTop);

    // The template's first page of body rows is repeated once per further page. A definition
    // without a page size has one page (a size of 0 would divide by zero).
    if (Def.BodyCount > 0 && records > 0) {
        const int pages = (records + Def.BodyCount - 1) / Def.BodyCount;
        const int pageRows = Def.BodyCount * height;
        for (int p = 1; p < pages; ++p)
            Book.CopyRows(Sheet, top, top + pageRows - 1, top + p * pageRows);
    }

    for (const TkvReportItem &i : Def.Header) {
        const auto v = Data.Header.constFind(i.Term);
        if (v != Data.Header.cend() && i.Row > 0 && i.Col > 0)
            Book.SetCell(Sheet, i.Row, i.Col, *v);
    }

    if (records == 0)
        return;
    // The body is one block of records x height rows and width columns, written whole: cells of
    // the block without a value are emptied, as the block replaces the template's body rows.
    QList<QList<QVariant>> block(records * height, QList<QVariant>(width));
    auto put = [&block, height, width](int record, const TkvReportItem &i, const QHash<int, QVariant> &values) {
        const auto v = values.constFind(i.Term);
        if (v == values.cend() || i.Row < 1 || i.Col < 1 || i.Col > width)
            return;
        block[record * height + i.Row - 1][i.Col - 1] = *v;
    };
    for (int k = 0; k < columns; ++k)
        for (const TkvReportItem &i : Def.Body)
            put(k, i, Data.Body[k]);
    for (int k = 0; k < others; ++k)
        for (const TkvReportItem &i : Def.Body2)
            put(columns + k, i, Data.Body2[k]);
    for (int r = 0; r < block.size(); ++r)
        for (int c = 0; c < width; ++c)
            Book.SetCell(Sheet, top + r, c + 1, block[r][c]);
}

QStringList KvReportNames(quint8 Kind)
{
    QStringList names;
    for (const QString &name : KvDocItems(TkvDocKind::XlsDef)) {
        try {
            if (FindReportTerm(ReadReportDefinition(name, false).Type, 1) == Kind)
                names << name;
        } catch (const std::exception &) {
            // A definition that cannot be read or is refused is not offered.
        }
    }
    return names;
}

void TkvDefineForm::OutputExcelReport(const QString &RepName, const QString &FileName)
{
    Q_UNUSED(RepName);
    Q_UNUSED(FileName);
}

void TkvDefineForm::SetReportMenus(const QList<QMenu *> &Menus)
{
    FReportMenus.clear();
    for (QMenu *m : Menus)
        FReportMenus << QPointer<QMenu>(m);
    // Definitions written by the report editor reach open windows as they reach the main menu.
    if (!FReportListFollows && SourceMode == smShow)
        if (auto *main = dynamic_cast<TfrmMain *>(KvMainWindow())) {
            connect(main, &TfrmMain::reportListChanged, this, [this] { SetReportList(); });
            FReportListFollows = true;
        }
}

void TkvDefineForm::SetReportList()
{
    // The items of an earlier run go first (the separators before them among them).
    for (QAction *a : std::as_const(FReportActions)) {
        for (const QPointer<QMenu> &m : std::as_const(FReportMenus))
            if (m)
                m->removeAction(a);
        a->deleteLater();
    }
    FReportActions.clear();
    if (ReportKind() == 0 || SourceMode != smShow)
        return;
    const QStringList names = KvReportNames(ReportKind());
    if (names.isEmpty())
        return;
    IkvMainWindow *main = KvMainWindow();
    const QIcon icon = main ? main->ImageIcon(44) : QIcon();
    for (const QPointer<QMenu> &m : std::as_const(FReportMenus)) {
        if (!m)
            continue;
        FReportActions << m->addSeparator();
        for (const QString &name : names) {
            QAction *a = m->addAction(icon, name);
            a->setObjectName(QStringLiteral("report:") + name);
            a->setData(ReportMode(name));
            connect(a, &QAction::triggered, this, KvGuarded([this, name] { ReportClick(name); }));
            FReportActions << a;
        }
    }
    UpdateCommands();
}

void TkvDefineForm::ReportClick(const QString &RepName)
{
    if (SourceMode != smShow || IsNew() || Modified())
        return;
    const QString proposed =
        NumberedFileName(KvExcelDir() + CleanFileName(ObjectName()) + ExcelExtension().toLower());
    const QString file = KvChooseReportFile(proposed, ExcelFileFilter());
    if (file.isEmpty())
        return;
    try {
        TkvWaitCursor wait;
        // What the report reads of the definition, it reads under the program's search path.
        const KvProgramPathScope path(Owner() ? Owner()->dbsMain : nullptr);
        OutputExcelReport(RepName, file);
    } catch (const EkvAbort &) {
        return;
    } catch (const EkvDBError &e) {
        KvShowError(e, MB_ICONERROR);
        return;
    } catch (const EkvDocVersion &e) {
        ShowMsg(e.text(), MB_ICONWARNING);
        return;
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), MB_ICONERROR);
        return;
    }
    ShowMsg(QStringLiteral("ファイルが出力されました。"), MB_ICONINFORMATION);
    Option.ExcelDir = AddPathDelimiter(QFileInfo(file).absolutePath());
}
