// "GREP": the options of the full-text search over the objects' DDL (word, scope, case).
#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TfrmGrep : public QDialog {
    Q_OBJECT
public:
    // Mode: 0 the selected objects, 1 the objects listed, 2 the current tree node listed anew,
    // 3 every object. On OK the word (upper-cased unless CharCase), the scope and the case switch
    // are handed back and the result is true; on cancel the three stay as they were.
    static bool ShowWindow(QString &GrepWord, int &Mode, bool &CharCase);

    explicit TfrmGrep(QWidget *parent = nullptr);

    QLineEdit *txtGrepWord = nullptr;
    QGroupBox *rdoObject = nullptr;
    QButtonGroup *grpObject = nullptr;
    QCheckBox *chkCharCase = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    int Mode() const;
    void SetMode(int Mode);
    void btnOkClick();

    // Test seam: called in place of the modal run (the hook clicks the buttons).
    static std::function<void(TfrmGrep *)> &ExecHook();
};
