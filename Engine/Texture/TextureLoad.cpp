// Loading a texture from resource type 64 and validating it: the header, the palette and the
// pixels (in place in the loader's buffer when the rows fit exactly, else copied or inflated),
// then conversion to the GS formats, the size check, the class template and the mip levels.
#include <zlib.h>

#include <cstring>

#include "Engine/Core/QFLInterface.h"
#include "Engine/Data/Database.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/Texture/TextureHardware.h"
#include "Include/MemAlloc_32Mb.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/TextureLimits.h"

namespace {

constexpr uint32_t kResMipMap = 0x800;
constexpr uint32_t kResAlphaDepth = 0x200;
constexpr uint32_t kResAlphaMap = 0x100;
constexpr uint32_t kResNextFrame = 0x2000;
constexpr uint32_t kResDynamic = 0x4000;
constexpr uint32_t kResHighQuality = 0x8000;
constexpr uint32_t kResUnknown16 = 0x100000;
constexpr uint32_t kResUnknown16b = 0x200000;
constexpr uint32_t kResDontConvert = 0x400000;
constexpr uint32_t kResRGBSwapped = 0x800000;

// Sides beyond this are not a texture of this console; refused before anything is allocated.
constexpr int kMaxSide = kTextureMaxSide;
// Deflate never packs more than 1032 bytes into one.
constexpr uint64_t kMaxInflateRatio = 1032;

// The loaders' inflate stream; resources arrive one at a time on the loader's result thread.
z_stream* InflateStream() {
    static z_stream stream;
    static bool ready = false;
    if (!ready) {
        std::memset(&stream, 0, sizeof(stream));
        stream.zalloc = ZlibAlloc;
        stream.zfree = ZlibFree;
        inflateInit(&stream);
        ready = true;
    }
    return &stream;
}

const char* DatabaseName(DataUnitID id) {
    Database* db = dbman.FindById(DatabaseIDOf(id));
    return db ? db->ShortName() : "???";
}

uint32_t TextureFlagsFromResource(uint32_t res, uint32_t alphaDepth) {
    uint32_t flags = Texture::kHardwareValid | Texture::kKeepSize;
    if (res & kResAlphaDepth) {
        switch (alphaDepth) {
            case 1:
                flags |= Texture::kAlpha1;
                break;
            case 2:
                flags |= Texture::kAlpha2;
                break;
            case 4:
                flags |= Texture::kAlpha4;
                break;
            case 7:
            case 8:
                flags |= Texture::kAlpha8;
                break;
            default:
                break;
        }
    } else if (res & kResAlphaMap) {
        flags |= Texture::kSeparateAlpha;
    }
    if (res & kResMipMap) flags |= Texture::kMipMapped;
    if (res & kResUnknown16) {
        flags |= Texture::kUnknown16;
        if (res & kResUnknown16b) flags |= Texture::kResourceFlag;
    }
    if (res & kResNextFrame) flags |= Texture::kNextAnimFrame;
    flags |= (res & 0xFF) << 8;
    if (res & kResDynamic) flags |= Texture::kDynamic;
    if (res & kResHighQuality) flags |= Texture::kHighQuality;
    if (res & kResDontConvert) flags |= Texture::kDontConvert;
    if (res & kResRGBSwapped) flags |= Texture::kRGBSwapped;
    return flags;
}

// The largest block one allocation could have from the console heap now.
uint64_t LargestHeapBlock() { return MemAllocReadHeap().largestFree; }

// The template index of a class template identifier; -1 when none.
int TemplateIndexOf(DataUnitID id) { return g_pDatabaseTemplates->GetIndexFromId(id); }

// The game library's look at a texture that has just loaded.
void ProcessTextureInGame(Texture* texture) {
    if (pQFL) pQFL->ProcessTexture(texture);
}

// The first fields of a texture record, in the order they are stored.
struct RecordHead {
    int width = 0, height = 0, rowBytes = 0, bits = 0;
    unsigned int alphaDepth = 0, colorKey = 0;
    DataUnitID waveform = 0;
    int reserved = 0;
    DataUnitID bump = 0;
};

// False when the record is cut short.
bool ReadRecordHead(DataResource& r, RecordHead& h) {
    int e = r.Read(&h.width);
    if (e == 0) e = r.Read(&h.height);
    if (e == 0) e = r.Read(&h.rowBytes);
    if (e == 0) e = r.Read(&h.bits);
    if (e == 0) e = r.Read(&h.alphaDepth);
    if (e == 0) e = r.Read(&h.colorKey);
    if (e == 0) e = r.Read(&h.waveform);
    if (e == 0) e = r.Read(&h.reserved);
    if (e == 0) e = r.Read(&h.bump);
    return e == 0;
}

enum class PaletteRead { kRead, kShort, kBadCount };

// An 8-bit texture's palette record: its type and count, eight bytes skipped, then the table. The
// palette borrows the table in the loader's buffer when the image stays there too, else has its
// own copy; 32-bit colours are turned to the hardware's order. `palette` is set only when read.
PaletteRead ReadPalette(DataResource& r, bool inPlace, TexturePalette*& palette) {
    int type = 0, count = 0;
    int e = r.Read(&type);
    if (e == 0) e = r.Read(&count);
    if (e == 0) e = r.SkipData(8);
    if (e != 0) return PaletteRead::kShort;
    if (count < 0 || count > Palette::kMaxColors) return PaletteRead::kBadCount;
    unsigned int tableBytes = type == Palette::kType16 ? 512u : 1024u;
    const unsigned int wanted = tableBytes;
    unsigned char* table = r.ReadData(&tableBytes);
    if (!table || tableBytes != wanted) return PaletteRead::kShort;
    palette = TexturePalette::MakeBorrowing(type, count, table);
    if (!inPlace) {
        TexturePalette* own = TexturePalette::MakeCopy(*palette);
        if (own->m_pColors == nullptr && wanted) {
            own->m_pColors = TexturePalette::AllocateZeroed(wanted);
        }
        std::memcpy(own->m_pColors, table, wanted);
        TexturePalette::Destroy(palette);
        palette = own;
    }
    if (type == Palette::kType32) {
        auto* colors = static_cast<uint32_t*>(palette->m_pColors);
        for (int i = 0; i < count; ++i) colors[i] = SwapRedBlue(colors[i]);
    }
    palette->Update();
    return PaletteRead::kRead;
}

// A compressed image's packed stream, taken in place in the loader's buffer. The stream must be
// able to hold the image before the image is made: false when it is cut short or could not.
bool ReadPackedImage(DataResource& r, uint64_t imageBytes, unsigned char** packed, uint32_t* size) {
    if (r.Read(size) != 0) return false;
    unsigned int n = *size;
    *packed = r.ReadData(&n);
    if (!*packed || n != *size) return false;
    return imageBytes <= kMaxInflateRatio * *size + 64;
}

// The locked surface an image is written into, and the image's rows as the file stores them.
struct SurfaceRows {
    unsigned char* surface;
    int pitch;
    int rowBytes;
    int height;
    uint64_t imageBytes;
    int CopyBytes() const { return rowBytes < pitch ? rowBytes : pitch; }
};

// The image as stored: read whole when a file row is a surface row, else row by row, the bytes
// beyond the pitch skipped. False when the resource runs short.
bool ReadRows(DataResource& r, const SurfaceRows& s) {
    if (s.rowBytes == s.pitch) {
        unsigned int n = static_cast<unsigned int>(s.imageBytes);
        return r.ReadData(s.surface, &n) == 0 && n == s.imageBytes;
    }
    const int copyBytes = s.CopyBytes();
    bool ok = true;
    for (int y = 0; ok && y < s.height; ++y) {
        unsigned int n = static_cast<unsigned int>(copyBytes);
        ok = r.ReadData(s.surface + y * s.pitch, &n) == 0 && n == static_cast<unsigned int>(copyBytes) &&
             r.SkipData(static_cast<unsigned int>(s.rowBytes - copyBytes)) == 0;
    }
    return ok;
}

// The image inflated from its packed stream, whole or a file row at a time; the shared stream is
// reset afterwards. False when the stream is cut short or corrupt.
bool InflateRows(unsigned char* packed, uint32_t compressedSize, const SurfaceRows& s) {
    z_stream* z = InflateStream();
    z->next_in = packed;
    z->avail_in = compressedSize;
    bool ok = true;
    if (s.rowBytes == s.pitch) {
        z->next_out = s.surface;
        z->avail_out = static_cast<unsigned int>(s.imageBytes);
        ok = inflate(z, Z_FINISH) == Z_STREAM_END && z->avail_out == 0;
    } else {
        const int copyBytes = s.CopyBytes();
        auto* row = static_cast<unsigned char*>(ThreadSafeMalloc(static_cast<size_t>(s.rowBytes)));
        int result = Z_OK;
        for (int y = 0; ok && y < s.height; ++y) {
            z->next_out = row;
            z->avail_out = static_cast<unsigned int>(s.rowBytes);
            result = inflate(z, Z_FINISH);
            ok = (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && z->avail_out == 0;
            if (ok) std::memcpy(s.surface + y * s.pitch, row, static_cast<size_t>(copyBytes));
        }
        ok = ok && result == Z_STREAM_END;
        ThreadSafeFree(row);
    }
    inflateReset(z);
    return ok;
}

}  // namespace

int Texture::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kResourceType;
    request.SetPriority(RsrcRequest::kUnitPriority);
    request.m_dwFlags |= 0x80;
    request.m_pHandler = static_cast<RsrcHandler>(&Texture::Load_Resource);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool Texture::Load_Resource(DataResource& r) {
    Output* out = g_Debug.GetOutput();
    const unsigned int unit = UnitNumberOf(GetID());
    const char* db = DatabaseName(GetID());
    if (!r.IsValid()) {
        out->Error("Texture not found! (ID:0x%04x DB:\"%s\")!", unit, db);
        Invalidate();
        return false;
    }
    // The loader's buffer is ours from here; every way out that does not keep it frees it.
    unsigned char* buffer = r.IsAllocated() ? r.GetAllocationAddress() : nullptr;
    TexturePalette* palette = nullptr;
    auto fail = [&]() {
        if (palette) TexturePalette::Destroy(palette);
        if (m_pPalette == palette) m_pPalette = nullptr;
        if (buffer && m_pMemoryBlock != buffer) DataResource::FreeAllocation(buffer);
        Invalidate();
        return false;
    };
    auto shortData = [&]() {
        out->Error("Texture not found! (ID:0x%04x DB:\"%s\")!", unit, db);
        return fail();
    };

    RecordHead head;
    if (!ReadRecordHead(r, head)) return shortData();
    auto& [width, height, rowBytes, bits, alphaDepth, colorKey, waveform, reserved, bump] = head;
    unsigned int resFlags = 0;
    DataUnitID classTemplate;
    int e = 0;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        out->Error("Unsupported %d-bit texture! (ID:0x%04x DB:\"%s\")!", bits, unit, db);
        return fail();
    }
    if (bits >= 16 && width >= 256 && height >= 256)
        out->Error("Loading large %d x %d  %d-bit texture! (ID:0x%04x DB:\"%s\")!", width, height, bits, unit,
                   db);
    m_UVAnimWaveform = waveform;
    if (!(TextureHardware::GetRenderCaps() & kCapBumpMap)) bump = 0;
    m_pMipMap = nullptr;
    m_BumpMap = bump;
    if ((e = r.Read(&resFlags)) == 0) e = r.Read(&classTemplate);
    if (e != 0) return shortData();
    m_iClassTemplate = static_cast<int32_t>(static_cast<uint32_t>(classTemplate));

