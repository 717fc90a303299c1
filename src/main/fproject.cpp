/*
 * Lets the user tick the schemas to show and writes the ticked names to the settings registry.
 * ShowWindow carries the whole run: it builds the dialog, fills the list from the owner window,
 * ticks the saved names and stores the new choice once the dialog is accepted. btnOkClick accepts
 * only when something is ticked, so an empty choice is never stored.
 */
#include "fproject.h"

#include "fobject.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const kObjectTreeKey = "\\Software\\Marlowen\\KVP2R\\OBJECTTREE\\";
}

TfrmProject::TfrmProject(TfrmObject *AOwner) : QDialog(AOwner), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmProject"));
    setWindowTitle(QStringLiteral("表示スキーマ設定"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表示するスキーマ"), this));
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(QStringLiteral("chkUserList"));
    layout->addWidget(chkUserList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TfrmProject::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(280, 360);
}

void TfrmProject::btnOkClick()
{
    // One ticked schema is enough, so the search ends at the first. With none the dialog stays
    // open.
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked) {
            accept();
            return;
        }
    ShowMsg(QStringLiteral("所属するスキーマを最低一つは選択して下さい。"), MB_ICONWARNING);
    chkUserList->setFocus();
}

bool TfrmProject::ShowWindow(TfrmObject *AOwner, const QString &ProjectName)
{
    Q_UNUSED(ProjectName)
    TfrmProject dlg(AOwner);
    QStringList schemas;
    AOwner->GetSchemaInfo(schemas, true);
    const QStringList saved = AOwner->SavedSchemaChoice();
    for (const QString &s : schemas) {
        auto *item = new QListWidgetItem(s, dlg.chkUserList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool ticked = false;
        // Case is ignored, so a saved "Sales" ticks both sales and "Sales" where both exist. A
        // saved name without a schema in the list gets no row and drops out at the next store.
        for (const QString &c : saved)
            if (c.compare(s, Qt::CaseInsensitive) == 0)
                ticked = true;
        // Set for unticked rows too: the view draws a check box only for items that have a check
        // state.
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QString text;
    // Every name ends with a line break, the last one too: two ticked schemas a and b give
    // "a\r\nb\r\n".
    for (int i = 0; i < dlg.chkUserList->count(); ++i)
        if (dlg.chkUserList->item(i)->checkState() == Qt::Checked)
            text += dlg.chkUserList->item(i)->text() + QStringLiteral("\r\n");
    const QString key = QLatin1String(kObjectTreeKey) + AOwner->dbsMain->Param(QStringLiteral("Database"));
    if (SettingsRegistry && SettingsRegistry->OpenKey(key, true)) {
        SettingsRegistry->WriteString(QStringLiteral("Schema"), text);
        SettingsRegistry->CloseKey();
    }
    return true;
}
