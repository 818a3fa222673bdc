// Reads the bytes as a database descriptor, as the database manager does: put on the disc and
// opened through the disc's file server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ConsoleTurn.h"
#include "DiscFolder.h"
#include "Engine/Data/DatabaseDescriptor.h"
#include "Include/FileIO_PSX2.h"

namespace {
std::optional<fuzz::DiscFolder> g_Disc;  // holds the descriptor as FUZZ.db
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the file's read buffer lives on the console heap
    g_Disc.emplace("descriptor", "FUZZ.db");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_Disc->Write(data, size);
    fuzz::ConsoleTurn turn;
    File file;
    if (!file.Open("cdrom0:\\FUZZ.db", FILETYPE_READ)) std::abort();  // the file is there
    int id = 0;
    ReadDatabaseDescriptor(file, &id);
    file.Close();
    return 0;
}
