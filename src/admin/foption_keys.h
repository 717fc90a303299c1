// The key-assignment rules of the options dialog's page "キー操作", without a display: the 67
// commands that can carry a shortcut in their six menu groups, which key combinations a command
// may get, and the shortcut text each one is stored as.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <Qt>

// One menu group of the page: its caption and its commands' action names, in order.
struct TkvShortcutGroup {
    QString Caption;
    QStringList Actions;
};
const QList<TkvShortcutGroup> &KvShortcutGroups();

// The settings name of a command's shortcut ("DBCommit", "ObjectOpen" for the connection
// windows' "actOpen").
QString KvShortcutSettingName(const QString &ActionName);
// The caption the page shows for a command whose main-window action has none (the connection
// windows' object commands are carried by captionless actions there).
QString KvShortcutCaption(const QString &ActionName);

// The Windows key code the rules are written in for a Qt key (layout of a Japanese keyboard for
// the punctuation keys); 0 for a key without one.
int KvVirtualKeyOf(int QtKey);

// What a key typed on a command does.
enum class TkvKeyAction {
    Ignore, // not a shortcut key: the page changes nothing
    Clear,  // Space: the command loses its shortcut
    Assign, // Text is the new shortcut
};
struct TkvKeyCapture {
    TkvKeyAction Action = TkvKeyAction::Ignore;
    QString Text; // the shortcut text ("Ctrl+A", "F1", "Del") for Assign
};
// The rule for a key with the modifiers held: Space clears; Delete, digits and letters (only
// with Shift, Ctrl or Alt), F1 to F10 and the punctuation keys of codes 186 to 190, 192 to 221
// and 223 are assigned; every other key is ignored (F11, F12, "/", "^", cursor and editing keys).
TkvKeyCapture KvCaptureKey(int QtKey, Qt::KeyboardModifiers Modifiers);
