// "ユーザー定義コマンド": the editor of user commands, one KVDOC file "USERCMD/<name>.cmd" in the
// data folder per command (number, shortcut, the three switches and the SQL text), which the
// main window's and the connection windows' user-command menus read.
#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;
class TkvMemo;
class TkvNumEdit;
class TkvStrEdit;

class TfrmUserCommand : public QDialog {
    Q_OBJECT
public:
    // Shows the editor modally; the main window rebuilds its user-command menus afterwards.
    static void ShowWindow();
    // The editor's caller: the main window's command "ユーザー定義コマンドの登録(&M)".
    static void Register();
    // Test seam: called in place of the modal run.
    static std::function<void(TfrmUserCommand *)> &ExecHook();

    explicit TfrmUserCommand(QWidget *parent = nullptr);

    QToolBar *tolCommand = nullptr;
    QAction *actSave = nullptr, *actAdd = nullptr, *actDelete = nullptr, *actRefresh = nullptr, *actExit = nullptr;
    QListWidget *lstCommand = nullptr;
    TkvStrEdit *txtName = nullptr;
    TkvNumEdit *txtSeq = nullptr;
    QKeySequenceEdit *hotCommand = nullptr;
    QCheckBox *chkDialog = nullptr, *chkSQLWindow = nullptr, *chkError = nullptr;
    QLabel *pnlBind = nullptr;
    QSplitter *splCommand = nullptr;
    TkvMemo *txtSQL = nullptr;

    // The commands of the folder, sorted; the first one shown.
    void LoadCommandList();
    // By name without regard to case, then by number with the menu's exchange order.
    void SortCommandList();
    // The selected command into the controls (empty controls when none is selected).
    void LoadCommand();
    // Writes the controls as the command of the name typed; false (with the message shown) when
    // the name or the SQL is missing.
    bool SaveCommand();

    void actSaveExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    // The enabling rules of the four commands.
    void UpdateActions();
    // Another row of the list chosen (or, with Same, the row shown clicked again): asks about
    // unsaved changes first.
    void lstCommandClick(int Row, bool Same);

    bool Modified() const { return FModified; }
    int ShownIndex() const { return FBIndex; }
    // The stored number of the shortcut the hot-key control shows.
    int ShortCutValue() const;

protected:
    // Closing (終了, Escape, the frame's button) asks about unsaved changes first.
    void reject() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void setModified();
    // Asks "情報が変更されています。登録しますか？" when there are unsaved changes: true when the
    // caller may go on (No, or Yes with the edits saved).
    bool askSave();
    // Whether a listed command other than the one shown has the name typed.
    bool nameTakenByOther() const;
    void selectRow(int Row);

    bool FModified = false;
    bool FLoading = false;
    int FBIndex = -1;
    QString FLoadedName;
};
