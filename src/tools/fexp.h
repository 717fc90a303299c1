// The backup window ("バックアップ - " + connection key): the front end of the dump program. The
// whole database, chosen schemas or chosen tables (materialized views with them) in one of the
// four formats, with sections, switches, the logon user and role, the log file and the program's
// path. The program runs with an argument list; its output fills the log page as it arrives and
// Escape stops it; the closing message tells success only for exit status 0. One window per
// connection; the settings go back to the settings record only when a backup is confirmed.
#pragma once

#include "fpgtool.h"

class QButtonGroup;
class QGroupBox;
class QToolButton;
class TkvListView;
class TkvNumEdit;

class TfrmExp : public TkvPgToolForm {
    Q_OBJECT
public:
    static QString Caption() { return QStringLiteral("バックアップ"); }
    // Opens the window for the connection in Mode (0 the database, 1 schemas, 2 tables) with
    // the names to choose first: in Mode 1 one schema per line of Schema, in Mode 2 line i of
    // Schema and line i of Table name one table (lines separated by CR LF or LF). A window open
    // for the connection already comes to the front instead (and null is returned).
    static TfrmExp *ShowWindow(TfrmObject *AOwner, int Mode, const QString &Schema, const QString &Table);

    explicit TfrmExp(TfrmObject *AOwner);

    // Page "選択".
    QLabel *lblExpFile = nullptr;
    TkvStrEdit *txtExpFile = nullptr;
    QToolButton *btnExpFile = nullptr;
    QGroupBox *grpMode = nullptr, *grpFormat = nullptr;
    QButtonGroup *rdoMode = nullptr;   // 0 "接続中のデータベース", 1 "スキーマ指定", 2 "テーブル指定"
    QButtonGroup *rdoFormat = nullptr; // 0 plain, 1 custom, 2 tar, 3 directory
    TkvNumEdit *txtCompres = nullptr;
    TkvComboBox *cmbEncoding = nullptr;
    QWidget *pnlSelect2 = nullptr;
    QLabel *lblSelect = nullptr, *lblAll = nullptr;
    TkvListView *lstSelect = nullptr, *lstAll = nullptr;
    QToolButton *btnInsAll = nullptr, *btnIns = nullptr, *btnDel = nullptr, *btnDelAll = nullptr;
    // Page "オプション".
    TkvCheckBox *chkGrants = nullptr, *chkOwner = nullptr, *chkTablespaces = nullptr, *chkUnlogTbl = nullptr,
                *chkSecuritylbl = nullptr;
    QGroupBox *grpSection = nullptr;
    TkvCheckBox *chkPreData = nullptr, *chkSecData = nullptr, *chkPostData = nullptr;
    TkvCheckBox *chkSchema = nullptr, *chkData = nullptr, *chkBlobs = nullptr;
    TkvCheckBox *chkDropDataBase = nullptr, *chkCreateDataBase = nullptr, *chkColumnInserts = nullptr,
                *chkInserts = nullptr;
    TkvCheckBox *chkDollarQuoting = nullptr, *chkTrigger = nullptr;
    TkvCheckBox *chkOid = nullptr, *chkAuthorization = nullptr, *chkQuote = nullptr, *chkSerializable = nullptr,
                *chkIfexists = nullptr;
    TkvNumEdit *txtTimeOut = nullptr;
    TkvStrEdit *txtExpPgm = nullptr; // the program path (the shared one)

    int Mode() const;
    void SetMode(int Mode);
    int Format() const;
    void SetFormat(int Format);

    // The server-dependent choices (formats, version-gated switches); the role text emptied.
    void InitFormat();
    // The lists for the current mode, read from the owner's catalogue.
    void rdoModeClick();
    // One rule for every switch: what the format, the mode, "データのみ", "スキーマのみ" and the
    // sections allow (a switch that is not allowed is cleared).
    void ApplyOptionRules();
    // The dump program's version (0 when unknown) as last read from its path.
    int ProgramVersion() const { return FProgramVersion; }

    // The settings the controls hold, as the dump program gets them.
    TkvDumpSettings Settings() const;
    // The run command: the checks, the question, the folder and file questions, the settings
    // written back, the run.
    void btnExecClick();
    // The outcome of the last run (Started false when none ran).
    TkvToolRun LastRun() const { return FLastRun; }

    // Moving list items: the selected ones (All: every one) from the offered list to the chosen
    // one (Add) or back.
    void MoveItems(bool Add, bool All);
    // The chosen list's schemas, or schema and table pairs.
    QList<QPair<QString, QString>> SelectedObjects() const;

protected:
    void Execute() override { btnExecClick(); }
    void OwnerChanged() override;
    void ProgramChanged() override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    // The tables with the partitions (at every level) of each partitioned one after it: the dump
    // program takes a partitioned table named alone without its partitions, and so without rows.
    QList<QPair<QString, QString>> withPartitions(const QList<QPair<QString, QString>> &Tables) const;
    void preselect(int Mode, const QStringList &Schemas, const QStringList &Tables);
    void loadSettings();
    void writeSettings();
    void runBackup();
    void chooseFile();
    TkvToolRun FLastRun;
    int FProgramVersion = 0;
};

// Registers the window with the main window's "バックアップ(&B)" and the connection window's
// object-list and tree backup commands.
void KvRegisterExpWindow();
