#include "Game/Effects/LensFlare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Camera/LensFilterHandler.h"
#include "Game/Items/Attachment.h"
#include "Shared/DataResource.h"

namespace {

// What the flare does where its template lacks a parameter.
constexpr struct {
    int type = LensFlare::kSunFlare;
    float lifeTime = 30.0f;
    int centerIndex = 3;
    int bSphereIndex = -1;
    int doFadeIn = 1;
    unsigned int color = 0xFFC896;
    float maxScreenBrightness = 0.0f;
    float maxLength = 150.0f;
    float maxDensity = 10.0f;
    float fadeTime = 1.0f;
} kDefault;

constexpr float kNearestDepth = 32.0f;
constexpr float kDrawingCentre = 2048.0f;
constexpr float kLeastBrightness = 0.2f;
constexpr unsigned int kSpriteFlag = 64;
constexpr float kSmallestTracer = 3.0f;

unsigned int ClassOf(const Object* o) {
    const ObjectTemplate* row = o ? g_Templatedb(o->GetTemplateIndex()) : nullptr;
    return row ? row->GetClassId() : 0;
}

Object* CameraObject() { return g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr; }

// A texture of the flare's list, or null while it is missing.
Texture* FlareTexture(int id) {
    if (id == 0 || id == -1 || !g_pTexturedb) return nullptr;
    return g_pTexturedb->GetTextureFromId(static_cast<DataUnitID>(id));
}

// Entry i of a list of floats, 0 past its end.
float FloatAt(const int* list, int count, int i) {
    if (!list || i < 0 || i >= count) return 0.0f;
    float f;
    std::memcpy(&f, &list[i], sizeof f);
    return f;
}

// The sprite colour of an alpha 0 to 255 over the template's 0xRRGGBB.
PackedColor SpriteColour(unsigned int rgb, unsigned int alpha) {
    PackedColor c;
    c.Set((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
    return c;
}

}  // namespace

LensFlareList LensFlare::m_sFlareList;
DynamicArray<ZBufferOcclusionEntry, 4> LensFlare::m_sZlist;

// ---- The list ----

void LensFlareList::Add(Object* flare) {
    const int i = m_daFlares.Add(ObjectLink());
    m_daFlares[i].SetObject(flare);
}

void LensFlareList::Empty() {
    while (m_daFlares.Count() > 0) {
        m_daFlares.Last().ReleaseObject();
        m_daFlares.RemoveLast();
    }
}

void LensFlareList::Clear() {
    for (ObjectLink& link : m_daFlares) link.ReleaseObject();
    m_daFlares.Clear();
}

void LensFlareList::Update() {
    // The detect pass does not run while the game is paused: the visible flares list themselves.
    if (g_GameState.IsGamePaused() && g_pObjectManager) {
        for (int i = g_pObjectManager->GetNumDetectVisible() - 1; i >= 0; --i) {
            Object* o = g_pObjectManager->GetObjDetectVisible(i);
            if (o && ClassOf(o) == LensFlare::kClassId) o->GetQFLObject()->Detect();
        }
    }
    for (int i = 0; i < m_daFlares.Count();) {
        Object* o = m_daFlares[i].GetObject();
        if (!o || o->IsDestroyed() || ClassOf(o) != LensFlare::kClassId) {
            m_daFlares[i].ReleaseObject();
            m_daFlares.RemoveSwapLast(i);
            continue;
        }
        LensFlare* flare = LensFlare::Get(o);
        if (flare) {
            flare->Update();
            if (flare->Obscured()) {
                m_daFlares[i].ReleaseObject();
                m_daFlares.RemoveSwapLast(i);
                continue;
            }
        }
        ++i;
    }
}

// ---- The flare ----

LensFlare::LensFlare(Object* object) : QFLObject(object) {}

LensFlare::~LensFlare() {
    m_olAttached.ReleaseObject();
    m_daTail.Clear();
}

LensFlare* LensFlare::Get(const Object* object) {
    if (!object || ClassOf(object) != kClassId) return nullptr;
    QFLObject* q = object->GetQFLObject();
    return q && q->VerifyEngineObject(object) ? dynamic_cast<LensFlare*>(q) : nullptr;
}

int LensFlare::Initialize(const ObjInitParams* params) {
    m_usOcclusion = 255;
    m_rLifeTime = m_rRemainingLife = ParamFloat(Def::LifeTime, kDefault.lifeTime);
    m_rScale = m_rBrightness = m_rFade = 1.0f;
    m_rLastDrawnTime = 0.0f;
    m_vOffset = VECTOR3D();
    m_bAttached = 0;
    m_bHidden = 0;
    m_olAttached.ReleaseObject();
    if (params) {
        if (params->iParamType == WeaponEffectParams::kParamType) {
            const auto* effect = static_cast<const WeaponEffectParams*>(params);
            m_olAttached.SetObject(effect->weapon.GetObjectConst());
            m_bAttached = 1;  // even without a weapon: the flare then ends at its first update
        } else if (Object* parent = params->parent.GetObjectConst()) {
            m_olAttached.SetObject(parent);
            m_bAttached = 1;
        }
    }
    ParamList(Def::Textures, &m_iNumFlares);
    m_iCenterFlare = ParamInt(Def::CenterIndex, kDefault.centerIndex);
    m_daTail.Clear();
    m_pEngineObject->SetNeverCollideable(true);
    AddObjectToWorld(params);
    return 0;
}

int LensFlare::Detect() {
    m_sFlareList.Add(m_pEngineObject);
    return 0;
}

void LensFlare::KillMe() {
    m_bHidden = 1;
    if (m_pEngineObject->IsDestroyed()) {
        m_pEngineObject->Error("Lensflare destruction error!");
        return;
    }
    m_pEngineObject->SetDetectState(Object::kDetectNever);
    m_pEngineObject->Destroy();
}

void LensFlare::Update() {
    Object* camera = CameraObject();
    if (!camera) return;
    if (m_rLifeTime > 0.0f) {
        m_rRemainingLife -= g_GameState.GetTimeStep();
        if (m_rRemainingLife <= 0.0f) {
            KillMe();
            return;
        }
    }
    m_bHidden = 0;
    if (m_bAttached) {
        Object* on = m_olAttached.GetObject();
        if (!on) {
            KillMe();
            return;
        }
        // The bounding data stay those of one model while the flare sits on them.
        on->LockLod(true);
        if (on->GetModelID() != 0 && !on->WasRendered()) {
            m_bHidden = 1;
            return;
        }
        VECTOR3D at = on->GetPosition();
        const int index = ParamInt(Def::BSphereIndex, kDefault.bSphereIndex);
        if (index != -1 && on->GetModelID() != 0) {
            Model* model = on->GetModel(1);
            if (!model || !model->IsValid()) {
                if (model) model->Release(0);
                m_bHidden = 1;
                return;
            }
            const StaticModel* s =
                model->Type() == eGeometryStatic ? static_cast<const StaticModel*>(model) : nullptr;
            const int count = s ? s->GetNumNodes() : 0;
            if (index < 0 || index >= count) {
                model->Release(0);
                m_pEngineObject->Error("lens flare assigned to invalid bsphere/bbox.");
                KillMe();
                return;
            }
            VECTOR3D local;
            if (s->GetBoxNodes())
                local = s->GetBoxNodes()[index].box.corner;
            else if (s->GetSpheres())
                local = s->GetSpheres()[index].center;
            at = on->GetFrame().TransformPoint(local);
            model->Release(0);
        }
        at = at + m_vOffset;
        if (g_pLand) g_pLand->PreMove(m_pEngineObject);
        m_pEngineObject->SetPosition(at);
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
    }
    if (!UpdateCamera()) {
        m_bHidden = 1;
        return;
    }
    const int type = ParamInt(Def::Type, kDefault.type);
    if (type == kSunFlare) {
        const VECTOR3D toCamera = camera->GetPosition() - m_pEngineObject->GetPosition();
        const float distance = std::sqrt(Dot(toCamera, toCamera));
        const VECTOR3D axis = camera->GetFrame().GetAxis(2);
        const float axisLength = std::sqrt(Dot(axis, axis));
        const float facing = distance > 0.0f && axisLength > 0.0f
                                 ? Dot(axis * (1.0f / axisLength), toCamera * (1.0f / distance))
                                 : 0.0f;
        m_rBrightness = std::max(kLeastBrightness, (facing - 0.7f) * 3.33f);
    } else if (type == kTracer) {
        m_rScale = (g_pDisplay ? g_pDisplay->GetWorldToPixelX() : 0.0f) * m_rInvDepth;
        int count = 0;
        const int* textures = ParamList(Def::Textures, &count);
        int sizeCount = 0;
        const int* sizes = ParamList(Def::Sizes, &sizeCount);
        Texture* t = count > 0 ? FlareTexture(textures[0]) : nullptr;
        const float size = FloatAt(sizes, sizeCount, 0);
        if (!t || !t->IsValid() || size * m_rScale * static_cast<float>(t->Width()) < kSmallestTracer)
            m_bHidden = 1;
        if (t) t->Release(0);
    }
    if (!m_bHidden) SetOcclusionPercentage();
}

bool LensFlare::UpdateCamera() {
    Object* camera = CameraObject();
    if (!camera || !g_pDisplay) return false;
    const VECTOR3D position = m_pEngineObject->GetPosition();
    const VECTOR3D view = camera->GetFrame().TransformVectorToFrame(position - camera->GetPosition());
    g_pDisplay->WorldPointToScreen(position, &m_vScreen);
    const float depth = -view.z;
    m_rInvDepth = depth == 0.0f ? 1.0f : 1.0f / depth;
    // The window is kept in drawing coordinates, about the centre of the drawing area; the
    // projection gives picture pixels.
    const float width = static_cast<float>(g_pDisplay->GetWidth());
    const float height = static_cast<float>(g_pDisplay->GetHeight());
    const float left = g_pDisplay->GetWindowLeft() - (kDrawingCentre - width / 2.0f);
    const float top = g_pDisplay->GetWindowTop() - (kDrawingCentre - height / 2.0f);
    // Whole pixels, as unsigned: a place left of or above the picture (or no number) lies far
    // beyond its other side.
    const auto pixel = [](float v) {
        return v >= 0.0f && v < 4294967296.0f ? static_cast<float>(static_cast<unsigned int>(v))
                                              : 4294967296.0f;
    };
    const float x = pixel(m_vScreen.x), y = pixel(m_vScreen.y);
    const bool visible = x > left && x < left + width && y > top && y < top + height && depth > kNearestDepth;
    m_bHidden = visible ? 0 : 1;
    if (ParamInt(Def::Type, kDefault.type) == kTracer) {
        const float now = g_GameState.GetGameTimer();
        if (visible) {
            if (m_daTail.Count() >= 2 && m_daTail[0].expiry < now) m_daTail.Remove(0);
            const bool same =
                m_daTail.Count() > 0 && m_daTail.Last().x == m_vScreen.x && m_daTail.Last().y == m_vScreen.y;
            if (!same) {
                const float fade = ParamFloat(Def::FadeTime, kDefault.fadeTime);
                m_daTail.Add({m_vScreen.x, m_vScreen.y, now + fade, fade});
            }
        } else if (m_daTail.Count() > 0 && m_daTail[0].expiry < now) {
            m_daTail.Remove(0);
        }
    }
    return !m_bHidden;
}

void LensFlare::SetOcclusionPercentage() {
    // The depth test reads back no more than its points a call: flares beyond them count as hidden
    // for this frame.
    if (m_sZlist.Count() >= kMaxOcclusionEntries) {
        m_bHidden = 1;
        return;
    }
    m_sZlist.Add({m_vScreen.x, m_vScreen.y, m_rInvDepth, 0.0f});
}

void LensFlare::UpdateAllFlares() { m_sFlareList.Update(); }

int LensFlare::DrawFlares() {
    Object* camera = CameraObject();
    if (!camera) return -9;
    GameCamera* game = GameCamera::Get(camera);
    LensFilterHandler* filter = game ? game->GetLensFilterHandler() : nullptr;
    bool requested = false;
    if (!m_sZlist.IsEmpty() && g_pDisplay) {
        // A paused game's picture stands still: its flares keep what the last test found, and the
        // depth buffer is left alone.
        const bool paused = g_GameState.IsGamePaused();
        if (!paused)
            g_pDisplay->RefreshZPixelBuffer(m_sZlist.Data(),
                                            std::min(m_sZlist.Count(), kMaxOcclusionEntries));
        for (int i = 0; i < m_sFlareList.Count() && i < m_sZlist.Count(); ++i) {
            LensFlare* flare = Get(m_sFlareList.At(i));
            if (!flare || flare->Obscured()) continue;
            if (paused)
                m_sZlist[i].result = flare->m_rLastVisible;
            else
                flare->m_rLastVisible = m_sZlist[i].result;
            const float visible = m_sZlist[i].result;
            if (!(visible > 0.0f)) continue;
            if (flare->ParamInt(Def::Type, kDefault.type) == kSunFlare)
                flare->DrawSun(visible, filter, &requested);
            else
                flare->DrawTracer(visible);
        }
    }
    if (m_sFlareList.m_bFilterInUse && !requested) {
        if (filter && filter->VerifyPriority(nullptr, LensFilterHandler::kPriorityLensFlareClear))
            filter->DisableFilter(nullptr);
        m_sFlareList.m_bFilterInUse = 0;
    }
    while (m_sZlist.Count() > 0) m_sZlist.RemoveLast();
    m_sFlareList.Empty();
    return 0;
}

void LensFlare::DrawSun(float visible, LensFilterHandler* filter, bool* requested) {
    const float now = g_GameState.GetGameTimer();
    if (ParamInt(Def::DoFadeIn, kDefault.doFadeIn)) {
        if (now - m_rLastDrawnTime > 1.0f) m_rFade = 0.0f;
        if (m_rFade < 1.0f) m_rFade = std::min(1.0f, m_rFade + g_GameState.GetTimeStep());
        m_rLastDrawnTime = now;
    }
    const auto alpha = static_cast<unsigned int>(visible * m_rBrightness * m_rFade * 255.0f);
    const unsigned int rgb =
        static_cast<unsigned int>(ParamInt(Def::Color, static_cast<int>(kDefault.color)));
    const PackedColor c = SpriteColour(rgb, alpha);
    const PackedColor colours[4] = {c, c, c, c};

    const float glare = ParamFloat(Def::MaxScreenBrightness, kDefault.maxScreenBrightness);
    if (glare > 0.0f && filter &&
        filter->VerifyPriority(m_pEngineObject, LensFilterHandler::kPriorityLensFlare)) {
        filter->SetPositional(false);
        const float b = visible * m_rBrightness - kLeastBrightness;
        if (b > 0.0f) {
            PackedColor white;
            white.Set(255, 255, 255, 255);
            filter->SetColor(white);
            const float a = 0.4f * b * b;
            if (a != 0.0f) {
                filter->SetDrawFlag(true);
                filter->SetAlpha(a);
            } else {
                filter->DisableFilter(nullptr);
            }
            m_sFlareList.m_bFilterInUse = 1;
            *requested = true;
        }
    }

    if (!g_pDisplay) return;
    const VECTOR2D centre(static_cast<float>(g_pDisplay->GetWidth()) / 2.0f,
                          static_cast<float>(g_pDisplay->GetHeight()) / 2.0f);
    const VECTOR2D step = m_iNumFlares >= 2 && m_iCenterFlare != 1
                              ? (centre - m_vScreen) / static_cast<float>(m_iCenterFlare - 1)
                              : VECTOR2D();
    int count = 0, sizeCount = 0;
    const int* textures = ParamList(Def::Textures, &count);
    const int* sizes = ParamList(Def::Sizes, &sizeCount);
    const auto draw = [&](Texture* t, const VECTOR2D& at, float s) {
        const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
        t->Render(static_cast<int>(at.x - w * s / 2.0f), static_cast<int>(at.y - h * s / 2.0f), 0, 0,
                  t->Width(), t->Height(), nullptr, kSpriteFlag, colours, s, -1.0f);
    };
    VECTOR2D pen = m_vScreen - step / 4.0f;
    for (int j = 0; j < m_iNumFlares && j < count; ++j) {
        if (Texture* t = FlareTexture(textures[j])) {
            if (t->IsValid()) {
                const int k = std::min(j, sizeCount - 1);
                const float size = FloatAt(sizes, sizeCount, k);
                draw(t, pen, size * m_rScale);
            } else if (!t->IsPending()) {
                m_pEngineObject->Error("has invalid texture");
            }
            t->Release(0);
        }
        if (j == 0) {
            pen += step / 4.0f;
            if (Texture* b = FlareTexture(ParamInt(Def::ScreenBritTxtr, 0))) {
                if (b->IsValid()) draw(b, pen, visible * m_rBrightness * glare);
                b->Release(0);
            }
        } else {
            pen += step;
        }
    }
}

void LensFlare::DrawTracer(float visible) {
    if (visible < 0.5f || m_daTail.IsEmpty() || !g_pDisplay) return;
    int count = 0, sizeCount = 0;
    const int* textures = ParamList(Def::Textures, &count);
    const int* sizes = ParamList(Def::Sizes, &sizeCount);
    Texture* t = count > 0 ? FlareTexture(textures[0]) : nullptr;
    if (!t) return;
    if (!t->IsValid()) {
        t->Release(0);
        return;
    }
    const float length = ParamFloat(Def::MaxLength, kDefault.maxLength) * m_rScale;
    const float spacing = ParamFloat(Def::MaxDensity, kDefault.maxDensity) * m_rScale;
    const float size = FloatAt(sizes, sizeCount, 0) * m_rScale;
    const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
    const auto sprite = [&](float x, float y, float alpha) {
        const PackedColor c = SpriteColour(0xFFFFFF, static_cast<unsigned int>(std::max(0.0f, alpha)));
        const PackedColor colours[4] = {c, c, c, c};
        t->Render(static_cast<int>(x - w * size / 2.0f), static_cast<int>(y - h * size / 2.0f), 0, 0,
                  t->Width(), t->Height(), nullptr, kSpriteFlag, colours, size, -1.0f);
    };
    if (m_daTail.Count() == 1) {
        sprite(m_daTail[0].x, m_daTail[0].y, 255.0f);
        t->Release(0);
        return;
    }
    const float now = g_GameState.GetGameTimer();
    float travelled = 0.0f;
    for (int i = m_daTail.Count() - 1; i > 0 && travelled < length && spacing > 0.0f; --i) {
        const TailPoint& newer = m_daTail[i];
        const TailPoint& older = m_daTail[i - 1];
        const float dx = older.x - newer.x, dy = older.y - newer.y;
        const float segment = std::sqrt(dx * dx + dy * dy);
        const float life =
            newer.fadeTime > 0.0f ? std::max(0.0f, (newer.expiry - now) / newer.fadeTime) : 0.0f;
        for (float along = 0.0f; along < segment && travelled < length; along += spacing) {
            const float f = segment > 0.0f ? along / segment : 0.0f;
            const float alpha = (1.0f - travelled / length) * visible * 255.0f * life;
            sprite(newer.x + dx * f, newer.y + dy * f, alpha);
            travelled = std::min(length, travelled + spacing);
        }
    }
    t->Release(0);
}

int LensFlare::Save(DataResource* r) {
    m_olAttached.Save(r);
    r->Write(m_bAttached != 0);
    return 0;
}

int LensFlare::Load(DataResource* r) {
    Initialize(nullptr);
    m_olAttached.Load(r);
    bool attached = false;
    r->Read(&attached);
    m_bAttached = attached ? 1 : 0;
    return 0;
}
