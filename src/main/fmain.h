// The main window: the multiple-document frame, the database combo that names the current
// connection, the task bar of window buttons and the status bar.
#pragma once

#include <QMainWindow>
#include <QPointer>

class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class TfrmObject;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *mdiArea = nullptr;
    QComboBox *cmbDBName = nullptr; // one item per open connection: text = key, data = the window
    QToolBar *tolTask = nullptr;    // one check button per child window
    QLabel *stsPanel[3] = {};       // status bar panels 0..2; panel 2 carries the messages

    // The connection window of the combo's selected item; null when none is selected.
    TfrmObject *CurrentForm() const;
    // The open connection window whose key equals ServerName exactly: the current one first,
    // then the child windows from the last to the first.
    TfrmObject *GetDBForm(const QString &ServerName) const;
    // The first child window, from the last down to the first, that is an instance of AClass (or
    // of a class derived from it) with exactly the caption ACaption; brought to the front when
    // ShowWindow is set.
    QWidget *FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow);
    template <class T>
    T *FindWindow(const QString &ACaption, bool ShowWindow)
    {
        return static_cast<T *>(FindWindow(T::staticMetaObject, ACaption, ShowWindow));
    }

    // The child windows in index order (creation order).
    QList<QWidget *> ChildWindows() const;
    // Hosts a child window in the work area and shows it.
    QMdiSubWindow *AddChild(QWidget *w);
    // The window's frame in the work area, or null.
    QMdiSubWindow *SubWindowOf(const QWidget *w) const;

    // Status panel 2: the object count of the current connection's list.
    void SetDefMessage();
    // Status panel 2: loop progress; the window repaints at once.
    void SetLoopMessage(int NowCount, int MaxCount);
    void SetStatusText(const QString &Text);
    QString StatusText() const;

    // The database combo's change handler: the selected connection becomes current.
    void cmbDBNameChange();
    // Selects the combo item of this connection window (by the window, never by the text).
    void SelectConnection(TfrmObject *Form);
    // Adds and removes a connection's combo item.
    void AddConnection(TfrmObject *Form, const QString &Key);
    void RemoveConnection(TfrmObject *Form);

Q_SIGNALS:
    void currentConnectionChanged(TfrmObject *Form);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void subWindowActivated(QMdiSubWindow *w);
};

// The one main window of the program; null before it is created.
extern TfrmMain *frmMain;
