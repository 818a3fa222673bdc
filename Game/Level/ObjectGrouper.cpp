#include "Game/Level/ObjectGrouper.h"

#include <cmath>
#include <cstring>

#include "Engine/Land/Landscape.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    int maintain = 2;  // Both
} kDefault;

constexpr unsigned int kSkySunClass = 0x10010;
// A member's saved entry: 12 floats, its link's 16-bit index, two zero bytes.
constexpr unsigned int kEntryBytes = 52;

bool IsSkySun(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row && row->GetClassId() == kSkySunClass;
}

}  // namespace

ObjectGrouper::ObjectGrouper(Object* object) : QFLObject(object) {}

ObjectGrouper::~ObjectGrouper() {
    RemoveAllObjects();
    m_Base.ReleaseObject();
}

int ObjectGrouper::Initialize(const ObjInitParams* params) {
    Object* base = nullptr;
    if (params && params->iParamType == kGrouperParamType && params->pTypeData) {
        base = *static_cast<Object* const*>(params->pTypeData);
    } else {
        if (m_pEngineObject->GetLinks().GetCount() < 2) return -9;
        base = m_pEngineObject->GetLinks().GetObject(0);
    }
    if (!base) return -9;
    m_iMode = ParamInt(Def::Maintain, kDefault.maintain) + 1;
    m_Base.SetObject(base);
    m_BaseFrame = base->GetFrame();
    LinkWalker fromBase;
    fromBase.SetObject(base);
    while (Object* member = fromBase.Next()) AddObject(base, member);
    LinkWalker fromGrouper;
    fromGrouper.SetObject(m_pEngineObject);
    bool first = true;
    while (Object* member = fromGrouper.Next()) {
        if (first) {
            first = false;  // the base
            continue;
        }
        AddObject(base, member);
    }
    AddObjectToWorld(params);
    return 0;
}

int ObjectGrouper::Detect() {
    Update();
    return 0;
}

void ObjectGrouper::AddObject(Object* base, Object* member) {
    if (!base || !member) return;
    if (member == base) {
        member->Error("Object Hierarchy linked to itself, that's no good");
        return;
    }
    Member& m = m_Members[m_Members.Add(Member())];
    m.object.SetObject(member);
    RefreshObject(base, member, m.frame);
}

void ObjectGrouper::RefreshObject(Object*, Object* member, RelativeFrame& frame) {
    const Frame& f = member->GetFrame();
    frame.offset = m_BaseFrame.TransformVectorToFrame(f.Translation() - m_BaseFrame.Translation());
    for (int k = 0; k < 3; ++k)
        frame.axis[k] = m_BaseFrame.TransformVectorToFrame(f.GetAxis(k) * f.invLength[k]);
}

void ObjectGrouper::RefreshPositions() {
    Object* base = m_Base.GetObject();
    if (!base) {
        m_pEngineObject->Destroy();
        return;
    }
    for (int i = m_Members.Count() - 1; i >= 0; --i) {
        Object* member = m_Members[i].object.GetObject();
        if (!member) {
            m_Members.RemoveSwapLast(i);
            continue;
        }
        RefreshObject(base, member, m_Members[i].frame);
    }
}

void ObjectGrouper::Update() {
    Object* base = m_Base.GetObject();
    if (!base) {
        m_pEngineObject->Destroy();
        return;
    }
    const bool unchanged = m_BaseFrame == base->GetFrame();
    m_BaseFrame = base->GetFrame();
    if (!(m_Flags & kFramesComputed)) {
        RefreshPositions();
        m_Flags |= kFramesComputed;
    }
    if (unchanged) return;
    for (int i = m_Members.Count() - 1; i >= 0; --i) {
        Object* member = m_Members[i].object.GetObject();
        if (!member) {
            m_Members.RemoveSwapLast(i);
            continue;
        }
        const RelativeFrame& rel = m_Members[i].frame;
        const bool sky = IsSkySun(member);
        if (!sky) g_pLand->PreMove(member);
        Frame& f = member->GetFrameDirty();
        if (m_iMode & kPosition)
            f.SetPosition(m_BaseFrame.RotateVector(rel.offset) + m_BaseFrame.Translation());
        if (m_iMode & kOrientation) {
            for (int k = 0; k < 3; ++k) {
                VECTOR3D w = m_BaseFrame.RotateVector(rel.axis[k]);
                const float length2 = w.Dot(w);
                if (std::fabs(1.0f - length2) > 0.0001f) w = w * (1.0f / std::sqrt(length2));
                f.SetAxis(k, w * (1.0f / f.invLength[k]));
            }
        }
        if (!sky) {
            g_pLand->PostMove(member);
            if (member->GetLayerIndex() == -1)
                g_pObjectManager->AddObjectToWorld(member, base->GetLayerIndex(), 0);
        }
    }
}

void ObjectGrouper::RemoveObject(Object* member) {
    for (int i = m_Members.Count() - 1; i >= 0; --i) {
        if (m_Members[i].object.GetObject() != member) continue;
        m_Members.RemoveSwapLast(i);
        return;
    }
}

void ObjectGrouper::RemoveAllObjects() { m_Members.Clear(); }

int ObjectGrouper::Save(DataResource* r) {
    m_Base.Save(r);
    r->Write(m_Members.Count());
    for (Member& m : m_Members) {
        unsigned char entry[kEntryBytes] = {};
        const VECTOR3D* v[4] = {&m.frame.offset, &m.frame.axis[0], &m.frame.axis[1], &m.frame.axis[2]};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                const float f = (*v[k])[c];
                std::memcpy(entry + 4 * (3 * k + c), &f, 4);
            }
        const unsigned short link = m.object.GetLinkValue();
        entry[48] = static_cast<unsigned char>(link & 0xFF);
        entry[49] = static_cast<unsigned char>(link >> 8);
        r->WriteData(entry, kEntryBytes);
        m.object.Save(r);
    }
    r->Write(m_Flags);
    return 0;
}

int ObjectGrouper::Load(DataResource* r) {
    m_Base.ReleaseObject();
    m_Base.Load(r);
    int count = 0;
    r->Read(&count);
    // An entry and its link take 56 bytes: a count beyond what is left is a damaged record.
    if (count < 0 || static_cast<unsigned int>(count) > r->BytesRemaining() / (kEntryBytes + 4)) return -1;
    RemoveAllObjects();
    for (int i = 0; i < count; ++i) {
        Member& m = m_Members[m_Members.Add(Member())];
        unsigned char entry[kEntryBytes] = {};
        unsigned int size = kEntryBytes;
        r->ReadData(entry, &size);
        VECTOR3D* v[4] = {&m.frame.offset, &m.frame.axis[0], &m.frame.axis[1], &m.frame.axis[2]};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c) {
                float f;
                std::memcpy(&f, entry + 4 * (3 * k + c), 4);
                (*v[k])[c] = f;
            }
        m.object.Load(r);  // in place of the in-memory index of the entry
    }
    unsigned int flags = 0;
    r->Read(&flags);
    m_Flags = flags;
    return 0;
}
