#include "Game/Scenery/MorphingModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

// What the morph does where its template lacks a parameter.
constexpr struct {
    int autoStart = 0;
    int looping = 0;
    int destroyWhenEnded = 0;
    int singleLandLink = 0;
    int stopSound = 0;
    int fadeFrame = 0;
    int useBoundInfo = 0;
    float genTime = 0.0f;
} kDefault;

// The least level-of-detail distance of the morph's own model.
constexpr float kLeastLodDistance = 100.0f;

// The message a set-time message carries after its header: the segment and its new time.
struct SetTimeMessage {
    GameMessage header;
    int32_t segment;
    float time;
};
static_assert(sizeof(SetTimeMessage) == 20);

BoundingSphere SphereOfBox(const BoundingBox& b) {
    const VECTOR3D diagonal = b.edge[0] + b.edge[1] + b.edge[2];
    return BoundingSphere(b.corner + diagonal * 0.5f, diagonal.Mag() * 0.5f);
}

}  // namespace

const MessageMap MorphingModel::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgOn, &MorphingModel::HandleMessageOn),
    MessageMap::Parameter(Def::MsgOff, &MorphingModel::HandleMessageOff),
    MessageMap::Parameter(Def::MsgReverse, &MorphingModel::HandleMessageReverse),
    MessageMap::Fixed(kMsgReset, &MorphingModel::HandleMessageReset),
    MessageMap::Fixed(kMsgSetTime, &MorphingModel::HandleMessageSetTime),
    MessageMap::End(),
};

MorphingModel::MorphingModel(Object* object) : QFLObject(object) {
    m_Flags = kForwards;
    if (object) object->RegisterMessageMap(s_msgmap);
}

MorphingModel::~MorphingModel() {
    StopSound(false);
    m_Times.Clear();
    m_olParent.ReleaseObject();
}

void MorphingModel::ReadFlags() {
    m_Flags &= ~(kLooping | kDestroyAtEnd | kUseBounds);
    if (ParamInt(Def::Looping, kDefault.looping)) m_Flags |= kLooping;
    if (ParamInt(Def::DestroyWhenEnded, kDefault.destroyWhenEnded)) m_Flags |= kDestroyAtEnd;
    if (ParamInt(Def::UseBoundInfo, kDefault.useBoundInfo)) m_Flags |= kUseBounds;
}

int MorphingModel::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    o->DontSaveUniqueModel(true);
    o->FreeModel(false, false);
    if (ParamInt(Def::SingleLandLink, kDefault.singleLandLink)) o->SetSingleLayerLinksOnly(true);
    if (params) m_olParent = params->parent;
    ReadFlags();
    if (!ParamInt(Def::AutoStart, kDefault.autoStart)) m_Flags |= kStopped;

    int models = 0, times = 0;
    ParamList(Def::Models, &models);
    const int* list = ParamList(Def::MorphTimes, &times);
    const bool looping = (m_Flags & kLooping) != 0;
    const char* error = nullptr;
    if (models < 2)
        error = " You need at least two models.";
    else if (looping && times != models)
        error = " The # of time params should match the # of models.";
    else if (!looping && times != models - 1)
        error = " The # of time params should be one less than of the models.";
    else if (looping && (m_Flags & kDestroyAtEnd))
        error = " Cannot destroy when reaching the end since it is set to loop.";
    if (error) {
        o->Error("%s", error);
        return -18;
    }
    m_fTotalTime = 0.0f;
    for (int i = 0; i < times; ++i) {
        float t;
        std::memcpy(&t, &list[i], sizeof t);
        if (!(t > 0.0f)) {
            o->Error(" Morphing time must be a positive value.");
            return -18;
        }
        m_Times.Add(t);
        m_fTotalTime += t;
    }
    AddObjectToWorld(params);
    return 0;
}

Model* MorphingModel::KeyModel(int index) const {
    int count = 0;
    const int* list = ParamList(Def::Models, &count);
    if (!list || index < 0 || index >= count || list[index] == 0) return nullptr;
    return g_Modeldb.GetModelFromId(static_cast<DataUnitID>(list[index]));
}

