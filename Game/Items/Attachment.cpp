#include "Game/Items/Attachment.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

// What the attachment does where its template lacks a parameter.
constexpr struct { int createWhenInit = 1; } kDefault;

constexpr unsigned int kLightSourceType = 14;

}  // namespace

const MessageMap Attachment::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgOn, &Attachment::HandleMessageOn),
    MessageMap::Parameter(Def::MsgOff, &Attachment::HandleMessageOff),
    MessageMap::End(),
};

Attachment::Attachment(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Attachment::~Attachment() { DestroyEffects(); }

int Attachment::Initialize(const ObjInitParams*) {
    if (ParamInt(Def::CreateWhenInit, kDefault.createWhenInit)) SpawnEffects();
    m_pEngineObject->SetNeverCollideable(true);
    return 0;
}

int Attachment::PostRun() {
    SpawnEffects();
    return 0;
}

int Attachment::HandleMessageOn(Param_Message*) {
    SpawnEffects();
    return 0;
}

int Attachment::HandleMessageOff(Param_Message*) {
    DestroyEffects();
    return 0;
}

void Attachment::SpawnEffects() {
    m_iLoadedCount = 0;
    if (!m_Effects.IsEmpty()) return;
    int count = 0;
    const int* list = ParamList(Def::EffectObjs, &count);
    for (int i = 0; i < count; ++i) {
        if (list[i] == -1) continue;
        WeaponEffectParams record;
        record.SetParent(m_pEngineObject);
        record.SetWeapon(m_pEngineObject);
        SimpleFrame frame = m_pEngineObject->GetFrame();
        if (Object* effect = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &record, list[i])) {
            m_Effects.Add(ObjectLink(effect));
            effect->SetObjectWillNeverBeSaved(true);
            if (effect->GetObjectType() == kLightSourceType) effect->GetLinks().AddLink(m_pEngineObject);
        }
        record.ReleaseParent();
        record.ReleaseSpawner();
        record.ReleaseWeapon();
    }
}

void Attachment::DestroyEffects() {
    // Smoke is let go to die away by itself once its class is built; until then every effect goes.
    for (ObjectLink& link : m_Effects)
        if (Object* effect = link.GetObject()) effect->Destroy();
    m_Effects.Clear();
    m_iLoadedCount = 0;
}

Object* Attachment::GetEffectObject(int i) {
    if (i < 0 || i >= m_Effects.Count()) return nullptr;
    return m_Effects[i].GetObject();
}

int Attachment::Save(DataResource* r) {
    r->Write(m_Effects.IsEmpty() ? m_iLoadedCount : m_Effects.Count());
    return 0;
}

int Attachment::Load(DataResource* r) {
    int out = 0;
    r->Read(&out);
    m_iLoadedCount = out >= 1 ? out : 0;
    if (out >= 1) m_pEngineObject->AddToPostRunList();
    return 0;
}
