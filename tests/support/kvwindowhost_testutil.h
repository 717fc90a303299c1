// A main window with a connection window on a test database, in which a test opens windows as
// the user does (the connection window's OpenObject, the main window's commands) and closes them
// all again without questions.
#pragma once

#include "fmain.h"
#include "fobject.h"
#include "fobjectcmd.h"
#include "kvcomctrls.h"
#include "kvdialogs_testutil.h"
#include "kvforms.h"
#include "kvtest.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <memory>

// Makes Node the tree's current node as a click does and fills the list at once in place of the
// tree's own fill a moment later, so that no fill is left pending that could drop rows or a
// selection the test makes afterwards. False when the window has no such pending fill.
inline bool KvShowTreeNode(TfrmObject *Form, QTreeWidgetItem *Node)
{
    Form->lstTree->setCurrentItem(Node);
    auto *pending = Form->findChild<QTimer *>(QStringLiteral("tmrTreeChange"));
    if (!pending)
        return false;
    pending->stop();
    Form->ShowObject(false);
    return true;
}

struct KvWindowHost {
    std::unique_ptr<TfrmMain> Main;
    TfrmObject *Form = nullptr; // the connection window Start opened

    // Shows a main window (Size when given) and, with a database, opens a connection window on
    // it in Schema.
    void Start(const KvTestDatabase &Db, const QString &Schema, const QSize &Size = QSize())
    {
        StartMain(Size);
        Form = Connect(Db, Schema);
    }
    void StartMain(const QSize &Size = QSize())
    {
        Main = std::make_unique<TfrmMain>();
        if (Size.isValid())
            Main->resize(Size);
        Main->show();
    }

    // A further connection window on Db in Schema, as the test user or as User, with the test
    // user's password or Password; raises what the connection window raises when it cannot
    // connect.
    TfrmObject *Connect(const KvTestDatabase &Db, const QString &Schema, const QString &User = QString(),
                        const QString &Password = QString()) const
    {
        const KvServerInfo s = Db.server();
        return new TfrmObject(Main.get(), s.host, s.port, Db.name(), Schema, User.isEmpty() ? s.user : User,
                              Password.isNull() ? s.password : Password);
    }

    // Opens an object's window through the connection window, as the object list does; null when
    // it did not open (or is not a T).
    template <class T = QWidget>
    T *Open(int Kind, const QString &Schema, const QString &Name, TOpenMode Mode = omDefine, quint32 OID = 0,
            const QString &Table = QString()) const
    {
        return qobject_cast<T *>(Form->OpenObject(Kind, Schema, Name, Mode, false, 0, OID, Table));
    }

    // The connection window's list for the tree node Schema (all its kinds) or Schema and Kind,
    // filled as the user's click on the node fills it; false when the tree has no such node.
    bool ShowList(const QString &Schema, const QString &Kind = QString()) const
    {
        QTreeWidgetItem *node = KvChildNode(Form->lstTree->topLevelItem(0), Schema);
        if (node && !Kind.isEmpty())
            node = KvChildNode(node, Kind);
        if (!node)
            return false;
        return KvShowTreeNode(Form, node);
    }
    // Every row of each schema's list, as Ctrl+A selects them, then the schema itself: what the
    // list hands the object commands. Empty when a schema's node is missing.
    QList<TkvObjectRef> ListObjects(const QStringList &Schemas) const
    {
        QList<TkvObjectRef> objects;
        for (const QString &schema : Schemas) {
            if (!ShowList(schema))
                return {};
            for (int i = 0; i < Form->lstObject->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *row = Form->lstObject->topLevelItem(i);
                objects << TkvObjectRef{row->data(0, Qt::UserRole).toInt(), TfrmObject::SubItem(row, 0), row->text(0), TfrmObject::SubItem(row, 11),
                                        TfrmObject::SubItem(row, 12), TfrmObject::SubItem(row, 8).toUInt()};
            }
            objects << TkvObjectRef{otSchema, QString(), schema, QString(), QString(), 0};
        }
        return objects;
    }
    // Selects the rows of the list with these captions (and no other); false when one is missing.
    bool SelectRows(const QStringList &Captions) const
    {
        Form->lstObject->clearSelection();
        for (const QString &c : Captions) {
            QTreeWidgetItem *r = KvListRow(Form->lstObject, c);
            if (!r)
                return false;
            r->setSelected(true);
        }
        return true;
    }

    // The child windows of class T in the work area, oldest first.
    template <class T>
    QList<T *> Windows() const
    {
        QList<T *> list;
        for (QMdiSubWindow *s : Main->mdiArea->subWindowList(QMdiArea::CreationOrder))
            if (auto *w = qobject_cast<T *>(s->widget()))
                list << w;
        return list;
    }
    template <class T>
    int Count() const
    {
        return int(Windows<T>().size());
    }
    // The frames of the work area (a frame whose window closed alone stays listed).
    int Frames() const { return Main ? int(Main->mdiArea->subWindowList().size()) : 0; }

    // Makes W the active child of the active main window; true when the main menu bar then holds
    // Menu (W's own menu) and W has no menu bar of its own.
    bool MenuMergedWhenActive(QWidget *W, QMenu *Menu) const
    {
        Main->activateWindow();
        if (!QTest::qWaitForWindowActive(Main.get()))
            return false;
        Main->mdiArea->setActiveSubWindow(Main->SubWindowOf(W));
        return QTest::qWaitFor([&] { return Main->MergedMenu() == Menu; }) &&
               Main->menuBar()->actions().contains(Menu->menuAction()) && !W->findChild<QMenuBar *>();
    }

    // Closes every child window without the unsaved-changes question; the main window stays.
    void CloseAll()
    {
        if (!Main)
            return;
        for (QMdiSubWindow *sw : Main->mdiArea->subWindowList())
            if (auto *f = qobject_cast<TkvForm *>(sw->widget()))
                f->SetModified(false);
        Main->mdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Form = nullptr;
    }
    // Closes every window but the main window, the connection window and Keep: the top-level ones
    // (dialogs, palettes, floating windows; a question they ask is answered いいえ) and the child
    // windows, without the unsaved-changes question.
    void CloseAllBut(const QList<QWidget *> &Keep)
    {
        KvDialogAnswers answers(IDNO);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Main.get() && !Keep.contains(w) && w->windowType() != Qt::Popup
                && w->windowType() != Qt::ToolTip)
                w->close();
        for (QWidget *w : Main->ChildWindows()) {
            if (w == Form || Keep.contains(w))
                continue;
            if (auto *f = qobject_cast<TkvForm *>(w))
                f->SetModified(false);
            if (QMdiSubWindow *s = Main->SubWindowOf(w))
                s->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // CloseAll, and the main window goes too.
    void Stop()
    {
        CloseAll();
        Main.reset();
    }
};
