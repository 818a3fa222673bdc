// CLODObject: an object's own copy of a polygon list for continuous level of detail, each polygon
// beside its index in the model's polygon order (kept ascending). The object renderer draws from
// it instead of the model's polygons when the object has one; nothing in the engine makes one.
#pragma once

#include <cstdint>

#include "Engine/Model/ModelTypes.h"
#include "Shared/Dynarray.h"

class CLODObject {
public:
    CLODObject() = default;
    CLODObject(const CLODObject&) = delete;
    CLODObject& operator=(const CLODObject&) = delete;

    void Lock(bool on) { m_dwFlags = on ? (m_dwFlags | 1u) : (m_dwFlags & ~1u); }
    bool IsLocked() const { return (m_dwFlags & 1u) != 0; }
    // Removes the entry at that position from both lists, keeping the order of the rest.
    void RemovePoly(int position);
    // The position of v in the polygon indices, else of the largest index below v (-1 for none).
    int FindIndex(int v) const;
    // Appends a polygon with its model index (callers keep the indices ascending).
    void AddPoly(const POLYGON& polygon, int index);

    int NumPolygons() const { return m_daPolygons.Count(); }
    const POLYGON& Polygon(int i) const { return m_daPolygons[i]; }
    int Index(int i) const { return m_daIndices[i]; }

private:
    [[maybe_unused]] uint32_t m_dwWords[2] = {0, 0};        // cleared, not used
    [[maybe_unused]] DynamicArrayND<int32_t, 0> m_daSpare;  // freed with the object, not used
    DynamicArrayND<POLYGON, 0> m_daPolygons;
    DynamicArrayND<int32_t, 0> m_daIndices;
    uint32_t m_dwFlags = 0;
};
