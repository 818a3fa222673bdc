#include "Engine/Land/LayerObjectGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/World/Object.h"
#include "Engine/World/ObjectBoundsLog.h"

namespace {
constexpr int kMaxCells = 256;  // per side; a larger layer gets larger cells
}

// ---- The object map ---------------------------------------------------------------------------

size_t LayerObjectGrid::SlotMap::Home(const Object* object) const {
    // Fibonacci hashing of the address, whose low bits are alignment.
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 3) *
                                   0x9E3779B97F4A7C15ull >>
                               m_uShift);
}

uint32_t LayerObjectGrid::SlotMap::Find(const Object* object) const {
    if (m_uSize == 0) return kNone;
    const size_t mask = m_Buckets.size() - 1;
    for (size_t i = Home(object);; i = (i + 1) & mask) {
        const Bucket& b = m_Buckets[i];
        if (b.key == object) return b.slot;
        if (!b.key) return kNone;
    }
}

void LayerObjectGrid::SlotMap::Insert(const Object* object, uint32_t slot) {
    if (2 * (m_uSize + 1) > m_Buckets.size()) Grow();
    const size_t mask = m_Buckets.size() - 1;
    size_t i = Home(object);
    while (m_Buckets[i].key) i = (i + 1) & mask;
    m_Buckets[i] = Bucket{object, slot};
    ++m_uSize;
}

void LayerObjectGrid::SlotMap::Erase(const Object* object) {
    if (m_uSize == 0) return;
    const size_t mask = m_Buckets.size() - 1;
    size_t i = Home(object);
    while (m_Buckets[i].key != object) {
        if (!m_Buckets[i].key) return;
        i = (i + 1) & mask;
    }
    // Close the gap: a later bucket of the run moves back when its home is not between the gap
    // and it.
    for (size_t j = (i + 1) & mask; m_Buckets[j].key; j = (j + 1) & mask) {
        const size_t k = Home(m_Buckets[j].key);
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        m_Buckets[i] = m_Buckets[j];
        i = j;
    }
    m_Buckets[i] = Bucket{};
    --m_uSize;
}

void LayerObjectGrid::SlotMap::Clear() {
    for (Bucket& b : m_Buckets) b = Bucket{};
    m_uSize = 0;
}

void LayerObjectGrid::SlotMap::Grow() {
    std::vector<Bucket> old;
    old.swap(m_Buckets);
    const size_t size = old.empty() ? 64 : 2 * old.size();
    m_Buckets.assign(size, Bucket{});
    m_uShift = 64;
    for (size_t n = size; n > 1; n >>= 1) --m_uShift;
    m_uSize = 0;
    for (const Bucket& b : old)
        if (b.key) Insert(b.key, b.slot);
}

// ---- Links ---------------------------------------------------------------------------------------

void LayerObjectGrid::Add(Object* object, LayerLinkNode* node) {
    const uint32_t found = m_Slots.Find(object);
    if (found != kNone) {
        Entry& e = m_Entries[found];
        e.key = ++m_uNextKey;
        e.node = node;
        if (e.links++ > 0) return;
        // Dropped since the last gather and linked again: its box is read at the next gather,
        // which keeps its cells when it is still in them.
        ++m_uLive;
        if (e.apart == kNone) KeepApart(found);
        return;
    }
    uint32_t slot;
    if (!m_Free.empty()) {
        slot = m_Free.back();
        m_Free.pop_back();
    } else {
        slot = static_cast<uint32_t>(m_Entries.size());
        m_Entries.emplace_back();
    }
    Entry& e = m_Entries[slot];
    e = Entry{};
    e.object = object;
    e.node = node;
    e.key = ++m_uNextKey;
    e.links = 1;
    m_Slots.Insert(object, slot);
    ++m_uLive;
    // Its box is read at the next gather: the object may not be set up yet.
    KeepApart(slot);
}

void LayerObjectGrid::Remove(Object* object) {
    const uint32_t slot = m_Slots.Find(object);
    if (slot == kNone) return;
    Entry& e = m_Entries[slot];
    if (e.links == 0) return;
    // The rest are older links whose nodes the index does not keep.
    e.node = nullptr;
    if (--e.links > 0) return;
    --m_uLive;
    if (!e.dropped) {
        e.dropped = true;
        m_Dropped.push_back(slot);
    }
}

void LayerObjectGrid::PurgeDropped() {
    for (const uint32_t slot : m_Dropped) {
        Entry& e = m_Entries[slot];
        e.dropped = false;
        if (e.links > 0) continue;  // linked again
        if (e.apart != kNone) DropApart(slot);
        Unplace(slot);
        m_Slots.Erase(e.object);
        e.object = nullptr;
        m_Free.push_back(slot);
    }
    m_Dropped.clear();
}

LayerLinkNode* LayerObjectGrid::FirstNode(const Object* object) const {
    const uint32_t found = m_Slots.Find(object);
    return found == kNone ? nullptr : m_Entries[found].node;
}

