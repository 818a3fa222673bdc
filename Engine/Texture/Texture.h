// Texture: the data unit of the texture cache. One image with its pixel surface in main memory
// (rows bottom-up: row 0 is the bottom line), an optional palette, an optional chain of mip levels,
// the GS register images that describe it and its place in the GS texture cache. Loaded from
// resource type 64 or made at run time (render targets, movie pictures, thumbnails).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"
#include "Shared/BmpConvert.h"
#include "Shared/ChunkHeap.h"
#include "Shared/PaletteShared.h"

class DataResource;
class Texture;
class TextureProperty;
class Waveform;

enum ETextureVersionState : unsigned int {
    eTextureVersionSame = 0,      // main-memory and GS copies agree
    eTextureVersionHardware = 1,  // the GS copy is newest
    eTextureVersionSoftware = 2,  // the main-memory copy is newest
};

enum ELockedSurfaceType : unsigned int {
    eLockedReadOnly = 0,
    eLockedWrite = 1,
    eLockedDefault = 2,
    eLockedReadWrite = 3,
};

// The palette of an 8-bit texture. Records come from a pool of 128 to a chunk.
class TexturePalette : public Palette {
public:
    static constexpr int kRecordsPerChunk = 128;
    // The pool: chunks held and records free.
    static int PoolChunks();
    static int PoolFree();

    static void* operator new(size_t size);
    static void operator delete(void* record);

    // A palette with its own colour memory (1024, 512 or 0 bytes by type) copied from `source`.
    static TexturePalette* MakeCopy(const Palette& source);
    // Type 1, no colours, 1024 bytes of colour memory not yet set.
    static TexturePalette* MakeEmpty();
    // A palette over colours that belong to someone else (a resource buffer).
    static TexturePalette* MakeBorrowing(int type, int count, void* colors);
    // Frees the colours unless borrowed and returns the record to the pool.
    static void Destroy(TexturePalette* palette);
    static void* AllocateZeroed(unsigned int bytes);

    // Prepares the colours for the GS colour table; 1.
    int Update() { return Update_PS(); }
    int Update_PS();
    int Release_PS() { return 1; }

    int32_t m_iHardware = 0;  // -1 for a copied palette, 0 for a new one
    int32_t m_bHasAlpha = 0;
};

struct TextureRecord;

class Texture : public DataUnit {
public:
    static constexpr unsigned int kResourceType = 64;
    static constexpr int kRecordsPerChunk = 64;
    // The record heap the factory takes texture records from.
    static ChunkHeap<TextureRecord, kRecordsPerChunk>& sm_TextureHeap();

    // Flag bits (GetFlags).
    static constexpr uint32_t kHardwareValid = 0x1;
    static constexpr uint32_t kGSRegistersSet = 0x2;
    static constexpr uint32_t kForeignSurface = 0x4;
    static constexpr uint32_t kColorKeyed = 0x8;
    static constexpr uint32_t kSeparateAlpha = 0x10;
    static constexpr uint32_t kSharedPalette = 0x20;
    static constexpr uint32_t kKeepSize = 0x40;
    static constexpr uint32_t kMipMapped = 0x80;
    static constexpr uint32_t kAnimRateMask = 0x3F00;
    static constexpr uint32_t kAlpha1 = 0x10000;
    static constexpr uint32_t kAlpha2 = 0x20000;
    static constexpr uint32_t kAlpha4 = 0x40000;
    static constexpr uint32_t kAlpha8 = 0x80000;
    static constexpr uint32_t kAlphaMask = 0xF0000;
    static constexpr uint32_t kNextAnimFrame = 0x100000;
    static constexpr uint32_t kFormat555 = 0x200000;
    static constexpr uint32_t kRenderTarget = 0x400000;
    static constexpr uint32_t kRGBSwapped = 0x800000;
    static constexpr uint32_t kOwnsMipMap = 0x1000000;
    static constexpr uint32_t kDynamic = 0x2000000;
    static constexpr uint32_t kHighQuality = 0x4000000;
    static constexpr uint32_t kUnknown16 = 0x8000000;
    static constexpr uint32_t kResourceFlag = 0x10000000;
    static constexpr uint32_t kDontConvert = 0x20000000;
    static constexpr uint32_t kNoHardwareCopy = 0x40000000;
    static constexpr uint32_t kNoSoftwareCopy = 0x80000000;

