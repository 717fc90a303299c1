// The modal comment editor: a long text of a grid cell (column comments) edited in a window.
#pragma once

#include <QDialog>

class TkvMemo;
class QPushButton;

class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    // Shows the editor modally on AComment; returns mrOk or mrCancel. On OK AComment receives
    // the edited text (rows joined with CR LF). A read-only call cannot be confirmed.
    static int ShowWindow(QString &AComment, bool i_bReadOnly);

    TkvMemo *txtComment;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    explicit TfrmMemo(QWidget *parent);
    void LoadLayout();
    void SaveLayout();
};
