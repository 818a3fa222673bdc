// The level's object instances: one record of the instance resource read into its object, and
// the restore of the instances a saved game holds no record for.
#include "Engine/World/LevelInstances.h"

#include <array>
#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Core/LevelRecords.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/RsrcFile.h"
#include "Include/Timer.h"
#include "Shared/DataResource.h"

namespace {

Output& Console() { return *g_Debug.GetOutput(); }

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Object flag bits of the template that an instance may replace.
constexpr unsigned int kTemplateDontOcclude = 1u << 6;

}  // namespace

namespace {

// Hands the record's links and overrides to the object.
struct ObjectSink {
    Object* object;
    InstanceParameters* block = nullptr;
    void Link(int id) {
        if (Object* linked = g_pLevelObj->GetObjectByInstanceId(id)) object->GetLinkManager().AddLink(linked);
    }
    void Overrides(int values, int indices, int** v, unsigned short** i) {
        block = new InstanceParameters(values, indices);
        *v = block->GetDataPointer();
        *i = block->GetIndexPointer();
    }
};

}  // namespace

namespace {

// Turns the frame by whole degrees about its own axis, as Rotate does. The sines and cosines of
// the angles a level stores (-90 to 359 degrees) are worked out once, with Rotate's own
// arithmetic, so the frames come out bit for bit the same. While the frame is still the identity
// its own axis is exactly the unit axis, and turning it gives the same matrix for every record
// with that angle: those first turns are kept whole, made once by the same turn of an identity.
class Turns {
public:
    static constexpr int kLow = -90, kHigh = 359;
    struct HalfAngle {
        float s, w;
    };

