// The comment check ("コメントチェック - " + connection key): the comment lines of the DDL of the
// routines, aggregates and packages selected in a connection window's list, with the comment
// parts in green; a double click opens the program's source window at the line. The list goes to
// a spreadsheet or the clipboard.
#pragma once

#include "kvforms.h"
#include "ktooloutput.h"

#include <QList>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;
class TfrmObject;

class TfrmComment : public TkvForm {
    Q_OBJECT
public:
    // One program to check, taken from the list when the window opens.
    struct TKvObjectInfo {
        quint32 nOid = 0; // routines and aggregates; 0 for packages
        QString sName;
        QString sSchema;
        int nObjType = 0;
        QString sUniqueInfo; // the argument types; empty for packages
    };

    explicit TfrmComment(TfrmObject *AOwner);

    QLabel *lblExplain = nullptr;
    QToolBar *tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QTableWidget *grdComment = nullptr;
    QMenu *popComment = nullptr;
    QAction *mnuSource = nullptr;

    const QList<TKvObjectInfo> &Programs() const { return L_wProgramList; }

    // Re-reads the DDL of the programs and lists their comment lines.
    void Reload(QObject *Sender) override;
    void ReadComments();
    // Opens the source window of the current row's program at its line; the window, or null.
    QWidget *mnuSourceClick();
    void actExcelExecute();
    void actCopyExecute();
    // The rows as the outputs write them: the title row and the data rows, columns 1 to 5
    // (WithOid: the object id first, no title row).
    TkvToolRows OutputRows(bool WithOid) const;

    // The marks a listed row keeps.
    enum { NameRole = Qt::UserRole + 1, KindRole, SchemaRole, StateRole, MessageRole };

protected:
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void sizeLastColumn();
    int appendRow(const TKvObjectInfo &P, bool First, const QString &Line, const QString &Text, int State, bool Message);

    TfrmObject *FOwner;
    QList<TKvObjectInfo> L_wProgramList;
    bool FShownOnce = false;
};

// Registers the connection window's command "actComment".
// The status text after Escape stopped the reading: Done of Total programs were read, so the list
// holds the comments of those only.
QString KvCommentStoppedText(int Done, int Total);

void KvRegisterCommentWindow();
