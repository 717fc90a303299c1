/*
 * Lets the user view one large column value as text, picture or hex bytes, and replace it by
 * typing, from a file or with null. ShowWindow runs the dialog on a copy, FValue, and writes back
 * to the caller only after an accepted change. The pages all draw on the bytes in FValue:
 * ChoosePage judges them and picks a page, then ShowData fills the page in front and runs again
 * when the user changes pages. Code that replaces the bytes while the dialog stays open must call
 * both, in that order.
 */
#include "flob.h"

#include "kvjxr.h"
#include "kvsub_guard.h"

#include "kvforms.h"
#include "kvimages.h"
#include "kvmemo.h"
#include "kvsub_globals.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvwait.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char *const LayoutKey = "\\Software\\Marlowen\\KVP2R\\GUI\\MEMO";
const QString kFileFilter = QStringLiteral("すべてのファイル(*.*) (*)");
constexpr int kHexAskSize = 5000;

QString helpFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html");
}
} // namespace

// True means that Value was replaced; after Cancel, or OK without a change, it is left as it was.
// ChoosePage selects the page with signals blocked, so the first page is filled by an explicit
// ShowData.
bool TfrmLob::ShowWindow(QWidget *AOwner, const QString &FieldName, TLobValue &Value, bool ReadOnly)
{
    TfrmLob dlg(AOwner, FieldName, Value, ReadOnly);
    dlg.ChoosePage();
    dlg.ShowData();
    const bool ok = dlg.exec() == QDialog::Accepted;
    dlg.SaveWindowSettings();
    if (!ok || !dlg.Changed())
        return false;
    Value = dlg.Value();
    return true;
}

