// Reading a model from its eight sub-resources. The loader calls each handler once, in any order,
// on its result or error thread; every handler but a failed header counts the model down, and the
// last one validates it. What indexes into other sub-resources is checked at validation, when all
// of them are in.
#include <cstring>
#include <initializer_list>

#include "Engine/Data/Database.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/StaticModel.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

namespace {

bool Fits(DataResource& r, int count, unsigned int each) {
    return count >= 0 && static_cast<uint64_t>(count) * each <= r.BytesRemaining();
}

bool ReadRaw(DataResource& r, void* to, unsigned int bytes) {
    if (bytes == 0) return true;
    unsigned int got = bytes;
    return r.ReadData(to, &got) == 0 && got == bytes;
}

struct ModelRequest {
    uint32_t type;
    RsrcHandler handler;
};

const ModelRequest* Requests() {
    static const ModelRequest kRequests[Model::kNumSubResources] = {
        {Model::kResHeader, static_cast<RsrcHandler>(&Model::Load_Header)},
        {Model::kResVertices, static_cast<RsrcHandler>(&Model::Load_Vertices)},
        {Model::kResPolygons, static_cast<RsrcHandler>(&Model::Load_Polygons)},
        {Model::kResCLOD, static_cast<RsrcHandler>(&Model::Load_CLOD)},
        {Model::kResVertexBuffers, static_cast<RsrcHandler>(&Model::Load_VertexBuffers)},
        {Model::kResCloth, static_cast<RsrcHandler>(&Model::Load_Cloth)},
        {Model::kResStaticModel, static_cast<RsrcHandler>(&Model::Load_StaticModelResource)},
        {Model::kResCharacter, static_cast<RsrcHandler>(&Model::Load_CharacterResource)},
    };
    return kRequests;
}

}  // namespace

int Model::Load() {
    RsrcRequest requests[kNumSubResources];
    const ModelRequest* table = Requests();
    for (int i = 0; i < kNumSubResources; ++i) {
        requests[i].m_dwResourceType = table[i].type;
        requests[i].m_pHandler = table[i].handler;
        requests[i].SetPriority(kRequestPriority);
    }
    return prsrcloader ? prsrcloader->LoadResources(this, requests, kNumSubResources) : -13;
}

bool Model::Load_Header(DataResource& r) {
    Database* db = r.IsValid() ? dbman.FindById(GetDatabaseID()) : nullptr;
    if (!db) {
        Invalidate();
        return false;
    }
    char name[kNameSize];
    name[0] = 0;
    uint32_t flags = 0;
    int kind = 0, materials = 0;
    bool ok = ReadUnitHeader(r, name, sizeof name) == 0;
    // "<database>:<unit>", cut to 63 characters.
    size_t length = 0;
    for (const char* part : {db->ShortName(), ":", static_cast<const char*>(name)})
        for (const char* c = part; *c && length + 1 < sizeof m_szName; ++c) m_szName[length++] = *c;
    m_szName[length] = 0;
    ok = ok && r.Read(&flags) == 0 && r.Read(&kind) == 0;
    if (ok && (flags & kManualNullLOD)) ok = r.Read(&m_fManualNullLODDistance) == 0;
    if (ok) {
        m_dwHeaderValue = flags & 0x3FF;
        m_dwModelFlags |= flags & (kTextureWrapped | kNoAutoNullLOD | kManualNullLOD);
        ok = r.Read(&materials) == 0 && Fits(r, materials, 4);
    }
    if (ok && materials > 0) {
        const int first = m_Materials.Size();
        MaterialTable grown;
        grown = m_Materials;
        grown.Allocate(materials);
        const int extra = grown.Size() + 1 - m_Materials.Size();
        m_Materials.Allocate(extra);
        m_Materials = grown;
        for (int i = 0; i < materials && ok; ++i) {
            DataUnitID id = 0;
            ok = r.Read(&id) == 0;
            m_Materials.SetTexture(first + i, id);
        }
    }
    if (!ok) MarkMalformed("header cut short or its material count too large");
    Model* model = this;
    if (Type() == eGeometryPlain) model = Transmogrify((kind & 1) ? eGeometryCharacter : eGeometryStatic);
    model->ResourceLoadCompleted();
    return true;
}

