// The registry rows of the missiles' and ranged weapons' classes against their designer tables:
// every parameter's key and label, and the default of every number, choice and channel (a
// template, sound, list or message holds none).
#include <gtest/gtest.h>

#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/ObjParams.h"
#include "support/DefinitionTable.h"

namespace itemtest {
namespace {
namespace weaponregistrytest_cpp {

using testsupport::ParamRow;

// The missile's 38 (shared by the bouncing object), the bouncing object's own, the ranged
// weapon's own, the tracer's and the stream's.
const ParamRow kRows[] = {
    {MissileDef::kClassId, 0, "Type", "Missile Type (thrown or normal)", 'i', 0},
    {MissileDef::kClassId, 1, "MinVelocity", "Minumum Velocity (wu/s)", 'f', 20000.0f},
    {MissileDef::kClassId, 2, "MaxVelocity", "Maximum Velocity (wu/s)", 'f', 20000.0f},
    {MissileDef::kClassId, 3, "TumbleSpeed", "Tumbling Speed (rotation about X, deg./sec.)", 'f', 0.0f},
    {MissileDef::kClassId, 4, "SpinSpeed", "Spin Speed (rotation about Y, deg./sec.)", 'f', 0.0f},
    {MissileDef::kClassId, 5, "RollSpeed", "Roll Speed (rotation about Z, deg./sec.)", 'f', 0.0f},
    {MissileDef::kClassId, 6, "MaxRotationSpeed", "Max. Rotation Speed (deg./sec., clamps above)", 'f',
     720.0f},
    {MissileDef::kClassId, 7, "RotateAboutBoundingCenter", "Rotate About Bounding Center?", 'i', 0},
    {MissileDef::kClassId, 8, "AlignToVelocity", "Align To Velocity?", 'i', 0},
    {MissileDef::kClassId, 9, "MaxDistanceForArc", "Max. Distance For Finding Arc-angle at Launch (lu)", 'f',
     20.0f},
    {MissileDef::kClassId, 10, "OutsideDistanceArcAngle", "Arc Angle When Target Outside Max Distance (deg)",
     'f', 10.0f},
    {MissileDef::kClassId, 11, "LifeTime", "Max. Lifetime (sec.)", 'f', 2.0f},
    {MissileDef::kClassId, 12, "ImpactSounds", "Impact Sounds (Also Plays When Lifetime Expires)", '-', 0},
    {MissileDef::kClassId, 13, "ImpactSoundInformation", "Impact Sound Information", '-', 0},
    {MissileDef::kClassId, 14, "LaunchSound", "Launch Sound", '-', 0},
    {MissileDef::kClassId, 15, "LaunchSoundInformation", "Launch Sound Information", '-', 0},
    {MissileDef::kClassId, 16, "LoopingSound", "Looping Sound (Active While Missile Is)", '-', 0},
    {MissileDef::kClassId, 17, "PolyAccurate", "Do Poly-Accurate Collision Detection (slower!)", 'i', 0},
    {MissileDef::kClassId, 18, "StickInFollower", "Stick In Follower Object", '-', 0},
    {MissileDef::kClassId, 19, "Penetration", "Penetration Value (0.0 - 1.0)", 'f', 0.5f},
    {MissileDef::kClassId, 20, "DoObjectCollision", "Collide With Objects", 'i', 1},
    {MissileDef::kClassId, 21, "Targetable", "Can Missile Be Targeted And Receive Collisions?", 'i', 0},
    {MissileDef::kClassId, 22, "PulseCollisions",
     "Pulse (only test) Collision Every # of Frames (0 = always)", 'i', 0},
    {MissileDef::kClassId, 23, "Damage", "Damage", 'f', 10.0f},
    {MissileDef::kClassId, 24, "DamageEffect", "Damage Effect", '-', 0},
    {MissileDef::kClassId, 25, "HitReactionStrength", "Hit Reaction Strength", 'f', 1.0f},
    {MissileDef::kClassId, 26, "DamageType", "Type Of Damage", 'i', 1},
    {MissileDef::kClassId, 27, "SpecialHitReactionTemplate", "Special Hit Reaction Type", '-', 0},
    {MissileDef::kClassId, 28, "ExplosionList", "Explosion Spawned Objects", '-', 0},
    {MissileDef::kClassId, 29, "SpecialEffects", "Special Effects (Acitve While Missile Is)", '-', 0},
    {MissileDef::kClassId, 30, "TrailEffect", "Trail Effect (Generated While Travelling)", '-', 0},
    {MissileDef::kClassId, 31, "TrailPeriod", "Trail Effect Period (Release Rate, drops per sec.)", 'f',
     1.0f},
    {MissileDef::kClassId, 32, "TrailRadius", "Random Radial Offset Max. (wu)", 'f', 0.0f},
    {MissileDef::kClassId, 33, "DecalType", "Impact Decal Type", 'i', 1},
    {MissileDef::kClassId, 34, "TracerObject", "Missile Tracer Object", '-', 0},
    {MissileDef::kClassId, 35, "GravityPercent", "Gravity Percentage (0 = none 100 = normal)", 'f', 0.0f},
    {MissileDef::kClassId, 36, "RandomGravity", "Random Gravity Variation (+/- range in %)", 'f', 0.0f},
    {MissileDef::kClassId, 37, "AimType", "Aiming Type (origin, bounding center, or NPC param)", 'i', 2},
    {BouncingObjectDef::kClassId, 38, "MaxBounces", "Max. Bounces (0 = infinite)", 'i', 0},
    {BouncingObjectDef::kClassId, 39, "Damping", "Damping Percentage (higher reduces speed more)", 'f',
     50.0f},
    {BouncingObjectDef::kClassId, 40, "TumblingFactor", "Tumbling Factor (lower slows tumbling gained)", 'f',
     1.0f},
    {BouncingObjectDef::kClassId, 41, "AlignToVelocity", "Align To Velocity (negates any tumbling)", 'i', 0},
    {BouncingObjectDef::kClassId, 42, "FadeTime", "Fade Time (if no expl. gen. set up, 0.0 = unused)", 'f',
     0.0f},
    {BouncingObjectDef::kClassId, 43, "MinBounceVelocity",
     "Min. Velocity Before Destroying (-1.0 = unused) (lu/sec.)", 'f', 0.5f},
    {BouncingObjectDef::kClassId, 44, "SoftHardThreshold", "Soft/Hard Threshold (above mat. density is hard)",
     'f', 0.5f},
    {BouncingObjectDef::kClassId, 45, "OrientVector", "Up-Orientation Vector When At Rest", 'i', 0},
    {BouncingObjectDef::kClassId, 46, "ExplodeWhenStopped", "Explode When Stopped (At Rest)?", 'i', 0},
    {BouncingObjectDef::kClassId, 47, "SoftBounceSounds", "Soft Bounce Sounds", '-', 0},
    {BouncingObjectDef::kClassId, 48, "HardBounceSounds", "Hard Bounce Sounds", '-', 0},
    {BouncingObjectDef::kClassId, 49, "SoundInformation", "Bounce Sound Information", '-', 0},
    {BouncingObjectDef::kClassId, 50, "MaxSounds", "Max. Bounce Sounds Active At Once", 'i', 6},
    {RangedWeaponDef::kClassId, 35, "SecondWeapon", "Second Weapon To Use If 2 Can Be", '-', 0},
    {RangedWeaponDef::kClassId, 36, "AmmoTemplate", "Ammunition Template", '-', 0},
    {RangedWeaponDef::kClassId, 37, "MaxAmmo", "Maximum Ammunition", 'i', 6},
    {RangedWeaponDef::kClassId, 38, "InitialAmmo", "Initial Ammo (for when picked up)", 'i', 0},
    {RangedWeaponDef::kClassId, 39, "RefireRate", "Refire Rate (sec.) (0.0 = Unused)", 'f', 0.0f},
    {RangedWeaponDef::kClassId, 40, "NoAmmoSound", "Out of Ammo Sound", '-', 0},
    {RangedWeaponDef::kClassId, 41, "EquippedAnim", "Equipped Animation", '-', 0},
    {RangedWeaponDef::kClassId, 42, "IdleAnim", "Idle Animation", '-', 0},
    {RangedWeaponDef::kClassId, 43, "ConeAngle", "Random Cone Angle (degrees)", 'f', 0.0f},
    {RangedWeaponDef::kClassId, 44, "FPConeAngle", "First Person Cone Angle (degrees)", 'f', 0.0f},
    {RangedWeaponDef::kClassId, 45, "MissileGenerator", "Missile-firing (Target-Oriented) Firing Generator",
     '-', 0},
    {RangedWeaponDef::kClassId, 46, "EffectGenerator", "Effect (Weapon-Oriented) Firing Generator", '-', 0},
    {RangedWeaponDef::kClassId, 47, "FireAnim", "Fire Animation", '-', 0},
    {RangedWeaponDef::kClassId, 48, "FireChan", "Fire Channel", 'i', -1},
    {RangedWeaponDef::kClassId, 49, "AnalogVelocity", "Apply Analog Velocity To Projectile?", 'i', 0},
    {RangedWeaponDef::kClassId, 50, "DummyProjectile", "Dummy Held Projectile", '-', 0},
    {RangedWeaponDef::kClassId, 51, "TracerInterval",
     "Tracer Interval (0 = use tracer every shot, -1 = never)", 'i', 0},
    {RangedWeaponDef::kClassId, 52, "SpentAmmoGenerator", "Spent Ammo Generator", '-', 0},
    {RangedWeaponDef::kClassId, 53, "ReloadAnim", "Reload Animation", '-', 0},
    {RangedWeaponDef::kClassId, 54, "ReloadChan", "Reload Channel", 'i', -1},
    {MissileTracerDef::kClassId, 0, "FadeInTime", "Fade-in Time (sec., 0.0 = unused)", 'f', 0.0f},
    {MissileTracerDef::kClassId, 1, "FadeOutTime", "Fade-out Time (sec., 0.0 = unused)", 'f', 0.1f},
    {MissileTracerDef::kClassId, 2, "BehaviorAtMax", "Behavior At Max. Length?", 'i', 0},
    {MissileTracerDef::kClassId, 3, "MaxLength", "Max. Segment Length (lu, 0.0 = unused)", 'f', 0.0f},
    {MissileTracerDef::kClassId, 4, "MaxSegments", "Max. Number of Segments (0 = unlimited)", 'i', 0},
    {MissileTracerDef::kClassId, 5, "AlignToVelocity", "Align Segment To Velocity?", 'i', 1},
    {MissileTracerDef::kClassId, 6, "SpawnChance", "Spawn Chance (% we spawn on a given missile)", 'f',
     100.0f},
    {MissileTracerDef::kClassId, 7, "ScaleFromCenter", "Scale From Center (i.e. Frame in Middle?)", 'i', 0},
    {StreamDef::kClassId, 0, "BeginOn", "Does The Stream Start On?", 'i', 0},
    {StreamDef::kClassId, 1, "LaunchEffect", "Launch Effect", '-', 0},
    {StreamDef::kClassId, 2, "FadeLength", "Length To Begin Fading (lu)", 'f', 1.0f},
    {StreamDef::kClassId, 3, "SpawnLength", "Spawn Length (lu)", 'f', 0.5f},
    {StreamDef::kClassId, 4, "LoopSound", "Looped Sound", '-', 0},
    {StreamDef::kClassId, 5, "ForceOfRelease", "Release Velocity (lu/s)", 'f', 1.0f},
    {StreamDef::kClassId, 6, "Damage", "Damage (hp/sec)", 'f', 1.0f},
    {StreamDef::kClassId, 7, "HitStrength", "Hit Reaction Strength", 'f', 2.0f},
    {StreamDef::kClassId, 8, "ConeOfRelease", "Release Angle Range (deg)", 'f', 360.0f},
    {StreamDef::kClassId, 9, "MaxParticles", "Maximum Particles In Stream", 'i', 100},
    {StreamDef::kClassId, 10, "ColorSrc", "Starting Color", 'i', 0x00FFFFFF},
    {StreamDef::kClassId, 11, "ColorDst", "Ending Color", 'i', 0x00FFFFFF},
    {StreamDef::kClassId, 12, "Texture", "Texture", '-', 0},
    {StreamDef::kClassId, 13, "SizeStart", "Starting Particle Size (lu)", 'f', 50.0f},
    {StreamDef::kClassId, 14, "GrowRate", "Rate Of Growth (lu/sec)", 'f', 500.0f},
    {StreamDef::kClassId, 15, "LifeTime", "Particle Life Time (sec)", 'f', 0.0f},
    {StreamDef::kClassId, 16, "FadeTime", "Particle Fade Time (sec)", 'f', 1.0f},
    {StreamDef::kClassId, 17, "Gravity", "Gravity Multiplier (0.0 = None, 1.0 = Normal)", 'f', 0.0f},
    {StreamDef::kClassId, 18, "DamageEffect", "Damage Effect", '-', 0},
    {StreamDef::kClassId, 19, "BlendMode", "Blending Mode", 'i', 0},
    {StreamDef::kClassId, 20, "SpinSpeed", "Spin Speed (deg/sec)", 'f', 0.0f},
    {StreamDef::kClassId, 21, "MsgStart", "Message To Start The Stream", '-', 0},
    {StreamDef::kClassId, 22, "MsgEnd", "Message To Stop The Stream", '-', 0},
};

TEST(WeaponRegistry, EveryRowMatchesTheDesignersTables) {
    for (const ParamRow& row : kRows) testsupport::ExpectParamRow(row);
    // The bouncing object begins with the missile's rows.
    const ObjectDefinition* missile = FindObjectDefinition(MissileDef::kClassId);
    const ObjectDefinition* bouncing = FindObjectDefinition(BouncingObjectDef::kClassId);
    for (int i = 0; i < 38; ++i) {
        EXPECT_STREQ(GetObjParam(bouncing, i)->pszKey, GetObjParam(missile, i)->pszKey) << i;
        EXPECT_EQ(GetObjParam(bouncing, i)->uiDefault, GetObjParam(missile, i)->uiDefault) << i;
    }
}

}  // namespace weaponregistrytest_cpp
}  // namespace
}  // namespace itemtest
