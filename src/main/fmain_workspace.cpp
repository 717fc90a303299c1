// The main window's work space: the favourite-objects list beside the work area, its edge, size,
// visibility and view style (kept with the window layout), and its reloading as connection
// windows come and go.
#include "fmain.h"

#include "fobject.h"
#include "fworkspace.h"
#include "kvcommands.h"
#include "kvdberror.h"
#include "kvevents.h"
#include "kvreg.h"
#include "kvsub_globals.h"
#include "kvsub_guard.h"
#include "kvsub_msg.h"

#include <QEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QSplitter>

namespace {

enum { alTop = 1, alBottom = 2, alLeft = 3, alRight = 4 };

bool isVerticalAlign(int Align) { return Align == alTop || Align == alBottom; }

// The work space stands first (top, left) or last (bottom, right) in the splitter.
int workSpaceIndex(int Align) { return Align == alTop || Align == alLeft ? 0 : 1; }

} // namespace

void TfrmMain::buildWorkSpace()
{
    splWorkSpace = new QSplitter(Qt::Vertical, this);
    splWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
    // Minimum size 1, no snapping: neither side collapses away.
    splWorkSpace->setChildrenCollapsible(false);
    lstWorkSpace = new TkvWorkSpaceView(splWorkSpace);
    lstWorkSpace->setMinimumSize(1, 1);
    lstWorkSpace->setIconSize(QSize(16, 16));
    splWorkSpace->addWidget(mdiArea);
    splWorkSpace->addWidget(lstWorkSpace);
    splWorkSpace->setStretchFactor(0, 1);
    splWorkSpace->setStretchFactor(1, 0);
    splWorkSpace->installEventFilter(this);
    setCentralWidget(splWorkSpace);
    // The designed height, until the layout says otherwise.
    FPendingWorkSpaceSize = FWorkSpaceSize;
    connect(splWorkSpace, &QSplitter::splitterMoved, this, [this] {
        if (lstWorkSpace->isVisible())
            FWorkSpaceSize = isVerticalAlign(FWorkSpaceAlign) ? lstWorkSpace->height() : lstWorkSpace->width();
    });

    // The open connection windows, from the last child window to the first; a window whose
    // session has ended (it is closing) no longer counts.
    lstWorkSpace->OpenConnections = [this] {
        QList<TfrmObject *> list;
        const QList<QWidget *> children = ChildWindows();
        for (int i = children.size() - 1; i >= 0; --i)
            if (auto *f = qobject_cast<TfrmObject *>(children[i]); f && f->dbsMain && f->dbsMain->Connected())
                list << f;
        return list;
    };
    lstWorkSpace->OpenObject = [](TfrmObject *Owner, int Code, const QString &Schema, const QString &Name,
                                  TOpenMode Mode, int Count, quint32 Oid, const QString &Table) {
        Owner->OpenObject(Code, Schema, Name, Mode, true, Count, Oid, Table);
    };
    lstWorkSpace->OpenExec = [](TfrmObject *Owner, const QString &Schema, const QString &Name, int Code, quint32 Oid) {
        const TkvObjectWindowOpener open = KvObjectWindow(QStringLiteral("actExec"));
        if (!open) {
            // No execution window is part of the program: say so once and stop the loop.
            ShowMsg(QStringLiteral("実行ウィンドウはまだ用意されていません。"), MB_ICONWARNING);
            throw EkvAbort();
        }
        TkvWindowArgs args;
        args.Schema = Schema;
        args.Name = Name;
        args.ObjectType = Code;
        args.OID = Oid;
        open(Owner, args);
    };
    lstWorkSpace->OnPlacement = [this](int Edge) { PlaceWorkSpace(Edge + 1); };
    lstWorkSpace->CurrentEdge = [this] { return FWorkSpaceAlign - 1; };
    lstWorkSpace->SetIconStyle(FWorkSpaceStyle != 3);
}

QSize TfrmMain::ClientSize() const
{
    const int menu = menuBar() && !menuBar()->isHidden() ? menuBar()->sizeHint().height() : 0;
    return QSize(width(), height() - menu);
}

int TfrmMain::clampWorkSpaceSize(int Size, int Align) const
{
    const QSize client = ClientSize();
    const int half = (isVerticalAlign(Align) ? client.height() : client.width()) / 2;
    return qMin(qMax(Size, 1), qMax(half, 1));
}

