// The player's state machine: adding and removing states through the transition table, the Idle
// fallback, and the order of the per-frame work in Run and Detect.
#include <cstdio>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/NpcShared.h"
#include "Game/Core/Prefetcher.h"
#include "Game/Player/TraceSurfaces.h"
#include "Include/FileIO_PSX2.h"
#include "Game/Player/GUIInventory.h"
#include "Game/Player/Player.h"

bool Player::HasPrimaryState() const {
    for (int s = 0; s < kNumStates; ++s)
        if ((m_dwStates & (1u << s)) && m_sfpStates[s].primary) return true;
    return false;
}

int Player::AddState(EPlayerStates s) {
    ServiceTrace::Record("Player::AddState", s, static_cast<int>(m_dwStates));
    if (IsInState(s) && StateTransitionTable[s][s] == 0) return Added(0);
    for (int a = 0; a < kNumStates; ++a)
        if ((m_dwStates & (1u << a)) && StateTransitionTable[s][a] == 0) return Added(0);
    for (int a = 0; a < kNumStates; ++a)
        if ((m_dwStates & (1u << a)) && StateTransitionTable[s][a] == 2)
            RemoveState(static_cast<EPlayerStates>(a), true);
    m_dwStates |= 1u << s;
    const StateHandler start = m_sfpStates[s].start;
    if ((this->*start)() != 0)
        g_pDebug->GetOutput()->Error("Player returned error while initializing state [%s]",
                                     m_sfpStates[s].name);
    return Added(1);
}

// The request's answer and the states after it, for the trace of a test that asks.
int Player::Added(int result) const {
    ServiceTrace::Record("Player::Added", result, static_cast<int>(m_dwStates));
    return result;
}

int Player::RemoveState(EPlayerStates s, bool fNoIdle) {
    if (!IsInState(s)) return 0;
    m_dwStates &= ~(1u << s);
    const StateHandler end = m_sfpStates[s].end;
    (this->*end)();
    if (!fNoIdle && !HasPrimaryState()) AddState(ePS_Idle);
    return 1;
}

void Player::RemoveAllStates() {
    for (int s = 0; s < kNumStates; ++s)
        if (m_dwStates & (1u << s)) RemoveState(static_cast<EPlayerStates>(s), false);
    if (!HasPrimaryState()) AddState(ePS_Idle);
}

void Player::ValidateStateSytem() {
    if (!HasPrimaryState()) AddState(ePS_Idle);
}

void Player::UpdateStateSystem() {
    m_dwPrevStates = m_dwStates;
    for (int s = 0; s < kNumStates; ++s)
        if (m_dwStates & (1u << s)) {
            const StateHandler update = m_sfpStates[s].update;
            (this->*update)();
        }
    ValidateStateSytem();
}

int Player::Run() {
    m_Speech.Update();
    if (IsInState(ePS_Controlled)) return 0;
    if (m_pCollider && m_pCollider->IsModelPending()) return 0;
    if (m_dwFlags & kPostInitPending) {
        if (PostInitialize() == 0) m_dwFlags &= ~kPostInitPending;
    }
    ProcessInputForStateSystem();
    ProcessInterfaceObjects();
    UpdateMisc();
    UpdateStateSystem();
    if (s_idStateCheat >= 0 && g_pDebug->GetDynamicCheatCode(s_idStateCheat)) DrawStateCheat();
    if (s_idShowTeamCheat >= 0 && g_pDebug->GetDynamicCheatCode(s_idShowTeamCheat)) DrawTeamCheat();
    if (m_pCollider && s_idShowColliderCheat >= 0)
        m_pCollider->SetDrawSpheres(g_pDebug->GetDynamicCheatCode(s_idShowColliderCheat) != 0);
    return 0;
}

