// Saves on the memory card: the save directory's files, numbering and names, the list newest
// first, deletes, and writes that fail at every step without losing an earlier save.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "Engine/Save/SaveTestSupport.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/MemAlloc_32Mb.h"

namespace {
namespace savecardtest_cpp {

using namespace savetest;

McDateTime s_CardTime{0, 0, 0, 12, 1, 6, 2004};
McDateTime CardClock() {
    McDateTime t = s_CardTime;
    if (++s_CardTime.second == 60) {
        s_CardTime.second = 0;
        ++s_CardTime.minute;
    }
    return t;
}

class SaveCard : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        s_CardTime = McDateTime{0, 0, 0, 12, 1, 6, 2004};
        sdk::SetMemCardClock(&CardClock);
        WriteTemplates();
        WriteLevel(json::array({{{"id", 1}, {"template", {2, 2}}}}));
        ASSERT_EQ(Load(), 0);
        ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    }
    void TearDown() override {
        sdk::SetMemCardClock(nullptr);
        sdk::McFailWrites(0, 0);
        SaveFixture::TearDown();
    }
    int Save(int index = LoadSaveFileManager::kNewSave) {
        const int r = g_LoadSaveFileManager.SaveGame(index, nullptr);
        g_LoadSaveFileManager.ReadSavedGameDirectory();
        return r;
    }
    std::vector<unsigned char> CardFile(const std::string& path) {
        std::ifstream in(card / "card0" / path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string Dir(int i) {
        std::string p = g_LoadSaveFileManager.GetSavePath(i);
        return p.substr(0, p.find('/'));
    }
};

TEST_F(SaveCard, ASaveDirectoryHoldsIconsTheSaveAndFiveBytesOfPadding) {
    ASSERT_EQ(Save(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1);
    const std::string dir = Dir(0);
    EXPECT_EQ(dir.rfind("BAKVNT-61937", 0), 0u);
    EXPECT_EQ(std::string(g_LoadSaveFileManager.GetSavePath(0)), dir + "/T.qsg");
    const std::vector<unsigned char> icon = CardFile(dir + "/icon.sys");
    ASSERT_EQ(icon.size(), 964u);
    EXPECT_EQ(std::string(icon.begin(), icon.begin() + 4), "PS2D");
    EXPECT_EQ(icon[6], 22);
    EXPECT_EQ(Word(icon, 12), 96);
    EXPECT_EQ(Word(icon, 16), 128);
    EXPECT_EQ(Word(icon, 16 + 16 * 3 + 4), 128);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&icon[260])), "FolderIcon.ico");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&icon[388])), "FolderIcon.ico");
    EXPECT_EQ(icon[192], 'T') << "the title, then the number in full-width characters";
    const std::vector<unsigned char> padding = CardFile(dir + "/" + dir);
    EXPECT_EQ(padding.size(), 5u);
    EXPECT_EQ(padding[1], 1);
    EXPECT_TRUE(std::filesystem::exists(card / "card0" / dir / "FolderIcon.ico"));

    // The directory operations themselves: an existing directory is left as it is, a title is
    // cut to its field, a missing pattern reads nothing.
    char title[100];
    std::memset(title, 'x', sizeof title);
    title[99] = 0;
    EXPECT_EQ(g_EngineLoadSave.SetMemCardDir(SAVEGAME_DEVICE_0, dir.c_str(), 12288, title, 22), 0);
    EXPECT_EQ(CardFile(dir + "/icon.sys"), icon);
    ASSERT_EQ(g_EngineLoadSave.SetMemCardDir(SAVEGAME_DEVICE_0, "Other", 12288, title, 20), 0);
    const std::vector<unsigned char> other = CardFile("Other/icon.sys");
    EXPECT_EQ(other[192 + 66], 'x');
    EXPECT_EQ(other[192 + 67], 0);
    char pattern[256] = "Other/*.qsg";
    tm time{};
    time.tm_year = 5;
    EXPECT_EQ(g_EngineLoadSave.ReadMemCardDir(0, pattern, &time), 0);
    EXPECT_STREQ(pattern, "Other/*.qsg");
    EXPECT_EQ(time.tm_year, 0);
}

