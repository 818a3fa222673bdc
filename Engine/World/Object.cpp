#include "Engine/World/Object.h"

#include <cstdarg>
#include <cstdio>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/ObjectSceneGraph.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/World/WorldErrors.h"
#include "Include/Timer.h"

namespace {

unsigned int ClassIdOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

// Every child of the object that still exists, in list order.
template <class F>
void ForEachChild(Object* object, F f) {
    if (!object->HasChildren() || !object->GetChildList()) return;
    LinkManager& children = object->GetChildList()->GetChildren();
    for (int i = 0; i < children.GetCount();)
        if (Object* child = children.GetObject(i)) {
            f(child);
            ++i;
        }
}

}  // namespace

Object::Object()
    : m_dwObjectType(0),
      m_wTemplateIndex(kNoTemplate),
      m_wLinkID(0),
      m_pActor(nullptr),
      m_pParticleSystem(nullptr),
      m_dwLightingFlags(0),
      m_iLayer(-1),
      m_iHomeLayer(-1),
      m_dwVisiblePassStamp(0),
      m_dwPassStamp(0),
      m_wRunIndex(0),
      m_wDetectIndex(0),
      m_pChildList(nullptr),
      m_pTransformedNodes(nullptr),
      m_iTransformedNodeWords(0),
      m_bOwnsTransformedNodes(false),
      m_wTransformedNodeStamp(0),
      m_wTransformedSlot(0),
      m_pCLOD(nullptr),
      m_pCloth(nullptr),
      m_pNormals(nullptr),
      m_iMeshRefs(0),
      m_pMeshModel(nullptr),
      m_dwFlags(kRecalcLighting),
      m_ModelID(0),
      m_dwFlags2(kFindClosestLights),
      m_LightingID(0),
      m_iCurLOD(0),
      m_fCullDistance(kNeverCulled),
      m_pQFLObject(NullQFLObject::Get()),
      m_dwFlags3(0),
      m_pInstances(nullptr),
      m_fAlphaModulate(1.0f),
      m_iLightLayer(-1),
      m_pNextHash(nullptr),
      m_pMessageMap(nullptr),
      m_pMapScan(nullptr) {
    m_Box.SetToPoint(VECTOR3D(0.0f, 0.0f, 0.0f));
    for (unsigned char& light : m_byClosestLights) light = 0xFF;
    GetFrameDirty() = Frame();
}

Object::~Object() {
    Free();
    m_LinkManager.RemoveAllLinks();
}

Frame& Object::GetFrameDirty() {
    TheObjectSceneGraph().GeometryModified(this);
    return m_Frame;
}

void Object::SetTransformedNodes(unsigned int* block, int words) {
    if (m_bOwnsTransformedNodes) delete[] m_pTransformedNodes;
    m_bOwnsTransformedNodes = false;
    m_pTransformedNodes = block;
    m_iTransformedNodeWords = block ? words : 0;
    m_wTransformedNodeStamp = 0;
}

void Object::MakeObject(int templateIndex, ObjectTemplate* tmpl, const SimpleFrame* frame, bool fresh) {
    m_wTemplateIndex = static_cast<unsigned short>(templateIndex);
    m_dwObjectType = static_cast<unsigned int>(tmpl->GetObjectType());
    m_Params.SetParameters(tmpl->GetParams());
    if (const BoundingSphereAndBox* bounding = tmpl->GetBounding()) {
        m_Sphere = bounding->sphere;
        m_Box = bounding->box;
        m_dwFlags2 &= ~(kSphereValid | kSphereWorld | kBoxValid | kBoxWorld);
        ObjectBoundsLog::Note(this);
    }
    const unsigned int flags = tmpl->GetFlags();
    const bool templateBlock = !m_Params.GetBlock() || m_Params.GetBlock()->Type() == 0;
    if (!((flags & ObjectTemplate::kResolved) && templateBlock))
        g_Templatedb.ResolveTemplate(templateIndex, this);
    if (tmpl->GetModelId() != 0) {
        // The model itself, and a character's actor, are set up on first use.
        m_ModelID = tmpl->GetModelId();
        m_dwFlags2 &= ~kNeedReassociation;
        ObjectBoundsLog::Note(this);
    }
    if (flags & (1u << 4))
        SetRunState(kRunAlways);
    else if (!(flags & (1u << 1)))
        SetRunState(kRunVisible);
    if (flags & (1u << 5))
        SetDetectState(kDetectAlways);
    else if (!(flags & (1u << 2)))
        SetDetectState(kDetectVisible);
    if (fresh) {
        const unsigned int objectFlags = tmpl->GetObjectFlags();
        CastShadow((objectFlags & ObjectTemplate::kCastsShadow) != 0);
        ReceiveShadow((objectFlags & ObjectTemplate::kReceivesShadows) != 0);
        if (objectFlags & ObjectTemplate::kDynamic) SetIsDynamic(true);
        Show(true);
    }
    if (frame) GetFrameDirty() = *frame;
    m_dwFlags |= kCreated;
}

