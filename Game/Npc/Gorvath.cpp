#include "Game/Npc/Gorvath.h"

namespace {

// The scene behaviour and the creature's own variant, by their ids in the behaviour table.
constexpr int kTambleBehaviorId = 21;
constexpr int kGorvathTambleBehaviorId = 55;

}  // namespace

int Gorvath::Initialize(const ObjInitParams* params) {
    const int result = Npc::Initialize(params);
    if (result != 0) return result;
    int count = 0;
    const int* channels = ParamList(Def::NeckChans, &count);
    for (int i = 0; channels && i < count; ++i) GetGazeSystem().AddNeckChannel(channels[i]);
    return 0;
}

int Gorvath::ConvertBehaviorID(int id) const {
    return id == kTambleBehaviorId ? kGorvathTambleBehaviorId : id;
}

int Gorvath::GetBehaviorParam(int behaviorId) const {
    // Without its own scene template it plays the scenes as every NPC does.
    if ((behaviorId == kTambleBehaviorId || behaviorId == kGorvathTambleBehaviorId) &&
        ParamInt(Def::GorvathTamble, -1) != -1)
        return Def::GorvathTamble;
    return Npc::GetBehaviorParam(behaviorId);
}
