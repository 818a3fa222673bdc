#include "Game/Level/MoviePlayer.h"

#include <cmath>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Core/EventQueue.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Core/GameEvents.h"

namespace {

// What the player does where its template lacks a parameter.
constexpr struct {
    int movie = 0;
    int sound = 0;
    int skippable = 1;
    int render = MoviePlayer::kMethodObjectSurface;
    int frameRate = 0;
    int background = 0;
    int fade = 0;
    int fadeColor = 0;
    float fadeTime = 1.0f;
} kDefault;

constexpr int kWorldViewBit = 2;
// Without a display (a headless check), the console's own screen.
constexpr int kConsoleWidth = 640, kConsoleHeight = 448;
constexpr float kConsoleFov = 60.0f;
constexpr int kGuiOnlyMode = 1;
constexpr unsigned int kEventQuitToMenu = 6;
constexpr SOUNDCAT kSilenced[] = {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI};

}  // namespace

const MessageMap MoviePlayer::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgPlay, &MoviePlayer::Play),
    MessageMap::End(),
};

MoviePlayer::MoviePlayer(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

// A movie still playing when the object goes keeps no pointer to it.
MoviePlayer::~MoviePlayer() {
    if (!m_pMovie) return;
    if (m_MovieTextures.m_ppTextures) m_pMovie->ReleaseTextures(&m_MovieTextures);
    m_pMovie->SetCallback(nullptr, nullptr);
    m_pMovie->Stop();
    m_pMovie->Release(0);
    m_pMovie = nullptr;
}

int MoviePlayer::Initialize(const ObjInitParams* params) {
    if (params && params->iParamType == kDeathMovieParamType && params->pTypeData)
        m_fQuitToMenuWhenDone = *static_cast<const int*>(params->pTypeData);
    return 0;
}

int MoviePlayer::Run() {
    if (g_GameState.IsPendingPauseMode()) return 0;
    m_pEngineObject->SetRunState(Object::kRunNever);
    Start();
    return 0;
}

int MoviePlayer::Play(Param_Message*) {
    if (g_GameState.IsPendingPauseMode())
        m_pEngineObject->SetRunState(Object::kRunAlways);
    else
        Start();
    return 0;
}

void MoviePlayer::ScreenSize(int columns, int rows, int width, int height, float* w, float* h) {
    const float d = static_cast<float>(width) * 10.0f, e = static_cast<float>(height) * 10.0f;
    if (d / static_cast<float>(columns) < e / static_cast<float>(rows)) {
        *w = d;
        *h = static_cast<float>(rows) * d / static_cast<float>(columns);
    } else {
        *h = e;
        *w = static_cast<float>(columns) * e / static_cast<float>(rows);
    }
}

float MoviePlayer::CameraDistance(float w, int displayWidth, float fovDegrees) {
    const float d = static_cast<float>(displayWidth) * 10.0f;
    return 0.45f * d * d / w / std::tan(fovDegrees * 0.5f * 0.0174533f);
}

void MoviePlayer::Start() {
    if (m_pMovie) return;  // one movie at a time for a player
    m_iSavedEngineMode = g_pEngineInterface ? g_pEngineInterface->GetMode() : 0;
    m_iMethod = ParamInt(Def::Render, kDefault.render);
    if (m_iMethod != kMethodFullScreen && m_iMethod != kMethodObjectSurface) {
        m_pEngineObject->Error("Invalid Movie Render Method ! Defaulting to DMA\n");
        m_iMethod = kMethodFullScreen;
    }
    // The screen in the world must stay in view: only the full-screen method leaves the world view.
    if ((m_iSavedEngineMode & kWorldViewBit) && m_iMethod == kMethodFullScreen && g_pEngineInterface)
        g_pEngineInterface->EnterMode(kGuiOnlyMode);
    if (g_pSounddb)
        for (SOUNDCAT c : kSilenced) g_pSounddb->SetMasterAttenuation(c, 1.0f, 0.0f);
    m_pMovie = g_pMoviedb ? g_pMoviedb->GetMovieFromId(ParamInt(Def::Movie, kDefault.movie)) : nullptr;
    if (!m_pMovie) {
        // Another movie is current or none is named: nothing plays, and the game goes on as after one.
        m_pEngineObject->Error("Movie Player: no movie to play (none is named, or another is playing)");
        RestoreGame();
        return;
    }
    if (ParamInt(Def::Skippable, kDefault.skippable) != 0) m_pMovie->SetSkippable();
    if (!m_pMovie->SetCallback(&MoviePlayer::MovieFinishedCallback, this)) {
        // Its header was refused before it could be told whom to call: it will never report its end.
        m_pEngineObject->Error("Movie Player: the movie %#x is damaged and is not played",
                               static_cast<unsigned>(m_pMovie->GetID()));
        m_pMovie->Release(0);
        m_pMovie = nullptr;
        RestoreGame();
        return;
    }
    if (m_iMethod == kMethodObjectSurface) {
        CreateScreen();
        SetupCamera();
    } else if (ParamInt(Def::Fade, kDefault.fade) != 0) {
        const unsigned int rgb = static_cast<unsigned int>(ParamInt(Def::FadeColor, kDefault.fadeColor));
        PackedColor colour;
        colour.Set((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
        m_pMovie->SetFade(ParamFloat(Def::FadeTime, kDefault.fadeTime), colour);
    }
    g_GameState.Pause(true, false);
    m_pMovie->Start(static_cast<EMovieRate>(ParamInt(Def::FrameRate, kDefault.frameRate) & 3),
                    static_cast<DataUnitID>(ParamInt(Def::Sound, kDefault.sound)));
}

void MoviePlayer::CreateScreen() {
    Texture* border = nullptr;
    const int borderId = ParamInt(Def::Background, kDefault.background);
    if (borderId > 0 && g_pTexturedb)
        border = g_pTexturedb->GetTextureFromId(static_cast<DataUnitID>(borderId));
    if (m_pEngineObject->GetNodeIndex() == 0) g_pObjectManager->AddObjectToWorld(m_pEngineObject, -1, 0);
    if (g_pLand) g_pLand->PreMove(m_pEngineObject);
    if (!m_pMovie->GetTextures(&m_MovieTextures) || m_MovieTextures.m_dwColumns == 0) {
        if (border) border->Release(0);
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
        return;
    }
    const int C = static_cast<int>(m_MovieTextures.m_dwColumns),
              R = static_cast<int>(m_MovieTextures.m_dwRows);
    const int dw = g_pDisplay ? g_pDisplay->GetWidth() : kConsoleWidth;
    const int dh = g_pDisplay ? g_pDisplay->GetHeight() : kConsoleHeight;
    const float D = static_cast<float>(dw) * 10.0f, E = static_cast<float>(dh) * 10.0f;
    float w, h;
    ScreenSize(C, R, dw, dh, &w, &h);
    const int frame = border ? 1 : 0;
    StaticModel* model = g_Modeldb.CreateUniqueStaticModel(nullptr);
    if (!model || model->AllocateVertices((C + 1) * (R + 1) + 4 * frame) != 0 ||
        model->AllocatePolygons(2 * C * R + 2 * frame, true) != 0 ||
        model->AllocateMaterials(C * R + frame) != 0) {
        if (model) model->Release();
        if (border) border->Release(0);
        if (g_pLand) g_pLand->PostMove(m_pEngineObject);
        return;
    }
    VECTOR3D* v = model->GetVertices();
    for (int r = 0; r <= R; ++r)
        for (int c = 0; c <= C; ++c)
            v[r * (C + 1) + c] = VECTOR3D(-w / 2 + w * static_cast<float>(c) / static_cast<float>(C),
                                          h / 2 - h * static_cast<float>(r) / static_cast<float>(R), 0.0f);
    const int b = (C + 1) * (R + 1);
    if (frame) {
        v[b] = VECTOR3D(-D / 2, E / 2, -1);
        v[b + 1] = VECTOR3D(D / 2, E / 2, -1);
        v[b + 2] = VECTOR3D(-D / 2, -E / 2, -1);
        v[b + 3] = VECTOR3D(D / 2, -E / 2, -1);
    }
    POLYGON* p = model->GetPolygons();
    POLYGONUV* uv = model->GetPolygonUVs();
    auto triangle = [&](int i, int a0, int a1, int a2, const float(&u)[3], const float(&vv)[3],
                        int material) {
        p[i] = POLYGON{};
        p[i].m_awVertex[0] = static_cast<uint16_t>(a0);
        p[i].m_awVertex[1] = static_cast<uint16_t>(a1);
        p[i].m_awVertex[2] = static_cast<uint16_t>(a2);
        p[i].m_wMaterial = static_cast<uint16_t>(material);
        p[i].m_wFlags = POLYGON::kTwoSided;
        uv[i] = POLYGONUV{{u[0], u[1], u[2], 0.0f}, {vv[0], vv[1], vv[2], 0.0f}};
    };
    const float firstU[3] = {0, 1, 0}, firstV[3] = {0, 0, 1}, secondU[3] = {1, 1, 0}, secondV[3] = {0, 1, 1};
    int poly = 0;
    MaterialTable& materials = model->GetMaterials();
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const int a = r * (C + 1) + c, material = r * C + c;
            triangle(poly++, a, a + 1, a + C + 1, firstU, firstV, material);
            triangle(poly++, a + 1, a + C + 2, a + C + 1, secondU, secondV, material);
            // The movie's textures are column-major: the tile of column c and row r.
            Texture* t = m_MovieTextures.m_ppTextures[c * R + r];
            materials.SetTexture(material, t ? t->GetID() : DataUnitID(0));
        }
    if (frame) {
        triangle(poly++, b, b + 2, b + 1, firstU, firstV, C * R);
        triangle(poly++, b + 2, b + 3, b + 1, secondU, secondV, C * R);
        while (border->IsPending()) sdk::KernelYield();
        materials.SetTexture(C * R, border->GetID());
        border->Release(0);
    }
    model->ComputeBoundingBox();
    model->ComputeBoundingSphere();
    const DataUnitID previous = m_pEngineObject->GetModelID();
    Model* old = previous ? g_Modeldb.GetModelFromId(previous) : nullptr;
    m_OriginalModel = old && !old->IsUnique() ? previous : DataUnitID(0);
    if (old) old->Release(0);
    m_pEngineObject->ChangeModel(model, true);
    model->Release();
    if (g_pLand) g_pLand->PostMove(m_pEngineObject);
    m_pEngineObject->Show(true);
}

void MoviePlayer::SetupCamera() {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    Model* model = m_pEngineObject->GetModel();
    if (!camera || !model || model->GetNumVertices() == 0) {
        if (model) model->Release(0);
        if (!camera) m_pEngineObject->Error("Movie Player: no camera object to look at the screen with");
        return;
    }
    const float w = -2.0f * model->GetVertices()[0].x;
    model->Release(0);
    const float distance = CameraDistance(w, g_pDisplay ? g_pDisplay->GetWidth() : kConsoleWidth,
                                          g_pDisplay ? g_pDisplay->GetFieldOfViewDegrees() : kConsoleFov);
    m_SavedCameraFrame = camera->GetFrame();
    Frame f = m_pEngineObject->GetFrame();
    f.position = f.position + f.GetAxis(2) * (f.invLength.z * distance);
    if (g_pLand) g_pLand->PreMove(camera);
    camera->GetFrameDirty() = f;
    if (g_pLand) g_pLand->PostMove(camera);
    m_bCameraMoved = true;
    // The game camera would put its object back behind the hero in the pass the movie started in:
    // it holds still until the movie ends, unless something else already holds it.
    GameCamera* game = GameCamera::Get(camera);
    m_bCameraLocked = game && !(game->GetFlags() & GameCamera::kLocked);
    if (m_bCameraLocked) game->HandleMessageLockActor(nullptr);
}

void MoviePlayer::MovieFinishedCallback(void* player, EMovieCallbackCode code) {
    static_cast<MoviePlayer*>(player)->MovieCallback(code);
}

void MoviePlayer::MovieCallback(EMovieCallbackCode code) {
    if (code == eMovieOneSecondLeft)
        g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgAlmost, nullptr);
    else if (code == eMovieFinished)
        MovieEnded();
}

void MoviePlayer::MovieEnded() {
    if (m_iMethod == kMethodObjectSurface) {
        if (m_MovieTextures.m_ppTextures) {
            m_pEngineObject->FreeModel(true, true);
            if (m_OriginalModel) m_pEngineObject->ChangeModel(m_OriginalModel);
            m_OriginalModel = 0;
            m_pMovie->ReleaseTextures(&m_MovieTextures);
        }
        Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
        if (m_bCameraMoved && camera) {
            if (g_pLand) g_pLand->PreMove(camera);
            camera->GetFrameDirty() = m_SavedCameraFrame;
            if (g_pLand) g_pLand->PostMove(camera);
        }
        m_bCameraMoved = false;
        if (GameCamera* game = m_bCameraLocked && camera ? GameCamera::Get(camera) : nullptr)
            game->HandleMessageReleaseActor(nullptr);
        m_bCameraLocked = false;
    }
    m_pMovie->Release(0);
    m_pMovie = nullptr;
    RestoreGame();
}

void MoviePlayer::RestoreGame() {
    g_GameState.Pause(false, false);
    if (g_pSounddb)
        for (SOUNDCAT c : kSilenced) g_pSounddb->SetMasterAttenuation(c, 0.0f, 0.0f);
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgDone, nullptr);
    if (!m_fQuitToMenuWhenDone) {
        if ((m_iSavedEngineMode & kWorldViewBit) && g_pEngineInterface)
            g_pEngineInterface->EnterMode(m_iSavedEngineMode);
        if (pQFL) pQFL->StartTambleFader();
        g_GameState.SetPendingPauseMode(true, false);
    } else {
        Event quit(kEventQuitToMenu, nullptr, 0);
        g_GameEvents.QueueEvent(quit, 0);
    }
}
