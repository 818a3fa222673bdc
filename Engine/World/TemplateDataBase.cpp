#include "Engine/World/TemplateDataBase.h"

#include <cstring>
#include <new>

#include "ConsoleSdk/ByteOrder.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/Database.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/Object.h"
#include "Engine/World/WorldErrors.h"
#include "Include/RsrcFile.h"
#include "Include/ThreadSafe.h"
#include "Shared/ObjParams.h"

namespace {

TemplateDataBase::DefinitionLookup s_pfnLookup = nullptr;

const ObjectDefinition kInvalidDefinition = {0, 0, 0, 0, "<invalid>", 0, 0, nullptr};

// Bounding records come 64 to a chunk; chunks live until the program ends.
class BoundingPool {
public:
    static constexpr int kChunk = 64;

    ~BoundingPool() {
        for (int i = 0; i < m_Chunks.Count(); ++i) ThreadSafeFree(m_Chunks[i]);
    }
    BoundingSphereAndBox* Take() {
        if (m_Free.Count() == 0) {
            auto* chunk =
                static_cast<BoundingSphereAndBox*>(ThreadSafeMalloc(sizeof(BoundingSphereAndBox) * kChunk));
            m_Chunks.Add(chunk);
            for (int j = 0; j < kChunk; ++j) m_Free.Add(new (chunk + j) BoundingSphereAndBox);
        }
        BoundingSphereAndBox* record = m_Free.Last();
        m_Free.RemoveLast();
        ++m_iInUse;
        return record;
    }
    void Give(BoundingSphereAndBox* record) {
        m_Free.Add(record);
        --m_iInUse;
    }
    int InUse() const { return m_iInUse; }
    // Frees every chunk and empties the lists; a record still held keeps them all.
    void FreeAll() {
        if (m_iInUse != 0) return;
        for (int i = 0; i < m_Chunks.Count(); ++i) ThreadSafeFree(m_Chunks[i]);
        m_Chunks.Clear();
        m_Free.Clear();
    }

private:
    DynamicArrayND<BoundingSphereAndBox*, 16> m_Chunks;
    DynamicArrayND<BoundingSphereAndBox*, 64> m_Free;
    int m_iInUse = 0;
};

BoundingPool g_TemplateBoundingHeap;

}  // namespace

// The database comes after the pool its templates' bounding records come from: at the program's end
// it gives them back before the pool is gone (made first, it was destroyed last, and a template
// giving its record back grew the destroyed pool's free list).
TemplateDataBase g_Templatedb;
TemplateDataBase* g_pTemplatedb = &g_Templatedb;
DatabaseTemplates* g_pDatabaseTemplates = &g_Templatedb;

namespace {

// Reads little-endian words of the open resource; any failure sticks.
struct ResourceReader {
    RsrcFile* file;
    int result = 0;

    uint32_t Word() {
        unsigned char b[4] = {};
        Bytes(b, 4);
        return le::Get32(b);
    }
    void Bytes(void* out, unsigned int size) {
        if (result != 0) return;
        unsigned int got = size;
        result = file->ReadData(out, &got);
        if (result == 0 && got != size) result = -9;
    }
    void Skip(unsigned int size) {
        if (result == 0) result = file->SkipData(size);
    }
    void String(char* buffer, unsigned int size) {
        if (result == 0) result = file->ReadString(buffer, size);
    }
};

}  // namespace

int NumPooledTemplateBoundings() { return g_TemplateBoundingHeap.InUse(); }

// ---- ObjectTemplate ---------------------------------------------------------------------------------

ObjectTemplate& ObjectTemplate::operator=(ObjectTemplate&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    m_iObjectType = other.m_iObjectType;
    m_uiClassId = other.m_uiClassId;
    m_Params = other.m_Params;
    m_TemplateID = other.m_TemplateID;
    m_ModelID = other.m_ModelID;
    m_iChildTemplate = other.m_iChildTemplate;
    m_bChildResolved = other.m_bChildResolved;
    m_dwFlags = other.m_dwFlags;
    m_dwObjectFlags = other.m_dwObjectFlags;
    m_pBounding = other.m_pBounding;
    other.m_Params.SetBlock(nullptr);
    other.m_pBounding = nullptr;
    return *this;
}

