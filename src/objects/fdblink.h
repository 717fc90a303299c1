// The database-link window "DATABASE LINK - owner.name @ ..." (Advanced Server): a private or
// public link of the OCI or libpq kind with its remote user, password and connection text,
// made with CREATE [PUBLIC] DATABASE LINK and compiled again by dropping and re-creating it in
// one transaction; tests the stored link. The password is never read back from the server and
// never shown: the source page, the preview, the execution log and the source backups carry it
// masked, only the statement sent carries it as typed.
#pragma once

#include "fdblink_ddl.h"
#include "fdefine.h"

class QAction;
class QLabel;
class TkvCheckBox;
class TkvComboBox;
class TkvRadioButton;
class TkvStrEdit;

// Registers the window for the database-link type code (open and script output).
void KvRegisterDBLinkWindow();

// One link as its openers name it: the owner, the name, the public state (which, with the owner
// and the name, tells the stored link) and the kind a new link starts with.
struct TkvDBLinkRequest {
    QString Owner;
    QString Name;
    TDbLinkKind Kind = ptOci;
    bool Public = false;
    TOpenMode OpenMode = omDefine;
};

class TfrmDBLink : public TkvDefineForm {
    Q_OBJECT
public:
    static TfrmDBLink *Open(TfrmObject *Owner, const TkvDBLinkRequest &Request);
    // The stored link's CREATE script (password masked); raises EkvDBError when it is gone.
    static QStringList GetScript(TfrmObject *Owner, const TkvDBLinkRequest &Request);
    TfrmDBLink(TfrmObject *AOwner, const TkvDBLinkRequest &Request, TSourceMode Mode);
    ~TfrmDBLink() override;

    QAction *actOpen = nullptr; // "接続(&O)": the connection test
    TkvComboBox *cmbOwner = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *pnlDefine = nullptr;
    TkvCheckBox *chkPublic = nullptr;
    TkvRadioButton *rdoOci = nullptr, *rdoLibpq = nullptr;
    TkvStrEdit *txtUser = nullptr, *txtPassword = nullptr, *txtUsing = nullptr;

    bool CanCompile() const override { return true; }
    // The link as the controls hold it (the password as typed).
    TkvDBLinkDef Definition() const;
    // Whether the link as stored is public.
    bool StoredPublic() const { return L_bPublic; }
    // How the preview and the log show a statement of this window: passwords masked.
    QString ShownText(const QString &Text) const;

    void actOpenExecute();
    void rdoKindClick(TDbLinkKind Kind);

protected:
    bool LoadDefinition() override;
    QStringList GetSourceCreate() override;
    bool CheckInput() override;
    bool GetCompileScript(QStringList &Script, TkvCompileTarget &Target) override;
    bool AfterCompile(bool WasNew) override;
    QStringList GetDropScript(bool Cascade) override;
    // The object lists do not show database links: they are not told of their changes.
    bool TellsListsAfterCompile() const override { return false; }
    bool TellsListsAfterDelete() const override { return false; }
    TkvCompileTarget CompileTarget() const override;
    void UpdateCommands() override;
    void ChangedIsNew() override;

private:
    void BuildControls();
    void Changed();

    bool L_bPublic = false;
    TDbLinkKind L_bDbLinkKind = ptOci;
    bool FLoading = false;
};
