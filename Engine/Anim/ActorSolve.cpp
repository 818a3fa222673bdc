// Inverse kinematics: chains of one, two or three bones eased onto a target. The solve reads the
// node positions of this frame's evaluation and stores, per chain node, an axis in the node's own
// frame and an angle; the node controllers apply them as fixed rotations when the chain is
// evaluated again.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/World/Object.h"

namespace {

constexpr float kPi = 3.141592f;
// Below this a direction has no length to normalise: the node gets no rotation.
constexpr float kTiny = 1e-12f;

float ClampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// The unit direction of v, or false when v has no length.
bool Unit(const VECTOR3D& v, VECTOR3D& out) {
    const float m2 = v.Dot(v);
    if (!(m2 > kTiny)) return false;
    out = v / std::sqrt(m2);
    return true;
}

// A rotation as its unit axis and angle; a zero axis is no rotation.
struct Turn {
    VECTOR3D axis;
    float angle = 0.0f;
};

Turn ToTurn(const Quaternion& q) {
    Turn t;
    if (!Unit(VECTOR3D(q.x, q.y, q.z), t.axis)) return Turn{};
    t.angle = 2.0f * std::acos(ClampUnit(q.w));
    return t;
}

// A unit quaternion of the turn by angle about a unit axis (exact sine: the reach must land).
Quaternion Exact(const VECTOR3D& axis, float angle) {
    const float h = 0.5f * angle, sh = std::sin(h);
    return Quaternion(axis.x * sh, axis.y * sh, axis.z * sh, std::cos(h));
}

// The shortest turn taking direction a onto direction b, about a x b; none when either has no
// length or they are parallel. Opposite directions turn half round a perpendicular.
Quaternion Between(const VECTOR3D& a, const VECTOR3D& b) {
    VECTOR3D ua, ub, axis;
    if (!Unit(a, ua) || !Unit(b, ub)) return Quaternion();
    const VECTOR3D c = ua.Cross(ub);
    const float angle = std::atan2(c.Mag(), ua.Dot(ub));
    if (!Unit(c, axis)) {
        if (ua.Dot(ub) > 0.0f) return Quaternion();
        if (!Unit(VECTOR3D(0.0f, ua.z, -ua.y), axis)) axis = VECTOR3D(0.0f, 0.0f, 1.0f);
    }
    return Exact(axis, angle);
}

Quaternion AboutAxis(const VECTOR3D& axis, float angle) {
    VECTOR3D a;
    return Unit(axis, a) ? Exact(a, angle) : Quaternion();
}

// The half angle of q (its rotation is twice it).
float HalfAngle(const Quaternion& q) { return std::acos(ClampUnit(q.w)); }

VECTOR3D AxisOf(const Quaternion& q) {
    VECTOR3D a;
    return Unit(VECTOR3D(q.x, q.y, q.z), a) ? a : VECTOR3D(0.0f, 0.0f, 0.0f);
}

// Rows of an animation frame as a rotation matrix acting on columns: rows are the node's axes.
VECTOR3D IntoNodeFrame(const float r[3][3], const VECTOR3D& v) {
    return VECTOR3D(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z,
                    r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                    r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z);
}

}  // namespace

float Actor::SolveAngleFactor(float start, float duration) {
    const float e = AnimClock::Now() - start;
    float t = duration == 0.0f ? 1.0f : e / duration;
    if (t > 1.0f) t = 1.0f;
    return 0.5f - 0.5f * std::cos(kPi * t);
}

SolveRecord* Actor::FindSolve(int endNode) {
    for (SolveRecord& s : m_Solves)
        if (s.nodes[0] == endNode) return &s;
    return nullptr;
}

