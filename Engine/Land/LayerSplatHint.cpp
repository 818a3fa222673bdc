// Splat hints: the rectangles of at most 12 by 12 elements a layer is painted in, the splat
// textures in or next to each, in drawing order, and one coverage plane per texture.
#include <cmath>
#include <cstring>

#include "Engine/Land/Landscape.h"
#include "Engine/Texture/Texture.h"
#include "Include/ThreadSafe.h"

namespace {

// The texture table of the landscape whose hints are being built.
const MaterialTable* s_pHintTable = nullptr;
const MaterialTable& HintTable() { return s_pHintTable ? *s_pHintTable : g_pLand->GetLandMaterials(); }

// A texture is a splat texture when it carries a texture property; its default weight is 1.0
// until the procedural texture sets give their own.
bool TextureDatabaseSplatWeight(DataUnitID id, float* weight) {
    const MaterialTable& table = HintTable();
    Texture* t = table.GetTexture(table.GetMaterialByTextureId(id));
    if (!t) return false;
    const bool splat = t->GetPropertyClass() != nullptr;
    t->Release();
    *weight = 1.0f;
    return splat;
}

}  // namespace

bool (*Layer::sm_pfnSplatTextureWeight)(DataUnitID, float*) = &TextureDatabaseSplatWeight;

void ElemAndVertHints::Free() {
    ThreadSafeFree(m_pPlanes);
    m_pPlanes = nullptr;
}

void Layer::FreeSplatHints() {
    for (LayerSplatHint& h : m_daSplatHints) h.m_EVHints.Free();
    m_daSplatHints.Clear();
}

bool LayerSplatHint::IsTextureFirst(DataUnitID a, DataUnitID b) const {
    float wa = 1.0f, wb = 1.0f;
    Layer::sm_pfnSplatTextureWeight(a, &wa);
    Layer::sm_pfnSplatTextureWeight(b, &wb);
    if (std::fabs(wa - wb) <= 0.00001f) {
        const MaterialTable& table = HintTable();
        return table.GetMaterialByTextureId(a) < table.GetMaterialByTextureId(b);
    }
    return wa < wb;
}

void LayerSplatHint::InsertTextureId(int index, DataUnitID id) {
    for (int k = m_nTextureIDs; k > index; --k) m_aTextureIDs[k] = m_aTextureIDs[k - 1];
    m_aTextureIDs[index] = id;
    ++m_nTextureIDs;
}

void LayerSplatHint::AddTextureIdIfNotPresentSorted(DataUnitID id) {
    float weight;
    if (!Layer::sm_pfnSplatTextureWeight(id, &weight)) return;
    for (int k = 0; k < m_nTextureIDs; ++k)
        if (m_aTextureIDs[k] == id) return;
    for (int k = 0; k < m_nTextureIDs; ++k) {
        if (!IsTextureFirst(id, m_aTextureIDs[k])) continue;
        // A full list keeps its ten: the last entry gives way to the one that draws earlier.
        if (m_nTextureIDs == kMaxSplatHintTextures) --m_nTextureIDs;
        InsertTextureId(k, id);
        return;
    }
    if (m_nTextureIDs < kMaxSplatHintTextures) m_aTextureIDs[m_nTextureIDs++] = id;
}

