#include "Game/Conversation/LineOfDialog.h"

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/DecisionRandom.h"

int LineOfDialog::GetAnimAndSound(int line, DataUnitID* anim, float* delay, DataUnitID* sound, int section) {
    if (anim) *anim = 0;
    if (delay) *delay = 0.0f;
    if (sound) *sound = 0;
    ObjectTemplate* row = line >= 0 ? g_Templatedb(line) : nullptr;
    if (!row) return 0;
    ParamClass& p = row->GetParams();
    int animCount = 0;
    auto* anims = reinterpret_cast<DataUnitID*>(p.List(Def::DialogAnimation, &animCount));
    if (anim)
        *anim = anims && animCount > 0
                    ? g_Animdb.ChooseDataUnit(anims, animCount,
                                              animCount > 1 ? DecisionRand() % animCount : -1, -1)
                    : DataUnitID(0);
    if (delay) *delay = p.Float(Def::DialogAnimDelay, 0.0f);
    int soundCount = 0;
    int* sounds = p.List(Def::DialogSound, &soundCount);
    if (sound && sounds && section >= 0 && section < soundCount)
        *sound = DataUnitID(static_cast<unsigned int>(sounds[section]));
    return soundCount;
}