bool Model::Load_Vertices(DataResource& r) {
    if (r.IsValid()) {
        unsigned short n = 0;
        if (r.Read(&n) != 0 || !Fits(r, n, 16)) {
            MarkMalformed("vertices cut short");
        } else {
            AllocateVertices(n);
            if (m_pVertices) {
                if (!ReadRaw(r, m_pVertices, 12u * n)) MarkMalformed("vertices cut short");
                for (int i = 0; i < n; ++i) {
                    VECTOR3D& v = m_pVertices[i];
                    if (!WithinModelLimit(v.x, kMaxModelCoordinate) ||
                        !WithinModelLimit(v.y, kMaxModelCoordinate) ||
                        !WithinModelLimit(v.z, kMaxModelCoordinate))
                        MarkMalformed("vertex position not finite or out of range");
                    v *= kLevelUnit;
                }
            }
            if (m_iNumVertices != 0) {
                AllocateNormals();
                if (!ReadRaw(r, m_pNormals, 4u * n)) MarkMalformed("normals cut short");
            }
        }
    }
    ResourceLoadCompleted();
    return true;
}

bool Model::Load_Polygons(DataResource& r) {
    if (r.IsValid()) {
        unsigned short count = 0, uvs = 0;
        bool ok = r.Read(&count) == 0 && Fits(r, count, 6);
        if (ok) AllocatePolygons(count, false);
        for (int p = 0; ok && p < count; ++p) {
            POLYGON& poly = m_pPolygons[p];
            unsigned short k = 0;
            ok = r.Read(&poly.m_wFlags) == 0 && r.Read(&k) == 0 && r.Read(&poly.m_wMaterial) == 0;
            if (ok && (k == 3 || k == 4))
                for (int i = 0; i < k && ok; ++i) ok = r.Read(&poly.m_awVertex[i]) == 0;
        }
        ok = ok && r.Read(&uvs) == 0;
        if (!ok) {
            MarkMalformed("polygons cut short");
        } else if (uvs > count) {
            // The surplus records would take their sizes from polygons that do not exist.
            MarkMalformed("more UV records than polygons");
        } else if (uvs > 0) {
            AllocatePolygonUVs(uvs);
            for (int i = 0; i < uvs && ok; ++i) {
                const int corners = m_pPolygons[i].NumVertices();
                for (int c = 0; c < corners && ok; ++c)
                    ok = r.Read(&m_pPolygonUVs[i].m_afU[c]) == 0 && r.Read(&m_pPolygonUVs[i].m_afV[c]) == 0;
            }
            if (!ok) MarkMalformed("UV records cut short");
            for (int i = 0; i < uvs && ok; ++i)
                for (int c = 0; c < 4; ++c)
                    if (!WithinModelLimit(m_pPolygonUVs[i].m_afU[c], kMaxTextureCoordinate) ||
                        !WithinModelLimit(m_pPolygonUVs[i].m_afV[c], kMaxTextureCoordinate))
                        MarkMalformed("texture coordinate not finite or out of range");
            if (uvs != count) {
                // Only the main processor's alpha drawing reads these.
                m_pAltUVs = m_pPolygonUVs;
                m_pPolygonUVs = nullptr;
            }
        }
    }
    ResourceLoadCompleted();
    return true;
}

bool Model::Load_CLOD(DataResource& r) {
    if (r.IsValid()) {
        FreeCLOD();
        m_pCLOD = new CLODModel;
        CLODModel& clod = *m_pCLOD;
        unsigned short listCount = 0, records = 0, total = 0;
        bool ok = r.Read(&clod.m_fValue) == 0 && r.Read(&listCount) == 0 && Fits(r, listCount, 2);
        if (ok && listCount > 0) {
            clod.m_pList = new uint32_t[listCount];
            clod.m_iListCount = listCount;
            for (int i = 0; i < listCount && ok; ++i) {
                unsigned short v = 0;
                ok = r.Read(&v) == 0;
                clod.m_pList[i] = v;
            }
        }
        ok = ok && r.Read(&records) == 0 && r.Read(&total) == 0 && Fits(r, records, 24);
        uint32_t* block = nullptr;
        if (ok && records > 0) {
            clod.m_pRecords = new CLODRecord[records];
            clod.m_iNumRecords = records;
            block = new uint32_t[total > 0 ? total : 1];
            clod.m_pRecords[0].m_pEntries = block;
        } else if (ok && total != 0) {
            ok = false;
        }
        uint32_t used = 0;
        for (int i = 0; i < records && ok; ++i) {
            CLODRecord& rec = clod.m_pRecords[i];
            uint32_t c1 = 0, c2 = 0;
            ok = r.Read(&rec.a) == 0 && r.Read(&rec.b) == 0 && r.Read(&rec.c) == 0 && r.Read(&rec.d) == 0 &&
                 r.Read(&c1) == 0 && r.Read(&c2) == 0;
            // The records' entries must add up to the stored total, or they would run off its block.
            ok = ok && static_cast<uint64_t>(used) + c1 + c2 <= total;
            if (!ok) break;
            rec.m_pEntries = block + used;
            rec.m_iCount1 = static_cast<int32_t>(c1);
            rec.m_iCount2 = static_cast<int32_t>(c2);
            ok = ReadRaw(r, rec.m_pEntries, 4u * (c1 + c2));
            used += c1 + c2;
        }
        if (ok && used != total) ok = false;
        if (!ok) MarkMalformed("CLOD cut short or its entry total wrong");
    }
    ResourceLoadCompleted();
    return true;
}

