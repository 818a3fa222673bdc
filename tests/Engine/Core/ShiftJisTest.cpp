#include "Engine/Core/ShiftJis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
namespace shiftjistest_cpp {

TEST(ShiftJis, EveryPrintableCharacterRoundTrips) {
    for (int c = 32; c <= 126; ++c) {
        const unsigned short code = Ascii2Sjis(static_cast<unsigned char>(c));
        ASSERT_NE(code, 0) << c;
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        EXPECT_EQ(Sjis2Ascii(bytes), c) << std::hex << code;
    }
}

TEST(ShiftJis, KnownCodes) {
    struct Case {
        unsigned char c;
        unsigned short sjis;
    };
    const Case cases[] = {
        {' ', 0x8140}, {'/', 0x815E}, {'0', 0x824F}, {'9', 0x8258}, {':', 0x8146},
        {'@', 0x8197}, {'A', 0x8260}, {'Z', 0x8279}, {'[', 0x816D}, {'`', 0x8165},
        {'a', 0x8281}, {'z', 0x829A}, {'{', 0x816F}, {'~', 0x8150},
    };
    for (const Case& k : cases) EXPECT_EQ(Ascii2Sjis(k.c), k.sjis) << k.c;
}

TEST(ShiftJis, BadAsciiCodesReportAndGiveZero) {
    for (unsigned char c : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Ascii2Sjis(c), 0);
        char expected[40];
        std::snprintf(expected, sizeof expected, "bad ASCII code 0x%x\n", c);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    }
}

TEST(ShiftJis, StringToSjisWritesLeadByteFirst) {
    char out[16];
    std::memset(out, 0x55, sizeof out);
    AsciiString2Sjis("A1", out);
    const unsigned char expected[] = {0x82, 0x60, 0x82, 0x50, 0x00};
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);

    std::memset(out, 0x55, sizeof out);
    AsciiString2Sjis("", out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x55);

    std::memset(out, 0x55, sizeof out);
    AsciiString2Sjis(nullptr, out);
    EXPECT_EQ(out[0], 0x55);

    // A character without a full-width form becomes two zero bytes.
    testing::internal::CaptureStdout();
    AsciiString2Sjis(
        "\x7F"
        "B",
        out);
    testing::internal::GetCapturedStdout();
    const unsigned char bad[] = {0x00, 0x00, 0x82, 0x61, 0x00};
    EXPECT_EQ(std::memcmp(out, bad, sizeof bad), 0);
}

TEST(ShiftJis, SingleCharactersWithoutAsciiForm) {
    struct Case {
        unsigned char lead, second, ascii;
    };
    const Case cases[] = {
        {0x82, 0x59, 0},   {0x82, 0x4E, 0},    {0x82, 0x7A, 0}, {0x82, 0x80, 0}, {0x82, 0x9B, 0},
        {0x81, 0x40, ' '}, {0x81, 0x8F, '\\'}, {0x81, 0x41, 0}, {0x83, 0x60, 0}, {0x88, 0x9F, 0},
    };
    for (const Case& k : cases) {
        const char bytes[2] = {static_cast<char>(k.lead), static_cast<char>(k.second)};
        EXPECT_EQ(Sjis2Ascii(bytes), k.ascii) << std::hex << int(k.lead) << " " << int(k.second);
    }
}

TEST(ShiftJis, StringRoundTripAndKanji) {
    char sjis[64];
    char back[64];
    AsciiString2Sjis("Save 1", sjis);
    EXPECT_EQ(std::strlen(sjis), 12u);
    Sjis2AsciiString(sjis, back);
    EXPECT_STREQ(back, "Save 1");

    // One kanji anywhere replaces the whole result.
    std::string withKanji = std::string(sjis) + "\x88\x9f";
    Sjis2AsciiString(withKanji.c_str(), back);
    EXPECT_STREQ(back, ".Kanji.");
    withKanji = std::string("\x88\x9f") + sjis;
    Sjis2AsciiString(withKanji.c_str(), back);
    EXPECT_STREQ(back, ".Kanji.");

    // An odd trailing byte is ignored.
    const std::string odd = std::string(sjis) + "\x82";
    Sjis2AsciiString(odd.c_str(), back);
    EXPECT_STREQ(back, "Save 1");

    Sjis2AsciiString("", back);
    EXPECT_STREQ(back, "");
    std::strcpy(back, "keep");
    Sjis2AsciiString(nullptr, back);
    EXPECT_STREQ(back, "keep");
}

TEST(ShiftJis, ByteClassesAndSwap) {
    struct Case {
        unsigned char b;
        int sjis;
        bool ascii;
    };
    const Case cases[] = {
        {0x00, 0, true},  {0x7F, 0, true},   {0x80, 0, false},  {0x81, 1, false},
        {0x9F, 1, false}, {0xA0, -1, false}, {0xDF, -1, false}, {0xE0, 1, false},
        {0xEF, 1, false}, {0xF0, -1, false}, {0xFF, -1, false},
    };
    for (Case k : cases) {
        EXPECT_EQ(IsSjis(&k.b), k.sjis) << int(k.b);
        char c = static_cast<char>(k.b);
        EXPECT_EQ(IsAscii(&c), k.ascii) << int(k.b);
    }
    EXPECT_EQ(SwapShort(0x8260), 0x6082);
    EXPECT_EQ(SwapShort(0x00FF), 0xFF00);
}

}  // namespace shiftjistest_cpp
}  // namespace
