// Twenty minutes of conversations: thirty handlers of three to six members hold two hundred
// conversations (random states of 32 lines, sequential ones of 8) while a hundred characters bark
// priority-1 lines with lip-sync, and the game is saved and loaded every two minutes, mid-line and
// mid-swing. After each conversation nothing is left taken, locked, hidden or turned; each random
// state draws every line once before repeating; every jaw stays within its range. The cost of the
// handlers' passes and of a hundred speech updates a frame is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "ConversationTestSupport.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "support/Volume.h"

namespace convtest {
namespace {
namespace conversationvolumetest_cpp {

class Voices : public soundtest::SoundFixture {
public:
    void TestBody() override {}
    void Up(const std::map<uint16_t, tools::SoundDesc>& sounds) {
        SetUp();
        Write(sounds);
        for (const auto& [unit, d] : sounds)
            if (SoundBuffer* b = Loaded(unit)) b->Release(0);
    }
    void Down() { TearDown(); }
};

// The record of every handler and bark, written and read back in place.
template <class Each>
void SaveAndLoad(const Each& each) {
    std::vector<unsigned char> buffer(1 << 20);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    each([&](auto& saved) { ASSERT_EQ(saved.Save(&out), 0); });
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    each([&](auto& loaded) { ASSERT_EQ(loaded.Load(&in), 0); });
    EXPECT_EQ(in.BytesRead(), out.BytesWritten());
}

class ConversationVolumeTest : public ConversationTest {};

TEST_F(ConversationVolumeTest, TwentyMinutesOfConversationsAndBarksLeaveNothingBehind) {
    Voices voices;
    tools::SoundDesc bark = soundtest::Desc("bark", 0.6);
    bark.amplitudeBlock = 735;
    voices.Up({{1, bark}});
    StartClock(&Clock);
    std::srand(2027);

    RecordingCamera* camera = Camera();
    Talker* hero = Member(1, VECTOR3D());
    std::vector<Talker*> figures;
    for (int i = 0; i < 40; ++i)
        figures.push_back(
            Member(100 + i, VECTOR3D(float(i % 8) * 3000.0f, 0.0f, float(i / 8) * 3000.0f + 3000.0f)));
    for (auto& t : m_Talkers) {
        t->frames = 3;
        t->GetEngineObject()->Show(true);
    }

    struct Held {
        ConversationHandler* handler;
        int figure;
        bool random;
        std::vector<int> drawn;  // the lines of its random state, in the order played
    };
    std::vector<Held> held;
    for (int h = 0; h < 30; ++h) {
        const int members = 3 + h % 4;
        const int first = (h * 7) % 40;
        std::vector<int> list{1};
        for (int m = 1; m < members; ++m) list.push_back(100 + (first + m - 1) % 40);
        const bool random = h % 2 == 0;
        std::vector<int> lines;
        for (int l = 0; l < (random ? 32 : 8); ++l)
            lines.push_back(LineRow(1 + l % 3, list[1 + l % (members - 1)], 1,
                                    {{Line::CameraPosition, 1 + l % 6}, {Line::CameraTransition, l % 2}}));
        std::vector<std::pair<int, std::vector<int>>> lists{{Def::MemberList, list}};
        // A sequential handler says its eight lines as the introduction and then, incomplete, each time.
        lists.push_back({Def::IncDialog, lines});
        if (!random) lists.push_back({Def::BegDialog, lines});
        held.push_back(
            {Handler({{Def::IncPlayMode, random ? 0 : 1}, {Def::BegPlayMode, 1}, {Def::TimeOut, F(5.0f)}},
                     lists),
             first,
             random,
             {}});
    }

    std::vector<std::unique_ptr<Speech>> barks;
    std::vector<Object*> barkers;
    for (int i = 0; i < 100; ++i) {
        barkers.push_back(Make(m_iPlainRow, VECTOR3D(float(i) * 500.0f, 0.0f, -8000.0f)));
        barks.push_back(std::make_unique<Speech>());
        barks.back()->Initialize(3, barkers.back(), 10.0f * 0.017453292f, 1);
    }

    const float music = g_Sounddb.GetMasterAttenuation(eSoundCatMusic);
    const int kFrames = testsupport::VolumeTurns(12000);  // 20 minutes of 0.1 s frames
    const int kSaveEvery = 1200;
    double handlerSeconds = 0.0, speechSeconds = 0.0;
    int conversations = 0, current = -1, saves = 0, midLine = 0, saveDue = -1;
    using clock = std::chrono::steady_clock;
    for (int frame = 0; frame < kFrames; ++frame) {
        Step(100);
        g_Sounddb.Update();
        // A conversation begins within a second after the last one ended.
        if (current < 0 && conversations < 200 && frame % 10 == 0) {
            current = conversations % 30;
            Held& c = held[size_t(current)];
            for (auto& t : m_Talkers) t->handler = c.handler->GetEngineObject();  // whom they answer
            ASSERT_EQ(c.handler->Start(figures[size_t(c.figure)]->GetEngineObject(), hero->GetEngineObject()),
                      1);
            for (auto& t : m_Talkers) t->said.clear();
        }
        const auto t0 = clock::now();
        for (Held& c : held)
            if (c.handler->IsRunning()) {
                c.handler->Run();
                if (c.handler->IsRunning()) c.handler->Detect();
            }
        const auto t1 = clock::now();
        for (size_t i = 0; i < barks.size(); ++i) {
            if ((frame + int(i)) % 37 == 0) barks[i]->Say(soundtest::Id(1), 1, true, true);
            barks[i]->Update();
            ASSERT_GE(barks[i]->GetJawAngle(), 0.0f);
            ASSERT_LE(barks[i]->GetJawAngle(),
                      barks[i]->GetMaxMouthOpenAngle() * 65535.0f / 25000.0f + 1e-6f);
        }
        const auto t2 = clock::now();
        handlerSeconds += std::chrono::duration<double>(t1 - t0).count();
        speechSeconds += std::chrono::duration<double>(t2 - t1).count();

        // Every two minutes a save is due; it is taken while a line is being said when one comes
        // within the next ten seconds, else then.
        if (frame % kSaveEvery == kSaveEvery / 2) saveDue = frame;
        const bool inLine = current >= 0 && std::any_of(figures.begin(), figures.end(),
                                                        [](Talker* t) { return t->left > 0; });
        if (saveDue >= 0 && (inLine || frame - saveDue >= 100)) {
            saveDue = -1;
            ++saves;
            if (inLine) ++midLine;
            // Links are saved as places in the save's table of objects, as a saved game has them.
            std::vector<Object*> table;
            for (auto& o : m_Objects) table.push_back(o.get());
            g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));
            SaveAndLoad([&](const auto& visit) {
                for (Held& c : held) visit(*c.handler);
            });
            g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
            SaveAndLoad([&](const auto& visit) {
                for (auto& b : barks) {
                    struct Wrap {
                        Speech& s;
                        Object* owner;
                        int Save(DataResource* r) { return s.Save(r); }
                        int Load(DataResource* r) { return s.Load(r, owner); }
                    } w{*b, nullptr};
                    visit(w);
                }
            });
        }

