/*
 * Shows an example SQL file in a small read-only window. Both public entries lead to Show, which
 * reuses the viewer in the caller's slot or makes one, finds the file through SampleFilePath and
 * loads its text. Window state and size go to the settings registry when the viewer is destroyed
 * and are read back by LoadWindowSettings.
 */
#include "fsample.h"

#include "fsource.h"
#include "kvmemo.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_layout.h"
#include "kvsub_msg.h"
#include "kvsub_types.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// One key serves the viewers of all requesting windows, so the last one destroyed decides the
// stored layout.
const QString kLayoutKey = QStringLiteral("GUI\\SAMPLE");
const char16_t *const MsgNoFile = u"ファイルが見つかりません。";

} // namespace

// An empty result means the kind has no sample; SampleFilePath and Show both test for it.
QString TfrmSample::SampleFileName(int ObjectType)
{
    switch (ObjectType) {
    case otProcedure: return QStringLiteral("sample/procedure.sql");
    case otFunction: return QStringLiteral("sample/function.sql");
    case otPackage: return QStringLiteral("sample/package.sql");
    case otPackageBody: return QStringLiteral("sample/packagebody.sql");
    case otType: return QStringLiteral("sample/type.sql");
    case otAggregate: return QStringLiteral("sample/aggregate.sql");
    default: return QString();
    }
}

QString TfrmSample::SampleFilePath(int ObjectType)
{
    const QString name = SampleFileName(ObjectType);
    if (name.isEmpty())
        return QString();
    // The user's own file in the data folder first, else the one installed beside the program.
    for (const QString &dir : {CommonDataDir, AppDir}) {
        // With an empty folder the path would be relative and be looked up in the working
        // directory.
        if (dir.isEmpty())
            continue;
        // No separator is added, so both folder values have to end in one: "data/" and
        // "sample/type.sql" give "data/sample/type.sql".
        const QString path = dir + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

int TfrmSample::ShowWindow(TfrmSource *AOwner, int ObjectType)
{
    return Show(AOwner, AOwner->SampleWindow, ObjectType, SampleFileName(ObjectType));
}

// For any other kind the empty name makes Show give the missing-file warning.
int TfrmSample::ShowWindowAgr(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType)
{
    return Show(AOwner, Slot, ObjectType, ObjectType == otAggregate ? SampleFileName(otAggregate) : QString());
}

// Returns 1 when the sample is on screen and 0 when there is no file. A file that is there but
// cannot be read throws instead.
int TfrmSample::Show(QWidget *AOwner, QPointer<QWidget> &Slot, int ObjectType, const QString &FileName)
{
    // The cast gives null for an empty slot too, so a viewer that has gone is simply made again.
    auto *viewer = qobject_cast<TfrmSample *>(Slot.data());
    if (!viewer) {
        viewer = new TfrmSample(AOwner);
        Slot = viewer;
        viewer->setWindowTitle(GetObjectTypeName(static_cast<quint8>(ObjectType)) + QStringLiteral(" - サンプル"));
    }
    // FileName only tells whether there is a sample; the path itself is found from ObjectType.
    const QString path = FileName.isEmpty() ? QString() : SampleFilePath(ObjectType);
    if (path.isEmpty()) {
        ShowMsg(QString::fromUtf16(MsgNoFile), MB_ICONWARNING);
        // A reused viewer is closed as well, so it does not stay up with the text of an earlier
        // request.
        viewer->close();
        return 0;
    }
    QString text;
    if (!KvReadTextFile(path, text, GetTextEncoding()))
        throw std::runtime_error(QString(path + QStringLiteral(" を読み込めません。")).toStdString());
    viewer->txtSample->setReadOnly(false);
    viewer->txtSample->setText(text);
    viewer->txtSample->setReadOnly(true);
    viewer->txtSample->setModified(false);
    // Without undo steps the loaded text is the starting state, and no undo leads back to a
    // previous sample.
    viewer->txtSample->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    viewer->show();
    viewer->raise();
    return 1;
}

TfrmSample::TfrmSample(QWidget *AOwner) : TkvForm(AOwner, AOwner)
{
    setObjectName(QStringLiteral("frmSample"));
    // Qt::Window makes this a window of its own although it has a parent widget.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    resize(560, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExit = new QAction(QStringLiteral("終了(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    if (IkvMainWindow *main = KvMainWindow())
        btnExit->setIcon(main->ImageIcon(42));
    tolCmd->addAction(btnExit);
    layout->addWidget(tolCmd);
    txtSample = new TkvMemo(this);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setReadOnly(true);
    txtSample->setWrapMode(QsciScintilla::WrapNone);
    layout->addWidget(txtSample, 1);
    connect(btnExit, &QAction::triggered, this, &QWidget::close);
    SetWindowImage(99);
    FormCreate();
}

TfrmSample::~TfrmSample()
{
    // The requesting window's field is a guarded pointer: it empties itself now, so the next
    // request makes a new viewer.
    SaveWindowSettings();
}

void TfrmSample::LoadWindowSettings()
{
    int state = 0;
    // Until something has been stored, state stays 0 and the size set in the constructor holds.
    if (SettingsRegistry && SettingsRegistry->KeyExists(kLayoutKey) && SettingsRegistry->OpenKey(kLayoutKey, false)) {
        state = SettingsRegistry->GetInteger(QStringLiteral("WindowState"), 0);
        KvMarkSizeStoredIfKept(this);
        resize(SettingsRegistry->GetInteger(QStringLiteral("Width"), width()),
               SettingsRegistry->GetInteger(QStringLiteral("Height"), height()));
        SettingsRegistry->CloseKey();
    }
    // A minimized viewer comes back normal; a normal one opens at the mouse cursor.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
        return;
    }
    // The offset puts the cursor just inside the corner: with a title bar of 30 and the cursor at
    // (500, 400), the window goes to (470, 370).
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    move(QCursor::pos() - QPoint(caption, caption));
}

void TfrmSample::SaveWindowSettings()
{
    if (!SettingsRegistry || !SettingsRegistry->OpenKey(kLayoutKey, true))
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    SettingsRegistry->WriteInteger(QStringLiteral("WindowState"), state);
    // A maximized or minimized size is not written, so the last normal size remains stored for the
    // next viewer.
    if (state == 0) {
        SettingsRegistry->WriteInteger(QStringLiteral("Width"), width());
        SettingsRegistry->WriteInteger(QStringLiteral("Height"), height());
    }
    SettingsRegistry->CloseKey();
}
