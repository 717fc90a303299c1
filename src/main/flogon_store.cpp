/*
 * Reads and writes logon values and saved connections through the shared SettingsRegistry. Each
 * entry is a subkey of "DATABASE", and the value "Sort" beside them lists the subkey names in
 * display order. The functions open a key, work on it and close it again before another is opened,
 * and without a registry they do nothing or return empty results. "Sort" and the subkeys may drift
 * apart: LoadSavedConnections reconciles them on reading, and ImportConnections takes both into
 * account when it picks names. Entries of older products come from separate TkvRegistry objects
 * and enter the list through ImportConnections.
 */
#include "flogon_store.h"

#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_password.h"

#include <memory>

namespace {

const QString kDatabaseKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\DATABASE");

// Product key words of this and the earlier versions, in the order they are searched.
const QStringList kProductWords = {QStringLiteral("KVP"), QStringLiteral("KVPR"), QStringLiteral("KVP2"),
                                   QStringLiteral("KVP2R")};

bool containsNoCase(const QStringList &list, const QString &s)
{
    return list.contains(s, Qt::CaseInsensitive);
}

// Builds an entry from the key that is open in reg; the caller opens and closes it. The name is
// just carried along as KeyName.
TkvSavedConnection readEntry(TkvRegistry &reg, const QString &name, bool scrambledOnly)
{
    TkvSavedConnection e;
    e.UserID = reg.GetString(QStringLiteral("UserID"), QString());
    e.Host = reg.GetString(QStringLiteral("Host"), QString());
    e.Database = reg.GetString(QStringLiteral("DataBase"), QString());
    e.Schema = reg.GetString(QStringLiteral("Schema"), QString());
    e.Port = reg.GetString(QStringLiteral("Port"), QString());
    // For older products the password is unscrambled from the value itself; this version's entries
    // go through ReadSavedPassword instead.
    e.Password = scrambledOnly ? UnscrambleText(reg.GetString(QStringLiteral("Password"), QString()))
                               : ReadSavedPassword(reg, QStringLiteral("Password"), true);
    e.KeyName = name;
    return e;
}

} // namespace

TkvLogonValues LoadLastUsedLogon()
{
    TkvLogonValues v;
    // KeyExists comes first, and the key is opened without creating it, so reading leaves the
    // store unchanged.
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kDatabaseKey) || !SettingsRegistry->OpenKey(kDatabaseKey, false))
        return v;
    v.UserID = SettingsRegistry->GetString(QStringLiteral("UserID"), QString());
    v.Database = SettingsRegistry->GetString(QStringLiteral("Database"), QString());
    v.Host = SettingsRegistry->GetString(QStringLiteral("Host"), QString());
    v.Port = SettingsRegistry->GetString(QStringLiteral("Port"), QString());
    v.Schema = SettingsRegistry->GetString(QStringLiteral("Schema"), QString());
    SettingsRegistry->CloseKey();
    return v;
}

void SaveLastUsedLogon(const TkvLogonValues &v)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kDatabaseKey, true))
        return;
    SettingsRegistry->WriteString(QStringLiteral("UserID"), v.UserID);
    SettingsRegistry->WriteString(QStringLiteral("Database"), v.Database);
    SettingsRegistry->WriteString(QStringLiteral("Host"), v.Host);
    SettingsRegistry->WriteString(QStringLiteral("Port"), v.Port);
    SettingsRegistry->WriteString(QStringLiteral("Schema"), v.Schema);
    SettingsRegistry->CloseKey();
}

QStringList SavedConnectionNames()
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kDatabaseKey) || !SettingsRegistry->OpenKey(kDatabaseKey, false))
        return {};
    const QStringList names = SettingsRegistry->GetKeyNames();
    SettingsRegistry->CloseKey();
    return names;
}

