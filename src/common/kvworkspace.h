// Work-space persistence: the user's favourite objects (TkvWorkSpace entries) in the settings
// key "WORKSPACE", one subkey per entry named by its position ("0", "1", ...).
#pragma once

#include "kvsub_types.h"

#include <vector>

extern std::vector<TkvWorkSpace> WorkSpaceList;

// Whether an entry of this object type code keeps an object id (routines: 51, 52, 128) or a
// table name (triggers, constraints, rules: 57, 66, 127).
bool WorkSpaceHasOid(int ObjectType);
bool WorkSpaceHasTable(int ObjectType);

// Replaces WorkSpaceList with the stored entries, taken in the numeric order of their subkeys.
void LoadWorkSpace();
// Replaces the stored entries with WorkSpaceList.
void SaveWorkSpace();
