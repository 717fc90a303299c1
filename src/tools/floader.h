// The load window "ロード": moves table data between the database server and files of the
// server through COPY statements, run in the DDL execution window on the window's connection.
// Its page "DB→ファイル" unloads tables, columns of a table or a query's result; its page
// "ファイル→DB" loads a table or some of its columns from one file. One window per connection.
#pragma once

#include "floader_ddl.h"
#include "fobject.h"
#include "kvforms.h"

#include <QPointer>
#include <QString>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TkvCheckBox;
class TkvComboBox;
class TkvDBCombo;
class TkvListView;
class TkvMemo;
class TkvQuery;
class TkvStrEdit;

class TfrmLoader : public TkvForm {
    Q_OBJECT
public:
    // Opens the window of AOwner's connection, or brings the open one forward (null then).
    // Schema and Table: line lists (CR LF) of equal length naming the tables to preselect for
    // unloading; only the existing tables stay selected.
    static TfrmLoader *ShowWindow(TfrmObject *AOwner, const QString &Schema = QString(), const QString &Table = QString());
    static QString CaptionFor(TfrmObject *AOwner);
    ~TfrmLoader() override;

    // Controls.
    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr;
    QComboBox *cmbDBName = nullptr;
    QTabWidget *pagMain = nullptr;
    QWidget *tabUnload = nullptr, *tabLoad = nullptr;
    // Unload page.
    TkvStrEdit *txtSaveDir = nullptr;
    QToolButton *btnExpFile = nullptr;
    QGroupBox *grpOutput = nullptr;
    QButtonGroup *rdoOutput = nullptr; // 0 tables, 1 columns, 2 a query
    QGroupBox *grpColumnTo = nullptr;
    TkvComboBox *cmbSchemaTo = nullptr, *cmbTableTo = nullptr;
    QButtonGroup *rdoFormatTo = nullptr;
    QLabel *lblEncodingTo = nullptr;
    QComboBox *cmbEncodingTo = nullptr;
    TkvStrEdit *txtDelimiterTo = nullptr, *txtNullTo = nullptr;
    TkvCheckBox *chkOidTo = nullptr;
    QGroupBox *grpCSVTo = nullptr;
    TkvCheckBox *chkHeaderTo = nullptr, *chkForceQuote = nullptr;
    TkvStrEdit *txtQuoteTo = nullptr, *txtEscapeTo = nullptr;
    QStackedWidget *pagOutput = nullptr;
    TkvListView *lstSelectTo = nullptr, *lstAllTo = nullptr;
    TkvMemo *txtQuery = nullptr;
    // Load page.
    TkvStrEdit *txtDataFile = nullptr;
    QToolButton *btnDataFile = nullptr;
    QButtonGroup *rdoInput = nullptr; // 0 a table, 1 columns of it
    QGroupBox *grpColumnFrom = nullptr;
    TkvComboBox *cmbSchemaFrom = nullptr, *cmbTableFrom = nullptr;
    QButtonGroup *rdoFormatFrom = nullptr;
    QLabel *lblEncodingFrom = nullptr;
    QComboBox *cmbEncodingFrom = nullptr;
    TkvStrEdit *txtDelimiterFrom = nullptr, *txtNullFrom = nullptr;
    TkvCheckBox *chkOidFrom = nullptr;
    QGroupBox *grpCSVFrom = nullptr;
    TkvCheckBox *chkHeaderFrom = nullptr, *chkForceNotNull = nullptr;
    TkvStrEdit *txtQuoteFrom = nullptr, *txtEscapeFrom = nullptr;
    QWidget *pagInput = nullptr;
    TkvListView *lstSelectFrom = nullptr, *lstAllFrom = nullptr;
    TkvQuery *qrySQL = nullptr;

    TfrmObject *OwnerConnectionForm() const { return FOwner; }

    // Runs the page shown: the checks, the question, the statements; false when a check or the
    // question ended it.
    bool btnExecClick();
    void RunUnload();
    void RunLoad();
    void ShowTableList();
    void ShowColumnList(bool IsLoad);
    void InitControls();
    void rdoOutputClick();
    void rdoInputClick();
    // List moves of one page: all or the selected items, to the selected list (Add) or back.
    void MoveItems(bool IsLoad, bool Add, bool All);
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;

    // What the panel of a page says, as the statements take it.
    TkvCopyOptions UnloadOptions() const;
    TkvCopyOptions LoadOptions() const;
    TkvCopyServer Server() const;
    // The closing message of the last run (empty when none was shown).
    QString LastOutcome() const { return FLastOutcome; }

protected:
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;

private:
    explicit TfrmLoader(TfrmObject *AOwner);
    QWidget *buildOptionPanel(bool IsLoad);
    QWidget *buildListPair(bool IsLoad);
    void setListColumns(TkvListView *List, bool Tables);
    void fillSchemas(TkvComboBox *Combo);
    void fillTables(TkvComboBox *Schema, TkvComboBox *Combo);
    void preselect(const QString &Schema, const QString &Table);
    void readSettings();
    void writeUnloadSettings();
    void writeLoadSettings();
    // Fails with the message: the page shown, the control focused.
    bool fail(QWidget *Page, QWidget *Focus, const QString &Message);
    bool checkChars(QWidget *Page, TkvStrEdit *Delimiter, TkvStrEdit *Quote, TkvStrEdit *Escape, bool Csv);
    QStringList tableColumns(const QString &Schema, const QString &Table);
    // Runs the script in the execution window and says how it ended (Quiet: nothing on success).
    void runScript(QStringList Script, bool Quiet);
    bool serverFileExists(const QString &Path);
    // Whether Schema.Table is a partitioned table (out of which rows are copied through a query).
    bool isPartitioned(const QString &Schema, const QString &Table);

    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    QString FLastOutcome;
    bool FFirstShow = true;
};

// Registers the main window's "ロード(&O)" and the connection window's "ロード(&L)".
void KvRegisterLoaderWindow();
