// Chest: a container the hero opens by walking up to its front (or back). The designer places
// the loot in the level and links it to the chest, which hides it at the start and, once opened,
// tells its lid and throws the loot out in a fan in front of itself, where it drops as any item.
// A locked chest opens only after its unlock message. It runs once, then only while opening.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Chest : public QFLObject {
public:
    using Def = ChestDef;
    enum EState { kLocked = 0, kClosed = 1, kOpened = 2 };
    static constexpr float kApproach = 2000.0f;

    explicit Chest(Object* object);
    ~Chest() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    void OpenMe();
    // 1 once the loot is out, 0 while it must wait for its data.
    int SpewLoot();
    int HandleMessageUnlock(Param_Message* message);

    int GetState() const { return m_iState; }
    float GetSpewDelay() const { return m_fSpewDelay; }
    Object* GetLid() { return m_olLid.GetObject(); }
    const VECTOR3D& GetFront() const { return m_vFront; }
    const VECTOR3D& GetAcross() const { return m_vAcross; }
    const VECTOR3D& GetSpewOrigin() const { return m_vSpewOrigin; }

private:
    int FirstRun();

    static const MessageMap s_msgmap[];

    int m_iState = 0;
    float m_fSpewDelay = 0.0f;
    ObjectLink m_olLid;
    VECTOR3D m_vFront;
    VECTOR3D m_vAcross;
    VECTOR3D m_vSpewOrigin;
};
