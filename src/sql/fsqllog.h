// The SQL history: one text file per entry ("SQLLOG<n>.SQL") and the index "SQLLOG.IDX" (entry
// file names, newest first) in the temporary folder of the settings, the index held in memory as
// SQLHistoryList. The SQL window and the index adviser add entries and walk them; the history
// dialog TfrmSQLLog lists, previews, searches, reorders and removes them.
//
// The files hold the user's own SQL, which may carry passwords (ALTER ROLE ... PASSWORD): the
// folder is made owner-only when the history creates it, and every history file is owner-only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolBar;
class QToolButton;
class QWidget;
class TkvMemo;

// The file of history entry Index (Option.TempDir + its name); empty when Index is out of range.
QString SQLHistoryFileName(int Index);

// Writes the index file from SQLHistoryList (encoding of the settings, with its byte-order mark,
// owner-only). Returns false when it could not be written.
bool WriteSQLHistoryIndex();

// Adds Lines (one editor line each) as the newest history entry: writes the entry file and the
// index. Always writes the new entry: when the list is full (SQLBuf names or more) or every
// number from 1 to SQLBuf is held by an older name (after SQLBuf was lowered), the oldest names
// are dropped until a number is free. A failure shows "ファイルのアクセスに失敗しました。
// OSの権限を見直してください。" and returns false; nothing happens when SQLBuf is 0 or less.
bool AddSQLHistory(const QStringList &Lines);

// The text of history entry Index, read in the encoding of the settings; false (and an empty
// text) when the file cannot be read.
bool ReadSQLHistory(int Index, QString &Text);

// The history dialog. ShowWindow shows it modally over Owner and returns the history index the
// user picked, or -1.
class TfrmSQLLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSQLLog(QWidget *AOwner);
    ~TfrmSQLLog() override;

    static int ShowWindow(QWidget *AOwner);
    // Tests reach the shown dialog here; null while none is open.
    static TfrmSQLLog *Current();

    QListWidget *lstSQL = nullptr;
    TkvMemo *txtSQL = nullptr;
    QToolBar *tolCmd = nullptr;
    QToolButton *btnSelect = nullptr, *btnExit = nullptr, *btnUp = nullptr, *btnDown = nullptr,
                *btnDel = nullptr, *btnFind = nullptr;
    QLineEdit *txtFind = nullptr;

    // The items (one per history entry, in history order): the file's time, four blanks and its
    // first five lines joined by blanks; empty for an unreadable file.
    void LoadItems();
    static QString ItemText(int Index);
    // Whether item Index is marked as a search hit.
    bool IsHit(int Index) const;

    void lstSQLClick();
    void btnSelectClick();
    void btnExitClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void btnFindClick();

protected:
    void done(int r) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void moveSelected(int Delta);
    void LoadWindowSettings();
    void SaveWindowSettings();

    bool FIsSelect = false;
    int FResult = -1;
};
