// Test support: answers real dialogs through real key and mouse events, as a user would.
#pragma once

#include "fddlexec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

// Answers the real dialogs that open, one after another, through real key and mouse events,
// as a user would. A step is "key:Return", "key:Escape", "key:Space", "click:<button text>",
// "type:<text>" (typed into the dialog's line edit, then Return). A dialog that is still open
// a while after its answer did not get the input: it is closed by force and counted as stuck,
// so that a fault fails the test instead of hanging it.
class RealInput {
public:
    explicit RealInput(QStringList steps) : FSteps(std::move(steps))
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { poll(); });
        FTimer.start();
    }
    QStringList texts;    // the message of every dialog answered, in order
    int stuck = 0;        // dialogs that ignored their answer
    int unexpected = 0;   // dialogs that came when no step was left
    bool done() const { return FSteps.isEmpty(); }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // The execution window is modal while it runs a script, but nobody answers it then.
        if (auto *exec = qobject_cast<TfrmDDLExec *>(w); exec && exec->Running())
            return;
        if (w->property("kvAnswered").toBool()) {
            if (FAnswered.elapsed() > 1000 && !FRepeated) {
                // A key pressed while the program read from the server is not taken: the user
                // presses it again.
                FRepeated = true;
                answer(w, FLastStep);
                return;
            }
            // Long enough for a busy machine to close it; a fault still ends the test.
            if (FAnswered.elapsed() > 15000) {
                ++stuck;
                texts << QStringLiteral("<stuck>");
                w->setProperty("kvAnswered", false);
                w->setProperty("kvForced", true);
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->done(QDialog::Rejected);
            }
            return;
        }
        if (w->property("kvForced").toBool())
            return;
        // A user answers a dialog once it is in front and has the focus.
        if (QApplication::activeWindow() != w) {
            if (!FWaiting.isValid() || FWaitingFor != w) {
                FWaitingFor = w;
                FWaiting.start();
            }
            if (FWaiting.elapsed() < 1000)
                return;
        }
        w->setProperty("kvAnswered", true);
        FAnswered.start();
        QString text;
        for (QLabel *l : w->findChildren<QLabel *>(QStringLiteral("Message")))
            text += l->text();
        if (text.isEmpty())
            for (QLabel *l : w->findChildren<QLabel *>())
                text += l->text();
        if (text.isEmpty())
            text = w->windowTitle();
        texts << text;
        if (FSteps.isEmpty()) {
            ++unexpected;
            QTest::keyClick(focusOf(w), Qt::Key_Escape);
            return;
        }
        FLastStep = FSteps.takeFirst();
        FRepeated = false;
        answer(w, FLastStep);
    }
    void answer(QWidget *w, const QString &step)
    {
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("key:"))) {
            const Qt::Key key = arg == QLatin1String("Return") ? Qt::Key_Return
                : arg == QLatin1String("Escape")               ? Qt::Key_Escape
                                                               : Qt::Key_Space;
            QTest::keyClick(focusOf(w), key);
        } else if (step.startsWith(QLatin1String("click:"))) {
            for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->text() == arg) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            texts.last() += QStringLiteral(" <no button ") + arg + QLatin1Char('>');
        } else if (step.startsWith(QLatin1String("type:"))) {
            // The edit that has the focus (a file dialog's file name), else the dialog's first.
            QLineEdit *edit = qobject_cast<QLineEdit *>(w->focusWidget());
            if (!edit)
                edit = w->findChild<QLineEdit *>();
            if (edit) {
                QTest::mouseClick(edit, Qt::LeftButton);
                edit->selectAll();
                QTest::keyClicks(edit, arg);
                QTest::keyClick(edit, Qt::Key_Return);
            }
        }
    }
    static QWidget *focusOf(QWidget *Dialog)
    {
        QWidget *f = Dialog->focusWidget();
        return f ? f : Dialog;
    }
    QStringList FSteps;
    QTimer FTimer;
    QElapsedTimer FAnswered, FWaiting;
    QString FLastStep;
    bool FRepeated = false;
    QPointer<QWidget> FWaitingFor;
};