// Numbers fill the lowest gap, names taken on the card are passed over, and the list is newest
// first however many saves the card holds.
TEST_F(SaveCard, SavesAreNumberedListedNewestFirstAndDeleted) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Save(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_LoadSaveFileManager.GetSaveNumber(i), unsigned(3 - i));
    EXPECT_NE(Dir(0), Dir(1)) << "saves within one second of the clock still get directories of their own";
    ASSERT_EQ(g_LoadSaveFileManager.DeleteGame(1), 0);  // number 2
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 2);
    g_LoadSaveFileManager.ReadSavedGameDirectory();
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 2);
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(g_LoadSaveFileManager.GetSaveNumber(0), 2u) << "saves 1 and 3 make the next 2";

    for (int i = 0; i < 22; ++i) ASSERT_EQ(Save(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 25) << "no save is lost past the 20th";
    for (int i = 1; i < 25; ++i) {
        const tm& a = g_LoadSaveFileManager.GetSaveTime(i - 1);
        const tm& b = g_LoadSaveFileManager.GetSaveTime(i);
        EXPECT_GE(std::mktime(const_cast<tm*>(&a)), std::mktime(const_cast<tm*>(&b)));
    }
    EXPECT_EQ(g_LoadSaveFileManager.LoadGame(25), LoadSaveFileManager::kFailed);
    EXPECT_EQ(g_LoadSaveFileManager.DeleteGame(25), LoadSaveFileManager::kFailed);
}

// A save that runs out of room at any step, or whose card refuses its writes, leaves the earlier
// save whole and listed, and takes nothing of its own with it; an overwrite that fails keeps the
// old save, one that succeeds replaces it.
TEST_F(SaveCard, AFailedWriteLosesNoEarlierSave) {
    ASSERT_EQ(Save(), 0);
    const std::string first = g_LoadSaveFileManager.GetSavePath(0);
    const std::vector<unsigned char> bytes = CardFile(first);
    const int used = 8192 - sdk::McFreeClusters(0);
    int room = 0;
    for (;; ++room) {
        ASSERT_LT(room, 40);
        sdk::McSetCapacity(0, used + room);
        const int r = g_LoadSaveFileManager.SaveGame(room % 2 ? 0 : LoadSaveFileManager::kNewSave, nullptr);
        sdk::McSetCapacity(0, 8192);
        ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
        if (r == 0) break;
        ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1) << "room " << room;
        EXPECT_EQ(g_LoadSaveFileManager.GetSavePath(0), first);
        EXPECT_EQ(CardFile(first), bytes);
    }
    EXPECT_GE(room, 3) << "the write failed at several steps";
    ASSERT_EQ(Save(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), room % 2 ? 2 : 3);
    const int before = g_LoadSaveFileManager.GetNumberOfSaves();
    const std::string newest = g_LoadSaveFileManager.GetSavePath(0);
    const std::vector<unsigned char> newestBytes = CardFile(newest);

    sdk::McFailWrites(0, 1000);
    EXPECT_EQ(g_LoadSaveFileManager.SaveGame(0, nullptr), LoadSaveFileManager::kFailed);
    sdk::McFailWrites(0, 0);
    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), before);
    EXPECT_EQ(CardFile(newest), newestBytes);

    const unsigned int number = g_LoadSaveFileManager.GetSaveNumber(0);
    ASSERT_EQ(Save(0), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), before);
    EXPECT_NE(g_LoadSaveFileManager.GetSavePath(0), newest);
    EXPECT_EQ(g_LoadSaveFileManager.GetSaveNumber(0), number) << "the replaced save gives its number up";
    ASSERT_EQ(g_LoadSaveFileManager.LoadGame(0), 0);
}

