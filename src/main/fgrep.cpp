/*
 * Asks for a search word, the range of objects to search and whether case matters, and hands the
 * answers back through ShowWindow's reference parameters. The radio button ids carry the range:
 * SetMode and Mode translate between them and the caller's number. An accepted dialog has passed
 * the check for a blank word when it was closed with the start button. On cancel the caller's
 * variables stay untouched.
 */
#include "fgrep.h"

#include "fmain.h"
#include "kvsub_msg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

std::function<void(TfrmGrep *)> &TfrmGrep::ExecHook()
{
    static std::function<void(TfrmGrep *)> hook;
    return hook;
}

TfrmGrep::TfrmGrep(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("GREP"));
    setObjectName(QStringLiteral("frmGrep"));
    auto *layout = new QVBoxLayout(this);
    auto *wordRow = new QHBoxLayout;
    wordRow->addWidget(new QLabel(QStringLiteral("検索文字列"), this));
    txtGrepWord = new QLineEdit(this);
    txtGrepWord->setObjectName(QStringLiteral("txtGrepWord"));
    txtGrepWord->setMinimumWidth(280);
    wordRow->addWidget(txtGrepWord, 1);
    layout->addLayout(wordRow);

    rdoObject = new QGroupBox(QStringLiteral(" 対象オブジェクト "), this);
    rdoObject->setObjectName(QStringLiteral("rdoObject"));
    auto *radios = new QVBoxLayout(rdoObject);
    grpObject = new QButtonGroup(this);
    const char *const items[] = {"現在選択中のオブジェクト", "現在一覧表示されているオブジェクト",
                                 "現在選択中のスキーマ、タイプで再検索したオブジェクト", "全てのオブジェクト"};
    // The position in items becomes the button id and so the Mode value callers see, 0 to 3;
    // reordering the texts changes what a given number selects.
    for (int i = 0; i < 4; ++i) {
        auto *r = new QRadioButton(QString::fromUtf8(items[i]), rdoObject);
        grpObject->addButton(r, i);
        radios->addWidget(r);
    }
    layout->addWidget(rdoObject);

    chkCharCase = new QCheckBox(QStringLiteral("大文字小文字を区別する"), this);
    chkCharCase->setObjectName(QStringLiteral("chkCharCase"));
    layout->addWidget(chkCharCase);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnOk, &QPushButton::clicked, this, &TfrmGrep::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmGrep::Mode() const
{
    // Gives -1 when no button is checked, which ShowWindow turns into 0.
    return grpObject->checkedId();
}

void TfrmGrep::SetMode(int Mode)
{
    // An id outside 0 to 3 finds no button and leaves the selection as it is.
    if (QAbstractButton *b = grpObject->button(Mode))
        b->setChecked(true);
}

void TfrmGrep::btnOkClick()
{
    // Trimming serves this test only: a word of blanks keeps the dialog open, but " abc " is
    // accepted with its blanks.
    if (txtGrepWord->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("検索する文字列を指定して下さい。"), MB_ICONWARNING);
        txtGrepWord->setFocus();
        return;
    }
    accept();
}

bool TfrmGrep::ShowWindow(QString &GrepWord, int &Mode, bool &CharCase)
{
    TfrmGrep dlg(frmMain);
    dlg.txtGrepWord->setText(GrepWord);
    dlg.SetMode(Mode);
    // The box starts cleared whatever CharCase holds on entry; the parameter only carries a result
    // out.
    dlg.chkCharCase->setChecked(false);
    if (ExecHook()) {
        // This hook returns nothing, so the outcome is read from the dialog; unless the hook
        // accepts it, the call counts as cancelled.
        ExecHook()(&dlg);
        if (dlg.result() != QDialog::Accepted)
            return false;
    } else if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    GrepWord = dlg.txtGrepWord->text();
    // Called with Mode 7 and no choice made, no button is checked, so -1 is raised to 0, the first
    // range.
    Mode = qMax(0, dlg.Mode());
    // Without case sensitivity the word goes back in upper case by the default locale, "abc" as
    // "ABC", so the text searched must be folded the same way to match.
    CharCase = dlg.chkCharCase->isChecked();
    if (!CharCase)
        GrepWord = QLocale().toUpper(GrepWord);
    return true;
}
