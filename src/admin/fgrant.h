// The object privileges window ("権限付与 - " + connection key), one per connection: the grantees
// (login roles, public, group roles) beside the nine privileges with a left box (held) and a right
// box (with grant option), each ticked, greyed or clear as the chosen grantee holds it on all, some
// or none of the objects selected in the connection window; below, every privilege held on those
// objects by anybody. Executing sets what the boxes say object by object (the statements of one
// object as one unit: a failing GRANT leaves the privilege as it was); the selected rows of the
// lower list are revoked together. The objects are taken again from the connection window's
// selection each time the window is activated.
//
// What is computed without a display (items, queries, box states, statements) is in fgrant_ddl.h.
#pragma once

#include "fgrant_ddl.h"
#include "kvforms.h"

#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidgetItem;
class TfrmObject;
class TkvCheckListBox;
class TkvListView;

class TfrmGrant : public TkvForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("権限付与"); }
    // Opens the window of the connection window's selection; an open window of the connection
    // comes to the front instead (and is returned).
    static TfrmGrant *ShowWindow(TfrmObject *AOwner);
    explicit TfrmGrant(TfrmObject *AOwner);

    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr;
    QWidget *pnlGrant = nullptr;
    QLabel *pnlTop = nullptr, *lblTopRight = nullptr, *pnlBottom = nullptr;
    TkvListView *lstUser = nullptr;
    TkvCheckListBox *chkGrant = nullptr;
    TkvListView *lstGrant = nullptr;
    QMenu *popObj = nullptr;
    QAction *popRevoke = nullptr; // "権限の取消(&R)"

    // The connection window; null once it is gone.
    TfrmObject *Owner() const;
    TkvGrantServer Server() const;
    // The objects, their access lists and the rows of the lower list as last read.
    const QList<TkvGrantObject> &Objects() const { return FObjects; }
    const QList<TkvGrantAcl> &Acls() const { return FAcls; }
    const QList<TkvGrantHeld> &Held() const { return FHeld; }
    // The statements the last execution or revoke sent to the server, in order (a failing one
    // last).
    QStringList SentStatements() const { return FSent; }

    // The grantee selected in the list (empty when none); selecting one shows its boxes.
    QString Grantee() const;
    bool SelectGrantee(const QString &Name);
    // The boxes as shown, and as they were when last computed.
    QList<TkvGrantBox> Boxes() const;
    QList<TkvGrantBox> SavedBoxes() const { return FSaved; }
    // Whether a box was clicked since the boxes were last computed. It takes no part in closing
    // the window: nothing is asked, nothing is granted on the way out.
    bool Changed() const { return FChanged; }

    // The grantees: the login roles and public, then the group roles.
    void LoadGrantees();
    // The objects selected in the connection window, in list order.
    void LoadSelectedObjects();
    // Reads the privileges of every object into the lower list and computes the boxes. A read
    // that fails stops with the reason shown (false); the boxes then stay disabled.
    bool LoadGrants();
    // The boxes of the selected grantee over the objects last read.
    void ShowBoxes();
    // 実行: after the question, sets what the changed boxes say, object by object, and says what
    // came of it.
    void Compile(QObject *Sender) override;
    // 権限の取消: revokes the selected rows of the lower list, all together.
    void RevokeSelected();

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void ActiveChildChanged(bool Active) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    // Reads every object's access list; false (the reason shown) when one cannot be read.
    bool ReadAcls(QList<TkvGrantAcl> &Acls);
    void Reread();
    // After a click on a box: a box greyed that was not shown greyed is ticked instead.
    void chkGrantClick();
    void lstUserChange();
    void lstUserDblClick(QTreeWidgetItem *Item);
    void FillGrantList();

    QPointer<TfrmObject> FOwner;
    QList<TkvGrantObject> FObjects;
    QList<TkvGrantAcl> FAcls;
    QList<TkvGrantHeld> FHeld;
    QList<TkvGrantBox> FSaved;
    QStringList FSent;
    bool FRead = false;  // the access lists of the current objects were read
    bool FShownOnce = false;
    bool FLoading = false;
    bool FChanged = false;
};

// Registers the window under the connection window's "権限(&G)" (actGrant).
void KvRegisterGrantWindow();
