// Saves on a card whose host folder fails under them: its metadata damaged or lost, stray files,
// a full disk, a read-only folder, a card held elsewhere, and the program killed or a command
// failing at every step of a save, an overwrite, a delete and a listing. After each, every earlier
// save is listed and loads, and a save the game called good is there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ConsoleSdk/Host/FrameFiles.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Save/DeveloperSaves.h"
#include "Engine/Save/SaveTestSupport.h"

namespace {
namespace savecardfaulttest_cpp {

using namespace savetest;
namespace fs = std::filesystem;

McDateTime s_CardTime{};
McDateTime CardClock() {
    McDateTime t = s_CardTime;
    if (++s_CardTime.second == 60) {
        s_CardTime.second = 0;
        ++s_CardTime.minute;
    }
    return t;
}

class SaveCardFaults : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        // The card syncs each file it closes and each change of its records: on a memory file
        // system the hundreds of saves here take seconds, not minutes.
        if (fs::is_directory("/dev/shm")) {
            card = fs::path("/dev/shm") / card.filename();
            fs::remove_all(card);
            sdk::SetMemCardRoot(card.string());
        }
        s_CardTime = McDateTime{0, 0, 0, 12, 1, 6, 2004};
        sdk::SetMemCardClock(&CardClock);
        WriteTemplates();
        // Enough objects that the save file takes several writes of the card.
        json instances = json::array();
        for (int i = 1; i <= 300; ++i)
            instances.push_back({{"id", i}, {"template", {2, 2}}, {"position", {i, 0, 0}}});
        WriteLevel(instances);
        ASSERT_EQ(Load(), 0);
        ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    }
    void TearDown() override {
        sdk::SetMemCardClock(nullptr);
        fs::remove_all(kept());
        SaveFixture::TearDown();
    }

    fs::path CardFolder() const { return card / "card0"; }
    fs::path Index() const { return CardFolder() / ".talvo-card"; }

public:
    // Saves with object 1 carrying `value`, so that each save is told apart when it loads.
    int Save(int value, int index = LoadSaveFileManager::kNewSave) {
        Game(ById(1))->value = value;
        return g_LoadSaveFileManager.SaveGame(index, nullptr);
    }

protected:
    // The program ends and starts again on the same card: the list is read afresh.
    void Restart() {
        sdk::SetMemCardRoot(card.string());
        g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);
        ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    }
    // Each listed save loads; the values of object 1 they gave, by save path.
    std::map<std::string, int> LoadAll() {
        std::map<std::string, int> values;
        for (int i = 0; i < g_LoadSaveFileManager.GetNumberOfSaves(); ++i) {
            const std::string path = g_LoadSaveFileManager.GetSavePath(i);
            EXPECT_EQ(g_LoadSaveFileManager.LoadGame(i), 0) << path;
            values[path] = ById(1) ? Game(ById(1))->value : -1;
        }
        return values;
    }
    // The card as it stands, kept aside, and put back (as the card of a fresh start).
    void Keep() {
        sdk::SetMemCardRoot(card.string());
        fs::remove_all(kept());
        fs::copy(card, kept(), fs::copy_options::recursive);
    }
    void PutBack() {
        sdk::SetMemCardRoot(card.string());
        fs::remove_all(card);
        fs::copy(kept(), card, fs::copy_options::recursive);
        Restart();
    }
    fs::path kept() const { return card.string() + "-kept"; }

    // Two saves on the card, values 11 and 22; the card kept aside as it stands then.
    std::map<std::string, int> TwoSaves() {
        EXPECT_EQ(Save(11), 0);
        EXPECT_EQ(Save(22), 0);
        Restart();
        EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 2);
        std::map<std::string, int> saves = LoadAll();
        Keep();
        Restart();
        return saves;
    }
    // Every earlier save is still listed and loads with its own value; any other save listed
    // loads too, and is returned.
    std::map<std::string, int> ExpectEarlierSaves(const std::map<std::string, int>& earlier,
                                                  const std::string& trace) {
        return Compare(earlier, LoadAll(), trace);
    }
    static std::map<std::string, int> Compare(const std::map<std::string, int>& earlier,
                                              std::map<std::string, int> now, const std::string& trace) {
        for (const auto& [path, value] : earlier) {
            EXPECT_TRUE(now.count(path)) << trace << ": " << path << " is gone";
            if (now.count(path)) {
                EXPECT_EQ(now[path], value) << trace << ": " << path;
            }
        }
        std::map<std::string, int> others;
        for (const auto& [path, value] : now)
            if (!earlier.count(path)) others[path] = value;
        return others;
    }
};

