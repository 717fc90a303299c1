// Dialog answers for tests: while a KvDialogAnswers lives, every message, question and input box
// is answered by it instead of being shown, and what was asked is kept.
#pragma once

#include "kvsub_msg.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <functional>

// A plain message (an OK button only) is answered OK. A dialog that offers a choice (Yes/No,
// OK/Cancel and the like, an input box) takes the next answer of `script` while one is left,
// then `answer`; an input box with a value left in `inputs` takes that value and OK instead.
class KvDialogAnswers {
public:
    explicit KvDialogAnswers(int Answer = IDOK) : answer(Answer) {}
    KvDialogAnswers(const KvDialogAnswers &) = delete;
    KvDialogAnswers &operator=(const KvDialogAnswers &) = delete;

    int answer;
    QList<int> script;     // the answers of the next dialogs with a choice, in turn
    bool tickAll = false;  // every check box of a question is ticked
    QStringList tick;      // the check boxes with these captions are ticked
    QStringList inputs;    // values for the next input boxes, in turn
    QMap<QString, int> on; // a dialog with a choice whose text is a key takes its value
    // Sees (and may change) every request before it is answered.
    std::function<void(TkvDialogRequest &)> edit;

    QStringList texts;                // the texts asked, in order
    QList<TkvDialogRequest> requests; // the dialogs as asked (first check-box states, offered value)

    // The check boxes every question offered, in order.
    QStringList options() const
    {
        QStringList all;
        for (const TkvDialogRequest &r : requests)
            all << r.Options;
        return all;
    }
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    // The texts of the dialogs that offered a choice (questions, not plain messages), in order.
    QStringList questions() const
    {
        QStringList asked;
        for (const TkvDialogRequest &r : requests)
            if ((r.Flags & 0x0f) != MB_OK)
                asked << r.Text;
        return asked;
    }
    // Whether a text asked contains Part.
    bool shown(const QString &Part) const
    {
        for (const QString &t : texts)
            if (t.contains(Part))
                return true;
        return false;
    }
    void clear()
    {
        texts.clear();
        requests.clear();
    }

private:
    int Answer(TkvDialogRequest &r)
    {
        texts << r.Text;
        requests << r;
        for (int i = 0; i < r.Options.size() && i < r.Checked.size(); ++i)
            if (tickAll || tick.contains(r.Options[i]))
                r.Checked[i] = true;
        int result = IDOK;
        if (r.Kind == dkInput && !inputs.isEmpty())
            r.Value = inputs.takeFirst();
        else if (on.contains(r.Text) && (r.Kind == dkInput || (r.Flags & 0x0f) != MB_OK))
            result = on.value(r.Text);
        else if (r.Kind == dkInput || (r.Flags & 0x0f) != MB_OK)
            result = script.isEmpty() ? answer : script.takeFirst();
        if (edit)
            edit(r);
        return result;
    }

    TkvDialogHookScope FScope{[this](TkvDialogRequest &r) { return Answer(r); }};
};

// While a KvModalCloser lives, every modal dialog a command opens (a print, file or preview
// dialog) is closed with Cancel as soon as it is up, and so is a pop-up menu.
class KvModalCloser {
public:
    KvModalCloser()
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            else if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        FTimer.start();
    }
    KvModalCloser(const KvModalCloser &) = delete;
    KvModalCloser &operator=(const KvModalCloser &) = delete;

private:
    QTimer FTimer;
};
