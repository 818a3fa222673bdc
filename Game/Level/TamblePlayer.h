// TamblePlayer: a level object that plays its scripted scene when it receives its play message,
// lets the player skip every skippable scene that plays (the next-chapter and skip commands),
// and, when its scene has ended, sends its done message and, unless told otherwise, destroys
// itself.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class TamblePlayer : public QFLObject {
public:
    using Def = TAMBLEPlayerDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    // The commands that skip: to the next chapter, and to the end.
    static constexpr int kCommandNextChapter = 1072;
    static constexpr int kCommandSkipToEnd = 1071;

    explicit TamblePlayer(Object* object);
    ~TamblePlayer() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int Prefetch(Param_Message* message);
    int Play(Param_Message* message);
    int Destroy(Param_Message* message);

    unsigned int GetPlayHandle() const { return m_uiPlayHandle; }
    bool IsDestroyPending() const { return m_bDestroyPending != 0; }

private:
    static const MessageMap s_msgmap[];

    InputDeviceUser m_InputUser;
    unsigned int m_uiPlayHandle = 0;
    int m_bDestroyPending = 0;
};
