#include "kvreg.h"
#include "kvsettingsfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QIODevice>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// Stored date values count days from 1899-12-30 (day 0), the time of day as the fraction.
const QDate &StoredDateDayZero()
{
    static const QDate day0(1899, 12, 30);
    return day0;
}

// ---- the typed file format -------------------------------------------------------------------

QString EscapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0: out += QLatin1String("\\0"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after the closing quote.
bool ReadQuoted(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return true;
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        QChar e = line[pos++];
        switch (e.unicode()) {
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case '0': out += QChar(0); break;
        case 'x': {
            bool ok = false;
            int v = line.mid(pos, 2).toInt(&ok, 16);
            if (!ok)
                return false;
            out += QChar(v);
            pos += 2;
            break;
        }
        default: out += e;
        }
    }
    return false;
}

QString ValueText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("dword:%1").arg(quint32(v.toLongLong()), 8, 16, QLatin1Char('0'));
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        QString s = QStringLiteral("hex:");
        for (qsizetype i = 0; i < b.size(); ++i) {
            if (i)
                s += QLatin1Char(',');
            s += QStringLiteral("%1").arg(quint8(b[i]), 2, 16, QLatin1Char('0'));
        }
        return s;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = v.toDouble();
        char raw[8];
        qToLittleEndian(d, raw);
        return ValueText(QByteArray(raw, 8));
    }
    case QMetaType::QStringList:
        // A list written through QSettings directly: stored as its lines, as a string list is.
        return QLatin1Char('"') + EscapeText(v.toStringList().join(QLatin1String("\r\n"))) +
               QLatin1Char('"');
    default:
        return QLatin1Char('"') + EscapeText(v.toString()) + QLatin1Char('"');
    }
}

// Reads the settings text into the map. A damaged line costs only its own value (the reader
// returns the default for it): a value that cannot be read, a line that is no value, a line that
// is not UTF-8; a section line that lost its closing bracket still names its section. Blanks
// around a line and around its equals sign, and the type word's case, are an editor's. Returns
// how many values were read; Damaged (when given) tells whether any line was left out.
int ParseSettings(const QByteArray &bytes, QSettings::SettingsMap &map, bool *Damaged = nullptr)
{
    bool damaged = false;
    int read = 0;
    QString section;
    // A byte-order mark an editor put in front is no part of the first line.
    QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Any line end an editor writes (CR LF, LF, CR alone) ends a line: the program writes a
    // carriage return inside a value only as "\r", so a bare one is never part of a value.
    text.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray &raw : text.split('\n')) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString line = utf8.decode(raw);
        if (utf8.hasError()) {
            damaged = true;
            continue;
        }
        // Blanks before or after a section line or a value are an editor's, not part of what was
        // written.
        const auto blank = [&line](qsizetype at) {
            return at < line.size() && (line[at] == QLatin1Char(' ') || line[at] == QLatin1Char('\t'));
        };
        while (!line.isEmpty() && blank(line.size() - 1))
            line.chop(1);
        qsizetype lead = 0;
        while (blank(lead))
            ++lead;
        line.remove(0, lead);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A section name that could not stand as it is was written quoted, escaped as a value
            // name is; any other section line is its name as it stands, as it always was.
            const QString body = line.mid(1);
            qsizetype end = 0;
            QString quoted;
            if (body.startsWith(QLatin1Char('"')) && ReadQuoted(body, end, quoted)
                && (end == body.size() || (end == body.size() - 1 && body.at(end) == QLatin1Char(']')))) {
                section = quoted;
                damaged |= end == body.size();
                continue;
            }
            // A section line whose closing bracket was lost still names its section: its values
            // are read under it rather than lost with it.
            section = body;
            if (section.endsWith(QLatin1Char(']')))
                section.chop(1);
            else
                damaged = true;
            continue;
        }
        qsizetype pos = 0;
        QString name;
        if (!ReadQuoted(line, pos, name)) {
            damaged = true;
            continue;
        }
        // Blanks an editor put around the equals sign.
        while (blank(pos))
            ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
            damaged = true;
            continue;
        }
        ++pos;
        while (blank(pos))
            ++pos;
        const QString key = section.isEmpty() ? name : section + QLatin1Char('/') + name;
        const QString rest = line.mid(pos);
        bool ok = false;
        if (rest.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            QString value;
            if (ReadQuoted(rest, p, value) && p == rest.size()) {
                map.insert(key, value);
                ok = true;
            }
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            quint32 v = rest.mid(6).toUInt(&ok, 16);
            ok = ok && rest.size() <= 14;
            if (ok)
                map.insert(key, int(v));
        } else if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
            QByteArray bytes;
            bool good = true;
            const QString body = rest.mid(4);
            if (!body.isEmpty()) {
                for (const QString &part : body.split(QLatin1Char(','))) {
                    uint b = part.trimmed().toUInt(&good, 16);
                    if (!good || b > 255)
                        break;
                    bytes.append(char(b));
                }
            }
            ok = good && (body.isEmpty() || bytes.size() == body.count(QLatin1Char(',')) + 1);
            if (ok)
                map.insert(key, bytes);
        }
        if (ok)
            ++read;
        else
            damaged = true;
    }
    if (Damaged)
        *Damaged = damaged;
    return read;
}