void LayerObjectGrid::Clear() {
    m_Entries.clear();
    m_Free.clear();
    m_Slots.Clear();
    m_Dropped.clear();
    m_uLive = 0;
    for (auto& c : m_Cells) c.clear();
    m_Apart.clear();
}

void LayerObjectGrid::SetArea(float x0, float z0, float x1, float z1) {
    // Every object waits apart until the next refresh places it in the new cells; those apart
    // already may still be in old ones, which go below.
    for (uint32_t slot = 0; slot < m_Entries.size(); ++slot) {
        Entry& e = m_Entries[slot];
        if (!e.object) continue;
        e.cx0 = e.cz0 = 0;
        e.cx1 = e.cz1 = -1;
        if (e.apart == kNone) KeepApart(slot);
    }
    m_fX0 = x0;
    m_fZ0 = z0;
    m_fX1 = x1;
    m_fZ1 = z1;
    const auto cells = [](float span) {
        const float n = std::ceil(span / kCell);
        return n < 1.0f ? 1 : n > kMaxCells ? kMaxCells : static_cast<int>(n);
    };
    m_nX = cells(x1 - x0);
    m_nZ = cells(z1 - z0);
    m_fPerX = static_cast<float>(m_nX) / (x1 - x0);
    m_fPerZ = static_cast<float>(m_nZ) / (z1 - z0);
    m_Cells.assign(static_cast<size_t>(m_nX) * static_cast<size_t>(m_nZ), {});
}

int LayerObjectGrid::CellX(float x) const {
    const float c = (x - m_fX0) * m_fPerX;
    if (!(c >= 0.0f)) return 0;  // NaN too
    return c >= static_cast<float>(m_nX) ? m_nX - 1 : static_cast<int>(c);
}

int LayerObjectGrid::CellZ(float z) const {
    const float c = (z - m_fZ0) * m_fPerZ;
    if (!(c >= 0.0f)) return 0;
    return c >= static_cast<float>(m_nZ) ? m_nZ - 1 : static_cast<int>(c);
}

void LayerObjectGrid::Place(uint32_t slot) {
    Entry& e = m_Entries[slot];
    const AlignedBoundingBox& b = e.object->GetABBFast();
    int x0 = CellX(b.min.x), x1 = CellX(b.max.x), z0 = CellZ(b.min.z), z1 = CellZ(b.max.z);
    if (x1 < x0) std::swap(x0, x1);
    if (z1 < z0) std::swap(z0, z1);
    // A mover mostly stays in the cells it was in.
    if (x0 == e.cx0 && x1 == e.cx1 && z0 == e.cz0 && z1 == e.cz1) return;
    Unplace(slot);
    e.cx0 = x0;
    e.cx1 = x1;
    e.cz0 = z0;
    e.cz1 = z1;
    for (int z = e.cz0; z <= e.cz1; ++z)
        for (int x = e.cx0; x <= e.cx1; ++x) m_Cells[static_cast<size_t>(z * m_nX + x)].push_back(slot);
}

void LayerObjectGrid::Unplace(uint32_t slot) {
    Entry& e = m_Entries[slot];
    for (int z = e.cz0; z <= e.cz1; ++z)
        for (int x = e.cx0; x <= e.cx1; ++x) {
            std::vector<uint32_t>& c = m_Cells[static_cast<size_t>(z * m_nX + x)];
            const auto it = std::find(c.begin(), c.end(), slot);
            if (it == c.end()) continue;
            *it = c.back();
            c.pop_back();
        }
    e.cx0 = e.cz0 = 0;
    e.cx1 = e.cz1 = -1;
}

void LayerObjectGrid::KeepApart(uint32_t slot) {
    m_Entries[slot].apart = static_cast<uint32_t>(m_Apart.size());
    m_Apart.push_back(slot);
}

void LayerObjectGrid::DropApart(uint32_t slot) {
    Entry& e = m_Entries[slot];
    const uint32_t last = m_Apart.back();
    m_Apart[e.apart] = last;
    m_Entries[last].apart = e.apart;
    m_Apart.pop_back();
    e.apart = kNone;
}

