#include "kvsub_layout.h"

#include "kvsub_globals.h"

#include <QWidget>

void KvLoadWindowBounds(QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(Key) || !SettingsRegistry->OpenKey(Key, false))
        return;
    const QRect r(SettingsRegistry->GetInteger(QStringLiteral("Left"), Window->x()),
                  SettingsRegistry->GetInteger(QStringLiteral("Top"), Window->y()),
                  SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()),
                  SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()));
    SettingsRegistry->CloseKey();
    Window->move(r.topLeft());
    Window->resize(r.size());
}

void KvSaveWindowBounds(const QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Left"), Window->x());
    SettingsRegistry->WriteInteger(QStringLiteral("Top"), Window->y());
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), Window->width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), Window->height());
    SettingsRegistry->CloseKey();
}
