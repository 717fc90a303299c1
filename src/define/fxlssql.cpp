#include "fxlssql.h"

#include "kvsub_guard.h"
#include "kvsub_msg.h"
#include "kvsub_options.h"
#include "kvsub_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QString ExcelExtension()
{
    const QString ext = Option.ExcelExt.trimmed();
    return ext.isEmpty() ? QStringLiteral(".xlsx") : ext;
}

QString ExcelFileFilter()
{
    const bool xls = ExcelExtension().compare(QLatin1String(".XLS"), Qt::CaseInsensitive) == 0;
    return (xls ? QStringLiteral("Excelファイル(*.xls) (*.xls)") : QStringLiteral("Excelファイル(*.xlsx) (*.xlsx)"))
           + QStringLiteral(";;すべてのファイル(*.*) (*)");
}

QString WithExcelExtension(const QString &FileName)
{
    const QString ext = QFileInfo(FileName.trimmed()).suffix().toUpper();
    if (ext == QLatin1String("XLSX") || ext == QLatin1String("XLS"))
        return FileName;
    return FileName + ExcelExtension();
}

namespace {
QString columnLetters(int Index)
{
    QString s;
    for (int n = Index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}
QString withoutTrailingSlash(QString s)
{
    while (s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s;
}
} // namespace

TfrmXlsSQL::TfrmXlsSQL(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lay->addLayout(form);

    auto *fileRow = new QHBoxLayout;
    txtSaveFile = new QLineEdit(this);
    btnSaveFile = new QPushButton(QStringLiteral("..."), this);
    fileRow->addWidget(txtSaveFile, 1);
    fileRow->addWidget(btnSaveFile);
    form->addRow(QStringLiteral("保存ファイル名"), fileRow);

    auto *dirBox = new QGroupBox(QStringLiteral("出力方向"), this);
    auto *dirLay = new QHBoxLayout(dirBox);
    rdoExcel = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(i == 0 ? QStringLiteral("縦方向") : QStringLiteral("横方向"), dirBox);
        rdoExcel->addButton(b, i);
        dirLay->addWidget(b);
    }
    lay->addWidget(dirBox);

    auto *home = new QGroupBox(QStringLiteral("開始位置"), this);
    auto *homeLay = new QHBoxLayout(home);
    cmbColumn = new QComboBox(home);
    for (int i = 0; i < 256; ++i)
        cmbColumn->addItem(columnLetters(i));
    txtRow = new QLineEdit(home);
    txtRow->setValidator(new QIntValidator(0, 9999999, txtRow));
    homeLay->addWidget(new QLabel(QStringLiteral("桁"), home));
    homeLay->addWidget(cmbColumn);
    homeLay->addWidget(new QLabel(QStringLiteral("行"), home));
    homeLay->addWidget(txtRow);
    lay->addWidget(home);

    auto *form2 = new QFormLayout;
    lay->addLayout(form2);
    txtSheet = new QLineEdit(this);
    form2->addRow(QStringLiteral("シート名"), txtSheet);
    auto *formRow = new QHBoxLayout;
    txtFormFile = new QLineEdit(this);
    btnFormFile = new QPushButton(QStringLiteral("..."), this);
    formRow->addWidget(txtFormFile, 1);
    formRow->addWidget(btnFormFile);
    form2->addRow(QStringLiteral("フォームファイル"), formRow);
    chkRefresh = new QCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
    lay->addWidget(chkRefresh);

    auto *titleBox = new QGroupBox(QStringLiteral(" 列タイトル出力 "), this);
    auto *titleLay = new QHBoxLayout(titleBox);
    rdoExcelTitle = new QButtonGroup(this);
    const QString titles[] = {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"), QStringLiteral("出力しない")};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(titles[i], titleBox);
        rdoExcelTitle->addButton(b, i);
        titleLay->addWidget(b);
    }
    lay->addWidget(titleBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Enter in a field starts the output; the "..." buttons open their file dialogs only when
    // pressed themselves.
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    txtSheet->setText(Option.ExcelSheet);
    txtFormFile->setText(Option.ExcelForm);
    if (QAbstractButton *b = rdoExcel->button(Option.ExcelMode == 1 ? 1 : 0))
        b->setChecked(true);
    if (QAbstractButton *b = rdoExcelTitle->button(qBound(0, int(Option.ExcelTitle), 2)))
        b->setChecked(true);
    chkRefresh->setChecked(Option.ExcelRefresh);
    txtRow->setText(QString::number(Option.ExcelTop + 1));
    cmbColumn->setCurrentIndex(qBound(0, Option.ExcelLeft, 255));

    connect(btnSaveFile, &QPushButton::clicked, this, [this] {
        const QString start = withoutTrailingSlash(txtSaveFile->text());
        const QString name = QFileDialog::getSaveFileName(this, QString(), start, ExcelFileFilter());
        if (!name.isEmpty())
            txtSaveFile->setText(WithExcelExtension(name));
    });
    connect(btnFormFile, &QPushButton::clicked, this, [this] {
        const QString start = withoutTrailingSlash(txtFormFile->text());
        const QString name = QFileDialog::getOpenFileName(this, QString(), start, ExcelFileFilter());
        if (!name.isEmpty())
            txtFormFile->setText(name);
    });
    connect(btnOk, &QPushButton::clicked, this, KvGuarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmXlsSQL::btnOkClick()
{
    bool ok = false;
    const int row = txtRow->text().toInt(&ok);
    if (!ok || row < 1 || row > 65536) {
        ShowMsg(QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"), MB_ICONWARNING);
        txtRow->setFocus();
        return;
    }
    const QString form = txtFormFile->text().trimmed();
    if (!form.isEmpty() && !QFileInfo::exists(form)) {
        ShowMsg(form + QStringLiteral(" が存在しません。"), MB_ICONWARNING);
        txtFormFile->setFocus();
        return;
    }
    const QString file = txtSaveFile->text().trimmed();
    if (file.isEmpty()) {
        txtSaveFile->setFocus();
        return;
    }
    if (QFileInfo::exists(file)
        && ShowMsg(file + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    Option.ExcelSheet = txtSheet->text();
    Option.ExcelForm = form;
    Option.ExcelMode = rdoExcel->checkedId() == 1 ? 1 : 0;
    Option.ExcelTitle = TTitleMode(qBound(0, rdoExcelTitle->checkedId(), 2));
    Option.ExcelRefresh = chkRefresh->isChecked();
    Option.ExcelTop = row - 1;
    Option.ExcelLeft = cmbColumn->currentIndex();
    accept();
}