// One flipped byte in each line, a cut, an empty file, a line that does not read, or no metadata at
// all: the card rebuilds what it can, and no save is lost or refused.
TEST_F(SaveCardFaults, ADamagedOrMissingIndexLosesNoSave) {
    const std::map<std::string, int> saves = TwoSaves();
    std::string text;
    {
        std::ifstream in(Index());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(text.size(), 100u);
    struct Damage {
        std::string what;
        bool missing;
        std::string text;
    };
    std::vector<Damage> damages = {
        {"cut", false, text.substr(0, text.size() * 2 / 3)},
        {"empty", false, ""},
        {"bad line", false, text + "entry x\n"},
        {"missing", true, ""},
    };
    for (size_t at = 0, line = 0; at < text.size(); at = text.find('\n', at) + 1, ++line) {
        const size_t end = text.find('\n', at);
        std::string flipped = text;
        flipped[at + (end - at) / 2] ^= 0x10;
        damages.push_back({"flipped byte in line " + std::to_string(line), false, flipped});
    }
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        PutBack();
        sdk::SetMemCardRoot(card.string());
        if (d.missing)
            fs::remove(Index());
        else
            std::ofstream(Index(), std::ios::trunc | std::ios::binary) << d.text;
        ErrorSink::Clear();
        Restart();
        EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 2);
        EXPECT_FALSE(Logged("DELETING"));
        EXPECT_TRUE(ExpectEarlierSaves(saves, d.what).empty());
        // The card goes on: a new save lands beside them and every save is listed after a restart.
        ASSERT_EQ(Save(33), 0);
        Restart();
        EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 3);
    }
}

// The listing deletes only the game's own unfinished work: a folder whose save does not read, or
// that holds no save, and only when nothing else is in it. Anything it cannot tell stays.
TEST_F(SaveCardFaults, OnlyTheGamesOwnUnfinishedWorkIsDeleted) {
    const std::map<std::string, int> saves = TwoSaves();
    const std::string save0 = g_LoadSaveFileManager.GetSavePath(0);
    const std::string dir0 = save0.substr(0, save0.find('/'));
    auto tear = [&](const std::string& qsg) {
        // Cut short before it closed: its container has no directory yet.
        fs::resize_file(CardFolder() / qsg, 200);
        sdk::McMarkNotClosed(0, qsg);
    };
    struct Case {
        const char* what;
        bool stray;
        bool torn;
        bool noSave;
        bool listed;   // the save is listed
        bool deleted;  // the folder goes
    };
    const Case cases[] = {
        {"stray file", true, false, false, true, false},
        {"torn save", false, true, false, false, true},
        {"torn save beside a stray file", true, true, false, false, false},
        {"no save", false, false, true, false, true},
        {"no save, a stray file", true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutBack();
        sdk::SetMemCardRoot(card.string());
        if (c.stray) std::ofstream(CardFolder() / dir0 / "notes.txt") << "the player's own";
        if (c.torn) tear(save0);
        if (c.noSave) fs::remove(CardFolder() / save0);
        ErrorSink::Clear();
        Restart();
        const std::vector<std::string> errors = ErrorSink::Take();
        std::string said;
        for (const std::string& e : errors) said += e;
        EXPECT_EQ(fs::exists(CardFolder() / dir0), !c.deleted);
        if (c.stray) {
            EXPECT_TRUE(fs::exists(CardFolder() / dir0 / "notes.txt"));
        }
        EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), c.listed ? 2 : 1);
        if (!c.listed) {
            EXPECT_NE(said.find((CardFolder() / dir0).string()), std::string::npos) << said;
        }
        std::map<std::string, int> others = saves;
        if (!c.listed) others.erase(save0);
        ExpectEarlierSaves(others, c.what);
    }
}