bool Model::Load_VertexBuffers(DataResource& r) {
    if (r.IsValid()) {
        FreeVBMeshLODs();
        m_pVBMeshLODs = new VBMeshLODs;
        if (m_pVBMeshLODs->Load(r) != 0) MarkMalformed("vertex buffers cut short or their counts too large");
    }
    ResourceLoadCompleted();
    return true;
}

bool Model::Load_Cloth(DataResource& r) {
    if (r.IsValid()) {
        FreeCloth();
        m_pCloth = new ClothModel;
        ClothModel& cloth = *m_pCloth;
        static constexpr int kParamOrder[9] = {3, 4, 5, 0, 1, 2, 7, 8, 6};
        bool ok = true;
        for (int i = 0; i < 9 && ok; ++i) ok = r.Read(&cloth.m_afParams[kParamOrder[i]]) == 0;
        for (int i = 0; i < 3 && ok; ++i) ok = r.Read(&cloth.m_aiValues[i]) == 0;
        int count = 0;
        ok = ok && r.Read(&count) == 0 && Fits(r, count, 14);
        if (ok && count > 0) {
            cloth.m_pConstraints = new ClothConstraint[static_cast<size_t>(count)];
            cloth.m_iNumConstraints = count;
            for (int i = 0; i < count && ok; ++i) {
                ClothConstraint& c = cloth.m_pConstraints[i];
                ok = r.Read(&c.m_iFirst) == 0 && r.Read(&c.m_iSecond) == 0 && r.Read(&c.m_fRestLength) == 0 &&
                     r.Read(&c.m_wEndFlags) == 0;
                c.m_fRestLength *= kLevelUnit;
            }
        }
        ok = ok && r.Read(&count) == 0 && Fits(r, count, 60);
        if (ok && count > 0) {
            cloth.m_pParticles = new ClothParticle[static_cast<size_t>(count)];
            cloth.m_iNumParticles = count;
            for (int i = 0; i < count && ok; ++i)
                for (int w = 0; w < 15 && ok; ++w) ok = r.Read(&cloth.m_pParticles[i].m_aiWords[w]) == 0;
        }
        ok = ok && r.Read(&count) == 0 && Fits(r, count, 4);
        if (ok && count > 0) {
            cloth.m_pIndices = new int32_t[static_cast<size_t>(count)];
            cloth.m_iNumIndices = count;
            for (int i = 0; i < count && ok; ++i) ok = r.Read(&cloth.m_pIndices[i]) == 0;
        }
        if (!ok) MarkMalformed("cloth cut short or its counts too large");
        cloth.Initialize();
    }
    ResourceLoadCompleted();
    return true;
}

bool Model::Load_StaticModelResource(DataResource& r) {
    if (!r.IsValid()) {
        // Absent: a character unit, or a static one its header turns; nothing changes class here.
        ResourceLoadCompleted();
        return false;
    }
    if (Type() == eGeometryCharacter) {
        // Changing class again would drop the character's arrays without freeing them.
        MarkMalformed("a character unit holds a static model record");
        ResourceLoadCompleted();
        return false;
    }
    return StaticModel::Transmogrify(this)->Load_StaticModel(r) != 0;
}

bool Model::Load_CharacterResource(DataResource& r) {
    if (!r.IsValid()) {
        // Absent: a static unit, or a character one its header turns. The reader must not see it:
        // it changes the class first, and a static model that had already read 519 would lose it.
        ResourceLoadCompleted();
        return false;
    }
    if (Type() == eGeometryStatic) {
        MarkMalformed("a static unit holds a character record");
        ResourceLoadCompleted();
        return false;
    }
    if (CharacterReader read = GetCharacterReader()) return read(this, r);
    ResourceLoadCompleted();
    return true;
}