    if (TextureHardware::IsTextConsole()) {
        if (buffer) DataResource::FreeAllocation(buffer);
        ResourceLoadCompleted();
        return true;
    }

    float mipDistance = 0.0f;
    int compressed = 0;
    if ((e = r.Read(&mipDistance)) == 0) e = r.SkipData(4);
    if (e == 0) e = r.Read(&compressed);
    for (unsigned int word = 1; e == 0 && word != 0;) e = r.Read(&word);
    if (e != 0) return shortData();
    m_iMipDistanceLog2 = FloatExponent(mipDistance * 2048.0f);

    // Sizes are checked against what the resource holds before anything is made from them.
    const int pixelBytes = bits / 8;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || rowBytes < width * pixelBytes ||
        rowBytes > kTextureMaxRowBytes) {
        out->Error("Cannot create %dx%d %d-bit texture! (ID:0x%08x DB:\"%s\")", width, height, bits, unit,
                   db);
        return fail();
    }
    const bool inPlace = buffer && compressed < 1 && width * pixelBytes == rowBytes;

    if (bits == 8) {
        const PaletteRead read = ReadPalette(r, inPlace, palette);
        if (read == PaletteRead::kShort) return shortData();
        if (read == PaletteRead::kBadCount) {
            out->Error("Cannot create %dx%d %d-bit texture! (ID:0x%08x DB:\"%s\")", width, height, bits, unit,
                       db);
            return fail();
        }
    }

    const uint64_t imageBytes = static_cast<uint64_t>(height) * static_cast<uint64_t>(rowBytes);
    uint32_t compressedSize = 0;
    unsigned char* packed = nullptr;
    if (compressed < 1) {
        if (imageBytes > r.BytesRemaining()) return shortData();
    } else if (!ReadPackedImage(r, imageBytes, &packed, &compressedSize)) {
        return shortData();
    }
    // A surface the heap cannot give would end the game; the texture is refused instead.
    const uint64_t surfaceBytes =
        inPlace ? 0 : static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixelBytes;
    if (surfaceBytes > LargestHeapBlock()) {
        out->Error("Cannot create %dx%d %d-bit texture! (ID:0x%08x DB:\"%s\")", width, height, bits, unit,
                   db);
        return fail();
    }

    if (Create(static_cast<unsigned int>(width), static_cast<unsigned int>(height),
               static_cast<unsigned int>(bits), TextureFlagsFromResource(resFlags, alphaDepth),
               nullptr) == 1) {
        out->Error("Cannot create %dx%d %d-bit texture! (ID:0x%08x DB:\"%s\")", width, height, bits, unit,
                   db);
        return fail();
    }
    m_pPalette = palette;
    if (colorKey != 0xFFFFFFFFu) {
        if (m_pPalette)
            SetColorKey(static_cast<int>(colorKey));
        else
            out->Error("Non 8 bit texture has color key! (ID:0x%08x DB:\"%s\")", unit, db);
    }

    if (inPlace) {
        unsigned int n = static_cast<unsigned int>(imageBytes);
        unsigned char* pixels = r.ReadData(&n);
        if (!pixels || n != imageBytes) return shortData();
        m_pMemoryBlock = buffer;
        m_pSurface = pixels;
    } else if (DatabaseIDOf(GetID()) != 0 && DatabaseIDOf(GetID()) != 0xFFFF) {
        out->Debug("*** WARNING! %s is compressed! Please fix! ***\n", db);
    }

    unsigned char* surface = nullptr;
    if (!SoftwareLock(&surface, 2)) return fail();
    bool ok = true;
    const SurfaceRows rows{surface, m_iPitch, rowBytes, height, imageBytes};
    if (compressed < 1) {
        if (!inPlace) ok = ReadRows(r, rows);
        if (ok && (resFlags & kResAlphaMap)) {
            r.SkipData(static_cast<unsigned int>(imageBytes));
            out->Error("Texture has a separated alpha-map! (ID:0x%04x DB:\"%s\")", unit, db);
        }
    } else {
        ok = InflateRows(packed, compressedSize, rows);
        if (ok && (resFlags & kResAlphaMap)) {
            uint32_t mapSize = 0;
            if (r.Read(&mapSize) == 0) r.SkipData(mapSize);
            out->Error("Texture has a separated alpha-map! (ID:0x%04x DB:\"%s\")", unit, db);
        }
    }
    SoftwareUnlock();
    if (!ok) {
        // A stream cut short or corrupt leaves no usable image.
        out->Error("Texture not found! (ID:0x%04x DB:\"%s\")!", unit, db);
        if (buffer && m_pMemoryBlock != buffer) DataResource::FreeAllocation(buffer);
        ReleaseContents();  // the palette and pixels go with the failed image
        Invalidate();
        return false;
    }
    if (buffer && m_pMemoryBlock != buffer) DataResource::FreeAllocation(buffer);
    ResourceLoadCompleted();
    return true;
}

