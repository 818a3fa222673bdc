// Switch: a lever or push button the player throws. It turns about its x axis, slides along its up
// axis or plays an animation on its actor, and sends its on or off message when the motion ends;
// one-time, toggle, crank (a message every frame while it turns) and reset (springs back) kinds.
// It runs every frame only while it moves.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Character/InterfaceObjects.h"
#include "Game/GeneratedFiles/Definitions.h"

class Switch : public QFLObject {
public:
    using Def = SwitchDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr unsigned int kMsgActivateQuery = 0x2011;
    static constexpr unsigned int kMsgReleased = 0x2012;
    enum SwitchType { kOneTime = 0, kToggle = 1, kCrank = 2, kReset = 3 };
    enum MotionType { kRotate = 0, kPush = 1 };
    enum : uint32_t { kEnabled = 0x1, kToggled = 0x2, kResetting = 0x4, kDisableAfterReset = 0x8 };

    explicit Switch(Object* object);
    ~Switch() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    int HandleMessageEnable(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);
    int HandleMessageActivate(Param_Message* message);
    int HandleMessageActivateQuery(Param_Message* message);

    void Activate(Object* activator, SwitchActivateMsg* query);
    void Disable();
    VECTOR3D GrabPosition(const VECTOR3D& hand);
    VECTOR3D Velocity(const VECTOR3D& hand);

    bool IsEnabled() const { return (m_dwFlags & kEnabled) != 0; }
    bool IsToggled() const { return (m_dwFlags & kToggled) != 0; }
    bool IsResetting() const { return (m_dwFlags & kResetting) != 0; }
    bool IsDisabledAfterReset() const { return (m_dwFlags & kDisableAfterReset) != 0; }
    void SetEnabled(bool on) { SetFlag(kEnabled, on); }
    void SetToggled(bool on) { SetFlag(kToggled, on); }
    void SetResetting(bool on) { SetFlag(kResetting, on); }
    void SetDisabledAfterReset(bool on) { SetFlag(kDisableAfterReset, on); }
    bool IsMoving() const;
    float GetProgress() const { return m_fProgress; }
    float GetTotal() const { return m_fTotal; }
    float GetRate() const { return m_fRate; }
    int GetSoundHandle() const { return m_iSoundHandle; }
    Object* GetActivator() { return m_olActivator.GetObject(); }
    const VECTOR3D& GetRestPosition() const { return m_vRestPosition; }

    static Switch* Get(Object* object);

private:
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    int Type() const;
    int Motion() const;
    void SendValue(int index);
    void TellReleased();
    void StartLoop();
    bool MotionFinished();
    void Step(float dt);

    static const MessageMap s_msgmap[];

    uint32_t m_dwFlags = 0;
    float m_fProgress = 0.0f;
    float m_fTotal = 0.0f;
    float m_fRate = 0.0f;  // 0: the motion ends in one step (a time of 0 or less)
    VECTOR3D m_vPrevGrab;
    VECTOR3D m_vRestPosition;
    ObjectLink m_olActivator;
    int m_iSoundHandle = 0;
    // A loaded switch still moving restarts its loop: a saved handle names whatever voice carries
    // that number now.
    bool m_bRestartLoop = false;
};
