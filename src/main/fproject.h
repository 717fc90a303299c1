// The schema filter dialog of a connection window: which schemas its tree shows when the filter
// is "設定". The choice is kept per database name under "OBJECTTREE\" + database, value "Schema".
#pragma once

#include <QDialog>

class QListWidget;
class TfrmObject;

class TfrmProject : public QDialog {
    Q_OBJECT
public:
    // Modal; true when the user confirmed (the choice is then stored), false when cancelled.
    // ProjectName is not used.
    static bool ShowWindow(TfrmObject *AOwner, const QString &ProjectName);

    QListWidget *chkUserList = nullptr;

    void btnOkClick();

private:
    explicit TfrmProject(TfrmObject *AOwner);
    TfrmObject *FOwner;
};