// The program killed before each change it would make to the host folder, in a new save, an
// overwrite and a delete: at the next start the earlier saves load, and whatever else is listed
// loads too.
TEST_F(SaveCardFaults, AKillAtEveryChangeOfASaveOrADeleteLosesNoEarlierSave) {
    const std::map<std::string, int> saves = TwoSaves();
    const std::string first = g_LoadSaveFileManager.GetSavePath(1);  // the older, value 11
    struct Operation {
        const char* what;
        int (*run)(SaveCardFaults*);
        bool replaces;  // the save at index 1 may go once the operation has done its work
    };
    const Operation operations[] = {
        {"new save", [](SaveCardFaults* t) { return t->Save(44); }, false},
        {"overwrite", [](SaveCardFaults* t) { return t->Save(44, 1); }, true},
        {"delete", [](SaveCardFaults*) { return g_LoadSaveFileManager.DeleteGame(1); }, true},
    };
    for (const Operation& op : operations) {
        PutBack();
        sdk::McSetHostFaults({});
        ASSERT_EQ(op.run(this), 0) << op.what;
        const long changes = sdk::McHostChanges();
        ASSERT_GT(changes, 3) << op.what;
        bool sawNew = false;
        for (long k = 0; k <= changes; ++k) {
            const std::string trace = std::string(op.what) + ", killed before change " + std::to_string(k);
            SCOPED_TRACE(trace);
            PutBack();
            sdk::McHostFaults kill;
            kill.killAt = k;
            sdk::McSetHostFaults(kill);
            op.run(this);
            Restart();
            const std::map<std::string, int> now = LoadAll();
            // The save that is replaced or deleted may have gone, but only whole.
            const bool gone = op.replaces && !now.count(first);
            std::map<std::string, int> earlier = saves;
            if (gone) earlier.erase(first);
            const std::map<std::string, int> others = Compare(earlier, now, trace);
            for (const auto& [path, value] : others) EXPECT_EQ(value, 44) << trace << ": " << path;
            sawNew |= !others.empty();
            if (gone && std::string(op.what) == "overwrite") {
                EXPECT_EQ(others.size(), 1u) << trace << ": the old save went before the new one was whole";
            }
            if (std::string(op.what) == "delete") {
                EXPECT_TRUE(others.empty()) << trace;
            }
        }
        if (std::string(op.what) != "delete") {
            EXPECT_TRUE(sawNew) << op.what;
        }
    }
}

// Each command of a save, an overwrite, a delete and a listing failing in turn: a save reported
// good is listed and loads at the next start, a failed one is not listed, and no earlier save is
// lost.
TEST_F(SaveCardFaults, AFailureAtEveryCommandLosesNoSaveAndHidesNoGoodOne) {
    const std::map<std::string, int> saves = TwoSaves();
    const std::string first = g_LoadSaveFileManager.GetSavePath(1);
    struct Operation {
        const char* what;
        int (*run)(SaveCardFaults*);
        int kind;  // 0 new save, 1 overwrite of index 1, 2 delete of index 1, 3 listing
    };
    const Operation operations[] = {
        {"new save", [](SaveCardFaults* t) { return t->Save(44); }, 0},
        {"overwrite", [](SaveCardFaults* t) { return t->Save(44, 1); }, 1},
        {"delete", [](SaveCardFaults*) { return g_LoadSaveFileManager.DeleteGame(1); }, 2},
        {"listing",
         [](SaveCardFaults*) {
             g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);
             return g_LoadSaveFileManager.ReadSavedGameDirectory();
         },
         3},
    };
    for (const Operation& op : operations) {
        PutBack();
        sdk::McTakeCalls();
        ASSERT_EQ(op.run(this), 0) << op.what;
        const size_t commands = sdk::McTakeCalls().size();
        ASSERT_GT(commands, 2u) << op.what;
        for (size_t k = 0; k < commands; ++k) {
            const std::string trace = std::string(op.what) + ", command " + std::to_string(k) + " failing";
            SCOPED_TRACE(trace);
            PutBack();
            sdk::McFailCommand(static_cast<int>(k));
            const int r = op.run(this);
            if (r != 0 && op.kind <= 1) {
                EXPECT_NE(std::string(g_LoadSaveFileManager.GetLastFailure()), "") << trace;
            }
            Restart();
            const std::map<std::string, int> now = LoadAll();
            std::map<std::string, int> earlier = saves;
            // A replaced save goes once the new one is good; should its delete fail, it stays whole.
            if (op.kind >= 1 && op.kind <= 2 && r == 0 && !now.count(first)) earlier.erase(first);
            if (op.kind >= 1 && op.kind <= 2 && r != 0 && !now.count(first)) {
                // A delete that failed part way may have taken the save whole; an overwrite
                // never before its new save is good.
                EXPECT_EQ(op.kind, 2) << trace;
                earlier.erase(first);
            }
            const std::map<std::string, int> others = Compare(earlier, now, trace);
            if (op.kind <= 1) {
                EXPECT_EQ(others.size(), r == 0 ? 1u : 0u) << trace << " (result " << r << ")";
            }
            if (op.kind >= 2) {
                EXPECT_TRUE(others.empty()) << trace;
            }
        }
    }
}

