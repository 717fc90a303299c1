#include "kvsub_password.h"

#include "kvreg.h"
#include "kvsub_msg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <qt6keychain/keychain.h>

const char *const KV_MSG_NO_SECRET_STORE =
    "パスワードを保存する場所（キーリング）が見つからないため、パスワードは保存されませんでした。";

namespace {

// The alphabet of scrambled texts.
const char Alphabet[] = "@;~[=]_:<>.,'-!?";

bool StoreDisabled = false;  // set by tests
bool StoreMissing = false;   // no store answered in this run
bool ToldNoStore = false;    // the user was told once

QString ServiceName()
{
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("KVP2R") : app;
}

// Runs a keychain job to its end, waiting in a local event loop that takes no user input.
// A job that does not finish in time is left to delete itself when it does.
bool RunJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
    }
    return finished;
}

TkvSecretStatus StatusOf(QKeychain::Job *job, bool finished)
{
    if (!finished) {
        StoreMissing = true;
        return ssNoStore;
    }
    switch (job->error()) {
    case QKeychain::NoError: return ssOk;
    case QKeychain::EntryNotFound: return ssNotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        StoreMissing = true;
        return ssNoStore;
    case QKeychain::OtherError:
        // libsecret reports a missing service or D-Bus session this way.
        StoreMissing = true;
        return ssNoStore;
    default: return ssError;
    }
}

bool Usable()
{
    return !StoreDisabled && !StoreMissing && QCoreApplication::instance();
}

void TellNoStoreOnce()
{
    if (ToldNoStore)
        return;
    ToldNoStore = true;
    ShowMsg(QString::fromUtf8(KV_MSG_NO_SECRET_STORE), MB_OK | MB_ICONWARNING);
}

QString SecretKey(const TkvRegistry &reg, const QString &valueName)
{
    const QString path = reg.CurrentPath();
    return path.isEmpty() ? valueName : path + QLatin1Char('/') + valueName;
}

} // namespace

QString ScrambleText(const QString &Plain)
{
    if (Plain.isEmpty())
        return QString();
    // The bytes of the text in the system code page, padded with blanks to 64 bytes.
    QByteArray bytes = QStringEncoder(QStringConverter::System).encode(Plain);
    while (bytes.size() < 64)
        bytes.append(' ');
    const int k = int(QRandomGenerator::global()->bounded(16));
    auto rnd = [] { return QChar::fromLatin1(Alphabet[QRandomGenerator::global()->bounded(16)]); };
    QString front;  // built reversed: characters put in front of the output
    QString out;
    out += QChar::fromLatin1(Alphabet[k]);
    out += rnd();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int b = quint8(bytes[i]);
        front.prepend(QChar::fromLatin1(Alphabet[(k + int(i) + (b >> 4) + 2) % 16]));
        out += QChar::fromLatin1(Alphabet[(k + int(i) + (b & 15) + 2) % 16]);
    }
    return rnd() + front + out + rnd();
}

QString UnscrambleText(const QString &Stored)
{
    const qsizetype L = Stored.size();
    if (L < 6)
        return QString();
    auto pos = [&](qsizetype p1) -> int { // 1-based alphabet position of the character at p1 (1-based)
        const QChar c = Stored[p1 - 1];
        const char *hit = c.unicode() < 128 ? std::strchr(Alphabet, char(c.unicode())) : nullptr;
        return hit && *hit ? int(hit - Alphabet) + 1 : 0;
    };
    const qsizetype M = L / 2;
    const int k = pos(M);
    if (k == 0)
        return QString();
    QByteArray bytes;
    for (qsizetype i = 1; i <= M - 2; ++i) {
        if (M + 1 + i > L)
            return QString();
        const int h = pos(M - i);
        const int l = pos(M + 1 + i);
        if (h == 0 || l == 0)
            return QString();
        const int value = ((h - k - int(i) + 4095) % 16) * 16 + ((l - k - int(i) + 4095) % 16);
        bytes.append(char(value));
    }
    // The decoded bytes are text in the system code page; the padding blanks (and any blanks
    // and control characters around the password) are removed.
    QString text = QStringDecoder(QStringConverter::System).decode(bytes);
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= ' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

template <class J> static TkvSecretStatus RunSecretJob(J *job, QString *readInto)
{
    const bool finished = RunJob(job);
    const TkvSecretStatus st = StatusOf(job, finished);
    if (finished) {
        if (readInto && st == ssOk) {
            if constexpr (std::is_same_v<J, QKeychain::ReadPasswordJob>)
                *readInto = job->textData();
        }
        delete job;
    }
    return st;
}

TkvSecretStatus KvReadSecret(const QString &Key, QString &Password)
{
    Password.clear();
    if (!Usable())
        return ssNoStore;
    auto *job = new QKeychain::ReadPasswordJob(ServiceName());
    job->setKey(Key);
    return RunSecretJob(job, &Password);
}

TkvSecretStatus KvWriteSecret(const QString &Key, const QString &Password)
{
    if (!Usable())
        return ssNoStore;
    auto *job = new QKeychain::WritePasswordJob(ServiceName());
    job->setKey(Key);
    job->setTextData(Password);
    return RunSecretJob(job, nullptr);
}

TkvSecretStatus KvDeleteSecret(const QString &Key)
{
    if (!Usable())
        return ssNoStore;
    auto *job = new QKeychain::DeletePasswordJob(ServiceName());
    job->setKey(Key);
    return RunSecretJob(job, nullptr);
}

bool KvSecretStoreAvailable()
{
    return Usable();
}

void KvSetSecretStoreDisabled(bool Disabled)
{
    StoreDisabled = Disabled;
    StoreMissing = false;
    ToldNoStore = false;
}

QString ReadSavedPassword(const TkvRegistry &Reg, const QString &ValueName, bool Scrambled)
{
    // An old value in the settings: read it (it moves to the secret store when next saved).
    if (Reg.ValueExists(ValueName)) {
        const QString old = Reg.GetString(ValueName, QString());
        if (!old.isEmpty())
            return Scrambled ? UnscrambleText(old) : old;
    }
    QString password;
    KvReadSecret(SecretKey(Reg, ValueName), password);
    return password;
}

bool WriteSavedPassword(TkvRegistry &Reg, const QString &ValueName, const QString &Password)
{
    const QString key = SecretKey(Reg, ValueName);
    if (Password.isEmpty()) {
        KvDeleteSecret(key);
        if (Reg.ValueExists(ValueName))
            Reg.DeleteValue(ValueName);
        return true;
    }
    const TkvSecretStatus st = KvWriteSecret(key, Password);
    if (st == ssOk) {
        if (Reg.ValueExists(ValueName))
            Reg.DeleteValue(ValueName);
        return true;
    }
    if (st == ssNoStore)
        TellNoStoreOnce();
    return false;
}
