#include <gtest/gtest.h>

#include "Engine/World/CallBack.h"

namespace {
namespace callbacktest_cpp {

struct Counting : CallBack {
    int renders = 0;
    CallBackManager* owner = nullptr;
    bool oneShot = false;
    void DoRenderCallBack() override {
        ++renders;
        if (oneShot) owner->AddCallBack(nullptr, eCallBackRender);
    }
};

// What an engine call site does.
void Fire(CallBackManager& m) {
    if (m.IsActive(eCallBackRender)) m.Get(eCallBackRender)->DoRenderCallBack();
}

TEST(CallBacks, ArrayLivesOnlyWhileASlotIsSet) {
    CallBackManager m;
    Counting a, b;
    EXPECT_FALSE(m.AnyActiveCallBacks());
    m.AddCallBack(&a, eCallBackLOD);
    EXPECT_TRUE(m.HasArray());
    EXPECT_TRUE(m.IsActive(eCallBackLOD));
    m.AddCallBack(nullptr, eCallBackLOD);
    EXPECT_FALSE(m.HasArray());
    EXPECT_FALSE(m.AnyActiveCallBacks());
    for (int id = 0; id < 7; ++id) EXPECT_FALSE(m.IsActive(id));

    m.AddCallBack(&a, eCallBackLighting);
    m.AddCallBack(&b, eCallBackRender);
    m.AddCallBack(nullptr, eCallBackLighting);
    EXPECT_TRUE(m.HasArray());
    EXPECT_TRUE(m.IsActive(eCallBackRender));
    EXPECT_FALSE(m.IsActive(eCallBackLighting));
    EXPECT_FALSE(m.IsActive(5));
    EXPECT_FALSE(m.IsActive(-1));
    m.AddCallBack(&a, eCallBackRender);  // replaces
    Fire(m);
    EXPECT_EQ(a.renders, 1);
    EXPECT_EQ(b.renders, 0);
    m.AddCallBack(nullptr, static_cast<CallBackIDs>(5));  // outside the array: ignored
    EXPECT_TRUE(m.IsActive(eCallBackRender));
}

TEST(CallBacks, AOneShotClearedInsideItsOwnCall) {
    CallBackManager m;
    Counting decal;
    decal.owner = &m;
    decal.oneShot = true;
    m.AddCallBack(&decal, eCallBackRender);
    Fire(m);
    EXPECT_EQ(decal.renders, 1);
    EXPECT_FALSE(m.HasArray());
    Fire(m);  // next frame
    EXPECT_EQ(decal.renders, 1);
}

}  // namespace callbacktest_cpp
}  // namespace
