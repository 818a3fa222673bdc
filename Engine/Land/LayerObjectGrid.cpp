#include "Engine/Land/LayerObjectGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/World/Object.h"
#include "Engine/World/ObjectBoundsLog.h"

namespace {
constexpr int kMaxCells = 256;  // per side; a larger layer gets larger cells
}

void LayerObjectGrid::Add(Object* object, LayerLinkNode* node) {
    const auto found = m_Slots.find(object);
    if (found != m_Slots.end()) {
        Entry& e = m_Entries[found->second];
        ++e.links;
        e.key = ++m_uNextKey;
        e.node = node;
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
    m_Slots.emplace(object, slot);
    // Its box is read at the next gather: the object may not be set up yet.
    KeepApart(slot);
}

void LayerObjectGrid::Remove(Object* object) {
    const auto found = m_Slots.find(object);
    if (found == m_Slots.end()) return;
    const uint32_t slot = found->second;
    Entry& e = m_Entries[slot];
    if (--e.links > 0) {
        // The rest are older links whose nodes the index does not keep.
        e.node = nullptr;
        return;
    }
    if (e.apart != kNone)
        DropApart(slot);
    else
        Unplace(slot);
    e.object = nullptr;
    m_Slots.erase(found);
    m_Free.push_back(slot);
}

LayerLinkNode* LayerObjectGrid::FirstNode(const Object* object) const {
    const auto found = m_Slots.find(object);
    return found == m_Slots.end() ? nullptr : m_Entries[found->second].node;
}

void LayerObjectGrid::Clear() {
    m_Entries.clear();
    m_Free.clear();
    m_Slots.clear();
    for (auto& c : m_Cells) c.clear();
    m_Apart.clear();
}

void LayerObjectGrid::SetArea(float x0, float z0, float x1, float z1) {
    // Placed objects wait apart until the next refresh places them in the new cells.
    for (uint32_t slot = 0; slot < m_Entries.size(); ++slot)
        if (m_Entries[slot].object && m_Entries[slot].apart == kNone) {
            Unplace(slot);
            KeepApart(slot);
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
    e.cx0 = CellX(b.min.x);
    e.cx1 = CellX(b.max.x);
    e.cz0 = CellZ(b.min.z);
    e.cz1 = CellZ(b.max.z);
    if (e.cx1 < e.cx0) std::swap(e.cx0, e.cx1);
    if (e.cz1 < e.cz0) std::swap(e.cz0, e.cz1);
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
    // Objects whose boxes may have changed leave their cells until their boxes are read again.
    if (m_uLogEpoch != ObjectBoundsLog::Epoch()) {
        for (uint32_t slot = 0; slot < m_Entries.size(); ++slot)
            if (m_Entries[slot].object && m_Entries[slot].apart == kNone) {
                Unplace(slot);
                KeepApart(slot);
            }
        m_uLogEpoch = ObjectBoundsLog::Epoch();
        m_uLogRead = 0;
    }
    const size_t n = ObjectBoundsLog::Count();
    for (; m_uLogRead < n; ++m_uLogRead) {
        const auto found = m_Slots.find(ObjectBoundsLog::At(m_uLogRead));
        if (found == m_Slots.end() || m_Entries[found->second].apart != kNone) continue;
        Unplace(found->second);
        KeepApart(found->second);
    }
    for (size_t i = 0; i < m_Apart.size();) {
        const uint32_t slot = m_Apart[i];
        if (!m_Entries[slot].object->SettleWorldABB()) {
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
    if (m_Slots.empty()) return;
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
