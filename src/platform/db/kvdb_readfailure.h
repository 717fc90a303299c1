// Words a dataset's reader gives the failures of the rows it reads on, past the first ones.
#pragma once

#include <functional>

class EkvDBError;
class TkvQuery;

// Text is called when the server fails the rows Query reads after the first ones (the grid
// scrolled on, every row asked for), before that failure is raised and becomes the query's
// CutShortReason: it may put the failure in words its reader understands (the row and column of
// the statement that hold the fault) and may run statements of its own; what it raises is
// dropped. An empty Text, or the query's end, forgets it.
void KvSetReadFailureText(TkvQuery *Query, std::function<void(EkvDBError &)> Text);
