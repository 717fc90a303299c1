// The performance window ("パフォーマンス情報 - " + connection key): the cumulative statistics of
// the connection's database (one row per column of pg_stat_database, read by name, beside the
// values of saved snapshots and optionally the increments between them) and four lists of the
// per-table and per-index statistics views, each with a search. Snapshots of the database
// statistics are text files in the data folder's "stat" folder, one series per server, port and
// database; TfrmStatList deletes old ones. The shown list goes to a workbook.
#pragma once

#include "kvforms.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TfrmObject;
class TkvListView;
class TkvMemo;
class TkvNumEdit;
class TkvDBCombo;
class TkvQuery;
class TkvStrEdit;

// ---------------------------------------------------------------------------------------------
// Performance history files

// The folder of the history files: the data folder + "stat/".
QString PerformHistoryDir();
// The series of a connection: database, server and port, cleaned for a file name. Two servers
// with databases of the same name keep their snapshots apart.
QString PerformSeriesKey(const QString &Server, const QString &Port, const QString &Database);
// The history file names (no folder) of a series, sorted by name (oldest first). Only names of
// exactly that series: "DBSTAT" + key + yyyymmddHHnn [+ two digits] + ".log".
QStringList PerformHistoryFiles(const QString &SeriesKey);
// The column caption of a history file: "yy/mm/dd HH:nn" from the digits after the key; empty
// when the name holds no date.
QString PerformFileNameToDate(const QString &FileName, const QString &SeriesKey);
// The name of a new history file of the series saved at Time (folder included), numbered when a
// file of that minute exists.
QString PerformNewHistoryFile(const QString &SeriesKey, const QDateTime &Time);
// Writes the statistics as lines "name<TAB>value" ending in CR LF, UTF-8 without byte-order
// mark; false when the file cannot be written.
bool WritePerformHistory(const QString &FileName, const QList<QPair<QString, QString>> &Values);
// The values of a history file by statistic name (the text before the first tab); empty when
// the file cannot be read.
QHash<QString, QString> ReadPerformHistory(const QString &FileName);
// Newer minus Older: whole numbers as 64-bit integers, decimal fractions as decimals (with the
// larger number of places of the two); a text that is no number counts as 0.
QString PerformIncrement(const QString &Newer, const QString &Older);

// ---------------------------------------------------------------------------------------------
// The window

class TfrmPerform : public TkvForm {
    Q_OBJECT
public:
    // Opens the window of the connection, or brings its open one to the front.
    static TfrmPerform *ShowWindow(TfrmObject *AOwner);
    static QString CaptionFor(TfrmObject *AOwner);

    explicit TfrmPerform(TfrmObject *AOwner);
    ~TfrmPerform() override;

    // Tool bar.
    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actLog = nullptr, *actSave = nullptr, *actDelete = nullptr, *actOutput = nullptr,
            *actExcel = nullptr, *actExit = nullptr;
    QToolButton *btnLog = nullptr, *btnOutput = nullptr;
    QMenu *popLog = nullptr, *popOutput = nullptr;
    QComboBox *cmbDBName = nullptr;
    QLabel *lblLogCount = nullptr;
    TkvNumEdit *txtLogCount = nullptr;
    QCheckBox *chkInc = nullptr;
    // Pages and lists.
    QTabWidget *pagStat = nullptr;
    QWidget *tabDbStat = nullptr, *tabTblIoSTAT = nullptr, *tabTblAcStat = nullptr, *tabIdxIoSTAT = nullptr,
            *tabIdxAcStat = nullptr;
    TkvListView *lstDbStat = nullptr, *lstTblIoStat = nullptr, *lstTblAcStat = nullptr, *lstIdxIoStat = nullptr,
                *lstIdxAcStat = nullptr;
    QSplitter *splDbStat = nullptr;
    TkvMemo *txtHint = nullptr;
    // Search panel, moved onto the active tab (not on the database tab).
    QWidget *pnlFind = nullptr;
    TkvStrEdit *txtFind = nullptr;
    QToolButton *btnFind = nullptr;
    TkvQuery *qryStat = nullptr;

    // The role of a database statistics row that holds its description.
    static constexpr int HintRole = Qt::UserRole + 1;

    TfrmObject *OwnerConnectionForm() const { return FOwner; }
    // The snapshot series of the window's connection.
    QString SeriesKey() const;
    // The list of the active tab.
    TkvListView *ActiveList() const;
    // The description of a statistic of pg_stat_database (case-insensitive); empty when none.
    static QString ItemDescription(const QString &Name);

    void Reload(QObject *Sender) override;
    void DBChange(QObject *Sender) override;
    void cmbDBNameChange();
    void ShowDbStat();
    // The table and index lists with the search text.
    void ShowTblIoStat(const QString &Find);
    void ShowTblAcStat(const QString &Find);
    void ShowIdxIoStat(const QString &Find);
    void ShowIdxAcStat(const QString &Find);
    // "データベース統計の保存(&S)": after the question, a snapshot of the current values.
    void SaveExecute();
    // "履歴の削除(&D)": the deletion dialog over every snapshot of the series.
    void actDeleteExecute();
    // "Excel出力(&E)": the active list to a workbook; partial after Escape, and said so.
    void actExcelExecute();

protected:
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;
    bool FormCloseQuery() override;

private:
    void updateActions();
    void tabChanged();
    // Fills List from a statistics view: one column per column of the view (timestamps as
    // "yyyy/mm/dd hh24:mi:ss"), right-aligned from column RightFrom, with the search over
    // SearchFields when Find is not empty.
    void showViewStat(TkvListView *List, const QString &View, int RightFrom, const QStringList &SearchFields,
                      const QString &Find);
    // The columns of a view of pg_catalog in order, each with whether it is a timestamp.
    QList<QPair<QString, bool>> viewColumns(const QString &View);

    QPointer<TfrmObject> FOwner;
    TkvDBCombo *FDBCombo = nullptr;
    bool FClosing = false;
    bool FShownOnce = false;
    bool FLoading = false;
};

// The snapshot deletion dialog ("データベース統計履歴の削除").
class TfrmStatList : public QDialog {
    Q_OBJECT
public:
    TfrmStatList(QWidget *AOwner, const QStringList &Files, const QString &SeriesKey);

    QListWidget *lstLog = nullptr; // one checkable entry per file: its date
    QLabel *lblHint = nullptr;
    QPushButton *btnDelete = nullptr, *btnClose = nullptr;

    // Shows the dialog over the files (names, oldest first); true when "削除(&D)" closed it, and
    // then Chosen holds the files checked.
    static bool ShowWindow(QWidget *AOwner, const QStringList &Files, const QString &SeriesKey, QStringList &Chosen);

private:
    QStringList FFiles;
};

// Registers the window with the main window's command "actAdminPerform" (and so with the
// connection window's command of the same caption).
void KvRegisterPerformWindow();
