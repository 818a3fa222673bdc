#include "Game/Flow/Screens/GUIOpeningMovie.h"

#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/Interface.h"

namespace {
constexpr SOUNDCAT kSilenced[] = {eSoundCatEffect, eSoundCatAmbient, eSoundCatMusic, eSoundCatGUI};

// Element `index` of a list parameter of the UI template, 0 past its end.
int UIListEntry(int param, int index) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui || index < 0) return 0;
    int count = 0;
    const int* list = ui->GetParams().List(param, &count);
    return list && index < count ? list[index] : 0;
}

int UIListCount(int param) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    int count = 0;
    if (ui) ui->GetParams().List(param, &count);
    return count;
}
}  // namespace

GUIOpeningMovie::GUIOpeningMovie()
    : GUI(VECTOR2D(0.0f, 0.0f), VECTOR2D(DisplayWidth(), DisplayHeight()), -1) {}

GUIOpeningMovie::~GUIOpeningMovie() {
    if (m_bDone) return;
    DropMovie();
    RestoreGame();
    g_GameEvents.QueueEvent(kEventMainMenu, nullptr, 0, 0);
}

void GUIOpeningMovie::DropMovie() {
    if (!m_pCurrentMovie) return;
    m_pCurrentMovie->SetCallback(nullptr, nullptr);
    m_pCurrentMovie->Stop();
    m_pCurrentMovie->Release(0);
    m_pCurrentMovie = nullptr;
}

bool GUIOpeningMovie::Setup() {
    if (g_pSounddb)
        for (SOUNDCAT c : kSilenced) g_pSounddb->SetMasterAttenuation(c, 1.0f, 0.0f);
    m_bMovieEnded = 1;
    return GUI::Setup();
}

int GUIOpeningMovie::Update() {
    if (!m_bMovieEnded) return 0;
    m_bMovieEnded = 0;
    return MovieEnded();
}

int GUIOpeningMovie::GetNumMovies() const { return UIListCount(UIDef::OpeningMovieList); }
int GUIOpeningMovie::GetMovieID(int index) const { return UIListEntry(UIDef::OpeningMovieList, index); }
int GUIOpeningMovie::GetSoundtrackID(int index) const { return UIListEntry(UIDef::OpeningSoundList, index); }

bool GUIOpeningMovie::StartMovie(int index) {
    Movie* movie = g_pMoviedb ? g_pMoviedb->GetMovieFromId(GetMovieID(index)) : nullptr;
    if (!movie) return false;
    m_pCurrentMovie = movie;
    if (!movie->SetCallback(&GUIOpeningMovie::MovieFinishedCallback, this)) {
        // A damaged movie, refused before it could be told whom to call: it would never end.
        movie->Release(0);
        m_pCurrentMovie = nullptr;
        return false;
    }
    movie->SetSkippable();
    movie->Start(eMovieRateFull, static_cast<DataUnitID>(GetSoundtrackID(index)));
    return true;
}

int GUIOpeningMovie::MovieEnded() {
    while (m_iNextMovie < GetNumMovies()) {
        const int i = m_iNextMovie++;
        if (StartMovie(i)) return 0;
    }
    RestoreGame();
    m_bDone = true;
    g_GameEvents.QueueEvent(kEventMainMenu, nullptr, 0, 0);
    return 1;
}

void GUIOpeningMovie::PlayMovie(int index) {
    if (!StartMovie(index)) m_bMovieEnded = 1;
}

void GUIOpeningMovie::Prefetch() const {
    const int movie = GetMovieID(m_iNextMovie), sound = GetSoundtrackID(m_iNextMovie);
    if (movie && g_pMoviedb) g_pMoviedb->Prefetch(static_cast<DataUnitID>(movie), 9, ePrefetchLeave, true);
    if (sound && g_pSounddb) g_pSounddb->Prefetch(static_cast<DataUnitID>(sound), 9, ePrefetchLeave, true);
}

void GUIOpeningMovie::RestoreGame() const {
    if (g_pSounddb)
        for (SOUNDCAT c : kSilenced) g_pSounddb->SetMasterAttenuation(c, 0.0f, 0.0f);
}

void GUIOpeningMovie::MovieFinishedCallback(void* context, EMovieCallbackCode code) {
    static_cast<GUIOpeningMovie*>(context)->MovieCallback(code);
}

void GUIOpeningMovie::MovieCallback(EMovieCallbackCode code) {
    if (code == eMovieOneSecondLeft) {
        Prefetch();
    } else if (code == eMovieFinished) {
        if (m_pCurrentMovie) m_pCurrentMovie->Release(0);
        m_pCurrentMovie = nullptr;
        m_bMovieEnded = 1;
    }
}

bool GUIOpeningMovie::ProcessInput(int) {
    if (g_pMoviedb) g_pMoviedb->SkipMovie();
    return true;
}
