// Qt's own dialogs speak Japanese once the program installs Qt's translation.
#include "kvqttranslations.h"
#include "kvtest.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

class TestKvQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The translation comes with the program's dependencies: missing it is a failure.
        QVERIFY(KvInstallQtTranslations());
        QVERIFY(KvInstallQtTranslations()); // a second call changes nothing
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("キャンセル");
        QTest::newRow("Open") << int(QDialogButtonBox::Open) << QStringLiteral("開く");
        QTest::newRow("Save") << int(QDialogButtonBox::Save) << QStringLiteral("保存");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("はい(Y)");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("いいえ(N)");
    }

    void standardButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
        QCOMPARE(box.button(QDialogButtonBox::StandardButton(button))->text().remove(QLatin1Char('&')), text);
    }

    // Qt's own file dialog (as drawn when the desktop offers none) is labelled in Japanese.
    void fileDialogInJapanese()
    {
        QFileDialog d(nullptr, QStringLiteral("開く"), QDir::tempPath());
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.resize(640, 420);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QStringList texts;
        for (QLabel *l : d.findChildren<QLabel *>())
            texts << l->text();
        for (QPushButton *b : d.findChildren<QPushButton *>())
            texts << b->text();
        const QString shot = qEnvironmentVariable("KV_SHOT_DIR");
        if (!shot.isEmpty())
            d.grab().save(shot + QStringLiteral("/filedialog.png"));
        QVERIFY2(texts.contains(QStringLiteral("ファイル名(&N):")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("キャンセル")), qPrintable(texts.join(QLatin1Char('|'))));
    }
};

KV_TEST_MAIN(TestKvQtTranslations)
#include "test_kvqttranslations.moc"
