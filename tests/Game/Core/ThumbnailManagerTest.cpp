// The saved game's thumbnail: a 64 x 64 picture of 16 bits without alpha made from a 128 x 128
// capture of the screen, one alive at a time, and no capture or copy kept past its use.
#include "Game/Core/ThumbnailManager.h"

#include <gtest/gtest.h>

#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

namespace {
namespace thumbnailmanagertest_cpp {

// A screen whose captures the test makes, holding a reference of its own to each so that it can
// count what the manager gives back.
class CapturedDisplay : public Display {
public:
    Texture* GetSurfaceAsTexture(int width, int height) override {
        asked = width * 1000 + height;
        if (bits == 0) return nullptr;
        Texture* t = g_Texturedb.CreateUniqueTexture(
            static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned>(bits),
            Texture::kFormat555 | Texture::kKeepSize, nullptr);
        if (t) {
            t->AddReference();
            made.push_back(t);
        }
        return t;
    }
    ~CapturedDisplay() override {
        for (Texture* t : made) static_cast<DataUnit*>(t)->Release(3);
    }
    using Display::GetSurfaceAsTexture;
    int bits = 16;
    int asked = 0;
    std::vector<Texture*> made;
};

class ThumbnailManagerTest : public testing::Test {
protected:
    void SetUp() override { g_pDisplay = &display; }
    void TearDown() override {
        manager.FreeTextures();
        g_pDisplay = nullptr;
    }
    CapturedDisplay display;
    ThumbnailManager manager;
};

TEST_F(ThumbnailManagerTest, ACaptureOfEitherDepthGivesASmallThumbnailAndIsGivenBack) {
    for (int bits : {16, 32}) {
        display.bits = bits;
        Texture* thumbnail = manager.CaptureThumbnail();
        ASSERT_NE(thumbnail, nullptr) << bits;
        EXPECT_EQ(display.asked, 128 * 1000 + 128);
        EXPECT_EQ(thumbnail, manager.GetThumbnail());
        EXPECT_EQ(thumbnail->Width(), 64);
        EXPECT_EQ(thumbnail->Height(), 64);
        EXPECT_EQ(thumbnail->BitsPerPixel(), 16);
        // The 16-bit picture's 5-5-5 flag stays; a 32-bit capture's copy is made without it.
        EXPECT_EQ(thumbnail->GetFlags() & Texture::kFormat555, bits == 16 ? Texture::kFormat555 : 0u) << bits;
        ASSERT_FALSE(display.made.empty());
        EXPECT_EQ(display.made.back()->GetReferenceCount(), 1) << "only the screen's own reference is left";
    }
}

TEST_F(ThumbnailManagerTest, TwoCapturesLeaveOneThumbnailAndLeavingTheGameDropsIt) {
    Texture* first = manager.CaptureThumbnail();
    ASSERT_NE(first, nullptr);
    first->AddReference();
    Texture* second = manager.CaptureThumbnail();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 1) << "the first thumbnail was released";
    static_cast<DataUnit*>(first)->Release(3);
    manager.FreeTextures();
    EXPECT_EQ(manager.GetThumbnail(), nullptr);
    manager.FreeTextures();  // nothing left to drop

    // A screen that cannot be captured gives no thumbnail, and the last one is gone.
    ASSERT_NE(manager.CaptureThumbnail(), nullptr);
    display.bits = 0;
    EXPECT_EQ(manager.CaptureThumbnail(), nullptr);
    EXPECT_EQ(manager.GetThumbnail(), nullptr);
    g_pDisplay = nullptr;
    EXPECT_EQ(manager.CaptureThumbnail(), nullptr);
}

}  // namespace thumbnailmanagertest_cpp
}  // namespace
