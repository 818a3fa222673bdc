// MoviePlayer: plays a movie when it receives its play message, full screen or on the object's own
// surface with the camera in front of it. The game pauses and every sound but the movie's is
// silenced until the movie ends; then it sends its done message. The hero's death movie is one the
// player spawns, which ends in the main menu instead.
#pragma once

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Sound/Movie.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Model;

class MoviePlayer : public QFLObject, public CallBack {
public:
    using Def = MoviePlayerDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr int kMethodFullScreen = 0;
    static constexpr int kMethodObjectSurface = 1;
    // The creation record's type that carries the quit-to-menu word.
    static constexpr int kDeathMovieParamType = 11;

    explicit MoviePlayer(Object* object);
    ~MoviePlayer() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int RestoreMethod() const override { return kRestoreAsLevel; }

    int Play(Param_Message* message);
    void Start();
    static void MovieFinishedCallback(void* player, EMovieCallbackCode code);
    void MovieCallback(EMovieCallbackCode code);

    // The screen model's width and height for a grid of columns x rows on a display of `width` x
    // `height` pixels (level units: pixels x 10).
    static void ScreenSize(int columns, int rows, int width, int height, float* w, float* h);
    // How far in front of a screen `w` wide the camera stands.
    static float CameraDistance(float w, int displayWidth, float fovDegrees);

    Movie* GetMovie() const { return m_pMovie; }
    const MovieTextures& GetMovieTextures() const { return m_MovieTextures; }
    bool QuitsToMenuWhenDone() const { return m_fQuitToMenuWhenDone != 0; }

private:
    void CreateScreen();
    void SetupCamera();
    void MovieEnded();
    void RestoreGame();

    static const MessageMap s_msgmap[];

    Movie* m_pMovie = nullptr;
    MovieTextures m_MovieTextures{};
    SimpleFrame m_SavedCameraFrame;
    int m_fQuitToMenuWhenDone = 0;
    int m_iSavedEngineMode = 0;
    // Beyond the console's record: the method the movie started with, whether the camera was moved
    // and the game camera held, and the model the screen replaced (0: none), put back at the end.
    int m_iMethod = kMethodFullScreen;
    bool m_bCameraMoved = false;
    bool m_bCameraLocked = false;
    DataUnitID m_OriginalModel = 0;
};
