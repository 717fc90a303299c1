// The import of saved connections from earlier versions of the product ("接続先リスト取込").
#pragma once

#include "flogon_store.h"

#include <QDialog>

class QTreeWidget;
class QAction;

class TfrmConnection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnection(QWidget *parent = nullptr);
    // Lists the older versions' saved connections and imports the selected ones into AList's
    // store; true when entries were imported. Without any to import it says so and raises the
    // silent abort.
    static bool ShowWindow(QList<TkvSavedConnection> &AList);

    QTreeWidget *lstUserID = nullptr;
    QAction *actImport = nullptr, *actExit = nullptr;

    void LoadForeignLists();
    // Imports the selected entries; returns how many were added.
    int ImportSelected(QList<TkvSavedConnection> &AList);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void LoadWindowSettings();
    void SaveWindowSettings();
    QList<TkvSavedConnection> FEntries;
};
