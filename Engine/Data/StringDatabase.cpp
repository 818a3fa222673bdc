#include "Engine/Data/StringDatabase.h"

#include <cstring>

StringDataBase g_Stringdb(StringDataBase::kDefaultMemoryLimit);
StringDataBase* g_pStringdb = &g_Stringdb;

StringDataBase::StringDataBase(unsigned int limit) : DataCache(limit, eDataTypeString) {}

StringDataBase::~StringDataBase() = default;

bool StringDataBase::GetStringSize(DataUnitID id, unsigned short& size, bool async) {
    size = 0;
    DataUnitRetrievalInfo info{id, eDataTypeString, async ? 1 : 0, 0};
    DataUnit* unit = GetByID(info);
    if (!unit) return true;
    bool done = true;
    if (unit->IsValid()) {
        const char* text = static_cast<String*>(unit)->GetText();
        size = static_cast<unsigned short>((text ? std::strlen(text) : 0) + 1);
    } else if (!unit->IsInvalid()) {
        done = false;
    }
    unit->Release();
    return done;
}

bool StringDataBase::GetStringFromId(DataUnitID id, char* buffer, bool async, unsigned short bufferSize) {
    // Every text written here ends inside the buffer, whatever its size.
    auto put = [buffer, bufferSize](const char* text) {
        if (!buffer || bufferSize == 0) return;
        size_t n = std::strlen(text);
        if (n > static_cast<size_t>(bufferSize - 1)) n = bufferSize - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
    };
    put("");
    DataUnitRetrievalInfo info{id, eDataTypeString, async ? 1 : 0, 0};
    DataUnit* unit = GetByID(info);
    if (!unit) return true;
    bool done = true;
    if (unit->IsInvalid()) {
        put("<invalid>");
    } else if (unit->IsValid()) {
        const char* text = static_cast<String*>(unit)->GetText();
        put(text ? text : "");
    } else {
        done = false;
    }
    unit->Release();
    return done;
}
