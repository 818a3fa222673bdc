#include "Engine/World/Parameters.h"

#include <cstring>
#include <new>

#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldErrors.h"
#include "Include/ThreadSafe.h"
#include "Shared/Dynarray.h"
#include "Shared/ObjParams.h"

namespace {

int* NewValues(int count) {
    if (count <= 0) return nullptr;
    return static_cast<int*>(ThreadSafeMalloc(static_cast<size_t>(count) * sizeof(int)));
}

// Template blocks come 512 to a chunk; chunks live until the program ends.
class TemplateParamPool {
public:
    static constexpr int kChunk = 512;

    ~TemplateParamPool() {
        for (int i = 0; i < m_Chunks.Count(); ++i) {
            TemplateParameters* chunk = m_Chunks[i];
            for (int j = 0; j < kChunk; ++j) chunk[j].~TemplateParameters();
            ThreadSafeFree(chunk);
        }
    }

    TemplateParameters* Take() {
        if (m_Free.Count() == 0) {
            auto* chunk =
                static_cast<TemplateParameters*>(ThreadSafeMalloc(sizeof(TemplateParameters) * kChunk));
            for (int j = 0; j < kChunk; ++j) new (chunk + j) TemplateParameters;
            m_Chunks.Add(chunk);
            for (int j = 0; j < kChunk; ++j) m_Free.Add(chunk + j);
        }
        TemplateParameters* block = m_Free.Last();
        m_Free.RemoveLast();
        return block;
    }

    void Give(TemplateParameters* block) {
        block->FreeValues();
        m_Free.Add(block);
    }

    // Destroys every record and frees the chunks and lists; a block still held keeps them all.
    void FreeAll() {
        if (m_Free.Count() != Total()) return;
        for (int i = 0; i < m_Chunks.Count(); ++i) {
            TemplateParameters* chunk = m_Chunks[i];
            for (int j = 0; j < kChunk; ++j) chunk[j].~TemplateParameters();
            ThreadSafeFree(chunk);
        }
        m_Chunks.Clear();
        m_Free.Clear();
    }

    int Total() const { return m_Chunks.Count() * kChunk; }
    int Free() const { return m_Free.Count(); }

private:
    DynamicArrayND<TemplateParameters*, 16> m_Chunks;
    DynamicArrayND<TemplateParameters*, kChunk> m_Free;
};

TemplateParamPool g_chParams;

unsigned int ListWordStart(int word) { return static_cast<unsigned int>(word) & 0xFFFF; }
int ListWordSize(int word) { return static_cast<short>(static_cast<unsigned int>(word) >> 16); }

}  // namespace

int NumPooledTemplateParams() { return g_chParams.Total() - g_chParams.Free(); }
int NumFreeTemplateParams() { return g_chParams.Free(); }

void FreeTemplateParamHeap() {
    ServiceTrace::Record("FreeTemplateParamHeap");
    g_chParams.FreeAll();
}

// ---- TemplateParameters -----------------------------------------------------------------------------

void TemplateParameters::FreeValues() {
    ThreadSafeFree(m_piValues);
    m_piValues = nullptr;
    m_iNumValues = 0;
}

int TemplateParameters::AddParams(unsigned int count) {
    if (static_cast<int>(count) != m_iNumValues) {
        FreeValues();
        m_piValues = NewValues(static_cast<int>(count));
        m_iNumValues = static_cast<int>(count);
    }
    return 0;
}

int* TemplateParameters::GetPointer(int index, int element) {
    if (index < 0 || index >= m_iNumValues) return nullptr;
    if (element == -1) return &m_piValues[index];
    int position = static_cast<int>(ListWordStart(m_piValues[index])) + element;
    if (element < 0 || position >= m_iNumValues) return nullptr;
    return &m_piValues[position];
}

unsigned short TemplateParameters::ListStart(int index) {
    int* word = GetPointer(index, -1);
    return word ? static_cast<unsigned short>(ListWordStart(*word)) : 0;
}

short TemplateParameters::ListSize(int index) {
    int* word = GetPointer(index, -1);
    return word ? static_cast<short>(ListWordSize(*word)) : 0;
}