// The section line of a name. A name the reader would take apart or read otherwise (a line end
// in it, a closing bracket, a backslash, a quote where a quoted name begins) is written quoted and
// escaped; every other name as it stands, as the files of earlier versions hold it.
QString SectionLine(const QString &name)
{
    bool plain = !name.startsWith(QLatin1Char('"'));
    for (qsizetype i = 0; plain && i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        plain = c >= 0x20 && c != ']' && c != '\\';
    }
    if (plain)
        return QLatin1Char('[') + name + QLatin1Char(']');
    return QLatin1String("[\"") + EscapeText(name) + QLatin1String("\"]");
}

bool ReadFormat(QIODevice &device, QSettings::SettingsMap &map)
{
    ParseSettings(device.readAll(), map);
    return true;
}

bool WriteFormat(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Group values by key; the map is sorted, so each key's values are written together.
    QMap<QString, QStringList> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &path = it.key();
        qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        QString section = slash < 0 ? QString() : path.left(slash);
        QString name = slash < 0 ? path : path.mid(slash + 1);
        sections[section].append(QLatin1Char('"') + EscapeText(name) + QLatin1String("\"=") +
                                 ValueText(it.value()));
    }
    QString out = QStringLiteral("; Kelvane for Postgres settings\n");
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        out += QLatin1Char('\n') + SectionLine(it.key()) + QLatin1Char('\n');
        for (const QString &l : it.value())
            out += l + QLatin1Char('\n');
    }
    return device.write(out.toUtf8()) >= 0;
}

QString Normalise(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool IsIntegerType(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

QSettings::Format KvRegistryFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("kvreg"), ReadFormat, WriteFormat, Qt::CaseInsensitive);
    return format;
}

double KvDateTimeToDouble(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Computed on the wall clock (no zone shifts): the stored value has no zone.
    const qint64 ms = QDateTime(StoredDateDayZero(), QTime(0, 0), Qt::UTC)
                          .msecsTo(QDateTime(value.date(), value.time(), Qt::UTC));
    // Negative values keep the date part negative and the time part positive.
    qint64 days = ms / 86400000;
    qint64 rem = ms % 86400000;
    if (rem < 0) {
        days -= 1;
        rem += 86400000;
    }
    return days < 0 ? double(days) - double(rem) / 86400000.0 : double(days) + double(rem) / 86400000.0;
}

QDateTime KvDoubleToDateTime(double value)
{
    if (!std::isfinite(value))
        return QDateTime();
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate d = StoredDateDayZero().addDays(qint64(days));
    return QDateTime(d, QTime(0, 0)).addMSecs(ms);
}

// ---- TkvRegistry -------------------------------------------------------------------------------

TkvRegistry::TkvRegistry(std::unique_ptr<QSettings> settings) : FSettings(std::move(settings)) {}

TkvRegistry::TkvRegistry()
    : TkvRegistry(std::make_unique<QSettings>(KvRegistryFormat(), QSettings::UserScope,
                                              QCoreApplication::organizationName().isEmpty()
                                                  ? QStringLiteral("Marlowen")
                                                  : QCoreApplication::organizationName(),
                                              QCoreApplication::applicationName().isEmpty()
                                                  ? QStringLiteral("KVP2R")
                                                  : QCoreApplication::applicationName()))
{
}

TkvRegistry::TkvRegistry(const QString &organization, const QString &application)
    : TkvRegistry(std::make_unique<QSettings>(KvRegistryFormat(), QSettings::UserScope, organization,
                                              application))
{
}

std::unique_ptr<TkvRegistry> TkvRegistry::FromFile(const QString &fileName)
{
    return std::unique_ptr<TkvRegistry>(
        new TkvRegistry(std::make_unique<QSettings>(fileName, KvRegistryFormat())));
}

TkvRegistry::~TkvRegistry()
{
    FSettings->sync();
}

