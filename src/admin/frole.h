// The role window "ROLE - name @ database/server:port" (group roles, which cannot log in) and the
// user window "USER - ..." (login roles): the role's attributes, a login user's password (typed
// twice), account validity and connection limit; its memberships in group roles with the admin
// option, its CREATE and USAGE privileges on schemas with the grant option, and the privileges it
// holds on objects, which are revoked at once. Changes are compiled as ALTER statements, a new
// role as CREATE, and the source page re-creates the role (DROP and the edited text) without
// losing what the DROP takes unless the user agrees.
//
// Passwords never travel as clear text: the client library encrypts them with the server's
// password_encryption before any statement is built, so the preview, the execution log, the
// source backups and the server's statement log only ever see the verifier.
//
// The DDL builders are free functions over TkvRoleDef (frole_ddl.h), usable without a display.
#pragma once

#include "fdefine.h"
#include "frole_ddl.h"
#include "kvcommands.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QTimeEdit;
class TkvCheckBox;
class TkvCheckListBox;
class TkvConnection;
class TkvNumEdit;
class TkvStrEdit;

// Registers the user window (codes 2 and 3) and the role window (68): open, new, script output.
void KvRegisterRoleWindows();

// Encrypts Password for the role User as the server stores it (its password_encryption:
// scram-sha-256 or md5). Raises EkvDBError when the client library refuses.
QString KvEncryptRolePassword(TkvConnection *Connection, const QString &User, const QString &Password);

// What the role and user windows share; IsUser tells them apart.
class TfrmRoleBase : public TkvDefineForm {
    Q_OBJECT
public:
    ~TfrmRoleBase() override;
    bool IsUser() const { return FIsUser; }

    // Definition page.
    QWidget *tabDefine = nullptr;
    QWidget *pnlUser = nullptr;
    QGroupBox *grpPrivilege = nullptr, *grpPpasPrivilege = nullptr;
    TkvCheckBox *chkSuperUser = nullptr, *chkCreateDB = nullptr, *chkCreateRole = nullptr, *chkSucParRole = nullptr,
                *chkReplication = nullptr, *chkCatupdate = nullptr;
    TkvCheckBox *chkCreateDbLink = nullptr, *chkCreatePublicDbLink = nullptr, *chkDeletePublicDbLink = nullptr;
    // User window only (null in the role window).
    QWidget *pnlLeft = nullptr;
    QLabel *lblPassword1 = nullptr, *lblPassword2 = nullptr, *lblLapse = nullptr, *lbltxtConRest = nullptr;
    TkvStrEdit *txtPassword1 = nullptr, *txtPassword2 = nullptr;
    TkvCheckBox *chkPass = nullptr;
    QDateEdit *dtpLapseDate = nullptr;
    QTimeEdit *dtpLapseTime = nullptr;
    TkvNumEdit *txtConRest = nullptr;
    // The three lists.
    QWidget *pnlRoleBack = nullptr, *pnlSchemaBack = nullptr, *pnlObjBack = nullptr;
    TkvCheckListBox *chkRole = nullptr, *chkSchema = nullptr;
    QListWidget *lstObj = nullptr;
    QMenu *popObj = nullptr;
    QAction *popRevoke = nullptr; // "取消(&R)"

    // The window's controls as a definition; the password is encrypted (never kept as typed)
    // only when WithPassword is set and a new one was typed.
    TkvRoleDef Definition(bool WithPassword);
    // The attributes as loaded.
    TkvRoleAttrs SavedAttrs() const { return FSaved; }
    TkvRoleServer Server() const;
    // The schema of a schema list item.
    QString SchemaOfItem(int Index) const { return FSchemaNames.value(Index); }
    // Revokes the selected object privileges (the question with "CASCADE オプション" first): all
    // in one transaction, so they succeed or fail together. True when they were revoked.
    bool RevokeSelected();
    // The double clicks of the lists: the role window of a group role, the schema window.
    void OpenRoleOfItem(int Index);
    void OpenSchemaOfItem(int Index);
    // The logged-on user's rights, as last read.
    bool LoginSuperUser() const { return G_SuperUser; }
    bool LoginCreateRole() const { return G_CreateRole; }

protected:
    TfrmRoleBase(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode, bool IsUser);
    static QString RoleCaption(TfrmObject *Owner, bool IsUser, const QString &Name);

    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    QStringList GetDropScript(bool Cascade) override;
    // The object lists do not show roles and users: they are not told of its changes.
    bool TellsListsAfterCompile() const override { return false; }
    bool TellsListsAfterDelete() const override { return false; }
    TkvCompileTarget CompileTarget() const override;
    bool AfterCompile(bool WasNew) override;
    bool CanCompile() const override { return true; }
    void ChangedIsNew() override;
    void UpdateCommands() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildControls();
    void FillLists();
    void LoadMemberships();
    void LoadSchemaPrivileges();
    void LoadObjectPrivileges();
    bool LoadLoginUserRights();
    void SaveControls();
    void Changed();
    void PaintLists();
    void chkSuperUserClick();
    void chkPassClick();
    // A password edit changed by the user: the placeholder's blanks are no part of what was typed.
    void passwordEdited(TkvStrEdit *Edit);
    // The source page's script: the role dropped and made again from the edited text, with what
    // the drop takes carried over (or the user told what is lost). False stops the compile.
    bool SourceRecreateScript(QStringList &Script);
    // Runs DROP of the role and undoes it: empty when the server would let it go, else its reason.
    QString TrialDrop();
    QString PasswordAlgorithm();
    QList<QStringList> Rows(const QString &SQL, const QStringList &Values = {});

    bool FIsUser = false;
    bool FListsFilled = false;
    bool FLoading = false;
    TkvRoleAttrs FSaved;
    QStringList FSchemaNames; // per schema list item
    QList<bool> blAryRoleR, blArySchemaR; // the options as loaded
    QList<bool> FSavedRoleL, FSavedSchemaL; // the left boxes as loaded
    bool G_SuperUser = false, G_CreateRole = false, G_Catupdate = false;
    int FDBVer = 0, FServerVersion = 0;
    bool FPostgresPlus = false;
    bool FNoValidity = false; // the role's validity is NULL in the catalogue
    // What no box of the window shows, as loaded: written back by CREATE so that a re-create
    // keeps it (a group role's validity and connection limit, and bypassing row level security).
    bool FBypassRls = false, FHasExpiry = false;
    QString FValidUntil, FConnLimit;
    QString FRecreatedName;   // the role the last source compile made
};

class TfrmRole : public TfrmRoleBase {
    Q_OBJECT
public:
    static TfrmRole *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmRole(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
};

class TfrmUser : public TfrmRoleBase {
    Q_OBJECT
public:
    static TfrmUser *Open(TfrmObject *Owner, const TkvObjectRequest &Request);
    TfrmUser(TfrmObject *AOwner, const TkvObjectRequest &Request, TSourceMode Mode = smShow);
};
