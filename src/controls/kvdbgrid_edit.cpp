// The in-place editor of the data grids: key hand-over to the grid, copy of the selected records,
// paste of tab-separated text as new records and delete of the selected records.
#include "kvdbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QAction>
#include <QKeyEvent>
#include <QPainter>

namespace {
// The hourglass for the length of a block, restored in all cases.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

TDBGridInplaceEdit::TDBGridInplaceEdit(TkvCustomDBGrid *grid) : QLineEdit(grid->viewport()), FGrid(grid)
{
    setFrame(false);
    // The ellipsis button of columns with that button style: "…" drawn in the editor's font.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("…"));
    }
    FEllipsis = addAction(QIcon(pm), QLineEdit::TrailingPosition);
    FEllipsis->setVisible(false);
    connect(FEllipsis, &QAction::triggered, this, [this] { Q_EMIT FGrid->editButtonClick(); });
    hide();
}

bool TDBGridInplaceEdit::event(QEvent *e)
{
    // Tab belongs to the grid, not to the focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Copy)) {
        FGrid->guarded([&] { CopyToClipboard(); });
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        FGrid->guarded([&] { PasteFromClipboard(); });
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    bool toGrid = false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toGrid = true;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        toGrid = !(mods & Qt::AltModifier);
        break;
    case Qt::Key_Insert:
        toGrid = mods == Qt::NoModifier;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Only when the whole text is selected (or there is none): otherwise the caret moves.
        const QString t = text();
        toGrid = ctrl || t.isEmpty() || (selectionStart() == 0 && selectedText().size() >= t.size());
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        toGrid = ctrl;
        break;
    case Qt::Key_F2:
        deselect();
        return;
    default:
        break;
    }
    if (!toGrid) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    int key = e->key();
    Qt::KeyboardModifiers m = mods;
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        m |= Qt::ShiftModifier;
    }
    FGrid->KeyDown(key, m);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    QWidget *to = QApplication::focusWidget();
    if (to != FGrid && !FGrid->isAncestorOf(to))
        FGrid->guarded([&] { FGrid->leaveGrid(); });
}

void TDBGridInplaceEdit::CopyToClipboard()
{
    if (FGrid->Bookmarks().Count() > 0)
        FGrid->CopyToClipboard();
    else
        copy();
}

void TDBGridInplaceEdit::PasteFromClipboard()
{
    if (!FGrid->CanEditModify())
        return;
    const QString t = QGuiApplication::clipboard()->text();
    if (!t.contains(QLatin1String("\r\n")) && !t.contains(QLatin1Char('\t'))) {
        paste();
        return;
    }
    PasteRecords(t);
}

int TDBGridInplaceEdit::PasteRecords(QString text)
{
    TkvQuery *q = FGrid->DataSet();
    if (!q)
        return 0;
    WaitCursor wait;
    TkvAutoCommitScope autoCommit(q);
    q->DisableControls();
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    const QList<QStringList> records = ParseGridClipboard(text);
    const int fieldCount = q->FieldCount();
    int i = 0;
    bool posting = false;
    try {
        // Every Insert posts the line before it; the last one leaves an empty record open.
        for (; i <= records.size(); ++i) {
            posting = true;
            q->Insert();
            posting = false;
            if (i == records.size())
                break;
            const QStringList &values = records.at(i);
            for (int f = 0; f < values.size() && f < fieldCount; ++f)
                FGrid->setFieldText(f, values.at(f));
        }
    } catch (const EkvDBError &e) {
        q->EnableControls();
        FGrid->FModified = false;
        const int failedLine = std::max(1, posting ? i : i + 1);
        throw EkvPasteError(e, failedLine, failedLine - 1);
    }
    q->EnableControls();
    FGrid->FModified = false;
    FGrid->loadEditor();
    return int(records.size());
}

void TDBGridInplaceEdit::ClearSelected()
{
    if (!FGrid->CanEditModify())
        return;
    if (FGrid->Bookmarks().Count() > 0) {
        WaitCursor wait;
        FGrid->Bookmarks().Delete();
    } else {
        del();
    }
}
