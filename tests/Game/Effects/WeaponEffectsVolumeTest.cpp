// Fires, trails, ice and glows at volume: twenty simulated minutes of five fires at once on static
// and skinned hosts (a sixth refused), twenty swinging weapons with their trails, ice and glows,
// enemies coming and going, and a save and load of every fire and trail every two minutes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ConsoleSdk/Heap.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageEffectParams.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Effects/BurnFX.h"
#include "Game/Effects/WeaponGlow.h"
#include "Game/Weapons/IceEffect.h"
#include "Game/Weapons/TracerEffect.h"
#include "Shared/DataResource.h"
#include "support/QuadMeshModel.h"
#include "support/Volume.h"

namespace leveltest {
namespace {
namespace weaponeffectsvolumetest_cpp {

using gametest::F;

class Burnable : public DamageableQFLObject {
public:
    explicit Burnable(Object* o) : DamageableQFLObject(o) { SetHealth(1e9f); }
    int ReceiveMessage(Param_Message* m) override {
        if ((m->message->GetMsgValue() & 0xFFFFu) != 0x2062) return 0;
        GameMessage answer(0x2061, nullptr);
        return g_Message.Message(m_pEngineObject, m->from, &answer, sizeof answer, 2);
    }
    float ProcessDamage(DamageInfo& info) override { return info.m_fDamage; }
};

class Enemy : public DamageableQFLObject {
public:
    explicit Enemy(Object* o) : DamageableQFLObject(o) { SetHealth(100.0f); }
};

class SkinActor : public Actor {
public:
    SkinActor(Object* o, int n) : Actor(o), skin(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) skin[size_t(i)] = VECTOR3D(7.0f * i, 3.0f * (i % 11), 0.0f);
    }
    void GetMeshPointers(POLYGON** p, int* np, VECTOR3D** v, int* nv, POLYGONUV** uv, bool) override {
        *p = nullptr;
        *np = 0;
        *v = skin.data();
        *nv = static_cast<int>(skin.size());
        if (uv) *uv = nullptr;
    }
    void ReleaseMeshPointers() override {}
    std::vector<VECTOR3D> skin;
};

template <class T>
std::vector<unsigned char> Saved(T& object) {
    std::vector<unsigned char> bytes(1 << 16);
    DataResource out(eDataResourceWrite, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    object.Save(&out);
    bytes.resize(out.BytesWritten());
    return bytes;
}
template <class T>
void Restore(T& object, std::vector<unsigned char>& bytes) {
    DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(object.Load(&in), 0);
}

class WeaponEffectsVolumeTest : public LevelObjectTest {
protected:
    void TearDown() override {
        for (auto& [o, fire] : fires) {
            delete fire;
            o->SetQFLObject(NullQFLObject::Get());
        }
        for (auto* q : effects) {
            Object* o = q->GetEngineObject();
            delete q;
            o->SetQFLObject(NullQFLObject::Get());
            o->FreeModel(false, false);
        }
        for (Actor* a : actors) delete a;
        for (Object* h : skinned) h->SetActor(nullptr);
        g_Modeldb.FlushAll(false, 0);
        g_QFLGlobals.m_NPCList.Destroy();
        g_QFLGlobals.m_ClassCounter.iBurnFX = 0;
        LevelObjectTest::TearDown();
        for (Model* m : models) m->Release();
        for (Texture* t : textures) t->Release();
    }
    // Burned-out fires go, as the object manager frees them: their flames, model and record.
    void ReapBurnedOutFires() {
        for (size_t k = 0; k < fires.size();) {
            if (!fires[k].first->IsDestroyed()) {
                ++k;
                continue;
            }
            Object* o = fires[k].first;
            g_ObjectManager.RemoveFromDestroyQueue(o);
            delete fires[k].second;
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
            Drop(o);
            fires.erase(fires.begin() + static_cast<long>(k));
        }
    }
    template <class T>
    T* Own(Object* o) {
        auto* q = new T(o);
        o->SetQFLObject(q);
        effects.push_back(q);
        return q;
    }

    std::vector<std::pair<Object*, BurnFX*>> fires;
    std::vector<QFLObject*> effects;
    std::vector<Actor*> actors;
    std::vector<Object*> skinned;
    std::vector<Model*> models;
    std::vector<Texture*> textures;
};

TEST_F(WeaponEffectsVolumeTest, TwentyMinutesOfFiresTrailsIceAndGlows) {
    const int fireRow = Row(BurnFXDef::kClassId);
    const int hostRow = Row(StaticObjectDef::kClassId);
    const int material = Row(StandardMaterialDef::kClassId);
    const int tracerRow = Row(TracerEffectDef::kClassId);
    const int iceRow = Row(IceEffectDef::kClassId);
    const int glowRow = Row(WeaponGlowDef::kClassId);
    const int npcRow = Row(NPCDef::kClassId);
    Texture* wood = g_Texturedb.CreateUniqueTexture(8, 8, 32, 0, nullptr);
    textures.push_back(wood);
    wood->SetClassTemplate(material);
    SetParam(fireRow, BurnFXDef::BurnTexture, static_cast<int>(wood->GetID()));
    SetParam(tracerRow, TracerEffectDef::NumPolygons, 20);
    SetParam(iceRow, IceEffectDef::MaxParticles, 30);
    SetParam(iceRow, IceEffectDef::OffsetPercentage, F(0.0f));
    SetParam(glowRow, WeaponGlowDef::GlowEffect, glowRow);  // a glow object stands for the effect
    {
        TemplateParameters* block = g_Templatedb(iceRow)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count + 1));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        block->GetDataPointer()[IceEffectDef::Textures] = (1 << 16) | count;
        block->GetDataPointer()[count] = static_cast<int>(wood->GetID());
    }
    SetParam(npcRow, NPCDef::Type, 1);

