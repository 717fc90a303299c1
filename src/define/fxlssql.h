// The settings dialog of the data frame's spreadsheet output: file, direction, start cell, sheet,
// template, refresh and titles.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;

// The extension of new spreadsheet files (ExcelExt, ".xlsx" when unset) and the file filter of
// their dialogs.
QString ExcelExtension();
QString ExcelFileFilter();
// A chosen name without extension, or with one other than .xlsx / .xls, gets the extension.
QString WithExcelExtension(const QString &FileName);

class TfrmXlsSQL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmXlsSQL(QWidget *AOwner);

    QLineEdit *txtSaveFile = nullptr;
    QPushButton *btnSaveFile = nullptr;
    QButtonGroup *rdoExcel = nullptr;      // 0 縦方向, 1 横方向
    QComboBox *cmbColumn = nullptr;        // "A" .. "IV"
    QLineEdit *txtRow = nullptr;
    QLineEdit *txtSheet = nullptr;
    QLineEdit *txtFormFile = nullptr;
    QPushButton *btnFormFile = nullptr;
    QCheckBox *chkRefresh = nullptr;
    QButtonGroup *rdoExcelTitle = nullptr; // 0 項目名, 1 コメント, 2 出力しない
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // The checks of the start button; on success the settings are stored and the dialog closes.
    void btnOkClick();
};
