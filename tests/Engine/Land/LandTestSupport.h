// Landscapes for the tests: resource 1 written by the level tool's landscape writer from a
// description, read back through a container in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Include/RsrcTestFile.h"
#include "tools/lib/LandscapeWriter.h"
#include "tools/lib/RsrcContainer.h"

namespace landtest {

using nlohmann::json;

// An element's side in world units.
constexpr float E = 2048.0f;

// The resource bytes of a description (PNG paths relative to dir).
// The bytes live in host memory: a full grid's resource is larger than the console heap can spare.
inline std::vector<uint8_t> Resource(const json& landscape, const std::filesystem::path& dir = ".") {
    sdk::HostMemoryScope host;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(tools::BuildLandscapeResource(landscape, dir, out, error)) << error;
    return out;
}

// Reads raw resource-1 bytes into the landscape; the landscape's read result.
int Load(Landscape& land, const std::vector<uint8_t>& resource, const char* name = "land.lvl");
inline int Load(Landscape& land, const json& landscape) { return Load(land, Resource(landscape)); }

// A flat floor of w x h elements at element (x, z), height y.
inline json Flat(int id, int x, int z, int w, int h, float y, const char* kind = "floor") {
    return json{{"id", id},  {"kind", kind},    {"origin", {x, z}},   {"size", {w, h}},
                {"base", 0}, {"flatHeight", y}, {"texture", 100 + id}};
}

// Little-endian builder for hand-made resources.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& U16(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
};

// An object whose world bounds are a box of the given half extents around its position.
class BoxObject : public Object {
public:
    VECTOR3D half;
    const BoundingSphere& GetWorldSpaceBSphere() override {
        sphere = BoundingSphere(GetPosition(), half.Mag());
        return sphere;
    }
    const BoundingBox& GetWorldSpaceBoundingBox() override {
        box = BoundingBox(GetPosition() - half, VECTOR3D(2 * half.x, 0, 0), VECTOR3D(0, 2 * half.y, 0),
                          VECTOR3D(0, 0, 2 * half.z));
        return box;
    }
    BoundingSphere sphere;
    BoundingBox box;
};

// Empties the global landscape and the link nodes after each test.
class LandTest : public ::testing::Test {
protected:
    void SetUp() override {
        land.Reset();
        land.SetSize(64, 64);
    }
    void TearDown() override {
        land.Reset();
        Layer::FreeLinkNodeHeap();
    }
    Landscape land;
};

}  // namespace landtest