void TfrmMain::applyWorkSpaceSize(int Size)
{
    FWorkSpaceSize = Size;
    const bool vertical = isVerticalAlign(FWorkSpaceAlign);
    const int total = vertical ? splWorkSpace->height() : splWorkSpace->width();
    const int room = total - splWorkSpace->handleWidth();
    if (!splWorkSpace->isVisible() || !lstWorkSpace->isVisibleTo(splWorkSpace) || room <= Size) {
        // Not laid out yet: applied when the splitter gets its size.
        FPendingWorkSpaceSize = Size;
        return;
    }
    FPendingWorkSpaceSize = -1;
    QList<int> sizes(2);
    const int ws = workSpaceIndex(FWorkSpaceAlign);
    sizes[ws] = Size;
    sizes[1 - ws] = room - Size;
    splWorkSpace->setSizes(sizes);
}

bool TfrmMain::eventFilter(QObject *Watched, QEvent *e)
{
    // The work space keeps its height (or width) when the window changes size; the work area
    // takes the change.
    if (Watched == splWorkSpace && (e->type() == QEvent::Resize || e->type() == QEvent::Show) &&
        lstWorkSpace->isVisibleTo(splWorkSpace))
        applyWorkSpaceSize(FPendingWorkSpaceSize >= 0 ? FPendingWorkSpaceSize : FWorkSpaceSize);
    return QMainWindow::eventFilter(Watched, e);
}

int TfrmMain::WorkSpaceSize() const
{
    if (lstWorkSpace->isVisible() && FPendingWorkSpaceSize < 0)
        return isVerticalAlign(FWorkSpaceAlign) ? lstWorkSpace->height() : lstWorkSpace->width();
    return FWorkSpaceSize;
}

void TfrmMain::PlaceWorkSpace(int Align, int Size)
{
    if (Align < alTop || Align > alRight)
        return;
    const int size = Size < 0 ? WorkSpaceSize() : Size;
    FWorkSpaceAlign = Align;
    splWorkSpace->setOrientation(isVerticalAlign(Align) ? Qt::Vertical : Qt::Horizontal);
    const int ws = workSpaceIndex(Align);
    splWorkSpace->insertWidget(ws, lstWorkSpace);
    splWorkSpace->setStretchFactor(ws, 0);
    splWorkSpace->setStretchFactor(1 - ws, 1);
    applyWorkSpaceSize(clampWorkSpaceSize(size, Align));
}

bool TfrmMain::WorkSpaceVisible() const
{
    return !lstWorkSpace->isHidden();
}

void TfrmMain::SetWorkSpaceVisible(bool Visible)
{
    const int size = WorkSpaceSize();
    FWorkSpaceSize = size; // kept while hidden, and written with the layout
    lstWorkSpace->setVisible(Visible);
    if (Visible)
        PlaceWorkSpace(FWorkSpaceAlign, size);
}

void TfrmMain::ShowWorkSpace(TfrmObject *EraseForm)
{
    KvGuard([this, EraseForm] { lstWorkSpace->ShowWorkSpace(EraseForm); });
}

void TfrmMain::RefreshWorkSpace()
{
    ShowWorkSpace(nullptr);
}

void TfrmMain::loadWorkSpaceLayout()
{
    const bool visible = SettingsRegistry->GetBool(QStringLiteral("WorkSpace"), true);
    FWorkSpaceStyle = SettingsRegistry->GetInteger(QStringLiteral("WorkSpaceStyle"), 0);
    int align = SettingsRegistry->GetInteger(QStringLiteral("WorkSpaceAlign"), alBottom);
    if (align < alTop || align > alRight)
        align = alBottom;
    const int stored = SettingsRegistry->GetInteger(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());
    lstWorkSpace->SetIconStyle(FWorkSpaceStyle != 3);
    lstWorkSpace->setVisible(visible);
    // The splitter takes the edge now; the size is applied once the window is laid out.
    PlaceWorkSpace(align, clampWorkSpaceSize(stored, align));
}

void TfrmMain::saveWorkSpaceLayout()
{
    // The view offers icons and the report style; an icon-like style read at start stays.
    const int style = lstWorkSpace->IconStyle() ? (FWorkSpaceStyle == 3 ? 0 : FWorkSpaceStyle) : 3;
    SettingsRegistry->WriteBool(QStringLiteral("WorkSpace"), WorkSpaceVisible());
    SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceStyle"), style);
    SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceAlign"), FWorkSpaceAlign);
    SettingsRegistry->WriteInteger(QStringLiteral("WorkSpaceSize"), WorkSpaceSize());
}

bool TfrmMain::event(QEvent *e)
{
    // A connection window opened or closed: the work space shows the open connections' entries.
    if (e->type() == KvEventType(KV_WM_DBCHANGE)) {
        ShowWorkSpace(nullptr);
        return true;
    }
    return QMainWindow::event(e);
}
