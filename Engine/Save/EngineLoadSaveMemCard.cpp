// Save directories on the memory card: their icon description and icon file, listing, size,
// padding, copy and delete. One card command runs at a time and is waited for.
#include <cstdio>
#include <cstring>

#include "ConsoleSdk/MemCard/MemCard.h"
#include "ConsoleSdk/Scf/Scf.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/SaveText.h"
#include "Include/MemCardFileIO_PSX2.h"

namespace {

Output& Out() { return *g_Debug.GetOutput(); }

int Wait(int issued) {
    if (issued < 0) return issued;
    int result = 0;
    SyncMc(&result);
    return result;
}

int fCardPresent = 0;
unsigned char s_abIconSys[EngineLoadSave::kIconSysSize];

void Put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutFloat(unsigned char* at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(at, bits);
}

// The console's icon description of a save directory.
void BuildIconSys(const char* title, int lineBreak) {
    unsigned char* b = s_abIconSys;
    std::memset(b, 0, sizeof s_abIconSys);
    std::memcpy(b, "PS2D", 4);
    b[6] = static_cast<unsigned char>(lineBreak);
    b[7] = static_cast<unsigned char>(lineBreak >> 8);
    Put32(b + 12, 96);
    const uint32_t colours[4][4] = {{128, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 128, 0}, {128, 128, 128, 0}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) Put32(b + 16 + 16 * c + 4 * k, colours[c][k]);
    const float lights[7][4] = {{0.5f, 0.5f, 0.5f, 0.0f},   {0.0f, -0.4f, -0.1f, 0.0f},
                                {-0.5f, -0.5f, 0.5f, 0.0f}, {0.48f, 0.48f, 0.03f, 0.0f},
                                {0.5f, 0.33f, 0.2f, 0.0f},  {0.14f, 0.14f, 0.38f, 0.0f},
                                {0.5f, 0.5f, 0.5f, 0.0f}};
    for (int l = 0; l < 7; ++l)
        for (int k = 0; k < 4; ++k) PutFloat(b + 80 + 16 * l + 4 * k, lights[l][k]);
    // The title field holds 67 bytes and its zero: a longer title is cut, never copied past it.
    if (title) std::strncpy(reinterpret_cast<char*>(b + 192), title, EngineLoadSave::kTitleSize - 1);
    for (int f = 0; f < 3; ++f) std::strcpy(reinterpret_cast<char*>(b + 260 + 64 * f), "FolderIcon.ico");
}

// Lists the pattern in pages of 20 until the card has told every match; the visitor sees each
// entry and may stop by returning false. The number listed, or the card's error.
template <class Visit>
int ListAll(int port, const char* pattern, Visit visit) {
    McDirEntry table[EngineLoadSave::kListMax];
    int total = 0;
    for (unsigned mode = 0;; mode = 1) {
        const int n = Wait(sceMcGetDir(port, 0, pattern, mode, EngineLoadSave::kListMax, table));
        if (n < 0) return total > 0 ? total : n;
        for (int i = 0; i < n; ++i) {
            ++total;
            if (!visit(table[i])) return total;
        }
        if (n < EngineLoadSave::kListMax) return total;
    }
}

int Clusters(uint32_t bytes) {
    return static_cast<int>((bytes + EngineLoadSave::kClusterSize - 1) / EngineLoadSave::kClusterSize);
}

// The clusters the files of a directory take, and how many entries it lists.
int DirClusters(int port, const char* dir, int* entries) {
    char pattern[EngineLoadSave::kPathSize + 8];
    savetext::Format(pattern, sizeof pattern, "%s/*.*", dir);
    int clusters = 0;
    const int n = ListAll(port, pattern, [&](const McDirEntry& e) {
        clusters += Clusters(e.sizeBytes);
        return true;
    });
    *entries = n > 0 ? n : 0;
    return clusters;
}

unsigned char Bcd(int v) {
    if (v > 99) v = 99;
    if (v < 0) v = 0;
    return static_cast<unsigned char>((v / 10) << 4 | (v % 10));
}
int FromBcd(unsigned char b) { return (b >> 4) * 10 + (b & 15); }

// The card's clock as local time.
tm LocalTime(const McDateTime& t) {
    sceCdCLOCK clock{};
    clock.second = Bcd(t.second);
    clock.minute = Bcd(t.minute);
    clock.hour = Bcd(t.hour);
    clock.day = Bcd(t.day);
    clock.month = Bcd(t.month);
    clock.year = Bcd(t.year - 2000);
    sceScfGetLocalTimefromRTC(&clock);
    tm out{};
    out.tm_sec = FromBcd(clock.second);
    out.tm_min = FromBcd(clock.minute);
    out.tm_hour = FromBcd(clock.hour);
    out.tm_mday = FromBcd(clock.day);
    out.tm_mon = FromBcd(clock.month);
    out.tm_year = FromBcd(clock.year) + 2000;
    return out;
}

bool IsDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

int EngineLoadSave::SetMemCardDir(ESaveGameDevice port, const char* dir, unsigned short iconId,
                                  const char* title, int lineBreak) {
    const int made = MemcardMkdir(port, 0, dir);
    if (made == kMcErrExists) return 0;
    if (made < 0) return 1;
    char path[kPathSize];
    savetext::Format(path, sizeof path, "%s/icon.sys", dir);
    int fd = Wait(sceMcOpen(port, 0, path, kMcOpenCreate | kMcOpenReadWrite));
    if (fd < 0) return 1;
    BuildIconSys(title, lineBreak);
    const int wrote = Wait(sceMcWrite(fd, s_abIconSys, sizeof s_abIconSys));
    if (Wait(sceMcClose(fd)) < 0 || wrote != static_cast<int>(sizeof s_abIconSys)) return 1;

    RsrcInfo* info = nullptr;
    const int index = g_pRsrcCache ? g_pRsrcCache->GetResourceIndex(iconId, kIconResourceType, 0) : -1;
    const bool locked = index >= 0 && g_pRsrcCache->Lock(index, &info, 2) == 0 && info;
    if (!locked)
        Out().Error("No icon resource %u: the icon file of %s/%s is empty\n", iconId,
                    sdk::McCardFolder(port).c_str(), dir);
    savetext::Format(path, sizeof path, "%s/%s", dir, "FolderIcon.ico");
    fd = Wait(sceMcOpen(port, 0, path, kMcOpenCreate | kMcOpenReadWrite));
    if (fd < 0) {
        if (locked) g_pRsrcCache->Unlock(index);
        return 1;
    }
    const int size = locked ? static_cast<int>(info->dwSize) : 0;
    const int written = size > 0 ? Wait(sceMcWrite(fd, info->pbData, size)) : 0;
    if (locked) g_pRsrcCache->Unlock(index);
    if (Wait(sceMcClose(fd)) < 0 || written != size) return 1;
    return 0;
}

bool EngineLoadSave::MakeDirectory(ESaveGameDevice port, const char* dir, unsigned short iconId,
                                   const char* title, int lineBreak) {
    return SetMemCardDir(port, dir, iconId, title, lineBreak) == 0;
}

bool EngineLoadSave::FormatSaveDevice(ESaveGameDevice port) { return Wait(sceMcFormat(port, 0)) == 0; }

bool EngineLoadSave::HasCardChanged(int port) {
    const int r = Wait(sceMcGetInfo(port, 0, nullptr, nullptr, nullptr));
    if (r == kMcNewFormattedCard || r == kMcNewUnformattedCard) {
        fCardPresent = 1;
        return true;
    }
    if (r < 0 && fCardPresent) {
        fCardPresent = 0;
        return true;
    }
    fCardPresent = r >= 0 ? 1 : 0;
    return false;
}

bool EngineLoadSave::IsSaveDeviceValid(ESaveGameDevice port, int* freeClusters, bool* formatted) {
    int type = 0, free = 0, format = 0;
    Wait(sceMcGetInfo(port, 0, &type, &free, &format));
    if (freeClusters) *freeClusters = free;
    if (formatted) *formatted = format != 0;
    return type == kMcCardTypeConsole;
}

bool EngineLoadSave::FindMemCardSaveFile(const char* path, ESaveGameDevice port) {
    bool formatted = false;
    if (!IsSaveDeviceValid(port, nullptr, &formatted) || !formatted) return false;
    const int fd = Wait(sceMcOpen(port, 0, path, kMcOpenRead));
    if (fd < 0) return false;
    Wait(sceMcClose(fd));
    return true;
}

int EngineLoadSave::ReadMemCardDir(int port, char* pattern, tm* time) {
    McDirEntry first{};
    const int n = ListAll(port, pattern, [&](const McDirEntry& e) {
        first = e;
        return false;
    });
    if (n <= 0) {
        if (time) *time = tm{};
        return 0;
    }
    if (time) *time = LocalTime(first.created);
    char name[kMcMaxName + 1] = {};
    std::memcpy(name, first.name, kMcMaxName);
    std::strcpy(pattern, name);
    return 1;
}

bool EngineLoadSave::AreFilesValid(int port, const char* dir) {
    char pattern[kPathSize];
    savetext::Format(pattern, sizeof pattern, "%s/*", dir);
    bool valid = true;
    ListAll(port, pattern, [&](const McDirEntry& e) {
        if (!IsDot(e.name) && !(e.attributes & kMcAttrClosed)) valid = false;
        return valid;
    });
    return valid;
}

bool EngineLoadSave::PadSaveDir(ESaveGameDevice port, const char* dir, int size, bool exact) {
    char name[kPathSize];
    savetext::Format(name, sizeof name, "%s", dir);
    const size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '/') name[length - 1] = 0;
    char path[kPathSize * 2];
    savetext::Format(path, sizeof path, "%s/%s", name, name);
    std::printf("Padding file: %s\n", path);
    int position = size;
    if (exact) {
        int entries = 0;
        const int used = DirClusters(port, name, &entries) + (entries + 1) / 2 + 2;
        if (used >= size / kClusterSize) {
            Out().Error("Size of save folder is %d bytes, already exceeding max size", used);
            return false;
        }
        const int withPad = used - (entries + 1) / 2 + (entries + 2) / 2;
        position = (size / kClusterSize - withPad) * kClusterSize - 1;
        if (position < 0) position = 0;
    }
    MemoryCardFile file;
    file.SetPort(port);
    if (!file.Open(path, FILETYPE_WRITE)) return false;
    const bool sought = file.Seek(position, FILEPOS_BEGIN) >= 0;
    const unsigned char one[4] = {1, 0, 0, 0};
    const bool wrote = file.Write(one, 4) == 4;
    const bool closed = file.Close();
    return sought && wrote && closed;
}

