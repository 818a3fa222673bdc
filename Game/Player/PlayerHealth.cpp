// The hero's side of being hurt: hits accepted, refused or blocked, health changes, regeneration up
// to the critical threshold, purity, and the Death state with its downhill slump and its fader.
#include <cmath>
#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/TeleportServices.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Nav/LineOfSight.h"
#include "Game/HUD/RingMeter.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerDefaults.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

namespace {

constexpr unsigned int kEventQuitToMenu = 6;
constexpr float kDefaultTimeUntilDeathFader = 3.0f;

Output& Console() { return *g_pDebug->GetOutput(); }

void QueueQuitToMenu() {
    Event quit(kEventQuitToMenu, nullptr, 0);
    g_GameEvents.QueueEvent(quit, 0);
}

// A horizontal unit vector, or zero when there is no horizontal part.
VECTOR3D Horizontal(VECTOR3D v) {
    v.y = 0.0f;
    const float m = v.Mag();
    return m > 0.0f ? v * (1.0f / m) : VECTOR3D();
}

}  // namespace

void Player::SetHealth(float health) {
    DamageableQFLObject::SetHealth(health);
    SetMeterValue(m_pHealthBar, GetHealth());
}

float Player::TakeDamage(float amount) {
    if (IsDead()) return 0.0f;
    const float taken = DamageableQFLObject::TakeDamage(amount);
    if (taken == 0.0f) return 0.0f;
    ShowHealthMeter();
    if (!IsInvulnerable() && GetHealth() <= 0.0f) AddState(ePS_Death);
    return taken;
}

float Player::HealDamage(float amount) {
    if (IsDead()) return 0.0f;
    SetHealth(GetHealth() + amount);
    Console().Print("Player health = %f / %f", static_cast<double>(GetHealth()),
                    static_cast<double>(GetHealthMax()));
    ShowHealthMeter();
    return GetHealth();
}

float Player::ProcessDamage(DamageInfo& hit) {
    ObjectLink kept = m_olHitReactSource;
    Object* attacker = hit.GetAttacker();
    m_olHitReactSource.ReleaseObject();
    if (attacker) m_olHitReactSource.SetObject(attacker);

    // Teamless sources (traps, mechanisms, fire) always hurt: only two set and equal teams refuse.
    const DamageableQFLObject* source = attacker ? DamageableQFLObject::Get(attacker) : nullptr;
    const int theirs = source ? source->GetTeamTemplate() : -1;
    const int ours = GetTeamTemplate();
    if (ours != -1 && theirs != -1 && ours == theirs) {
        m_olHitReactSource = kept;
        return -1.0f;
    }
    if (IsInvisible() && attacker && theirs != -1) return -1.0f;

    Frame& frame = m_pEngineObject->GetFrameDirty();
    const VECTOR3D z = frame.GetAxis(2);
    const VECTOR3D facing = -z * (1.0f / z.Mag());
    const VECTOR3D toAttacker =
        attacker ? Horizontal(attacker->GetPosition() - m_pEngineObject->GetPosition()) : VECTOR3D();
    const float cosLimit = std::cos(ParamFloat(PlayerDef::BlockDamageMaxAngle, 45.0f) * 0.017453292f);
    float amount = hit.m_fDamage;
    const bool blocked =
        attacker && hit.m_bCanBeBlocked != 0 && (m_dwFlags & kBlocking) && facing.Dot(toAttacker) > cosLimit;
    if (blocked) {
        m_dwFlags |= kBlockedThisFrame;
        amount *= 0.01f * ParamFloat(PlayerDef::BlockDamagePercent, 25.0f);
        GameMessage told(kMsgAttackBlocked, nullptr);
        g_Message.Message(m_pEngineObject, attacker, &told, sizeof told, 7);
        m_rBlockKnockElapsed = 0.0f;
        m_rBlockKnockDistance = hit.m_fBlockPushDist;
        m_rBlockKnockTime = hit.m_fBlockPushTime;
        frame.FaceDirection((facing + toAttacker) * 0.5f, false, 2, 1, true, false, true);
        ObjectTemplate* props = GetWeaponProperties();
        if (!props) return 0.0f;
        SpawnEffectGenerator(props->GetParams().Int(PlayerWeaponPropertiesDef::BlockEffectGenerator, -1),
                             hit.m_vHitPoint, nullptr);
    } else if (amount > 0.0f) {
        const int reaction = SelectHitReactionTemplate(m_pEngineObject, PlayerDef::HitReactions,
                                                       hit.m_fHitReactStrength, 1, -1, -1, false);
        if (reaction >= 0) m_pPendingHitReaction = g_Templatedb(reaction);
        if (HitReactingStateStartValidate() != 0 || !AddState(ePS_HitReacting)) {
            m_olHitReactSource = kept;
            m_pPendingHitReaction = nullptr;
        }
        if (IsInState(ePS_Freelook)) {
            if (Object* shake = GetHitReactionShake()) {
                GameMessage go(1, nullptr);
                g_Message.Message(m_pEngineObject, shake, &go, sizeof go, 1);
            }
        }
    }
    const float taken = TakeDamage(amount);
    if (ShowDamageCheatActivated())
        Console().Print("PLAYER Hit! Dam: %1.1f New Health: %1.1f, HR Strngth: %1.1f",
                        static_cast<double>(taken), static_cast<double>(GetHealth()),
                        static_cast<double>(hit.m_fHitReactStrength));
    return taken;
}