        if (current >= 0 && !held[size_t(current)].handler->IsRunning()) {
            Held& c = held[size_t(current)];
            SCOPED_TRACE(testing::Message() << "conversation " << conversations << ", handler " << current);
            EXPECT_FALSE(ConversationHandler::IsConversing());
            EXPECT_EQ(g_DeviceManager.GetLocks().Count(), 0) << "no command locked";
            EXPECT_EQ(camera->entered, camera->left) << "the camera given back";
            EXPECT_FALSE(c.handler->IsCameraTaken());
            EXPECT_EQ(c.handler->GetHiddenMember(), nullptr);
            for (auto& t : m_Talkers) {
                EXPECT_TRUE(t->GetEngineObject()->IsVisible()) << "no member hidden";
                EXPECT_FALSE(t->gaze.IsActive()) << "every gaze given back";
            }
            int spoken = 0;
            for (Talker* t : figures) {
                spoken += static_cast<int>(t->said.size());
                if (!t->said.empty() && c.random) c.drawn.push_back(t->said.front().line);
            }
            EXPECT_GT(spoken, 0) << "the members gathered and the lines were said";
            ++conversations;
            current = -1;
        }
    }
    EXPECT_EQ(conversations, testsupport::kVolumeDivisor == 1 ? 200 : conversations);
    EXPECT_GE(saves, 9 / testsupport::kVolumeDivisor);
    EXPECT_GT(midLine, 0) << "saves land in a line";
    EXPECT_EQ(g_Sounddb.GetMasterAttenuation(eSoundCatMusic), music) << "the music attenuation restored";
    for (Held& c : held) {
        if (!c.random) continue;
        // Every line once before any repeat.
        const size_t n = std::min<size_t>(c.drawn.size(), 32);
        EXPECT_EQ(std::set<int>(c.drawn.begin(), c.drawn.begin() + long(n)).size(), n);
    }
    std::printf(
        "[ conversations ] %d conversations, %d saves (%d mid-line); per 0.1 s frame: handlers %.2f us, "
        "100 speech updates %.2f us\n",
        conversations, saves, midLine, 1e6 * handlerSeconds / kFrames, 1e6 * speechSeconds / kFrames);
    barks.clear();
    voices.Down();
    StartClock(&Clock);
}

}  // namespace conversationvolumetest_cpp
}  // namespace
}  // namespace convtest