TfrmLob::TfrmLob(QWidget *AOwner, const QString &FieldName, const TLobValue &Value, bool ReadOnly)
    : QDialog(AOwner), FValue(Value), FReadOnly(ReadOnly)
{
    setObjectName(QStringLiteral("frmLob"));
    setWindowTitle(QStringLiteral("値の入力"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (IkvMainWindow *main = KvMainWindow())
        setWindowIcon(main->ImageIcon(86));
    setAcceptDrops(true);
    setToolTip(FieldName);
    resize(560, 420);

    pagData = new QTabWidget(this);
    pagData->setObjectName(QStringLiteral("pagData"));
    tabText = new QWidget;
    txtData = new TkvMemo(tabText);
    txtData->setObjectName(QStringLiteral("txtData"));
    (new QVBoxLayout(tabText))->addWidget(txtData);

    tabImage = new QWidget;
    auto *imgLay = new QVBoxLayout(tabImage);
    auto *head = new QHBoxLayout;
    btnImageOpen = new QPushButton(QStringLiteral("ファイルから開く"), tabImage);
    btnClipCopy = new QPushButton(QStringLiteral("クリップボードに出力する"), tabImage);
    btnImageSave = new QPushButton(QStringLiteral("ファイルに保存"), tabImage);
    head->addWidget(btnImageOpen);
    head->addWidget(btnClipCopy);
    head->addWidget(btnImageSave);
    head->addStretch();
    imgLay->addLayout(head);
    auto *scroll = new QScrollArea(tabImage);
    ImgBytes = new QLabel;
    ImgBytes->setObjectName(QStringLiteral("ImgBytes"));
    scroll->setWidget(ImgBytes);
    imgLay->addWidget(scroll, 1);

    tabBinary = new QWidget;
    txtBinary = new QPlainTextEdit(tabBinary);
    txtBinary->setObjectName(QStringLiteral("txtBinary"));
    txtBinary->setReadOnly(true);
    txtBinary->setFont(QFont(QStringLiteral("monospace")));
    (new QVBoxLayout(tabBinary))->addWidget(txtBinary);

    tabOther = new QWidget;
    auto *otherLay = new QVBoxLayout(tabOther);
    otherLay->addWidget(new QLabel(QStringLiteral("特殊な形式のデータにつきましては、ファイルを中継し、"), tabOther));
    otherLay->addWidget(new QLabel(QStringLiteral("他のアプリケーションにて内容の確認・修正を行ってください。"), tabOther));
    btnSaveToFile = new QPushButton(KvIcon(18), QStringLiteral("内容をファイルに保存"), tabOther);
    btnLoadFromFile = new QPushButton(KvIcon(17), QStringLiteral("ファイルの内容をセット"), tabOther);
    btnDataDelete = new QPushButton(KvIcon(41), QStringLiteral("内容を削除"), tabOther);
    for (QPushButton *b : {btnSaveToFile, btnLoadFromFile, btnDataDelete})
        otherLay->addWidget(b, 0, Qt::AlignLeft);
    otherLay->addStretch();

    pagData->addTab(tabText, QStringLiteral("文字列"));
    pagData->addTab(tabImage, QStringLiteral("画像"));
    pagData->addTab(tabBinary, QStringLiteral("バイナリ値"));
    pagData->addTab(tabOther, QStringLiteral("その他"));

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnHelp);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(pagData, 1);
    lay->addLayout(bottom);
    // Plain Enter must not press these buttons. The keyboard way to OK is Ctrl+Enter, handled in
    // keyPressEvent.
    for (QPushButton *b : {btnOk, btnCancel, btnHelp})
        b->setAutoDefault(false);

    connect(btnOk, &QPushButton::clicked, this, KvGuarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile())))
            ShowMsg(QStringLiteral("ヘルプファイルを読込めませんでした。"), MB_ICONERROR);
    });
    btnHelp->setEnabled(QFileInfo::exists(helpFile()));
    connect(btnDataDelete, &QPushButton::clicked, this, KvGuarded([this] { btnDataDeleteClick(); }));
    connect(btnLoadFromFile, &QPushButton::clicked, this, KvGuarded([this] { loadFromFileDialog(); }));
    connect(btnImageOpen, &QPushButton::clicked, this, KvGuarded([this] { loadFromFileDialog(); }));
    connect(btnSaveToFile, &QPushButton::clicked, this, KvGuarded([this] { saveToFileDialog(); }));
    connect(btnImageSave, &QPushButton::clicked, this, KvGuarded([this] { saveToFileDialog(); }));
    connect(btnClipCopy, &QPushButton::clicked, this, KvGuarded([this] { CopyPicture(); }));
    // Connected after the tabs are added, because the first addTab already emits currentChanged,
    // and no format has been chosen by then.
    connect(pagData, &QTabWidget::currentChanged, this, [this] { ShowData(); });

    // Closes the ways of changing the value, while saving to a file and copying the picture stay
    // available. Drops are refused in dragEnterEvent.
    if (FReadOnly) {
        for (QPushButton *b : {btnOk, btnDataDelete, btnLoadFromFile, btnImageOpen})
            b->setEnabled(false);
        txtData->setReadOnly(true);
    }
    LoadWindowSettings();
}

TfrmLob::~TfrmLob() = default;

void TfrmLob::keyPressEvent(QKeyEvent *e)
{
    if (KvCtrlEnterPressesOk(e, btnOk))
        return;
    QDialog::keyPressEvent(e);
}

void TfrmLob::LoadWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), true))
        return;
    KvMarkSizeStoredIfKept(this);
    const int w = SettingsRegistry->GetInteger(QStringLiteral("Width"), width());
    const int h = SettingsRegistry->GetInteger(QStringLiteral("Height"), height());
    SettingsRegistry->CloseKey();
    resize(w, h);
}

void TfrmLob::SaveWindowSettings()
{
    // A maximized or minimized size is not stored, so the next dialog opens at the last normal
    // size.
    if (isMaximized() || isMinimized())
        return;
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(QString::fromLatin1(LayoutKey), true))
        return;
    SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
    SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    SettingsRegistry->CloseKey();
}