QString TkvRegistry::Resolve(const QString &Key) const
{
    QString k = Normalise(Key);
    const bool absolute = k.startsWith(QLatin1Char('/'));
    if (absolute) {
        k = k.mid(1);
        // The program's own product key is the root of the settings file.
        const QString root = Normalise(QString::fromLatin1(KV_REG_ROOT)).mid(1);
        if (k.compare(root, Qt::CaseInsensitive) == 0)
            k.clear();
        else if (k.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive))
            k = k.mid(root.size() + 1);
        return Canonical(k);
    }
    if (FOpen && !FCurrent.isEmpty())
        return Canonical(k.isEmpty() ? FCurrent : FCurrent + QLatin1Char('/') + k);
    return Canonical(k);
}

QString TkvRegistry::Canonical(const QString &path) const
{
    // Names are matched without regard to case, as in the registry: each part takes the
    // spelling already in the file, when there is one.
    QString done;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        FSettings->beginGroup(done);
        const QStringList groups = FSettings->childGroups();
        FSettings->endGroup();
        QString name = part;
        for (const QString &g : groups) {
            if (g.compare(part, Qt::CaseInsensitive) == 0) {
                name = g;
                break;
            }
        }
        done = done.isEmpty() ? name : done + QLatin1Char('/') + name;
    }
    return done;
}

QString TkvRegistry::ValuePath(const QString &Name) const
{
    QString n = Name;
    // A value name cannot hold a separator in this store.
    n.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    FSettings->beginGroup(FCurrent);
    const QStringList keys = FSettings->childKeys();
    FSettings->endGroup();
    for (const QString &k : keys) {
        if (k.compare(n, Qt::CaseInsensitive) == 0) {
            n = k;
            break;
        }
    }
    return FCurrent.isEmpty() ? n : FCurrent + QLatin1Char('/') + n;
}

bool TkvRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    const QString path = Resolve(Key);
    if (!CanCreate && !path.isEmpty() && !KeyExists(QLatin1Char('/') + path))
        return false;
    FCurrent = path;
    FOpen = true;
    return true;
}

void TkvRegistry::CloseKey()
{
    FCurrent.clear();
    FOpen = false;
    if (FDirty) {
        FSettings->sync();
        FDirty = false;
    }
}

bool TkvRegistry::KeyExists(const QString &Key) const
{
    const QString path = Resolve(Key);
    if (path.isEmpty())
        return true;
    FSettings->beginGroup(path);
    bool exists = !FSettings->childKeys().isEmpty() || !FSettings->childGroups().isEmpty();
    FSettings->endGroup();
    return exists;
}

bool TkvRegistry::ValueExists(const QString &Name) const
{
    return FSettings->contains(ValuePath(Name));
}

bool TkvRegistry::DeleteKey(const QString &Key)
{
    const QString path = Resolve(Key);
    if (path.isEmpty())
        return false;
    const bool existed = KeyExists(QLatin1Char('/') + path);
    FSettings->remove(path);
    FDirty = true;
    return existed;
}

bool TkvRegistry::DeleteValue(const QString &Name)
{
    const QString p = ValuePath(Name);
    const bool existed = FSettings->contains(p);
    FSettings->remove(p);
    FDirty = true;
    return existed;
}

QStringList TkvRegistry::GetKeyNames() const
{
    FSettings->beginGroup(FCurrent);
    QStringList names = FSettings->childGroups();
    FSettings->endGroup();
    return names;
}

QStringList TkvRegistry::GetValueNames() const
{
    FSettings->beginGroup(FCurrent);
    QStringList names = FSettings->childKeys();
    FSettings->endGroup();
    return names;
}

QVariant TkvRegistry::Raw(const QString &Name) const
{
    return FSettings->value(ValuePath(Name));
}

TkvRegDataType TkvRegistry::GetDataType(const QString &Name) const
{
    const QVariant v = Raw(Name);
    if (!v.isValid())
        return rdUnknown;
    if (IsIntegerType(v))
        return rdInteger;
    if (v.metaType().id() == QMetaType::QByteArray)
        return rdBinary;
    if (v.metaType().id() == QMetaType::QString)
        return rdString;
    return rdUnknown;
}

bool TkvRegistry::GetBool(const QString &Name, bool Default) const
{
    const QVariant v = Raw(Name);
    return IsIntegerType(v) ? v.toLongLong() != 0 : Default;
}

int TkvRegistry::GetInteger(const QString &Name, int Default) const
{
    const QVariant v = Raw(Name);
    return IsIntegerType(v) ? int(v.toLongLong()) : Default;
}

QString TkvRegistry::GetString(const QString &Name, const QString &Default) const
{
    const QVariant v = Raw(Name);
    if (v.metaType().id() != QMetaType::QString)
        return Default;
    QString s = v.toString();
    return s.isEmpty() ? Default : s;
}

