#include "Engine/Texture/Texture.h"

#include <cstring>
#include <new>

#include "Engine/Core/EngineSettings.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/WaveformDataBase.h"
#include "Engine/Texture/TextureHardware.h"
#include "Include/ThreadSafe.h"

struct TextureRecord {
    alignas(Texture) unsigned char bytes[sizeof(Texture)];
};

ChunkHeap<TextureRecord, Texture::kRecordsPerChunk>& Texture::sm_TextureHeap() {
    static ChunkHeap<TextureRecord, Texture::kRecordsPerChunk> heap;
    return heap;
}

namespace {

struct PaletteRecord {
    alignas(TexturePalette) unsigned char bytes[sizeof(TexturePalette)];
};

ChunkHeap<PaletteRecord, TexturePalette::kRecordsPerChunk>& PaletteHeap() {
    static ChunkHeap<PaletteRecord, TexturePalette::kRecordsPerChunk> heap;
    return heap;
}

DataCache* TextureCache() { return DatabaseManager::GetDataCache(eDataTypeTexture); }

unsigned int RoundUp64(unsigned int v) { return (v + 63u) & ~63u; }

}  // namespace

int Texture::GetQualityLevel() { return static_cast<int>(g_Settings.graphics.dwTextureQuality); }

int FloatExponent(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits >> 23) - 127;
}

// ---- Palette records --------------------------------------------------------------------------

int TexturePalette::PoolChunks() { return PaletteHeap().ChunkCount(); }
int TexturePalette::PoolFree() { return PaletteHeap().FreeCount(); }

void* TexturePalette::operator new(size_t) { return PaletteHeap().Allocate(); }

void TexturePalette::operator delete(void* record) {
    if (!record) return;
    PaletteHeap().Free(static_cast<PaletteRecord*>(record));
    if (PaletteHeap().AllFree()) PaletteHeap().FreeAll();
}

TexturePalette* TexturePalette::MakeCopy(const Palette& source) {
    auto* p = new TexturePalette;
    p->m_iType = source.m_iType;
    p->m_iNumColors = source.m_iNumColors;
    unsigned int bytes = TableBytes(source.m_iType);
    p->m_pColors = bytes ? AllocateZeroed(bytes) : nullptr;
    if (bytes && source.m_pColors) std::memcpy(p->m_pColors, source.m_pColors, bytes);
    p->m_bBorrowed = 0;
    p->m_iHardware = -1;
    return p;
}

TexturePalette* TexturePalette::MakeEmpty() {
    auto* p = new TexturePalette;
    p->m_iType = kType32;
    p->m_iNumColors = 0;
    p->m_pColors = AllocateZeroed(1024);
    p->m_bBorrowed = 0;
    p->m_iHardware = 0;
    return p;
}

TexturePalette* TexturePalette::MakeBorrowing(int type, int count, void* colors) {
    auto* p = new TexturePalette;
    p->m_iType = type;
    p->m_iNumColors = count;
    p->m_pColors = colors;
    p->m_bBorrowed = 1;
    p->m_iHardware = 0;
    return p;
}

void* TexturePalette::AllocateZeroed(unsigned int bytes) {
    void* colors = ThreadSafeMalloc(bytes);
    std::memset(colors, 0, bytes);
    return colors;
}

void TexturePalette::Destroy(TexturePalette* palette) {
    if (!palette) return;
    palette->Release_PS();
    if (!palette->m_bBorrowed && palette->m_pColors) ThreadSafeFree(palette->m_pColors);
    palette->m_pColors = nullptr;
    delete palette;
}

// ---- Texture records ----------------------------------------------------------------------------

int Texture::PoolChunks() { return sm_TextureHeap().ChunkCount(); }
int Texture::PoolFree() { return sm_TextureHeap().FreeCount(); }

void* Texture::operator new(size_t) { return sm_TextureHeap().Allocate(); }

void Texture::operator delete(void* record) {
    if (record) sm_TextureHeap().Free(static_cast<TextureRecord*>(record));
}