void Texture::Validate() {
    Output* out = g_Debug.GetOutput();
    const unsigned int unit = UnitNumberOf(GetID());
    // A text console loads no pixels: the texture stays unusable, as it always was there, without
    // reporting a 0 x 0 texture for every one the level names.
    if (TextureHardware::IsTextConsole() && m_iWidth == 0 && m_iHeight == 0) {
        Invalidate();
        return;
    }
    if (!(m_dwFlags & kDontConvert)) {
        bool ok = ConvertColorKeyTo16Bit(nullptr) && ConvertFromUnsupportedFormat(false, nullptr) &&
                  ConvertBitFormats();
        ok = ok && ReduceTextureQuality();
        if (!ok) {
            out->Error("Hardware texture conversion failed! (ID:0x%08x DB:\"%s\")", unit,
                       DatabaseName(GetID()));
            Invalidate();
            return;
        }
    }
    if (!TextureHardware::IsValidTexture(static_cast<unsigned int>(m_iWidth),
                                         static_cast<unsigned int>(m_iHeight),
                                         static_cast<unsigned int>(m_iBitsPerPixel), m_dwFlags)) {
        out->Error("Unsupported %dx%d texture! (ID:0x%04x DB:\"%s\")!", m_iWidth, m_iHeight, unit,
                   DatabaseName(GetID()));
        Invalidate();
        return;
    }
    ResolveReferences();
    CreateMipMaps();
    ProcessTextureInGame(this);
    DataUnit::Validate();
    FlushDataCache();
}

void Texture::ResolveReferences() {
    const DataUnitID id = static_cast<uint32_t>(m_iClassTemplate);
    m_iClassTemplate = m_iClassTemplate > 0 ? TemplateIndexOf(id) : -1;
}

Texture* Texture::GetBumpMap() {
    if (m_BumpMap == 0 || !g_pTexturedb) return nullptr;
    Texture* bump = g_pTexturedb->GetTextureFromId(m_BumpMap);
    if (bump && !bump->IsValid()) {
        bump->Release();
        return nullptr;
    }
    return bump;
}
