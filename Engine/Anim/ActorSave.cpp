// The actor's saved record: what plays on every node, the root-motion base, attachments, the last
// frame and the animated box. Cross-fades and blends are not kept: a loaded actor resumes without.
#include "Engine/Anim/Actor.h"
#include "Engine/Math/SaveRecords.h"
#include "Shared/DataResource.h"

namespace {

constexpr int kRecordDamaged = -9;
constexpr int kMaxEntries = 0xFFFF;
constexpr unsigned int kControllerBytes = 28;
constexpr unsigned int kAttachmentBytes = 108;
constexpr unsigned int kSolveBytes = 152;

// Sets the array to exactly n entries: cut, or zeroed entries appended.
template <class Array>
void ResizeTo(Array& a, int n) {
    while (a.Count() > n) a.RemoveLast();
    if (a.Count() < n) a.Grow(n - a.Count());
}

int WriteAttachment(DataResource* s, const AttachedObject& a) {
    int r = s->Write(a.flags);
    if (r == 0) r = s->Write(static_cast<unsigned short>(0));  // the link follows the records
    if (r == 0) r = s->Write(static_cast<unsigned short>(0));
    if (r == 0) r = s->Write(a.node);
    if (r == 0) r = saverecord::Write(s, a.animationFrame);
    if (r == 0) r = saverecord::Write(s, a.offset);
    return r;
}

bool ReadAttachment(DataResource* s, AttachedObject& a) {
    unsigned short link = 0, pad = 0;
    return s->Read(&a.flags) == 0 && s->Read(&link) == 0 && s->Read(&pad) == 0 && s->Read(&a.node) == 0 &&
           saverecord::Read(s, a.animationFrame) && saverecord::Read(s, a.offset);
}

}  // namespace

int NodeController::Save(DataResource* s) {
    int r = s->Write(m_iNode);
    if (r == 0) r = s->Write(m_dwFlags);
    if (r == 0) r = s->Write(m_Animation);
    if (r == 0) r = s->Write(m_iAttachedObject);
    if (r == 0) r = s->Write(m_fSpeed);
    if (r == 0) r = s->Write(m_fTime);
    if (r == 0) r = s->Write(m_iFixedRotationMode);
    if (r == 0 && m_iFixedRotationMode != 0) r = saverecord::WriteMatrix(s, m_FixedRotation.m);
    return r;
}

int NodeController::Load(DataResource* s) {
    ReleaseAnimationPointers();
    int r = s->Read(&m_iNode);
    if (r == 0) r = s->Read(&m_dwFlags);
    if (r == 0) r = s->Read(&m_Animation);
    if (r == 0) r = s->Read(&m_iAttachedObject);
    if (r == 0) r = s->Read(&m_fSpeed);
    if (r == 0) r = s->Read(&m_fTime);
    if (r == 0) r = s->Read(&m_iFixedRotationMode);
    if (r != 0) return r;
    if (m_iFixedRotationMode < 0 || m_iFixedRotationMode > 2) return kRecordDamaged;
    if (m_iFixedRotationMode != 0 && !saverecord::ReadMatrix(s, m_FixedRotation.m)) return kRecordDamaged;
    m_TransitionSource = 0;
    m_pTransitionSource = nullptr;
    m_pObjectRelativeRotation = nullptr;
    m_pJointRelativeRotation = nullptr;
    m_pFixedGlobalMatrix = nullptr;
    m_pGlobalMatrixDest = nullptr;
    m_dwFlags &= ~(kInTransition | kBlending);
    return 0;
}

int Actor::SaveActorData(DataResource* s) {
    int r = s->Write(m_dwFlags);
    if (r == 0) r = s->Write(m_iCurrentLOD);
    if (r == 0) r = s->Write(m_iLODVertexCount);
    if (r == 0) r = saverecord::Write(s, m_vPrevPos);
    if (r == 0) r = s->Write(m_Controllers.Count());
    for (int i = 0; r == 0 && i < m_Controllers.Count(); ++i) r = m_Controllers[i].Save(s);
    if (r == 0) r = s->Write(m_NodeTable.Count());
    for (int i = 0; r == 0 && i < m_NodeTable.Count(); ++i) r = s->Write(static_cast<short>(m_NodeTable[i]));
    if (r == 0) r = s->Write(m_Attachments.Count());
    for (int i = 0; r == 0 && i < m_Attachments.Count(); ++i) r = WriteAttachment(s, m_Attachments[i]);
    for (int i = 0; r == 0 && i < m_Attachments.Count(); ++i) r = m_Attachments[i].object.Save(s);
    if (r == 0) r = saverecord::Write(s, m_LastFrame);
    if (r == 0) r = s->Write(0);  // no inverse-kinematics solve is kept between frames
    if (r == 0) r = saverecord::Write(s, m_AnimatedBox);
    if (r == 0) r = s->Write(m_SphereCentres.Count());
    return r;
}

