// The privilege frame "権限" of the definition windows (tables, views, materialized views,
// sequences, routines, aggregates, types and domains): the roles against the privileges of the
// object's kind, read from the object's access-control list, a two-box check list (privilege and
// grant option) for the selected roles, and the GRANT and REVOKE statements of the changes, which
// the owner window puts into its compile script.
//
// The ACL reading and the statement writers are free functions over small values, usable
// without a display.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QRadioButton;
class QLabel;
class TkvCheckListBox;
class TkvForm;
class TkvListView;
class TfrmObject;

// The privileges of one object kind: the keyword of the statements ("TABLE ", "FUNCTION ", ...),
// the catalogue letters in column order, the privilege names and the check-list items.
struct TkvGrantKind {
    QString Word;
    QString Letters;
    QStringList Names;
    QStringList Items;
    bool IsEmpty() const { return Letters.isEmpty(); }
};
// Empty for a code that has no privileges here.
TkvGrantKind KvGrantKind(int ObjType);

// One entry of an access-control list: "grantee=privileges/grantor". An empty grantee is the
// pseudo-role public; Privileges holds the letters with "*" after a letter granted with grant
// option. Role names come back unquoted.
struct TkvAclEntry {
    QString Grantee;
    QString Privileges;
    QString Grantor;
    bool operator==(const TkvAclEntry &o) const
    {
        return Grantee == o.Grantee && Privileges == o.Privileges && Grantor == o.Grantor;
    }
};
// Reads an aclitem text as the server writes it (names in double quotes where they need them,
// inner quotes doubled). False for a text that is not one ACL entry.
bool KvParseAclItem(const QString &Item, TkvAclEntry &Entry);

// The mark of one privilege of one role: "" none, "*" granted, "G" granted with grant option.
QString KvAclMark(const QString &Privileges, QChar Letter);

// One role of the frame: its name, the marks shown and the marks as loaded.
struct TkvGrantRow {
    QString Role;
    QStringList Marks;
    QStringList Saved;
    bool Held = false; // holds some privilege as loaded
};

// The object as the statements name it: the kind's keyword and the quoted schema "." name, with
// "(" argument types ")" for procedures, functions and aggregates.
QString KvGrantObjectText(int ObjType, const QString &Schema, const QString &Name, const QString &ArgTypes);

// The GRANT and REVOKE lines (each statement followed by a ";" line) that give the one object
// Schema.Name of kind Kind ("SEQUENCE", "MATERIALIZED VIEW" ...) back its access list as the
// catalogue holds it, for a window that makes the object again: every name with its schema,
// whatever the script options say, since the statements run in the user's session.
class TfrmObject;
QStringList KvObjectGrantLines(TfrmObject *Owner, const QString &Schema, const QString &Name, const QString &Kind);

// Fills the rows' marks from the ACL entries (a role missing from Rows is ignored). A null ACL
// (the object has its default privileges) gives the owner every privilege, and public too for
// routines and types.
void KvApplyAcl(QList<TkvGrantRow> &Rows, const QString &Letters, int ObjType, const QString &Owner,
                bool AclIsNull, const QList<TkvAclEntry> &Acl);

// The grant options whose withdrawal would also take privileges the role granted on to others:
// "role<TAB>privilege" for every row and privilege that loses its "G" while the ACL holds an
// entry granted by that role with that letter.
QStringList KvGrantDependents(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QList<TkvAclEntry> &Acl);

// The statements of the rows' changes, each followed by a line ";". A withdrawn grant option is
// "REVOKE GRANT OPTION FOR"; with Cascade the revokes of KvGrantDependents' pairs end in
// " CASCADE".
QStringList KvGrantSource(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QString &ObjectText,
                          const QStringList &Dependents = {}, bool Cascade = false);
// A statement for every row and privilege as shown (a type made again): GRANT with grant option,
// plain GRANT, or REVOKE.
QStringList KvGrantSourceReregist(const QList<TkvGrantRow> &Rows, const TkvGrantKind &Kind, const QString &ObjectText);

class TfraGrant : public QWidget {
    Q_OBJECT
public:
    // Owner: the definition window the frame belongs to (its connection window runs the queries).
    explicit TfraGrant(TkvForm *Owner, QWidget *Parent = nullptr);

    QRadioButton *rdoShowMode0 = nullptr; // "権限付与済みのユーザーのみ表示"
    QRadioButton *rdoShowMode1 = nullptr; // "全てのユーザーを表示"
    TkvCheckListBox *chkGrant = nullptr;
    QLabel *lblComment = nullptr;
    TkvListView *lstGrant = nullptr;

    // 0 only the roles holding a privilege, 1 every role.
    int ShowMode() const;
    void SetShowMode(int Mode);

    // Loads the page: the roles, the object's ACL and the marks. Oid and ArgTypes are those of a
    // routine (the argument types are read from the server when empty); DataType the kind letter
    // of a type. Catalogue errors propagate.
    void ShowData(const QString &Schema, const QString &ObjName, quint32 Oid = 0, const QString &ArgTypes = {},
                  const QString &DataType = {});
    bool Loaded() const { return FLoaded; }
    // Whether some mark differs from its loaded state.
    bool IsChanged() const;

    // Appends the statements of the changes. When a grant option to be withdrawn was passed on
    // by its holder, asks whether those privileges may go too (REVOKE ... CASCADE); false when
    // the user declines: nothing is appended then, and nothing should run.
    bool GetSource(QStringList &S);
    // Appends a statement for every shown row and privilege (a type made again).
    void GetSourceReregist(QStringList &S) const;

    const QList<TkvGrantRow> &Rows() const { return FRows; }
    const TkvGrantKind &Kind() const { return FKind; }
    const QList<TkvAclEntry> &Acl() const { return FAcl; }
    QString ObjectText() const { return FObjectText; }

    // The check-list handlers (what a click on a box does after the box changed).
    void chkGrantClick();
    void rdoShowModeClick();

Q_SIGNALS:
    // A mark was changed by the user.
    void Changed();

private:
    void lstGrantSelectItem();
    void FillList();
    void ShowRow(int Index);
    TfrmObject *Connection() const;

    TkvForm *FOwner = nullptr;
    int FObjType = 0;
    QString FSchema, FObjName, FObjectText;
    quint32 L_intOID = 0;
    QString L_strTypLst, L_strDataType;
    TkvGrantKind FKind;
    QList<TkvGrantRow> FRows;
    QList<int> FImages;
    QList<TkvAclEntry> FAcl;
    bool FLoaded = false;
    bool FFilling = false;
};
