#include <gtest/gtest.h>

#include "ConsoleSdk/Scf/Scf.h"

namespace {
namespace scftest_cpp {

TEST(Scf, LanguageNamesAndLocalTimeCarry) {
    EXPECT_EQ(sdk::scf::LanguageFromName("french"), SCE_FRENCH_LANGUAGE);
    EXPECT_EQ(sdk::scf::LanguageFromName("PORTUGUESE"), SCE_PORTUGUESE_LANGUAGE);
    EXPECT_EQ(sdk::scf::LanguageFromName("5"), SCE_ITALIAN_LANGUAGE);
    EXPECT_EQ(sdk::scf::LanguageFromName("nope"), -1);
    sdk::scf::SetLanguage(SCE_SPANISH_LANGUAGE);
    EXPECT_EQ(sceScfGetLanguage(), SCE_SPANISH_LANGUAGE);

    // 2003-12-31 23:30 plus one hour is 2004-01-01 00:30 (BCD fields).
    sdk::scf::SetTimeZoneMinutes(60);
    sceCdCLOCK c{0, 0x15, 0x30, 0x23, 0, 0x31, 0x12, 0x03};
    sceScfGetLocalTimefromRTC(&c);
    EXPECT_EQ(c.year, 0x04);
    EXPECT_EQ(c.month, 0x01);
    EXPECT_EQ(c.day, 0x01);
    EXPECT_EQ(c.hour, 0x00);
    EXPECT_EQ(c.minute, 0x30);
    EXPECT_EQ(c.second, 0x15);
    // Back across a leap day.
    sdk::scf::SetTimeZoneMinutes(-120);
    sceCdCLOCK d{0, 0, 0x00, 0x01, 0, 0x01, 0x03, 0x04};
    sceScfGetLocalTimefromRTC(&d);
    EXPECT_EQ(d.month, 0x02);
    EXPECT_EQ(d.day, 0x29);
    EXPECT_EQ(d.hour, 0x23);
}

}  // namespace scftest_cpp
}  // namespace
