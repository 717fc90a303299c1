/*
 * Edits one multi-line string in a small modal dialog and returns it with uniform line ends.
 * ShowWindow creates the dialog, restores its place, loads the text and waits. The caller's string
 * is replaced only on OK, while the window's place is stored after either answer. Showing the
 * dialog puts the caret at the end of the text, ready for typing on.
 */
#include "fmemo.h"

#include "kvforms.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {
const char *const LayoutKey = "\\Software\\Marlowen\\KVP2R\\GUI\\COMMENT";
}

TfrmMemo::TfrmMemo(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("文字列の編集"));
    resize(420, 260);
    txtComment = new TkvMemo(this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnOk->setDefault(false);
    // Neither button may answer a plain Enter, which belongs to the text; confirming by keyboard
    // goes through keyPressEvent.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtComment);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    if (IkvMainWindow *main = KvMainWindow())
        setWindowIcon(main->ImageIcon(93));
}

void TfrmMemo::LoadLayout()
{
    // With nothing stored yet the dialog keeps its initial size and place.
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(QString::fromLatin1(LayoutKey)))
        return;
    if (!SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), false))
        return;
    KvMarkSizeStoredIfKept(this);
    // Each value falls back to the current geometry on its own, so a partly filled key still
    // works.
    const int left = SettingsRegistry->GetInteger(QStringLiteral("Left"), x());
    const int top = SettingsRegistry->GetInteger(QStringLiteral("Top"), y());
    const int width = SettingsRegistry->GetInteger(QStringLiteral("Width"), this->width());
    const int height = SettingsRegistry->GetInteger(QStringLiteral("Height"), this->height());
    SettingsRegistry->CloseKey();
    move(left, top);
    resize(width, height);
}

void TfrmMemo::SaveLayout()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), x());
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), y());
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    SettingsRegistry->CloseKey();
}

void TfrmMemo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // For the rows "ab" and "cd" the caret goes to row 1, column 2. The maximum keeps the row at 0
    // if the editor reports no lines.
    const int last = std::max(0, txtComment->lines() - 1);
    txtComment->setCursorPosition(last, int(txtComment->text(last).size()));
    txtComment->setFocus();
}

void TfrmMemo::keyPressEvent(QKeyEvent *e)
{
    // When the helper takes the key, the dialog must not see it again; the rest, Esc among them,
    // gets the usual QDialog handling.
    if (KvCtrlEnterPressesOk(e, btnOk))
        return;
    QDialog::keyPressEvent(e);
}

int TfrmMemo::ShowWindow(QString &AComment, bool i_bReadOnly)
{
    QWidget *owner = nullptr;
    // The interface is cast across to its widget; if that yields null, the dialog simply has no
    // parent.
    if (IkvMainWindow *main = KvMainWindow())
        owner = dynamic_cast<QWidget *>(main);
    std::unique_ptr<TfrmMemo> form(new TfrmMemo(owner));
    // The text stays editable; only confirming is refused.
    form->btnOk->setEnabled(!i_bReadOnly);
    form->LoadLayout();
    ApplyUserFonts(form->txtComment);
    form->txtComment->setText(AComment);
    const int result = form->exec() == mrOk ? mrOk : mrCancel;
    if (result == mrOk) {
        // Rows joined with CR LF, whatever line ends the editor keeps.
        QString text = form->txtComment->text();
        // CR LF pairs are reduced first, since replacing a lone CR first would turn each pair into
        // two breaks. A text of a, CR LF, b, CR, c becomes three rows and comes back with CR LF
        // between them.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        AComment = text.split(u'\n').join(QStringLiteral("\r\n"));
    }
    form->SaveLayout();
    return result;
}