int Actor::LoadActorData(DataResource* s) {
    uint32_t flags = 0;
    int r = s->Read(&flags);
    if (r == 0) r = s->Read(&m_iCurrentLOD);
    if (r == 0) r = s->Read(&m_iLODVertexCount);
    if (r == 0 && !saverecord::Read(s, m_vPrevPos)) r = kRecordDamaged;
    if (r != 0) return r;
    // Whether the actor is set up for its character is this actor's, not the save's.
    m_dwFlags = (flags & ~(kAnimated | kSetUp)) | (m_dwFlags & kSetUp);

    int controllers = 0;
    if ((r = s->Read(&controllers)) != 0) return r;
    if (controllers < 0 || controllers > kMaxEntries || !s->CanHold(controllers, kControllerBytes))
        return kRecordDamaged;
    for (int i = controllers; i < m_Controllers.Count(); ++i) m_Controllers[i].ReleaseAnimationPointers();
    ResizeTo(m_Controllers, controllers);
    for (int i = 0; i < controllers; ++i)
        if ((r = m_Controllers[i].Load(s)) != 0) return r;

    int nodes = 0;
    if ((r = s->Read(&nodes)) != 0) return r;
    // A set-up actor's table has one entry per node of its character: a save of another shape
    // would point the nodes at controllers that are not there.
    if (nodes < 0 || nodes > kMaxEntries || !s->CanHold(nodes, 2) ||
        (IsCharacterSetUp() && nodes >= 1 && nodes != m_NodeTable.Count()))
        return kRecordDamaged;
    if (nodes >= 1) {
        ResizeTo(m_NodeTable, nodes);
        for (int i = 0; i < nodes; ++i) {
            short index = 0;
            if ((r = s->Read(&index)) != 0) return r;
            if (index < -1 || index >= controllers) return kRecordDamaged;
            m_NodeTable[i] = index;
        }
    }
    for (int i = 0; i < controllers; ++i)
        if (m_Controllers[i].m_iNode < 0 ||
            (m_NodeTable.Count() > 0 && m_Controllers[i].m_iNode >= m_NodeTable.Count()))
            return kRecordDamaged;

    int attachments = 0;
    if ((r = s->Read(&attachments)) != 0) return r;
    if (attachments < 0 || attachments > kMaxEntries || !s->CanHold(attachments, kAttachmentBytes + 4))
        return kRecordDamaged;
    // Exactly the saved attachments: none the actor held before stays beside them.
    ResizeTo(m_Attachments, attachments);
    for (int i = 0; i < attachments; ++i)
        if (!ReadAttachment(s, m_Attachments[i])) return kRecordDamaged;
    for (int i = 0; i < attachments; ++i)
        if ((r = m_Attachments[i].object.Load(s)) != 0) return r;
    for (int i = 0; i < controllers; ++i)
        if (m_Controllers[i].m_iAttachedObject < -1 || m_Controllers[i].m_iAttachedObject >= attachments)
            return kRecordDamaged;

    if (!saverecord::Read(s, m_LastFrame)) return kRecordDamaged;
    int solves = 0;
    if ((r = s->Read(&solves)) != 0) return r;
    if (solves < 0 || !s->CanHold(solves, kSolveBytes)) return kRecordDamaged;
    // Solves are not kept between frames here: a record that carries some is read past.
    if (solves != 0 && (r = s->SkipData(static_cast<unsigned int>(solves) * kSolveBytes)) != 0) return r;
    if (!saverecord::Read(s, m_AnimatedBox)) return kRecordDamaged;
    UpdateWorldSphere();
    int centres = 0;
    if ((r = s->Read(&centres)) != 0) return r;
    if (centres < 0 || centres > kMaxEntries) return kRecordDamaged;
    ResizeTo(m_SphereCentres, centres);
    return 0;
}
