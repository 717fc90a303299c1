// The program's settings store: a registry-like tree of keys and typed values kept in one file
// through QSettings (organisation "Marlowen", application "KVP2R").
//
// Keys are the registry paths the program has always used: "\Software\Marlowen\KVP2R" is the
// root of the file, "\Software\Marlowen\KVP2R\GUI\OBJECT" the group "GUI/OBJECT"; "\" and "/"
// both separate key names. Every value keeps its type in the file, as in the registry:
//   32-bit integer (REG_DWORD)  -> QVariant int        "Name"=dword:0000000a
//   string (REG_SZ)             -> QVariant QString    "Name"="text"
//   binary (REG_BINARY)         -> QVariant QByteArray "Name"=hex:00,01,...
// so a reader can tell a value of the wrong type and return its default, as the typed readers
// below promise. The file is plain text in the layout of a registry export, one section per key.
// Key and value names are compared without regard to case, as in the registry.
//
// Tests point the store at a temporary folder with QSettings::setPath(QSettings::IniFormat, ...):
// the typed format uses the same folder as the ini format.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// Raised when the settings file cannot be written.
class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};

enum TkvRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// The root path of the program's settings, as the registry paths of the program spell it.
inline constexpr const char *KV_REG_ROOT = "\\Software\\Marlowen\\KVP2R";

// Converts between the registry's binary date-time (a double: days since 1899-12-30, the
// fraction the time of day) and QDateTime in local time.
double KvDateTimeToDouble(const QDateTime &value);
QDateTime KvDoubleToDateTime(double value);

class TkvRegistry {
public:
    // The program's own settings (organisation and application of the running program).
    TkvRegistry();
    // The settings of another application of the same organisation (older products).
    explicit TkvRegistry(const QString &organization, const QString &application);
    // A settings file of its own (imports, tests).
    static std::unique_ptr<TkvRegistry> FromFile(const QString &fileName);
    ~TkvRegistry();
    TkvRegistry(const TkvRegistry &) = delete;
    TkvRegistry &operator=(const TkvRegistry &) = delete;

    // Opens a key: an absolute path (beginning with "\" or "/") from the root, else a path relative
    // to the key that is open. Without CanCreate the key must already hold a value or a subkey.
    bool OpenKey(const QString &Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString &Key) { return OpenKey(Key, false); }
    // Closes the open key and writes pending changes to the file.
    void CloseKey();
    // The open key as a group path ("" for the root, "GUI/OBJECT").
    QString CurrentPath() const { return FCurrent; }
    bool HasCurrentKey() const { return FOpen; }

    bool KeyExists(const QString &Key) const;
    bool ValueExists(const QString &Name) const;
    // Deletes a key with everything below it (absolute, or relative to the open key).
    bool DeleteKey(const QString &Key);
    bool DeleteValue(const QString &Name);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    TkvRegDataType GetDataType(const QString &Name) const;

    // Typed readers: the value of the open key, or the default when it is missing, of another
    // type, of another size (binary values) or, for strings, empty. They never raise.
    bool GetBool(const QString &Name, bool Default) const;
    int GetInteger(const QString &Name, int Default) const;
    QString GetString(const QString &Name, const QString &Default) const;
    double GetFloat(const QString &Name, double Default) const;
    double GetCurrency(const QString &Name, double Default) const;
    QDate GetDate(const QString &Name, const QDate &Default) const;
    QDateTime GetDateTime(const QString &Name, const QDateTime &Default) const;
    QTime GetTime(const QString &Name, const QTime &Default) const;

    // Writers into the open key. WriteBool stores the integer 0 or 1; floats, currency and dates
    // are 8-byte binary values.
    void WriteInteger(const QString &Name, int Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteString(const QString &Name, const QString &Value);
    void WriteFloat(const QString &Name, double Value);
    void WriteCurrency(const QString &Name, double Value);
    void WriteDate(const QString &Name, const QDate &Value);
    void WriteDateTime(const QString &Name, const QDateTime &Value);
    void WriteTime(const QString &Name, const QTime &Value);
    void WriteBinaryData(const QString &Name, const QByteArray &Value);

    // Writes pending changes; raises ERegistryException when the file cannot be written.
    void Flush();
    QString FileName() const;
    QSettings &Settings() { return *FSettings; }

private:
    explicit TkvRegistry(std::unique_ptr<QSettings> settings);
    QString Resolve(const QString &Key) const;
    QString Canonical(const QString &path) const;
    QString ValuePath(const QString &Name) const;
    QVariant Raw(const QString &Name) const;
    QByteArray Binary(const QString &Name, int size, bool *ok) const;

    std::unique_ptr<QSettings> FSettings;
    QString FCurrent;
    bool FOpen = false;
    bool FDirty = false;
};

// The typed file format registered with QSettings; used by every TkvRegistry.
QSettings::Format KvRegistryFormat();
