// JPEG XR pictures decoded through jxrlib, compared pixel by pixel with the picture they were
// made from (a lossless encoding of tests/fixtures/pictures/gradient.bmp by jxrlib's JxrEncApp).
#include "kvjxr.h"
#include "kvtest.h"

#include <QFile>

class TestKvJxr : public QObject {
    Q_OBJECT

    static QByteArray read(const QString &Name)
    {
        QFile f(KvTestSourceFile(QStringLiteral("fixtures/pictures/") + Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void losslessPictureDecodesToTheSamePixels()
    {
        const QByteArray jxr = read(QStringLiteral("gradient.jxr"));
        QVERIFY(!jxr.isEmpty());
        QVERIFY(KvLooksLikeJpegXr(jxr));
        const QImage decoded = KvDecodeJpegXr(jxr);
        QImage source;
        QVERIFY(source.loadFromData(read(QStringLiteral("gradient.bmp")), "BMP"));
        QCOMPARE(decoded.size(), QSize(40, 30));
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                QCOMPARE(QColor(decoded.pixel(x, y)).name(), QColor(source.pixel(x, y)).name());
    }

    void otherBytesGiveNoPicture_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray jxr = read(QStringLiteral("gradient.jxr"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a bitmap") << read(QStringLiteral("gradient.bmp"));
        QTest::newRow("a TIFF header") << QByteArray("II*\0\x08\0\0\0", 8);
        QTest::newRow("the signature alone") << jxr.left(8);
        QTest::newRow("cut in the middle") << jxr.left(jxr.size() / 2);
        QByteArray broken = jxr;
        for (int i = 200; i < broken.size(); i += 7)
            broken[i] = char(~broken[i]);
        QTest::newRow("damaged image data") << broken;
    }

    // Nothing the library cannot read crashes or hangs the caller; the result is a null image or
    // at most a picture of the stored size.
    void otherBytesGiveNoPicture()
    {
        QFETCH(QByteArray, data);
        const QImage image = KvDecodeJpegXr(data);
        QVERIFY(image.isNull() || image.size() == QSize(40, 30));
        if (!KvLooksLikeJpegXr(data))
            QVERIFY(image.isNull());
    }
};

KV_TEST_MAIN(TestKvJxr)
#include "test_kvjxr.moc"
