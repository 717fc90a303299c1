// The server information window ("サーバ情報 - " + connection key): the server's databases with
// the properties of the chosen one, the run-time parameters of pg_settings with a search and a
// category, postgresql.auto.conf and the version page. A parameter is changed for the program's
// own session (set_config) or, from 9.4, in the server's configuration (ALTER SYSTEM) followed by
// a configuration reload.
#pragma once

#include "flistform.h"

#include <QStringList>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TkvComboBox;
class TkvListView;
class TkvMemo;
class TkvQuery;
class TkvStrEdit;

// Whether the server quotes the elements of the parameter's list value (search_path,
// temp_tablespaces, the preload-library lists, unix_socket_directories).
bool KvIsQuotedListParameter(const QString &Name);
// The elements of a list value as the server shows it ("\"$user\", public"): split at the commas
// outside double quotes, blanks around them dropped, quotes taken off (a doubled quote is one).
QStringList KvSplitListValue(const QString &Value);
// "ALTER SYSTEM SET name = value": the value as one literal, or for a quoted-list parameter as
// its elements, one literal each (one literal would make the whole text a single element).
QString KvAlterSystemSetSQL(const QString &Name, const QString &Value);

class TfrmDB : public TkvListForm {
    Q_OBJECT
public:
    static QString ToolName() { return QStringLiteral("サーバ情報"); }
    explicit TfrmDB(TfrmObject *AOwner);

    QAction *actRefresh = nullptr, *actExit = nullptr;
    QAction *actChangeParam = nullptr, *actAlterSystem = nullptr, *actAlterSystemReset = nullptr,
            *actAlterSystemResetAll = nullptr;
    QMenu *popParam = nullptr;
    QTabWidget *pagDB = nullptr;
    QWidget *tabDB = nullptr, *tabParam = nullptr, *tabAutoConf = nullptr, *tabVersion = nullptr;
    // Database page.
    QSplitter *splDB = nullptr;
    QTreeWidget *lstDbList = nullptr;
    TkvListView *lstDbInfo = nullptr;
    // Parameter page.
    QWidget *pnlFind = nullptr;
    TkvStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    QLabel *lblCategory = nullptr;
    TkvComboBox *cmbCategory = nullptr;
    TkvListView *lstParameter = nullptr;
    // File and version pages.
    TkvMemo *txtAutoConfData = nullptr;
    QListWidget *lstVersion = nullptr;
    TkvQuery *qryDbList = nullptr, *qryParameter = nullptr, *qryVersion = nullptr;

    // Reads the active page (the caption first).
    void Reload(QObject *Sender) override;
    void ShowCategories();
    void ShowDatabaseTree();
    void ShowDatabaseInfo();
    void ShowParameters(const QString &Search, const QString &Category);
    void ShowAutoConf();
    void ShowVersion();
    // "値を変更する（現在のセッションのみ適用）": set_config for the program's own session.
    void ChangeSessionParam();
    // Mode 0 ALTER SYSTEM SET, 1 ALTER SYSTEM RESET (SET ... = DEFAULT), 2 ALTER SYSTEM RESET ALL;
    // each followed by pg_reload_conf once it succeeded. Inside the user's open transaction the
    // statements go through a session of their own with the same logon (ALTER SYSTEM cannot run
    // in a transaction block), so that transaction is never ended behind the user's back.
    void AlterSystem(int Mode);
    void actChangeParamUpdate();
    void actAlterSystemUpdate();
    // The selected parameter row as the clipboard takes it: number, name, type and value,
    // separated by tabs; empty without a selection.
    QString SelectedParameterText() const;
    // The copy of the parameter list, by every road (Ctrl+C, the Edit menu, the tool button): the
    // selected row's text on the parameter page; false (nothing copied) without one.
    bool CopyParameterRow();

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    // Runs the statement and the configuration reload on the owner's connection, or on a session
    // of its own when the owner's connection is inside a transaction block.
    void runAlterSystem(const QString &Statement);
    // The time the owner's session last read the server's configuration files.
    static QString confLoadTime(TfrmObject *Owner);
    bool ownerAtLeast(int Version) const;
};

// Registers the window with the main window's command "actAdminDatabase".
void KvRegisterDBWindow();