int Object::Initialize(ObjInitParams* params) {
    int result = CreateQFLObject(ClassIdOf(this), true, params);
    if (result != 0) return result;
    m_dwFlags2 &= ~kMovedAfterInit;
    return 0;
}

int Object::CreateQFLObject(unsigned int classId, bool initialize, ObjInitParams* params) {
    QFLObject* made = g_QFLHandler.GetObjectByID(this, classId);
    if (!made) return -18;
    DestroyQFLObject();
    m_pQFLObject = made;
    if (!initialize) return 0;
    int result = made->Initialize(params);
    if (result == 0) return 0;
    g_pObjectManager->RemoveObjectFromWorld(this);
    if (!made->IsNull()) g_QFLHandler.FreeObject(classId, made);
    m_pQFLObject = NullQFLObject::Get();
    return result;
}

int Object::DestroyQFLObject() {
    if (!m_pQFLObject->IsNull()) g_QFLHandler.FreeObject(ClassIdOf(this), m_pQFLObject);
    m_pQFLObject = NullQFLObject::Get();
    return 0;
}

void Object::Free() {
    g_pObjectManager->RemoveObjectFromWorld(this);
    DestroyQFLObject();
    g_pObjectManager->RemoveObjectFromRunList(this);
    g_pObjectManager->RemoveObjectFromDetectList(this);
    if (HasChildren()) g_pObjectManager->DestroyChildren(this);
    if (m_wLinkID != 0) {
        g_pObjectManager->GetLinkTable().ReleaseEnd(m_wLinkID);
        // The entry no longer names this record; a new occupant gets an entry of its own.
        m_wLinkID = 0;
    }
    m_LinkManager.RemoveAllLinks();
    FreeModel(true, true);
    m_Params.FreeInstanceParams();
    FreeInstances();
    m_CallBacks.Free();
}

void Object::Destroy() {
    if (IsDestroyed()) return;
    m_dwFlags |= kDestroyed;
    g_pObjectManager->AddObjectToDestroyQueue(this);
    ForEachChild(this, [](Object* child) {
        if (!child->IsDestroyed()) child->Destroy();
    });
}

void Object::Show(bool on) {
    SetBit(m_dwFlags, kVisible, on);
    TheObjectSceneGraph().SetNodeFlags(this);
    if (HasChildren()) g_pObjectManager->ShowChildren(this, on);
}

void Object::SetRunState(unsigned int state) {
    g_pObjectManager->RemoveObjectFromRunList(this);
    m_dwFlags = (m_dwFlags & ~kRunStateMask) | state;
    g_pObjectManager->AddObjectToRunList(this);
}

void Object::SetDetectState(unsigned int state) {
    g_pObjectManager->RemoveObjectFromDetectList(this);
    m_dwFlags = (m_dwFlags & ~kDetectStateMask) | state;
    g_pObjectManager->AddObjectToDetectList(this);
}

void Object::AddToPostRunList() { g_pObjectManager->AddObjectToPostFrameRunList(this); }

int Object::Run() {
    if (IsDestroyed()) return 0;
    unsigned int start = GetHiResTime_PS();
    int result = m_pQFLObject->Run();
    if (IsCreated()) CalculateRunTime(start);
    return result;
}

int Object::Detect() {
    if (IsDestroyed()) return 0;
    unsigned int start = GetHiResTime_PS();
    int result = m_pQFLObject->Detect();
    if (IsCreated()) CalculateDetectTime(start);
    return result;
}

int Object::PostRun() {
    if (IsDestroyed()) return 0;
    unsigned int start = GetHiResTime_PS();
    int result = m_pQFLObject->PostRun();
    if (IsCreated()) CalculateRunTime(start);
    return result;
}

int Object::ReceiveCollision(Param_Collide* collide) {
    if (IsDestroyed()) return 0;
    return m_pQFLObject->ReceiveCollision(collide);
}

QFLObject* Object::GetQFLObject() const {
    if (!m_pQFLObject->VerifyEngineObject(this)) {
        const_cast<Object*>(this)->Error("QFLObject not initialized!  GetQFLObject() returning NULL");
        return nullptr;
    }
    return m_pQFLObject;
}

void Object::Error(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WorldError("%s", text);
}

