// Finding rows of the program's string grids in tests.
#pragma once

#include "kvgrid.h"

#include <QString>

// The first row (below the header) whose cell in column Col reads Text; -1 when none does.
inline int KvGridRow(const TkvStringGrid *Grid, const QString &Text, int Col = 1)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->Cells(Col, r) == Text)
            return r;
    return -1;
}
