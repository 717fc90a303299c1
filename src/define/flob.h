// The editor of one binary cell of the data frame: the value as text, as a hexadecimal dump or
// as a picture; loading from a file (or a dropped file), saving to a file, copying the picture,
// setting the value to NULL. Only what the user changed is handed back.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class TkvMemo;

// A cell value: NULL, or bytes (possibly none).
struct TLobValue {
    bool Null = true;
    QByteArray Data;
};

class TfrmLob : public QDialog {
    Q_OBJECT
public:
    // Runs the dialog over Value. True when the user changed the value and closed with OK (or
    // set it to NULL); Value then holds the new value. False leaves Value as it was.
    static bool ShowWindow(QWidget *AOwner, const QString &FieldName, TLobValue &Value, bool ReadOnly);

    TfrmLob(QWidget *AOwner, const QString &FieldName, const TLobValue &Value, bool ReadOnly);
    ~TfrmLob() override;

    // "BMP", "PNG", "JPG", "GIF", "TIF", "WMPHOTO" (JPEG XR), "OTHER" (another decodable
    // picture) or "UNKNOWN" (no picture, an empty value, or a picture that cannot be decoded).
    static QString GetImageFormat(const QByteArray &Data);
    // The text of bytes as the text page shows it: UTF-8, and when that reads blank, Shift_JIS,
    // UTF-16 big endian, ASCII and UTF-16 little endian in turn.
    static QString DecodeText(const QByteArray &Data);
    // One line per 16 bytes, bytes as two upper-case digits separated by blanks.
    static QString HexDump(const QByteArray &Data);

    TLobValue Value() const { return FValue; }
    bool Changed() const { return FChanged; }
    void ChoosePage();
    void ShowData();
    // Loading and saving without their file dialogs (the dialogs end in these).
    void LoadFromFile(const QString &FileName);
    void SaveToFile(QString FileName);
    void SetNull(); // after the question; closes with OK
    void CopyPicture();

    QTabWidget *pagData = nullptr;
    QWidget *tabText = nullptr, *tabImage = nullptr, *tabBinary = nullptr, *tabOther = nullptr;
    TkvMemo *txtData = nullptr;
    QPlainTextEdit *txtBinary = nullptr;
    QLabel *ImgBytes = nullptr;
    QPushButton *btnImageOpen = nullptr, *btnClipCopy = nullptr, *btnImageSave = nullptr;
    QPushButton *btnSaveToFile = nullptr, *btnLoadFromFile = nullptr, *btnDataDelete = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void btnOkClick();
    void btnDataDeleteClick();
    void loadFromFileDialog();
    void saveToFileDialog();
    void StoreText();
    void LoadWindowSettings();
    void SaveWindowSettings();

    TLobValue FValue;
    bool FChanged = false;
    bool FReadOnly = false;
    bool FTextShown = false; // the text page holds the value's text (not edited by the user yet)
    bool FHexShown = false;
    QString FFormat;
    QImage FImage;
};