int ParamClass::Int(int index, int fallback) const {
    const int* value = GetPointer(index, -1);
    return value ? *value : fallback;
}

float ParamClass::Float(int index, float fallback) const {
    const int* value = GetPointer(index, -1);
    if (!value) return fallback;
    float f;
    std::memcpy(&f, value, sizeof f);
    return f;
}

int* ParamClass::List(int index, int* count) const {
    *count = 0;
    const int* word = GetPointer(index, -1);
    const int size = word ? ListWordSize(*word) : 0;
    // The last element is checked too: a list word from a file may claim more than the block holds.
    if (size <= 0 || !GetPointer(index, size - 1)) return nullptr;
    *count = size;
    return GetPointer(index, 0);
}

ObjectTemplate* ParamClass::Template(int index) const { return g_Templatedb.GetTemplate(Int(index, -1)); }

void TemplateParameters::ConvertParameter(unsigned int type, int* value) {
    switch (type & ePARAM_TYPE_MASK) {
        case ePARAM_TEMPLATE:
            *value = g_Templatedb.GetIndexFromId(static_cast<DataUnitID>(*value));
            break;
        case ePARAM_LAYER:
            *value = TheObjectLandLinks().GetLayerIndexFromId(*value);
            break;
        case ePARAM_COLOR: {
            unsigned int rgb = static_cast<unsigned int>(*value);
            unsigned int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            *value = static_cast<int>((r >> 1) | (g >> 1) << 8 | (b >> 1) << 16 | 0x80u << 24);
            break;
        }
        default:
            break;
    }
}

bool TemplateParameters::ResolveList(int* word, unsigned int type) {
    unsigned int start = ListWordStart(*word);
    int size = ListWordSize(*word);
    if (start == 0 || size == 0) {
        *word = 0;
        return true;
    }
    // A negative size reaches nowhere sensible either.
    if (size < 0 || static_cast<int>(start) + size - 1 >= m_iNumValues) {
        *word = 0;
        return false;
    }
    for (int k = 0; k < size; ++k) ConvertParameter(type, &m_piValues[start + static_cast<unsigned>(k)]);
    return true;
}

int TemplateParameters::Resolve(ObjectTemplate* row, const ObjectDefinition* def) {
    if (row->GetFlags() & ObjectTemplate::kResolving) return -16;
    row->SetFlagBits(ObjectTemplate::kResolving);
    int count = def ? def->iNumParams : 0;
    // A block shorter than its definition is corrupt too: its parameters would lie past the values.
    if (count > m_iNumValues) {
        WorldError("Template found with corrupt parameter list...aborting!");
        return -9;
    }
    for (int i = 0; i < count; ++i) {
        const ObjParam* param = GetObjParam(def, i);
        if (param->IsList()) {
            if (!ResolveList(&m_piValues[i], param->BaseType())) {
                WorldError("Template found with corrupt parameter list...aborting!");
                return -9;
            }
        } else {
            ConvertParameter(param->BaseType(), &m_piValues[i]);
        }
    }
    row->ClearFlagBits(ObjectTemplate::kResolving);
    row->SetFlagBits(ObjectTemplate::kResolved);
    return 0;
}

void TemplateParameters::AdjustParamListOffsets(const ObjectDefinition* def, int threshold, int change,
                                                int count) {
    if (!def) return;
    int n = count == 0 ? def->iNumParams : count;
    if (n > m_iNumValues) n = m_iNumValues;
    for (int i = 0; i < n; ++i) {
        const ObjParam* param = GetObjParam(def, i);
        if (!param || !param->IsList()) continue;
        unsigned int word = static_cast<unsigned int>(m_piValues[i]);
        if (static_cast<int>(word & 0xFFFF) >= threshold)
            m_piValues[i] =
                static_cast<int>((word & 0xFFFF0000u) | ((word + static_cast<unsigned>(change)) & 0xFFFF));
    }
}

void TemplateParameters::AdjustIndex(int index, int element, int first, int change) {
    int* value = GetPointer(index, element);
    if (!value || *value < first) return;
    int removed = -change;
    if (*value < first + removed)
        *value = -1;
    else
        *value += change;
}

// ---- InstanceParameters -----------------------------------------------------------------------------

