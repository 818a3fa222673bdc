#include <gtest/gtest.h>

#include <vector>

#include "Engine/Data/LightingCache.h"
#include "Shared/DataResource.h"

namespace {
namespace vertexlightingtest_cpp {

// Resource 82 as the lighting writer lays it out: three strings and 8 bytes of header, the level
// count, then per level a count and its 0xAARRGGBB colours.
void Header(DataResource& s) {
    s.Write("name");
    s.Write("second");
    s.Write(0);
    s.Write(0);
    s.Write("third");
}

struct Unit {
    VertexLighting* v;
    explicit Unit(DataUnitID id) : v(static_cast<VertexLighting*>(Create_DataUnit(eDataTypeLighting, id))) {}
    ~Unit() { Free_DataUnit(v); }
};

TEST(VertexLighting, ColoursConvertToHalfIntensityPerLevel) {
    DataResource s(eDataResourceWrite, 82, 256, false);
    Header(s);
    s.Write(3);
    s.Write(3);
    s.Write(0xFF808080u);
    s.Write(0xFE102030u);
    s.Write(0x80FFFFFFu);
    s.Write(0);  // an empty level
    s.Write(1);
    s.Write(0x00000000u);

    Unit u(0x00120001);
    ASSERT_NE(u.v, nullptr);
    EXPECT_TRUE(u.v->IsPending());
    EXPECT_EQ(u.v->GetMemoryUsage(), sizeof(VertexLighting));
    ASSERT_TRUE(u.v->Load_Lighting(s));
    EXPECT_TRUE(u.v->IsValid());
    ASSERT_EQ(u.v->NumLODs(), 3);
    const PackedColor* c = u.v->GetLightingData(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0].r, 64);
    EXPECT_EQ(c[0].g, 64);
    EXPECT_EQ(c[0].a, 128);  // 255 halves to 127, read as opaque
    EXPECT_EQ(c[1].r, 0x08);
    EXPECT_EQ(c[1].g, 0x10);
    EXPECT_EQ(c[1].b, 0x18);
    EXPECT_EQ(c[1].a, 128);  // 254 too
    EXPECT_EQ(c[2].a, 64);
    EXPECT_EQ(u.v->GetLightingData(1), nullptr);
    EXPECT_EQ(u.v->GetNumColors(1), 0);
    EXPECT_EQ(u.v->GetLightingData(-1), nullptr);
    EXPECT_EQ(u.v->GetLightingData(3), nullptr);
    EXPECT_EQ(u.v->GetNumColors(3), 0);
    EXPECT_EQ(u.v->GetMemoryUsage(), sizeof(VertexLighting) + 3 * sizeof(VertexLightingLOD) + 4 * 4);
}

TEST(VertexLighting, CountsThatOverrunTheDataAreRefused) {
    const struct {
        const char* name;
        int levels;
        int colours;  // the first level's claimed count
        int present;  // colours actually written
    } cases[] = {
        {"level count past the data", 1000000, 1, 1},
        {"colour count past the data", 1, 50, 3},
        {"negative colour count", 1, -1, 0},
        {"negative level count", -2, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataResource s(eDataResourceWrite, 82, 256, false);
        Header(s);
        s.Write(c.levels);
        s.Write(c.colours);
        for (int i = 0; i < c.present; ++i) s.Write(0xFF000000u);
        // Read back from exactly what was written, so that the stream ends where the data does.
        std::vector<uint8_t> bytes(s.Lock(), s.Lock() + s.BytesWritten());
        s.Unlock();
        DataResource r(eDataResourceRead, 82, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        Unit u(0x00120002);
        EXPECT_FALSE(u.v->Load_Lighting(r));
        EXPECT_TRUE(u.v->IsInvalid());
        EXPECT_EQ(u.v->GetLightingData(0), nullptr);
    }

    // A level count of 0 completes the load and keeps what the unit had.
    DataResource s(eDataResourceWrite, 82, 256, false);
    Header(s);
    s.Write(0);
    Unit u(0x00120003);
    u.v->AllocateLighting(5);
    EXPECT_TRUE(u.v->Load_Lighting(s));
    EXPECT_TRUE(u.v->IsValid());
    EXPECT_EQ(u.v->GetNumColors(0), 5);
}

TEST(VertexLighting, UniqueUnitsFromTheCache) {
    VertexLighting* v = g_Lighting.CreateUniqueLighting(7);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsUnique());
    EXPECT_TRUE(v->IsValid());
    EXPECT_EQ(v->NumLODs(), 1);
    EXPECT_EQ(v->GetNumColors(0), 7);
    EXPECT_EQ(v->GetType(), eDataTypeLighting);
    VertexLighting* again = g_Lighting.GetLighting(v->GetID());
    EXPECT_EQ(again, v);
    again->Release(0);
    v->AllocateLighting(2);
    EXPECT_EQ(v->GetNumColors(0), 2);
    v->Release(0);
}

}  // namespace vertexlightingtest_cpp
}  // namespace

// The lighting writer's resource, read back by the engine: colours per level survive the trip.
#include "tools/lib/LightingWriter.h"

namespace {
namespace vertexlightingtest_cpp {

TEST(VertexLighting, WriterResourceReadsBack) {
    tools::BakeGlobal global;
    global.direction = {0, 1, 0};
    global.colour = {0.5f, 0.5f, 0.5f};
    global.ambient = {0.25f, 0.25f, 0.25f};
    tools::BakeLight point;
    point.position = {0, 100, 0};
    point.radius = 1000;
    point.colour = {0.1f, 0, 0};
    const std::vector<tools::Vec3> positions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<tools::Vec3> normals = {{0, 1, 0}, {0, -1, 0}, {0, 0, 0}};
    const std::vector<uint32_t> c = tools::BakeVertexColours(global, {point}, positions, normals);
    ASSERT_EQ(c.size(), 3u);
    // Up: 0.25 + 0.5 + 0.1 x 1 x min(0.05 x 1000^2 / 100^2, 2) = 0.95 red, 0.75 green and blue.
    EXPECT_EQ(c[0], 0xFF000000u | (242u << 16) | (191u << 8) | 191u);
    EXPECT_EQ(c[1], 0xFF000000u | (63u << 16) | (63u << 8) | 63u);  // facing away: ambient only
    EXPECT_EQ(c[2], 0u);                                            // no normal: black

    const std::vector<uint8_t> bytes = tools::EncodeVertexLighting("crate", {c, {0x80FFFFFFu}});
    std::vector<uint8_t> copy = bytes;
    DataResource r(eDataResourceRead, 82, copy.data(), static_cast<unsigned int>(copy.size()), false);
    Unit u(0x00140001);
    ASSERT_TRUE(u.v->Load_Lighting(r));
    ASSERT_EQ(u.v->NumLODs(), 2);
    EXPECT_EQ(u.v->GetNumColors(0), 3);
    EXPECT_EQ(u.v->GetLightingData(0)[0].r, 121);
    EXPECT_EQ(u.v->GetLightingData(0)[0].a, 128);
    EXPECT_EQ(u.v->GetLightingData(1)[0].a, 64);
}

}  // namespace vertexlightingtest_cpp
}  // namespace
