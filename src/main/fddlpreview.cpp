/*
 * Shows a DDL script read-only before it runs and tells the caller whether the user started it;
 * with the ShowDDL option off it answers yes without building a dialog. ShowWindow drives one
 * dialog object: Prepare fills in the caption, names and text, the window bounds are restored, and
 * the modal result decides the answer. Saving is a side path that leaves the dialog open: it
 * proposes a name built from what Prepare kept, so Prepare has to come first, and writes the text
 * held by the editor.
 */
#include "fddlpreview.h"

#include "kvmemo.h"
#include "kvsub_layout.h"

#include "fmain.h"
#include "kvimages.h"
#include "kvreg.h"
#include "kvsub_files.h"
#include "kvsub_globals.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
const char *const kPreviewKey = "GUI\\SQLPREVIEW";
// The script command's own form of the preview: a caption that says it runs, and "script" as
// the proposed file name.
const char *const kScriptCommandName = "インデックスの断片化解消";
}

std::function<int(TfrmDDLPreview *)> &TfrmDDLPreview::ExecHook()
{
    // Constructed on the first call and returned by reference, so a test can assign it; while it
    // is empty, ShowWindow runs the real modal loop.
    static std::function<int(TfrmDDLPreview *)> hook;
    return hook;
}

TfrmDDLPreview::TfrmDDLPreview(QWidget *parent) : QDialog(parent)
{
    setWindowIcon(KvIcon(10));
    resize(560, 420);
    txtLog = new TkvMemo(this);
    txtLog->setWrapMode(QsciScintilla::WrapNone);
    ApplyUserFonts(txtLog);
    txtLog->setReadOnly(true);
    chkModifySource = new QCheckBox(QStringLiteral("ソースを変更可能にする"), this);
    btnOK = new QPushButton(QStringLiteral("開始(&E)"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnSave = new QPushButton(QStringLiteral("&SQL出力"), this);
    btnOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkModifySource);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog);
    layout->addLayout(buttons);

    // The start button only sets the dialog result; running the script is left to whoever called
    // ShowWindow.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, &TfrmDDLPreview::btnSaveClick);
}

TfrmDDLPreview::~TfrmDDLPreview() = default;

void TfrmDDLPreview::Prepare(const QStringList &ASQL, const QString &Schema, const QString &ObjName)
{
    chkModifySource->setVisible(false);
    FSchema = Schema;
    FObjName = ObjName;
    // Tested before the schema, so the script command keeps its own caption even when a schema is
    // passed.
    if (ObjName == QString::fromUtf8(kScriptCommandName))
        setWindowTitle(ObjName + QStringLiteral("を実行"));
    else if (!Schema.isEmpty())
        setWindowTitle(Schema + QStringLiteral(".") + ObjName + QStringLiteral(" のコンパイル"));
    else
        setWindowTitle(ObjName + QStringLiteral(" のコンパイル"));
    txtLog->setText(ASQL.join(QLatin1Char('\n')));
}

QString TfrmDDLPreview::DefaultFileName() const
{
    const QString name = FObjName == QString::fromUtf8(kScriptCommandName) ? QStringLiteral("script") : FObjName;
    // Schema and name are cleaned separately and joined with a dot afterwards. With names that
    // cleaning leaves alone, "public" and "t1" give "public.t1.sql", while the script command
    // without a schema gives "script.sql".
    QString base = FSchema.isEmpty() ? CleanFileName(name) : CleanFileName(FSchema) + QStringLiteral(".") + CleanFileName(name);
    // A name made only of dots would still name a parent folder.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("script");
    return base + QStringLiteral(".sql");
}

void TfrmDDLPreview::SaveToFile(const QString &FileName) const
{
    // Takes the text from the editor, not from the caller's list, so a list element with a line
    // feed inside is written as several lines.
    const QString text = KvLinesText(txtLog->text().split(QLatin1Char('\n')));
    if (!KvWriteTextFile(FileName, text, GetTextEncoding(), true))
        throw std::runtime_error(QStringLiteral("%1 に書き込めません。").arg(FileName).toStdString());
}

void TfrmDDLPreview::btnSaveClick()
{
    QFileDialog dlg(this, QStringLiteral("SQL文の保存"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("SQL"));
    dlg.setNameFilters({QStringLiteral("SQLファイル(*.sql)"), QStringLiteral("すべてのファイル(*.*)")});
    dlg.selectFile(DefaultFileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // SaveToFile reports failure by raising; it is caught here so that the exception does not
    // leave a slot and pass through Qt's event loop. The preview stays open and the user can try
    // another place.
    try {
        SaveToFile(dlg.selectedFiles().first());
    } catch (const std::exception &e) {
        ShowMsg(QString::fromStdString(e.what()), MB_ICONERROR);
        return;
    }
    ShowMsg(QStringLiteral("SQL文の保存が完了しました。"), MB_ICONINFORMATION);
}

void TfrmDDLPreview::LoadLayout()
{
    KvLoadWindowBounds(this, QLatin1String(kPreviewKey));
}

void TfrmDDLPreview::SaveLayout()
{
    KvSaveWindowBounds(this, QLatin1String(kPreviewKey));
}

bool TfrmDDLPreview::ShowWindow(QStringList &ASQL, const QString &Schema, const QString &ObjName)
{
    if (!Option.ShowDDL)
        return true;
    TfrmDDLPreview dlg(frmMain);
    // Declared after dlg and therefore destroyed before it: the bounds are saved while the dialog
    // still exists, on start, on cancel and when an exception passes through.
    struct SaveOnExit {
        TfrmDDLPreview &d;
        ~SaveOnExit() { d.SaveLayout(); }
    } saveOnExit{dlg};
    dlg.Prepare(ASQL, Schema, ObjName);
    if (frmMain)
        dlg.move(frmMain->geometry().center() - dlg.rect().center());
    // Comes after the centring, so that restored bounds replace the centred position; the other
    // way round, centring would override where the user left the window.
    dlg.LoadLayout();
    const int result = ExecHook() ? ExecHook()(&dlg) : dlg.exec();
    // The preview cannot be edited: the script runs as it came, line for line. Its text read back
    // from the editor would split a line that holds a line break of its own (a literal or a body
    // with carriage returns) and change what the statement writes.
    return result == QDialog::Accepted;
}
