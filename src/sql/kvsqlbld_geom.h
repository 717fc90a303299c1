// Geometry of the query builder's drawing: where a new table box goes, the four points of a join
// line, its label, whether the mouse is on it, and how large the drawing area must be. Plain
// functions over points and rectangles, so the drawing widget stays thin and the rules can be
// checked without a window.
#pragma once

#include "kvsqlbld_model.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

// The four points of a join line, in drawing coordinates: P0 on the edge of the from-box level
// with its column, P1 a short stub out from it, P2 a stub out from P3, P3 on the edge of the
// to-box level with its column.
using TkvJoinPoints = std::array<QPoint, 4>;

// Length of the stub at each end of a join line.
constexpr int kJoinStub = 16;

// The join line between two boxes. The line leaves each box on the side facing the other: from
// the from-box's left edge when the to-box starts further left, from its right edge otherwise.
TkvJoinPoints KvJoinPoints(const QRect &FromBox, int FromY, const QRect &ToBox, int ToY);

// The y (in the list's own coordinates) a join line takes for a column item whose rectangle is
// Item: the middle of the item, with the item first clamped to the list's visible client height,
// so an item scrolled out of view pins the line to the list's top or bottom edge.
int KvJoinItemY(const QRect &Item, int ClientHeight);

// A quick length estimate: the larger of |dx| and |dy| plus half the smaller.
int KvApproxLength(int dx, int dy);

// Whether Pos lies on the segment A-B: within about one pixel of the straight line through it,
// and between its ends (a point level with a horizontal segment but far past its end is not on
// it). A segment of no length is never hit.
bool KvHitSegment(const QPoint &A, const QPoint &B, const QPoint &Pos);
// Whether Pos lies on any of the three segments of a join line.
bool KvHitJoin(const TkvJoinPoints &Points, const QPoint &Pos);

// The label of a join line: its operator between blanks, with "(+)" in place of the blank on the
// side whose rows may be missing (the to-side of a left outer join, the from-side of a right
// outer one, both of a full one). FromRight: the from-box lies right of the to-box, so the label
// reads from right to left (">" and "<" swap, the mark moves to the other side).
QString KvJoinLabel(TkvSQLBuildConnectType ConnectType, TkvSQLBuildJoinType JoinType, bool FromRight);

// The size of the drawing area: at least Minimum, and large enough to hold every box with a
// margin to its right and below, so a box placed or dragged further out can still be scrolled to.
QSize KvDrawingExtent(const QList<QRect> &Boxes, const QSize &Minimum);
// The margin kept right of and below the furthest box.
constexpr int kDrawingMargin = 32;