bool MorphingModel::SetupMorphTargetModel(bool relink) {
    Object* o = m_pEngineObject;
    Model* key = KeyModel(m_iCurrentSegment);
    if (!key) return false;
    if (!key->IsValid()) {
        key->Release();
        return false;
    }
    Model* own = o->HasModel() ? o->GetModel(eIsNotAsync) : nullptr;
    // A key model of another vertex count than the first would be read past its end.
    Model* first = KeyModel(0);
    const bool fits = first && first->IsValid() && first->GetNumVertices() == key->GetNumVertices() &&
                      (!own || own->GetNumVertices() == key->GetNumVertices());
    if (first) first->Release();
    if (!fits) {
        o->Error(" Every model must have as many vertices as the first.");
        m_Flags |= kStopped;
        if (own) own->Release();
        key->Release();
        return false;
    }
    if (!own) {
        StaticModel* copy = g_Modeldb.CreateUniqueStaticModel(key);
        if (!copy) {
            key->Release();
            return false;
        }
        copy->FreeBounds();
        if (copy->GetSwitchDistance() < kLeastLodDistance) copy->SetSwitchDistance(kLeastLodDistance);
        o->ChangeModel(copy, DoesAddToWorld());
        if (copy->GetBoundingSphere().radius == 0.0f) o->SetNotCollideable(true);
        own = copy;
    }
    if (relink) {
        PreMove();
        own->SetBoundingBox(key->GetBoundingBox());
        BoundingSphere s = key->GetBoundingSphere();
        own->SetBoundingSphere(&s);
        o->Moved();
        PostMove();
    }
    if (m_Flags & kUseBounds) {
        o->SetNotCollideable(false);
        auto* from = key->Type() == eGeometryStatic ? static_cast<StaticModel*>(key) : nullptr;
        auto* to = own->Type() == eGeometryStatic ? static_cast<StaticModel*>(own) : nullptr;
        const int n = from ? from->GetNumNodes() : 0;
        if (to && n > 0 && to->AllocateBoundingNodes(n, static_cast<BTREE_TYPE>(from->GetNodeType())) == 0) {
            for (int i = 0; i < n; ++i) {
                if (to->GetChildren() && from->GetChildren()) to->GetChildren()[i] = from->GetChildren()[i];
                if (to->GetSpheres() && from->GetSpheres()) to->GetSpheres()[i] = from->GetSpheres()[i];
                if (to->GetBoxNodes() && from->GetBoxNodes()) to->GetBoxNodes()[i] = from->GetBoxNodes()[i];
            }
        }
        m_Flags &= ~kSetUpAgain;
    } else {
        o->SetNeverCollideable(true);
    }
    own->Release();
    key->Release();
    return true;
}

void MorphingModel::Blend(int from, int to, float f) {
    Object* o = m_pEngineObject;
    Model* a = KeyModel(from);
    Model* b = KeyModel(to);
    Model* own = o->GetModel(eIsNotAsync);
    if (a && b && own && a->IsValid() && b->IsValid()) {
        const int n = own->GetNumVertices();
        if (a->GetNumVertices() != n || b->GetNumVertices() != n) {
            // Refused: a shorter key model would be read past its end.
            o->Error(" Every model must have as many vertices as the first.");
            m_Flags |= kStopped;
        } else {
            PreMove();
            const VECTOR3D* va = a->GetVertices();
            const VECTOR3D* vb = b->GetVertices();
            VECTOR3D* v = own->GetVertices();
            VECTOR3D lo, hi;
            for (int i = 0; i < n; ++i) {
                v[i] = va[i] + (vb[i] - va[i]) * f;
                if (i == 0) lo = hi = v[i];
                lo = VECTOR3D(std::fmin(lo.x, v[i].x), std::fmin(lo.y, v[i].y), std::fmin(lo.z, v[i].z));
                hi = VECTOR3D(std::fmax(hi.x, v[i].x), std::fmax(hi.y, v[i].y), std::fmax(hi.z, v[i].z));
            }
            const VECTOR3D size = hi - lo;
            const BoundingBox box(lo, VECTOR3D(size.x, 0, 0), VECTOR3D(0, size.y, 0), VECTOR3D(0, 0, size.z));
            own->SetBoundingBox(box);
            BoundingSphere sphere = SphereOfBox(box);
            own->SetBoundingSphere(&sphere);
            o->Moved();
            PostMove();
            o->GetFrameDirty();
            o->SetShouldRecalcLights();
        }
    }
    if (a) a->Release();
    if (b) b->Release();
    if (own) own->Release();
}

