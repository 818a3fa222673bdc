// Fixtures of the model tests: model units written by the model writer into a database of the
// test's own, loaded through the real loader, or delivered by a loader that calls the eight
// handlers in an order the test picks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"
#include "tools/lib/ClothWriter.h"
#include "tools/lib/ModelWriter.h"

namespace modeltest {

constexpr DatabaseID kDb = 0x22;
constexpr uint32_t Id(uint16_t unit) { return (static_cast<uint32_t>(kDb) << 16) | unit; }

// A w x d grid of quads in the xz plane (level units), one material per row parity.
inline tools::SourceMesh Grid(int w, int d, const std::string& name = "grid") {
    tools::SourceMesh m;
    m.name = name;
    for (int z = 0; z <= d; ++z)
        for (int x = 0; x <= w; ++x) m.positions.push_back({0.25f * x, 0.0f, 0.25f * z});
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x) {
            tools::SourceFace f;
            f.count = 4;
            const auto at = [w](int xx, int zz) { return static_cast<uint32_t>(zz * (w + 1) + xx); };
            f.v = {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z)};
            f.u = {0, 0, 1, 1};
            f.t = {0, 1, 1, 0};
            f.material = static_cast<uint32_t>(z & 1);
            f.twoSided = x == 0;
            m.faces.push_back(f);
        }
    m.materials = {0x00100002u, 0x00100003u};
    return m;
}

// A small CLOD and cloth description that fit a model of n vertices.
inline tools::CLODResourceDesc SmallCLOD() {
    tools::CLODResourceDesc c;
    c.value = 0.5f;
    c.list = {1, 2, 3};
    c.records.push_back({1, 2, 3, 0.25f, {10, 11}, {12}});
    c.records.push_back({4, 5, 6, 0.75f, {}, {13, 14}});
    return c;
}

inline tools::ClothResourceDesc SmallCloth() {
    tools::ClothResourceDesc c;
    c.storedParams = {4, 5, 6, 1, 2, 3, 8, 9, 0.9f};
    c.values = {2, 8, 9};
    c.constraints.push_back({0, 1, 0.5f, 0x1});   // particle 0 to vertex 1
    c.constraints.push_back({1, 2, 0.25f, 0x0});  // two mesh vertices
    c.particles.resize(2);
    for (int i = 0; i < 15; ++i) c.particles[0][static_cast<size_t>(i)] = i == 0 ? 0 : (i <= 2 ? i - 1 : -1);
    for (int i = 0; i < 15; ++i) c.particles[1][static_cast<size_t>(i)] = i == 0 ? 3 : -1;
    c.indices = {0, 1, 2};
    return c;
}

// A static model built by the tool from a grid, with a CLOD and a cloth added.
inline tools::ModelUnitResources FullModel(const std::string& name = "grid", int w = 3, int d = 2) {
    tools::ModelUnitResources res;
    std::string error;
    EXPECT_TRUE(tools::BuildStaticModel(Grid(w, d, name), tools::StaticModelOptions{}, &res, &error))
        << error;
    res.resources.emplace_back(tools::kModelCLODType, tools::EncodeModelCLOD(SmallCLOD()));
    res.resources.emplace_back(tools::kModelClothType, tools::EncodeModelCloth(SmallCloth()));
    return res;
}

// A banner of side x side vertices `spacing` level units apart, hanging in the xy plane from its
// top row (pinned): the model unit of its header, vertices, quads and cloth, whose spheres are
// the object's first `spheres` collision spheres. False with the cloth builder's message.
inline bool BannerUnit(int side, float spacing, const tools::ClothParams& params, int spheres,
                       tools::ModelUnitResources* out, std::string* error) {
    std::vector<tools::Vec3> positions;
    std::vector<bool> pinned;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            positions.push_back({spacing * static_cast<float>(x), -spacing * static_cast<float>(y), 0.0f});
            pinned.push_back(y == 0);
        }
    std::vector<std::vector<uint32_t>> quads;
    std::vector<tools::ModelPolygonRecord> polys;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto at = [side](int xx, int yy) { return static_cast<uint32_t>(yy * side + xx); };
            quads.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
            tools::ModelPolygonRecord p;
            p.flags = 0x4;
            for (size_t c = 0; c < 4; ++c) p.v[c] = static_cast<uint16_t>(quads.back()[c]);
            polys.push_back(p);
        }
    std::vector<int32_t> indices;
    for (int i = 0; i < spheres; ++i) indices.push_back(i);
    tools::ClothResourceDesc cloth;
    if (!tools::BuildCloth(positions, quads, pinned, params, indices, &cloth, error)) return false;
    tools::ModelHeaderRecord h;
    h.name = "banner";
    out->resources.clear();
    out->resources.emplace_back(tools::kModelHeaderType, tools::EncodeModelHeader(h));
    out->resources.emplace_back(tools::kModelVerticesType, tools::EncodeModelVertices(positions, {}));
    out->resources.emplace_back(tools::kModelPolygonsType, tools::EncodeModelPolygons(polys, 0));
    out->resources.emplace_back(tools::kModelClothType, tools::EncodeModelCloth(cloth));
    return true;
}

