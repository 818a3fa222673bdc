// ObjectNormals: an object's own copy of its vertex normals (blended with the landscape, or its
// skin's). The frame's drawing may still read them after the object lets them go, so they live as
// a rendered resource does: freeing only marks them deleted, and the once-a-frame sweep of the
// rendered resources (which lie above the objects and call SweepReleased) destroys them when no
// frame uses them any more.
#pragma once

#include "Engine/Model/ModelTypes.h"
#include "Shared/Dynarray.h"

class ObjectNormals {
public:
    explicit ObjectNormals(int count);
    ~ObjectNormals();
    ObjectNormals(const ObjectNormals&) = delete;
    ObjectNormals& operator=(const ObjectNormals&) = delete;

    Normal* GetNormals() const { return m_pNormals; }
    int GetNumNormals() const { return m_iNumNormals; }
    unsigned int GetMemoryUsage() const {
        return static_cast<unsigned int>(sizeof(ObjectNormals) + 4 * static_cast<size_t>(m_iNumNormals));
    }
    // Drawn with this frame: the sweep keeps them through the next.
    void MarkUsed() {
        if (m_iUses == 0) m_iUses = 1;
    }
    // The owner lets them go; the sweep destroys them.
    void Delete() { m_bDeleted = true; }

    // Once a frame: destroys the deleted copies no frame uses, and counts the others' use down.
    static void SweepReleased();
    // Destroys every deleted copy at once, used or not (the level's end).
    static void DeleteReleased();
    static int NumLive() { return sm_daLive.Count(); }

private:
    int m_iNumNormals;
    Normal* m_pNormals;  // 64-byte aligned, all zero at first
    int m_iUses = 0;
    bool m_bDeleted = false;
    static DynamicArrayND<ObjectNormals*, 4> sm_daLive;
};
