#include "Engine/Data/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {
namespace crc32test_cpp {

uint32_t Checksum(const unsigned char* p, unsigned int n) {
    CRC32 crc;
    crc.Start();
    crc.AddArray(p, n);
    crc.Finish();
    return crc.Value();
}

TEST(CRC32, CheckValueOfDigits) {
    CRC32 crc;
    crc.Start();
    crc.AddString("123456789");
    crc.Finish();
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
}

TEST(CRC32, AgreesWithZlibAtEveryLengthAndSplit) {
    std::vector<unsigned char> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    for (unsigned int n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 300u}) {
        EXPECT_EQ(Checksum(data.data(), n), crc32(0, data.data(), n)) << n;
        // Any split of the additions gives the same checksum.
        for (unsigned int split : {0u, n < 1 ? n : 1u, n / 2, n}) {
            CRC32 crc;
            crc.Start();
            crc.AddArray(data.data(), split);
            crc.AddArray(data.data() + split, n - split);
            crc.Finish();
            EXPECT_EQ(crc.Value(), Checksum(data.data(), n)) << n << " split " << split;
        }
    }
}

TEST(CRC32, WordAdditionsGoLowByteFirst) {
    const unsigned char intBytes[] = {0x78, 0x56, 0x34, 0x12};
    const unsigned char shortBytes[] = {0xCD, 0xAB};
    CRC32 a, b;
    a.Start();
    a.Add(0x12345678u);
    a.Add(static_cast<unsigned short>(0xABCD));
    b.Start();
    b.AddArray(intBytes, 4);
    b.AddArray(shortBytes, 2);
    EXPECT_EQ(a.Value(), b.Value());
}

TEST(CRC32, SeventeenBytesEqualSingleAdditionsAndEmptyAddsChangeNothing) {
    unsigned char bytes[17];
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>(0xF0 - i * 7);
    CRC32 a, b;
    a.Start();
    a.AddArray(bytes, 17);
    b.Start();
    for (unsigned char c : bytes) b.Add(c);
    EXPECT_EQ(a.Value(), b.Value());

    const uint32_t before = a.Value();
    a.AddArray(bytes, 0);
    a.AddString("");
    EXPECT_EQ(a.Value(), before);
}

}  // namespace crc32test_cpp
}  // namespace