// A database of model units of its own, loaded through the I/O processor's resource server.
class ModelLoaderFixture : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_Modeldb.FlushAll(true, 0);
        g_Modeldb.SetMemoryLimit(ModelDataBase::kDefaultMemoryLimit);
        datatest::LoaderFixture::TearDown();
    }

    void WriteModels(const std::map<uint16_t, tools::ModelUnitResources>& units,
                     const std::string& name = "Props") {
        {
            sdk::HostMemoryScope host;  // the tool's copies are no console memory
            tools::DatabaseWriter db(HostBase(name), kDb);
            for (const auto& [unit, res] : units)
                for (const auto& [type, bytes] : res.resources)
                    db.AddResource(eDataTypeModel, unit, type, bytes);
            ASSERT_TRUE(db.Write());
        }
        ASSERT_EQ(AddAndLoad(name), 0);
    }

    // A visible object of a loaded model unit that has cloth; null, with a failure, when the unit
    // did not load or has no cloth.
    template <class O = Object>
    std::unique_ptr<O> ClothObjectOf(uint16_t unit) {
        Model* m = Load(unit);
        EXPECT_TRUE(m && m->IsValid());
        if (!m || !m->IsValid()) {
            if (m) m->Release();
            return nullptr;
        }
        m->Release();
        auto o = std::make_unique<O>();
        o->SetModelID(Id(unit));
        o->SetFlags(1u);
        if (Model* held = o->GetModel()) held->Release();
        EXPECT_TRUE(o->HasCloth());
        return o->HasCloth() ? std::move(o) : nullptr;
    }

    // The model once its load has ended (valid or invalid), with the caller's reference.
    Model* Load(uint16_t unit) {
        Model* m = g_Modeldb.GetModelFromId(Id(unit));
        if (!m) return nullptr;
        EXPECT_TRUE(datatest::SpinUntil([m] { return !m->IsPending(); }));
        return m;
    }
};

// Takes the requests of one unit and runs their handlers when and in the order the test says, on
// the calling thread; an absent sub-resource gets an error stream.
class OrderedLoader : public RsrcLoader {
public:
    int OpenFile(const char*, int& handle, unsigned int) override {
        handle = 1;
        return 0;
    }
    bool CloseFile(int) override { return true; }
    int LoadResources(DataUnit* unit, const RsrcRequest* requests, int count) override {
        m_pUnit = unit;
        m_Requests.assign(requests, requests + count);
        return 0;
    }

    // Runs the handlers in `order` (indices into the requests as made).
    void Deliver(const std::vector<int>& order, const tools::ModelUnitResources& res) {
        for (int i : order) {
            const RsrcRequest& q = m_Requests[static_cast<size_t>(i)];
            const std::vector<uint8_t>* bytes = res.Find(static_cast<uint16_t>(q.m_dwResourceType));
            if (bytes) {
                std::vector<uint8_t> copy = *bytes;
                DataResource r(eDataResourceRead, static_cast<int>(q.m_dwResourceType), copy.data(),
                               static_cast<unsigned int>(copy.size()), false);
                (m_pUnit->*q.m_pHandler)(r);
            } else {
                DataResource r(static_cast<ERROR_CODE>(-5));
                (m_pUnit->*q.m_pHandler)(r);
            }
        }
    }
    const std::vector<RsrcRequest>& Requests() const { return m_Requests; }

private:
    DataUnit* m_pUnit = nullptr;
    std::vector<RsrcRequest> m_Requests;
};

// Installs an OrderedLoader for the life of a scope.
class OrderedLoaderScope {
public:
    OrderedLoaderScope() : m_pPrevious(prsrcloader) { prsrcloader = &loader; }
    ~OrderedLoaderScope() { prsrcloader = m_pPrevious; }
    OrderedLoader loader;

private:
    RsrcLoader* m_pPrevious;
};

}  // namespace modeltest
