// The script-name table window "スクリプト名テーブル編集 - schema.table @ database/server:port":
// a table of the user's database that gives script output the file name of each object (owner,
// object_name, object_type, script_name). The window checks the table, makes it on request, fills
// it with one row per object (of its own schema or of all), edits the rows in the data frame and
// records it as the database's script-name table. It is opened, modally, by the button "設定" of
// the script output options.
#pragma once

#include "kvforms.h"

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TfraData;
class TfrmObject;
class TkvComboBox;
class TkvDBCombo;

// The statement that finds a table or a view Schema.Name (bound to :SCHEMA and :TBLNM, each twice)
// with the object list's fragments of the server.
QString NameTableCheckSQL(int DBVer, int ServerVersion);
// The SELECT of the table's four columns.
QString NameTableSelectSQL(const QString &Schema, const QString &Name);
// The CREATE TABLE of a new script-name table: the four columns, nothing more.
QString NameTableCreateSQL(const QString &Schema, const QString &Name);
// The INSERT that fills the table with one row per object (each overload of a routine its own):
// of the schema OwnSchema, or of every schema when OwnSchema is empty. The schema goes in as a
// literal; objects whose owner, name and type are in the table already are left out. Advanced
// Server adds procedures, packages and synonyms.
QString NameTableFillSQL(const QString &Schema, const QString &Name, const QString &OwnSchema, int DBVer, int ServerVersion,
                         bool PostgresPlus);

class TfrmNameTable : public TkvForm {
    Q_OBJECT
public:
    enum class L_ENM_RELOAD_RESULT { DEFAULT, NONE, SELECT, LAYOUT };

    // Opens the window for the connection and waits until it is closed.
    static void ShowWindow(TfrmObject *AOwner);
    // Test seam: called in place of the modal wait, with the window open; it closes afterwards.
    static std::function<void(TfrmNameTable *)> &ExecHook();

    explicit TfrmNameTable(TfrmObject *AOwner);
    ~TfrmNameTable() override;

    TfrmObject *Owner() const;
    L_ENM_RELOAD_RESULT ReloadResult() const { return L_enmRelRes; }

    QToolBar *tolCmd = nullptr;
    QAction *actCommit = nullptr, *mnuInstData = nullptr, *actExit = nullptr;
    QToolButton *btnCommit = nullptr;
    QMenu *popDataGenerate = nullptr;
    QComboBox *cmbDBName = nullptr;
    QWidget *pnlName = nullptr;
    TkvComboBox *cmbSchema = nullptr, *cmbName = nullptr;
    TfraData *fraData = nullptr;

    // Checks the table of the two combos and shows its rows. Raises the error of a table whose
    // columns cannot be read (the result is then LAYOUT).
    void Reload(QObject *Sender) override;
    void DBChange(QObject *Sender) override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

    // The connection chosen becomes the owner; its recorded table is shown.
    void cmbDBNameSelect();
    // "登録(&C)": checks the table (making it on request) and records it for the database.
    void btnCommitClick();
    // "初期データ登録": one row per object.
    void mnuInstDataClick();
    void cmbSchemaDropDown();
    void cmbNameDropDown();

protected:
    bool FormCloseQuery() override;

private:
    void setCaption();
    QString database() const;

    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    L_ENM_RELOAD_RESULT L_enmRelRes = L_ENM_RELOAD_RESULT::DEFAULT;
};

// Registers the window under the name the script output options ask for ("TfrmNameTable").
void KvRegisterNameTableWindow();