// A disk with 0 to 40 KB free, and a read-only folder: a save that fails says so in words and
// leaves nothing listed; one that succeeds is there at the next start.
TEST_F(SaveCardFaults, ANearlyFullDiskOrAReadOnlyFolderNeverLosesASave) {
    const std::map<std::string, int> saves = TwoSaves();
    int failed = 0, saved = 0;
    for (long long kb = 0; kb <= 40; ++kb) {
        const std::string trace = std::to_string(kb) + " KB free";
        SCOPED_TRACE(trace);
        PutBack();
        sdk::McHostFaults space;
        space.spaceBytes = kb * 1024;
        sdk::McSetHostFaults(space);
        const int r = Save(44);
        if (r != 0) {
            ++failed;
            EXPECT_NE(std::string(g_LoadSaveFileManager.GetLastFailure()).find("No space left on device"),
                      std::string::npos)
                << trace << ": " << g_LoadSaveFileManager.GetLastFailure();
        } else {
            ++saved;
        }
        Restart();
        EXPECT_EQ(ExpectEarlierSaves(saves, trace).size(), r == 0 ? 1u : 0u) << trace;
    }
    EXPECT_GT(failed, 3);
    EXPECT_GT(saved, 0) << "40 KB holds a save";

    PutBack();
    sdk::McHostFaults readOnly;
    readOnly.readOnly = true;
    sdk::McSetHostFaults(readOnly);
    EXPECT_EQ(Save(44), LoadSaveFileManager::kFailed);
    const std::string why = g_LoadSaveFileManager.GetLastFailure();
    EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
    EXPECT_NE(why.find(CardFolder().string()), std::string::npos) << why;
    EXPECT_TRUE(Logged("could not be saved"));
    Restart();
    EXPECT_TRUE(ExpectEarlierSaves(saves, "read-only").empty());
}

// A card held by another program, and a card folder whose path the host cannot take: the save
// fails with the reason in words.
TEST_F(SaveCardFaults, ACardElsewhereOrAnUnusablePathIsSaidInWords) {
    ASSERT_EQ(Save(11), 0);
    sdk::SetMemCardRoot(card.string());
    const int held = ::open((CardFolder() / ".talvo-lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);
    EXPECT_EQ(Save(44), LoadSaveFileManager::kFailed);
    std::string why = g_LoadSaveFileManager.GetLastFailure();
    EXPECT_NE(why.find("in use by another program"), std::string::npos) << why;
    ::close(held);

    const std::string deep = (card / std::string(5000, 'x')).string();
    sdk::SetMemCardRoot(deep);
    EXPECT_EQ(Save(44), LoadSaveFileManager::kFailed);
    why = g_LoadSaveFileManager.GetLastFailure();
    EXPECT_NE(why.find("File name too long"), std::string::npos) << why;
    sdk::SetMemCardRoot(card.string());
    Restart();
    EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1);
}

// A save asked for on the command line that fails is told on screen (through the game's message
// box when it has one) with its reason, and fails the run.
TEST_F(SaveCardFaults, ASaveAskedOnTheCommandLineThatFailsIsShownAndFailsTheRun) {
    static std::string s_Shown;
    s_Shown.clear();
    SetDeveloperSaveNotice([](const char* text) {
        s_Shown = text;
        return true;
    });
    StringCommand command;
    command.SetCommand("savegame", 8);
    command.AddArgument("3", 1);
    ASSERT_TRUE(HandleDeveloperSaveCommand(&command));
    sdk::McHostFaults readOnly;
    readOnly.readOnly = true;
    sdk::McSetHostFaults(readOnly);
    RunDeveloperSaveRequests(2);
    EXPECT_EQ(s_Shown, "") << "not due yet";
    RunDeveloperSaveRequests(3);
    EXPECT_EQ(s_Shown.rfind("The game could not be saved to " + CardFolder().string(), 0), 0u) << s_Shown;
    EXPECT_NE(s_Shown.find("Permission denied"), std::string::npos) << s_Shown;
    EXPECT_TRUE(sdk::host::RunFailed());
    sdk::host::ClearRunFailure();
    SetDeveloperSaveNotice(nullptr);
    ResetDeveloperSaves();
}

}  // namespace savecardfaulttest_cpp
}  // namespace