Texture::Texture(DataUnitID id)
    : DataUnit(id, true),
      m_iClassTemplate(-1),
      m_UVAnimWaveform(0),
      m_dwFlags(0),
      m_iWidth(0),
      m_iHeight(0),
      m_iOrigWidth(0),
      m_iOrigHeight(0),
      m_iPitch(0),
      m_iBitsPerPixel(0),
      m_pPalette(nullptr),
      m_iAlpha(0),
      m_pMipMap(nullptr),
      m_BumpMap(0),
      m_pMemoryBlock(nullptr),
      m_pSurface(nullptr),
      m_dwLock(0),
      m_pDetailTexture(nullptr),
      m_fDetailScale(0.0f),
      m_iMipDistanceLog2(32),
      m_iMipLevelsWanted(0),
      m_pProperty(nullptr),
      m_iUpdateFrame(-1),
      m_pUpdateFunc(nullptr),
      m_dwUpdateValue(0),
      m_iLockCount(0),
      m_iColorKey(-1),
      m_iCacheID(-1),
      m_dwGSSize(0),
      m_adwGSLocation{},
      m_dwGSPaletteLocation(0),
      m_qwTex1(0),
      m_qwTex0(0),
      m_qwMipTbp1(0),
      m_qwMipTbp2(0),
      m_bWarnedStale(false) {
    Initialize_PS();
    if (!IsUnique()) SetPending(1);
}

Texture::~Texture() { ReleaseContents(); }

void Texture::Initialize_PS() {
    m_pSurface = nullptr;
    m_iCacheID = -1;
    m_iColorKey = -1;
}

int Texture::Create(unsigned int width, unsigned int height, unsigned int bitsPerPixel, unsigned int flags,
                    TexturePalette* palette) {
    if ((flags & kNoHardwareCopy) && (flags & kNoSoftwareCopy)) return 1;
    const unsigned int requestedWidth = width;
    const unsigned int requestedHeight = height;
    if (!(flags & (kKeepSize | kNoHardwareCopy))) {
        const unsigned int caps = TextureHardware::GetRenderCaps();
        if (caps & kCapPow2) {
            unsigned int w = 1, h = 1;
            while (w < width) w <<= 1;
            while (h < height) h <<= 1;
            width = w;
            height = h;
        }
        if (caps & kCapSquare) width = height = width > height ? width : height;
    }
    m_iOrigWidth = static_cast<int32_t>(requestedWidth);
    m_iOrigHeight = static_cast<int32_t>(requestedHeight);
    m_pSurface = nullptr;
    m_dwFlags = flags & ~kKeepSize;
    m_iPitch = static_cast<int32_t>(width * (bitsPerPixel / 8));
    m_iWidth = static_cast<int32_t>(width);
    m_iBitsPerPixel = static_cast<int32_t>(bitsPerPixel);
    m_iHeight = static_cast<int32_t>(height);
    m_iMipLevelsWanted = 0;
    if (m_iMipDistanceLog2 < 16) {
        int levels = FloatExponent(static_cast<float>(width) / 8.0f);
        if (levels > 4) levels = 4;
        m_iMipLevelsWanted = levels > 0 ? levels : 0;
    }
    m_iAlpha = (bitsPerPixel == 8 && (flags & kSeparateAlpha)) ? 8 : 0;
    if (IsUnique() && bitsPerPixel == 8) {
        m_pPalette = palette ? TexturePalette::MakeCopy(*palette) : TexturePalette::MakeEmpty();
    }
    return 0;
}

int Texture::CheckHardwareValid() {
    auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    if (pow2(m_iWidth) && pow2(m_iHeight) &&
        (m_iBitsPerPixel == 8 || m_iBitsPerPixel == 16 || m_iBitsPerPixel == 32)) {
        m_dwFlags |= kHardwareValid;
        return 1;
    }
    return 0;
}

// ---- Locks ----------------------------------------------------------------------------------------

ELockedSurfaceType Texture::LockFlagsToLockedSurfaceType(unsigned int flags) {
    static const ELockedSurfaceType kTypes[4] = {eLockedDefault, eLockedReadOnly, eLockedWrite,
                                                 eLockedReadWrite};
    return kTypes[flags & 3];
}

namespace {
// Shared (nestable) only with bit 0 or bit 4 and without bit 3.
bool IsExclusiveLock(unsigned int flags) { return !((flags & 0x11) && !(flags & 0x8)); }
}  // namespace

