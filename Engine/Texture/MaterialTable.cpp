#include "Engine/Texture/MaterialTable.h"

#include <cstring>

#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/ThreadSafe.h"

const float g_rAnimRateToPeriod[31] = {
    0.0f,      1.0f / 1,  1.0f / 2,  1.0f / 3,  1.0f / 4,  1.0f / 5,  1.0f / 6,  1.0f / 7,
    1.0f / 8,  1.0f / 9,  1.0f / 10, 1.0f / 11, 1.0f / 12, 1.0f / 13, 1.0f / 14, 1.0f / 15,
    1.0f / 16, 1.0f / 17, 1.0f / 18, 1.0f / 19, 1.0f / 20, 1.0f / 21, 1.0f / 22, 1.0f / 23,
    1.0f / 24, 1.0f / 25, 1.0f / 26, 1.0f / 27, 1.0f / 28, 1.0f / 29, 1.0f / 30,
};

// ---- MaterialTable ------------------------------------------------------------------------------

void MaterialTable::Reserve(int count) {
    if (count <= m_iCapacity) return;
    int capacity = m_iCapacity;
    while (capacity < count) capacity += kGrowBy;
    m_pIds = static_cast<DataUnitID*>(
        ThreadSafeRealloc(m_pIds, sizeof(DataUnitID) * static_cast<size_t>(capacity)));
    m_iCapacity = capacity;
}

Texture* MaterialTable::GetTexture(int index) const {
    if (index < 0 || index >= m_iCount || !g_pTexturedb) return nullptr;
    Texture* t = g_pTexturedb->GetTextureFromId(m_pIds[index]);
    if (t && t->IsInvalid()) {
        t->Release();
        return nullptr;
    }
    return t;
}

int MaterialTable::Prefetch(unsigned int priority) {
    int result = 3;
    for (int i = 0; i < m_iCount; ++i)
        if (g_pTexturedb && g_pTexturedb->Prefetch(m_pIds[i], priority, ePrefetchLeave, true) == 2)
            result = 2;
    return result;
}

int MaterialTable::GetMaterialByTextureId(DataUnitID id) const {
    for (int i = 0; i < m_iCount; ++i)
        if (m_pIds[i] == id) return i;
    return -1;
}

int MaterialTable::AddTextureNoDuplicates(DataUnitID id) {
    int slot = GetMaterialByTextureId(id);
    if (slot >= 0) return slot;
    Reserve(m_iCount + 1);
    m_pIds[m_iCount] = id;
    return m_iCount++;
}

void MaterialTable::Allocate(int n) {
    if (n <= 0) return;
    Reserve(m_iCount + n);
    for (int i = 0; i < n; ++i) m_pIds[m_iCount + i] = 0;
    m_iCount += n;
}

void MaterialTable::Append(const MaterialTable* other) {
    if (!other || other->m_iCount == 0) return;
    const int n = other->m_iCount;
    Reserve(m_iCount + n);
    std::memcpy(m_pIds + m_iCount, other->m_pIds, sizeof(DataUnitID) * static_cast<size_t>(n));
    m_iCount += n;
}

MaterialTable& MaterialTable::operator=(const MaterialTable& other) {
    if (this == &other) return *this;
    m_iCount = 0;
    Append(&other);
    return *this;
}

void MaterialTable::Free() {
    ThreadSafeFree(m_pIds);
    m_pIds = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}

// ---- Texture animation --------------------------------------------------------------------------

void TxAnimSequence::Animate(float dt, MaterialTable* table) {
    if (IsPlayOnce() && HasEnded()) return;
    if (m_BaseTexture == 0) m_BaseTexture = table->GetTextureId(m_iFirst);
    m_fTime += dt;
    if (m_fPeriod == 0.0f || m_fTime < m_fPeriod) return;
    const int frames = static_cast<int>(m_fTime / m_fPeriod);
    m_fTime -= static_cast<float>(frames) * m_fPeriod;
    if (frames == 0) return;
    m_iCurrent += frames;
    if (m_iCurrent > m_iLast - frames) {
        if (m_iCurrent <= m_iLast) {
            m_dwMode |= kEnded;
        } else if (!IsPlayOnce()) {
            m_iCurrent = m_iFirst;
        } else {
            m_iCurrent = m_iLast;
            m_dwMode |= kEnded;
        }
    }
    table->SetTexture(m_iFirst, m_iCurrent == m_iFirst ? m_BaseTexture : table->GetTextureId(m_iCurrent));
}

