// PressurePlate: a plate that sinks while the player, or a pushable block, stands on it, sends its
// messages at the bottom and at the top, and rises again once nothing has pressed it for 30 frames
// (or, when it stays down, when message 1 arrives). It runs every frame only while it moves.
#pragma once

#include <cstdint>

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class PressurePlate : public QFLObject {
public:
    using Def = PressurePlateDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum State { kUp = 0, kDown = 1, kRising = 2, kSinking = 3 };
    enum InitState { kInitUp = 0, kInitDown = 1 };
    enum OnMessage { kRise = 0, kEnable = 1, kBoth = 2 };
    enum SendTrigger { kReachedTop = 0, kReachedBottom = 1, kSendBoth = 2, kNever = 3 };
    static constexpr int kPressFrames = 30;

    explicit PressurePlate(Object* object);
    ~PressurePlate() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    int HandleMessageActivate(Param_Message* message);
    // Whether the object's box stands over the plate's top, its centre widened by an eighth of its
    // width and depth.
    bool IsAbove(Object* object) const;

    int GetState() const { return m_iState; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    int GetPressTimer() const { return m_iPressTimer; }
    float GetTopHeight() const { return m_fTopHeight; }

private:
    void StartRising(bool sound);

    static const MessageMap s_msgmap[];

    int32_t m_iState = kUp;
    int32_t m_iInitState = kInitUp;
    int32_t m_iTriggerMode = kRise;
    int32_t m_iSendMode = kReachedTop;
    int32_t m_bEnabled = 1;
    int32_t m_iPressTimer = 0;
    float m_fTopHeight = 0.0f;
    float m_fSinkSpeed = 0.0f;
    float m_fRiseSpeed = 0.0f;
};