void Texture::CreateClientSoftwareSurface() {
    DataCache* cache = TextureCache();
    unsigned int before = GetMemoryUsage();
    const unsigned int bytes = static_cast<unsigned int>(m_iHeight * m_iWidth * (m_iBitsPerPixel / 8));
    m_pSurface = static_cast<unsigned char*>(AllocateBlock(bytes));
    m_iPitch = m_iWidth * (m_iBitsPerPixel / 8);
    if (cache) cache->UpdateEntryMemoryUsage(this, before);
}

int Texture::Lock_PS(unsigned int flags) {
    if (GetVersionState() == eTextureVersionHardware && !(flags & 4)) m_bWarnedStale = true;
    if (!m_pSurface) CreateClientSoftwareSurface();
    return 1;
}

int Texture::Unlock_PS() {
    if (GetLockedSurfaceType() != eLockedReadOnly) FlushDataCache();
    return 1;
}

int Texture::SoftwareLock(unsigned char** surface, unsigned int flags) {
    // A texture held by the hardware for reading is taken off its stage once, then locked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_dwFlags & kNoSoftwareCopy) return 0;
        if (m_iLockCount >= 1) {
            if (IsHardwareLocked() && GetLockedSurfaceType() == eLockedReadOnly) {
                if (!TextureHardware::RemoveTextureFromAllStages(this, (flags & 2) != 0)) return 0;
                continue;
            }
            if (!IsSoftwareLocked()) return 0;
            if ((m_dwLock & kExclusive) || (flags & 8)) return 0;
        } else {
            Lock_PS(flags);
            if (GetVersionState() != eTextureVersionSoftware) SetVersionState(eTextureVersionSame);
            m_dwLock |= kSoftwareLocked;
            m_dwLock = IsExclusiveLock(flags) ? (m_dwLock | kExclusive) : (m_dwLock & ~kExclusive);
            SetLockedSurfaceType(LockFlagsToLockedSurfaceType(flags));
        }
        ++m_iLockCount;
        if (surface) *surface = m_pSurface;
        return 1;
    }
    return 0;
}

int Texture::SoftwareUnlock() {
    if (!IsSoftwareLocked()) return 0;
    if (m_iLockCount == 1) {
        Unlock_PS();
        if (GetLockedSurfaceType() != eLockedReadOnly) SetVersionState(eTextureVersionSoftware);
        m_dwLock &= ~(kSoftwareLocked | kExclusive);
    }
    --m_iLockCount;
    return 1;
}

int Texture::HardwareLock_PS() {
    if (InHardwareCache())
        TextureHardware::MakeEntryNewest(m_iCacheID);
    else if (!(m_dwFlags & kGSRegistersSet))
        SetupGSRegisters();
    return 1;
}

int Texture::HardwareLock(unsigned int flags) {
    if (m_dwFlags & kNoHardwareCopy) return 0;
    if (m_iLockCount >= 1) {
        if (!IsHardwareLocked() || (m_dwLock & kExclusive) || (flags & 8)) return 0;
        ++m_iLockCount;
        return 1;
    }
    const int frame = TextureHardware::FrameCounter();
    if (frame != m_iUpdateFrame) {
        if (m_pUpdateFunc) m_pUpdateFunc(this, kUpdateFrame, m_dwUpdateValue);
        m_iUpdateFrame = frame;
    }
    HardwareLock_PS();
    if (!InHardwareCache()) {
        if (!TextureHardware::AllocateTextureAndDownload(this, !(flags & 1))) return 0;
        SetVersionState(eTextureVersionSame);
    } else if (GetVersionState() == eTextureVersionSoftware) {
        // The main-memory copy is newer: the whole image goes to its GS place again.
        if (Download() != 0) return 0;
        SetVersionState(eTextureVersionSame);
    }
    m_dwLock |= kHardwareLocked;
    m_dwLock = IsExclusiveLock(flags) ? (m_dwLock | kExclusive) : (m_dwLock & ~kExclusive);
    SetLockedSurfaceType(LockFlagsToLockedSurfaceType(flags));
    ++m_iLockCount;
    return 1;
}

