// The objects linked to one layer, kept in square cells of the layer's area by their world boxes,
// so that a ray visits the objects near it instead of every object on the layer. Objects whose box
// can change without the index hearing of it (characters, classes with bounds of their own, models
// still loading) are kept apart and handed to every ray. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/VECTOR3D.h"

class Object;
struct LayerLinkNode;

class LayerObjectGrid {
public:
    // Cell side in world units: two landscape elements.
    static constexpr float kCell = 4096.0f;

    // A link made (its node comes first in the layer's list) and the first one dropped.
    void Add(Object* object, LayerLinkNode* node);
    void Remove(Object* object);
    // The object's first node in the layer's list, or null when the index cannot tell.
    LayerLinkNode* FirstNode(const Object* object) const;
    void Clear();
    int Count() const { return static_cast<int>(m_uLive); }

    // Fills out with every linked object whose box may come within margin of the segment from a to
    // b seen from above, and every object kept apart, in the order of the layer's list (newest link
    // first). The area is the layer's, in world units; objects outside it are kept in its edge
    // cells.
    void Gather(float x0, float z0, float x1, float z1, const VECTOR3D& a, const VECTOR3D& b, float margin,
                std::vector<Object*>& out);

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Entry {
        Object* object = nullptr;
        LayerLinkNode* node = nullptr;             // the newest link's node; null once that one is gone
        uint64_t key = 0;                          // the link's age: higher is newer, nearer the list's head
        uint32_t links = 0;                        // links of the object to this layer; 0 once dropped
        uint32_t stamp = 0;                        // the last gather that took it
        uint32_t apart = kNone;                    // its place among the objects kept apart, or kNone
        bool dropped = false;                      // listed in m_Dropped
        int cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;  // the cells it is in; none when cx1 < cx0
    };

    // Object to slot, open addressing: a mover unlinks and links every frame, and a node-based map
    // would allocate and free for each. Keys are only compared, never followed.
    class SlotMap {
    public:
        uint32_t Find(const Object* object) const;
        void Insert(const Object* object, uint32_t slot);  // the object is not in the map
        void Erase(const Object* object);
        void Clear();

    private:
        struct Bucket {
            const Object* key = nullptr;
            uint32_t slot = kNone;
        };
        size_t Home(const Object* object) const;
        void Grow();

        std::vector<Bucket> m_Buckets;
        size_t m_uSize = 0;
        unsigned m_uShift = 64;
    };

    void SetArea(float x0, float z0, float x1, float z1);
    void Refresh();
    void Place(uint32_t slot);
    void Unplace(uint32_t slot);
    void KeepApart(uint32_t slot);
    void DropApart(uint32_t slot);
    int CellX(float x) const;
    int CellZ(float z) const;
    void Take(uint32_t slot);
    void PurgeDropped();

    std::vector<Entry> m_Entries;
    std::vector<uint32_t> m_Free;
    SlotMap m_Slots;
    // Entries whose last link went since the last gather. They keep their cells until then, so
    // that a mover unlinked and linked again within its cells leaves them untouched.
    std::vector<uint32_t> m_Dropped;
    size_t m_uLive = 0;
    std::vector<std::vector<uint32_t>> m_Cells;
    std::vector<uint32_t> m_Apart;
    std::vector<std::pair<uint64_t, Object*>> m_Taken;
    float m_fX0 = 0.0f, m_fZ0 = 0.0f, m_fX1 = 0.0f, m_fZ1 = 0.0f;
    float m_fPerX = 0.0f, m_fPerZ = 0.0f;  // cells per world unit
    int m_nX = 0, m_nZ = 0;
    uint64_t m_uNextKey = 0;
    uint32_t m_uStamp = 0;
    uint32_t m_uLogEpoch = 0;
    size_t m_uLogRead = 0;
};
