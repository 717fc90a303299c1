// The preview of a DDL script before a compile runs it: read-only, with a way to keep the script
// in a file. Shown only when the option ShowDDL is on.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class TkvMemo;
class QPushButton;

class TfrmDDLPreview : public QDialog {
    Q_OBJECT
public:
    // True at once when ShowDDL is off; otherwise shows ASQL modally and returns true when the
    // user starts the run (ASQL then receives the dialog's text), false on cancel.
    static bool ShowWindow(QStringList &ASQL, const QString &Schema, const QString &ObjName);

    explicit TfrmDDLPreview(QWidget *parent = nullptr);
    ~TfrmDDLPreview() override;

    TkvMemo *txtLog = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSave = nullptr;
    QCheckBox *chkModifySource = nullptr;

    // Prepares the dialog for one script: caption, kept names, text.
    void Prepare(const QStringList &ASQL, const QString &Schema, const QString &ObjName);
    // The file name the save dialog proposes ("schema.object.sql", "object.sql"); names are
    // cleaned of characters a file name cannot hold, so the name stays inside the chosen folder.
    QString DefaultFileName() const;
    // Writes the editor's lines, each ended by CR LF, in the options' encoding with its byte-order
    // mark. Raises std::runtime_error when the file cannot be written.
    void SaveToFile(const QString &FileName) const;

    // Test seam: when set, called in place of the modal run; returns the dialog's result.
    static std::function<int(TfrmDDLPreview *)> &ExecHook();

private:
    void btnSaveClick();
    void LoadLayout();
    void SaveLayout();
    QString FSchema;
    QString FObjName;
};