void ObjectTemplate::Clear() {
    m_Params.FreeTemplateParams();
    FreeBounding();
}

const ObjectDefinition* ObjectTemplate::GetDefinition() const {
    const ObjectDefinition* def = g_Templatedb.GetDefinition(m_uiClassId);
    return def ? def : TemplateDataBase::DefaultDefinition();
}

void ObjectTemplate::SetBounding(const BoundingSphereAndBox* bounding) {
    if (!m_pBounding) m_pBounding = g_TemplateBoundingHeap.Take();
    *m_pBounding = *bounding;
}

void ObjectTemplate::FreeBounding() {
    if (!m_pBounding) return;
    g_TemplateBoundingHeap.Give(m_pBounding);
    m_pBounding = nullptr;
}

// ---- TemplateDataBase -------------------------------------------------------------------------------

void TemplateDataBase::SetDefinitionLookup(DefinitionLookup lookup) { s_pfnLookup = lookup; }

const ObjectDefinition* TemplateDataBase::DefaultDefinition() { return &kInvalidDefinition; }

TemplateDataBase::~TemplateDataBase() { Empty(); }

void TemplateDataBase::Reset() {
    ServiceTrace::Record("TemplateDataBase::Reset");
    Empty();
}

void TemplateDataBase::Empty() {
    g_GameState.SetLevelParams(nullptr);
    m_Blocks.SetSize(0);
    m_Rows.Clear();
}

void FreeTemplateBoundingHeap() {
    ServiceTrace::Record("FreeTemplateBoundingHeap");
    g_TemplateBoundingHeap.FreeAll();
}

const ObjectDefinition* TemplateDataBase::GetDefinition(unsigned int classId) const {
    if (classId == 0) return &kInvalidDefinition;
    if (s_pfnLookup) return s_pfnLookup(classId);
    // The registered library that owns the class id, bound on first use.
    return g_QFLHandler.GetObjectDefinition(classId);
}

int TemplateDataBase::GetIndexFromId(DataUnitID id) const {
    if (id == 0) return -1;
    int first = 0, count = m_Rows.Count();
    GetBlock(static_cast<DatabaseID>(id >> 16), &first, &count);
    for (int i = first; i < first + count; ++i)
        if (m_Rows[i].m_TemplateID == id) return i;
    return -1;
}

int TemplateDataBase::GetFirstTemplateFromUpdateFunc(unsigned int classId) {
    return GetNextTemplateFromUpdateFunc(classId, -1);
}

int TemplateDataBase::GetNextTemplateFromUpdateFunc(unsigned int classId, int previous) {
    for (int i = previous + 1; i < m_Rows.Count(); ++i)
        if (m_Rows[i].m_uiClassId == classId) return i;
    return -1;
}

void TemplateDataBase::ResolveTemplate(int index, Object* object) const {
    ObjectTemplate& row = m_Rows[index];
    if (!row.IsResolved()) {
        if (!row.m_bChildResolved) {
            row.m_bChildResolved = true;
            int child = row.m_iChildTemplate;
            row.m_iChildTemplate = child == 0 ? -1 : GetIndexFromId(static_cast<DataUnitID>(child));
        }
        const ObjectDefinition* def = GetDefinition(row.m_uiClassId);
        if (object)
            object->GetParams().Resolve(&row, def);
        else
            row.m_Params.Resolve(&row, def);
    } else if (object && object->GetParams().GetBlock() && object->GetParams().GetBlock()->Type() == 1) {
        object->GetParams().Resolve(&row, GetDefinition(row.m_uiClassId));
    }
}

ObjectTemplate* TemplateDataBase::operator()(int index) const {
    if (index < 0 || index >= m_Rows.Count()) return nullptr;
    return &m_Rows[index];
}

ObjectTemplate* TemplateDataBase::GetTemplate(int index) const {
    if (index < 0 || index >= m_Rows.Count()) return nullptr;
    ResolveTemplate(index, nullptr);
    return &m_Rows[index];
}

DataUnitID TemplateDataBase::GetIDFromTemplate(int index) const {
    const ObjectTemplate* row = GetTemplate(index);
    return row ? row->m_TemplateID : DataUnitID(0);
}