void LayerObjectGrid::Refresh() {
    // First, while their objects may be gone already: nothing below reads a dropped one.
    PurgeDropped();
    // Objects whose boxes may have changed wait apart until their boxes are read again; they
    // keep their cells meanwhile, as nothing walks the cells before that.
    if (m_uLogEpoch != ObjectBoundsLog::Epoch()) {
        for (uint32_t slot = 0; slot < m_Entries.size(); ++slot)
            if (m_Entries[slot].object && m_Entries[slot].apart == kNone) KeepApart(slot);
        m_uLogEpoch = ObjectBoundsLog::Epoch();
        m_uLogRead = 0;
    }
    const size_t n = ObjectBoundsLog::Count();
    for (; m_uLogRead < n; ++m_uLogRead) {
        const uint32_t found = m_Slots.Find(ObjectBoundsLog::At(m_uLogRead));
        if (found == kNone || m_Entries[found].apart != kNone) continue;
        KeepApart(found);
    }
    for (size_t i = 0; i < m_Apart.size();) {
        const uint32_t slot = m_Apart[i];
        if (!m_Entries[slot].object->SettleWorldABB()) {
            // Handed to every ray while its box cannot be kept: in no cell meanwhile.
            Unplace(slot);
            ++i;
            continue;
        }
        DropApart(slot);
        Place(slot);
    }
    // Settling reads boxes, which may note objects again; those are read at the next gather.
}

void LayerObjectGrid::Take(uint32_t slot) {
    Entry& e = m_Entries[slot];
    if (e.stamp == m_uStamp) return;
    e.stamp = m_uStamp;
    m_Taken.emplace_back(e.key, e.object);
}

void LayerObjectGrid::Gather(float x0, float z0, float x1, float z1, const VECTOR3D& a, const VECTOR3D& b,
                             float margin, std::vector<Object*>& out) {
    out.clear();
    if (m_uLive == 0) {
        PurgeDropped();
        return;
    }
    if (x0 != m_fX0 || z0 != m_fZ0 || x1 != m_fX1 || z1 != m_fZ1 || m_Cells.empty()) {
        if (!(x1 > x0) || !(z1 > z0)) {
            x1 = x0 + kCell;
            z1 = z0 + kCell;
        }
        SetArea(x0, z0, x1, z1);
    }
    Refresh();
    if (++m_uStamp == 0) {
        for (Entry& e : m_Entries) e.stamp = 0;
        m_uStamp = 1;
    }
    m_Taken.clear();
    const bool finite = std::isfinite(a.x) && std::isfinite(a.z) && std::isfinite(b.x) &&
                        std::isfinite(b.z) && std::isfinite(margin);
    if (!finite) {
        for (uint32_t slot = 0; slot < m_Entries.size(); ++slot)
            if (m_Entries[slot].object) Take(slot);
    } else {
        // Walk the cells column by column along the ray's longer side; in each column take the
        // rows the ray spans there. The margin covers the reach asked for and the rounding.
        const bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.z - a.z);
        const float u0 = alongX ? a.x : a.z, du = alongX ? b.x - a.x : b.z - a.z;
        const float v0 = alongX ? a.z : a.x, dv = alongX ? b.z - a.z : b.x - a.x;
        const float m =
            margin + 1.0f + 1e-5f * (std::fabs(u0) + std::fabs(v0) + std::fabs(du) + std::fabs(dv));
        const int nu = alongX ? m_nX : m_nZ;
        const float ou = alongX ? m_fX0 : m_fZ0;
        const float cu = ((alongX ? m_fX1 : m_fZ1) - ou) / static_cast<float>(nu);
        const auto cellU = [&](float u) { return alongX ? CellX(u) : CellZ(u); };
        const auto cellV = [&](float v) { return alongX ? CellZ(v) : CellX(v); };
        const float u1 = u0 + du;
        const int first = cellU(std::fmin(u0, u1) - m), last = cellU(std::fmax(u0, u1) + m);
        constexpr float inf = std::numeric_limits<float>::infinity();
        const float perU = du != 0.0f ? 1.0f / du : 0.0f;
        for (int iu = first; iu <= last; ++iu) {
            float t0 = 0.0f, t1 = 1.0f;
            if (du != 0.0f) {
                const float lo = iu == 0 ? -inf : ou + static_cast<float>(iu) * cu - m;
                const float hi = iu == nu - 1 ? inf : ou + static_cast<float>(iu + 1) * cu + m;
                t0 = (lo - u0) * perU;
                t1 = (hi - u0) * perU;
                if (t0 > t1) std::swap(t0, t1);
                t0 = std::fmax(t0, 0.0f);
                t1 = std::fmin(t1, 1.0f);
                if (t0 > t1) continue;
            }
            const float va = v0 + dv * t0, vb = v0 + dv * t1;
            const int r0 = cellV(std::fmin(va, vb) - m), r1 = cellV(std::fmax(va, vb) + m);
            for (int iv = r0; iv <= r1; ++iv) {
                const int x = alongX ? iu : iv, z = alongX ? iv : iu;
                for (uint32_t slot : m_Cells[static_cast<size_t>(z * m_nX + x)]) Take(slot);
            }
        }
        for (uint32_t slot : m_Apart) Take(slot);
    }
    // The layer's list order: newest link first.
    std::sort(m_Taken.begin(), m_Taken.end(),
              [](const std::pair<uint64_t, Object*>& p, const std::pair<uint64_t, Object*>& q) {
                  return p.first > q.first;
              });
    for (const auto& t : m_Taken) out.push_back(t.second);
}