int EngineLoadSave::GetMemCardFreeSpace(int port) {
    int free = 0;
    IsSaveDeviceValid(static_cast<ESaveGameDevice>(port), &free, nullptr);
    return free;
}

int EngineLoadSave::GetMemCardDirSize(int port, const char* dir) {
    int entries = 0;
    const int clusters = DirClusters(port, dir, &entries);
    return clusters + (entries + 1) / 2 + 2;
}

int EngineLoadSave::DeleteMemCardDir(int port, const char* dir, bool all) {
    // Names first, deletes after: deleting while the card lists would move the listing under it.
    DynamicArrayND<McDirEntry, 8> names;
    auto collect = [&](const char* suffix) {
        char pattern[kPathSize];
        savetext::Format(pattern, sizeof pattern, "%s/%s", dir, suffix);
        ListAll(port, pattern, [&](const McDirEntry& e) {
            names.Add(e);
            return true;
        });
    };
    if (all) {
        collect("*.*");
    } else {
        collect("*.qsg");
        collect("*.qlt");
    }
    for (const McDirEntry& e : names) {
        char name[kMcMaxName + 1] = {};
        std::memcpy(name, e.name, kMcMaxName);
        if (IsDot(name)) continue;
        char path[kPathSize * 2];
        savetext::Format(path, sizeof path, "%s/%s", dir, name);
        DeleteMemCardFile(port, path);
    }
    const bool padding = DeletePadding(port, dir);
    if (!all) return padding ? 0 : -1;
    return Wait(sceMcDelete(port, 0, dir));
}