InstanceParameters::InstanceParameters(int values, int indices) {
    m_iNumValues = values > 0 ? values : 0;
    m_piValues = NewValues(m_iNumValues);
    if (m_piValues) std::memset(m_piValues, 0, sizeof(int) * static_cast<unsigned>(m_iNumValues));
    m_iNumIndices = indices > 0 ? indices : 0;
    if (m_iNumIndices > 0) {
        m_pusIndices = static_cast<unsigned short*>(
            ThreadSafeMalloc(sizeof(unsigned short) * static_cast<unsigned>(m_iNumIndices)));
        std::memset(m_pusIndices, 0, sizeof(unsigned short) * static_cast<unsigned>(m_iNumIndices));
    }
}

InstanceParameters::~InstanceParameters() {
    ThreadSafeFree(m_pusIndices);
    m_pusIndices = nullptr;
    m_iNumIndices = 0;
}

int InstanceParameters::ConvertIndex(int index) const {
    for (int k = 0; k < m_iNumIndices; ++k)
        if (m_pusIndices[k] == index) return k;
    return -1;
}

int* InstanceParameters::GetPointer(int index, int element) {
    int k = ConvertIndex(index);
    if (k == -1) return m_pTemplate ? m_pTemplate->GetPointer(index, element) : nullptr;
    if (k >= m_iNumValues) return nullptr;
    if (element == -1) return &m_piValues[k];
    int position = static_cast<int>(ListWordStart(m_piValues[k])) + element;
    if (element < 0 || position >= m_iNumValues) return nullptr;
    return &m_piValues[position];
}

int InstanceParameters::Validate(const ObjectDefinition* def) const {
    int numParams = def ? def->iNumParams : 0;
    if (m_iNumIndices > m_iNumValues) return -9;
    for (int k = 0; k < m_iNumIndices; ++k) {
        if (m_pusIndices[k] >= numParams) return -9;
        const ObjParam* param = GetObjParam(def, m_pusIndices[k]);
        if (!param->IsList()) continue;
        unsigned int start = ListWordStart(m_piValues[k]);
        int size = ListWordSize(m_piValues[k]);
        if (start == 0 || size == 0) continue;
        if (size < 0 || static_cast<int>(start) + size - 1 >= m_iNumValues) return -9;
    }
    return 0;
}

int InstanceParameters::Resolve(ObjectTemplate* row, const ObjectDefinition* def) {
    if (!(row->GetFlags() & ObjectTemplate::kResolved) && m_pTemplate) m_pTemplate->Resolve(row, def);
    int numParams = def ? def->iNumParams : 0;
    for (int k = 0; k < m_iNumIndices && k < m_iNumValues; ++k) {
        // The index table comes from a level file or a save: it must name a parameter.
        if (m_pusIndices[k] >= numParams) {
            WorldError("Instance found with corrupt parameter list...aborting!");
            return -9;
        }
        const ObjParam* param = GetObjParam(def, m_pusIndices[k]);
        if (param->IsList()) {
            if (!ResolveList(&m_piValues[k], param->BaseType())) {
                WorldError("Instance found with corrupt parameter list...aborting!");
                return -9;
            }
        } else {
            ConvertParameter(param->BaseType(), &m_piValues[k]);
        }
    }
    return 0;
}

void InstanceParameters::AdjustParamListOffsets(const ObjectDefinition* def, int threshold, int change,
                                                int count) {
    if (!def) return;
    int n = count == 0 ? m_iNumIndices : count;
    if (n > m_iNumIndices) n = m_iNumIndices;
    for (int k = 0; k < n && k < m_iNumValues; ++k) {
        const ObjParam* param = GetObjParam(def, m_pusIndices[k]);
        if (!param || !param->IsList()) continue;
        unsigned int word = static_cast<unsigned int>(m_piValues[k]);
        if (static_cast<int>(word & 0xFFFF) >= threshold)
            m_piValues[k] =
                static_cast<int>((word & 0xFFFF0000u) | ((word + static_cast<unsigned>(change)) & 0xFFFF));
    }
}

