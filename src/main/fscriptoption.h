// "スクリプト出力" / "スクリプト出力オプション": the script-output settings (ScriptOption). The run
// form is shown by the script-output commands and hands back the output path and the script-name
// table; the settings form (main window, Tools menu) only stores the settings.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TfrmObject;
class TkvComboBox;
class TkvStrEdit;

// The script-name table remembered for a database ("schema.table"); empty when none.
QString ScriptNameTable(const QString &Database);
// Sets (or, with an empty text, removes) the database's script-name table.
void SetScriptNameTable(const QString &Database, const QString &Table);
// The text of the setting is read as the user types it: each "."-separated part quoted as typed
// (a part that is one quoted identifier as it stands; no "." inside quotes separates).
// ScriptNameTablePart is a name of the catalogue as such a part: as it stands, or in quotes
// where reading would take it for another name (one that looks like a quoted identifier, or
// holds a "."). ScriptNameTableSQL is the text as a statement names the table.
QString ScriptNameTablePart(const QString &Name);
QString ScriptNameTableSQL(const QString &Table);

class TfrmScriptOption : public QDialog {
    Q_OBJECT
public:
    // The run form: caption "スクリプト出力", button "開始". True on OK with ScriptPath (a folder
    // ends in "/" unless one file is written) and NameTable; false leaves everything untouched.
    static bool ShowWindow(TfrmObject *AOwner, QString &ScriptPath, QString &NameTable);
    // The settings form: caption "スクリプト出力オプション", button "OK", no script-name table.
    static bool ShowWindow();

    explicit TfrmScriptOption(TfrmObject *AOwner, QWidget *parent = nullptr);

    TkvStrEdit *txtDir = nullptr;
    QPushButton *btnDialog = nullptr;
    QCheckBox *chkOneScript = nullptr, *chkDir = nullptr, *chkSameName = nullptr;
    QLabel *lblNameTable = nullptr;
    TkvComboBox *cmbNameTable = nullptr;
    QPushButton *btnNameTable = nullptr;
    QGroupBox *rdoOwner = nullptr, *rdoInsert = nullptr, *rdoGrant = nullptr;
    QButtonGroup *grpOwner = nullptr, *grpInsert = nullptr, *grpGrant = nullptr;
    QCheckBox *chkIndex = nullptr, *chkInsert = nullptr, *chkStorage = nullptr, *chkListViewCol = nullptr,
              *chkGrant = nullptr, *chkNullLine = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

    void LoadOption();
    void StoreOption();
    void btnOkClick();
    void btnDialogClick();
    void btnNameTableClick();
    void cmbNameTableDropDown();
    // The enabling rules of the check boxes and the script-name table controls.
    void UpdateControls();

    // Test seam: called in place of the modal run (the hook clicks the buttons).
    static std::function<void(TfrmScriptOption *)> &ExecHook();
    // Where the chooser asks; replaced by tests. An empty answer is a cancel.
    static std::function<QString(const QString &Current, bool OneFile)> &ChoosePath();

private:
    QPointer<TfrmObject> OwnerForm;
    QString database() const;
};
