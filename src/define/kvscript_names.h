// Whether script output reads the server's expressions (checks, index expressions, trigger
// conditions) with every name qualified, the session's search path narrowed to pg_catalog while
// they are read (KvQualifiedNamesScope).
#pragma once

#include "kvsub_options.h"

// True when the script writes names with their schemas (script option Owner "always" or "when
// not the logon schema"): it then runs alike whatever search path the session that runs it has.
// A script that writes no schema is meant for the schema the running session finds first, and
// its expressions keep the names as the logon session finds them.
inline bool KvScriptQualifiesNames()
{
    return ScriptOption.Owner != 2;
}
