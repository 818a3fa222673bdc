// A movie database of the front-end tests' own: movies that keep what they are told and end when
// the test says or, through Tick, after a number of frames or at the frame after a stop, as the
// engine's database ends them; and the UI template's opening-movie lists.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Sound/Movie.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace frontendtest {

class FakeMovie : public Movie {
public:
    explicit FakeMovie(int id) : Movie(DataUnitID(static_cast<uint32_t>(id)), true) {
        SetState(eDataUnitValid);
    }
    int Load() override { return 0; }
    bool Start(EMovieRate r, DataUnitID s) override {
        ++starts;
        rate = r;
        soundtrack = s;
        return true;
    }
    void Stop() override { ++stops; }
    bool GetTextures(MovieTextures*) override { return false; }
    void ReleaseTextures(MovieTextures*) override {}
    bool Update() override { return true; }
    int Release(int) override { return --references; }
    int AddReference() override { return ++references; }
    // The movie's end as the database's update reports it: the callback, if any is left.
    void Finish() { Notify(eMovieFinished); }
    void OneSecondLeft() { Notify(eMovieOneSecondLeft); }
    bool HasCallback() const { return m_pCallback != nullptr; }

    int starts = 0, stops = 0, references = 1, frames = 0;
    EMovieRate rate = eMovieRate10;
    DataUnitID soundtrack = 0;
};

// One current movie at a time, as the engine's database holds it.
class FakeMovieDataBase : public MovieDataBase {
public:
    Movie* GetMovieFromId(int id) override {
        asked.push_back(id);
        if (current) return nullptr;
        auto it = movies.find(id);
        current = it == movies.end() ? nullptr : it->second.get();
        if (current) {
            current->references = 1;  // the database's fetch
            current->frames = 0;
            current->stops = 0;
        }
        return current;
    }
    bool IsMoviePlaying() override { return current != nullptr; }
    void SkipMovie() override {
        if (current && current->IsSkippable()) current->Stop();
    }
    int Prefetch(DataUnitID id, unsigned int, ePrefetchLockFlags, bool) override {
        prefetched.push_back(static_cast<int>(id));
        return 0;
    }
    // The current movie's end, and the database letting it go.
    void Finish() {
        FakeMovie* m = current;
        current = nullptr;
        m->Finish();
    }
    // A frame: the current movie ends after `length` frames, or at the frame after a stop.
    void Tick(int length) {
        if (current && (current->stops > 0 || ++current->frames >= length)) Finish();
    }
    FakeMovie* Add(int id) {
        auto& m = movies[id];
        m = std::make_unique<FakeMovie>(id);
        return m.get();
    }

    std::map<int, std::unique_ptr<FakeMovie>> movies;
    FakeMovie* current = nullptr;
    std::vector<int> asked, prefetched;
};

// The UI template's movie and soundtrack lists, appended to the parameter words of `row`.
inline void SetOpeningLists(int row, const std::vector<int>& movies, const std::vector<int>& sounds) {
    using UI = UserInterfacePropertiesDef;
    TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
    std::vector<int> words(block->GetDataPointer(), block->GetDataPointer() + block->NumParams());
    for (const auto& [index, entries] :
         {std::pair{UI::OpeningMovieList, &movies}, std::pair{UI::OpeningSoundList, &sounds}}) {
        words[size_t(index)] = static_cast<int>((entries->size() << 16) | words.size());
        words.insert(words.end(), entries->begin(), entries->end());
    }
    block->AddParams(static_cast<unsigned int>(words.size()));
    std::copy(words.begin(), words.end(), block->GetDataPointer());
}

}  // namespace frontendtest
