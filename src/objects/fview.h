// The view window "VIEW - schema.view @ ..." and what it shares with the materialized-view window:
// the columns with their comments, the comment, the source text, the data under filter and sort
// conditions, privileges and cross references. The view window adds the two view options and the
// query plan of the data query.
//
// The DDL is written by free functions over small records (fview_ddl.h), so the text can be
// built and tested without a window; the windows fill the records from the catalogue and their
// controls.
#pragma once

#include "fdefine.h"
#include "fview_ddl.h"
#include "fobject.h"
#include "fusercmd.h"
#include "kvcommands.h"

#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QToolButton;
class TfraData;
class TfraExplan;
class TkvComboBox;
class TkvDataFilterPanel;
class TkvQuery;
class TkvStrEdit;
class TkvStringGrid;

// ---------------------------------------------------------------------------------------------
// Spreadsheet reports (fview_report.cpp)

struct TkvReportDef;

// Fills the definition's workbook (its template, or a new one) and saves it as FileName: header
// terms where the definition puts them, the body once per column (one empty record for a view
// without columns), further page blocks copied from the template's first. Raises on failure.
void KvWriteViewReport(const TkvReportDef &Def, const TkvViewReportData &Data, const QString &FileName);
// The same into sheet Sheet of a workbook the caller writes (the connection window's report of
// several objects into one workbook).
void KvFillViewReportSheet(TkvXlsxBook &Book, int Sheet, const TkvReportDef &Def, const TkvViewReportData &Data);

// ---------------------------------------------------------------------------------------------
// The window base of views and materialized views

void KvRegisterViewWindow();

class TkvViewForm : public TkvDefineForm {
    Q_OBJECT
public:
    ~TkvViewForm() override;

    // Name bar.
    // Output commands.
    QAction *actOutput = nullptr, *actPrint = nullptr, *actSave = nullptr;
    QMenu *popOutput = nullptr;
    // Definition page.
    QWidget *tabDefine = nullptr;
    QWidget *pnlFieldTop = nullptr;
    TkvStrEdit *txtComment = nullptr;
    TkvStringGrid *grdColumn = nullptr;
    // Data page.
    TkvDataFilterPanel *pnlWhere = nullptr;
    TfraData *fraData = nullptr;

    TkvQuery *qryView = nullptr, *qryColumn = nullptr;

    QStringList FShowFld;
    // The columns as the last load read them: a data page that showed all of them shows all of
    // the next load's as well (a compile or another session may have added some).
    QStringList FColumnNames;
    QString CopySchema, CopyView;

    bool CanCompile() const override { return true; }
    // Reports: the values of the shown object, written by the definition RepName to FileName.
    TkvViewReportData ReportData();
    quint8 ReportKind() const override;
    void OutputExcelReport(const QString &RepName, const QString &FileName) override;
    void OutputExcelSheet(const QString &RepName, TkvXlsxBook &Book, int Sheet);

    // The report items of the output menu, once the window is open.
    void AddReportItems();

    // The record of the object as the window shows it now (the full form's input); raises
    // EkvDBError when the catalogue no longer returns the object.
    TkvViewRecord ViewRecord();
    // The script of the full form (text mode or source page) or the change form.
    QStringList GetSource();
    // The data query; raises EkvAbort after a message on a bad row count.
    QString BuildDataSQL();
    // Copies the data query to the clipboard and says so.
    void btnExecSQLClick();
    void btnFieldClick();
    // Printing and saving of the full form.
    void actPrintExecute();
    // Writes the full form to FileName; true on success (a message says so in a shown window).
    bool SaveScript(const QString &FileName);
    void actSaveExecute();
    // Text of a new object and renaming inside the text, on leaving the schema or name box.
    void txtNameExit(bool SchemaBox);
    // The comment cell's ellipsis.
    void EditColumnComment(int Row);

protected:
    TkvViewForm(TfrmObject *AOwner, int ObjType, const QString &Kind, const TkvObjectRequest &Request,
                TSourceMode Mode);

    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // A compile may have changed the columns: the data page selects every column again.
    bool AfterCompile(bool WasNew) override;
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;

    // What the kinds do differently.
    virtual void ReadObject() = 0;           // after the columns: comment, options, storage
    virtual void SaveControls() {}           // store the kind's own controls as unchanged
    // Completes the definition page's changes with the kind's own controls.
    virtual void FillChange(TkvViewChange &Change) = 0;
    // Completes the record; qryView is still open on the object's row.
    virtual void FillRecord(TkvViewRecord &Record) = 0;

