// The restore window ("リストア - " + connection key): the front end of the restore program. A
// custom-format or tar file, or a directory archive, restored into the connection's database
// whole, schema by schema or table by table (one program run per listed schema or table, the runs
// separated in the log), with parallel jobs, one transaction, sections, switches, the logon user
// and role, the log file and the program's path. The closing message tells success only when
// every run ended with exit status 0. One window per connection; the settings go back to the
// settings record only when a restore is confirmed.
#pragma once

#include "fpgtool.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QToolButton;
class TkvListView;
class TkvNumEdit;

class TfrmImp : public TkvPgToolForm {
    Q_OBJECT
public:
    static QString Caption() { return QStringLiteral("リストア"); }
    // Opens the window for the connection; a window open for it already comes to the front
    // instead (and null is returned).
    static TfrmImp *ShowWindow(TfrmObject *AOwner);

    explicit TfrmImp(TfrmObject *AOwner);

    // Page "選択".
    QLabel *lblImpFile = nullptr;
    TkvStrEdit *txtImpFile = nullptr;
    QToolButton *btnImpFile = nullptr;
    QGroupBox *grpMode = nullptr, *grpFormat = nullptr;
    QButtonGroup *rdoMode = nullptr;   // 0 "接続中のデータベース", 1 "スキーマ指定", 2 "テーブル指定"
    QButtonGroup *rdoFormat = nullptr; // 0 "custom or tar", 1 "directory"
    TkvNumEdit *txtJobNo = nullptr;
    QGroupBox *grpSchema = nullptr;
    TkvComboBox *cmbSchema = nullptr;
    TkvStrEdit *txtFromTable = nullptr;
    QPushButton *btnAddUser = nullptr, *btnDelUser = nullptr;
    TkvListView *lstSchema = nullptr;
    // Page "オプション".
    QGroupBox *grpSection = nullptr;
    TkvCheckBox *chkPreData = nullptr, *chkSecData = nullptr, *chkPostData = nullptr;
    TkvCheckBox *chkSchema = nullptr, *chkData = nullptr;
    TkvCheckBox *chkGrants = nullptr, *chkOwner = nullptr, *chkTablespaces = nullptr, *chkSecuritylbl = nullptr;
    TkvCheckBox *chkClean = nullptr, *chkCreateDataBase = nullptr, *chkTransaction = nullptr;
    TkvCheckBox *chkNoData = nullptr, *chkTrigger = nullptr;
    TkvCheckBox *chkError = nullptr, *chkAuthorization = nullptr, *chkIfexists = nullptr;
    TkvStrEdit *txtImpPgm = nullptr; // the program path (the shared one)

    int Mode() const;
    void SetMode(int Mode);
    int Format() const;
    void SetFormat(int Format);

    // The server-dependent choices; the list, the role and the schema emptied.
    void InitFormat();
    // The list's columns and the schema group for the current mode; the list emptied.
    void rdoModeClick();
    // One rule for every control: what the format, the archive (a tar file takes no jobs), the
    // job number, one transaction, "データのみ", "スキーマのみ" and the sections allow.
    void ApplyOptionRules();
    // "追加": the schema (and in Mode 2 the table) typed or picked joins the list once.
    void btnAddSchemaClick();
    // "取消": the selected rows leave the list.
    void btnDelSchemaClick();

    // The settings the controls hold, as the restore program gets them.
    TkvRestoreSettings Settings() const;
    void btnExecClick();
    // The outcomes of the last restore's runs, in order.
    QList<TkvToolRun> LastRuns() const { return FLastRuns; }

protected:
    void Execute() override { btnExecClick(); }
    void OwnerChanged() override;
    void ProgramChanged() override {}

private:
    void loadSettings();
    void writeSettings();
    void runRestore();
    void chooseFile();
    void fileChanged();
    QList<TkvToolRun> FLastRuns;
    bool FLoading = false;
};

// Registers the window with the main window's "リストア(&E)".
void KvRegisterImpWindow();
