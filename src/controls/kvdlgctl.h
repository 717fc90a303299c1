// Building blocks of the settings dialogs: radio groups whose button ids are their item indexes
// (a setting stored as an item index reads and writes as the checked id), and the row of the
// buttons "OK", "キャンセル" and "ヘルプ".
#pragma once

#include "kvsub_msg.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class QWidget;

// A box titled Title with one radio button per item, side by side (Columns) or one below the
// other; Group receives the buttons with the ids 0, 1, ...
QGroupBox *KvRadioGroup(QWidget *Parent, const QString &Title, QButtonGroup *&Group, const QStringList &Items,
                        bool Columns);
// Checks the button of Id; nothing when the group has none.
void KvCheckRadio(QButtonGroup *Group, int Id);

// The buttons "OK" (the default button, running OnOk guarded), "キャンセル" (rejects the dialog)
// and "ヘルプ" (opens the page of HelpContext; disabled when there is none) at the right of a row
// added to Layout; the layout then keeps the dialog at its natural size.
void KvDialogButtons(QDialog *Dialog, QBoxLayout *Layout, int HelpContext, const std::function<void()> &OnOk,
                     QPushButton *&Ok, QPushButton *&Cancel, QPushButton *&Help);

// Whether a name typed for a file of the data folder would lead out of its folder (a "/", a NUL,
// "." or ".."): such names are refused before anything is written.
bool KvNameLeavesFolder(const QString &Name);

// Runs Dialog modally or, when Hook is set (a test presses the buttons), hands it to Hook in
// place of the modal run; true when the dialog was accepted. The dialog opens above the window in
// front (a modal or stay-on-top window that opened it), whatever parent it was made with.
template <class D> bool KvRunDialog(D &Dialog, const std::function<void(D *)> &Hook)
{
    KvPlaceOver(&Dialog, KvDialogParent(Dialog.parentWidget()));
    if (Hook)
        Hook(&Dialog);
    else
        Dialog.exec();
    return Dialog.result() == QDialog::Accepted;
}
