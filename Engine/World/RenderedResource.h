// Memory that a frame's DMA reads must outlive the frame that built it.
//
// RenderedResource: the base of per-object render data the engine builds itself. Owners never
// delete one: they mark it deleted, and the once-per-frame sweep destroys it once its use counter
// has run down. Every live resource sits in the static active list.
//
// RenderedResourceManager (g_RenderedResources): two alternating lists of data units a frame's
// drawing holds a reference on; a unit queued during one frame is released at the end of the next.
#pragma once

#include "Shared/Dynarray.h"

class DataUnit;

class RenderedResource {
public:
    RenderedResource();
    RenderedResource(const RenderedResource&) = delete;
    RenderedResource& operator=(const RenderedResource&) = delete;
    virtual ~RenderedResource();
    virtual void FreeMemory() {}

    int IncRefCount() { return ++m_iRefCount; }
    int DecRefCount() {
        if (m_iRefCount > 0) --m_iRefCount;
        return m_iRefCount;
    }
    int RefCount() const { return m_iRefCount; }
    bool Delete() {
        m_bDeleted = true;
        return true;
    }
    bool IsDeleted() const { return m_bDeleted; }

    // Once a frame: FreeMemory on every resource, then destroys those deleted and unused.
    static void FreeUnusedResources();
    // Destroys every deleted resource at once, used or not (the level's end).
    static void DeleteUnusedResources();
    static int NumActiveResources() { return sm_daActiveResources.Count(); }

    static DynamicArrayND<RenderedResource*, 4> sm_daActiveResources;

private:
    int m_iRefCount;
    bool m_bDeleted;
};

class RenderedResourceManager {
public:
    RenderedResourceManager() = default;

    // Takes a reference on the unit and queues it on the current frame's list.
    void AddResource(DataUnit* unit);
    // Switches lists and releases every unit of the list it switched to (queued a frame earlier).
    void ReleaseResources();
    // Releases the units of both lists.
    void ReleaseAllResources();
    // Drops every entry of a unit its owner is destroying, without releasing it.
    void Forget(DataUnit* unit);

    int CurrentIndex() const { return m_iCurrent; }
    int Count(int list) const { return m_daResources[list].Count(); }

private:
    int m_iCurrent = 0;
    DynamicArrayND<DataUnit*, 64> m_daResources[2];
};

extern RenderedResourceManager g_RenderedResources;