void MaterialAnimTable::RefreshSharedTable(MaterialTable* table) {
    if (m_iCount == 0) m_pTable = table;
    if (m_pShared) m_pShared = table;
}

bool MaterialAnimTable::SequencesBuilt(bool build) {
    if (m_pShared) return true;
    if (!build) return false;
    return BuildAnimSequences() == 0;
}

TxAnimSequence* MaterialAnimTable::GetSequence(int index) {
    if (!SequencesBuilt(true)) return nullptr;
    return &m_pSequences[index];
}

int MaterialAnimTable::RequestAllTextures() {
    if (!m_pTable) return 0;
    int all = 1;
    for (int i = 0; i < m_pTable->Size(); ++i) {
        Texture* t = m_pTable->GetTexture(i);
        if (t)
            t->Release();
        else
            all = 0;
    }
    return all;
}

int MaterialAnimTable::BuildAnimSequences() {
    if (!m_pTable) return kNotReady;
    m_pShared = m_pTable;
    const int n = m_pTable->Size();
    if (n == 0) return 0;
    auto rateOf = [](const Texture* t) {
        int rate = t->GetAnimFrameRate();
        return rate > 30 ? 30 : rate;
    };
    int rate = 0;  // a run opened in slot 0 has no rate: it never advances
    bool inRun = false;
    for (int i = 0; i < n; ++i) {
        Texture* t = m_pTable->GetTexture(i);
        if (!t) continue;
        if (!t->IsValid()) {
            t->Release();
            m_pShared = nullptr;
            m_iCount = 0;
            RequestAllTextures();
            return kNotReady;
        }
        if (!inRun) {
            if (t->IsNextAnimFrame()) {
                if (m_iCount >= m_iCapacity) {
                    m_iCapacity = m_iCount + 1;
                    m_pSequences = static_cast<TxAnimSequence*>(ThreadSafeRealloc(
                        m_pSequences, sizeof(TxAnimSequence) * static_cast<size_t>(m_iCapacity)));
                }
                TxAnimSequence& s = m_pSequences[m_iCount++];
                s = TxAnimSequence();
                s.m_iFirst = i > 0 ? i - 1 : 0;
                s.m_iCurrent = s.m_iFirst;
                s.m_iLast = n - 1;
                s.m_fPeriod = i > 0 ? g_rAnimRateToPeriod[rate] : 0.0f;
                inRun = true;
            } else {
                rate = rateOf(t);
            }
        } else if (!t->IsNextAnimFrame()) {
            m_pSequences[m_iCount - 1].m_iLast = i - 1;
            rate = rateOf(t);
            inRun = false;
        }
        t->Release();
    }
    if (m_iCount > 0) {
        auto* copy = new MaterialTable;
        *copy = *m_pShared;
        m_pTable = copy;
        m_bOwnsCopy = true;
    }
    return 0;
}

void MaterialAnimTable::Animate(float dt) {
    if (!m_pShared && BuildAnimSequences() != 0) return;
    for (int i = 0; i < m_iCount; ++i) m_pSequences[i].Animate(dt, m_pTable);
}

void MaterialAnimTable::Free() {
    if (m_iCount > 0 || m_pSequences) {
        if (m_bOwnsCopy) delete m_pTable;
        ThreadSafeFree(m_pSequences);
        m_pSequences = nullptr;
        m_iCapacity = 0;
        m_iCount = 0;
        m_bOwnsCopy = false;
    }
    m_pShared = nullptr;
    m_pTable = nullptr;
}

unsigned int MaterialAnimTable::MemoryUsage() const {
    unsigned int bytes = sizeof(MaterialAnimTable);
    if (m_iCount > 0 && m_bOwnsCopy) bytes += m_pTable->MemoryUsage();
    return bytes + sizeof(TxAnimSequence) * static_cast<unsigned int>(m_iCapacity);
}
