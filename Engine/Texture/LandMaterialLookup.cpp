#include "Engine/Texture/LandMaterialLookup.h"

#include "Engine/Data/Waveform.h"
#include "Engine/Texture/MaterialTable.h"
#include "Engine/Texture/Texture.h"

void LandMaterialLookup::SetUp(const MaterialTable* table) {
    Release();
    m_pTable = table;
    const int n = table ? table->Size() : 0;
    m_daTextures.SetSize(n);
    for (int i = 0; i < n; ++i) m_daTextures[i] = nullptr;
}

Texture* LandMaterialLookup::Get(int i) {
    if (!m_pTable || i < 0 || i >= m_daTextures.Count()) return nullptr;
    if (!m_daTextures[i]) m_daTextures[i] = m_pTable->GetTexture(i);
    Texture* t = m_daTextures[i];
    if (!t || !t->IsValid()) return nullptr;
    if (!m_pWaveform) m_pWaveform = t->GetUVAnimWaveform();
    return t;
}

bool LandMaterialLookup::TakeAll() {
    bool ready = true;
    for (int i = 0; i < m_daTextures.Count(); ++i)
        if (!Get(i)) ready = false;
    return ready;
}

void LandMaterialLookup::Release() {
    for (Texture*& t : m_daTextures)
        if (t) {
            t->Release();
            t = nullptr;
        }
    m_daTextures.Clear();
    m_pTable = nullptr;
    if (m_pWaveform) m_pWaveform->Release();
    m_pWaveform = nullptr;
}