// One line a frame: where the frame leaves the hero (moved, collided and held to the ground: where
// it is drawn), the template (database:unit) of the model it walks on ("land" for the landscape),
// its states, the ground plane's part of its facing, and the landscape's ground under it and roof
// over it. It goes to the development host even while the on-screen console is off (frames
// drawn), since it was asked for by name. Then the animation playing on the body, the hero's ring,
// spell, weapon and mana, and last where the feet of its legs are.
void Player::TracePosition() const {
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    const Object* floor = m_pModelWalk ? m_pModelWalk->GetObject() : nullptr;
    char on[32] = "land";
    if (floor) {
        const uint32_t id = static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(floor->GetTemplateIndex()));
        std::snprintf(on, sizeof on, "%u:%u", id >> 16, id & 0xFFFFu);
    }
    char states[256];
    StateText(states, sizeof states);
    const VECTOR3D facing = GetFacing();
    const TraceSurfaces surfaces = TraceSurfacesAt(at);
    const Actor* actor = m_pEngineObject->GetActor();
    const uint32_t hero =
        static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(m_pEngineObject->GetTemplateIndex()));
    auto unitOf = [](int templateIndex) {
        return templateIndex < 0
                   ? 0u
                   : static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(templateIndex)) & 0xFFFFu;
    };
    const Object* weapon = const_cast<ObjectLink&>(m_olWeapon).GetObject();
    int carried = 0;  // every entry's quantity: a shot arrow is one less
    for (int i = 0; i < m_Inventory.GetTemplateCount(); ++i) {
        int tmpl = -1, quantity = 0;
        m_Inventory.GetItemInfo(i, tmpl, quantity);
        carried += quantity;
    }
    char line[720];
    std::snprintf(
        line, sizeof line,
        "player %.1f %.1f %.1f on \"%s\" states \"%s\" facing %.4f %.4f ground %.1f roof %.1f health "
        "%.1f items %d layer %d anim %#x hero %u:%u ring %d spell %u weapon %u mana %.1f carried %d\n",
        static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z), on, states,
        static_cast<double>(facing.x), static_cast<double>(facing.z), static_cast<double>(surfaces.ground),
        static_cast<double>(surfaces.roof), static_cast<double>(GetHealth()), m_Inventory.GetTemplateCount(),
        m_pEngineObject->GetLayerIndex(),
        static_cast<unsigned int>(actor ? actor->GetAnimID(0) : DataUnitID(0)), hero >> 16, hero & 0xFFFFu,
        const_cast<ObjectLink&>(m_olVelkrin).GetObject() ? 1 : 0, unitOf(m_iSpellTemplate),
        unitOf(weapon ? static_cast<int>(weapon->GetTemplateIndex()) : -1), static_cast<double>(m_rMana),
        carried);
    VECTOR3D feet[4];
    const int n = GetFeet(feet, 4);
    size_t used = std::strlen(line);
    if (n > 0 && used > 0 && line[used - 1] == '\n') {
        --used;
        used += static_cast<size_t>(std::snprintf(line + used, sizeof line - used, " feet"));
        for (int i = 0; i < n && used < sizeof line; ++i)
            used += static_cast<size_t>(std::snprintf(
                line + used, sizeof line - used, " %.1f %.1f %.1f", static_cast<double>(feet[i].x),
                static_cast<double>(feet[i].y), static_cast<double>(feet[i].z)));
        if (used < sizeof line - 1) {
            line[used] = '\n';
            line[used + 1] = 0;
        }
    }
    OutputDebugString(line);
}

void Player::UpdateMisc() {
    m_dwFlags |= kConstrained;
    if (Object* self = m_olSelf.GetObject()) self->SetAlphaModulateForAttachedAndChild(m_rAlpha);
    m_rAlpha = 1.0f;
    m_dwFlags &= ~kBlockedThisFrame;
    RegainHealth();
    UpdateRing();
    m_InvisibilityEffect.Update();
    if (Actor* actor = m_pEngineObject->GetActor()) {
        actor->EnableRootNodeFrameRotation(false);
        actor->StripRootNodeRotation(false);
    }
    PrefetchAttacks();
    PrefetchMagic();
    OncePerSecond();
}

// Every frame: the first sword's attacks, the hero's own reactions and the chosen spell are asked
// for ahead of their use; the prefetcher's done list makes the repeats cheap.
void Player::PrefetchAttacks() {
    int weapon = -1, quantity = 0;
    if (m_Inventory.GetItemInfo(m_Inventory.GetNextOf(0, MeleeWeaponDef::kClassId), weapon, quantity) >= 0)
        Prefetcher::PrefetchTemplate(weapon, ePrefetchNormal, false);
    Prefetcher::PrefetchTemplate(m_pEngineObject->GetTemplateIndex(), ePrefetchNormal, false);
}

void Player::PrefetchMagic() {
    if (m_iSpellTemplate >= 0) Prefetcher::PrefetchTemplate(m_iSpellTemplate, ePrefetchNormal, false);
}

void Player::OncePerSecond() {
    m_rOncePerSecondTimer -= g_GameState.GetTimeStep();
    if (m_rOncePerSecondTimer > 0.0f) return;
    m_rOncePerSecondTimer = 1.0f;
    NpcShared::TurnNpcsOnAndOff(m_pEngineObject->GetPosition());
    if (m_pGUIInventory) m_pGUIInventory->Prefetch();
}

int Player::Detect() {
    if (IsInState(ePS_Controlled)) return 0;
    PreDetect();
    DetectObjects();
    if (!(m_dwFlags & kNotDetecting)) {
        m_pCollider->AddLandscapeToPolySoup(eSlopeRejectWalkable, m_pEngineObject->GetLayerIndex());
        ResolveCollisions();
        DetectLand();
        DoConstraint();
        m_GazeSystem.Update();
    }
    PlantFeet();
    if (Actor* actor = m_pEngineObject->GetActor()) actor->UpdateAttachedObjects();
    if (s_bTracePosition) TracePosition();
    return 0;
}

void Player::StateText(char* out, unsigned int size) const {
    if (size == 0) return;
    out[0] = 0;
    size_t used = 0;
    for (int s = 0; s < kNumStates; ++s) {
        if (!(m_dwStates & (1u << s))) continue;
        const int n = std::snprintf(out + used, size - used, "%s%s", used ? " - " : "", m_sfpStates[s].name);
        if (n < 0) break;
        used += static_cast<size_t>(n);
        if (used >= size) {
            out[size - 1] = 0;
            break;
        }
    }
}

// The texts go to the on-screen console until objects can draw strings in the world.
void Player::DrawStateCheat() {
    char text[256];
    StateText(text, sizeof text);
    g_pDebug->GetOutput()->Print("%s", text);
}

void Player::DrawTeamCheat() {
    g_pDebug->GetOutput()->Print("Original (%d), Current(%d)", m_iOriginalTeamTemplate, GetTeamTemplate());
}