// A file not closed properly makes its directory invalid to the card; the list still keeps a save
// whose container reads whole (the card's record may be what was lost), and removes one cut short.
TEST_F(SaveCard, CardChangesAreToldOnceAndADirectoryWithAnUnclosedFileIsInvalid) {
    EXPECT_FALSE(g_EngineLoadSave.HasCardChanged(0));
    sdk::McSetCardPresent(0, false);
    EXPECT_TRUE(g_EngineLoadSave.HasCardChanged(0));
    EXPECT_FALSE(g_EngineLoadSave.HasCardChanged(0));
    sdk::McSetCardPresent(0, true);
    ASSERT_EQ(Save(), 0);
    const std::string dir = Dir(0);
    EXPECT_TRUE(g_EngineLoadSave.AreFilesValid(0, dir.c_str()));
    sdk::McMarkNotClosed(0, dir + "/T.qsg");
    EXPECT_FALSE(g_EngineLoadSave.AreFilesValid(0, dir.c_str()));
    g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);  // the list is read again
    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1);
    EXPECT_EQ(g_LoadSaveFileManager.LoadGame(0), 0);
    std::filesystem::resize_file(card / "card0" / dir / "T.qsg", 100);
    g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);
    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    EXPECT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 0);
    EXPECT_FALSE(std::filesystem::exists(card / "card0" / dir));
    EXPECT_TRUE(Logged("UNFINISHED SAVE IN SAVE FOLDER"));
}

// The game's thumbnail (64 x 64, 16 bits) written with a save comes back whole when the list is
// read, with the save's number.
TEST_F(SaveCard, ASavesThumbnailComesBackWithTheList) {
    Texture* picture = g_Texturedb.CreateUniqueTexture(64, 64, 16, 0, nullptr);
    ASSERT_NE(picture, nullptr);
    unsigned char* pixels = nullptr;
    ASSERT_TRUE(picture->SoftwareLock(&pixels, 2));
    const int size = picture->Size();
    ASSERT_EQ(size, 8192);
    for (int i = 0; i < size; ++i) pixels[i] = static_cast<unsigned char>(i * 13 + i / 512);
    picture->SoftwareUnlock();
    ASSERT_EQ(g_LoadSaveFileManager.SaveGame(LoadSaveFileManager::kNewSave, picture), 0);
    static_cast<DataUnit*>(picture)->Release(0);
    ErrorSink::Clear();
    g_LoadSaveFileManager.SetCurrentDevice(SAVEGAME_DEVICE_0);
    ASSERT_EQ(g_LoadSaveFileManager.ReadSavedGameDirectory(), 0);
    EXPECT_FALSE(Logged("does not fit"));
    ASSERT_EQ(g_LoadSaveFileManager.GetNumberOfSaves(), 1);
    EXPECT_EQ(g_LoadSaveFileManager.GetSaveNumber(0), 1u);
    Texture* back = g_LoadSaveFileManager.GetSaveThumbnail(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width(), 64);
    EXPECT_EQ(back->Height(), 64);
    ASSERT_TRUE(back->SoftwareLock(&pixels, 1));
    int same = 0;
    for (int i = 0; i < size; ++i) same += pixels[i] == static_cast<unsigned char>(i * 13 + i / 512);
    back->SoftwareUnlock();
    EXPECT_EQ(same, size);
}

// Loading a 2,000-object save from the card again and again holds the engine heap where the first
// load left it: nothing of a load stays behind.
TEST_F(SaveCard, LoadsOfALargeSaveFromTheCardKeepNoHeap) {
    json instances = json::array();
    for (int i = 1; i <= 2000; ++i)
        instances.push_back(
            {{"id", i}, {"template", {2, 1 + i % 2}}, {"position", {i, 0, 0}}, {"links", {i % 2000 + 1}}});
    WriteLevel(instances);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(Save(), 0);
    ASSERT_EQ(g_LoadSaveFileManager.LoadGame(0), 0);
    const uint64_t before = MemAllocReadHeap().allocated;
    for (int k = 0; k < 4; ++k) ASSERT_EQ(g_LoadSaveFileManager.LoadGame(0), 0);
    EXPECT_EQ(MemAllocReadHeap().allocated, before);
    for (int i = 1; i <= 2000; i += 199) ASSERT_NE(ById(i), nullptr) << i;
}

}  // namespace savecardtest_cpp
}  // namespace