// ---- Messages ---------------------------------------------------------------------------------------

unsigned int MessageMap::Message(Object* object) const {
    if (iMessage != -1) return static_cast<unsigned int>(iMessage);
    const int* value = object->GetParams().GetPointer(iParamIndex, -1);
    // Without the parameter the entry takes message 0 only: no message.
    return value ? static_cast<unsigned int>(*value) : 0;
}

QFLMessageHandler Object::MapMessageToMethod(Param_Message* message) {
    const QFLMessageHandler byDefault = &QFLObject::ReceiveMessage;
    if (!m_pMessageMap) return byDefault;
    // A message shorter than its number field matches no entry.
    const bool hasNumber = message->size >= 4;
    const unsigned int number = hasNumber ? message->message->GetMsgValue() & 0xFFFF : 0;
    while (m_pMapScan) {
        const MessageMap* entry = m_pMapScan;
        if (entry->IsEnd()) return byDefault;
        if (entry->IsChain()) {
            m_pMapScan = entry->pNext;
            continue;
        }
        m_pMapScan = entry + 1;
        // An object without the entry's parameter has no number for it.
        if (entry->iMessage == -1 && !m_Params.GetPointer(entry->iParamIndex, -1)) continue;
        if (hasNumber && entry->Message(this) == number) return entry->pfnHandler;
    }
    return byDefault;
}

int Object::ReceiveMessage(Param_Message* message) {
    if (IsDestroyed()) return 0;
    ResetMapScan();
    for (;;) {
        QFLMessageHandler handler = MapMessageToMethod(message);
        int result = (m_pQFLObject->*handler)(message);
        if (result != 0) return result;
        if (AtEndOfMapScan()) return 0;
    }
}

// ---- Groups of objects ------------------------------------------------------------------------------

void Object::SetAllNotCollideable(bool on) {
    SetNotCollideable(on);
    SetChildrenAndAttachmentNotCollideable(on);
}

void Object::SetChildrenAndAttachmentNotCollideable(bool on) {
    ForEachChild(this, [on](Object* child) {
        child->SetNotCollideable(on);
        child->SetChildrenAndAttachmentNotCollideable(on);
    });
}

void Object::SetAlphaModulateForAttachedAndChild(float alpha) {
    m_fAlphaModulate = alpha;
    SetBit(m_dwFlags2, kAllAlpha, alpha < 0.5f);
    m_dwFlags2 &= ~kFadingIn;
    if (!HasChildren() || !GetChildList()) return;
    LinkManager& children = GetChildList()->GetChildren();
    for (int i = children.GetCount() - 1; i >= 0; --i) {
        Object* child = children.GetObject(i);
        if (!child) continue;
        child->m_fAlphaModulate = alpha;
        child->m_dwFlags2 &= ~kFadingIn;
        SetBit(child->m_dwFlags2, kAllAlpha, alpha < 0.5f);
    }
}

void Object::SetObjectWillNeverBeSaved(bool on) {
    SetBit(m_dwFlags2, kNeverSaved, on);
    ForEachChild(this, [on](Object* child) { SetBit(child->m_dwFlags2, kNeverSaved, on); });
}

void Object::DoFadeIn() {
    if (m_fAlphaModulate != 1.0f || g_GameState.IsPendingPauseMode()) return;
    m_fAlphaModulate = 0.0f;
    m_dwFlags2 |= kFadingIn;
}

void Object::Moved() {
    m_dwFlags |= kShadowNeedsUpdate;
    if (!m_pInstances) m_dwFlags2 &= ~(kSphereValid | kBoxValid);
    ObjectBoundsLog::Note(this);
    m_dwFlags2 |= kFindClosestLights | kParentMoved | kMovedAfterInit;
}

// The row is resolved first: a template no object was made from yet still holds identifiers where
// its parameters name templates.
int Object::SwitchTemplates(int templateIndex) {
    ObjectTemplate* next = g_Templatedb.GetTemplate(templateIndex);
    ObjectTemplate* current = g_Templatedb(m_wTemplateIndex);
    Output* out = g_Debug.GetOutput();
    if (!next || !current || next->GetClassId() != current->GetClassId()) {
        out->Error("Cannot switch templates to different object");
        return 0;
    }
    if (m_Params.GetBlock() && m_Params.GetBlock()->Type() != 0) {
        out->Error("Cannot switch from instanced object");
        return 0;
    }
    m_wTemplateIndex = static_cast<unsigned short>(templateIndex);
    m_Params.FreeInstanceParams();
    m_Params.SetParameters(next->GetParams());
    return 1;
}

void Object::CopyParams(ParamClass other) { m_Params.CopyFrom(other, true); }
