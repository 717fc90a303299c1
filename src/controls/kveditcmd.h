// The edit commands of the main window's 編集 menu, its editor pop-up menu and its edit tool bar:
// they act on whatever control has the keyboard focus, most of them only on an SQL editor
// (TkvMemo). The main window owns one TkvEditCommands, calls actEditXxxExecute from its actions
// with the active control, and asks actEditXxxUpdate when it refreshes its actions.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TkvConnection;
class TkvMemo;

// The find dialog: keeps its text and match-case choice between uses.
class TkvFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TkvFindDialog(QWidget *parent = nullptr);
    QLineEdit *edtFind;
    QCheckBox *chkCase;
    QPushButton *btnFind;
    QString FindText() const;
    void SetFindText(const QString &Text);
    bool MatchCase() const;
signals:
    void findNext();
};

// The replace dialog: find text, replace text and match case.
class TkvReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TkvReplaceDialog(QWidget *parent = nullptr);
    QLineEdit *edtFind;
    QLineEdit *edtReplace;
    QCheckBox *chkCase;
    QPushButton *btnFind;
    QPushButton *btnReplace;
    QPushButton *btnReplaceAll;
    QString FindText() const;
    void SetFindText(const QString &Text);
    QString ReplaceText() const;
    bool MatchCase() const;
signals:
    void findNext();
    void replaceOne();
    void replaceAll();
};

// What "定義情報" needs of the current connection window: its connection, the logon schema,
// its version facts and the way it opens an object's window.
struct TkvEditOpenContext {
    TkvConnection *Connection = nullptr;
    QString DefSchema; // the connection's "MetaDefSchema"
    int DBVer = 0;
    int ServerVersion = 0;
    bool PostgresPlus = false;
    // Opens the window of one object: type code, schema, name, oid (-1 for none), table.
    std::function<void(int TypeCode, const QString &Schema, const QString &Name, quint32 Oid, const QString &Table)>
        OpenObject;
};
// Fills the context of the current connection window; false when there is none.
using TkvEditOpenProvider = std::function<bool(TkvEditOpenContext &Context)>;

// Select-all for controls of other modules (the data grids): true when the handler took it.
using TkvSelectAllHandler = std::function<bool(QWidget *Control)>;

class TkvEditCommands : public QObject {
    Q_OBJECT
public:
    explicit TkvEditCommands(QWidget *MainWindow);

    TkvFindDialog *dlgFind;
    TkvReplaceDialog *dlgReplace;

    void SetOpenProvider(TkvEditOpenProvider Provider) { FOpenProvider = std::move(Provider); }
    void SetSelectAllHandler(TkvSelectAllHandler Handler) { FSelectAll = std::move(Handler); }

    // The control with the keyboard focus (while a menu bar of its window holds the focus, for
    // its menus opened from the keyboard, the control that had it before), and that control when
    // it is an SQL editor.
    static QWidget *ActiveControl();
    static TkvMemo *EditorOf(QWidget *Active);

    // Whether the control takes Key itself (it, a control it stands in or its window claims the
    // key before the main window's commands): pressed there, the key runs the control's own
    // command, not the main window's.
    static bool KeyClaimed(QWidget *Active, const QKeySequence &Key);
    // A command of the 編集 menu or the edit tool bar whose key the control takes itself runs
    // what the key runs: the key is given to the control. False (and nothing done) when the
    // control does not take it; the command's own handler runs then.
    static bool RunClaimedKey(QWidget *Active, const QKeySequence &Key);

    // Enable checks (the update rules), by the control that is active.
    static bool OnEditorUpdate(QWidget *Active);          // SelectMode, Find, FindNext, FindPrev, Jump
    static bool OnEditorNotReadOnlyUpdate(QWidget *Active); // an SQL editor the user may change
    // The commands that other controls answer as well. Undo, redo, cut and delete are enabled
    // unless the active control is a read-only SQL editor; copy, select all and rename always.
    // Run, each acts only where the focused control can do it (a text box that is not
    // read-only, a list's or grid's own copy and select-all requests), so no request goes to a
    // control without it.
    static bool actEditUndoUpdate(QWidget *Active);
    static bool actEditRedoUpdate(QWidget *Active);
    static bool actEditCutUpdate(QWidget *Active);
    static bool actEditCopyUpdate(QWidget *Active);
    static bool actEditDeleteUpdate(QWidget *Active);
    static bool actEditSelectAllUpdate(QWidget *Active);
    // Rename runs a list's own rename of its selected row (what F2 starts there), or the
    // in-place edit of a view's selected current item that may be edited.
    static bool actEditRenameUpdate(QWidget *Active);
    static bool OnEditorSelectionUpdate(QWidget *Active); // UpperCase, LowerCase, IndentF, IndentR, Open
    static bool OnEditorTextUpdate(QWidget *Active);      // Format
    static bool actEditReplaceUpdate(QWidget *Active);
    // Paste: the clipboard holds text, and the active control is not a read-only SQL editor.
    static bool actEditPasteUpdate(QWidget *Active);
    static bool actEditCommentUpdate(QWidget *Active);
    // Macro record: enabled state, caption and hint follow the recording.
    static bool actEditMacroSaveUpdate(QWidget *Active, QString *Caption, QString *Hint);
    static bool actEditMacroExecUpdate(QWidget *Active);
    // Whether the box-selection check mark shows.
    static bool actEditSelectModeChecked(QWidget *Active);

    // Commands.
    void actEditUndoExecute(QWidget *Active);
    void actEditRedoExecute(QWidget *Active);
    void actEditCutExecute(QWidget *Active);
    void actEditCopyExecute(QWidget *Active);
    void actEditPasteExecute(QWidget *Active);
    void actEditDeleteExecute(QWidget *Active);
    void actEditRenameExecute(QWidget *Active);
    void actEditSelectAllExecute(QWidget *Active);
    void actEditSelectModeExecute(QWidget *Active);
    void actEditFindExecute(QWidget *Active);
    void actEditFindNextExecute(QWidget *Active);
    void actEditFindPrevExecute(QWidget *Active);
    void actEditReplaceExecute(QWidget *Active);
    void actEditFormatExecute(QWidget *Active);
    void actEditJumpExecute(QWidget *Active);
    void actEditUpperCaseExecute(QWidget *Active);
    void actEditLowerCaseExecute(QWidget *Active);
    void actEditIndentFExecute(QWidget *Active);
    void actEditIndentRExecute(QWidget *Active);
    void actEditCommentExecute(QWidget *Active);
    void actEditMacroSaveExecute(QWidget *Active);
    void actEditMacroExecExecute(QWidget *Active);
    void actEditOpenExecute(QWidget *Active);

    // The replace dialog's buttons.
    void ReplaceOne();
    void ReplaceAll();

    // The catalogue statement of "定義情報" (parameters :OBJNM and :OWNER).
    static QString EditOpenSQL(int DBVer, bool PostgresPlus, int ServerVersion = 0);

private:
    // Searches the dialogs' editor; the editor searched (null for none).
    TkvMemo *findFrom(const QString &Text, bool Down, bool MatchCase);
    void changeCase(QWidget *Active, bool Upper);
    TkvMemo *dialogEditor() const;

    QPointer<TkvMemo> FEditor; // the editor the dialogs act on
    TkvEditOpenProvider FOpenProvider;
    TkvSelectAllHandler FSelectAll;
};
