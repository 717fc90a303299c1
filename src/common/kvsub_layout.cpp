#include "kvsub_layout.h"

#include "kvsub_globals.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

QSize KvMinimumSizeOf(const QWidget *Window)
{
    const QSize set = Window->minimumSize();
    return set.isEmpty() ? Window->minimumSizeHint().expandedTo(QSize(0, 0)) : set;
}

QRect KvFitOnScreen(const QRect &Stored, const QSize &Minimum)
{
    QRect r(Stored.topLeft(), Stored.size().expandedTo(Minimum).expandedTo(QSize(1, 1)));
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return r;
    // The strip along the top edge is where the window is grabbed to move it.
    const QRect grip(r.left(), r.top(), r.width(), qMin(r.height(), 30));
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect seen = s->availableGeometry().intersected(grip);
        if (seen.width() >= qMin(grip.width(), 80) && seen.height() >= qMin(grip.height(), 10))
            return r;
    }
    const QRect avail = primary->availableGeometry();
    r.setSize(r.size().boundedTo(avail.size()).expandedTo(Minimum));
    r.moveCenter(avail.center());
    r.moveTopLeft(QPoint(qMax(r.left(), avail.left()), qMax(r.top(), avail.top())));
    return r;
}

void KvLoadWindowBounds(QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->KeyExists(Key) || !SettingsRegistry->OpenKey(Key, false))
        return;
    const QRect r(SettingsRegistry->GetInteger(QStringLiteral("Left"), Window->x()),
                  SettingsRegistry->GetInteger(QStringLiteral("Top"), Window->y()),
                  SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()),
                  SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()));
    SettingsRegistry->CloseKey();
    const QRect fitted = Window->isWindow() ? KvFitOnScreen(r, KvMinimumSizeOf(Window))
                                            : QRect(r.topLeft(), r.size().expandedTo(KvMinimumSizeOf(Window)));
    Window->move(fitted.topLeft());
    Window->resize(fitted.size());
}

bool KvWindowIsNormal(const QWidget *Window)
{
    const auto *sub = qobject_cast<const QMdiSubWindow *>(Window->parentWidget());
    const QWidget *w = sub ? static_cast<const QWidget *>(sub) : Window;
    return !(w->isMaximized() || w->isMinimized());
}

void KvReadWindowSize(QWidget *Window)
{
    if (!KvWindowIsNormal(Window))
        return;
    // Never below the window's smallest size: a stored size smaller than its contents allow (an
    // older layout, a damaged value) would leave a frame nothing fits in.
    const QSize minimum = Window->minimumSize().expandedTo(Window->minimumSizeHint());
    Window->resize(qMax(SettingsRegistry->GetInteger(QStringLiteral("Width"), Window->width()), minimum.width()),
                   qMax(SettingsRegistry->GetInteger(QStringLiteral("Height"), Window->height()), minimum.height()));
}

void KvWriteWindowSize(const QWidget *Window)
{
    if (!KvWindowIsNormal(Window))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), Window->width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), Window->height());
}

void KvLoadWindowSize(QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    KvReadWindowSize(Window);
    SettingsRegistry->CloseKey();
}

void KvSaveWindowSize(const QWidget *Window, const QString &Key)
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(Key, true))
        return;
    KvWriteWindowSize(Window);
    SettingsRegistry->CloseKey();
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
