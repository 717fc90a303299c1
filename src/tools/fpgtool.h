// What the backup and restore windows share: the tool bar with the run and close commands and the
// connection choice, the result-log page, the logon user, the role list, the log file and the
// program path, and the run of the program with its output shown line by line as it arrives.
#pragma once

#include "fbackup_args.h"
#include "kvforms.h"

#include <QPointer>
#include <QString>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;
class TfrmObject;
class TkvCheckBox;
class TkvComboBox;
class TkvDBCombo;
class TkvMemo;
class TkvQuery;
class TkvRadioButton;
class TkvStrEdit;

// The outcome of one program run.
struct TkvToolRun {
    bool Started = false;
    int ExitCode = -1; // -1: stopped or crashed
};

class TkvPgToolForm : public TkvForm {
    Q_OBJECT
public:
    ~TkvPgToolForm() override;

    // The connection window the window works on; null once it is gone.
    TfrmObject *Owner() const;

    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr;
    QLabel *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QTabWidget *pagMain = nullptr;
    QWidget *tabSelect = nullptr, *tabOption = nullptr, *tabLog = nullptr;
    TkvMemo *txtLog = nullptr;
    // Logon user: the connection's or one given.
    QGroupBox *grpUserID = nullptr;
    QButtonGroup *rdoUserID = nullptr; // 0 "現行ユーザーIDを使用", 1 "ユーザーIDを指定"
    TkvRadioButton *rdoUserCurrent = nullptr, *rdoUserGiven = nullptr;
    QLabel *lblUserID = nullptr;
    TkvStrEdit *txtUserID = nullptr;
    TkvComboBox *cmbRoleName = nullptr;
    TkvCheckBox *chkLog = nullptr;
    TkvStrEdit *txtLogFile = nullptr;
    QToolButton *btnLogFile = nullptr;
    QLabel *lblPgm = nullptr;
    TkvStrEdit *txtPgm = nullptr; // the program's path
    QToolButton *btnPgm = nullptr;
    TkvQuery *qryList = nullptr;

    // The widget that holds the controls of Page (tabSelect, tabOption): in a window lower than
    // the page needs, the page scrolls rather than squeeze its controls.
    static QWidget *PageBody(QWidget *Page);

    // The connection chosen in the combo becomes the owner.
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The logon of a run: the owner's server, port and database, and the given user or the
    // connection's.
    TkvPgLogon Logon() const;
    // Whether the run logs on as the connection's own user (it then gets the connection's
    // password in its environment).
    bool UsesConnectionUser() const;
    // Fills in the program of the owner's server version when the path is not an existing file.
    void FindProgram();
    // Whether a run is going on.
    bool Running() const { return FRunning; }

protected:
    // Caption: the window's name ("バックアップ"); GuiKey: its layout key under "GUI";
    // ProgramName: "pg_dump" or "pg_restore".
    TkvPgToolForm(TfrmObject *AOwner, const QString &Caption, const QString &GuiKey, const QString &ProgramName,
                  const QSize &DefaultSize);

    // The end of the derived constructor: task button, image, work area, the owner chosen.
    void StartTool(TfrmObject *AOwner, int ImageIndex);
    // A connection window became the owner (caption and task button are set): the window sets
    // up what depends on the server.
    virtual void OwnerChanged() {}
    // The program path changed (typed, chosen or found).
    virtual void ProgramChanged() {}
    // The Run command of the tool bar.
    virtual void Execute() = 0;

    // Clears the log and shows its page.
    void BeginLog();
    void AddLogLine(const QString &Line);
    // Runs the program once with Arguments: the command line (no password in it), an empty line,
    // the program's output as it arrives and its exit status go to the log. Escape stops it.
    TkvToolRun RunProgram(const QStringList &Arguments);
    // Saves the log to the log file when "ログ出力" is checked (system encoding, no byte-order
    // mark); raises when the file cannot be written.
    void SaveLog();
    // Where the user reads what happened: the log page and, when it was saved, the log file.
    QString LogPlace() const;
    // The warning of a program that was not found.
    void WarnProgramMissing(const QString &Purpose);
    // The first checks of a run: the log file named when asked for, the program set and there.
    bool CheckLogAndProgram();
    // A failed check: the warning, the page shown, the control focused.
    void Refuse(const QString &Text, QWidget *Page, QWidget *Control);

    // Building blocks of the pages: a named check box, a group of controls one under another, an
    // image of the main window's list, and the rows of the log file and of the program path.
    static TkvCheckBox *NewCheck(const char *Name, const QString &Caption);
    static QGroupBox *NewGroup(const QString &Title, const QList<QWidget *> &Items);
    static QIcon Image(int Index);
    QHBoxLayout *NewLogRow();
    QHBoxLayout *NewProgramRow();
    // Lines of a text separated by CR LF or LF, without a last empty line.
    static QStringList SplitLines(const QString &Text);

    // The enabling rules of the user and log controls.
    void rdoUserIDClick();
    void chkLogClick();

    void showEvent(QShowEvent *e) override;

private:
    void bindOwner(TfrmObject *Form);
    void pageChanged();
    void fillRoles();

    QString FCaption, FGuiKey, FProgramName;
    QSize FDefaultSize;
    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    bool FRunning = false;
    bool FFirstShow = true;
};
