#include "Game/Level/Detector.h"

#include "Engine/Collide/Collision.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int enabled = 1;
    int type = Detector::kPlayer;
    int destroy = 1;
    int front = 0;
} kDefault;

constexpr int kTypePlayer = 3;
constexpr int kTypeGroundEnemy = 7;
constexpr unsigned int kPushableClass = 0x10036;

bool IsPushable(const Object* object) {
    if (!object) return false;
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row && row->GetClassId() == kPushableClass;
}

}  // namespace

const MessageMap Detector::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgEnable, &Detector::HandleMessageEnable),
    MessageMap::Parameter(Def::MsgDisable, &Detector::HandleMessageDisable),
    MessageMap::Parameter(Def::MsgDestroy, &Detector::HandleMessageDestroy),
    MessageMap::End(),
};

Detector::Detector(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Detector::~Detector() {
    if (m_pEngineObject && m_pEngineObject->GetModelID() != 0)
        g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 0, ePrefetchUnlock, true);
    ReleaseDetectees();
}

void Detector::ReleaseDetectees() { m_Detectees.Clear(); }

void Detector::Print(const char* text) const {
    if (!g_pDebug || !g_pDebug->GetOutput()) return;
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    g_pDebug->GetOutput()->Print("Detector (%.0f, %.0f, %.0f)%s", at.x, at.y, at.z, text);
}

int Detector::Initialize(const ObjInitParams* params) {
    m_bDisabled = ParamInt(Def::Enabled, kDefault.enabled) == 0;
    m_pEngineObject->Show(false);
    if (m_pEngineObject->GetModelID() == 0) return -5;
    g_pModeldb->Prefetch(m_pEngineObject->GetModelID(), 1, ePrefetchLock, true);
    AddObjectToWorld(params);
    return 0;
}

int Detector::Run() {
    IncrementUniqueNumber();
    if (m_Detectees.Count() > 0) m_pEngineObject->AddToPostRunList();
    return 0;
}

bool Detector::Accepts(Object* object, int objectType) const {
    switch (ParamInt(Def::Type, kDefault.type)) {
        case kPlayer:
            return objectType == kTypePlayer;
        case kNpcs:
            return objectType == kTypeGroundEnemy;
        case kPlayerOrNpcs:
            return objectType == kTypePlayer || objectType == kTypeGroundEnemy;
        case kPushable:
            return IsPushable(object);
        default:
            return false;
    }
}

int Detector::ReceiveCollision(Param_Collide* collision) {
    if (m_bDestroyed) return 0;
    LinkWalker links;
    links.SetObject(m_pEngineObject);
    if (!links.Next()) {
        Destroy();  // nobody left to tell
        return 0;
    }
    if (!collision || !collision->m_pOther) return 0;
    Object* other = collision->m_pOther;
    for (int i = 0; i < m_Detectees.Count(); ++i) {
        Object* o = m_Detectees[i].object.GetObject();
        if (o != other || IsPushable(o)) continue;
        if (!m_bDisabled) g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgStay, other);
        // The stay message may have retired, disabled or destroyed the detector.
        if (m_bDestroyed || m_pEngineObject->IsDestroyed() || i >= m_Detectees.Count()) return 0;
        m_Detectees[i].stamp = m_iUniqueNumber;
        return 0;
    }
    if (ParamInt(Def::Destroy, kDefault.destroy) && m_Detectees.Count() > 0) return 0;
    if (m_bDisabled || !Accepts(other, collision->m_nOtherType)) return 0;
    AddDetectee(other);
    if (ParamInt(Def::Front, kDefault.front) && !IsInFront(other)) return 0;
    Print(": Dectectee Entered!");
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgEnter, other);
    return 0;
}

void Detector::AddDetectee(Object* object) {
    Detectee& d = m_Detectees[m_Detectees.Add(Detectee())];
    d.object.SetObject(object);
    d.stamp = m_iUniqueNumber;
    if (m_Detectees.Count() == 1 && !m_bDisabled) m_pEngineObject->SetRunState(Object::kRunAlways);
}

int Detector::PostRun() {
    const bool frontOnly = ParamInt(Def::Front, kDefault.front) != 0;
    for (int i = 0; i < m_Detectees.Count();) {
        if (m_Detectees[i].stamp == m_iUniqueNumber) {
            ++i;
            continue;
        }
        // Gone or left. One that left through the back of a front-only detector goes without a
        // word; one that no longer exists needs no front test.
        Object* o = m_Detectees[i].object.GetObject();
        const bool announced = !(frontOnly && o && !IsInFront(o));
        if (announced && !IsPushable(o)) {
            Print(": Dectectee Left!");
            if (!m_bDisabled) g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgLeave, o);
        }
        if (i < m_Detectees.Count()) m_Detectees.Remove(i);
        if (announced && ParamInt(Def::Destroy, kDefault.destroy)) Destroy();
    }
    if (m_Detectees.Count() == 0 && !m_pEngineObject->IsDestroyed())
        m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

bool Detector::IsInFront(Object* object) const {
    VECTOR3D centre;
    m_pEngineObject->GetBoundingBox().GetCenter(centre);
    const Frame& f = m_pEngineObject->GetFrame();
    return (object->GetPosition() - f.TransformPoint(centre)).Dot(f.GetAxis(2)) < 0.0f;
}

int Detector::HandleMessageEnable(Param_Message*) {
    if (m_bDisabled) Print("ENABLED!");
    m_bDisabled = false;
    return 0;
}

int Detector::HandleMessageDisable(Param_Message*) {
    if (!m_bDisabled) Print("DISABLED!");
    m_bDisabled = true;
    ReleaseDetectees();
    if (m_pEngineObject->RunState() != Object::kRunNever) m_pEngineObject->SetRunState(Object::kRunNever);
    return 0;
}

int Detector::HandleMessageDestroy(Param_Message*) {
    Print("DESTROYED!");
    Destroy();
    return 0;
}

void Detector::Destroy() {
    ReleaseDetectees();
    if (m_pEngineObject->IsMultiLinked()) {
        m_bDestroyed = true;
        m_pEngineObject->SetNeverCollideable(true);
        m_pEngineObject->SetRunState(Object::kRunNever);
    } else {
        m_pEngineObject->Destroy();
    }
}

int Detector::RestoreMethod() const {
    if (m_bDestroyed) return kRestoreLeaveOut;
    if (m_pEngineObject->RunState() != Object::kRunNever) return kRestoreFull;
    return !m_bDisabled == (ParamInt(Def::Enabled, kDefault.enabled) != 0) ? kRestoreAsLevel : kRestoreFull;
}

int Detector::Save(DataResource* r) {
    r->Write(m_bDisabled);
    r->Write(m_Detectees.Count());
    for (Detectee& d : m_Detectees) d.object.Save(r);
    return 0;
}

int Detector::Load(DataResource* r) {
    r->Read(&m_bDisabled);
    int count = 0;
    r->Read(&count);
    // Each link takes four bytes: a count beyond what is left is a damaged record.
    if (count < 0 || static_cast<unsigned int>(count) > r->BytesRemaining() / 4) return -1;
    ReleaseDetectees();
    for (int i = 0; i < count; ++i) {
        Detectee& d = m_Detectees[m_Detectees.Add(Detectee())];
        d.object.Load(r);
    }
    return 0;
}
