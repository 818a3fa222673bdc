// TextureDataBase: the cache of texture units. Hands out textures by identifier, makes unique
// run-time textures, lets a loading texture reuse the pixel block of the oldest texture of the
// same block size when the cache is at its limit, and keeps the texture properties.
#pragma once

#include <cstdint>

#include "Engine/Data/DataCache.h"
#include "Engine/Texture/Texture.h"
#include "Shared/Dynarray.h"

enum ETextureProperty : int {
    eTexPropProcTxTransSet = 0,
    eTexPropProcWaterTx = 1,
};

class TextureProperty {
public:
    explicit TextureProperty(int key) : m_iKey(key) {}
    virtual ~TextureProperty() = default;
    virtual ETextureProperty Type() const = 0;
    int GetKey() const { return m_iKey; }

protected:
    int32_t m_iKey;
};

// The per-texture settings of a splat transition set.
class ProcTxTransSet : public TextureProperty {
public:
    explicit ProcTxTransSet(int key) : TextureProperty(key) {}
    ETextureProperty Type() const override { return eTexPropProcTxTransSet; }
    void SetDefaultWeight(float w) { m_fDefaultWeight = w; }
    float GetDefaultWeight() const { return m_fDefaultWeight; }
    void SetTiling(int t) { m_iBaseTiling = t; }
    int GetBaseTiling() const { return m_iBaseTiling; }
    void SetSplatFadeDistance(float d) { m_fSplatFade = d; }
    float GetSplatFadeDistance() const { return m_fSplatFade; }
    void SetNoiseFadeDistance(float d) { m_fNoiseFade = d; }
    float GetNoiseFadeDistance() const { return m_fNoiseFade; }

private:
    float m_fDefaultWeight = 1.0f;
    int32_t m_iBaseTiling = 1;
    float m_fSplatFade = 1.0f;
    float m_fNoiseFade = 0.0f;
};

// One waveform bump of a water surface: it tilts the normals only.
struct WaveBump {
    DataUnitID m_Waveform;
    float m_fSpeed;        // seconds per period
    float m_fInvStretch;   // 1 / axis stretch
    float m_fCos, m_fSin;  // of the propagation angle
    float m_fAmplitude;    // multiplier of the waveform's value
};
static_assert(sizeof(WaveBump) == 24, "a bump record is six words");

// A procedural water surface: two axis-aligned sine waves and the bumps, plus the two alpha
// factors of the environment mapping.
class ProcWaterTx : public TextureProperty {
public:
    static constexpr int kMaxBumps = 5;

    explicit ProcWaterTx(int key) : TextureProperty(key) {}
    ETextureProperty Type() const override { return eTexPropProcWaterTx; }

    float m_fXAxisRevTime = 7.0f;
    float m_fXAxisAmplitude = 0.075f;
    int32_t m_iXAxisNumPeriods = 1;
    float m_fZAxisRevTime = 6.0f;
    float m_fZAxisAmplitude = 0.05f;
    int32_t m_iZAxisNumPeriods = 2;
    float m_fAlphaCenter = 0.2f;
    float m_fAlphaEdge = 0.9f;
    DynamicArrayND<WaveBump, 0> m_daBumps;
};

namespace detail {
// Builds the texture and palette pools before the cache, so that they outlive it.
struct TexturePoolToucher {
    TexturePoolToucher();
};
}  // namespace detail

class TextureDataBase : private detail::TexturePoolToucher, public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 0x700000;
    static constexpr int kMissLimit = 64;
    static constexpr int kLargeMissLimit = 96;

    explicit TextureDataBase(unsigned int memoryLimit);
    ~TextureDataBase() override;

    void* Recycle(DataUnit* unit, unsigned int size) override;
    virtual Texture* GetTextureFromId(DataUnitID id);
    virtual Texture* CreateUniqueTexture(unsigned int width, unsigned int height, unsigned int bitsPerPixel,
                                         unsigned int flags, TexturePalette* palette);
    virtual Texture* CreateUniqueTexture(Texture* source);
    virtual TextureProperty* CreateTextureProperty(int key, ETextureProperty type);
    virtual TextureProperty* GetTextureProperty(int key, ETextureProperty type);

    void FreeAll();
    // Empties the database and its texture properties and keeps it usable (its destructor, in
    // place).
    void Reset();
    void FreeTextureProperties();
    void AdjustTemplateIndex(int first, int delta);
    // Prints the texture part of the memory report; returns the bytes.
    int GetMemoryUsage();
    void DownloadAllToHardware() {}
    int NumProperties() const { return m_Properties.Count(); }

private:
    DynamicArray<TextureProperty*, 4> m_Properties;
};

extern TextureDataBase g_Texturedb;
extern TextureDataBase* g_pTexturedb;