    // Lock word.
    static constexpr uint32_t kVersionMask = 0x3;
    static constexpr uint32_t kSoftwareLocked = 0x4;
    static constexpr uint32_t kHardwareLocked = 0x8;
    static constexpr uint32_t kSurfaceTypeShift = 4;
    static constexpr uint32_t kSurfaceTypeMask = 0x30;
    static constexpr uint32_t kExclusive = 0x40;

    // Renderer capability bits the texture code reads.
    static constexpr unsigned int kCapPow2 = 0x1;
    static constexpr unsigned int kCapSquare = 0x2;
    static constexpr unsigned int kCap555 = 0x8;
    static constexpr unsigned int kCapConvertPalettised = 0x10;
    static constexpr unsigned int kCapBumpMap = 0x800;
    static constexpr unsigned int kCapConvertFormats = 0x2000;
    static constexpr unsigned int kCapPalettised = 0x8000;

    using UpdateFunc = void (*)(Texture*, int code, unsigned int value);
    static constexpr int kUpdateFrame = 4;
    static constexpr int kUpdateRelease = 2;

    static int PoolChunks();
    static int PoolFree();
    static void* operator new(size_t size);
    static void operator delete(void* record);

    explicit Texture(DataUnitID id);
    ~Texture() override;

    // ---- DataUnit ----
    EDataType GetType() const override { return eDataTypeTexture; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;
    void Validate() override;

    // ---- Texture's own virtual operations, in slot order ----
    virtual bool RemoveAlpha();
    virtual int ComputeMipMap(Texture* source);
    virtual bool CopyFrom(Texture* source);
    virtual int SoftwareLock(unsigned char** surface, unsigned int flags);
    virtual int SoftwareUnlock();
    virtual void SetColorKey(int index);
    virtual unsigned int GetPixel(int x, int y);
    virtual int Render(int x, int y, int srcX, int srcY, int srcWidth, int srcHeight, RECT* clip,
                       unsigned int flags, const PackedColor* colors, float scaleX, float scaleY);
    virtual int RenderNoClip(int x, int y, int srcX, int srcY, int srcWidth, int srcHeight,
                             unsigned int flags, const PackedColor* colors, float scale, float angle);
    virtual int Render(float x, float y, float srcX, float srcY, float srcWidth, float srcHeight,
                       const PackedColor* colors, float scaleX, float scaleY);
    virtual int CheckHardwareValid();
    virtual void FillColor(PackedColor color, bool writeAlpha);
    virtual void FillColor(PackedColor color, int x, int y, int w, int h, bool writeAlpha);
    virtual bool HighlightFilter();
    virtual bool InternalBlt(int srcX, int srcY, int dstX, int dstY, int w, int h);
    virtual void FillPixelBorder(PackedColor color, int x, int y, int w, int h);
    virtual bool CopyChunk(Texture* source, int x, int y, const RECT& rect);
    virtual bool CopyChunkDeluxe(Texture* source, int x, int y, const RECT& rect);

    // ---- Creation, locking, release ----
    int Create(unsigned int width, unsigned int height, unsigned int bitsPerPixel, unsigned int flags,
               TexturePalette* palette);
    int Lock(unsigned char** surface, unsigned int flags) { return SoftwareLock(surface, flags); }
    int Unlock() { return SoftwareUnlock(); }
    int HardwareLock(unsigned int flags);
    int HardwareUnlock(bool sync);
    int HardwareUnlock_PS(bool sync);
    // Frees everything the texture holds and clears it (destruction and reuse of the record).
    void ReleaseContents();
    void HardwareEvictionCallback() { SetVersionState(eTextureVersionSoftware); }
    int Download();
    int Upload();
    static void* AllocateBlock(unsigned int size);
    static void FreeBlock(void* block);
    static ELockedSurfaceType LockFlagsToLockedSurfaceType(unsigned int flags);

    void* RecycleFrom(Texture* other, unsigned int size, int& change);
    void ReplaceContentsWith(Texture* other);
    void CopyReferences(const Texture* other);
    unsigned int GetPaletteMemoryUsage() const;
    // Bytes of the held memory block: pixels plus the offset of the surface in it, rounded to 64.
    unsigned int BlockBytes() const;

    // ---- Loading (resource type 64) ----
    bool Load_Resource(DataResource& resource);
    void ResolveReferences();
    Texture* GetBumpMap();

    // ---- Mip maps ----
    int CreateMipMaps();
    Texture* AddMipMap();
    Texture* GetMipMap();
    Texture* GetMipByDistance(int distanceLog2);
    void SetMipDistanceLog2(int value) { m_iMipDistanceLog2 = value; }
    int GetMipDistanceLog2() const { return m_iMipDistanceLog2; }
    void SetMipDistanceLog2FromWorldSize(float worldSize);
    void RemoveMipMaps();
    int AttachMipMap_PS(Texture* level);
    int GetMipLevelsWanted() const { return m_iMipLevelsWanted; }
    void SetMipLevelsWanted(int n) { m_iMipLevelsWanted = n; }

    // ---- Conversions ----
    bool CopyFrom(Texture* source, const Palette& palette);
    bool ConvertColorKeyTo16Bit(Palette* palette);
    bool ConvertFromUnsupportedFormat(bool force, Palette* palette);
    bool ConvertBitFormats();
    bool ReduceTextureQuality();
    // The engine settings' texture quality level limits widths (0: 32, 1: 64, 2: 128, other: none).
    static int GetQualityLevel();

    // ---- Platform part (GS) ----
    void SetupGSRegisters();
    void SetGSLocation(unsigned int address);
    void SetColorKey_PS(int index);
    int GetColorKey_PS() const { return m_iColorKey; }
    void GetPixelFormat(RGBFormatBreakdown* format) const { GetPixelFormat_PS(format); }
    void GetPixelFormat_PS(RGBFormatBreakdown* format) const;
    void GetStoredPixelFormat(RGBFormatBreakdown* format) const;
    const uint64_t* GetRegisterTex0() const { return &m_qwTex0; }
    const uint64_t* GetRegisterTex1() const { return &m_qwTex1; }
    const uint64_t* GetRegisterMipMap1() const { return &m_qwMipTbp1; }
    const uint64_t* GetRegisterMipMap2() const { return &m_qwMipTbp2; }
    uint64_t* GetRegisterTex0() { return &m_qwTex0; }
    unsigned int GSTextureType() const { return static_cast<unsigned int>((m_qwTex0 >> 20) & 0x3F); }
    int NumMipMaps() const { return static_cast<int>((m_qwTex1 >> 2) & 0x7); }
    unsigned int GetGSSize() const { return m_dwGSSize; }
    unsigned int GetGSLocation(unsigned int level) const { return level < 7 ? m_adwGSLocation[level] : 0; }
    unsigned int GetGSPalleteLoc() const { return m_dwGSPaletteLocation; }

    // ---- Screen drawing ----
    static bool GetTextBitmapInfo(char character, RECT& rect);
    static int GetTextBitmapFontWidth() { return 7; }
    static int GetTextBitmapFontHeight() { return 10; }

    // ---- Accessors ----
    void SetSurface(unsigned char* surface) { m_pSurface = surface; }
    unsigned char* GetSurface() const { return m_pSurface; }
    unsigned char* GetMemoryBlock() const { return m_pMemoryBlock; }
    void SetCacheID(int id) { m_iCacheID = id; }
    int GetCacheID() const { return m_iCacheID; }
    bool InHardwareCache() const { return m_iCacheID != -1; }
    void SetVersionState(unsigned int state) {
        m_dwLock = (m_dwLock & ~kVersionMask) | (state & kVersionMask);
    }
    ETextureVersionState GetVersionState() const {
        return static_cast<ETextureVersionState>(m_dwLock & kVersionMask);
    }
    void SetLatestOnHardware() { SetVersionState(eTextureVersionHardware); }
    void SetLockedSurfaceType(unsigned int type) {
        m_dwLock = (m_dwLock & ~kSurfaceTypeMask) | ((type << kSurfaceTypeShift) & kSurfaceTypeMask);
    }
    ELockedSurfaceType GetLockedSurfaceType() const {
        return static_cast<ELockedSurfaceType>((m_dwLock & kSurfaceTypeMask) >> kSurfaceTypeShift);
    }
    uint32_t GetLockWord() const { return m_dwLock; }
    void SetLockWord(uint32_t word) { m_dwLock = word; }
    int GetLockCount() const { return m_iLockCount; }
    void SetLockCount(int count) { m_iLockCount = count; }
    bool IsSoftwareLocked() const { return (m_dwLock & kSoftwareLocked) != 0; }
    bool IsTextureLocked() const { return IsSoftwareLocked(); }
    bool IsHardwareLocked() const { return (m_dwLock & kHardwareLocked) != 0; }

    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    int OrigWidth() const { return m_iOrigWidth; }
    int OrigHeight() const { return m_iOrigHeight; }
    int Pitch() const { return m_iPitch; }
    int BitsPerPixel() const { return m_iBitsPerPixel; }
    int Size() const { return m_iHeight * m_iPitch; }
    int TxMapWidth() const { return m_iWidth - 1; }
    int TxMapHeight() const { return m_iHeight - 1; }
    TexturePalette* GetPalette() const { return m_pPalette; }
    int Alpha() const { return m_iAlpha; }
    uint32_t AlphaBits() const { return m_dwFlags & kAlphaMask; }
    uint32_t GetFlags() const { return m_dwFlags; }
    void SetFlags(uint32_t flags) { m_dwFlags = flags; }
    int GetClassTemplate() const { return m_iClassTemplate; }
    void SetClassTemplate(int index) { m_iClassTemplate = index; }
    DataUnitID GetUVAnimWaveformID() const { return m_UVAnimWaveform; }
    DataUnitID SetUVAnimWaveform(DataUnitID id) {
        DataUnitID previous = m_UVAnimWaveform;
        m_UVAnimWaveform = id;
        return previous;
    }
    Waveform* GetUVAnimWaveform() const;
    DataUnitID GetBumpMapID() const { return m_BumpMap; }
    void SetDetailTexture(Texture* detail, float scale) {
        m_pDetailTexture = detail;
        m_fDetailScale = scale;
    }
    bool HasDetailTexture() const { return m_pDetailTexture != nullptr; }
    Texture* GetDetailTexture() const { return m_pDetailTexture; }
    float GetDetailTextureScale() const { return m_fDetailScale; }
    TextureProperty* GetPropertyClass() const { return m_pProperty; }
    void SetPropertyClass(TextureProperty* property) { m_pProperty = property; }
    bool HasBumpMap() const { return m_BumpMap != 0; }
    bool HasMipMap() const { return m_pMipMap != nullptr; }
    Texture* PeekMipMap() const { return m_pMipMap; }
    void SetUpdateFunc(UpdateFunc function, unsigned int value) {
        m_pUpdateFunc = function;
        m_dwUpdateValue = value;
    }
    unsigned int GetCustomValue() const { return m_dwUpdateValue; }
    int GetColorKey() const { return (m_dwFlags & kColorKeyed) ? m_iColorKey : -1; }

    bool IsHardwareValid() const { return (m_dwFlags & kHardwareValid) != 0; }
    bool IsTransparent() const { return (m_dwFlags & kColorKeyed) != 0; }
    bool IsMipMap() const { return (m_dwFlags & kMipMapped) != 0; }
    int GetAnimFrameRate() const { return static_cast<int>((m_dwFlags & kAnimRateMask) >> 8); }
    bool IsNextAnimFrame() const { return (m_dwFlags & kNextAnimFrame) != 0; }
    bool IsFormat555() const { return (m_dwFlags & kFormat555) != 0; }
    bool CanBeRenderTarget() const { return (m_dwFlags & kRenderTarget) != 0; }
    bool IsRGBSwapped() const { return (m_dwFlags & kRGBSwapped) != 0; }
    bool HasExclusiveMipMap() const { return (m_dwFlags & kOwnsMipMap) != 0; }
    bool IsDynamic() const { return (m_dwFlags & kDynamic) != 0; }
    void MarkDynamic() { m_dwFlags |= kDynamic; }
    bool IsHighQuality() const { return (m_dwFlags & kHighQuality) != 0; }
    void MarkHighQuality() { m_dwFlags |= kHighQuality; }
    bool ShouldConvertFormat() const { return (m_dwFlags & kDontConvert) == 0; }
    void MarkDontConvert() { m_dwFlags |= kDontConvert; }
    // The one-time warning of a software lock while the GS copy is newer.
    bool WarnedStaleLock() const { return m_bWarnedStale; }

private:
    void Initialize_PS();
    int Lock_PS(unsigned int flags);
    int Unlock_PS();
    int HardwareLock_PS();
    int Release_PS();
    // Makes the surface of a texture that has none (height x width x depth / 8 bytes).
    void CreateClientSoftwareSurface();
    // A new record with this identifier made at `width` x `height`, or null.
    Texture* MakeSibling(unsigned int width, unsigned int height, unsigned int bits, unsigned int flags);
    void TakeConversionState(const Texture* from);
    bool CopyFromConverting(Texture* source, const Palette& palette);

    int32_t m_iClassTemplate;
    DataUnitID m_UVAnimWaveform;
    uint32_t m_dwFlags;
    int32_t m_iWidth, m_iHeight;
    int32_t m_iOrigWidth, m_iOrigHeight;
    int32_t m_iPitch;
    int32_t m_iBitsPerPixel;
    TexturePalette* m_pPalette;
    int32_t m_iAlpha;
    Texture* m_pMipMap;
    DataUnitID m_BumpMap;
    unsigned char* m_pMemoryBlock;
    unsigned char* m_pSurface;
    uint32_t m_dwLock;
    Texture* m_pDetailTexture;
    float m_fDetailScale;
    int32_t m_iMipDistanceLog2;
    int32_t m_iMipLevelsWanted;
    TextureProperty* m_pProperty;
    int32_t m_iUpdateFrame;
    UpdateFunc m_pUpdateFunc;
    uint32_t m_dwUpdateValue;
    int32_t m_iLockCount;
    int32_t m_iColorKey;
    int32_t m_iCacheID;
    uint32_t m_dwGSSize;
    uint32_t m_adwGSLocation[7];
    uint32_t m_dwGSPaletteLocation;
    uint64_t m_qwTex1, m_qwTex0, m_qwMipTbp1, m_qwMipTbp2;
    bool m_bWarnedStale;
};

inline unsigned int GetAlpha(unsigned short pixel) { return (pixel >> 15) & 1u; }
inline unsigned int GetAlpha32(unsigned int pixel) { return pixel >> 24; }

// The floating-point exponent of a single-precision value: its bits shifted right by 23 with the
// sign kept, minus 127 (floor(log2(v)) for a positive v).
int FloatExponent(float value);
