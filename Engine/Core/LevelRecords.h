// The level file's records as fields, read without effect on the world: the header (resource 0)
// and one object-instance record of resource 32. Every count is checked against the bytes that
// follow before it is used. The level loader applies what is read; the fuzz target reads levels
// through the same code.
#pragma once

#include "Shared/DataResource.h"

#include "Shared/LevelFormat.h"

struct LevelInstanceRecord {
    int iLayer = 0;
    float fX = 0, fY = 0, fZ = 0;
    unsigned int uFlags = 0;
    float fCullDistance = 0;
    unsigned short usAngles[3] = {0, 90, 0};
    float fScale[3] = {1, 1, 1};
    int iNumValues = 0;
    int iNumIndices = 0;
    unsigned int uLighting = 0;
};

// Reads one record. The sink takes each linked instance id (Link(int)) and gives the storage of
// the parameter overrides when there are any (Overrides(values, indices, int** v, unsigned
// short** i), null pointers to skip them). 0, or -9 when the record does not fit the stream.
template <class Sink>
int ReadLevelInstanceRecord(DataResource& s, LevelInstanceRecord& r, Sink& sink) {
    if (s.Read(&r.iLayer) | s.Read(&r.fX) | s.Read(&r.fY) | s.Read(&r.fZ) | s.Read(&r.uFlags)) return -9;
    if ((r.uFlags & kInstanceCullDistance) && s.Read(&r.fCullDistance)) return -9;
    unsigned short links = 0;
    if (s.Read(&links) || static_cast<unsigned int>(links) * 4 > s.BytesRemaining()) return -9;
    for (unsigned int i = 0; i < links; ++i) {
        int id = 0;
        s.Read(&id);
        sink.Link(id);
    }
    if (s.Read(&r.usAngles[0]) | s.Read(&r.usAngles[1]) | s.Read(&r.usAngles[2])) return -9;
    if ((r.uFlags & kInstanceScaled) && (s.Read(&r.fScale[0]) | s.Read(&r.fScale[1]) | s.Read(&r.fScale[2])))
        return -9;
    if (s.Read(&r.iNumValues) | s.Read(&r.iNumIndices)) return -9;
    if (r.iNumValues > 0 && r.iNumIndices > 0) {
        // The values, the indices and at least the fixed part of every name lie in the stream.
        const unsigned long long least =
            4ull * static_cast<unsigned int>(r.iNumValues) + 8ull * static_cast<unsigned int>(r.iNumIndices);
        if (least > s.BytesRemaining()) return -9;
        int* values = nullptr;
        unsigned short* indices = nullptr;
        sink.Overrides(r.iNumValues, r.iNumIndices, &values, &indices);
        int bad = 0;
        for (int i = 0; i < r.iNumValues; ++i) {
            int v = 0;
            bad |= s.Read(&v);
            if (values) values[i] = v;
        }
        for (int i = 0; i < r.iNumIndices; ++i) {
            unsigned short v = 0;
            bad |= s.Read(&v);
            if (indices) indices[i] = v;
        }
        for (int i = 0; i < r.iNumIndices && !bad; ++i)
            bad |= s.SkipData(4) | s.Read(static_cast<char*>(nullptr), 0);
        if (bad) return -9;
    }
    unsigned int spare = 0;
    if (s.Read(&r.uLighting) | s.Read(&spare)) return -9;
    return 0;
}

// The header's fixed part: the name, the size and the database count, checked against the
// resource; the paths follow. 0, or the code with the step's message (null for none).
struct LevelHeaderResult {
    int iCode;
    const char* pszMessage;
};

template <class File>
LevelHeaderResult ReadLevelHeaderStart(File& file, char* name, unsigned int nameSize, unsigned int* width,
                                       unsigned int* height, unsigned int* databases) {
    auto word = [&](unsigned int* value) {
        unsigned char w[4];
        unsigned int got = 4;
        if (file.ReadData(w, &got) != 0 || got != 4) return false;
        *value = w[0] | w[1] << 8 | w[2] << 16 | static_cast<unsigned int>(w[3]) << 24;
        return true;
    };
    if (file.ReadString(name, nameSize) != 0) return {-10, "Error reading the name of the level!"};
    if (!word(width)) return {-10, "Error reading width of level!"};
    if (!word(height)) return {-10, "Error reading height of level!"};
    if (!word(databases)) return {-10, "Error reading the number of databases!"};
    if (*databases == 0) return {-6, "No databases in this level!"};
    // Each path takes at least its two length bytes.
    if (*databases > static_cast<unsigned int>(file.ResourceSizeRemaining()) / 2)
        return {-9, "Error reading the database paths of the level!"};
    return {0, nullptr};
}
