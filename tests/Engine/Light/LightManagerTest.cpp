#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Light/LightManager.h"
#include "Engine/Math/Frame.h"
#include "Shared/DataResource.h"

namespace {
namespace lightmanagertest_cpp {

constexpr float E = 2048.0f;

Frame At(float x, float y, float z) {
    Frame f;
    f.SetPosition(VECTOR3D(x, y, z));
    return f;
}

int Listed(const Layer* l, const LightSource* light) {
    int n = 0;
    for (int i = 0; i < l->NumVisibleLights(); ++i) n += l->VisibleLight(i) == light;
    return n;
}

// Three flat 4 x 4 layers in a row along x (elements 0-4, 4-8, 8-12), each seeing all three.
class Lights : public ::testing::Test {
protected:
    void SetUp() override {
        g_Land.Reset();
        g_Land.SetSize(64, 64);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(g_Land.AddLayer(4, 4, VECTOR3D(4.0f * E * static_cast<float>(i), 0, 0)), 0);
            Layer* l = g_Land.GetLayer(i);
            for (int k = 0; k < 3; ++k) l->GetVisibilitySet().Add(static_cast<uint16_t>(k));
            l->UpdateBoundingBox();
        }
    }
    void TearDown() override {
        g_Lights.Reset();
        g_Land.Reset();
        Layer::FreeLinkNodeHeap();
    }
    Layer* L(int i) { return g_Land.GetLayer(i); }
};

TEST_F(Lights, ManagerNumbersFindsAndDeletesInOrder) {
    const int first = g_Lights.GetNextId() + 1;
    LightSource* a = g_Lights.CreatePointLight(At(1, 2, 3));
    LightSource* b = g_Lights.CreateDynamicPointLight(At(0, 0, 0));
    LightSource* c = g_Lights.CreateSpotLight(At(0, 0, 0), 1000, 100, 400);
    LightSource* d = g_Lights.CreateDynamicSpotLight(At(0, 0, 0), 1000, 100, 400);
    g_Lights.AddLight(nullptr);
    ASSERT_EQ(g_Lights.Size(), 4);
    EXPECT_EQ(a->GetId(), first);
    EXPECT_EQ(d->GetId(), first + 3);
    EXPECT_EQ(a->GetType(), eLightPoint);
    EXPECT_FLOAT_EQ(static_cast<PointLightSource*>(a)->GetRadius(), 2048.0f);
    EXPECT_EQ(a->GetPosition(), VECTOR3D(1, 2, 3));
    EXPECT_EQ(b->GetType(), eLightDynamicPoint);
    EXPECT_TRUE(b->IsDynamic());
    EXPECT_FALSE(c->IsDynamic());
    EXPECT_EQ(d->GetType(), eLightDynamicSpot);
    EXPECT_TRUE(d->IsDynamic());
    EXPECT_TRUE(a->ShouldSave());
    EXPECT_EQ(g_Lights.GetLightFromId(first + 2), c);
    EXPECT_EQ(g_Lights.GetLightByObjectId(first + 1), b);
    EXPECT_EQ(g_Lights.GetLightFromId(-1), nullptr);
    EXPECT_EQ(g_Lights.GetIdFromLight(b), first + 1);

    PointLightSource stranger;
    EXPECT_EQ(g_Lights.DeleteLight(&stranger), 0);
    EXPECT_EQ(g_Lights.DeleteLight(b), 1);
    ASSERT_EQ(g_Lights.Size(), 3);
    EXPECT_EQ(g_Lights[0], a);
    EXPECT_EQ(g_Lights[1], c);
    EXPECT_EQ(g_Lights[2], d);

    a->Moved(true);
    c->Moved(true);
    g_Lights.ClearMoves();
    for (int i = 0; i < g_Lights.Size(); ++i) EXPECT_FALSE(g_Lights[i]->HasMoved());
}

TEST_F(Lights, RegistrationTouchingEdgesTwiceAndSwapLast) {
    // Centre at x = 2 elements, radius 2 elements: x1 = 4 touches layer 1's first column, x0 = 0.
    LightSource* p = g_Lights.CreatePointLight(At(2 * E, 0, 2 * E));
    static_cast<PointLightSource*>(p)->SetRadius(2 * E);
    p->SetLayer(0);
    L(0)->RecalculateLighting(false);
    p->AddToLayers();
    EXPECT_TRUE(p->IsAssociated());
    EXPECT_EQ(Listed(L(0), p), 1);
    EXPECT_EQ(Listed(L(1), p), 1);
    EXPECT_EQ(Listed(L(2), p), 0);
    EXPECT_TRUE(L(0)->GetFlags() & Layer::kRelight);

    p->AddToLayers();
    EXPECT_EQ(Listed(L(0), p), 2);
    p->RemoveFromLayers();
    EXPECT_FALSE(p->IsAssociated());
    EXPECT_EQ(Listed(L(0), p), 1);

    // Removing the first of three moves the last into its place.
    LightSource* q = g_Lights.CreatePointLight(At(E, 0, E));
    LightSource* r = g_Lights.CreatePointLight(At(E, 0, E));
    for (LightSource* l : {q, r}) {
        l->SetLayer(0);
        l->AddToLayers();
    }
    ASSERT_EQ(L(0)->VisibleLight(0), p);
    p->RemoveFromLayers();
    EXPECT_EQ(L(0)->VisibleLight(0), r);
    EXPECT_EQ(L(0)->VisibleLight(1), q);

    // A light without a valid layer registers nowhere.
    LightSource* none = g_Lights.CreatePointLight(At(E, 0, E));
    none->SetLayer(7);
    none->AddToLayers();
    EXPECT_FALSE(none->IsAssociated());
}

TEST_F(Lights, DynamicPointLightFollowsItsLastRegistration) {
    auto* d = static_cast<DynamicPointLightSource*>(g_Lights.CreateDynamicPointLight(At(2 * E, 10, 2 * E)));
    d->SetRadius(E);
    d->MarkChanged();
    ASSERT_EQ(d->GetLayer(), 0);
    EXPECT_EQ(Listed(L(0), d), 1);
    EXPECT_EQ(d->GetLastPosition(), VECTOR3D(2 * E, 10, 2 * E));

    d->SetPosition(At(10 * E, 10, 2 * E));
    EXPECT_TRUE(d->HasMoved());
    d->MarkChanged();
    EXPECT_EQ(d->GetLayer(), 2);
    EXPECT_EQ(Listed(L(0), d), 0);
    EXPECT_EQ(Listed(L(2), d), 1);

    // Moved but not re-registered, then deleted: it leaves the layer it is registered in.
    d->SetPosition(At(2 * E, 10, 2 * E));
    EXPECT_EQ(g_Lights.DeleteLight(d), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(L(i)->NumVisibleLights(), 0) << "layer " << i;

    // From no layer to no layer: neither removed nor added.
    auto* out =
        static_cast<DynamicPointLightSource*>(g_Lights.CreateDynamicPointLight(At(40 * E, 0, 40 * E)));
    out->MarkChanged();
    EXPECT_EQ(out->GetLayer(), -1);
    EXPECT_FALSE(out->IsAssociated());
    EXPECT_EQ(out->GetLastPosition(), VECTOR3D(40 * E, 0, 40 * E));
}

TEST_F(Lights, SpotConeGeometry) {
    // Third axis +z: the light shines along -z.
    auto* s = static_cast<SpotLightSource*>(g_Lights.CreateSpotLight(At(E, 100, E), 1000, 100, 300));
    EXPECT_EQ(s->GetDirection(), VECTOR3D(0, 0, -1));
    EXPECT_FLOAT_EQ(s->Get1_R(), 5.0f);
    EXPECT_FLOAT_EQ(s->GetLs(), 500.0f);
    EXPECT_FLOAT_EQ(s->Get1_Lp(), 1.0f / 1500.0f);
    EXPECT_EQ(s->GetPosition(), VECTOR3D(E, 100, E + 500));  // apex Ls behind the start disc
    EXPECT_TRUE(s->HasMoved());
    EXPECT_EQ(s->GetLayer(), 0);
    // The sphere passes through the apex and the rim of the end disc.
    const BoundingSphere b = s->GetBoundingSphere();
    EXPECT_NEAR((b.center - s->GetPosition()).Mag(), b.radius, 1e-2f);
    const VECTOR3D rim = s->GetPosition() + VECTOR3D(300, 0, -1500);
    EXPECT_NEAR((b.center - rim).Mag(), b.radius, 1e-2f);

    // An end radius at or below the start radius would divide by zero: it is kept 0.1 above.
    auto* flat = static_cast<SpotLightSource*>(g_Lights.CreateSpotLight(At(0, 0, 0), 1000, 200, 200));
    EXPECT_FLOAT_EQ(flat->GetEndRadius(), 200.1f);
    EXPECT_TRUE(std::isfinite(flat->Get1_R()));
    EXPECT_TRUE(std::isfinite(flat->GetBoundingSphere().radius));

    auto* d =
        static_cast<DynamicSpotLightSource*>(g_Lights.CreateDynamicSpotLight(At(E, 100, E), 1000, 100, 300));
    const VECTOR3D startDisc = d->GetPosition() + d->GetDirection() * d->GetLs();
    d->ResetEndRadius(50);
    EXPECT_FLOAT_EQ(d->GetEndRadius(), 100.1f);
    EXPECT_NEAR(d->Get1_R(), 1000.0f / 0.1f, 1.0f);
    // The cone is now so long that its apex lies beyond the landscape: it is in no layer.
    EXPECT_EQ(d->GetLayer(), -1);
    d->ResetEndRadius(300);
    EXPECT_EQ(d->GetLayer(), 0);
    EXPECT_EQ(Listed(L(0), d), 1);
    EXPECT_NEAR((d->GetPosition() + d->GetDirection() * d->GetLs() - startDisc).Mag(), 0.0f, 0.5f);
    d->ResetLength(2000);
    EXPECT_FLOAT_EQ(d->Get1_R(), 10.0f);
    EXPECT_FLOAT_EQ(d->GetLs(), 1000.0f);
    EXPECT_NEAR((d->GetPosition() + d->GetDirection() * d->GetLs() - startDisc).Mag(), 0.0f, 0.5f);
    EXPECT_EQ(Listed(L(0), d), 1);
    d->SetPosition(At(10 * E, 100, E));
    EXPECT_EQ(Listed(L(0), d), 0);
    EXPECT_EQ(Listed(L(2), d), 1);
}

TEST_F(Lights, SaveAndRestoreKeepEveryField) {
    auto* p = static_cast<PointLightSource*>(g_Lights.CreatePointLight(At(E, 5, E)));
    p->SetRadius(777);
    p->SetColor(0.25f, -0.5f, 2.0f);
    p->SetLayer(0);
    auto* d = static_cast<DynamicPointLightSource*>(g_Lights.CreateDynamicPointLight(At(6 * E, 5, E)));
    d->CastShadow(true);
    auto* s = static_cast<SpotLightSource*>(g_Lights.CreateSpotLight(At(E, 100, E), 1000, 100, 300));
    auto* skipped = g_Lights.CreateDynamicSpotLight(At(E, 100, E), 500, 10, 30);
    skipped->SetShouldSave(false);
    const int nextId = g_Lights.GetNextId();

    DataResource out(eDataResourceWrite, 0, 4096, false);
    ASSERT_EQ(g_Lights.SaveLights(&out), 1);
    struct Copy {
        int id, type;
        uint32_t flags;
        VECTOR3D pos;
        float colour[3];
    };
    std::vector<Copy> before;
    for (LightSource* l :
         {static_cast<LightSource*>(p), static_cast<LightSource*>(d), static_cast<LightSource*>(s)})
        before.push_back({l->GetId(),
                          l->GetType(),
                          l->GetFlags() & ~LightSource::kAssociated,
                          l->GetPosition(),
                          {l->GetColor()[0], l->GetColor()[1], l->GetColor()[2]}});
    const float oneLp = s->Get1_Lp(), oneR = s->Get1_R(), ls = s->GetLs();
    g_Lights.Reset();

    ASSERT_EQ(g_Lights.RestoreSavedLights(&out), 1);
    EXPECT_EQ(g_Lights.GetNextId(), nextId);
    ASSERT_EQ(g_Lights.Size(), 3);
    for (int i = 0; i < 3; ++i) {
        const LightSource* l = g_Lights[i];
        EXPECT_EQ(l->GetId(), before[i].id);
        EXPECT_EQ(l->GetType(), before[i].type);
        EXPECT_EQ(l->GetFlags() & ~LightSource::kAssociated, before[i].flags);
        EXPECT_EQ(l->GetPosition(), before[i].pos);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(l->GetColor()[c], before[i].colour[c]);
    }
    EXPECT_FLOAT_EQ(static_cast<PointLightSource*>(g_Lights[0])->GetRadius(), 777);
    EXPECT_EQ(Listed(L(0), g_Lights[0]), 1);  // registered again with its saved layer
    auto* d2 = static_cast<DynamicPointLightSource*>(g_Lights[1]);
    EXPECT_EQ(d2->GetLastPosition(), d2->GetPosition());
    EXPECT_FLOAT_EQ(d2->GetLastRadius(), d2->GetRadius());
    EXPECT_TRUE(d2->IsCastingShadow());
    auto* s2 = static_cast<SpotLightSource*>(g_Lights[2]);
    EXPECT_EQ(s2->Get1_Lp(), oneLp);
    EXPECT_EQ(s2->Get1_R(), oneR);
    EXPECT_EQ(s2->GetLs(), ls);
    EXPECT_EQ(s2->GetDirection(), VECTOR3D(0, 0, -1));
}

TEST_F(Lights, SavedBlocksEdgeCases) {
    g_Lights.CreatePointLight(At(0, 0, 0))->SetShouldSave(false);
    DataResource none(eDataResourceWrite, 0, 64, false);
    g_Lights.SaveLights(&none);
    int id = -1, count = -1;
    none.Read(&id);
    none.Read(&count);
    EXPECT_EQ(id, g_Lights.GetNextId());
    EXPECT_EQ(count, 0);

    // A record of an unknown type ends the restore there: earlier lights stay, no empty slot.
    g_Lights.Reset();
    DataResource bad(eDataResourceWrite, 0, 1024, false);
    bad.Write(9);
    bad.Write(2);
    PointLightSource good(At(1, 2, 3));
    good.SetId(4);
    good.Save(&bad);
    bad.Write(77);
    ErrorSink::Clear();
    ASSERT_EQ(g_Lights.RestoreSavedLights(&bad), 1);
    ASSERT_EQ(g_Lights.Size(), 1);
    EXPECT_EQ(g_Lights[0]->GetId(), 4);
    EXPECT_EQ(g_Lights.GetNextId(), 9);
    EXPECT_EQ(ErrorSink::Count(), 1u);
}

}  // namespace lightmanagertest_cpp
}  // namespace
