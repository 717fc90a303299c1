// The print dialog ("印刷") and text pagination.
//
// Every print command goes through TfrmPrint::ShowWindow with a title and a print procedure.
// The procedure records its pages between BeginPrint and EndPrint, laying text out with
// PrintSource; the dialog then prints the pages or shows them in the preview.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

using TkvPrintProc = std::function<void()>;

class TfrmPrint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget *parent = nullptr);

    // The whole print interaction.
    static void ShowWindow(const QString &Title, const TkvPrintProc &PrintProc);
    // For print procedures: start and end the recording.
    static void BeginPrint();
    static void EndPrint();
    // Lays Source out on recorded pages: the title centred above each page, the page number
    // centred below it. The text flows on over as many pages as it needs; nothing is cut off.
    static void PrintSource(const QString &Title, const QStringList &Source, bool ResetPageNumber);

    // Sends the recorded pages to the printer with this dialog's copies, collation and range.
    void PrintPages();

    QString FTitle;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnPreview = nullptr, *btnHelp = nullptr;
    QSpinBox *txtCopies = nullptr;
    QCheckBox *chkCollate = nullptr;
    QButtonGroup *grpOrientation = nullptr;
    QRadioButton *rdoPortrait = nullptr, *rdoLandscape = nullptr;
    QSpinBox *btnTopMargin = nullptr, *btnBottomMargin = nullptr, *btnLeftMargin = nullptr, *btnRightMargin = nullptr;
    QComboBox *cmbPrinterName = nullptr;
    QPushButton *btnProperty = nullptr;
    QRadioButton *rdoRangeAll = nullptr, *rdoRangeSelect = nullptr;
    QSpinBox *txtRangeFrom = nullptr, *txtRangeTo = nullptr;
    QLabel *lblRange = nullptr;
    QListWidget *lstFontName = nullptr;
    QSpinBox *txtFontSize = nullptr;


    // The dialog state of the running interaction: 0 done, 1 print, 2 preview.
    static int State();

private:
    // Printing to a PDF file without a file name asks for one, in the folder of the last one,
    // and asks before writing over a file that is there; false when the user cancels.
    static bool AskPdfFileName(QWidget *Parent);
    // Lets go of the PDF file a print was written to.
    static void ForgetPdfFileName();
    void ApplyPrinter();
    void ApplyDeviceSettings();
    void StoreSettings();
    void LoadSettings();
    void btnOkClick();
    void btnPreviewClick();
    void btnPropertyClick();
    void txtCopiesChange();
    void rdoRangeClick();
};
