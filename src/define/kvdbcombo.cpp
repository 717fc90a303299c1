#include "kvdbcombo.h"

#include "fmain.h"
#include "fobject.h"
#include "kvdb.h"
#include "kvstdctl.h"
#include "kvsub_types.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTimer>

void KvCloseChildLater(QWidget *Window)
{
    QTimer::singleShot(0, Window, [Window] {
        if (auto *form = qobject_cast<TkvForm *>(Window))
            form->CloseWindow();
        else
            Window->close();
    });
}

QString KvConnectionText(const TfrmObject *Form, quint8 Kind, bool Shorten)
{
    if (!Form || !Form->dbsMain)
        return QString();
    const TkvConnection *c = Form->dbsMain;
    const TRecParam p = MakeRecParam(c->Param(QStringLiteral("Server")), c->Param(QStringLiteral("Database")),
                                     c->Param(QStringLiteral("MetaDefSchema")), c->Param(QStringLiteral("Port")),
                                     c->Param(QStringLiteral("User_Name")), c->Param(QStringLiteral("Password")),
                                     QString(), QString(), QString());
    return GetConnectionName(p, Kind, Shorten);
}

TkvDBCombo::TkvDBCombo(TkvForm *Window, QComboBox *Combo, QPointer<TfrmObject> &Owner)
    : QObject(Window), FWindow(Window), FCombo(Combo), FOwner(Owner)
{
    KvListKeysCloseList(FCombo);
}

void TkvDBCombo::fill()
{
    FCombo->clear();
    auto *m = dynamic_cast<TfrmMain *>(KvMainWindow());
    if (!m)
        return;
    for (int i = 0; i < m->cmbDBName->count(); ++i)
        if (auto *form = qobject_cast<TfrmObject *>(m->cmbDBName->itemData(i).value<QObject *>()))
            FCombo->addItem(ItemText ? ItemText(form) : m->cmbDBName->itemText(i), QVariant::fromValue<QObject *>(form));
    // The box may be narrower than its keys: its list shows them whole.
    int widest = 0;
    for (int i = 0; i < FCombo->count(); ++i)
        widest = qMax(widest, FCombo->fontMetrics().horizontalAdvance(FCombo->itemText(i)));
    FCombo->view()->setMinimumWidth(widest + 40);
}

void TkvDBCombo::Start(TfrmObject *AOwner)
{
    fill();
    int index = -1;
    for (int i = 0; i < FCombo->count() && index < 0; ++i)
        if (FCombo->itemData(i).value<QObject *>() == AOwner)
            index = i;
    if (index < 0 && ItemText && AOwner) {
        const QString text = ItemText(AOwner);
        for (int i = 0; i < FCombo->count() && index < 0; ++i)
            if (FCombo->itemText(i) == text)
                index = i;
    }
    if (index >= 0) {
        FCombo->setCurrentIndex(index);
        if (TfrmObject *form = shown())
            setOwner(form);
    } else {
        setOwner(AOwner);
    }
}

TfrmObject *TkvDBCombo::shown() const
{
    const int i = FCombo->currentIndex();
    return i < 0 ? nullptr : qobject_cast<TfrmObject *>(FCombo->itemData(i).value<QObject *>());
}

bool TkvDBCombo::ShowsOther() const
{
    TfrmObject *form = shown();
    return form && form != FOwner.data();
}

void TkvDBCombo::Select()
{
    // The combo reports every pick, the item it already showed too: that one is no new owner, and
    // the window keeps what it read from it.
    if (ShowsOther())
        setOwner(shown());
}

void TkvDBCombo::unbind()
{
    if (FOwner)
        disconnect(FOwner, nullptr, this, nullptr);
    // The previous owner's connection no longer concerns this window: its close must not close
    // the window after the user chose another connection.
    if (FConnection)
        disconnect(FConnection, nullptr, this, nullptr);
    FConnection = nullptr;
}

void TkvDBCombo::setOwner(TfrmObject *Form)
{
    unbind();
    FOwner = Form;
    if (!Form)
        return;
    connect(Form, &QObject::destroyed, this, &TkvDBCombo::ownerGone);
    connect(Form, &TfrmObject::reconnected, this, [this] {
        if (OnReconnected)
            OnReconnected();
    });
    if (Form->dbsMain) {
        FConnection = Form->dbsMain;
        connect(Form->dbsMain, &TkvConnection::closed, this, &TkvDBCombo::ownerGone);
    }
    FWindow->SetOwnerForm(Form);
    if (OnOwner)
        OnOwner(Form);
}

void TkvDBCombo::ownerGone()
{
    // Already let go and closing (its connection closed, then its window went).
    if (FClosing && !FOwner)
        return;
    if (OnRelease)
        OnRelease();
    unbind();
    FOwner = nullptr;
    FWindow->SetOwnerForm(nullptr);
    if (FClosing)
        return;
    FClosing = true;
    KvCloseChildLater(FWindow);
}

void TkvDBCombo::BindQueryAndTitle(TkvQuery *Query, const QString &Caption)
{
    if (!FOwner || !FOwner->dbsMain)
        return;
    Query->Close();
    Query->SetConnection(FOwner->dbsMain);
    FWindow->SetToolCaption(Caption, FOwner->dbsMain);
}

void TkvDBCombo::Refill()
{
    QObject *current = FOwner.data();
    fill();
    int index = -1;
    for (int i = 0; i < FCombo->count() && index < 0; ++i)
        if (current && FCombo->itemData(i).value<QObject *>() == current)
            index = i;
    if (index < 0) {
        ownerGone();
        return;
    }
    FCombo->setCurrentIndex(index);
}
