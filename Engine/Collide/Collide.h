// Collide: the collision service: its level set-up and its reset between levels.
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
