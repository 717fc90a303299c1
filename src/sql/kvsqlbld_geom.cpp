#include "kvsqlbld_geom.h"

#include <QtGlobal>

#include <cstdlib>

TkvJoinPoints KvJoinPoints(const QRect &FromBox, int FromY, const QRect &ToBox, int ToY)
{
    TkvJoinPoints p;
    if (ToBox.left() < FromBox.left()) {
        p[0].setX(FromBox.left());
        p[3].setX(ToBox.left() + ToBox.width());
        p[1].setX(p[0].x() - kJoinStub);
        p[2].setX(p[3].x() + kJoinStub);
    } else {
        p[0].setX(FromBox.left() + FromBox.width());
        p[3].setX(ToBox.left());
        p[1].setX(p[0].x() + kJoinStub);
        p[2].setX(p[3].x() - kJoinStub);
    }
    p[0].setY(FromY);
    p[1].setY(FromY);
    p[2].setY(ToY);
    p[3].setY(ToY);
    return p;
}

int KvJoinItemY(const QRect &Item, int ClientHeight)
{
    const int top = qBound(0, Item.top(), ClientHeight);
    const int bottom = qBound(0, Item.top() + Item.height(), ClientHeight);
    return top + (bottom - top) / 2;
}

int KvApproxLength(int dx, int dy)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    return dx > dy ? dx + dy / 2 : dy + dx / 2;
}

bool KvHitSegment(const QPoint &A, const QPoint &B, const QPoint &Pos)
{
    const qint64 dx = B.x() - A.x();
    const qint64 dy = B.y() - A.y();
    const qint64 len = KvApproxLength(int(dx), int(dy));
    if (len == 0)
        return false;
    // The cross product is the distance from the line times the segment's length.
    const qint64 cross = qint64(A.x() - Pos.x()) * dy - qint64(A.y() - Pos.y()) * dx;
    if (std::llabs(cross) >= len)
        return false;
    // The projection on the segment, in units of its length: 0 at A, len*len at B. A pixel's
    // slack at either end keeps the corners where two segments meet on the line.
    const qint64 along = qint64(Pos.x() - A.x()) * dx + qint64(Pos.y() - A.y()) * dy;
    const qint64 squared = dx * dx + dy * dy;
    return along >= -len && along <= squared + len;
}

bool KvHitJoin(const TkvJoinPoints &Points, const QPoint &Pos)
{
    for (int i = 0; i < 3; ++i)
        if (KvHitSegment(Points[size_t(i)], Points[size_t(i + 1)], Pos))
            return true;
    return false;
}

QString KvJoinLabel(TkvSQLBuildConnectType ConnectType, TkvSQLBuildJoinType JoinType, bool FromRight)
{
    TkvSQLBuildConnectType shown = ConnectType;
    if (FromRight) {
        static const TkvSQLBuildConnectType swapped[] = {ctEQ, ctLT, ctLE, ctGT, ctGE, ctNE};
        shown = swapped[int(ConnectType)];
    }
    const QString op = SQLBuildConnectOperator(shown);
    // The mark stands on the side of the table whose rows may be missing; reading from right to
    // left swaps the sides.
    bool fromMissing = JoinType == jtRightOuter || JoinType == jtFullOuter;
    bool toMissing = JoinType == jtLeftOuter || JoinType == jtFullOuter;
    const bool markLeft = FromRight ? toMissing : fromMissing;
    const bool markRight = FromRight ? fromMissing : toMissing;
    const QString blank = QStringLiteral(" ");
    const QString mark = QStringLiteral("(+)");
    return (markLeft ? mark : blank) + op + (markRight ? mark : blank);
}

QSize KvDrawingExtent(const QList<QRect> &Boxes, const QSize &Minimum)
{
    int w = Minimum.width(), h = Minimum.height();
    for (const QRect &r : Boxes) {
        w = qMax(w, r.left() + r.width() + kDrawingMargin);
        h = qMax(h, r.top() + r.height() + kDrawingMargin);
    }
    return QSize(w, h);
}