int MorphingModel::KeyCount() const {
    int count = 0;
    ParamList(Def::Models, &count);
    return count;
}

int MorphingModel::Run() {
    Object* o = m_pEngineObject;
    if (m_Flags & kStopped) return 0;
    if ((!o->HasModel() || (m_Flags & kSetUpAgain)) && !SetupMorphTargetModel(DoesAddToWorld())) return 0;
    if (m_Flags & kStopped) return 0;

    const float step = g_GameState.GetTimeStep();
    const float p = m_fCurrentTime;
    const bool forwards = (m_Flags & kForwards) != 0;
    float t = forwards ? p + step : p - step;
    if ((forwards && t > m_fTotalTime) || (!forwards && t < 0.0f)) {
        if (m_Flags & kDestroyAtEnd) {
            o->Destroy();
            return 0;
        }
        if (!(m_Flags & kLooping)) {
            m_Flags |= kStopped;
            m_fSoundCountdown = 0.0f;
            if (m_iSound && ParamInt(Def::StopSound, kDefault.stopSound))
                g_Sounddb.PSound_Stop(m_iSound, 0.0f);
            m_iSound = 0;
            return 0;
        }
        t = std::fmod(t, m_fTotalTime);
        if (!forwards) t += m_fTotalTime;
    }
    m_fCurrentTime = t;

    const int count = m_Times.Count();
    int s = count - 1;
    float end = 0.0f, segmentEnd = m_fTotalTime;
    for (int i = 0; i < count; ++i) {
        end += m_Times[i];
        if (end >= t) {
            s = i;
            segmentEnd = end;
            break;
        }
    }
    const float length = m_Times[s];

    const float gen = ParamFloat(Def::GenTime, kDefault.genTime);
    const int generator = ParamInt(Def::Generator, -1);
    if (generator != -1 && ((gen >= p && gen < t) || (gen <= p && gen > t))) {
        const SimpleFrame at = o->GetFrame();
        g_pObjectManager->SpawnObject(o, &at, nullptr, generator);
    }

    m_fSoundCountdown -= step;
    if (!m_iSound) {
        int sounds = 0;
        auto* list = reinterpret_cast<DataUnitID*>(ParamList(Def::Sound, &sounds));
        if (m_fSoundCountdown < 0.0f && list && sounds > 0) {
            m_fSoundCountdown = m_fTotalTime;
            const DataUnitID id =
                g_Sounddb.ChooseDataUnit(list, sounds, sounds > 1 ? PresentationRand() % sounds : -1, -1);
            if (id) m_iSound = g_Sounddb.Play(id, o, 0, 0.0f);
        }
    } else if (!g_Sounddb.PSound_IsPlaying(m_iSound)) {
        m_iSound = 0;
    }

    const int fadeFrame = ParamInt(Def::FadeFrame, kDefault.fadeFrame);
    if (fadeFrame != 0 && m_fFadeStart == 0.0f && s == fadeFrame) {
        m_fFadeStart = t;
        m_fFadeLength = m_fTotalTime - t;
    }
    if (m_fFadeStart != 0.0f)
        o->SetAlphaModulate(m_fFadeLength > 0.0f ? 1.0f - (t - m_fFadeStart) / m_fFadeLength : 0.0f);

    if (s != m_iCurrentSegment) {
        m_iCurrentSegment = s;
        if (m_Flags & kUseBounds) m_Flags |= kSetUpAgain;
    }

    if (o->WasRendered()) {
        const int next = s + 1 == KeyCount() ? 0 : s + 1;
        Model* a = KeyModel(s);
        Model* b = KeyModel(next);
        const bool loaded = a && b && a->IsValid() && b->IsValid();
        if (a) a->Release();
        if (b) b->Release();
        if (!loaded) {
            m_fCurrentTime = p;
            return 0;
        }
        Blend(s, next, 1.0f - (segmentEnd - t) / length);
    }
    return 0;
}

