// Detector: an invisible volume (its own hidden model) that tells the objects it links to when a
// player, NPC or pushable enters it, stays in it each frame and leaves it. Collisions arrive in
// the detect pass; the run and post-run passes find who has left.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Detector : public QFLObject {
public:
    using Def = DetectorDef;
    enum Kind { kPlayer = 0, kNpcs = 1, kPlayerOrNpcs = 2, kPushable = 3 };

    struct Detectee {
        int stamp = 0;  // the unique number of the last frame the object was seen inside
        ObjectLink object;
    };

    explicit Detector(Object* object);
    ~Detector() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int PostRun() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int HandleMessageEnable(Param_Message* message);
    int HandleMessageDisable(Param_Message* message);
    int HandleMessageDestroy(Param_Message* message);
    void Destroy();

    bool IsInFront(Object* object) const;
    void AddDetectee(Object* object);
    int GetUniqueNumber() const { return m_iUniqueNumber; }
    int IncrementUniqueNumber() { return ++m_iUniqueNumber; }
    bool IsDisabled() const { return m_bDisabled; }
    bool IsRetired() const { return m_bDestroyed; }
    int NumDetectees() const { return m_Detectees.Count(); }
    Object* GetDetectee(int i) { return m_Detectees[i].object.GetObject(); }

private:
    bool Accepts(Object* object, int objectType) const;
    void Print(const char* text) const;
    void ReleaseDetectees();

    static const MessageMap s_msgmap[];

    int m_iUniqueNumber = 0;
    bool m_bDisabled = false;
    bool m_bDestroyed = false;
    DynamicArray<Detectee, 2> m_Detectees;
};
