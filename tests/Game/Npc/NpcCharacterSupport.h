// Characters for the NPCs of the behaviour tests: a small skeleton with a channel on each node and
// the clips a test names, written by the content tool's encoders into a database of their own and
// loaded through the real loader, so that what an NPC asks of its animation manager lands on its
// actor's channels where the test reads it.
#pragma once

#include <string>
#include <vector>

#include "Engine/Anim/AnimTestSupport.h"
#include "Engine/World/Object.h"

namespace npctest {

constexpr DatabaseID kClipDb = 0x24;
constexpr uint16_t kCharacterUnit = 1;
constexpr int kCharacterNodes = 4;  // channels 0 to 3
constexpr float kClipLength = 1.0f;

// A clip of the test database, and the same as a template parameter's word.
constexpr DataUnitID Clip(uint16_t unit) { return (static_cast<uint32_t>(kClipDb) << 16) | unit; }
constexpr int ClipWord(uint16_t unit) { return static_cast<int>(Clip(unit)); }

class NpcCharacters {
public:
    // Writes the character and the clips (each kClipLength seconds, played once) and loads them.
    bool Start(const std::string& name, const std::vector<uint16_t>& clips) {
        if (!m_Loader.Start(name)) return false;
        m_bStarted = true;
        Character::Install();
        tools::CharacterDesc c = animtest::Skeleton(kCharacterNodes);
        for (int i = 0; i < kCharacterNodes; ++i) c.channels.push_back({i, {}});
        tools::DatabaseWriter db(m_Loader.HostBase("Clips"), kClipDb);
        for (const auto& [type, bytes] : animtest::CharacterUnit(c).resources)
            db.AddResource(eDataTypeModel, kCharacterUnit, type, bytes);
        for (uint16_t clip : clips) {
            const tools::AnimationDesc a =
                animtest::Motion(kCharacterNodes, kClipLength, 0.1f, 0.0f, 0.0f, false);
            for (const auto& [type, bytes] : tools::AnimationResources(a).resources)
                db.AddResource(eDataTypeAnimation, clip, type, bytes);
        }
        if (!db.Write() || m_Loader.AddAndLoad("Clips") != 0) return false;
        for (uint16_t clip : clips) {
            Animation* a = g_Animdb.GetAnimFromId(Clip(clip));
            if (!a || !datatest::SpinUntil([a] { return !a->IsPending(); })) return false;
            a->Release();
        }
        return true;
    }
    // After the objects are freed (each frees its actor).
    void Stop() {
        if (!m_bStarted) return;
        g_Animdb.FlushAll(true, 0);
        g_Modeldb.FlushAll(true, 0);
        m_Loader.Stop();
        m_bStarted = false;
    }
    // The object gets an actor over the test character, visible so that its actor animates.
    static bool Give(Object* o) {
        o->SetModelID(Clip(kCharacterUnit));
        o->SetFlags(1u);
        Model* m = g_Modeldb.GetModelFromId(Clip(kCharacterUnit));
        if (!m || !datatest::SpinUntil([m] { return !m->IsPending(); }) || m->Type() != eGeometryCharacter)
            return false;
        Actor* a = Actor::Create(o);
        a->SetObject(o, static_cast<Character*>(m));
        m->Release();
        o->SetActor(a);
        return true;
    }

private:
    datatest::DiscLoader m_Loader;
    bool m_bStarted = false;
};

}  // namespace npctest
