// Reads the bytes as a save file on the memory card: the header with its thumbnail, then the
// world state's counts and the level's instance table, as a load reads them before it lets the
// running level go. The reader must refuse what does not fit without reading past the data or
// making what a count merely claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ConsoleTurn.h"
#include "ConsoleSdk/MemCard/MemCard.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Include/MemCardFileIO_PSX2.h"
#include "Shared/DataResource.h"

namespace {

int Wait(int issued) {
    if (issued < 0) return issued;
    int result = 0;
    SyncMc(&result);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-save-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    sdk::SetMemCardRoot(root.string());
    Wait(sceMcMkdir(0, 0, "S"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ConsoleTurn turn;
    const int fd = Wait(sceMcOpen(0, 0, "S/game.qsg", kMcOpenCreate | kMcOpenWrite));
    if (fd < 0) return 0;
    if (size > 0) Wait(sceMcWrite(fd, data, static_cast<int>(size)));
    Wait(sceMcClose(fd));

    RsrcMemoryCardFile file("S/game.qsg");
    file.SetPort(0);
    if (file.Open() != 0) return 0;
    {
        DataResource stream(eDataResourceRead);
        stream.SetRsrcFile(&file);
        Texture* thumbnail = nullptr;
        unsigned int number = 0;
        if (g_EngineLoadSave.ReadSaveGameHeader(&stream, &thumbnail, &number) && thumbnail)
            thumbnail->Release(0);
        if (stream.LoadResource(kSaveWorldResource) == 0) {
            int unsaved = 0;
            if (stream.Read(&unsaved) == 0 && stream.CanHold(unsaved, 4)) {
                int id = 0;
                for (int i = 0; i < unsaved && stream.Read(&id) == 0; ++i) {
                }
                int total = 0;
                unsigned int difficulty = 0;
                int player = 0, camera = 0;
                if (stream.Read(&total) == 0 && stream.Read(&difficulty) == 0 && stream.Read(&player) == 0 &&
                    stream.Read(&camera) == 0)
                    levelobj.Load(&stream, DynamicArrayND<ObjectInst, 128>());
                levelobj.Reset();
            }
        }
        stream.Close();
    }
    return 0;
}