int Actor::SolveTo(float duration, const SimpleFrame& target, int j0, int j1, int j2, int j3) {
    Character* ch = GetCharacter(0);
    if (!ch || !ch->IsValid()) {
        if (ch) ch->Release(0);
        return 0;
    }
    int list[4] = {j0, j1, 0, 0};
    int k = 2;
    if (j2 != -1) list[k++] = j2;
    if (j3 != -1) list[k++] = j3;
    const int nodes = ch->GetNumNodes();
    bool ok = true;
    for (int i = 0; i < k && ok; ++i)
        ok = list[i] >= 0 && list[i] < nodes && ch->GetChannelFromNode(list[i]) != -1;
    // Each node must lie below the one before it.
    for (int i = 1; i < k && ok; ++i) {
        bool reached = false;
        int n = list[i];
        for (int steps = 0; steps <= nodes && !reached; ++steps) {
            int parent = -1, previous = -1;
            ch->GetNodeParentOrSibling(n, parent, previous);
            n = parent >= 0 ? parent : previous;
            if (n < 0) break;
            reached = n == list[i - 1];
        }
        ok = reached;
    }
    for (const SolveRecord& s : m_Solves)
        for (int a = 0; a < s.nodeCount && ok; ++a)
            for (int i = 0; i < k && ok; ++i) ok = s.nodes[a] != list[i];
    ch->Release(0);
    if (!ok) return 0;
    SolveRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.state = SolveRecord::kSolving;
    r.status = SolveRecord::kStatusSolving;
    r.startTime = AnimClock::Now();
    r.duration = duration;
    r.nodeCount = k;
    r.target = target;
    for (int i = 0; i < k; ++i) r.nodes[i] = list[k - 1 - i];
    m_Solves.Add(r);
    for (int i = 0; i < k; ++i) {
        NodeController* c = CreateOrGetNodeController(list[i]);
        if (!c) continue;
        c->m_iFixedRotationMode = 1;
        c->m_FixedRotation.SetIdentity();
    }
    return list[k - 1];
}

int Actor::SolveRelativeTo(float duration, const SimpleFrame& target, int j0, int j1, int j2, int j3) {
    const int end = SolveTo(duration, target, j0, j1, j2, j3);
    if (end != 0) FindSolve(end)->relative = 1;
    return end;
}

int Actor::UpdateSolveFrame(int endNode, const SimpleFrame& target) {
    SolveRecord* s = FindSolve(endNode);
    if (!s) return 0;
    s->target = target;
    return 1;
}

int Actor::GetSolveStatus(int endNode) {
    const SolveRecord* s = FindSolve(endNode);
    return s ? s->status : SolveRecord::kStatusNone;
}

int Actor::SolveBack(int endNode, float) {
    SolveRecord* s = FindSolve(endNode);
    if (!s || s->state != SolveRecord::kSolving) return 0;
    s->state = SolveRecord::kSolvingBack;
    s->status = SolveRecord::kStatusSolvingBack;
    s->startTime = AnimClock::Now();
    return 1;
}

int Actor::ResetSolve(int endNode) {
    for (int i = 0; i < m_Solves.Count(); ++i) {
        const SolveRecord& s = m_Solves[i];
        if (s.nodes[0] != endNode) continue;
        for (int n = s.nodeCount - 1; n >= 0; --n) {
            NodeController* c = GetNodeController(s.nodes[n]);
            if (!c) continue;
            c->m_iFixedRotationMode = 0;
            c->m_FixedRotation.SetIdentity();
        }
        m_Solves.Remove(i);
        return 1;
    }
    return 0;
}

void Actor::ResetAllSolves() {
    for (int i = m_Solves.Count() - 1; i >= 0; --i) ResetSolve(m_Solves[i].nodes[0]);
}

// Every chain node's controller turns by its stored rotation times share, or is cleared (mode 0).
void Actor::SetChainFixedRotation(const SolveRecord& s, int mode, float share) {
    for (int n = 0; n < s.nodeCount; ++n) {
        NodeController* c = CreateOrGetNodeController(s.nodes[n]);
        if (!c) continue;
        c->m_iFixedRotationMode = mode;
        if (mode == 0 || s.axes[n].Dot(s.axes[n]) <= kTiny)
            c->m_FixedRotation.SetIdentity();
        else
            c->m_FixedRotation.CreateRotationMatrix(s.angles[n] * share, s.axes[n]);
    }
}