int Player::HandleInvulnerabilityOn(Param_Message*) {
    SetInvulnerable(true);
    Console().Print("Invulnerability ON!!!");
    return 0;
}

int Player::HandleInvulnerabilityOff(Param_Message*) {
    SetInvulnerable(false);
    Console().Print("Invulnerability Off!!!");
    return 0;
}

float Player::GetCriticalHealthValue() const {
    return GetHealthMax() * 0.01f * ParamFloat(PlayerDef::CriticalHealthPerc, 20.0f);
}

int Player::IsHealthCritical() const { return GetHealth() < GetCriticalHealthValue() && !IsDead() ? 1 : 0; }

void Player::RegainHealth() {
    if (!IsHealthCritical()) return;
    SetHealth(GetHealth() + g_GameState.GetTimeStep() * ParamFloat(PlayerDef::HealSpeed, 0.75f));
    if (!IsHealthCritical()) SetHealth(GetCriticalHealthValue());
}

float Player::GetRealMaxPurity() const { return ParamFloat(PlayerDef::MaxPurity, kPlayerDefault.maxPurity); }

void Player::SetCurPurity(float purity) {
    m_rCurPurity = purity > m_rMaxPurity ? m_rMaxPurity : purity;
    if (m_pRingMeter) m_pRingMeter->SetBarSize(m_rCurPurity > 0.0f ? m_rCurPurity : 0.0f, false, false);
    if (m_rCurPurity <= 0.0f) {
        m_rCurPurity = 0.0f;
        SetHealth(0.0f);
        AddState(ePS_Death);
    }
}

void Player::SetMaxPurity(float purity) {
    const float ceiling = GetRealMaxPurity();
    m_rMaxPurity = purity > ceiling ? ceiling : purity;
    if (m_pRingMeter) m_pRingMeter->SetMaxResistance(m_rMaxPurity);
}

Object* Player::GetHitReactionShake() {
    if (Object* shake = m_olHitReactShake.GetObject()) return shake;
    const int tmpl = ParamInt(PlayerDef::FirstPersonShake, -1);
    if (tmpl == -1) return nullptr;
    Object* shake =
        g_pObjectManager->SpawnObject(m_pEngineObject, &m_pEngineObject->GetFrame(), nullptr, tmpl);
    if (shake) m_olHitReactShake.SetObject(shake);
    return shake;
}

// ---- The Death state ------------------------------------------------------------------------------

int Player::DeathStateStart() {
    int count = 0;
    const int* anims = ParamList(PlayerDef::DeathAnims, &count);
    if (count <= 0) {
        Console().Error("No death anims!!");
        RemoveState(ePS_Death, false);
    } else {
        ChangeToAnim(static_cast<DataUnitID>(anims[std::rand() % count]), 0, -1.0f, -1.0f, 1.0f, false);
    }
    m_rDeathTimer = ParamFloat(PlayerDef::TimeUntilReset, 2.0f);
    const ParamClass* level = g_GameState.GetLevelParams();
    m_rDeathFadeTimer =
        level ? level->Float(LevelPropertiesDef::TimeUntilDeathFader, kDefaultTimeUntilDeathFader) : -1.0f;
    FindDeathDirection();
    return 0;
}

