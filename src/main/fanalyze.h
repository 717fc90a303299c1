// "統計情報": planner statistics with ANALYZE, for one table or materialized view (optionally some
// of its columns) or for every object selected in a connection window's list.
#pragma once

#include "fobjectcmd.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

// Analyzes the objects in order; Deselect is called for each one done. Stops at the first failure
// (Error receives the server's text) and at Escape. Returns the number analyzed.
int KvAnalyzeObjects(TfrmObject *Form, const QList<TkvObjectRef> &Items, const std::function<void(int Index)> &Deselect,
                     QString *Error);

class TfrmAnalyze : public QDialog {
    Q_OBJECT
public:
    // With a schema or a table: single-table mode. With neither: the selection (and Deselect to
    // take handled objects out of the owner's list) is analyzed.
    static void ShowWindow(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable,
                           const QList<TkvObjectRef> &Selection = {}, const std::function<void(int)> &Deselect = {});

    TfrmAnalyze(TfrmObject *AOwner, const QString &i_sSchema, const QString &i_sTable,
                const QList<TkvObjectRef> &Selection, const std::function<void(int)> &Deselect);

    QComboBox *cmbTableName = nullptr;
    QCheckBox *chkColumn = nullptr;
    QListWidget *lstColumn = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    bool Only() const { return L_bOnly; }

    void btnOkClick();
    void FillColumns();

    // Test seam: called in place of the modal run.
    static std::function<void(TfrmAnalyze *)> &ExecHook();

private:
    QPointer<TfrmObject> FOwner;
    QString L_sSchema;
    bool L_bOnly = false;
    QList<TkvObjectRef> FSelection;
    std::function<void(int)> FDeselect;
    int FDone = 0; // objects of the selection analysed by earlier starts
};
