// Building blocks of the settings dialogs.
#include "kvdlgctl.h"

#include "kvsub_guard.h"
#include "kvsub_help.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the shared parts of settings dialogs and hands the created controls back through
// reference parameters, leaving callers to read and wire them. Qt parents own what is created
// here: the button group and radio buttons belong to the box, the three push buttons to the
// dialog, so callers must not use the pointers after those are gone.
QGroupBox *KvRadioGroup(QWidget *Parent, const QString &Title, QButtonGroup *&Group, const QStringList &Items,
                        bool Columns)
{
    auto *box = new QGroupBox(Title, Parent);
    Group = new QButtonGroup(box);
    QBoxLayout *layout = Columns ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    for (int i = 0; i < Items.size(); ++i) {
        auto *r = new QRadioButton(Items[i], box);
        // The explicit id matters: without it Qt assigns negative ids from -2 down, and
        // KvCheckRadio could not find item 0.
        Group->addButton(r, i);
        layout->addWidget(r);
    }
    return box;
}

void KvCheckRadio(QButtonGroup *Group, int Id)
{
    // An id outside the items, such as 3 with three items, leaves the current choice as it is.
    if (QAbstractButton *b = Group->button(Id))
        b->setChecked(true);
}

bool KvNameLeavesFolder(const QString &Name)
{
    // Only the whole names "." and ".." match, so "..a" passes, while "a/b" is refused for its
    // slash.
    return Name.contains(QLatin1Char('/')) || Name.contains(QChar(0)) || Name == QLatin1String(".")
           || Name == QLatin1String("..");
}

void KvDialogButtons(QDialog *Dialog, QBoxLayout *Layout, int HelpContext, const std::function<void()> &OnOk,
                     QPushButton *&Ok, QPushButton *&Cancel, QPushButton *&Help)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    Ok = new QPushButton(QStringLiteral("OK"), Dialog);
    Ok->setObjectName(QStringLiteral("btnOk"));
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("キャンセル"), Dialog);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Help = new QPushButton(QStringLiteral("ヘルプ"), Dialog);
    Help->setObjectName(QStringLiteral("btnHelp"));
    Help->setEnabled(KvHasHelp(HelpContext));
    for (QPushButton *p : {Ok, Cancel, Help})
        row->addWidget(p);
    Layout->addLayout(row);
    // Qt applies this constraint only on a widget's top-level layout, so Layout should be the
    // dialog's own.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    // OnOk is captured by copy because the click comes after this function has returned. The
    // lambda itself does not accept the dialog.
    QObject::connect(Ok, &QPushButton::clicked, Dialog, [OnOk] { KvGuard(OnOk); });
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(Help, &QPushButton::clicked, Dialog, [HelpContext] { KvShowHelp(HelpContext); });
}