// The steepest way down among twelve ground samples around the body, (1, 0, 0) when none is seen.
void Player::FindDeathDirection() {
    const bool onModel = m_pModelWalk && m_pModelWalk->GetObject();
    const BoundingSphere sphere = m_pEngineObject->GetWorldSpaceBSphere();
    VECTOR3D p = sphere.center;
    p.y = onModel ? m_pModelWalk->GetHeight() : m_rLandHeight;
    const VECTOR3D n = onModel ? m_pModelWalk->GetNormal() : m_vLandNormal;
    const BoundingBox& box = m_pEngineObject->GetBoundingBox();
    const float height = box.edge[1].y;
    const float width = box.edge[0].x;
    const int layer = m_pEngineObject->GetLayerIndex();
    CollideFilter& filter = g_pCollide->GetFilter();
    filter.SetTest(kPlayerClass, false);
    bool found = false;
    VECTOR3D best(1.0f, 0.0f, 0.0f);
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) * 6.2831853f / 12.0f;
        const VECTOR3D dir(std::cos(a), 0.0f, std::sin(a));
        VECTOR3D g = sphere.center + dir * height;
        VECTOR3D unused;
        g.y = g_pLand->ActualHeightAndNormal(layer, g.x, g.y, g.z, &unused, 2, 0);
        const VECTOR3D t = g + VECTOR3D(0.0f, 100.0f, 0.0f);
        const VECTOR3D s = sphere.center + box.edge[1] * 0.5f;
        if (!LineOfSight::IsPointVisible(layer, s, t, g - m_pEngineObject->GetPosition(), -1.0f, 0,
                                         0.3f * width))
            continue;
        VECTOR3D u = g - p;
        const float um = u.Mag();
        if (um <= 0.0f) continue;
        u = u * (1.0f / um);
        VECTOR3D v = n.Cross(u.Cross(n));
        const float vm = v.Mag();
        v = vm > 0.0f ? v * (1.0f / vm) : u;
        const VECTOR3D candidate = u.y < v.y ? v : u;
        if (!found || candidate.y < best.y) best = candidate;
        found = true;
    }
    m_vDeathDirection = best;
    filter.RevertToDefaults();
}

int Player::DeathStateUpdate() {
    Frame target;
    target.FaceDirection(m_vDeathDirection, false, 2, 1, true, false, false);
    m_pEngineObject->GetFrameDirty().SlerpToFrame(target, 0.15f);
    const float dt = g_GameState.GetTimeStep();
    m_rDeathTimer -= dt;
    if (m_rDeathFadeTimer != -1.0f) m_rDeathFadeTimer -= dt;
    Actor* actor = m_pEngineObject->GetActor();
    const bool animDone = !actor || actor->IsAnimDone(0);
    Object* fader = m_olDeathObject.GetObject();
    const FaderPhase* phase = FaderPhase::Get(fader);
    if (animDone && phase && phase->GetFaderState() >= FaderPhase::kCovered) {
        RemoveState(ePS_Death, false);
        return 0;
    }
    // Without a fader (none named, none made, or one already gone) the death ends once the
    // animation is done and the reset timer has run out: waiting for a phase would keep the hero
    // dead for good.
    if (animDone && !phase && m_rDeathTimer <= 0.0f && m_rDeathFadeTimer == -1.0f) {
        RemoveState(ePS_Death, false);
        return 0;
    }
    // A fader left from an earlier death stands for the new one.
    if (m_rDeathFadeTimer < 0.0f && m_rDeathFadeTimer != -1.0f) {
        const ParamClass* level = g_GameState.GetLevelParams();
        const int tmpl = level ? level->Int(LevelPropertiesDef::DeathFader, -1) : -1;
        float musicFade = 1.0f;
        if (!fader && tmpl != -1) {
            SimpleFrame identity;
            fader = g_pObjectManager->SpawnObject(nullptr, &identity, nullptr, tmpl);
            if (fader) {
                m_olDeathObject.SetObject(fader);
                if (const FaderPhase* made = FaderPhase::Get(fader)) musicFade = made->GetFaderTime();
            }
        }
        if (g_pSounddb) g_pSounddb->StopAllSounds(eSoundCatMusic, musicFade);
        m_rDeathFadeTimer = -1.0f;
    }
    return 0;
}

int Player::DeathStateEnd() {
    if (m_rCurPurity == 0.0f)
        HandleRingDeath();
    else
        QueueQuitToMenu();
    return 0;
}

int Player::HandleRingDeath() {
    const int movie = ParamInt(PlayerDef::RingDeathMovie, -1);
    if (movie == -1) {
        Console().Error("No Ring Death Movie!  Aiiiiyyyeee!  Proceeding with normal, boring death.");
        QueueQuitToMenu();
        return 0;
    }
    SimpleFrame identity;
    ObjInitParams params;
    int word = 1;
    params.SetParamType(11);
    params.SetParent(m_pEngineObject);
    params.SetSpawner(m_pEngineObject);
    params.pTypeData = &word;
    Object* player = g_pObjectManager->SpawnObject(m_pEngineObject, &identity, &params, movie);
    if (player) {
        const int play = player->GetParams().Int(MoviePlayerDef::MsgPlay, -1);
        GameMessage go(static_cast<unsigned int>(play), nullptr);
        g_Message.Message(m_pEngineObject, player, &go, sizeof go, 7);
    }
    params.ReleaseParent();
    params.ReleaseSpawner();
    return 0;
}