// Merges "Sort" with the subkeys that really exist. With subkeys DB000, DB001, DB002 and "Sort"
// holding db002 and DB009, DB009 is dropped, db002 becomes DB002 and the rest follow: DB002,
// DB000, DB001.
QList<TkvSavedConnection> LoadSavedConnections()
{
    QList<TkvSavedConnection> out;
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(kDatabaseKey) || !SettingsRegistry->OpenKey(kDatabaseKey, false))
        return out;
    QStringList names = SettingsRegistry->GetKeyNames();
    // Without a "Sort" value the default is the list of subkeys itself, so the store's own order
    // applies.
    QStringList order = SettingsRegistry->GetString(QStringLiteral("Sort"), names.join(QStringLiteral("\r\n")))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The parent key is closed here because the loop below opens each entry's subkey on the same
    // registry object.
    SettingsRegistry->CloseKey();
    // Runs backwards so that removeAt does not shift names still to be visited.
    for (int i = order.size() - 1; i >= 0; --i) {
        int at = -1;
        for (int k = 0; k < names.size() && at < 0; ++k)
            if (names[k].compare(order[i], Qt::CaseInsensitive) == 0)
                at = k;
        if (at < 0) {
            order.removeAt(i);
        } else {
            order[i] = names[at]; // the entry's own spelling
            // A matched name leaves the pool, so a name listed twice in "Sort" yields one entry,
            // at the place of its last mention. What remains in the pool is missing from "Sort"
            // and is appended below.
            names.removeAt(at);
        }
    }
    order += names;
    for (const QString &name : order) {
        if (!SettingsRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + name, false))
            continue;
        out << readEntry(*SettingsRegistry, name, false);
        SettingsRegistry->CloseKey();
    }
    return out;
}

int FindSavedConnection(const QList<TkvSavedConnection> &List, const QString &UserID, const QString &Database,
                        const QString &Schema, const QString &Host, const QString &Port)
{
    int found = -1;
    // The loop does not stop at a hit, which is how the last of several matching entries wins.
    for (int i = 0; i < List.size(); ++i) {
        const auto &e = List[i];
        if (e.UserID == UserID && e.Database == Database && e.Schema == Schema
            && e.Host.compare(Host, Qt::CaseInsensitive) == 0 && e.Port.compare(Port, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

// Gaps are filled first: with DB000, db001 and DB003 taken the result is DB002. Three digits are a
// minimum width, so 1000 gives DB1000.
QString NextSavedConnectionName(const QStringList &Names)
{
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("DB%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!containsNoCase(Names, name))
            return name;
    }
}

void SaveConnectionOrder(const QStringList &Names)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kDatabaseKey, true))
        return;
    QString sort;
    // Each name is followed by a line break, the last one too; the readers skip the empty part
    // this leaves when they split.
    for (const QString &n : Names)
        sort += n + QStringLiteral("\r\n");
    SettingsRegistry->WriteString(QStringLiteral("Sort"), sort);
    SettingsRegistry->CloseKey();
}

// Does not touch "Sort". A caller that wants the entry anywhere but at the end has to write the
// order as well.
void WriteSavedConnection(const TkvSavedConnection &e)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + e.KeyName, true))
        return;
    SettingsRegistry->WriteString(QStringLiteral("UserID"), e.UserID);
    SettingsRegistry->WriteString(QStringLiteral("Database"), e.Database);
    WriteSavedPassword(*SettingsRegistry, QStringLiteral("Password"), e.Password);
    SettingsRegistry->WriteString(QStringLiteral("Host"), e.Host);
    SettingsRegistry->WriteString(QStringLiteral("Port"), e.Port);
    SettingsRegistry->WriteString(QStringLiteral("Schema"), e.Schema);
    SettingsRegistry->CloseKey();
}

// Leaves the other values of the entry as they are. The key is opened with creation allowed, so
// KeyName should be that of an existing entry.
void WriteSavedConnectionPassword(const QString &KeyName, const QString &Password)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + KeyName, true))
        return;
    WriteSavedPassword(*SettingsRegistry, QStringLiteral("Password"), Password);
    SettingsRegistry->CloseKey();
}