int InstanceParameters::ConvertParameterToID(unsigned int type, int value) {
    switch (type & ePARAM_TYPE_MASK) {
        case ePARAM_TEMPLATE:
            if (value == -1 || value == 0) return value;
            return static_cast<int>(g_Templatedb.GetIDFromTemplate(value));
        case ePARAM_LAYER:
            if (value == -1 || value == 0) return value;
            return TheObjectLandLinks().GetLayerIdFromIndex(value);
        default:
            return value;
    }
}

int InstanceParameters::ConvertIDToParameter(unsigned int type, int value) {
    switch (type & ePARAM_TYPE_MASK) {
        case ePARAM_TEMPLATE:
            if (value == -1 || value == 0) return value;
            return g_Templatedb.GetIndexFromId(static_cast<DataUnitID>(value));
        case ePARAM_LAYER:
            if (value == -1 || value == 0) return value;
            return TheObjectLandLinks().GetLayerIndexFromId(value);
        default:
            return value;
    }
}

int InstanceParameters::ConvertInstanceParams(bool toIds, const ObjectDefinition* def, int* out) {
    if (Validate(def) != 0) return -9;
    for (int k = 0; k < m_iNumIndices; ++k) {
        const ObjParam* param = GetObjParam(def, m_pusIndices[k]);
        unsigned int type = param->BaseType();
        auto convert = [&](int v) {
            return toIds ? ConvertParameterToID(type, v) : ConvertIDToParameter(type, v);
        };
        if (param->IsList()) {
            out[k] = m_piValues[k];
            unsigned int start = ListWordStart(m_piValues[k]);
            int size = ListWordSize(m_piValues[k]);
            if (start == 0 || size <= 0) continue;
            for (int e = 0; e < size; ++e)
                out[start + static_cast<unsigned>(e)] = convert(m_piValues[start + static_cast<unsigned>(e)]);
        } else {
            out[k] = convert(m_piValues[k]);
        }
    }
    return 0;
}

// ---- ParamClass -------------------------------------------------------------------------------------

int ParamClass::AddTemplateParams(int count) {
    if (m_pBlock) return -1;
    m_pBlock = g_chParams.Take();
    m_pBlock->AddParams(static_cast<unsigned int>(count < 0 ? 0 : count));
    return 0;
}

void ParamClass::FreeTemplateParams() {
    if (!m_pBlock) return;
    if (m_pBlock->Type() == 0)
        g_chParams.Give(m_pBlock);
    else
        delete m_pBlock;
    m_pBlock = nullptr;
}

void ParamClass::FreeInstanceParams() {
    if (m_pBlock && m_pBlock->Type() == 1) delete m_pBlock;
    m_pBlock = nullptr;
}

void ParamClass::SetParameters(const ParamClass& source) {
    if (!m_pBlock)
        m_pBlock = source.m_pBlock;
    else if (m_pBlock->Type() == 1)
        static_cast<InstanceParameters*>(m_pBlock)->SetTemplateParameters(source.m_pBlock);
}

void ParamClass::CopyFrom(const ParamClass& source, bool skipTemplate) {
    if (m_pBlock && m_pBlock->Type() == 1) FreeInstanceParams();
    TemplateParameters* from = source.m_pBlock;
    if (!from) return;
    if (from->Type() == 1) {
        auto* instance = static_cast<InstanceParameters*>(from);
        auto* copy = new InstanceParameters(instance->NumParams(), instance->NumIndecies());
        if (instance->NumParams() > 0)
            std::memcpy(copy->GetDataPointer(), instance->GetDataPointer(),
                        sizeof(int) * static_cast<unsigned>(instance->NumParams()));
        if (instance->NumIndecies() > 0)
            std::memcpy(copy->GetIndexPointer(), instance->GetIndexPointer(),
                        sizeof(unsigned short) * static_cast<unsigned>(instance->NumIndecies()));
        copy->SetTemplateParameters(instance->GetTemplateParameters());
        m_pBlock = copy;
    } else if (!skipTemplate) {
        m_pBlock = nullptr;
        AddTemplateParams(from->NumParams());
        if (from->NumParams() > 0)
            std::memcpy(m_pBlock->GetDataPointer(), from->GetDataPointer(),
                        sizeof(int) * static_cast<unsigned>(from->NumParams()));
    }
}
