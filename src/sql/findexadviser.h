// The index adviser window: the user types or recalls one SQL statement, has it analysed and
// sees the existing indexes of its tables (used or unused by the server's plan) and proposed new
// indexes from its WHERE clause. From the lists an index is opened or dropped, and a proposal is
// created, renamed or timed by the cost test (findexadviser_analysis.h does the work).
//
// The main window's command "actToolIndexAdviser" opens it for the current connection; an
// opener given a statement text (TkvWindowArgs.Text) fills the editor and analyses it at once.
#pragma once

#include "findexadviser_analysis.h"
#include "kvforms.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTableWidget;
class QToolBar;
class QTreeWidgetItem;
class TfrmObject;
class TkvMemo;
class TkvNumEdit;
class TkvDBCombo;
class TkvQuery;
class TkvTreeNode;
class TkvTreeView;
enum class TkvHistoryStep;

class TfrmIndexAdviser : public TkvForm {
    Q_OBJECT
public:
    explicit TfrmIndexAdviser(TfrmObject *AOwner);
    ~TfrmIndexAdviser() override;

    static void Register();

    // Controls.
    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr, *actExit = nullptr,
            *actCreate = nullptr, *actTest = nullptr, *actNameChange = nullptr, *mnuIndexOpen = nullptr,
            *mnuIndexDelete = nullptr;
    TkvNumEdit *txtColCount = nullptr;
    QComboBox *cmbDBName = nullptr;
    QLabel *lblNote = nullptr;
    QSplitter *splMain = nullptr, *splParam = nullptr;
    QWidget *pnlSQL = nullptr, *pnlIndex = nullptr, *pnlNewIndex = nullptr, *pnlButton = nullptr;
    TkvMemo *txtSQL = nullptr;
    QTableWidget *grdParam = nullptr;
    TkvTreeView *lstIndex = nullptr, *lstNewIndex = nullptr;
    QPushButton *btnCreate = nullptr, *btnTest = nullptr;
    QMenu *popIndex = nullptr, *popNewIndex = nullptr;

    // History position of the entry shown (-1: none, 0: the newest).
    int FLog = -1;

    TfrmObject *OwnerConnectionForm() const { return FOwner; }

    // Puts a statement into the editor and analyses it (the statement capture window's way in).
    void OpenStatement(const QString &Text);

    // The commands.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actCreateExecute();
    void actTestExecute();
    void actNameChangeExecute();
    void mnuIndexOpenClick();
    void mnuIndexDeleteClick();
    void cmbDBNameChange();
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The proposal of the selected node of lstNewIndex; null on a table node or without one.
    const TkvAdviserProposal *SelectedProposal() const;
    // The bind grid's type pick list: the connection's types that values can be sent as
    // (read once per window).
    QStringList TypeList();
    // The last analysis.
    const TkvAdviserResult &Result() const { return FResult; }
    // The last cost test's result (empty before the first).
    const TkvCostTestResult &LastCostTest() const { return FCostTest; }

    // Where the details file of a cost test goes: the save dialog, or a test's answer.
    static std::function<QString(QWidget *Parent, const QString &Suggested)> &SaveFileHook();

private:
    void ShowLog();
    void StepLog(TkvHistoryStep Step);
    void setEditorText(const QString &Text);
    QStringList statementLines() const;
    void runStep(const std::function<void()> &Step);
    void CheckBind(TkvQuery *Query);
    void fillTrees();
    void updateActions();
    TkvTreeNode *selectedIndexNode() const;

    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    TkvAdviserResult FResult;
    TkvCostTestResult FCostTest;
    QStringList L_tstrTypLst;
    bool FTypeListLoaded = false;
    bool FFirstShow = true;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;
};