    // Six hosts, every other one skinned.
    StaticModel* slab = quadmesh::QuadMeshModel({{VECTOR3D(-1500, 0, -1500), VECTOR3D(1500, 0, -1500),
                                                  VECTOR3D(1500, 0, 1500), VECTOR3D(-1500, 0, 1500)},
                                                 {VECTOR3D(-1500, 0, -1500), VECTOR3D(-1500, 2000, -1500),
                                                  VECTOR3D(1500, 2000, -1500), VECTOR3D(1500, 0, -1500)}},
                                                VECTOR3D(), true);
    slab->GetMaterials().AddTextureNoDuplicates(wood->GetID());
    models.push_back(slab);
    std::vector<Object*> hosts;
    for (int i = 0; i < 6; ++i) {
        Burnable* h = Put<Burnable>(hostRow, VECTOR3D(6000.0f * static_cast<float>(i), 0, 40000), slab);
        hosts.push_back(h->GetEngineObject());
        if (i % 2 == 1) {
            actors.push_back(new SkinActor(h->GetEngineObject(), 400));
            h->GetEngineObject()->SetActor(actors.back());
            skinned.push_back(h->GetEngineObject());
        }
    }
    const auto ignite = [&](Object* host, const VECTOR3D& hit) {
        Object* o = Place(nullptr, host->GetPosition(), fireRow, 10.0f);
        auto* fire = new BurnFX(o);
        o->SetQFLObject(fire);
        DamageEffectParams record;
        record.target.SetObject(host);
        record.vHitPoint = hit;
        record.fRadius = 50.0f;
        const int r = fire->Initialize(&record);
        record.ReleaseLinks();
        if (r == 0) {
            fires.push_back({o, fire});
        } else {
            delete fire;
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
            Drop(o);
        }
        return r;
    };