    static const Turns& Get() {
        static const Turns turns;  // built in place: the tables are too big for a console stack
        return turns;
    }
    static HalfAngle Half(int degrees) {
        const float angle = static_cast<float>(degrees) * kDegreesToRadians;
        return HalfAngle{std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
    }
    static bool Kept(int degrees) { return degrees >= kLow && degrees <= kHigh; }
    const HalfAngle& HalfOf(int degrees) const { return m_Half[static_cast<size_t>(degrees - kLow)]; }
    const float (&FirstTurn(int axis, int degrees) const)[3][3] {
        return m_First[static_cast<size_t>(axis)][static_cast<size_t>(degrees - kLow)].m;
    }

private:
    struct Matrix {
        float m[3][3];
    };
    Turns() {
        for (int d = kLow; d <= kHigh; ++d) m_Half[static_cast<size_t>(d - kLow)] = Half(d);
        for (int axis = 0; axis < 3; ++axis)
            for (int d = kLow; d <= kHigh; ++d) {
                SimpleFrame turned;
                VECTOR3D unit(0.0f, 0.0f, 0.0f);
                unit[axis] = 1.0f;
                const HalfAngle& h = HalfOf(d);
                turned.RotateHalfAngle(h.s, h.w, unit);
                std::memcpy(m_First[static_cast<size_t>(axis)][static_cast<size_t>(d - kLow)].m, turned.m,
                            sizeof turned.m);
            }
    }
    std::array<HalfAngle, kHigh - kLow + 1> m_Half;
    std::array<std::array<Matrix, kHigh - kLow + 1>, 3> m_First;
};

void Turn(Frame& frame, int degrees, int axis, bool& identity) {
    if (degrees == 0) return;  // Rotate leaves a zero angle alone
    const Turns& turns = Turns::Get();
    const bool kept = Turns::Kept(degrees);
    if (identity && kept) {
        // A turn moves only the matrix: position and kept lengths stay as they were.
        std::memcpy(frame.m, turns.FirstTurn(axis, degrees), sizeof frame.m);
        identity = false;
        return;
    }
    const Turns::HalfAngle h = kept ? turns.HalfOf(degrees) : Turns::Half(degrees);
    if (identity) {
        VECTOR3D unit(0.0f, 0.0f, 0.0f);
        unit[axis] = 1.0f;
        frame.RotateHalfAngle(h.s, h.w, unit);
        identity = false;
    } else {
        frame.RotateHalfAngle(h.s, h.w, axis);
    }
}

// A record without an object is still read through, into a scratch object made only then: a
// level's load reads thousands of records into their own objects, and a scratch record in the
// reader's own frame would be cleared for every one of them.
[[gnu::noinline]] bool ReadIntoScratch(DataResource& s, int count, int* error) {
    Object scratch;
    return ReadObjectData(s, &scratch, count, error);
}

}  // namespace

bool ReadObjectData(DataResource& s, Object* object, int count, int* error) {
    if (!object) return ReadIntoScratch(s, count, error);
    ObjectSink sink{object};
    LevelInstanceRecord r;
    const int read = ReadLevelInstanceRecord(s, r, sink);
    // Links from the level file are not changes a save must keep.
    object->GetLinkManager().SetChanged(0);
    const ObjectTemplate* tmpl = g_Templatedb(object->GetTemplateIndex());
    int bad = read;
    if (!bad && sink.block && tmpl)
        bad = sink.block->Validate(g_Templatedb.GetDefinition(tmpl->GetClassId()));
    if (bad) {
        delete sink.block;
        if (error) *error = -9;
        return false;
    }
    if (sink.block && tmpl) {
        object->GetParams().FreeInstanceParams();
        object->GetParams().SetBlock(sink.block);
    } else {
        delete sink.block;
    }

    const unsigned int flags = r.uFlags;
    object->SetHomeLayer(ActiveObjectLandLinks()->GetLayerIndexFromId(r.iLayer));
    Frame& frame = object->GetFrameDirty();
    frame = Frame();
    frame.SetPosition(VECTOR3D(r.fX, r.fY, r.fZ));
    object->SetVisibleOnLoad((flags & kInstanceVisible) != 0);
    object->Show((flags & kInstanceVisible) != 0);
    if (flags & kInstanceShadowOverride) {
        object->SetIsDynamic((flags & kInstanceDynamic) != 0);
        object->ReceiveShadow((flags & kInstanceReceiveShadow) != 0);
        object->CastShadow((flags & kInstanceCastShadow) != 0);
    } else if (tmpl) {
        const unsigned int of = tmpl->GetObjectFlags();
        object->SetIsDynamic((of & ObjectTemplate::kDynamic) != 0);
        object->ReceiveShadow((of & ObjectTemplate::kReceivesShadows) != 0);
        object->CastShadow((of & ObjectTemplate::kCastsShadow) != 0);
    }
    if (flags & kInstanceOccludeOverride)
        object->SetDontOccludeCamera((flags & kInstanceDontOccludeCamera) != 0);
    else if (tmpl && (tmpl->GetObjectFlags() & kTemplateDontOcclude))
        object->SetDontOccludeCamera(true);
    if (flags & kInstanceCullDistance)
        object->SetCullDistance(0x30000000u, r.fCullDistance);
    else
        object->SetCullDistance(0x10000000u, Object::kNeverCulled);
    bool identity = true;  // the frame was just reset, and only its position set
    Turn(frame, static_cast<int>(r.usAngles[1]) - 90, 1, identity);
    Turn(frame, r.usAngles[0], 0, identity);
    Turn(frame, r.usAngles[2], 2, identity);
    if (flags & kInstanceScaled) {
        frame.Scale(r.fScale[0], 1.0f, 1.0f);
        frame.Scale(1.0f, r.fScale[1], 1.0f);
        frame.Scale(1.0f, 1.0f, r.fScale[2]);
        object->SetScaledFlag(true);
    }
    object->SetLightingID(DataUnitID(r.uLighting));

    if (flags & kInstanceNeverCreated) return false;
    const int difficulty = g_GameState.GetDifficultyLevel();
    if (difficulty >= 0 && difficulty < 16 && (flags & (1u << (kInstanceDifficultyShift + difficulty))))
        return false;
    return true;
}

DynamicArrayND<int, 8> dafKeepObject;

namespace {

// Restore progress of the first (base 0.35) or second (0.45) pass: before every 16th instance,
// at most once per 101 ms since the last report or the start of the restore.
struct RestoreProgress {
    unsigned int last = GetMilliseconds_PS();
    void Before(int i, int count, float base) {
        if (i % 16 != 0) return;
        const unsigned int now = GetMilliseconds_PS();
        if (now - last < 101) return;
        last = now;
        g_pEngineInterface->UpdateLoadingProgress(eProgressObjects,
                                                  base + 0.1f * static_cast<float>(i + 1) / count);
    }
};

}  // namespace

void ReadUnsavedObjectInstances(RsrcFile* file, DynamicArrayND<ObjectInst, 128>* instances) {
    DataResource stream(eDataResourceRead, file, OriginalObjectTable::kInstanceResourceType, 0, false);
    if (!stream.IsValid() || !instances) return;
    Console().Debug("Restoring unsaved objects from level file...");
    unsigned short count = 0;
    if (stream.Read(&count) != 0 || static_cast<unsigned int>(count) * 8 > stream.BytesRemaining()) return;
    // One flag per entry of this restore: flags left from an earlier one must not be read as its.
    dafKeepObject.Clear();
    dafKeepObject.Grow(instances->Count());

    RestoreProgress progress;
    DynamicArrayND<int, 128> entryOf;  // the instance array's entry of each record, -1 none
    entryOf.Grow(count);
    for (int i = 0; i < count; ++i) {
        progress.Before(i, count, 0.35f);
        int id = 0;
        DataUnitID templateId = 0;
        stream.Read(&id);
        stream.Read(&templateId);
        entryOf[i] = -1;
        for (int j = 0; j < instances->Count(); ++j)
            if ((*instances)[j].iInstanceId == id) {
                entryOf[i] = j;
                break;
            }
        if (entryOf[i] < 0) continue;
        if (Object* object = (*instances)[entryOf[i]].pObject) {
            const int index = g_Templatedb.GetIndexFromId(templateId);
            object->SetTemplateIndex(index < 0 ? Object::kNoTemplate : static_cast<unsigned short>(index));
        }
    }
    for (int i = 0; i < count; ++i) {
        progress.Before(i, count, 0.45f);
        Object* object = entryOf[i] >= 0 ? (*instances)[entryOf[i]].pObject : nullptr;
        int error = 0;
        const bool keep = ReadObjectData(stream, object, count, &error);
        if (error != 0) {
            // The rest of the resource cannot be trusted: what is not read yet is not made.
            Console().Error("Error reading the object instances of the level!");
            break;
        }
        if (object) dafKeepObject[entryOf[i]] = keep ? 1 : 0;
    }
    LinkTableClass& links = g_ObjectManager.GetLinkTable();
    for (int e = 1; e <= links.NumLinks(); ++e)
        if (Object* o = links[e])
            if (o->GetTemplateIndex() != Object::kNoTemplate) links.SetObjectID(o, e - 1);
}

void MakeUnsavedObjects(DynamicArrayND<ObjectInst, 128>* instances) {
    if (!instances) return;
    for (int j = 0; j < instances->Count(); ++j) {
        ObjectInst& entry = (*instances)[j];
        Object* object = entry.pObject;
        const bool keep = j < dafKeepObject.Count() && dafKeepObject[j] != 0;
        if (keep && object && object->GetTemplateIndex() != Object::kNoTemplate) {
            const SimpleFrame frame = object->GetFrame();
            Object* made =
                g_ObjectManager.CreateLevelObject(&frame, nullptr, object->GetTemplateIndex(), object);
            if (made && made == g_ObjectManager.GetCameraObject()) {
                g_ObjectManager.RemoveObjectFromRunList(made);
                g_ObjectManager.RemoveObjectFromDetectList(made);
            }
            if (made) continue;
            // A failed creation may have given the record back already; its freed mark keeps a
            // second free off the free stack.
            g_ObjectManager.FreeObject(object);
            entry.pObject = nullptr;
            continue;
        }
        entry.pObject = nullptr;
        if (object) g_ObjectManager.FreeObject(object);
    }
    dafKeepObject.Clear();
}