bool EngineLoadSave::CopyMemCardDir(ESaveGameDevice fromPort, const char* fromDir, ESaveGameDevice toPort,
                                    const char* toDir, const char* pattern, unsigned short iconId,
                                    const char* title) {
    if (SetMemCardDir(toPort, toDir, iconId, title, 22) != 0) return false;
    char listing[kPathSize * 2];
    savetext::Format(listing, sizeof listing, "%s/%s", fromDir, pattern);
    DynamicArrayND<McDirEntry, 8> names;
    const int n = ListAll(fromPort, listing, [&](const McDirEntry& e) {
        if (!IsDot(e.name)) names.Add(e);
        return true;
    });
    if (n < 0) return false;
    static unsigned char block[16384];
    for (const McDirEntry& e : names) {
        char name[kMcMaxName + 1] = {};
        std::memcpy(name, e.name, kMcMaxName);
        char from[kPathSize * 2], to[kPathSize * 2];
        savetext::Format(from, sizeof from, "%s/%s", fromDir, name);
        savetext::Format(to, sizeof to, "%s/%s", toDir, name);
        const int in = Wait(sceMcOpen(fromPort, 0, from, kMcOpenRead));
        if (in < 0) {
            std::printf("failed to open source file: %d : %s\n", in, from);
            return false;
        }
        const int out = Wait(sceMcOpen(toPort, 0, to, kMcOpenCreate | kMcOpenReadWrite));
        if (out < 0) {
            std::printf("failed to create dest file: %d : %s\n", out, from);
            Wait(sceMcClose(in));
            return false;
        }
        bool ok = true;
        for (;;) {
            const int got = Wait(sceMcRead(in, block, sizeof block));
            if (got < 0) {
                ok = false;
                break;
            }
            if (got > 0 && Wait(sceMcWrite(out, block, got)) != got) {
                ok = false;
                break;
            }
            if (got < static_cast<int>(sizeof block)) break;
        }
        const bool closedIn = Wait(sceMcClose(in)) >= 0;
        const bool closedOut = Wait(sceMcClose(out)) >= 0;
        if (!ok || !closedIn || !closedOut) return false;
    }
    return true;
}