    // The change form: the statements of the definition page's changes.
    QStringList ChangeScript();
    QString Qualifier() const;
    // The connection whose search path is narrowed while the object is read for a script
    // (KvViewBodiesQualified); null when the window shows the object or the script names none.
    TkvConnection *QualifyingConnection() const;
    void MarkModified();
    // Text mode, restored when the guard goes.
    struct TextModeGuard {
        TkvViewForm *F;
        TSourceMode Old;
        explicit TextModeGuard(TkvViewForm *f) : F(f), Old(f->SourceMode) { f->SourceMode = smText; }
        ~TextModeGuard() { F->SourceMode = Old; }
    };
    int FDBVer = 0;
    QString FDefinition; // the query as last read

private:
    void BuildControls(TfrmObject *AOwner, const TkvObjectRequest &Request);
    void FillColumns();
    QString FSavedSchema, FSavedName;
};

// Opens the window of Request's object (a new one, on its source page, when the name is empty)
// in the main window's work area. Raises EkvAbort when the object's window is open already (it is
// brought to the front) or the object cannot be read (after saying so).
template <class T>
T *KvOpenViewWindow(TfrmObject *Owner, const TkvObjectRequest &Request, int ObjType)
{
    T *w = TkvDefineForm::OpenWindow<T>(Owner, Request, TkvObjectId{ObjType, Request.Schema, Request.ObjectName, QString(), 0},
                                        Request.ObjectName.isEmpty() ? omSource : Request.OpenMode);
    w->AddReportItems();
    return w;
}

// The file a report of ObjectName goes to in Path: name and the options' spreadsheet extension,
// numbered when the file exists.
QString KvViewReportFileName(const QString &Path, const QString &ObjectName);

// Headless report output of a view or materialized view: writes the report RepName into
// NumberedFileName(Path + name + ExcelExt) and returns the file written. Raises EkvDBError when
// the object is gone, and the writer's errors.
template <class T>
QString KvViewExcelFile(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &ObjectName,
                        const QString &Path)
{
    TkvObjectRequest r;
    r.Schema = Schema;
    r.ObjectName = ObjectName;
    std::unique_ptr<T> w(new T(Owner, r, smText));
    w->Script(); // reads the object, or raises
    const QString file = KvViewReportFileName(Path, ObjectName);
    w->OutputExcelReport(RepName, file);
    return file;
}

// The same into sheet Sheet of a shared workbook.
template <class T>
void KvViewExcelSheet(TfrmObject *Owner, const QString &RepName, const QString &Schema, const QString &ObjectName,
                      TkvXlsxBook &Book, int Sheet)
{
    TkvObjectRequest r;
    r.Schema = Schema;
    r.ObjectName = ObjectName;
    std::unique_ptr<T> w(new T(Owner, r, smText));
    w->Script(); // reads the object, or raises
    w->OutputExcelSheet(RepName, Book, Sheet);
}

// The view and materialized-view reports of the connection window's report command.
template <class T>
void KvRegisterViewReports(int ObjectType)
{
    RegisterReportWriters(
        ObjectType,
        [](TkvObjectListHost &Host, const QString &RepName, const QString &Schema, const QString &Name, const QString &Folder) {
            KvViewExcelFile<T>(dynamic_cast<TfrmObject *>(&Host), RepName, Schema, Name, Folder);
        },
        [](TkvObjectListHost &Host, const QString &RepName, const QString &Schema, const QString &Name, TkvXlsxBook &Book,
           int Sheet) { KvViewExcelSheet<T>(dynamic_cast<TfrmObject *>(&Host), RepName, Schema, Name, Book, Sheet); });
}
class TfrmView : public TkvViewForm {
    Q_OBJECT
public:
    static TfrmView *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmView(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);

    QAction *actDataGenerate = nullptr;
    QToolButton *btnOptionOpener = nullptr;
    QWidget *pnlOptions = nullptr;
    TkvComboBox *cmbSecurityBarrier = nullptr, *cmbCheckOption = nullptr;
    QWidget *tabExplan = nullptr;
    TfraExplan *fraExplan = nullptr;
    TkvQuery *qryOptions = nullptr;

    // Whether the server keeps view options (9.4 and later).
    bool OptionsEnabled() const { return FOptionsEnabled; }
    void btnOptionOpenerClick();

protected:
    void ReadObject() override;
    void SaveControls() override;
    void FillChange(TkvViewChange &Change) override;
    void FillRecord(TkvViewRecord &Record) override;
    void ChangedIsNew() override;
    void UpdateCommands() override;
    void PageShown(QWidget *Page) override;

private:
    bool FOptionsEnabled = false;
    // Options other than the two of the combos, as read (kept as they are by the full form).
    QList<QPair<QString, QString>> FOtherOptions;
};