int Texture::HardwareUnlock_PS(bool sync) {
    if (sync) TextureHardware::SyncDMA();
    return 1;
}

int Texture::HardwareUnlock(bool sync) {
    if (!IsHardwareLocked()) return 0;
    if (m_iLockCount == 1) {
        HardwareUnlock_PS(sync);
        if (GetLockedSurfaceType() != eLockedReadOnly) SetVersionState(eTextureVersionHardware);
        m_dwLock &= ~(kHardwareLocked | kExclusive);
    }
    --m_iLockCount;
    return 1;
}

int Texture::Download() {
    int r = TextureHardware::UploadTexture(this);
    if (r != 0) m_iCacheID = -1;
    return r;
}

int Texture::Upload() { return TextureHardware::DownloadTexture(this); }

void* Texture::AllocateBlock(unsigned int size) {
    return ::operator new(size ? size : 64, std::align_val_t(64));
}

void Texture::FreeBlock(void* block) {
    if (block) ::operator delete(block, std::align_val_t(64));
}

// ---- Release and memory ---------------------------------------------------------------------------

int Texture::Release_PS() {
    // The renderer's release of the GS entry sets the cache id to -1.
    if (InHardwareCache()) m_iCacheID = -1;
    return 1;
}

void Texture::ReleaseContents() {
    if (m_pUpdateFunc) {
        UpdateFunc f = m_pUpdateFunc;
        m_pUpdateFunc = nullptr;
        f(this, kUpdateRelease, m_dwUpdateValue);
    }
    TextureHardware::ReleaseTextureOnHardware(this);
    Release_PS();
    if (!(m_dwFlags & kForeignSurface)) FreeBlock(m_pMemoryBlock ? m_pMemoryBlock : m_pSurface);
    m_pMemoryBlock = nullptr;
    m_pSurface = nullptr;
    RemoveMipMaps();
    m_pMipMap = nullptr;
    if (m_pPalette && !(m_dwFlags & kSharedPalette)) TexturePalette::Destroy(m_pPalette);
    m_pPalette = nullptr;
    m_iLockCount = 0;
    m_dwLock = 0;
    m_dwFlags = 0;
    m_UVAnimWaveform = 0;
    m_BumpMap = 0;
    m_pDetailTexture = nullptr;
    m_pProperty = nullptr;
    m_iClassTemplate = -1;
    m_iCacheID = -1;
}

unsigned int Texture::BlockBytes() const {
    unsigned int pixels = static_cast<unsigned int>(m_iHeight * m_iPitch);
    if (!m_pMemoryBlock) return pixels;
    return RoundUp64(pixels + static_cast<unsigned int>(m_pSurface - m_pMemoryBlock));
}

unsigned int Texture::GetMemoryUsage() const {
    unsigned int bytes = BlockBytes() + sizeof(Texture);
    if ((m_dwFlags & kOwnsMipMap) && m_pMipMap) bytes += m_pMipMap->GetMemoryUsage();
    if (m_pPalette && !(m_dwFlags & kSharedPalette)) {
        bytes += sizeof(TexturePalette);
        if (!m_pPalette->m_bBorrowed) bytes += Palette::TableBytes(m_pPalette->m_iType);
    }
    return bytes;
}

unsigned int Texture::GetPaletteMemoryUsage() const {
    unsigned int bytes = 0;
    if (m_pPalette && !(m_dwFlags & kSharedPalette))
        bytes += sizeof(TexturePalette) + Palette::TableBytes(m_pPalette->m_iType);
    if ((m_dwFlags & kOwnsMipMap) && m_pMipMap) bytes += m_pMipMap->GetPaletteMemoryUsage();
    return bytes;
}

void* Texture::RecycleFrom(Texture* other, unsigned int size, int& change) {
    change = 0;
    if (!other->m_pMemoryBlock) return nullptr;
    if (other->BlockBytes() != size) return reinterpret_cast<void*>(-1);
    const unsigned int before = other->GetMemoryUsage();
    void* block = other->m_pMemoryBlock;
    // Colours the other texture borrowed from its block go with it.
    if (other->m_pPalette && other->m_pPalette->m_bBorrowed) other->m_pPalette->m_pColors = nullptr;
    other->m_pMemoryBlock = nullptr;
    other->m_pSurface = nullptr;
    change = static_cast<int>(other->GetMemoryUsage()) - static_cast<int>(before);
    return block;
}

