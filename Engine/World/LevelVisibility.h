// LevelVisibility: the level's visibility graph of zones and portals (Engine/Land/EngineVisGraph.h),
// read from the level file once its instances are made. The graph implements it and defines the
// accessor, so the instance table reaches the same graph as before.
#pragma once

class RsrcFile;

class LevelVisibility {
public:
    // 0 when read, or the graph's load error.
    virtual int Load(RsrcFile* file) = 0;

protected:
    ~LevelVisibility() = default;
};

// The active visibility graph (g_pVisGraph).
LevelVisibility* ActiveLevelVisibility();
