/*
 * Passes cell writes on to libxlsxwriter, shifting 1-based rows and columns to its 0-based ones
 * and turning its error codes into EkvXlsxError. The workbook pointer is the shared state: the
 * constructor sets it, Close clears it, and the destructor takes one still set as an abandoned
 * file. SetColumn records which columns are text, and WriteText looks that up for each cell.
 */
#include "kvxlsx_stream.h"

#include <QDir>
#include <QFile>

#include <charconv>
#include <vector>

#include <xlsxwriter.h>

struct TkvXlsxStreamWriter::Impl {
    QString FileName;
    lxw_workbook *Book = nullptr;
    lxw_worksheet *Sheet = nullptr;
    lxw_format *Text = nullptr;
    std::vector<bool> TextCols; // 0-based
    std::string Buffer;         // the text of one cell, zero-terminated for the library
};

namespace {
void check(lxw_error err, const QString &FileName)
{
    if (err != LXW_NO_ERROR)
        throw EkvXlsxError(QStringLiteral("ファイル %1 を書き込めません。(%2)")
                               .arg(QDir::toNativeSeparators(FileName), QString::fromUtf8(lxw_strerror(err))));
}
} // namespace

TkvXlsxStreamWriter::TkvXlsxStreamWriter(const QString &FileName, const QString &SheetName) : d(new Impl)
{
    d->FileName = FileName;
    const QByteArray path = QFile::encodeName(FileName);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    d->Book = workbook_new_opt(path.constData(), &options);
    if (!d->Book)
        throw EkvXlsxError(QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(FileName)));
    const QByteArray name = (SheetName.isEmpty() ? QStringLiteral("Sheet1") : SheetName).toUtf8();
    d->Sheet = workbook_add_worksheet(d->Book, name.constData());
    // The destructor does not run when a constructor throws, so the workbook is closed and its
    // file removed here.
    if (!d->Sheet) {
        workbook_close(d->Book);
        d->Book = nullptr;
        QFile::remove(FileName);
        throw EkvXlsxError(QStringLiteral("シート名 %1 は使用できません。").arg(SheetName));
    }
    d->Text = workbook_add_format(d->Book);
    format_set_num_format(d->Text, "@");
}

TkvXlsxStreamWriter::~TkvXlsxStreamWriter()
{
    if (d->Book) {
        workbook_close(d->Book);
        QFile::remove(d->FileName);
    }
}

void TkvXlsxStreamWriter::SetColumn(int Col, double Width, bool TextFormat)
{
    // Grows only as far as needed: a first call with Col 3 makes three entries, leaving columns 1
    // and 2 as not text.
    if (size_t(Col) > d->TextCols.size())
        d->TextCols.resize(size_t(Col), false);
    d->TextCols[size_t(Col - 1)] = TextFormat;
    check(worksheet_set_column(d->Sheet, lxw_col_t(Col - 1), lxw_col_t(Col - 1), Width,
                               TextFormat ? d->Text : nullptr),
          d->FileName);
}

void TkvXlsxStreamWriter::WriteText(int Row, int Col, QByteArrayView Utf8)
{
    // A view need not end in a zero byte, so the text is copied; reusing one buffer spares an
    // allocation per cell.
    d->Buffer.assign(Utf8.data(), size_t(Utf8.size()));
    const bool text = size_t(Col - 1) < d->TextCols.size() && d->TextCols[size_t(Col - 1)];
    check(worksheet_write_string(d->Sheet, lxw_row_t(Row - 1), lxw_col_t(Col - 1), d->Buffer.c_str(),
                                 text ? d->Text : nullptr),
          d->FileName);
}

void TkvXlsxStreamWriter::WriteNumber(int Row, int Col, double Value)
{
    char buf[64];
    // Gives the shortest digits that read back as the same double, at most 24 characters, so buf
    // cannot overflow.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, Value);
    const QByteArrayView Text(buf, r.ptr - buf);
    const QVariant cell = KvXlsxNumberCell(Text);
    if (cell.typeId() == QMetaType::Double)
        check(worksheet_write_number(d->Sheet, lxw_row_t(Row - 1), lxw_col_t(Col - 1), cell.toDouble(), nullptr),
              d->FileName);
    else
        WriteText(Row, Col, Text);
}

void TkvXlsxStreamWriter::Close()
{
    lxw_workbook *wb = d->Book;
    // Cleared before closing, since workbook_close frees the workbook even on failure and the
    // destructor must not close it again.
    d->Book = nullptr;
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(d->FileName);
        check(err, d->FileName);
    }
}