    // Twenty weapons, each with its trail, ice and glow; enemies that come and go.
    StaticModel* blade = quadmesh::QuadMeshModel(
        {{VECTOR3D(0, -20, 0), VECTOR3D(0, 20, 0), VECTOR3D(0, 20, 1000), VECTOR3D(0, -20, 1000)}},
        VECTOR3D(), true);
    StaticModel* strip =
        quadmesh::QuadMeshModel({{VECTOR3D(), VECTOR3D(10, 0, 0), VECTOR3D(10, 10, 0), VECTOR3D(0, 10, 0)}});
    models.push_back(blade);
    models.push_back(strip);
    const int weaponRow = Row(StaticObjectDef::kClassId);
    std::vector<Object*> weapons;
    std::vector<TracerEffect*> trails(20, nullptr);
    std::vector<IceEffect*> ice;
    std::vector<WeaponGlow*> glows;
    for (int i = 0; i < 20; ++i) {
        Object* w = Place(blade, VECTOR3D(3000.0f * static_cast<float>(i), 1000, 10000), weaponRow, 600.0f);
        w->SetRendered(true);
        weapons.push_back(w);
        ObjInitParams record;
        record.SetParent(w);
        record.SetSpawner(w);
        IceEffect* e = Own<IceEffect>(Place(nullptr, w->GetPosition(), iceRow, 10.0f));
        EXPECT_EQ(e->Initialize(&record), 0);
        ice.push_back(e);
        WeaponGlow* g = Own<WeaponGlow>(Place(nullptr, w->GetPosition(), glowRow, 10.0f));
        EXPECT_EQ(g->Initialize(&record), 0);
        glows.push_back(g);
        record.ReleaseParent();
        record.ReleaseSpawner();
    }
    std::vector<Enemy*> enemies;
    for (int i = 0; i < 4; ++i) {
        enemies.push_back(Put<Enemy>(npcRow, VECTOR3D(0, 1000, 10000)));
        g_QFLGlobals.m_NPCList.Add(enemies.back()->GetEngineObject());
    }
    const auto swing = [&](int i) {
        Object* o = Place(strip, weapons[size_t(i)]->GetPosition(), tracerRow, 10.0f);
        TracerEffect* t = Own<TracerEffect>(o);
        ObjInitParams record;
        record.SetParent(weapons[size_t(i)]);
        EXPECT_EQ(t->Initialize(&record), 0);
        record.ReleaseParent();
        t->ActivateEffect();
        EXPECT_TRUE(t->IsActive());
        trails[size_t(i)] = t;
    };

    // Ten frames a second: a trail's tip then moves a hundred units and more a frame.
    const float dt = 0.1f;
    g_GameState.SetTimeStep(dt);
    const int frames = testsupport::VolumeTurns(20 * 60 * 10);
    const int twoMinutes = 2 * 60 * 10;
    int refused = 0, lit = 0, mostFires = 0, saves = 0;
    Object* spare = Place(nullptr, VECTOR3D(), fireRow, 10.0f);
    size_t heapAtTwoMinutes = 0;
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) * dt;
        if (f == std::min(twoMinutes, frames / 2)) heapAtTwoMinutes = sdk::ConsoleHeapInfo().allocated;
        // Every 4 s the six hosts are struck again: fires that are out catch anew, a sixth is refused.
        if (f % 40 == 0) {
            for (size_t h = 0; h < hosts.size(); ++h) {
                const int r = ignite(hosts[h], VECTOR3D(100.0f * static_cast<float>(h), 0, 0));
                lit += r == 0;
                refused += r == -18;
            }
        }
        for (auto& [o, fire] : fires) {
            if (o->IsDestroyed()) continue;
            fire->Run();
            if (ParticleSystemInterface* ps = o->GetParticleSystem()) {
                // The frame's particle pass ages the flames and lets the spent ones go, as the
                // game's does: without it twenty minutes of flames pile up in the console heap.
                ps->GetSystem()->UpdateParticles(o->GetFrame(), o->GetFrame(), true);
                ps->GetSystem()->RenderParticles(o->GetFrame());
            }
        }
        ASSERT_LE(g_QFLGlobals.m_ClassCounter.iBurnFX, 5);
        mostFires = std::max(mostFires, g_QFLGlobals.m_ClassCounter.iBurnFX);
        ReapBurnedOutFires();
        ASSERT_EQ(g_QFLGlobals.m_ClassCounter.iBurnFX, static_cast<int>(fires.size()));

