// The status bar shows only what the main window writes, never the hints of actions.
#include "kvstsbar.h"
#include "kvtest.h"

#include <QMainWindow>
#include <QStatusTipEvent>

class TestKvStsBar : public QObject {
    Q_OBJECT
private slots:
    void actionHintsDoNotAppear()
    {
        QMainWindow main;
        auto *bar = new TkvStatusBar;
        main.setStatusBar(bar);
        bar->SetPanelCount(3);
        bar->SetPanelText(2, QStringLiteral("12個のオブジェクトがあります。"));
        auto *action = new QAction(QStringLiteral("コピー"), &main);
        action->setStatusTip(QStringLiteral("選択範囲をコピー"));
        main.addAction(action);
        main.show();
        action->showStatusText(&main); // what hovering a menu item does
        QStatusTipEvent tip(QStringLiteral("ヒント"));
        QCoreApplication::sendEvent(&main, &tip);
        QCOMPARE(bar->currentMessage(), QString());
        QCOMPARE(bar->PanelText(2), QStringLiteral("12個のオブジェクトがあります。"));
        // A plain status bar would have shown it.
        QMainWindow plainMain;
        plainMain.statusBar();
        QCoreApplication::sendEvent(&plainMain, &tip);
        QCOMPARE(plainMain.statusBar()->currentMessage(), QStringLiteral("ヒント"));
    }
};

KV_TEST_MAIN(TestKvStsBar)
#include "test_kvstsbar.moc"
