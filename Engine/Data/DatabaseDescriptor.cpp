#include "Engine/Data/DatabaseDescriptor.h"

#include <cstdio>
#include <cstring>

#include "Include/FileIO_PSX2.h"

namespace {

constexpr unsigned int kKeywordSize = 256;
constexpr unsigned int kVersionSize = 32;
constexpr unsigned int kIdSize = 16;

}  // namespace

bool ReadToken(File& file, char* buffer, unsigned int size) {
    unsigned int length = 0;
    bool fits = true;
    file.EatWhite();
    for (;;) {
        char c = 0;
        if (file.Read(&c, 1) != 1) break;  // the end of the file ends the token
        if (c == ' ' || c == '\t' || c == '\n') break;
        if (c == '\r') continue;
        if (length + 1 < size)
            buffer[length++] = c;
        else
            fits = false;
    }
    if (!fits) length = 0;
    if (size > 0) buffer[length] = 0;
    return fits;
}

int ReadDatabaseDescriptor(File& file, int* id) {
    char keyword[kKeywordSize];
    char number[kVersionSize];
    bool fits = ReadToken(file, keyword, sizeof keyword);
    fits = ReadToken(file, number, sizeof number) && fits;
    float version = 0.0f;
    if (!fits || std::strcmp(keyword, "version") != 0 || std::sscanf(number, "%f", &version) != 1 ||
        (version != 1.1f && version != 1.05f))
        return -14;
    char idNumber[kIdSize];
    fits = ReadToken(file, keyword, sizeof keyword);
    fits = ReadToken(file, idNumber, sizeof idNumber) && fits;
    if (!fits || std::strcmp(keyword, "id") != 0 || std::sscanf(idNumber, "%d", id) != 1) return -6;
    return 0;
}
