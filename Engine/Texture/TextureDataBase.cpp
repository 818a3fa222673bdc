#include "Engine/Texture/TextureDataBase.h"

#include "Engine/Debug/ServiceTrace.h"

#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureHardware.h"

namespace {

DataUnitClass TextureClass() {
    DataUnitClass c;
    c.create = [](DataUnitID id) -> DataUnit* { return new Texture(id); };
    c.free = [](DataUnit* unit) { delete static_cast<Texture*>(unit); };
    c.cleanup = []() -> bool { return false; };  // texture chunks live until the program ends
    return c;
}

}  // namespace

detail::TexturePoolToucher::TexturePoolToucher() {
    Texture::PoolChunks();
    TexturePalette::PoolChunks();
}

TextureDataBase g_Texturedb(TextureDataBase::kDefaultMemoryLimit);
TextureDataBase* g_pTexturedb = &g_Texturedb;

TextureDataBase::TextureDataBase(unsigned int memoryLimit) : DataCache(memoryLimit, eDataTypeTexture) {
    RegisterDataUnitClass(eDataTypeTexture, TextureClass());
    RsrcLoader_PS2::SetBlockAllocator(eDataTypeTexture, &Texture::AllocateBlock);
}

TextureDataBase::~TextureDataBase() {
    FreeTextureProperties();
    FlushAll(true, 0);
}

void TextureDataBase::Reset() {
    ServiceTrace::Record("TextureDataBase::Reset");
    FreeTextureProperties();
    FlushAll(true, 0);
}

void TextureDataBase::FreeAll() {
    ServiceTrace::Record("TextureDataBase::FreeAll");
    FreeTextureProperties();
    DataCache::FlushAll(false, 0);
}

void TextureDataBase::FreeTextureProperties() {
    m_pLock->Enter();
    for (TextureProperty* p : m_Properties) delete p;
    m_Properties.Clear();
    m_pLock->Leave();
}

Texture* TextureDataBase::GetTextureFromId(DataUnitID id) {
    if (UnitNumberOf(id) == 0) return nullptr;
    DataUnitRetrievalInfo info{id, eDataTypeTexture, 1, 0};
    return static_cast<Texture*>(GetByID(info));
}

Texture* TextureDataBase::CreateUniqueTexture(unsigned int width, unsigned int height,
                                              unsigned int bitsPerPixel, unsigned int flags,
                                              TexturePalette* palette) {
    auto* t = static_cast<Texture*>(CreateUniqueDataUnit(eDataTypeTexture));
    if (!t) return nullptr;
    if (!TextureHardware::IsTextConsole() && t->Create(width, height, bitsPerPixel, flags, palette) != 0) {
        // Told as finished first, so that the cache counts it out and lets it go.
        t->Invalidate();
        t->Release();
        return nullptr;
    }
    t->DataUnit::Validate();
    return t;
}

Texture* TextureDataBase::CreateUniqueTexture(Texture* source) {
    if (!source) return nullptr;
    Texture* t = CreateUniqueTexture(static_cast<unsigned int>(source->Width()),
                                     static_cast<unsigned int>(source->Height()),
                                     static_cast<unsigned int>(source->BitsPerPixel()),
                                     source->GetFlags() | Texture::kKeepSize, source->GetPalette());
    if (t && !TextureHardware::IsTextConsole()) t->CopyFrom(source);
    return t;
}

TextureProperty* TextureDataBase::CreateTextureProperty(int key, ETextureProperty type) {
    TextureProperty* p = nullptr;
    if (type == eTexPropProcTxTransSet)
        p = new ProcTxTransSet(key);
    else if (type == eTexPropProcWaterTx)
        p = new ProcWaterTx(key);
    if (!p) return nullptr;
    m_pLock->Enter();
    m_Properties.Add(p);
    m_pLock->Leave();
    return p;
}

TextureProperty* TextureDataBase::GetTextureProperty(int key, ETextureProperty type) {
    m_pLock->Enter();
    TextureProperty* found = nullptr;
    for (TextureProperty* p : m_Properties) {
        if (p->GetKey() == key && p->Type() == type) {
            found = p;
            break;
        }
    }
    m_pLock->Leave();
    return found;
}

void* TextureDataBase::Recycle(DataUnit* unit, unsigned int size) {
    if (static_cast<int32_t>(m_dwMemoryLimit) < 1) return nullptr;
    m_pLock->Enter();
    if (static_cast<int64_t>(m_iMemoryUsage) + size + sizeof(Texture) <= m_dwMemoryLimit) {
        m_pLock->Leave();
        return nullptr;
    }
    auto* loading = static_cast<Texture*>(unit);
    const int limit = size > 32767 ? kLargeMissLimit : kMissLimit;
    int misses = 0;
    unsigned int minimumAge = 0;
    while (misses < limit) {
        DataUnit* oldest = FindOldest(minimumAge);
        if (!oldest) break;
        minimumAge = oldest->GetAge() + 1;
        if (oldest == unit || oldest->GetType() != eDataTypeTexture) continue;
        int change = 0;
        void* block = loading->RecycleFrom(static_cast<Texture*>(oldest), size, change);
        if (block == reinterpret_cast<void*>(-1)) {
            ++misses;
            continue;
        }
        if (!block) continue;
        m_iMemoryUsage += change;
        Remove(oldest);
        FreeDataUnit(oldest);
        m_pLock->Leave();
        return block;
    }
    m_pLock->Leave();
    return nullptr;
}

void TextureDataBase::AdjustTemplateIndex(int first, int delta) {
    m_pLock->Enter();
    for (DataUnit* head : m_apBuckets) {
        for (DataUnit* unit = head; unit; unit = unit->GetNextHash()) {
            if (!unit->IsValid()) continue;
            auto* t = static_cast<Texture*>(unit);
            const int index = t->GetClassTemplate();
            if (index < first) continue;
            // Indices of the removed database name nothing any more.
            t->SetClassTemplate(index < first - delta ? -1 : index + delta);
        }
    }
    m_pLock->Leave();
}

int TextureDataBase::GetMemoryUsage() {
    unsigned int total = 0, palettes = 0;
    int index = 0;
    while (DataUnit* unit = GetNextHashBucket(index)) {
        for (; unit; unit = unit->GetNextHash()) {
            if (!unit->IsValid()) continue;
            auto* t = static_cast<Texture*>(unit);
            total += t->GetMemoryUsage();
            palettes += t->GetPaletteMemoryUsage();
        }
    }
    const unsigned int props = 4u * static_cast<unsigned int>(m_Properties.Capacity());
    auto kb = [](unsigned int bytes) { return static_cast<int>((bytes + 512) / 1024); };
    Output* out = g_Debug.GetOutput();
    out->Debug("Texture Totals (%5d)", kb(static_cast<unsigned int>(m_iMemoryUsage)));
    out->Debug("  Props:    % 5d", kb(props));
    out->Debug("  Palettes: % 5d", kb(palettes));
    out->Debug("  Textures: % 5d", kb(total - palettes));
    return static_cast<int>(props + total);
}