bool EngineLoadSave::DeleteMemCardFile(int port, const char* path) {
    return Wait(sceMcDelete(port, 0, path)) == 0;
}

bool EngineLoadSave::DeletePadding(int port, const char* dir) {
    char path[kPathSize * 2];
    savetext::Format(path, sizeof path, "%s/%s", dir, dir);
    return Wait(sceMcDelete(port, 0, path)) >= 0;
}

bool EngineLoadSave::DeleteQlt(int port, const char* dir) {
    char pattern[kPathSize];
    savetext::Format(pattern, sizeof pattern, "%s/*.qlt", dir);
    DynamicArrayND<McDirEntry, 8> names;
    const int n = ListAll(port, pattern, [&](const McDirEntry& e) {
        names.Add(e);
        return true;
    });
    if (n < 0) return false;
    for (const McDirEntry& e : names) {
        char name[kMcMaxName + 1] = {};
        std::memcpy(name, e.name, kMcMaxName);
        char path[kPathSize * 2];
        savetext::Format(path, sizeof path, "%s/%s", dir, name);
        DeleteMemCardFile(port, path);
    }
    return true;
}

tm EngineLoadSave::ReadMemCardFileCreationTime(int port, const char* path) {
    if (!path) return tm{};
    McDirEntry table[1];
    const int n = Wait(sceMcGetDir(port, 0, path, 0, 1, table));
    return n > 0 ? LocalTime(table[0].created) : tm{};
}
