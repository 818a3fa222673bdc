#include "Game/Scenery/CharacterMorpher.h"

#include <cmath>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Model/Model.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Player/CameraSubject.h"
#include "Shared/DataResource.h"

namespace {

// What the morpher does where its template lacks a parameter.
constexpr struct {
    float morphTime = 2.0f;
    int morphStyle = CharacterMorpher::kLinear;
} kDefault;

constexpr float kPi = 3.14159265f;

// Only the first vertex of each figure corresponds.
const int kFirstVertexOnly[] = {0};

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// The kinds go into the list once for the program: a morpher ending while another runs must not
// empty the list the other reads.
void RegisterKinds() {
    static RageModeMorph rage;
    static Halvex2Morph halvex;
}

// The kind of a model by its name; null when none fits.
CharMorphArray* KindOf(const Model* model) {
    return model ? CharMorphArray::GetArrayFromList(CharMorphArray::FindInList(model->GetName())) : nullptr;
}

// The models and characters taken for one update, each given back when the update ends.
struct Held {
    Model* model[2] = {nullptr, nullptr};
    Character* character[2] = {nullptr, nullptr};
    ~Held() {
        for (Model* m : model)
            if (m) m->Release(0);
        for (Character* c : character)
            if (c) c->Release(0);
    }
    bool AllLoaded() const {
        for (const Model* m : model)
            if (!m || !m->IsValid()) return false;
        for (const Character* c : character)
            if (!c || !c->IsValid()) return false;
        return true;
    }
};

}  // namespace

// ---- Morph kinds ------------------------------------------------------------------------------------

DynamicArray<CharMorphArray*, 4> CharMorphArray::s_daArrayList;

CharMorphArray::CharMorphArray(const int* table, int count) : m_pTable(table), m_iCount(count) {}

int CharMorphArray::FindInList(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < s_daArrayList.Count(); ++i)
        if (std::strstr(name, s_daArrayList[i]->GetModelName())) return i;
    return -1;
}

int CharMorphArray::FindInList(const CharMorphArray* kind) {
    return kind ? FindInList(kind->GetModelName()) : -1;
}

CharMorphArray* CharMorphArray::GetArrayFromList(int i) {
    return i >= 0 && i < s_daArrayList.Count() ? s_daArrayList[i] : nullptr;
}

// A kind is listed by the most derived constructor, once its name can be asked.
void CharMorphArray::Register() {
    if (FindInList(this) == -1) s_daArrayList.Add(this);
}

RageModeMorph::RageModeMorph() : CharMorphArray(kFirstVertexOnly, 1) { Register(); }

Halvex2Morph::Halvex2Morph() : CharMorphArray(kFirstVertexOnly, 1) { Register(); }

// ---- The morpher ------------------------------------------------------------------------------------

CharacterMorpher::CharacterMorpher(Object* object) : QFLObject(object) { RegisterKinds(); }

CharacterMorpher::~CharacterMorpher() {
    if (Object* source = m_olSource.GetObject()) {
        source->CastShadow(true);
        source->SetAlphaModulate(1.0f);
    }
    m_olSource.ReleaseObject();
}

float CharacterMorpher::Fraction(float time, float duration, int style) {
    float f = duration > 0.0f ? time / duration : 1.0f;
    if (style == kSineSpline) f = (1.0f - std::cos(kPi * f)) * 0.5f;
    return f;
}

int CharacterMorpher::Initialize(const ObjInitParams* params) {
    Object* self = m_pEngineObject;
    Object* source = params && params->iParamType == kChildOfCharacter
                         ? const_cast<ObjectLink&>(params->parent).GetObject()
                         : nullptr;
    if (!source || !source->GetActor() || !self->GetActor()) {
        self->Destroy();
        return -6;
    }
    self->SetNotCollideable(true);
    m_olSource.SetObject(source);
    source->CastShadow(false);
    self->CastShadow(true);
    self->DisableAlphaShadow(true);
    if (const int anim = ParamInt(Def::MorphAnim, 0); anim != 0 && anim != -1) {
        ActorSetChannel request;
        request.animation = static_cast<DataUnitID>(anim);
        self->GetActor()->SetChannel(0, &request);
    }
    m_fMorphTime = 0.0f;
    self->SetZBias(true);
    AddObjectToWorld(params);
    return 0;
}