// Returns a short format name, or UNKNOWN for bytes that do not decode to a picture. ChoosePage
// takes any other answer, OTHER included, as a picture. SaveToFile uses the name in lower case as
// a file suffix, so JPG gives .jpg.
QString TfrmLob::GetImageFormat(const QByteArray &Data)
{
    if (Data.isEmpty())
        return QStringLiteral("UNKNOWN");
    // JPEG XR has its own decoder and is tested before Qt's reader is asked. The name WMPHOTO
    // later sends ShowData to the same decoder.
    if (KvLooksLikeJpegXr(Data))
        return KvDecodeJpegXr(Data).isNull() ? QStringLiteral("UNKNOWN") : QStringLiteral("WMPHOTO");
    QBuffer buf;
    buf.setData(Data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Asked before read(), because afterwards the answer depends on the state of the reader.
    const QByteArray fmt = reader.format().toLower();
    // The picture must really decode: bytes that start like a PNG but cannot be read are UNKNOWN.
    if (fmt.isEmpty() || reader.read().isNull())
        return QStringLiteral("UNKNOWN");
    if (fmt == "bmp")
        return QStringLiteral("BMP");
    if (fmt == "png")
        return QStringLiteral("PNG");
    if (fmt == "jpeg" || fmt == "jpg")
        return QStringLiteral("JPG");
    if (fmt == "gif")
        return QStringLiteral("GIF");
    if (fmt == "tiff" || fmt == "tif")
        return QStringLiteral("TIF");
    return QStringLiteral("OTHER");
}

namespace {
// Blank as the text page's cascade sees it: nothing but control characters and blanks.
bool isBlank(const QString &Text)
{
    for (const QChar c : Text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}
} // namespace

// Returns the first decoding that holds a character above the plain space, trying UTF-8,
// Shift_JIS, UTF-16BE, Latin-1 and UTF-16LE in turn. Empty data returns at once as empty text. If
// every attempt is blank, the last one is returned.
QString TfrmLob::DecodeText(const QByteArray &Data)
{
    QString text = QString::fromUtf8(Data);
    if (Data.isEmpty() || !isBlank(text))
        return text;
    const QStringConverter::Encoding cascade[] = {QStringConverter::Utf16BE, QStringConverter::Latin1,
                                                  QStringConverter::Utf16LE};
    // The Windows code page of Japanese text comes first when the platform can decode it.
    QStringDecoder sjis("Shift_JIS");
    if (sjis.isValid()) {
        text = sjis.decode(Data);
        if (!isBlank(text))
            return text;
    }
    for (const auto enc : cascade) {
        QStringDecoder d(enc);
        text = d.decode(Data);
        if (!isBlank(text))
            return text;
    }
    return text;
}

QString TfrmLob::HexDump(const QByteArray &Data)
{
    QStringList lines;
    // The loop ends at the first line shorter than 16 bytes. 20 bytes give lines of 16 and 4, 32
    // bytes give two full lines and an empty third, and no bytes give one empty line.
    for (qsizetype pos = 0;; pos += 16) {
        const QByteArray line = Data.mid(pos, 16);
        lines << QString::fromLatin1(line.toHex(' ').toUpper());
        if (line.size() < 16)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

// A picture hides the text page and opens on the picture page. Other bytes open as hex, with the
// text page still on offer, and an empty value opens on the text page.
void TfrmLob::ChoosePage()
{
    FFormat = FValue.Null ? QStringLiteral("UNKNOWN") : GetImageFormat(FValue.Data);
    const bool picture = FFormat != QLatin1String("UNKNOWN");
    pagData->setTabVisible(pagData->indexOf(tabImage), picture);
    pagData->setTabVisible(pagData->indexOf(tabText), !picture);
    // The pages may still show earlier bytes, so ShowData has to fill them again.
    FTextShown = FHexShown = false;
    // Selecting a page below must not run ShowData through currentChanged; both callers run it
    // themselves afterwards.
    const QSignalBlocker block(pagData);
    if (picture)
        pagData->setCurrentWidget(tabImage);
    else if (!FValue.Data.isEmpty())
        pagData->setCurrentWidget(tabBinary);
    else
        pagData->setCurrentWidget(tabText);
}

void TfrmLob::ShowData()
{
    TkvWaitCursor wait(Qt::BusyCursor);
    QWidget *page = pagData->currentWidget();
    if (page == tabText) {
        // Filled once per loaded value: coming back from another page must not overwrite what the
        // user has typed.
        if (!FTextShown) {
            txtData->setText(DecodeText(FValue.Data));
            // btnOkClick stores the text only when it is modified, so filling the page must not
            // count as an edit.
            txtData->setModified(false);
            FTextShown = true;
        }
    } else if (page == tabBinary) {
        if (!FHexShown) {
            // 4999 bytes are shown without asking, 5000 are not. After No, which is the default
            // button, the flag stays unset and the question comes again on the next visit.
            if (FValue.Data.size() >= kHexAskSize
                && ShowMsg(QStringLiteral("5000バイト以上ありますが表示しますか？"),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return;
            txtBinary->setPlainText(HexDump(FValue.Data));
            FHexShown = true;
        }
    } else if (page == tabImage) {
        FImage = FFormat == QLatin1String("UNKNOWN")   ? QImage()
                 : FFormat == QLatin1String("WMPHOTO") ? KvDecodeJpegXr(FValue.Data)
                                                       : QImage::fromData(FValue.Data);
        ImgBytes->setPixmap(QPixmap::fromImage(FImage));
        // The scroll area does not resize its label, so the label takes the picture's size for the
        // scroll bars to reach all of it.
        ImgBytes->adjustSize();
    }
}

void TfrmLob::StoreText()
{
    // Emptied text is stored as an empty value, not as null; null comes from SetNull.
    FValue.Null = false;
    FValue.Data = txtData->text().toUtf8(); // UTF-8 without a byte-order mark
    FChanged = true;
}

void TfrmLob::btnOkClick()
{
    // Only text the user edited goes back: text shown over binary bytes must not replace them.
    if (pagData->currentWidget() == tabText && FTextShown && txtData->isModified())
        StoreText();
    accept();
}

void TfrmLob::btnDataDeleteClick()
{
    if (ShowMsg(QStringLiteral("列値に null をセットしますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SetNull();
}

// Accepts the dialog at once, so null reaches the caller without a click on OK. The question to
// the user comes before, in btnDataDeleteClick.
void TfrmLob::SetNull()
{
    FValue.Null = true;
    FValue.Data.clear();
    FChanged = true;
    accept();
}

// Changes only the dialog's copy: the caller gets the bytes after OK, and Cancel drops them. A
// file that cannot be opened throws before FValue is touched.
void TfrmLob::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(FileName, f.errorString()).toStdString());
    FValue.Data = f.readAll();
    FValue.Null = false;
    FChanged = true;
    ShowMsg(QStringLiteral("ファイルからデータを読込みました。"), MB_ICONINFORMATION);
    // The new bytes may be of another kind, so the page is chosen afresh before it is filled.
    ChoosePage();
    ShowData();
}

void TfrmLob::SaveToFile(QString FileName)
{
    // A suffix is added only when the name has none: "photo" with a PNG value becomes "photo.png",
    // while "photo.dat" is kept.
    if (QFileInfo(FileName).suffix().isEmpty() && FFormat != QLatin1String("UNKNOWN"))
        FileName += QLatin1Char('.') + FFormat.toLower();
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(FValue.Data) != FValue.Data.size())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(FileName, f.errorString()).toStdString());
    f.close();
    ShowMsg(QStringLiteral("ファイルに出力しました。"), MB_ICONINFORMATION);
}

void TfrmLob::loadFromFileDialog()
{
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), kFileFilter);
    if (name.isEmpty())
        return;
    try {
        LoadFromFile(name);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
    }
}

void TfrmLob::saveToFileDialog()
{
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), kFileFilter);
    if (name.isEmpty())
        return;
    // A failure ends here as a message, so the dialog stays open for another try.
    try {
        SaveToFile(name);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
    }
}

void TfrmLob::CopyPicture()
{
    if (!FImage.isNull())
        QApplication::clipboard()->setImage(FImage);
}

void TfrmLob::dragEnterEvent(QDragEnterEvent *e)
{
    // Files are taken only on the picture page.
    if (pagData->currentWidget() == tabImage && !FReadOnly && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

// Qt delivers a drop only after the drag was accepted, so the page and read-only tests of
// dragEnterEvent are not repeated here.
void TfrmLob::dropEvent(QDropEvent *e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.size() != 1) {
        ShowMsg(QStringLiteral("ドロップするファイルは１個にしてください。"), MB_ICONERROR);
        return;
    }
    try {
        // A URL that is not a local file gives an empty path, which fails to open and is reported
        // below.
        LoadFromFile(urls.first().toLocalFile());
    } catch (const std::exception &e2) {
        ShowMsg(QString::fromLocal8Bit(e2.what()), MB_ICONERROR);
    }
    e->acceptProposedAction();
}