// Leaves the name in "Sort", where LoadSavedConnections ignores it because the subkey is gone. An
// empty name is refused, since the path built from it would not point to an entry.
void DeleteSavedConnection(const QString &KeyName)
{
    if (!SettingsRegistry || KeyName.isEmpty())
        return;
    // The secret goes with the entry, so a later entry of the same name never inherits it.
    if (SettingsRegistry->OpenKey(kDatabaseKey + QLatin1Char('\\') + KeyName, false)) {
        // Needs the entry's own key open, so it has to come before the subkey is deleted from its
        // parent.
        WriteSavedPassword(*SettingsRegistry, QStringLiteral("Password"), QString());
        SettingsRegistry->CloseKey();
    }
    if (SettingsRegistry->OpenKey(kDatabaseKey, false)) {
        SettingsRegistry->DeleteKey(KeyName);
        SettingsRegistry->CloseKey();
    }
}

// Strips the letters and reads what is left: "KVP2R" becomes "2" and gives 2, "KVPR" becomes empty
// and gives 1. A rest that is no number gives 0.
int ProductVersion(const QString &Word)
{
    QString rest = Word.toUpper();
    rest.remove(QStringLiteral("KVP"));
    rest.remove(QLatin1Char('R'));
    return rest.isEmpty() ? 1 : rest.toInt();
}

QList<TkvSavedConnection> LoadForeignConnections()
{
    QList<TkvSavedConnection> out;
    for (const QString &word : kProductWords) {
        // Leaves out newer versions and this product's own word, so its entries are not offered
        // for import into themselves.
        if (ProductVersion(word) > 2 || word.compare(QStringLiteral("KVP2R"), Qt::CaseInsensitive) == 0)
            continue;
        TkvRegistry reg(QStringLiteral("Marlowen"), word);
        // The older product's own file: its "DATABASE" key sits at the root.
        const QString root = QStringLiteral("DATABASE");
        if (!reg.KeyExists(root) || !reg.OpenKey(root, false))
            continue;
        const QStringList names = reg.GetKeyNames();
        reg.CloseKey();
        for (const QString &name : names) {
            if (!reg.OpenKey(root + QLatin1Char('\\') + name, false))
                continue;
            TkvSavedConnection e = readEntry(reg, name, true);
            // Replaces the subkey name with the product word. The old name has no further use, as
            // ImportConnections assigns a new one.
            e.KeyName = word;
            out << e;
            reg.CloseKey();
        }
    }
    return out;
}

// Existing is both input and output: each imported entry is added to it, so two equal entries in
// Selected are imported once.
int ImportConnections(const QList<TkvSavedConnection> &Selected, QList<TkvSavedConnection> &Existing)
{
    QStringList order;
    if (SettingsRegistry && SettingsRegistry->KeyExists(kDatabaseKey) && SettingsRegistry->OpenKey(kDatabaseKey, false)) {
        // Names in "Sort" whose subkey is gone stay in the list, so they are not given out again
        // here.
        order = SettingsRegistry->GetString(QStringLiteral("Sort"), QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        SettingsRegistry->CloseKey();
    }
    // Names of entries that exist but are missing from "Sort" are taken too, so an import never
    // overwrites a saved connection.
    for (const QString &n : SavedConnectionNames())
        if (!containsNoCase(order, n))
            order << n;
    int imported = 0;
    for (const TkvSavedConnection &s : Selected) {
        bool duplicate = false;
        // The password is not compared: an entry that differs in nothing else is skipped and the
        // existing one keeps its password.
        for (const TkvSavedConnection &e : Existing)
            if (e.UserID == s.UserID && e.Host == s.Host && e.Database == s.Database && e.Schema == s.Schema && e.Port == s.Port)
                duplicate = true;
        if (duplicate)
            continue;
        TkvSavedConnection n = s;
        // The name is added to order right after it is used, which keeps the next one different:
        // with DB000 and DB001 taken, two imports become DB002 and DB003.
        n.KeyName = NextSavedConnectionName(order);
        WriteSavedConnection(n);
        order << n.KeyName;
        Existing << n;
        ++imported;
    }
    SaveConnectionOrder(order);
    return imported;
}
