// Collide: the collision service (g_Collide, reached through g_pCollide): its level set-up, the
// per-frame caches the object update clears, and its reset between levels. Until collision is
// built it tests nothing and holds nothing.
#pragma once

class Collide {
public:
    virtual ~Collide() = default;
    // Prepares collision for a newly loaded level.
    virtual void Init();
    // Forgets the sweeps of this frame (the object update's end, the level's release).
    virtual void ClearCollideSweepCache();
    // Forgets the object pairs hashed this frame (the object update's start).
    virtual void ClearCollideHash();
    // Empties the service between levels and keeps it usable (its destructor, in place).
    virtual void Reset();
};

extern Collide g_Collide;
extern Collide* g_pCollide;
