// Test helper: pictures of windows as a user sees them, saved and read back.
#pragma once

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

// Where pictures go: KV_SHOT_DIR when given (to be looked at), else a folder of the test's own,
// removed with this object.
class KvShotDir {
public:
    KvShotDir()
        : FPath(qEnvironmentVariableIsEmpty("KV_SHOT_DIR") ? FOwn.path() : qEnvironmentVariable("KV_SHOT_DIR"))
    {
        QDir().mkpath(FPath);
    }
    QString file(const QString &Name) const { return FPath + QLatin1Char('/') + Name; }

private:
    QTemporaryDir FOwn;
    QString FPath;
};

// Saves a picture of W as Path and reads it back: a picture, of the window's whole size.
inline void KvSaveShot(QWidget *W, const QString &Path)
{
    QVERIFY2(W->grab().save(Path), qPrintable(Path));
    const QImage saved(Path);
    QVERIFY2(!saved.isNull(), qPrintable(Path));
    QCOMPARE(saved.size(), W->size() * W->devicePixelRatio());
}
