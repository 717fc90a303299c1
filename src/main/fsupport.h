// The support information window ("サポート情報"): program, client library, operating system,
// rights and PATH, to copy into a support request.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

class TfrmSupport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSupport(QWidget *parent = nullptr);
    // Builds, shows modally and frees the window; returns the dialog's result.
    static int ShowWindow();
    // The lines the window shows.
    static QStringList SupportLines();
    // The PATH lines: the first after its label, each further entry indented by 23 blanks.
    static QStringList PathLines(const QString &Path);

    QPlainTextEdit *txtSupport = nullptr;

    void actCopyExecute();
    // "印刷(&P)": the text box's lines through the print dialog, titled "サポート情報".
    void actPrintExecute();
    // The print procedure of that command: records the lines as one print job.
    void PrintText();
};