int CharacterMorpher::Save(DataResource* r) {
    if (const int e = r->Write(m_fMorphTime)) return e;
    return m_olSource.Save(r);
}

int CharacterMorpher::Load(DataResource* r) {
    float time = 0.0f;
    m_olSource.ReleaseObject();
    if (r->Read(&time) != 0 || m_olSource.Load(r) != 0) return -9;
    m_fMorphTime = std::isfinite(time) && time > 0.0f ? time : 0.0f;
    return 0;
}

void CharacterMorpher::End(Object* source) {
    if (source) {
        source->CastShadow(true);
        source->SetAlphaModulate(1.0f);
    }
    m_olSource.ReleaseObject();
    m_pEngineObject->Destroy();
}

void CharacterMorpher::Finish(Object* source, Model* morphModel) {
    Object* self = m_pEngineObject;
    source->ChangeModel(morphModel, true);
    Actor* own = self->GetActor();
    const DataUnitID anim = own ? own->GetAnimID(0) : DataUnitID();
    if (anim != 0 && source->GetActor()) {
        // The source goes on with the morph's motion from where the morph has it.
        ActorSetChannel request;
        request.flags = ActorSetChannel::kTime;
        request.animation = anim;
        request.blendAnimation = 0;
        request.time = own->GetAnimTime(0);
        request.transitionTime = request.time;
        source->GetActor()->SetChannel(0, &request);
    }
    End(source);
}

int CharacterMorpher::Detect() {
    Object* self = m_pEngineObject;
    if (self->IsDestroyed()) return 0;
    Object* source = m_olSource.GetObject();
    if (!source || !source->GetActor() || !self->GetActor()) {
        End(source);
        return 0;
    }
    Held held;
    held.model[0] = source->GetModel(eIsAsync);
    held.model[1] = self->GetModel(eIsAsync);
    held.character[0] = source->GetActor()->GetCharacter(eIsAsync);
    held.character[1] = self->GetActor()->GetCharacter(eIsAsync);
    if (!held.AllLoaded()) return 0;

    m_fMorphTime += g_GameState.GetTimeStep();
    const float duration = ParamFloat(Def::MorphTime, kDefault.morphTime);
    if (m_fMorphTime >= duration) {
        Finish(source, held.model[1]);
        return 0;
    }
    const float f = Fraction(m_fMorphTime, duration, ParamInt(Def::MorphStyle, kDefault.morphStyle));

    const bool player = source == g_ObjectManager.GetPlayerObject();
    CameraSubject* subject = player ? CameraSubject::Get(source) : nullptr;
    if (f <= 0.5f) {
        self->SetAlphaModulate(Clamp01(f));
        source->SetAlphaModulate(1.0f);
        if (subject && subject->GetCameraAlpha() > 1.0f) subject->SetCameraAlpha(1.0f);
    } else {
        const float fade = Clamp01(1.0f - f);
        source->SetAlphaModulate(fade);
        if (subject) {
            const float alpha = subject->GetCameraAlpha() < fade ? subject->GetCameraAlpha() : fade;
            subject->SetCameraAlpha(alpha);
            source->SetAlphaModulateForAttachedAndChild(alpha);
            subject->SetCameraAlpha(1.0f);
        }
        self->SetAlphaModulate(1.0f);
    }
    self->GetFrameDirty() = source->GetFrame();

    VECTOR3D* from = source->GetActor()->GetActorSkin(false);
    VECTOR3D* to = self->GetActor()->GetActorSkin(false);
    if (!from || !to) return 0;
    const CharMorphArray* sourceKind = KindOf(held.model[0]);
    const CharMorphArray* morphKind = KindOf(held.model[1]);
    if (!sourceKind || !morphKind) {
        End(source);
        return 0;
    }
    const int fromSize = source->GetActor()->GetSkin()->GetSkinSize();
    const int toSize = self->GetActor()->GetSkin()->GetSkinSize();
    for (int i = 0; i < sourceKind->GetCount() && i < morphKind->GetCount(); ++i) {
        const int a = sourceKind->GetTable()[i], b = morphKind->GetTable()[i];
        if (a < 0 || a >= fromSize || b < 0 || b >= toSize) continue;
        const VECTOR3D p = from[a], q = to[b];
        from[a] = to[b] = p * (1.0f - f) + q * f;
    }
    return 0;
}
