// LineOfDialog: the template of one line of dialog ("Line of Dialog"): an animation list, a delay
// and one sound per section of the line, with the camera placement of its conversation. The line's
// objects do nothing; speakers read the template through GetAnimAndSound.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Shared/DataTypes.h"
#include "Game/GeneratedFiles/Definitions.h"

class LineOfDialog : public QFLObject {
public:
    using Def = LineOfDialogDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit LineOfDialog(Object* object) : QFLObject(object) {}
    int Run() override { return 0; }
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    int ReceiveMessage(Param_Message*) override { return 0; }
    int Load(DataResource*) override { return 0; }
    int Save(DataResource*) override { return 0; }
    using QFLObject::Initialize;
    virtual int Initialize() { return 0; }

    // The line of template `line`: an animation chosen from its list (preferring one already
    // loaded; 0 for none), its delay, and the sound of `section` (0 past the list). Returns the
    // number of sounds of the line; 0 for a row that is no line.
    static int GetAnimAndSound(int line, DataUnitID* anim, float* delay, DataUnitID* sound, int section);
};
