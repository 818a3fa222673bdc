// PortalObject: marks the visibility graph's portals built from it as enabled or disabled on
// messages. The graph reports each portal it builds from the object while the level is read.
#pragma once

#include <cstdint>

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

struct Portal;

class PortalObject : public QFLObject {
public:
    using Def = PortalDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr unsigned int kMsgPortalCreated = 0x1031;
    enum : uint32_t { kEnabled = 0x1 };
    // Bit 0 of a portal's flag word: the portal is switched off.
    static constexpr uint16_t kPortalDisabled = 0x1;

    explicit PortalObject(Object* object);
    ~PortalObject() override = default;
    int Initialize(const ObjInitParams* params) override;
    int LoadMinimal(DataResource* r) override;
    int SaveMinimal(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreAsLevelMinimal; }

    int HandleMessageEnable(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);
    int HandleMessagePortalCreated(Param_Message* message);

    bool IsEnabled() const { return (m_dwFlags & kEnabled) != 0; }
    Portal* GetPortal(int i) const { return m_apPortals[i]; }

private:
    void Mark(bool disabled);

    static const MessageMap s_msgmap[];

    Portal* m_apPortals[2] = {nullptr, nullptr};
    uint32_t m_dwFlags = 0;
};
