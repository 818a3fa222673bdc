// Thirty seconds of the HUD's text at the game's frame rate: a spoken line every few seconds,
// subtitled in each of the five languages in turn, while 200 game messages are queued in bursts,
// enter the message list, age and leave.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../GUI/FontTestSupport.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDElement.h"

namespace {
namespace hudvolumetest_cpp {

using S = SubtitleTextboxDef;
using L = GameMessageListGUIDef;
using E = HUDElement::BasicDef;

// The spoken line in the five languages, as each language's sound database holds it (the fonts'
// character set), and a longer one that wraps and scrolls.
const char* const kLines[5][2] = {
    {"So this is the valley. Stay close, and mind the traps beyond the crate.",
     "Keep to the path past the old wall; the guards by the chest do not sleep, and the bridge "
     "beyond it creaks under anyone who runs across."},
    {"Das ist also das Tal. Bleib dicht bei mir und achte auf die Fallen hinter der Kiste.",
     "Bleib auf dem Weg an der alten Mauer vorbei; die Wachen bei der Truhe schlafen nicht, und die "
     "Br\xfc"
     "cke dahinter knarrt unter jedem, der hin\xfc"
     "berrennt."},
    {"Voici donc la vall\xe9"
     "e. Reste pr\xe8s de moi et prends garde aux pi\xe8ges derri\xe8re la caisse.",
     "Suis le chemin le long du vieux mur ; les gardes pr\xe8s du coffre ne dorment pas, et le pont "
     "qui suit grince sous quiconque le traverse en courant."},
    {"Ecco la valle. Stammi vicino e attento alle trappole oltre la cassa.",
     "Resta sul sentiero oltre il vecchio muro; le guardie presso il forziere non dormono, e il "
     "ponte pi\xf9 avanti scricchiola sotto chi lo attraversa di corsa."},
    {"As\xed que este es el valle. No te alejes y cuidado con las trampas tras la caja.",
     "Sigue el camino junto al muro viejo; los guardias junto al cofre no duermen, y el puente de "
     "m\xe1s all\xe1 cruje bajo quien lo cruza corriendo."},
};

// One sound database a language, as the disc keeps them: the game reads the current one's.
class LanguageSounds : public SoundDataBase {
public:
    bool Sound_GetSubtitle(DataUnitID id, char* text, unsigned int size) override {
        const char* s = kLines[language][id == 2 ? 1 : 0];
        std::strncpy(text, s, size - 1);
        text[size - 1] = 0;
        ++asked;
        return true;
    }
    float Sound_GetLength(DataUnitID id) override { return id == 2 ? 5.5f : 4.0f; }
    int language = 0;
    int asked = 0;
};

class HUDVolumeTest : public guitest::FontTest {
protected:
    static constexpr float kStep = 1.0f / 30.0f;

    void SetUp() override {
        FontTest::SetUp();
        saved = g_pSounddb;
        g_pSounddb = &sounds;
        g_GameState.SetTimeStep(kStep);
    }
    void TearDown() override {
        g_pSounddb = saved;
        FontTest::TearDown();
    }
    // Two lines of the smaller font near the bottom of the screen.
    SubtitleTextbox* Box() {
        const int row = Screen(S::kClassId, 15.0f, 80.0f, 70.0f, 0.0f);
        SetParam(row, S::Font, 1);
        SetParam(row, S::Resize, 0);
        SetParam(row, S::PauseTime, gametest::F(1.0f));
        SetParam(row, S::FadeTime, gametest::F(0.5f));
        SetParam(row, S::StartScrollPercent, gametest::F(65.0f));
        SetParam(row, GUI::CommonDef::YSize,
                 gametest::F(2.0f * static_cast<float>(s_SmallMetrics.rowHeight) * 100.0f / 448.0f));
        auto* b = new SubtitleTextbox(row);
        screen.Add(b);
        return b;
    }
    // The list at the right, 224 x 112, its messages 160 x 28 and timed at 6 s.
    GUIGameMessageList* List() {
        const int row = Screen(L::kClassId, 60.0f, 20.0f, 35.0f, 25.0f);
        SetParam(row, L::FadeTime, gametest::F(6.0f));
        SetParam(row, L::FadeVertically, 1);
        SetParam(row, L::ScrollSpeed, gametest::F(5.0f));
        SetParam(row, L::ScrollDir, 0);
        auto* list = new GUIGameMessageList(row);
        screen.Add(list);
        message = Row(HUDHBoxDef::kClassId);
        SetParam(message, E::Timed, 1);
        SetParam(message, E::Timeout, gametest::F(6.0f));
        SetParam(message, GUI::CommonDef::XSize, gametest::F(25.0f));
        SetParam(message, GUI::CommonDef::YSize, gametest::F(6.25f));
        return list;
    }

