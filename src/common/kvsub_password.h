// Saved passwords.
//
// New passwords are kept in the desktop's secret store (libsecret, KWallet or the Windows
// credential store, through QtKeychain), under the service "KVP2R" and a key the caller names;
// the settings file never holds them. Settings written by older versions may still hold a
// password scrambled by ScrambleText (or, for one kept value, as typed): such a password is read
// from the settings and moved into the secret store the next time it is saved.
// When no secret store answers, a password is not saved, and the user is told so once per run.
#pragma once

#include <QString>

class TkvRegistry;

// The reversible scrambling of older settings. Kept to read old values (and to write them for
// tests of the migration); new passwords never go through it.
QString ScrambleText(const QString &Plain);
QString UnscrambleText(const QString &Stored);

enum TkvSecretStatus {
    ssOk,       // done (for a read: Password holds the secret)
    ssNotFound, // no secret under that key
    ssNoStore,  // no secret store answered
    ssError     // the store refused (access denied, ...)
};

TkvSecretStatus KvReadSecret(const QString &Key, QString &Password);
TkvSecretStatus KvWriteSecret(const QString &Key, const QString &Password);
TkvSecretStatus KvDeleteSecret(const QString &Key);
// Whether a secret store answered so far in this run (a store that failed once is not asked again).
bool KvSecretStoreAvailable();
// For tests: act as if no secret store answered (true), or ask the store again (false).
void KvSetSecretStoreDisabled(bool Disabled);

// A saved password of the key open on Reg, under the value name ValueName. The secret store is
// asked under the key "<open key path>/<ValueName>" ("DATABASE/DB001/Password"); when the settings
// still hold an old value of that name, it wins: UnscrambleText of it, or the text itself when
// Scrambled is false.
QString ReadSavedPassword(const TkvRegistry &Reg, const QString &ValueName, bool Scrambled);
// Saves a password of the key open on Reg: into the secret store, then removes any old value of
// that name from the settings. An empty password deletes the secret and the old value. When no
// secret store answers, nothing is saved and the old value is left as it is; the user is told
// once per run. Returns whether the password is now stored (true for an empty password).
bool WriteSavedPassword(TkvRegistry &Reg, const QString &ValueName, const QString &Password);

// The message shown once when no secret store answers.
extern const char *const KV_MSG_NO_SECRET_STORE;
