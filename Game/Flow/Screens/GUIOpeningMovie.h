// The opening movies: the UI template's movies played one after another, each with its soundtrack,
// the other sound categories silenced meanwhile. Any command skips the movie playing; after the
// last one the sound comes back, the screen goes and the main menu follows (game event 0).
#pragma once

#include "Engine/Sound/Movie.h"
#include "Game/GUI/GUI.h"

class GUIOpeningMovie : public GUI {
public:
    using UIDef = UserInterfacePropertiesDef;
    static constexpr unsigned int kEventMainMenu = 0;

    GUIOpeningMovie();
    // A screen that goes before its movies are done (the cancel command) stops its movie, which
    // then calls no one, gives the sound back and still leads to the main menu.
    ~GUIOpeningMovie() override;

    bool Setup() override;
    int Update() override;
    bool ProcessInput(int command) override;

    void PlayMovie(int index);
    // Starts the next movie that can be fetched; when none is left, 1 (the screen is done).
    int MovieEnded();
    void Prefetch() const;
    int GetMovieID(int index) const;
    int GetSoundtrackID(int index) const;
    int GetNumMovies() const;
    void RestoreGame() const;

    static void MovieFinishedCallback(void* context, EMovieCallbackCode code);
    void MovieCallback(EMovieCallbackCode code);

    Movie* GetCurrentMovie() const { return m_pCurrentMovie; }
    int GetNextMovie() const { return m_iNextMovie; }

private:
    // Fetches movie `index` and starts it with its soundtrack; false when it cannot be fetched.
    bool StartMovie(int index);
    // Lets the current movie go without hearing from it again.
    void DropMovie();

    int m_iNextMovie = 0;
    Movie* m_pCurrentMovie = nullptr;
    int m_bMovieEnded = 0;
    bool m_bDone = false;
};