QByteArray TkvRegistry::Binary(const QString &Name, int size, bool *ok) const
{
    const QVariant v = Raw(Name);
    *ok = v.metaType().id() == QMetaType::QByteArray && v.toByteArray().size() == size;
    return *ok ? v.toByteArray() : QByteArray();
}

double TkvRegistry::GetFloat(const QString &Name, double Default) const
{
    bool ok = false;
    QByteArray b = Binary(Name, 8, &ok);
    return ok ? qFromLittleEndian<double>(b.constData()) : Default;
}

double TkvRegistry::GetCurrency(const QString &Name, double Default) const
{
    bool ok = false;
    QByteArray b = Binary(Name, 8, &ok);
    return ok ? double(qFromLittleEndian<qint64>(b.constData())) / 10000.0 : Default;
}

QDate TkvRegistry::GetDate(const QString &Name, const QDate &Default) const
{
    bool ok = false;
    QByteArray b = Binary(Name, 8, &ok);
    return ok ? KvDoubleToDateTime(qFromLittleEndian<double>(b.constData())).date() : Default;
}

QDateTime TkvRegistry::GetDateTime(const QString &Name, const QDateTime &Default) const
{
    bool ok = false;
    QByteArray b = Binary(Name, 8, &ok);
    if (!ok)
        return Default;
    QDateTime dt = KvDoubleToDateTime(qFromLittleEndian<double>(b.constData()));
    return dt.isValid() ? dt : Default;
}

QTime TkvRegistry::GetTime(const QString &Name, const QTime &Default) const
{
    bool ok = false;
    QByteArray b = Binary(Name, 8, &ok);
    return ok ? KvDoubleToDateTime(qFromLittleEndian<double>(b.constData())).time() : Default;
}

void TkvRegistry::WriteInteger(const QString &Name, int Value)
{
    FSettings->setValue(ValuePath(Name), Value);
    FDirty = true;
}

void TkvRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TkvRegistry::WriteString(const QString &Name, const QString &Value)
{
    FSettings->setValue(ValuePath(Name), Value);
    FDirty = true;
}

void TkvRegistry::WriteBinaryData(const QString &Name, const QByteArray &Value)
{
    FSettings->setValue(ValuePath(Name), Value);
    FDirty = true;
}

void TkvRegistry::WriteFloat(const QString &Name, double Value)
{
    char raw[8];
    qToLittleEndian(Value, raw);
    WriteBinaryData(Name, QByteArray(raw, 8));
}

void TkvRegistry::WriteCurrency(const QString &Name, double Value)
{
    char raw[8];
    qToLittleEndian(qint64(std::llround(Value * 10000.0)), raw);
    WriteBinaryData(Name, QByteArray(raw, 8));
}

void TkvRegistry::WriteDate(const QString &Name, const QDate &Value)
{
    WriteFloat(Name, KvDateTimeToDouble(QDateTime(Value, QTime(0, 0))));
}

void TkvRegistry::WriteDateTime(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, KvDateTimeToDouble(Value));
}

void TkvRegistry::WriteTime(const QString &Name, const QTime &Value)
{
    WriteFloat(Name, KvDateTimeToDouble(QDateTime(StoredDateDayZero(), Value)));
}

void TkvRegistry::Flush()
{
    FSettings->sync();
    FDirty = false;
    if (FSettings->status() != QSettings::NoError)
        throw ERegistryException(QStringLiteral("フォルダ %1 に設定を書き込めませんでした。(%2)")
                                     .arg(QDir::toNativeSeparators(QFileInfo(FSettings->fileName()).absolutePath()),
                                          QDir::toNativeSeparators(FSettings->fileName())));
}

QString TkvRegistry::FileName() const
{
    return FSettings->fileName();
}

QString KvKeepUnreadableSettings(const QString &FileName)
{
    const QString path = FileName.isEmpty() ? TkvRegistry().FileName() : FileName;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    // A damaged line costs only its own value: the file is kept in use as long as it holds any
    // value at all. Only a file of which nothing can be read (another format, another encoding,
    // binary garbage) is set aside, so that the next close does not write over it.
    QSettings::SettingsMap ignored;
    bool damaged = false;
    const int read = ParseSettings(f.readAll(), ignored, &damaged);
    f.close();
    if (!damaged || read > 0)
        return QString();
    // Kept beside the new file under the date it was set aside, never overwritten: a second
    // damaged file the same second gets a number.
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QLatin1Char('-') +
                                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString kept = stem + suffix;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = stem + QLatin1Char('_') + QString::number(n) + suffix;
    if (!QFile::rename(path, kept))
        return QString();
    return kept;
}
