// Collide: the collision service. This least form tests nothing; the collision work builds it.
#pragma once

class Collide {
public:
    virtual ~Collide() = default;
    // Prepares collision for a newly loaded level.
    void Init() {}
    void ClearCollideSweepCache() {}
    // Empties the service between levels and keeps it usable.
    void Reset() {}
};

extern Collide g_Collide;
extern Collide* g_pCollide;