void ElemAndVertHints::BuildHints(Layer* layer, const RECT& rect, int nTextures, const DataUnitID* ids) {
    m_nPlanes = nTextures;
    m_iWidth = rect.right - rect.left + 1;
    m_iHeight = rect.bottom - rect.top + 1;
    Free();
    const size_t plane = static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iHeight);
    m_pPlanes = static_cast<uint8_t*>(ThreadSafeMalloc(plane * static_cast<size_t>(m_nPlanes) + 4));
    std::memset(m_pPlanes, 0, plane * static_cast<size_t>(m_nPlanes) + 4);
    const MaterialTable& table = HintTable();
    const int W = layer->Width();
    auto carries = [](const LandElement* e, int t) {
        return e && !IsElemEmpty(e) && static_cast<int16_t>(e->m_wTexture) == t;
    };
    for (int i = 0; i < nTextures; ++i) {
        const int t = table.GetMaterialByTextureId(ids[i]);
        uint8_t* bytes = Plane(i);
        for (int z = rect.top; z < rect.bottom; ++z)
            for (int x = rect.left; x < rect.right; ++x) {
                const LandElement* e = layer->Elem(x, z);
                if (IsElemEmpty(e)) continue;
                bool mark = static_cast<int16_t>(e->m_wTexture) == t;
                for (int dz = -1; dz <= 1 && !mark; ++dz)
                    for (int dx = -1; dx <= 1 && !mark; ++dx)
                        if ((dx || dz) && carries(layer->GetNeighborElem(x, z, dx, dz), t)) mark = true;
                if (mark) bytes[(z - rect.top) * m_iWidth + (x - rect.left)] |= 0x10;
            }
        for (int z = rect.top; z <= rect.bottom; ++z)
            for (int x = rect.left; x <= rect.right; ++x) {
                const uint16_t flags = layer->UniformVertFlags() ? layer->m_daVertFlags[0]
                                                                 : layer->m_daVertFlags[x + z * (W + 1)];
                const int q = flags >> 12;
                if (q == 0) continue;
                static const int kQuad[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
                int ref = 0;
                while (!(q & (1 << ref))) ++ref;
                const int rx = x + kQuad[ref][0], rz = z + kQuad[ref][1];
                int count = 0;
                for (int k = 0; k < 4; ++k) {
                    const int qx = x + kQuad[k][0], qz = z + kQuad[k][1];
                    const LandElement* e;
                    if (q & (1 << k))
                        e = qx >= 0 && qz >= 0 && qx < W && qz < layer->Height() ? layer->Elem(qx, qz)
                                                                                 : nullptr;
                    else
                        e = layer->GetNeighborElem(rx, rz, qx - rx, qz - rz);
                    if (carries(e, t)) ++count;
                }
                bytes[(z - rect.top) * m_iWidth + (x - rect.left)] |= static_cast<uint8_t>(count);
            }
    }
}

void Layer::AddSplatChunkToHints(const RECT& rect) {
    LayerSplatHint& hint = m_daSplatHints[m_daSplatHints.Grow(1)];
    hint.m_rcElems = rect;
    hint.m_nTextureIDs = 0;
    hint.m_EVHints = ElemAndVertHints();
    s_pHintTable = m_pLand ? &m_pLand->GetLandMaterials() : nullptr;
    const MaterialTable& table = HintTable();
    for (int z = rect.top; z < rect.bottom; ++z)
        for (int x = rect.left; x < rect.right; ++x)
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    const LandElement* e = GetNeighborElemUnfailing(x, z, dx, dz);
                    if (!e || IsElemEmpty(e)) continue;
                    const int16_t index = static_cast<int16_t>(e->m_wTexture);
                    if (index < 0 || index >= table.Size()) continue;
                    const DataUnitID id = table.GetTextureId(index);
                    if (id != 0) hint.AddTextureIdIfNotPresentSorted(id);
                }
    hint.m_EVHints.BuildHints(this, rect, hint.m_nTextureIDs, hint.m_aTextureIDs);
}

void Layer::ComputeSplatHints() {
    FreeSplatHints();
    const unsigned W = static_cast<unsigned>(m_iWidth), H = static_cast<unsigned>(m_iHeight);
    unsigned nx = 1, nz = 1, cw, ch;
    for (;;) {
        cw = (W + nx - 1) / nx;
        ch = (H + nz - 1) / nz;
        if ((cw > ch ? cw : ch) < 13 && (cw + 1) * (ch + 1) < 226) break;
        if (ch + 2 < cw)
            ++nx;
        else
            ++nz;
    }
    for (unsigned i = 0; i < nx; ++i)
        for (unsigned j = 0; j < nz; ++j) {
            const RECT r = {static_cast<int>(i * cw), static_cast<int>(j * ch),
                            static_cast<int>(i + 1 == nx ? W : (i + 1) * cw),
                            static_cast<int>(j + 1 == nz ? H : (j + 1) * ch)};
            AddSplatChunkToHints(r);
        }
}
