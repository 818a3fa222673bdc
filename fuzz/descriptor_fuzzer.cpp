// Reads the bytes as a database descriptor, as the database manager does.
#include <cstddef>
#include <cstdint>

#include "Engine/Data/DatabaseDescriptor.h"
#include "FuzzFile.h"
#include "Include/FileIO_PSX2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    FuzzInput::Size() = size;
    File file;
    if (!file.Open("fuzz.db", FILETYPE_READ)) return 0;
    int id = 0;
    ReadDatabaseDescriptor(file, &id);
    file.Close();
    return 0;
}