const char* TemplateDataBase::ObjectName(int index) const {
    const ObjectTemplate* row = GetTemplate(index);
    if (!row) return nullptr;
    const ObjectDefinition* def = GetDefinition(row->m_uiClassId);
    return def ? def->pszName : nullptr;
}

int TemplateDataBase::GetBlockIndex(DatabaseID id) const {
    for (int i = 0; i < m_Blocks.Count(); ++i)
        if (m_Blocks[i].dwID == id) return i;
    return -1;
}

bool TemplateDataBase::GetBlock(DatabaseID id, int* first, int* count) const {
    int i = GetBlockIndex(id);
    if (i < 0) return false;
    *first = m_Blocks[i].iFirst;
    *count = m_Blocks[i].iCount;
    return true;
}

int TemplateDataBase::AddObjectTemplates(int count, DatabaseID id) {
    int first = m_Rows.Count();
    m_Blocks.Add({id, first, count});
    m_Rows.Grow(count);
    return first;
}

void TemplateDataBase::RemoveRowsFrom(int first, int blockIndex) {
    while (m_Rows.Count() > first) m_Rows.RemoveLast();
    m_Blocks.Remove(blockIndex);
}

int TemplateDataBase::LoadDatabase(Database* database) {
    RsrcFile* file = database->GetTemplateFile();
    if (!file) {
        if (database->OpenFile(eDataTypeTemplate) != 0) return -4;
        file = database->GetTemplateFile();
        if (!file) return -4;
    }

    uint32_t version = 0x100;  // a file without the version resource
    if (file->OpenResource(kVersionResourceType, 0, kRsrcAnySection) == 0) {
        ResourceReader reader{file};
        uint32_t stored = reader.Word();
        if (reader.result == 0) version = stored;
        file->CloseResource();
    }
    if (version != kVersion) {
        WorldError("Unsupported object database version!");
        database->CloseFile(eDataTypeTemplate);
        return -10;
    }

    const DatabaseID id = database->GetID();
    int count = file->NumResources() - 2;
    if (count < 0) count = 0;
    const int first = AddObjectTemplates(count, id);
    const int blockIndex = m_Blocks.Count() - 1;
    auto fail = [&](int code) {
        file->CloseResource();
        database->CloseFile(eDataTypeTemplate);
        RemoveRowsFrom(first, blockIndex);
        return code;
    };

    int row = first;
    for (int r = 0; r < file->NumResources(); ++r) {
        if (file->ResourceType(r) != kTemplateResourceType) continue;
        char name[kMaxNameLength + 1] = {};
        if (row >= first + count) {
            // Its rows would lie past the ones this file asked for.
            WorldError("Template file %s holds more templates than it counts!", database->GetName());
            return fail(-8);
        }
        ObjectTemplate& t = m_Rows[row];
        t.Clear();
        t.m_dwObjectFlags = 0;
        if (file->OpenResourceByIndex(static_cast<unsigned int>(r)) != 0) return fail(-2);
        ResourceReader reader{file};
        reader.String(name, sizeof name);  // cut at 255 characters
        reader.String(nullptr, 0);
        reader.Skip(8);
        reader.String(nullptr, 0);
        t.m_ModelID = reader.Word();
        t.m_dwObjectFlags = reader.Word();
        t.m_iChildTemplate = static_cast<int>(reader.Word());
        unsigned char present[2] = {};
        reader.Bytes(present, 2);
        if (present[0] | present[1]) {
            float v[16];
            for (float& f : v) {
                uint32_t bits = reader.Word();
                std::memcpy(&f, &bits, 4);
                f *= 2048.0f;
            }
            BoundingSphereAndBox bounding;
            bounding.sphere = BoundingSphere(VECTOR3D(v[0], v[1], v[2]), v[3]);
            bounding.box = BoundingBox(VECTOR3D(v[4], v[5], v[6]), VECTOR3D(v[7], v[8], v[9]),
                                       VECTOR3D(v[10], v[11], v[12]), VECTOR3D(v[13], v[14], v[15]));
            if (reader.result == 0) t.SetBounding(&bounding);
        }
        t.m_uiClassId = reader.Word();
        reader.Skip(2);
        uint32_t numParams = reader.Word();
        uint32_t numValues = reader.Word();
        if (reader.result != 0) {
            WorldError("\"%s\" template record is cut short!", name);
            return fail(-9);
        }
        const ObjectDefinition* def = GetDefinition(t.m_uiClassId);
        if (!def) {
            WorldError("\"%s\" invalid update function!", name);
            return fail(-5);
        }
        t.m_iObjectType = static_cast<int>(def->dwObjectType);
        t.m_dwFlags = def->dwFlags;
        if (numParams != static_cast<uint32_t>(def->iNumParams)) {
            char fileName[Database::kNameSize + 4];
            database->GetFilename(eDataTypeTemplate, fileName);
            WorldError("\"%s\" parameters do not match the QFL! File: %s", name, fileName);
            return fail(-5);
        }
        // The values hold every parameter and must be in the record.
        if (numValues < numParams || numValues > static_cast<uint32_t>(file->ResourceSizeRemaining()) / 4) {
            WorldError("\"%s\" has a corrupt parameter list!", name);
            return fail(-9);
        }
        if (t.m_Params.AddTemplateParams(static_cast<int>(numValues)) == 0 && numValues > 0) {
            unsigned char* bytes = reinterpret_cast<unsigned char*>(t.m_Params.GetBlock()->GetDataPointer());
            reader.Bytes(bytes, numValues * 4);
            int* values = t.m_Params.GetBlock()->GetDataPointer();
            for (uint32_t k = 0; k < numValues; ++k) values[k] = static_cast<int>(le::Get32(bytes + 4 * k));
        }
        if (reader.result != 0) {
            WorldError("\"%s\" template record is cut short!", name);
            return fail(-9);
        }
        file->CloseResource();
        t.m_TemplateID = (static_cast<DataUnitID>(file->ResourceId(r)) & 0xFFFF) | static_cast<DataUnitID>(id)
                                                                                       << 16;
        ++row;
    }
    database->CloseFile(eDataTypeTemplate);
    return 0;
}

