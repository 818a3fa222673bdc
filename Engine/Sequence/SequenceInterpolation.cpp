// Between two key frames a scene moves its actors' objects smoothly; between two time-scale events
// it blends the game's time scale and the field of view. Both run right after the frame's events.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/Display.h"
#include "Engine/Sequence/SequenceInstance.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {

constexpr float kPi = 3.1415927f;

VECTOR3D CatmullRom(const VECTOR3D& p0, const VECTOR3D& p1, const VECTOR3D& p2, const VECTOR3D& p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float c0 = -0.5f * t3 + t2 - 0.5f * t;
    const float c1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
    const float c2 = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
    const float c3 = 0.5f * t3 - 0.5f * t2;
    return p0 * c0 + p1 * c1 + p2 * c2 + p3 * c3;
}

}  // namespace

void SequenceInstance::UpdateKeyframeInterpolation() {
    Object* camera = g_ObjectManager.GetCameraObject();
    for (int a = 0; a < m_ActorStates.Count(); ++a) {
        TAMBLEActor& actor = *m_pSequence->GetActorByIndex(a);
        Object* object = actor.GetObject();
        if (!object || actor.TestFlag(TAMBLEActor::kReleased)) continue;
        object->RecalculateLighting();
        const SequenceActorState& state = m_ActorStates[a];
        if (state.iEndKey < 0) continue;
        const TAMBLEKeyFrame& end = *actor.GetKeyFrame(state.iEndKey);
        if (!end.Interpolates()) continue;

        const float u = (m_fTime - state.fStartTime) * state.fInvDuration;
        float e = u;
        if ((u < 0.5f && (end.dwFlags & TAMBLEKeyFrame::kEaseIn)) ||
            (u > 0.5f && (end.dwFlags & TAMBLEKeyFrame::kEaseOut)))
            e = 0.5f - 0.5f * std::cos(kPi * u);
        const float t = (end.dwFlags & TAMBLEKeyFrame::kPositionNotEased) ? u : e;
        const bool isCamera = object == camera;
        if (!isCamera) g_pLand->PreMove(object);

        if (!(end.dwFlags & TAMBLEKeyFrame::kNoPosition)) {
            VECTOR3D p;
            const bool spline = (end.dwFlags & TAMBLEKeyFrame::kSpline) && state.iKeyAfter >= 0 &&
                                state.iKeyAfter != state.iEndKey;
            if (spline) {
                const VECTOR3D p1 = state.iStartKey >= 0 ? actor.GetKeyFrame(state.iStartKey)->vPosition
                                                         : state.vStartPosition;
                const VECTOR3D p0 =
                    state.iKeyBefore >= 0 ? actor.GetKeyFrame(state.iKeyBefore)->vPosition : p1;
                p = CatmullRom(p0, p1, end.vPosition, actor.GetKeyFrame(state.iKeyAfter)->vPosition, t);
            } else {
                p = state.vStartPosition + (end.vPosition - state.vStartPosition) * t;
            }
            object->GetFrameDirty().SetPosition(p);
        }
        if (!(end.dwFlags & TAMBLEKeyFrame::kNoOrientation)) {
            Frame& f = object->GetFrameDirty();
            const VECTOR3D scale(1.0f / f.invLength.x, 1.0f / f.invLength.y, 1.0f / f.invLength.z);
            state.qStartOrientation.SlerpTo(end.qOrientation, e).ToMatrix(f.m);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) f.m[i][j] *= scale[j];
        }
        if (!(end.dwFlags & TAMBLEKeyFrame::kNoScale)) {
            float s[3];
            for (int j = 0; j < 3; ++j)
                s[j] = state.afStartScale[j] + (end.afScale[j] - state.afStartScale[j]) * e;
            object->GetFrameDirty().ScaleBase(s[0]);
        }
        if (!isCamera) {
            g_pLand->PostMove(object);
            if (!object->IsAssociatedToLandscape()) g_ObjectManager.AddObjectToWorld(object, -1, 0);
            if (Actor* act = object->GetActor()) act->SetLastFrame(object->GetFrame());
        }
    }
}

void SequenceInstance::UpdateTimeScaleInterpolation() {
    bool scaleOn = true, viewOn = true;
    for (int a = 0; a < m_ActorStates.Count(); ++a) {
        TAMBLEActor& actor = *m_pSequence->GetActorByIndex(a);
        const SequenceActorState& state = m_ActorStates[a];
        if (!actor.GetObject() || state.iPrevTimeScale < 0 || state.iNextTimeScale < 0) continue;
        const auto& next = *static_cast<TAMBLETimeScaleEvent*>(actor.GetEventData(state.iNextTimeScale));
        const auto& prev = *static_cast<TAMBLETimeScaleEvent*>(actor.GetEventData(state.iPrevTimeScale));
        if (prev.fTimeScale == next.fTimeScale) {
            g_GameState.SetTimeScale(prev.fTimeScale * m_fSavedTimeScale);
            scaleOn = false;
        }
        if (prev.fTimeScale == 0.0f || next.fTimeScale == 0.0f) scaleOn = false;
        if (prev.iFieldOfView == 0 || next.iFieldOfView == 0) viewOn = false;
        // Equal fields of view of 0 would make the display's zoom infinite: they are left alone.
        if (prev.iFieldOfView == next.iFieldOfView && prev.iFieldOfView != 0) {
            if (g_pDisplay) g_pDisplay->SetFieldOfViewDegrees(static_cast<float>(prev.iFieldOfView));
            viewOn = false;
        }
        if (!scaleOn && !viewOn) continue;
        const float from = actor.GetEvent(state.iPrevTimeScale).fTime;
        const float span = actor.GetEvent(state.iNextTimeScale).fTime - from;
        // Two events at one time leave no span to blend over: the next one holds.
        const float f = span != 0.0f ? (m_fTime - from) / span : 1.0f;
        if (scaleOn)
            g_GameState.SetTimeScale((prev.fTimeScale + (next.fTimeScale - prev.fTimeScale) * f) *
                                     m_fSavedTimeScale);
        if (viewOn) {
            m_bViewChanged = 1;
            if (g_pDisplay)
                g_pDisplay->SetFieldOfViewDegrees(static_cast<float>(prev.iFieldOfView) +
                                                  static_cast<float>(next.iFieldOfView - prev.iFieldOfView) *
                                                      f);
        }
    }
}