void Texture::CopyReferences(const Texture* other) {
    m_iClassTemplate = other->m_iClassTemplate;
    m_UVAnimWaveform = other->m_UVAnimWaveform;
    m_pMipMap = other->m_pMipMap;
    m_BumpMap = other->m_BumpMap;
    m_pDetailTexture = other->m_pDetailTexture;
    m_fDetailScale = other->m_fDetailScale;
}

void Texture::ReplaceContentsWith(Texture* other) {
    ReleaseContents();
    m_iClassTemplate = other->m_iClassTemplate;
    m_UVAnimWaveform = other->m_UVAnimWaveform;
    m_dwFlags = other->m_dwFlags;
    m_iWidth = other->m_iWidth;
    m_iHeight = other->m_iHeight;
    m_iOrigWidth = other->m_iOrigWidth;
    m_iOrigHeight = other->m_iOrigHeight;
    m_iPitch = other->m_iPitch;
    m_iBitsPerPixel = other->m_iBitsPerPixel;
    m_pPalette = other->m_pPalette;
    m_iAlpha = other->m_iAlpha;
    m_pMipMap = other->m_pMipMap;
    m_BumpMap = other->m_BumpMap;
    m_pMemoryBlock = other->m_pMemoryBlock;
    m_pSurface = other->m_pSurface;
    m_dwLock = other->m_dwLock;
    m_pDetailTexture = other->m_pDetailTexture;
    m_fDetailScale = other->m_fDetailScale;
    m_iMipDistanceLog2 = other->m_iMipDistanceLog2;
    m_iMipLevelsWanted = other->m_iMipLevelsWanted;
    m_pProperty = other->m_pProperty;
    m_iUpdateFrame = other->m_iUpdateFrame;
    m_pUpdateFunc = other->m_pUpdateFunc;
    m_dwUpdateValue = other->m_dwUpdateValue;
    m_iLockCount = other->m_iLockCount;
    m_iColorKey = other->m_iColorKey;
    m_iCacheID = other->m_iCacheID;
    m_dwGSSize = other->m_dwGSSize;
    std::memcpy(m_adwGSLocation, other->m_adwGSLocation, sizeof(m_adwGSLocation));
    m_dwGSPaletteLocation = other->m_dwGSPaletteLocation;
    m_qwTex1 = other->m_qwTex1;
    m_qwTex0 = other->m_qwTex0;
    m_qwMipTbp1 = other->m_qwMipTbp1;
    m_qwMipTbp2 = other->m_qwMipTbp2;
    m_bWarnedStale = other->m_bWarnedStale;
    // The other record gives up everything this one took and is destroyed empty.
    other->m_pSurface = nullptr;
    other->m_pMemoryBlock = nullptr;
    other->m_pPalette = nullptr;
    other->m_pMipMap = nullptr;
    other->m_pUpdateFunc = nullptr;
    other->m_iCacheID = -1;
    other->m_iColorKey = -1;
    other->m_dwFlags = 0;
    other->SetNextHash(nullptr);
    delete other;
}

Waveform* Texture::GetUVAnimWaveform() const {
    if (m_UVAnimWaveform == 0 || !g_pWaveformdb) return nullptr;
    return g_pWaveformdb->GetWaveformFromId(m_UVAnimWaveform);
}

unsigned int Texture::GetPixel(int x, int y) {
    if (!m_pSurface) return 0;
    const unsigned char* row = m_pSurface + (m_iHeight - 1 - y) * m_iPitch;
    switch (m_iBitsPerPixel) {
        case 8:
            return row[x];
        case 16:
            return static_cast<unsigned int>(row[2 * x] | (row[2 * x + 1] << 8));
        case 32: {
            const unsigned char* p = row + 4 * x;
            return static_cast<unsigned int>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                   (static_cast<unsigned int>(p[3]) << 24);
        }
        default:
            return row[x * (m_iBitsPerPixel / 8)];
    }
}

void Texture::SetColorKey(int index) {
    m_dwFlags &= ~kColorKeyed;
    SetColorKey_PS(index);
}