void TemplateDataBase::RemoveDatabase(DatabaseID id) {
    int b = GetBlockIndex(id);
    if (b < 0) return;
    const int first = m_Blocks[b].iFirst;
    const int count = m_Blocks[b].iCount;
    m_Blocks.Remove(b);
    for (int i = b; i < m_Blocks.Count(); ++i) m_Blocks[i].iFirst -= count;
    for (int i = first + count - 1; i >= first; --i) m_Rows[i].Clear();
    for (int i = 0; i < count; ++i) m_Rows.Remove(first);

    auto adjust = [&](int value) {
        if (value < first) return value;
        if (value < first + count) return -1;
        return value - count;
    };
    for (int i = 0; i < m_Rows.Count(); ++i) {
        ObjectTemplate& row = m_Rows[i];
        // Child chains name rows too; once converted they must follow the removal.
        if (row.m_bChildResolved && row.m_iChildTemplate >= 0)
            row.m_iChildTemplate = adjust(row.m_iChildTemplate);
        if (!row.IsResolved() || !row.m_Params.GetBlock()) continue;
        const ObjectDefinition* def = row.GetDefinition();
        TemplateParameters* block = row.m_Params.GetBlock();
        for (int p = 0; p < def->iNumParams; ++p) {
            const ObjParam* param = GetObjParam(def, p);
            if (param->BaseType() != ePARAM_TEMPLATE) continue;
            if (!param->IsList()) {
                block->AdjustIndex(p, -1, first, -count);
            } else {
                int size = block->ListSize(p);
                for (int e = 0; e < size; ++e) block->AdjustIndex(p, e, first, -count);
            }
        }
    }
}

int TemplateDataBase::MemoryUsage() const {
    int bytes =
        m_Rows.Capacity() * static_cast<int>(sizeof(ObjectTemplate)) + static_cast<int>(sizeof(*this));
    for (int i = 0; i < m_Rows.Count(); ++i) {
        TemplateParameters* block = m_Rows[i].m_Params.GetBlock();
        if (block) bytes += block->MemoryUsed();
        bytes += static_cast<int>(sizeof(BoundingSphereAndBox));
    }
    if (Output* output = g_Debug.GetOutput()) output->Debug("Object Templates: %d", (bytes + 512) / 1024);
    return bytes;
}
