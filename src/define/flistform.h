// The frame every list window of a connection stands on (sessions, locks, server information,
// and the user, tablespace and database-link lists): the caption "tool name - connection key",
// one window per caption, the connection combo that follows the main window's, the layout kept
// under its key word and the command tool bar.
#pragma once

#include "kvforms.h"

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QColor;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TfrmObject;
class TkvDBCombo;
class TkvListView;
class TkvMemo;
class TkvQuery;

class TkvListForm : public TkvForm {
    Q_OBJECT
public:
    ~TkvListForm() override;

    // The caption of a list window of the tool on the connection: ToolName " - " connection key.
    static QString CaptionFor(const QString &ToolName, const TfrmObject *AOwner);
    // The open window of that class with that caption, brought to the front; null when none.
    static QWidget *FindOpen(const QMetaObject &AClass, const QString &Caption);
    // The selected rows of a list, in list order.
    static QList<QTreeWidgetItem *> SelectedRowsOf(const QTreeWidget *List);
    // Runs Work on each of Rows in turn until Escape is pressed, the count on the main window's
    // status bar; a row done is deselected when List still holds it.
    static void ForEachRow(QTreeWidget *List, const QList<QTreeWidgetItem *> &Rows, const std::function<void(QTreeWidgetItem *)> &Work);
    // The same while Work returns true: a row whose Work returns false stays selected and ends
    // the walk.
    static void ForEachRowWhile(QTreeWidget *List, const QList<QTreeWidgetItem *> &Rows,
                                const std::function<bool(QTreeWidgetItem *)> &Work);

    // The window's connection window; null once it is gone.
    TfrmObject *Owner() const;
    QString ToolName() const { return FToolName; }

    // Tool bar: the window's commands, a separator and the panel with the database combo.
    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    QLabel *lblName = nullptr;
    QComboBox *cmbDBName = nullptr;

    // The connection picked in the combo becomes the owner and the list is read again.
    void cmbDBNameChange();
    // A connection opened or closed: the combo is filled again; the window closes when its own
    // connection is no longer among them.
    void DBChange(QObject *Sender) override;

protected:
    // KeyWord: the layout's settings key under "GUI" ("SESSION", "LOCK" ...).
    TkvListForm(TfrmObject *AOwner, const QString &ToolName, const QString &KeyWord);

    // A command of the tool bar, placed before the database panel; also one of the window's
    // actions, so its shortcut works anywhere in the window.
    QAction *AddCommand(const char *Name, const QString &Caption, int Image, const QString &Hint = QString());
    // The window's own menu, empty, for the commands it adds: it stands in the main menu bar while
    // the window is the active child, as every child window's own menu does.
    QMenu *ListMenu(const QString &Caption);
    // The layout under the tool bar, for the window's contents.
    QVBoxLayout *Body() const { return FBody; }

    // The end of the derived constructor: window image, task button, the work area, the combo
    // filled with the owner chosen, which binds the queries and reads the list (Reload). An error
    // of that first read is shown; the window stays with its list empty.
    void StartList(TfrmObject *AOwner, int ImageIndex);
    // The caption and the task button from the current owner; every Reload begins with it.
    void ShowCaption();
    // Runs a read of the owner's connection under a savepoint, so a failure leaves the user's
    // open transaction usable; the failure propagates.
    void ReadGuarded(const std::function<void()> &Work);

    // Reads the rows of SQL through Query under a savepoint, the logon database bound to the
    // parameter DBParam and the server's activity views read afresh (inside an open transaction
    // they would repeat its first reading); Row is called on each row. The failure propagates.
    void ReadDatabaseRows(TkvQuery *Query, const QString &SQL, const QString &DBParam, const std::function<void()> &Row);
    // A read-only report list with whole-row selection, one row selected at a time.
    static TkvListView *NewList(const char *Name);
    // A read-only editor's text replaced (the statement of the selected row).
    static void ShowText(TkvMemo *Memo, const QString &Text);
    // Every column of the row in that text colour.
    static void SetRowColor(QTreeWidgetItem *Row, const QColor &Color);

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;

private:
    QString FToolName;
    QString FKey;
    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    QVBoxLayout *FBody = nullptr;
    QAction *FPanelStart = nullptr; // the separator before the database panel
    bool FShownOnce = false;
};

// Opens the list window T for the connection, or brings its open one to the front. T has a
// constructor taking the connection window and a static ToolName().
template <class T>
T *KvShowListWindow(TfrmObject *AOwner)
{
    if (!AOwner)
        return nullptr;
    if (QWidget *w = TkvListForm::FindOpen(T::staticMetaObject, TkvListForm::CaptionFor(T::ToolName(), AOwner)))
        return qobject_cast<T *>(w);
    return new T(AOwner);
}
