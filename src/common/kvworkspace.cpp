/*
 * Moves the favourites list between memory and the settings store. Loading turns each subkey into
 * one slot of WorkSpaceList, and saving drops the stored key and writes the list out afresh. An
 * entry is tied to its subkey by position alone, so list order is what survives a round trip. Both
 * directions share SettingsRegistry, which has one key open at a time, and both ask the same two
 * type predicates which extra value an entry carries.
 */
#include "kvworkspace.h"

#include "kvsub_globals.h"

#include <algorithm>

std::vector<TkvWorkSpace> WorkSpaceList;

namespace {
const QString kProductKey = QStringLiteral("\\Software\\Marlowen\\KVP2R");
const QString kWorkSpaceKey = QStringLiteral("\\Software\\Marlowen\\KVP2R\\WORKSPACE");
} // namespace

// The two sets of codes do not overlap, so an entry stores an oid, a table name or neither. A code
// added here changes loading and saving together.
bool WorkSpaceHasOid(int ObjectType) { return ObjectType == 51 || ObjectType == 52 || ObjectType == 128; }
bool WorkSpaceHasTable(int ObjectType) { return ObjectType == 57 || ObjectType == 66 || ObjectType == 127; }

void LoadWorkSpace()
{
    TkvRegistry &reg = *SettingsRegistry;
    reg.OpenKey(kWorkSpaceKey, true);
    // The names are copied and the key closed before the loop below, which opens the subkeys
    // through the same registry object.
    QStringList names = reg.GetKeyNames();
    reg.CloseKey();
    WorkSpaceList.resize(size_t(names.size()));
    // "10" is entry 10, not entry 2: the names are ordered by the number they hold.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // A name that is not a number counts as 0; equal numbers keep the order the registry gave
        // them.
        return a.toLongLong() < b.toLongLong();
    });
    for (int i = 0; i < names.size(); ++i) {
        if (!reg.OpenKey(kWorkSpaceKey + QLatin1Char('\\') + names[i], false))
            continue;
        TkvWorkSpace &w = WorkSpaceList[size_t(i)];
        // Values a kind does not store read as their defaults, not as what the slot held before.
        w = TkvWorkSpace();
        // Read first because it selects the value read further down. The default 45 belongs to
        // neither set, so an entry without a type gets no oid and no table name.
        w.ObjectType = reg.GetInteger(QStringLiteral("ObjectType"), 45);
        w.Title = reg.GetString(QStringLiteral("Title"), QString());
        w.Schema = reg.GetString(QStringLiteral("Schema"), QString());
        w.ObjectName = reg.GetString(QStringLiteral("ObjectName"), QString());
        w.Connect = reg.GetString(QStringLiteral("Connect"), QString());
        if (WorkSpaceHasOid(w.ObjectType))
            // Stored as the integer of the same bits, as it always was.
            w.oid = static_cast<quint32>(reg.GetInteger(QStringLiteral("oid"), 0));
        else if (WorkSpaceHasTable(w.ObjectType))
            w.TableName = reg.GetString(QStringLiteral("TableName"), QString());
        reg.CloseKey();
    }
}

void SaveWorkSpace()
{
    TkvRegistry &reg = *SettingsRegistry;
    reg.OpenKey(kProductKey, true);
    // Matters when the list has shrunk: going from five entries to three, subkeys 3 and 4 would
    // otherwise come back at the next load.
    reg.DeleteKey(kWorkSpaceKey);
    reg.CloseKey();
    for (size_t i = 0; i < WorkSpaceList.size(); ++i) {
        const TkvWorkSpace &w = WorkSpaceList[i];
        reg.OpenKey(kWorkSpaceKey + QLatin1Char('\\') + QString::number(i), true);
        reg.WriteInteger(QStringLiteral("ObjectType"), w.ObjectType);
        reg.WriteString(QStringLiteral("Title"), w.Title);
        reg.WriteString(QStringLiteral("Schema"), w.Schema);
        reg.WriteString(QStringLiteral("ObjectName"), w.ObjectName);
        reg.WriteString(QStringLiteral("Connect"), w.Connect);
        // An oid above 2147483647 is written as a negative integer: 4294967295 goes out as -1, and
        // the cast in LoadWorkSpace brings it back.
        if (WorkSpaceHasOid(w.ObjectType))
            reg.WriteInteger(QStringLiteral("oid"), static_cast<int>(w.oid));
        else if (WorkSpaceHasTable(w.ObjectType))
            reg.WriteString(QStringLiteral("TableName"), w.TableName);
        reg.CloseKey();
    }
}
