// Whether the session's character set can hold a text, for callers that read names or values as
// UTF-8 (so that the reading itself cannot fail on them) and sort out what the set refuses.
#pragma once

#include "kvdb.h"
#include "kvdberror.h"

#include <QByteArrayView>

// True when the session's character set of c holds every character of the UTF-8 bytes Utf8:
// the conversion is tried, and the refusal it raises for a character the set lacks is caught.
inline bool KvClientSetHolds(const TkvConnection *c, QByteArrayView Utf8)
{
    try {
        c->Utf8ToServer(Utf8);
        return true;
    } catch (const EkvDBError &) {
        return false;
    }
}
