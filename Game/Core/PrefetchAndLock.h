// PrefetchAndLock: the level's "Prefetch and Lock" templates list models, textures, animations and
// sounds that stay in memory for the whole level: locked as the library processes the template
// database at level start, unlocked when the level's game globals are cleaned up.
#pragma once

class ObjectTemplate;

class PrefetchAndLock {
public:
    // Locks (true) or unlocks (false) the units the template lists. An unlock releases exactly the
    // units its template's last lock took, so a unit missing then and loaded since is left alone.
    static void PrefetchAndLockReferences(ObjectTemplate* row, bool lock);
    // Unlocks every "Prefetch and Lock" template of the template database.
    static void UnlockPrefetchedReferences();
    // Lock passes not yet undone.
    static int GetLockCount();
};
