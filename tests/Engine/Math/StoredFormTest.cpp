#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/DataResource.h"

namespace {
namespace storedformtest_cpp {

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

TEST(VectorStream, SaveLoadKeepsExactBits) {
    DataResource stream(eDataResourceWrite, 0, 64, false);
    const VECTOR3D v(FromBits(0x7FC01234u), -0.0f, 1e-40f);  // a NaN payload, a signed zero, a subnormal
    ASSERT_EQ(v.Save(&stream), 0);
    VECTOR3D back(1, 2, 3);
    ASSERT_EQ(back.Load(&stream), 0);
    EXPECT_EQ(Bits(back.x), 0x7FC01234u);
    EXPECT_EQ(Bits(back.y), Bits(-0.0f));
    EXPECT_EQ(Bits(back.z), Bits(1e-40f));
}

TEST(VectorStream, LittleEndianAndShortRead) {
    unsigned char bytes[12] = {};
    {
        DataResource out(eDataResourceWrite, 0, bytes, sizeof(bytes), false);
        ASSERT_EQ(VECTOR3D(1.0f, -2.0f, 0.5f).Save(&out), 0);
    }
    const unsigned char expect[12] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, expect, 12), 0);

    // Only 8 bytes: the stream reports it and z keeps its value.
    DataResource in(eDataResourceRead, 0, bytes, 8, false);
    VECTOR3D v(7, 7, 7);
    EXPECT_EQ(v.Load(&in), -9);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 7.0f);
}

// Records the container calls of the box's stored form.
struct FakeContainer {
    std::vector<unsigned char> data;
    size_t readPos = 0;
    int writes = 0, reads = 0;
    int failWrite = -1;  // the index of a write that fails
    int WriteData(const void* p, unsigned int size) {
        EXPECT_EQ(size, 4u);
        const int index = writes++;
        const unsigned char* b = static_cast<const unsigned char*>(p);
        data.insert(data.end(), b, b + size);
        return index == failWrite ? -2 : 0;
    }
    int ReadData(void* p, unsigned int* size) {
        EXPECT_EQ(*size, 4u);
        ++reads;
        const size_t n = std::min<size_t>(*size, data.size() - readPos);
        std::memcpy(p, data.data() + readPos, n);
        readPos += n;
        const bool shortRead = n < *size;
        *size = static_cast<unsigned int>(n);
        return shortRead ? -9 : 0;
    }
};

TEST(AlignedBoundingBoxStoredForm, MaximumFirst) {
    FakeContainer file;
    const AlignedBoundingBox box(VECTOR3D(1, 2, 3), VECTOR3D(4, 5, 6));
    ASSERT_EQ(box.Save(file), 0);
    ASSERT_EQ(file.data.size(), size_t(AlignedBoundingBox_FILESIZE));
    const float order[6] = {4, 5, 6, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= uint32_t(file.data[4 * i + k]) << (8 * k);
        EXPECT_EQ(FromBits(u), order[i]);
    }
    AlignedBoundingBox back;
    ASSERT_EQ(back.Load(file), 0);
    EXPECT_EQ(file.reads, 6);
    EXPECT_TRUE(back.Equals(box, 0.0f));
}

TEST(AlignedBoundingBoxStoredForm, ResultIsTheLastCall) {
    FakeContainer early;
    early.failWrite = 0;
    EXPECT_EQ(AlignedBoundingBox().Save(early), 0);  // the first write's failure is not looked at
    EXPECT_EQ(early.writes, 6);
    FakeContainer late;
    late.failWrite = 5;
    EXPECT_EQ(AlignedBoundingBox().Save(late), -2);

    FakeContainer shortFile;
    AlignedBoundingBox(VECTOR3D(1, 2, 3), VECTOR3D(4, 5, 6)).Save(shortFile);
    shortFile.data.resize(20);  // min.z missing
    AlignedBoundingBox back(VECTOR3D(0, 0, 9), VECTOR3D(0, 0, 0));
    EXPECT_EQ(back.Load(shortFile), -9);
    EXPECT_EQ(back.max, VECTOR3D(4, 5, 6));
    EXPECT_EQ(back.min, VECTOR3D(1, 2, 9));
}

}  // namespace storedformtest_cpp
}  // namespace
