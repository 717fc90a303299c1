// Small stand-ins for the main window and a connection window, for tests of the child-window
// base and the dialogs. The connection window holds a REAL connection to the test server.
#pragma once

#include "kvdb.h"
#include "kvforms.h"
#include "kvtest.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QMdiArea>
#include <QToolBar>
#include <QToolButton>
#include <memory>

// Opens its connection in the constructor, so a test can hand the window to a dialog right away.
// The connection is a member and ends with the window; pointers from OwnerConnection() must not be
// used after that.
class TTestConnectionWindow : public QWidget, public IkvConnectionWindow {
public:
    // Connects to the test database db as the test user; Schema becomes "MetaDefSchema".
    explicit TTestConnectionWindow(const KvTestDatabase &db, const QString &Schema = QStringLiteral("public"))
    {
        const KvServerInfo s = db.server();
        FConnection.SetParam(QStringLiteral("Server"), s.host);
        FConnection.SetParam(QStringLiteral("Port"), s.port);
        FConnection.SetParam(QStringLiteral("Database"), db.name());
        FConnection.SetParam(QStringLiteral("User_Name"), s.user);
        FConnection.SetParam(QStringLiteral("Password"), s.password);
        FConnection.SetParam(QStringLiteral("MetaDefSchema"), Schema);
        FConnection.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("15"));
        // Comes last, when the parameters above are set.
        FConnection.Open();
    }
    // The interface asks for a const method that returns a changeable connection, hence the cast.
    TkvConnection *OwnerConnection() const override { return const_cast<TkvConnection *>(&FConnection); }
    int OwnerDBVer() const override { return FDBVer; }
    QWidget *ConnectionWidget() override { return this; }
    // A fixed number, not read from the server. It is public so that a test can set another
    // version.
    int FDBVer = 90600;

private:
    TkvConnection FConnection;
};

// Registers itself as the main window for as long as it lives. The combo box and FConnections run
// in parallel: the index chosen in one picks the window in the other.
class TTestMainWindow : public QWidget, public IkvMainWindow {
public:
    TTestMainWindow()
    {
        FTaskBar = new QToolBar(this);
        FCombo = new QComboBox(this);
        FGroup.setExclusive(true);
        // Registered after the tool bar and combo box exist, as calls may arrive from then on.
        KvSetMainWindow(this);
    }
    ~TTestMainWindow() override { KvSetMainWindow(nullptr); }

    // Both lists must grow together to keep their indexes equal. The window is not owned here, so
    // it has to live as long as it may be asked for.
    void AddConnection(TTestConnectionWindow *w)
    {
        FCombo->addItem(KvConnectionKey(w->OwnerConnection()));
        FConnections.append(w);
    }
    IkvConnectionWindow *CurrentForm() const override
    {
        // The index is -1 while the combo box is empty, which gives a null form.
        const int i = FCombo->currentIndex();
        return i >= 0 && i < FConnections.size() ? FConnections[i] : nullptr;
    }
    QWidget *FindWindow(const QMetaObject *, const QString &, bool) override { return nullptr; }
    QWidget *FindWindow(const std::function<bool(QWidget *)> &, bool) override { return nullptr; }
    void AddTaskButton(QToolButton *Button) override
    {
        FTaskBar->addWidget(Button);
        FGroup.addButton(Button);
    }
    // Takes the button out of the exclusive group but neither deletes it nor removes it from the
    // tool bar.
    void RemoveTaskButton(QToolButton *Button) override { FGroup.removeButton(Button); }
    void SelectConnectionForm(IkvConnectionWindow *Form) override
    {
        // Keeps the combo box from signalling a change that came from the program and not from the
        // user.
        const QSignalBlocker block(FCombo);
        // The form must be a TTestConnectionWindow for the cast to hold. One that was not added
        // gives index -1, which clears the selection and makes CurrentForm() return null.
        FCombo->setCurrentIndex(int(FConnections.indexOf(static_cast<TTestConnectionWindow *>(Form))));
    }
    QIcon ImageIcon(int) const override { return QIcon(); }
    QMdiArea *MdiArea() const override { return nullptr; }

    QToolBar *FTaskBar;
    QComboBox *FCombo;
    QButtonGroup FGroup;
    QList<TTestConnectionWindow *> FConnections;
};
