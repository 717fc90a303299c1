/*
 * Gathers facts about the running program, the loaded libpq, the operating system and PATH as text
 * lines, and shows them in a modal dialog. The constructor reads the facts once and puts them into
 * a read-only text box. Copying and printing take their text from that box, so they give what the
 * user sees and not a fresh reading. Printing passes through TfrmPrint, which is handed PrintText
 * as a callback.
 */
#include "fsupport.h"

#include "fprint.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <libpq-fe.h>
#include <link.h>
#include <unistd.h>

namespace {

// The file of the libpq library this process has loaded.
QString libpqPath()
{
    // dladdr names the loaded object that holds the address of PQlibVersion, so nothing is
    // searched for on disk. If it finds none, the path stays empty.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&PQlibVersion), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return QString();
}

} // namespace

QStringList TfrmSupport::PathLines(const QString &Path)
{
    // The whole value is lower-cased before it is split. "/A:/b" gives the label followed by "/a",
    // then 23 blanks followed by "/b". An empty PATH still gives one line, the bare label, because
    // split returns one empty part.
    QStringList out;
    const QStringList parts = Path.toLower().split(QLatin1Char(':'));
    for (int i = 0; i < parts.size(); ++i)
        out << (i == 0 ? QStringLiteral("  PATH環境変数       : ") : QString(23, QLatin1Char(' '))) + parts[i];
    return out;
}

QStringList TfrmSupport::SupportLines()
{
    QStringList s;
    s << QStringLiteral("【Kelvane情報】");
    s << QStringLiteral("  バージョン         : 2.1.0.0");
    s << QStringLiteral("  プログラムのパス   : ") + QCoreApplication::applicationFilePath().toLower();
    s << QStringLiteral("\r\n【PostgreSQL情報】");
    const QString lib = libpqPath();
    // The number packs major and minor version: 160003 gives 160003 / 10000 = 16 and 160003 %
    // 10000 = 3, shown as "(16.3)".
    const int v = PQlibVersion();
    s << QStringLiteral("  libpqのパス        : ") + lib
             + (v > 0 ? QStringLiteral(" (%1.%2)").arg(v / 10000).arg(v % 10000) : QString());
    s << QStringLiteral("\r\n【OS情報】");
    const QString os = QSysInfo::prettyProductName();
    s << QStringLiteral("  OS                 : ") + (os.isEmpty() ? QStringLiteral("Unknown") : os);
    s << QStringLiteral("  ユーザ権限         : ") + (geteuid() == 0 ? QStringLiteral("root") : QStringLiteral("Users"));
    s << PathLines(QString::fromLocal8Bit(qgetenv("PATH")));
    return s;
}

TfrmSupport::TfrmSupport(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("サポート情報"));
    resize(620, 420);
    auto *lay = new QVBoxLayout(this);
    auto *output = new QToolButton(this);
    output->setText(QStringLiteral("出力(&P)"));
    output->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(output);
    QAction *copy = menu->addAction(QStringLiteral("クリップボード出力(&C)"));
    connect(copy, &QAction::triggered, this, &TfrmSupport::actCopyExecute);
    QAction *print = menu->addAction(QStringLiteral("印刷(&P)"));
    print->setObjectName(QStringLiteral("actPrint"));
    connect(print, &QAction::triggered, this, [this] { KvGuard([this] { actPrintExecute(); }); });
    output->setMenu(menu);
    lay->addWidget(output, 0, Qt::AlignLeft);
    txtSupport = new QPlainTextEdit(this);
    txtSupport->setReadOnly(true);
    txtSupport->setFont(QFont(QStringLiteral("monospace")));
    QString text = SupportLines().join(QLatin1Char('\n'));
    // The section headings carry their own "\r\n" for the blank line above them. Reducing it to
    // "\n" leaves one kind of line break in the text that PrintText later splits.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtSupport->setPlainText(text);
    lay->addWidget(txtSupport);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(ok, 0, Qt::AlignHCenter);
}

void TfrmSupport::actCopyExecute()
{
    QApplication::clipboard()->setText(txtSupport->toPlainText());
    ShowMsg(QStringLiteral("クリップボードに出力しました。"), MB_ICONINFORMATION);
}

void TfrmSupport::PrintText()
{
    const QString title = QStringLiteral("サポート情報");
    const QStringList lines = txtSupport->toPlainText().split(QLatin1Char('\n'));
    // BeginPrint stands outside the try block, so EndPrint is not called if the job could not be
    // begun. An error while printing is rethrown after the job has ended.
    TfrmPrint::BeginPrint();
    // The job ends however the printing of the lines ends.
    try {
        TfrmPrint::PrintSource(title, lines, true);
    } catch (...) {
        TfrmPrint::EndPrint();
        throw;
    }
    TfrmPrint::EndPrint();
}

void TfrmSupport::actPrintExecute()
{
    TfrmPrint::ShowWindow(QStringLiteral("サポート情報"), [this] { PrintText(); });
    activateWindow();
    setFocus();
}

int TfrmSupport::ShowWindow()
{
    // The parent is null when no window of the program is active. The dialog lives on the stack
    // and is gone when exec returns.
    TfrmSupport dlg(QApplication::activeWindow());
    return dlg.exec();
}
