// Counter: an invisible level object that counts messages up and down and sends its message each
// time the count comes to exactly zero, at once or, if asked, only if it still is at the frame's end.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Counter : public QFLObject {
public:
    using Def = CountDownToZeroDef;

    explicit Counter(Object* object);
    ~Counter() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override { return 0; }
    int PostRun() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int HandleMessageIncrease(Param_Message* message);
    int HandleMessageDecrease(Param_Message* message);
    int HandleMessageReset(Param_Message* message);

    int GetCount() const { return m_iCount; }

private:
    void CheckZero();
    void SendZero();

    static const MessageMap s_msgmap[];

    int m_iCount = 0;
};