int MorphingModel::HandleMessageOn(Param_Message*) {
    if (m_Flags & kStopped) {
        m_Flags &= ~kStopped;
        Run();
    }
    return 0;
}

int MorphingModel::HandleMessageOff(Param_Message*) {
    m_Flags |= kStopped;
    if (m_iSound) g_Sounddb.PSound_Stop(m_iSound, 0.0f);
    m_fSoundCountdown = 0.0f;
    m_iSound = 0;
    return 0;
}

int MorphingModel::HandleMessageReverse(Param_Message*) {
    m_Flags ^= kForwards;
    return 0;
}

int MorphingModel::HandleMessageReset(Param_Message*) {
    Reset();
    return 0;
}

// A time of 0 or less is ignored: a segment of no length would make every vertex NaN.
int MorphingModel::HandleMessageSetTime(Param_Message* message) {
    if (!message || !message->message || message->size < sizeof(SetTimeMessage)) return 0;
    int32_t segment;
    float time;
    const auto* bytes = reinterpret_cast<const unsigned char*>(message->message);
    std::memcpy(&segment, bytes + offsetof(SetTimeMessage, segment), sizeof segment);
    std::memcpy(&time, bytes + offsetof(SetTimeMessage, time), sizeof time);
    SetMorphTime(segment, time);
    return 0;
}

void MorphingModel::SetMorphTime(int segment, float seconds) {
    if (segment < 0 || segment >= m_Times.Count() || !(seconds > 0.0f)) return;
    m_fTotalTime += seconds - m_Times[segment];
    m_Times[segment] = seconds;
}

void MorphingModel::ShouldAddToWorld(bool on) {
    if (on) {
        m_Flags &= ~kOutOfWorld;
    } else {
        m_Flags |= kOutOfWorld;
        g_pObjectManager->RemoveObjectFromWorld(m_pEngineObject);
    }
}

void MorphingModel::StopSound(bool force) {
    if (!m_iSound) return;
    if (force || ParamInt(Def::StopSound, kDefault.stopSound)) g_Sounddb.PSound_Stop(m_iSound, 0.0f);
    m_iSound = 0;
}

// Beside the parent and the times the record holds the position in the morph, its direction and
// whether it is stopped: without them a restored morph ran from 0, forwards, whatever it did.
int MorphingModel::Save(DataResource* r) {
    if (int e = m_olParent.Save(r); e != 0) return e;
    if (int e = r->Write(m_Times.Count()); e != 0) return e;
    for (float t : m_Times)
        if (int e = r->Write(t); e != 0) return e;
    if (int e = r->Write(m_fCurrentTime); e != 0) return e;
    return r->Write(static_cast<int>(m_Flags & (kStopped | kForwards)));
}

int MorphingModel::Load(DataResource* r) {
    int count = 0;
    if (m_olParent.Load(r) != 0 || r->Read(&count) != 0 || count < 0) return -9;
    DynamicArray<float, 4> times;
    float total = 0.0f;
    for (int i = 0; i < count; ++i) {
        float t = 0.0f;
        if (r->Read(&t) != 0) return -9;
        times.Add(t);
        total += t;
    }
    float current = 0.0f;
    int state = 0;
    if (r->Read(&current) != 0 || r->Read(&state) != 0) return -9;
    m_Times = times;
    m_fTotalTime = total;
    m_fCurrentTime = std::fmin(std::fmax(current, 0.0f), total);
    // The template's flags, as Initialize takes them, and the saved direction and stop.
    ReadFlags();
    m_Flags =
        (m_Flags & ~(kStopped | kForwards)) | (static_cast<unsigned int>(state) & (kStopped | kForwards));
    m_pEngineObject->FreeModel(false, false);
    m_iCurrentSegment = 0;
    return 0;
}
