// Material tables: a model's texture identifiers by material slot; the animated view an object
// keeps of them (runs of animation frames in consecutive slots, the first slot showing the current
// frame); and the texture matrix that maps positions to texture coordinates.
#pragma once

#include <cstdint>

#include "Shared/DataTypes.h"

class Texture;

class MaterialTable {
public:
    static constexpr int kGrowBy = 8;

    MaterialTable() = default;
    MaterialTable(const MaterialTable&) = delete;
    virtual ~MaterialTable() { Free(); }

    virtual Texture* GetTexture(int index) const;
    virtual int Prefetch(unsigned int priority);

    int Size() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }
    DataUnitID GetTextureId(int index) const { return m_pIds[index]; }
    void SetTexture(int index, DataUnitID id) { m_pIds[index] = id; }
    bool IsUnique(int index) const { return m_pIds[index] != 0 && m_pIds[index] < 0x10000u; }
    int GetMaterialByTextureId(DataUnitID id) const;
    int AddTextureNoDuplicates(DataUnitID id);
    void Allocate(int n);
    void Append(const MaterialTable* other);
    MaterialTable& operator=(const MaterialTable& other);
    void Free();
    unsigned int MemoryUsage() const {
        return 4u * static_cast<unsigned int>(m_iCapacity) + sizeof(MaterialTable);
    }

private:
    void Reserve(int count);

    DataUnitID* m_pIds = nullptr;
    int32_t m_iCapacity = 0;
    int32_t m_iCount = 0;
};

// One texture animation over the slots first..last.
struct TxAnimSequence {
    static constexpr uint32_t kPlayOnce = 0x10000;
    static constexpr uint32_t kEnded = 0x1;

    uint32_t m_dwMode = 0;  // upper 16 bits the mode, bit 0 the end
    int32_t m_iFirst = 0;
    int32_t m_iLast = 0;
    int32_t m_iCurrent = 0;
    float m_fPeriod = 0.0f;
    float m_fTime = 0.0f;
    DataUnitID m_BaseTexture = 0;

    bool IsPlayOnce() const { return (m_dwMode & 0xFFFF0000u) == kPlayOnce; }
    bool HasEnded() const { return (m_dwMode & kEnded) != 0; }
    void Animate(float dt, MaterialTable* table);
};

// Seconds per frame by frames per second, 0 to 30 (0 for rate 0).
extern const float g_rAnimRateToPeriod[31];

class MaterialAnimTable {
public:
    static constexpr int kNotReady = -13;

    MaterialAnimTable() = default;
    MaterialAnimTable(const MaterialAnimTable&) = delete;
    virtual ~MaterialAnimTable() { Free(); }

    virtual bool SequencesBuilt(bool build);
    virtual TxAnimSequence* GetSequence(int index);

    void Initialize(MaterialTable* table) { m_pTable = table; }
    void RefreshSharedTable(MaterialTable* table);
    MaterialTable* GetMaterialTable() const { return m_pTable; }
    int Size() const { return m_pTable ? m_pTable->Size() : 0; }
    Texture* GetTexture(int index) const { return m_pTable ? m_pTable->GetTexture(index) : nullptr; }
    DataUnitID GetTextureId(int index) const { return m_pTable->GetTextureId(index); }
    bool IsUnique(int index) const { return m_pTable->IsUnique(index); }
    bool DoesAnimate() const { return m_iCount > 0; }
    int NumSequences() const { return m_iCount; }
    int BuildAnimSequences();
    int RequestAllTextures();
    void Animate(float dt);
    void Free();
    unsigned int MemoryUsage() const;

private:
    MaterialTable* m_pShared = nullptr;
    MaterialTable* m_pTable = nullptr;
    TxAnimSequence* m_pSequences = nullptr;
    int32_t m_iCapacity = 0;
    int32_t m_iCount = 0;
    bool m_bOwnsCopy = false;
};
