#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Shared/DataResource.h"
#include "support/CardTestSupport.h"

namespace {

using MemCardFileTest = testsupport::CardTest;

TEST_F(MemCardFileTest, CompressedSaveStreamOverTheCard) {
    std::vector<int> values(6000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i * 2654435761u);
    {
        RsrcMemoryCardFile c("D/game.qsg");
        ASSERT_EQ(c.Create(), 0);
        DataResource s(eDataResourceRead);
        s.SetMode(eDataResourceWrite);
        s.SetRsrcFile(&c);
        ASSERT_EQ(s.CreateResource(0, 0), 0);
        ASSERT_EQ(s.Write("header"), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.CreateResource(0x401, 0), 0);
        for (int v : values) ASSERT_EQ(s.Write(v), 0);
        ASSERT_EQ(s.CloseResource(), 0);
        ASSERT_EQ(s.Close(), 0);
    }
    RsrcMemoryCardFile c("D/game.qsg");
    ASSERT_EQ(c.Open(), 0);
    DataResource s(eDataResourceRead);
    s.SetMode(eDataResourceRead);
    s.SetRsrcFile(&c);
    EXPECT_EQ(s.LoadResource(77), -4);
    ASSERT_EQ(s.LoadResource(0), 0);
    char header[16];
    ASSERT_EQ(s.Read(header, sizeof(header)), 0);
    EXPECT_STREQ(header, "header");
    ASSERT_EQ(s.LoadResource(0x401), 0);
    for (int v : values) {
        int x = 0;
        ASSERT_EQ(s.Read(&x), 0);
        ASSERT_EQ(x, v);
    }
    EXPECT_EQ(s.Close(), 0);
}

}  // namespace