void Actor::UnSolve() {
    for (int i = 0; i < m_Solves.Count(); ++i) {
        SolveRecord& s = m_Solves[i];
        if (s.state != SolveRecord::kSolvingBack) continue;
        const float f = SolveAngleFactor(s.startTime, s.duration);
        if (f < 1.0f) {
            SetChainFixedRotation(s, 2, 1.0f - f);
        } else {
            s.status = SolveRecord::kStatusReleased;
            s.state = SolveRecord::kIdle;
            SetChainFixedRotation(s, 0, 0.0f);
        }
    }
}

void Actor::Solve() {
    for (int i = 0; i < m_Solves.Count(); ++i) {
        SolveRecord& s = m_Solves[i];
        if (s.state != SolveRecord::kSolving) continue;
        SolveChain(s, SolveAngleFactor(s.startTime, s.duration));
    }
}

void Actor::SolveChain(SolveRecord& s, float w) {
    const int k = s.nodeCount;
    for (int i = 0; i < k; ++i)
        if (s.nodes[i] < 0 || s.nodes[i] >= m_NodeRecords.Count()) return;
    VECTOR3D P[4];
    const float(*R[4])[3] = {};
    for (int i = 0; i < k; ++i) {
        P[i] = m_NodeRecords[s.nodes[i]].frame.position;
        R[i] = m_NodeRecords[s.nodes[i]].frame.m;
    }
    VECTOR3D G;
    if (s.relative) {
        G = P[0] + s.target.position;
    } else {
        G = m_pObject
                ? m_pObject->GetFrame().TransformVectorToFrame(s.target.position - m_pObject->GetPosition())
                : s.target.position;
    }
    // Stores q for chain node i: its axis in the node's frame (through rows), its angle eased.
    auto store = [&](int i, const Quaternion& q, const float(*rows)[3]) {
        const Turn t = ToTurn(q);
        s.axes[i] = IntoNodeFrame(rows, t.axis);
        s.angles[i] = t.angle * w;
        NodeController* c = CreateOrGetNodeController(s.nodes[i]);
        if (!c) return;
        if (t.axis.Dot(t.axis) <= kTiny)
            c->m_FixedRotation.SetIdentity();
        else
            c->m_FixedRotation.CreateRotationMatrix(s.angles[i], s.axes[i]);
    };
    bool outOfReach = false;
    // The two-bone solve on nodes 0 to 2 (top 2, middle 1); false when the goal is out of reach.
    auto twoBones = [&]() {
        const VECTOR3D u = P[1] - P[2], l = P[0] - P[1], e = G - P[2];
        const float Lu = u.Mag(), Ll = l.Mag(), Le = e.Mag();
        if (Lu + Ll < Le) return false;
        const Quaternion qA = Between(l, -u);
        const Quaternion qB = Between(u, e);
        const float aA = HalfAngle(qA), aB = HalfAngle(qB);
        VECTOR3D axisB = AxisOf(qB);
        if (s.relative && 2.0f * aB < 0.04f) {
            VECTOR3D h;
            axisB = Unit(u.Cross(s.target.position), h) ? -h : VECTOR3D(0.0f, 0.0f, 0.0f);
        }
        // Both axes are square to the upper bone, so qC turns about it. Near-opposite axes (a
        // chain bent away from the goal, the goal close to its plane) turn about the bone itself by
        // the angle between them: their cross product has too little length to give the axis, and
        // a plain half turn would leave the goal's small step out of the plane.
        const VECTOR3D axisA = AxisOf(qA);
        VECTOR3D uu;
        const Quaternion qC = axisA.Dot(axisB) < -0.9999f && Unit(u, uu)
                                  ? Exact(uu, std::atan2(axisA.Cross(axisB).Dot(uu), axisA.Dot(axisB)))
                                  : Between(axisA, axisB);
        if (Lu > 0.0f && Le > 0.0f) {
            const float cR = ClampUnit((Lu * Lu + Le * Le - Ll * Ll) / (2.0f * Lu * Le));
            const Quaternion qD = AboutAxis(axisB, 2.0f * aB - std::acos(cR));
            store(2, qD * qC, R[2]);
        } else {
            store(2, Quaternion(), R[2]);
        }
        if (Lu > 0.0f && Ll > 0.0f) {
            const float cM = ClampUnit((Lu * Lu + Ll * Ll - Le * Le) / (2.0f * Lu * Ll));
            store(1, AboutAxis(axisA, 2.0f * aA - std::acos(cM)), R[1]);
        } else {
            store(1, Quaternion(), R[1]);
        }
        return true;
    };
    int top = k - 1;
    if (k == 2) {
        store(1, Between(P[0] - P[1], G - P[1]), R[1]);
    } else if (k == 3) {
        outOfReach = !twoBones();
    } else {
        const VECTOR3D d01 = P[0] - P[1], d12 = P[1] - P[2];
        const float L01 = d01.Mag(), L12 = d12.Mag();
        if ((G - P[2]).Mag() < L01 + L12) {
            outOfReach = !twoBones();
            top = 2;
        } else {
            const VECTOR3D d23 = P[2] - P[3], e3 = G - P[3];
            const float L23 = d23.Mag(), Le3 = e3.Mag();
            const Quaternion q1 = Between(e3, d23);
            Quaternion qs;
            if (L23 > 0.0f && Le3 > 0.0f) {
                const float L = L01 + L12;
                const float cR = ClampUnit((L23 * L23 + Le3 * Le3 - L * L) / (2.0f * L23 * Le3));
                qs = AboutAxis(AxisOf(q1), std::acos(cR) - 2.0f * HalfAngle(q1));
            }
            store(3, qs, R[3]);
            store(1, Between(d01, d12), R[1]);
            RotMat rs;
            const Turn ts = ToTurn(qs);
            if (ts.axis.Dot(ts.axis) > kTiny) rs.CreateRotationMatrix(ts.angle, ts.axis);
            const VECTOR3D p2 = P[3] + rs.RotateVector(P[2] - P[3]);
            const VECTOR3D p1 = P[3] + rs.RotateVector(P[1] - P[3]);
            // Node 2's rows after the swing: each row turned by the swing.
            float swung[3][3];
            for (int r = 0; r < 3; ++r) {
                const VECTOR3D row = rs.RotateVector(VECTOR3D(R[2][r][0], R[2][r][1], R[2][r][2]));
                swung[r][0] = row.x;
                swung[r][1] = row.y;
                swung[r][2] = row.z;
            }
            store(2, Between(p1 - p2, G - p2), swung);
        }
    }
    if (outOfReach)
        s.status = SolveRecord::kStatusOutOfReach;
    else
        s.status = w == 1.0f ? SolveRecord::kStatusReached : SolveRecord::kStatusSolving;
    s.axes[0] = VECTOR3D(0.0f, 0.0f, 0.0f);
    s.angles[0] = 0.0f;
    if (NodeController* c = CreateOrGetNodeController(s.nodes[0])) c->m_FixedRotation.SetIdentity();
    const int topNode = s.nodes[top];
    const Character* ch = m_spCharacter;
    if (!ch) return;
    const int parent = ch->GetNodeParent(topNode);
    // The chain's subtree only: the top node's later siblings (the other leg of a pair) would take
    // their own solves' rotations now, and a solve after this one would read them as its pose.
    m_iSubtreeOnly = topNode;
    if (parent < 0)
        ComputeNodeMatrices(topNode, SimpleFrame::Identity, 0, 0);
    else
        ComputeNodeMatrices(topNode, m_NodeRecords[parent].frame, m_NodeRecords[parent].sourceNode, 0);
    m_iSubtreeOnly = -1;
}
