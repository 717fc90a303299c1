// The connection choice of a window that works on one connection window (the SQL window, the
// script window, the statistics windows and the list windows of a connection). Its combo lists
// the main window's connections and follows their changes; the chosen one becomes the window's
// owner. When the owner goes (its window or its connection closed, or no longer listed by the
// main window) the window lets go of it and closes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QWidget;
class TfrmObject;
class TkvForm;
class TkvQuery;

// Closes a child window (its frame in the work area, when it has one) once the current event has
// ended: a window whose connection went away never outlives the event that told it so.
void KvCloseChildLater(QWidget *Window);

// The connection text of a connection window: form 0 user @ database/server:port, form 1 with
// ":" and the schema; Shorten cuts it for a task button. Empty without a connection.
QString KvConnectionText(const TfrmObject *Form, quint8 Kind, bool Shorten = false);

class TkvDBCombo : public QObject {
    Q_OBJECT
public:
    // Owner: the window's own pointer to its connection window, kept up to date here.
    TkvDBCombo(TkvForm *Window, QComboBox *Combo, QPointer<TfrmObject> &Owner);

    // The text of a listed connection window; by default the main window's text for it. An
    // owner the main window does not list (yet) is then found by this text.
    std::function<QString(TfrmObject *)> ItemText;
    // A connection window became the owner (the owner form of the window is set): the window
    // binds its queries, caption and whatever it shows.
    std::function<void(TfrmObject *)> OnOwner;
    // The owner is going: the window lets go of its connection before it closes.
    std::function<void()> OnRelease;
    // The owner's session was logged on again after its loss: the window reads again what it
    // showed from the old one.
    std::function<void()> OnReconnected;

    // Fills the combo and makes AOwner the owner (selected when listed).
    void Start(TfrmObject *AOwner);
    // The connection chosen in the combo becomes the owner; the owner chosen again (its list
    // opened and the item it shows picked) changes nothing.
    void Select();
    // The combo shows a connection other than the owner: choosing it would change the owner.
    bool ShowsOther() const;
    // The main window's connections changed: the combo is filled again with the owner selected;
    // the window closes when the owner is no longer among them.
    void Refill();
    // Binds Query to the owner's connection and titles the window Caption + " - " + the
    // connection key, its task button the key (longer than 12 characters: cut to 10 and "…").
    void BindQueryAndTitle(TkvQuery *Query, const QString &Caption);
    // The window is being destroyed: a going owner no longer closes it.
    void WindowClosing() { FClosing = true; }

private:
    TfrmObject *shown() const;
    void fill();
    void setOwner(TfrmObject *Form);
    void ownerGone();
    void unbind();

    TkvForm *FWindow;
    QComboBox *FCombo;
    QPointer<TfrmObject> &FOwner;
    QPointer<QObject> FConnection; // the owner's connection, watched for its close
    bool FClosing = false;
};
