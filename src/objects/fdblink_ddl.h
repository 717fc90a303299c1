// The database-link window's and list's statements over plain values, usable without a display
// (Advanced Server): CREATE [PUBLIC] DATABASE LINK, DROP, the connection test, the catalogue
// queries, the connection-text templates, and the masking of a link password wherever a
// statement is shown, logged or saved.
#pragma once

#include <QString>
#include <QStringList>

// The kind of a link, numbered as the catalogue's lnktype.
enum TDbLinkKind { ptOci = 0, ptLibpq = 1 };

// One link as the window shows it.
struct TkvDBLinkDef {
    bool Public = false;
    QString Name;
    TDbLinkKind Kind = ptOci;
    QString User;     // the remote user; blank: no CONNECT TO clause
    QString Password; // as typed, never trimmed
    QString Using;    // the connection text; blank: no USING clause
    // The names the window read from the catalogue and shows unchanged: each is named so that the
    // server reads back exactly that name. A name typed or changed is quoted as typed (QuoteIdent).
    bool NameRead = false, UserRead = false;
};

// The connection-text template of a kind ("//ホスト名:ポート/データベース名" for OCI,
// "host=ホスト名 port=ポート dbname=データベース名" for libpq).
QString DBLinkTemplate(TDbLinkKind Kind);
// The connection text after the kind buttons chose Kind for a new link: the kind's template
// when Current is empty or still the other kind's template, else Current as typed.
QString DBLinkUsingForKind(const QString &Current, TDbLinkKind Kind);

// The statement that makes the link, with the password as Def holds it: the CREATE line,
// "CONNECT TO user" and "IDENTIFIED BY 'password'" when the user is not blank, "USING OCI" or
// "USING LIBPQ" directly followed by the quoted connection text when that is not blank, ";".
QStringList DBLinkCreateStatement(const TkvDBLinkDef &Def);
// "DROP PUBLIC DATABASE LINK name" or "DROP DATABASE LINK name" of the catalogue's link.
QString DBLinkDropStatement(const QString &Name, bool Public);
// The connection test through the catalogue's link: dual of an OCI link, the empty pg_tables of a
// libpq one.
QString DBLinkTestSQL(const QString &Name, TDbLinkKind Kind);

// The stored link by owner (:OWNER), name (:NAME) and public state (:PUBLIC).
QString DBLinkDefinitionSQL();
// Owner, name, public state and kind of the link with the object id :OID.
QString DBLinkByOidSQL();
// Owner, name, public state and kind of the links of the owner :OWNER named :NAME, the private
// one first.
QString DBLinkByOwnerSQL();
// Every link of the kind, public and private, whoever owns it: name, owner, public, user,
// connection text, object id and kind.
QString DBLinkListSQL(TDbLinkKind Kind);

// What a password reads as wherever a statement is shown, logged or saved.
QString KvLinkPasswordMask();
// The text with the password of every IDENTIFIED BY clause (a string constant with all its
// pieces, a quoted name or a word, on the same line or the next) replaced by the mask.
QString KvMaskLinkPassword(const QString &Text);
// The passwords of the IDENTIFIED BY clauses of Text, unquoted; Complete receives false when a
// clause has no password after it.
QStringList KvLinkPasswords(const QString &Text, bool *Complete = nullptr);
