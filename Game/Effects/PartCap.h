// PartCap: what a character's lost limb leaves in its place. Made by the character when a hit
// severs the limb, it spawns its gib effect and a gore effect on every sphere of the lost limb
// once, and keeps a blood generator attached to the cap's own bleeding node.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

struct ObjInitParams;

class PartCap : public QFLObject {
public:
    using Def = PartCapDef;
    // The creation record the character builds: the host as parent, the struck sphere as the
    // first word of the type's data.
    static constexpr int kCapParamType = 6;

    explicit PartCap(Object* object) : QFLObject(object) {}
    ~PartCap() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;

    Object* GetBloodGenerator() { return m_olBloodGenerator.GetObject(); }
    int GetBloodNode() const { return m_iBloodNode; }

private:
    int m_bReattach = 0;
    int m_iBloodNode = -1;
    ObjectLink m_olBloodGenerator;
};