        // The weapons swing in circles, each arming for a second in every three.
        for (int i = 0; i < 20; ++i) {
            Object* w = weapons[size_t(i)];
            const float a = t * 3.0f + static_cast<float>(i);
            SimpleFrame frame = w->GetFrame();
            frame.SetIdentityMatrix();
            frame.RotateHalfAngle(std::sin(a * 0.5f), std::cos(a * 0.5f), 1);
            frame.position = VECTOR3D(3000.0f * static_cast<float>(i) + 400.0f * std::cos(a), 1000,
                                      10000 + 400.0f * std::sin(a));
            w->GetFrameDirty() = frame;
            const int phase = (f + i) % 30;
            if (phase == 0) swing(i);
            if (phase == 10 && trails[size_t(i)]) {
                trails[size_t(i)]->DeactivateEffect();
                trails[size_t(i)] = nullptr;
            }
        }
        for (size_t k = 0; k < effects.size();) {
            auto* tr = dynamic_cast<TracerEffect*>(effects[k]);
            if (!tr) {
                ++k;
                continue;
            }
            Object* o = tr->GetEngineObject();
            tr->Detect();
            if (o->IsDestroyed()) {
                // An ended trail goes, as the object manager frees it.
                for (TracerEffect*& held : trails)
                    if (held == tr) held = nullptr;
                delete tr;
                o->SetQFLObject(NullQFLObject::Get());
                o->FreeModel(false, false);
                g_ObjectManager.RemoveFromDestroyQueue(o);
                o->Free();
                Drop(o);
                effects.erase(effects.begin() + static_cast<long>(k));
                continue;
            }
            const VECTOR3D* v = tr->GetUniqueModel()->GetVertices();
            for (int n = 0; n < 2 * tr->GetPairs(); ++n)
                ASSERT_TRUE(std::isfinite(v[n].x) && std::isfinite(v[n].y) && std::isfinite(v[n].z));
            ASSERT_LE(tr->GetPairs(), 21);
            ++k;
        }
        for (IceEffect* e : ice) {
            e->Detect();
            ParticleSystem* s = e->GetParticles();
            // The particle system's own pass: it ages and moves the particles and runs the
            // ice's callback for each, as the frame's drawing does.
            if (s) s->RenderParticles(e->GetEngineObject()->GetFrame());
            ASSERT_LE(e->GetAttached(), 30);
            ASSERT_GE(e->GetAttached(), 0);
        }
        // The enemies walk up to the weapons and away again every ten seconds.
        for (size_t k = 0; k < enemies.size(); ++k) {
            const float near = std::fmod(t + static_cast<float>(k) * 2.5f, 10.0f) < 5.0f ? 1.0f : 0.0f;
            enemies[k]->GetEngineObject()->GetFrameDirty().SetPosition(
                VECTOR3D(15000.0f * static_cast<float>(k), 1000, 10000 + (1.0f - near) * 400000.0f));
        }
        for (WeaponGlow* g : glows) g->Run();

        // Every two minutes each fire and trail is saved and loaded into a new object of its own.
        if (f > 0 && f % twoMinutes == 0) {
            ++saves;
            for (auto& [o, fire] : fires) {
                std::vector<unsigned char> bytes = Saved(*fire);
                BurnFX copy(spare);
                Restore(copy, bytes);
                ASSERT_EQ(copy.GetFlamicles().Count(), fire->GetFlamicles().Count());
                ASSERT_EQ(std::memcmp(copy.GetFlamicles().Data(), fire->GetFlamicles().Data(),
                                      sizeof(Flamicle) * static_cast<size_t>(fire->GetFlamicles().Count())),
                          0);
                // The copy is counted as the fire is: it gives its count back as it goes.
                g_QFLGlobals.m_ClassCounter.iBurnFX += 1;
            }
            for (TracerEffect* tr : trails) {
                if (!tr) continue;
                std::vector<unsigned char> bytes = Saved(*tr);
                const int pairs = tr->GetPairs();
                std::vector<VECTOR3D> tips;
                for (int k = 0; k < pairs; ++k) tips.push_back(tr->GetTip(k));
                Restore(*tr, bytes);
                ASSERT_EQ(tr->GetPairs(), pairs);
                for (int k = 0; k < pairs; ++k) ASSERT_EQ(tr->GetTip(k), tips[size_t(k)]);
            }
            // The ended trails' own models leave the cache while the strip is held.
            g_Modeldb.FlushAll(false, 0);
        }
    }
    // What the run holds levels off: fires, trails and their objects give back what they took.
    const size_t heapAtEnd = sdk::ConsoleHeapInfo().allocated;
    EXPECT_LT(heapAtEnd, heapAtTwoMinutes + (256u << 10)) << heapAtTwoMinutes << " bytes after two minutes";
    EXPECT_EQ(mostFires, 5);
    EXPECT_GT(refused, 0) << "a sixth fire is refused";
    EXPECT_GT(lit, 5);
    EXPECT_GE(saves, testsupport::kVolumeDivisor == 1 ? 9 : 1);
    // The last fires burn out: the count returns to 0.
    for (int f = 0; f < 30 * 10 && !fires.empty(); ++f) {
        for (auto& [o, fire] : fires)
            if (!o->IsDestroyed()) fire->Run();
        ReapBurnedOutFires();
    }
    EXPECT_TRUE(fires.empty());
    EXPECT_EQ(g_QFLGlobals.m_ClassCounter.iBurnFX, 0);
}

}  // namespace weaponeffectsvolumetest_cpp
}  // namespace
}  // namespace leveltest
