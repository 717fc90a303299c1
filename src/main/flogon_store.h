// Saved connections in the settings store: the last-used logon values, the list of saved
// connections under "DATABASE" with its order "Sort", and those of the older product keys.
// Passwords of saved connections live in the desktop's secret store (kvsub_password.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TkvRegistry;

struct TkvSavedConnection {
    QString UserID, Host, Database, Schema, Port, Password;
    QString KeyName; // "DB000" ...; for an older product's entry, that product's key word
};

struct TkvLogonValues {
    QString UserID, Host, Database, Schema, Port;
};

// The last successful logon's values; empty when the key "DATABASE" does not exist.
TkvLogonValues LoadLastUsedLogon();
void SaveLastUsedLogon(const TkvLogonValues &Values);

// The saved connections in the order of "Sort": names in "Sort" without a subkey are dropped,
// subkeys missing from "Sort" follow at the end in the order the store lists them.
QList<TkvSavedConnection> LoadSavedConnections();
// The entry that matches user, database and schema exactly and host and port without regard to
// case; the last such entry wins. -1 when none matches.
int FindSavedConnection(const QList<TkvSavedConnection> &List, const QString &UserID, const QString &Database,
                        const QString &Schema, const QString &Host, const QString &Port);
// "DB" + the smallest number from 0 (at least three digits) not among Names (without regard to case).
QString NextSavedConnectionName(const QStringList &Names);
// Writes "Sort" := Names.
void SaveConnectionOrder(const QStringList &Names);
// Creates "DATABASE\<name>" with every value; the password goes to the secret store.
void WriteSavedConnection(const TkvSavedConnection &Entry);
// Replaces the saved password of one entry.
void WriteSavedConnectionPassword(const QString &KeyName, const QString &Password);
// Deletes an entry (and its saved password).
void DeleteSavedConnection(const QString &KeyName);
// The subkey names under "DATABASE".
QStringList SavedConnectionNames();

// Saved connections of the older products ("KVP", "KVPR", "KVP2"): each entry's KeyName is the
// product word it was found under. They are only read.
QList<TkvSavedConnection> LoadForeignConnections();
// The version number of a product key word: "KVP" and "KVPR" 1, "KVP2" and "KVP2R" 2.
int ProductVersion(const QString &Word);
// Copies entries into this version's list: an entry equal (user, host, database, schema and port,
// exactly) to one of Existing is skipped; the others get new "DB" names that never overwrite a
// saved connection, and "Sort" is extended. Returns the number imported.
int ImportConnections(const QList<TkvSavedConnection> &Selected, QList<TkvSavedConnection> &Existing);