    LanguageSounds sounds;
    SoundDataBase* saved = nullptr;
    GUI screen{{0.0f, 0.0f}, {640.0f, 448.0f}, -1};
    int message = -1;
};

TEST_F(HUDVolumeTest, ThirtySecondsOfSubtitlesInFiveLanguagesBeside200Messages) {
    SubtitleTextbox* box = Box();
    GUIGameMessageList* list = List();
    // A line every 6 s, each language in turn, every other one the long line; the messages in
    // twenty bursts of ten, one every 1.5 s.
    const int frames = 30 * 30, lineEvery = 6 * 30, burstEvery = 45;
    // Posted messages by their number; an address the list freed may come back for a later one.
    std::map<HUDElement*, int> live;
    std::vector<int> entered, left;
    int posted = 0;
    std::vector<std::string> shown;
    int line = -1, lineStart = 0, hiddenWhileSpoken = 0, order = 0;
    // Counted and dropped each frame: a recording of every frame would need a block of megabytes
    // from the console heap, which earlier tests of a whole run may have cut up.
    backend.draws.clear();
    size_t drawn = 0;
    for (int f = 0; f < frames + 10 * 30; ++f) {
        if (f < frames && f % lineEvery == 0) {
            ++line;
            sounds.language = line % 5;
            box->StartSubtitle(line % 2 == 0 ? 1 : 2);
            lineStart = f;
        }
        if (f < frames && f % burstEvery == 0 && posted < 200)
            for (int i = 0; i < 10; ++i, ++posted) {
                auto* m = new HUDElement(message);
                live[m] = posted;
                entered.push_back(-1);
                left.push_back(-1);
                list->Add(m);
                m->Show();
            }
        screen.SetupAll();
        screen.UpdateAll();
        screen.DrawAll();
        drawn += backend.draws.size();
        backend.draws.clear();
        // While a line is spoken its box is up, showing that language's words.
        const float spoken = static_cast<float>(f - lineStart) * kStep;
        if (f < frames && spoken > 0.1f && spoken < box->GetSoundLength()) {
            if (box->GetStatus() == eGUIHidden) ++hiddenWhileSpoken;
            if (f == lineStart + 5) {
                ASSERT_GT(box->GetNumChildren(), 0) << "line " << line;
                shown.push_back(static_cast<GUIControl_Text*>(box->GetChild(0))->GetText());
            }
        }
        for (int c = 0; c < list->GetNumChildren(); ++c) {
            const auto at = live.find(static_cast<HUDElement*>(list->GetChild(c)));
            ASSERT_NE(at, live.end()) << "only posted messages enter";
            if (entered[static_cast<size_t>(at->second)] < 0)
                entered[static_cast<size_t>(at->second)] = order++;
        }
        for (auto it = live.begin(); it != live.end();) {
            const auto n = static_cast<size_t>(it->second);
            if (entered[n] >= 0 && list->GetChildIndex(it->first) < 0) {
                left[n] = f;
                it = live.erase(it);
            } else {
                ++it;
            }
        }
    }
    EXPECT_EQ(hiddenWhileSpoken, 0);
    ASSERT_EQ(shown.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const std::string& first = shown[static_cast<size_t>(i)];
        const std::string whole = kLines[i][i % 2 == 0 ? 0 : 1];
        EXPECT_FALSE(first.empty()) << i;
        EXPECT_EQ(whole.rfind(first, 0), 0u) << "language " << i << " shows its own words: " << first;
    }
    EXPECT_EQ(box->GetStatus(), eGUIHidden) << "faded after the last line";
    // Every message entered once, in the order posted, and aged: each left after its six seconds
    // and before the list's last.
    ASSERT_EQ(posted, 200);
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(entered[i], static_cast<int>(i));
        EXPECT_GE(left[i], static_cast<int>(i / 10) * burstEvery + 6 * 30 - 2) << i;
        if (i > 0) {
            EXPECT_GE(left[i], left[i - 1]) << i;
        }
    }
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(list->GetNumChildren(), 0);
    EXPECT_EQ(list->GetNumQueued(), 0);
    EXPECT_GT(drawn, 5000u) << "the text and the messages drawn every frame";
}

}  // namespace hudvolumetest_cpp
}  // namespace
