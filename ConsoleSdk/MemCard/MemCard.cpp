#include "ConsoleSdk/MemCard/MemCard.h"

#include "ConsoleSdk/KernelHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kPorts = 2;
constexpr int kMaxOpen = 8;
const char* const kMetaName = ".talvo-card";

struct EntryMeta {
    uint16_t attributes = 0;
    McDateTime created{};
    McDateTime modified{};
};

struct Card {
    bool loaded = false;
    bool present = true;
    bool formatted = true;
    bool reportNew = true;  // the next sceMcGetInfo reports a newly seen card
    int capacity = kMcCapacityClusters;
    int failWrites = 0;
    std::map<std::string, EntryMeta> meta;  // by card path ("DIR/FILE")
    // listing cursor of sceMcGetDir
    std::vector<McDirEntry> listing;
    size_t listingPos = 0;
};

struct OpenFile {
    bool used = false;
    int port = 0;
    std::string path;
    std::FILE* host = nullptr;
    int mode = 0;
    long position = 0;
};

struct Pending {
    bool waiting = false;
    EMcCommand command = eMcCmdNone;
    int result = 0;
    int pollsLeft = 0;
};

std::mutex g_mutex;
std::string g_root;
bool g_rootChosen = false;
sdk::McClock g_clock = nullptr;
bool g_initFails = false;
int g_syncDelay = 0;
uint64_t g_syncPolls = 0;
Card g_cards[kPorts];
OpenFile g_files[kMaxOpen];
Pending g_pending;
std::vector<sdk::McCall> g_calls;

McDateTime HostClock() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    McDateTime d{};
    d.second = static_cast<uint8_t>(tm.tm_sec);
    d.minute = static_cast<uint8_t>(tm.tm_min);
    d.hour = static_cast<uint8_t>(tm.tm_hour);
    d.day = static_cast<uint8_t>(tm.tm_mday);
    d.month = static_cast<uint8_t>(tm.tm_mon + 1);
    d.year = static_cast<uint16_t>(tm.tm_year + 1900);
    return d;
}

McDateTime Now() { return g_clock ? g_clock() : HostClock(); }

const std::string& Root() {
    if (!g_rootChosen) {
        g_root = sdk::DefaultMemCardRoot();
        g_rootChosen = true;
    }
    return g_root;
}

fs::path CardFolder(int port) { return fs::path(Root()) / ("card" + std::to_string(port)); }

// Card paths: '/'-separated names below the card's root; no empty, "." or ".." parts, at most
// 31 characters a name. Returns false for anything else.
bool SplitPath(const char* name, std::vector<std::string>& parts) {
    parts.clear();
    if (!name) return false;
    std::string s(name);
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        if (!part.empty()) parts.push_back(part);
        i = j + 1;
    }
    for (const std::string& p : parts)
        if (p == "." || p == ".." || p.size() >= static_cast<size_t>(kMcMaxName) || p[0] == '.' ||
            p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
            return false;
    return true;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i) s += '/';
        s += parts[i];
    }
    return s;
}

std::string FormatTime(const McDateTime& t) {
    char b[64];
    std::snprintf(b, sizeof(b), "%u %u %u %u %u %u", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

void SaveMeta(int port) {
    Card& c = g_cards[port];
    std::error_code ec;
    fs::create_directories(CardFolder(port), ec);
    std::ofstream out(CardFolder(port) / kMetaName, std::ios::trunc);
    out << "talvo-memcard 1\n";
    out << "formatted " << (c.formatted ? 1 : 0) << "\n";
    for (const auto& [path, m] : c.meta)
        out << "entry " << m.attributes << ' ' << FormatTime(m.created) << ' ' << FormatTime(m.modified)
            << ' ' << path << "\n";
}

void ScanFolder(Card& c, const fs::path& folder, const std::string& prefix, int depth) {
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec)) {
        const std::string name = de.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        const bool dir = de.is_directory(ec);
        if (!c.meta.count(path)) {
            EntryMeta m;
            m.attributes =
                static_cast<uint16_t>(kMcAttrReadable | kMcAttrWritable | kMcAttrExecutable | kMcAttrExists |
                                      kMcAttrClosed | (dir ? kMcAttrDirectory : kMcAttrFile));
            m.created = m.modified = Now();
            c.meta[path] = m;
        }
        if (dir && depth == 0) ScanFolder(c, de.path(), path, 1);
    }
}

Card& LoadCard(int port) {
    Card& c = g_cards[port];
    if (c.loaded) return c;
    c.loaded = true;
    c.meta.clear();
    std::ifstream in(CardFolder(port) / kMetaName);
    std::string line;
    std::map<std::string, EntryMeta> stored;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "formatted") {
            int f = 1;
            ls >> f;
            c.formatted = f != 0;
        } else if (word == "entry") {
            unsigned a = 0, v[12] = {};
            ls >> a;
            for (unsigned& x : v) ls >> x;
            std::string path;
            ls >> std::ws;
            std::getline(ls, path);
            if (!ls && path.empty()) continue;
            EntryMeta m;
            m.attributes = static_cast<uint16_t>(a);
            McDateTime* t[2] = {&m.created, &m.modified};
            for (int k = 0; k < 2; ++k) {
                t[k]->year = static_cast<uint16_t>(v[k * 6]);
                t[k]->month = static_cast<uint8_t>(v[k * 6 + 1]);
                t[k]->day = static_cast<uint8_t>(v[k * 6 + 2]);
                t[k]->hour = static_cast<uint8_t>(v[k * 6 + 3]);
                t[k]->minute = static_cast<uint8_t>(v[k * 6 + 4]);
                t[k]->second = static_cast<uint8_t>(v[k * 6 + 5]);
            }
            stored[path] = m;
        }
    }
    // What the folder really holds wins: records of vanished files are dropped, files without
    // a record count as properly closed.
    std::error_code ec;
    fs::create_directories(CardFolder(port), ec);
    std::vector<std::string> parts;
    for (auto& [path, m] : stored)
        if (SplitPath(path.c_str(), parts) && fs::exists(CardFolder(port) / path, ec)) c.meta[path] = m;
    ScanFolder(c, CardFolder(port), "", 0);
    return c;
}

int UsedClusters(Card& c) {
    int used = 0;
    std::map<std::string, int> children;
    for (const auto& [path, m] : c.meta) {
        const size_t slash = path.rfind('/');
        children[slash == std::string::npos ? std::string() : path.substr(0, slash)]++;
    }
    for (const auto& [path, m] : c.meta) {
        if (m.attributes & kMcAttrDirectory) {
            used += 1 + (children[path] + 2) / 2;  // the directory's own entry table
        }
    }
    return used;
}

int FileClusters(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return 0;
    return static_cast<int>((size + kMcClusterSize - 1) / kMcClusterSize);
}

int TotalUsed(int port) {
    Card& c = g_cards[port];
    int used = UsedClusters(c);
    for (const auto& [path, m] : c.meta)
        if (m.attributes & kMcAttrFile) used += FileClusters(CardFolder(port) / path);
    return used;
}

int FreeClusters(int port) { return std::max(0, g_cards[port].capacity - TotalUsed(port)); }

// The common refusal of file commands: no card, an unformatted card.
int CardState(int port) {
    if (port < 0 || port >= kPorts) return kMcErrNoCard;
    Card& c = LoadCard(port);
    if (!c.present) return kMcErrNoCard;
    if (!c.formatted) return kMcErrUnformatted;
    return kMcOk;
}

int Submit(EMcCommand command, int handle, int size, int result) {
    if (g_pending.waiting) return kMcErrBusy;
    g_pending.waiting = true;
    g_pending.command = command;
    g_pending.result = result;
    g_pending.pollsLeft = g_syncDelay;
    g_calls.push_back({command, handle, size});
    return 0;
}

bool Busy() { return g_pending.waiting; }

OpenFile* FileOf(int fd) {
    if (fd < 0 || fd >= kMaxOpen || !g_files[fd].used) return nullptr;
    return &g_files[fd];
}

bool WildMatch(const char* pattern, const char* text) {
    if (*pattern == 0) return *text == 0;
    if (*pattern == '*') return WildMatch(pattern + 1, text) || (*text && WildMatch(pattern, text + 1));
    if (*text == 0) return false;
    if (*pattern == '?' || *pattern == *text) return WildMatch(pattern + 1, text + 1);
    return false;
}

McDirEntry MakeEntry(const std::string& name, const EntryMeta& m, uint32_t size) {
    McDirEntry e{};
    e.created = m.created;
    e.modified = m.modified;
    e.sizeBytes = size;
    e.attributes = m.attributes;
    std::strncpy(e.name, name.c_str(), sizeof(e.name) - 1);
    return e;
}

void CloseAllOn(int port) {
    for (OpenFile& f : g_files)
        if (f.used && f.port == port) {
            if (f.host) std::fclose(f.host);
            f = OpenFile{};
        }
}

void WipeCard(int port) {
    CloseAllOn(port);
    std::error_code ec;
    fs::remove_all(CardFolder(port), ec);
    fs::create_directories(CardFolder(port), ec);
    g_cards[port].meta.clear();
}

}  // namespace

int sceMcInit() {
    sdk::HostLock lock(g_mutex);
    return g_initFails ? -1 : 0;
}

int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result;
    if (port < 0 || port >= kPorts || slot != 0 || !LoadCard(port).present) {
        result = kMcErrNoCard;
    } else {
        Card& c = g_cards[port];
        result = c.reportNew ? (c.formatted ? kMcNewFormattedCard : kMcNewUnformattedCard) : kMcOk;
        c.reportNew = false;
        if (type) *type = kMcCardTypeConsole;
        if (free) *free = c.formatted ? FreeClusters(port) : 0;
        if (format) *format = c.formatted ? 1 : 0;
    }
    return Submit(eMcCmdGetInfo, port, 0, result);
}

int sceMcOpen(int port, int slot, const char* name, int mode) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result = slot == 0 ? CardState(port) : kMcErrNoCard;
    std::vector<std::string> parts;
    if (result == kMcOk && (!SplitPath(name, parts) || parts.empty() || parts.size() > 2))
        result = kMcErrBadPath;
    int fd = -1;
    if (result == kMcOk) {
        for (int i = 0; i < kMaxOpen && fd < 0; ++i)
            if (!g_files[i].used) fd = i;
        if (fd < 0) result = kMcErrTooManyOpen;
    }
    if (result == kMcOk) {
        Card& c = g_cards[port];
        const std::string path = Join(parts, parts.size());
        const std::string parent = Join(parts, parts.size() - 1);
        auto it = c.meta.find(path);
        const bool writing = (mode & kMcOpenWrite) != 0;
        if (it != c.meta.end() && (it->second.attributes & kMcAttrDirectory)) {
            result = kMcErrDenied;
        } else if (it == c.meta.end()) {
            const bool parentOk =
                parent.empty() || (c.meta.count(parent) && (c.meta[parent].attributes & kMcAttrDirectory));
            if (!(mode & kMcOpenCreate) || !parentOk) {
                result = kMcErrNotFound;
            } else if (FreeClusters(port) < 1) {
                result = kMcErrFull;
            } else {
                std::FILE* created = std::fopen((CardFolder(port) / path).c_str(), "wb");
                if (!created) {
                    result = kMcErrDenied;
                } else {
                    std::fclose(created);
                    EntryMeta m;
                    m.attributes =
                        static_cast<uint16_t>(kMcAttrReadable | kMcAttrWritable | kMcAttrExecutable |
                                              kMcAttrFile | kMcAttrExists | kMcAttrClosed);
                    m.created = m.modified = Now();
                    c.meta[path] = m;
                }
            }
        }
        if (result == kMcOk) {
            std::FILE* host = std::fopen((CardFolder(port) / path).c_str(), writing ? "r+b" : "rb");
            if (!host) {
                result = kMcErrNotFound;
            } else {
                OpenFile& f = g_files[fd];
                f.used = true;
                f.port = port;
                f.path = path;
                f.host = host;
                f.mode = mode;
                f.position = 0;
                // Until its writer closes it, the file counts as not closed properly.
                if (writing) c.meta[path].attributes &= static_cast<uint16_t>(~kMcAttrClosed);
                SaveMeta(port);
                result = fd;
            }
        } else {
            SaveMeta(port);
        }
    }
    return Submit(eMcCmdOpen, port, 0, result);
}

int sceMcClose(int fd) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f) {
        std::fclose(f->host);
        Card& c = g_cards[f->port];
        if ((f->mode & kMcOpenWrite) && c.meta.count(f->path)) {
            c.meta[f->path].attributes |= kMcAttrClosed;
            c.meta[f->path].modified = Now();
            SaveMeta(f->port);
        }
        *f = OpenFile{};
        result = kMcOk;
    }
    return Submit(eMcCmdClose, fd, 0, result);
}

int sceMcRead(int fd, void* buffer, int size) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f && !(f->mode & kMcOpenRead))
        result = kMcErrDenied;
    else if (f && (!g_cards[f->port].present))
        result = kMcErrNoCard;
    else if (f) {
        result = 0;
        if (size > 0 && buffer) {
            std::fseek(f->host, f->position, SEEK_SET);
            const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), f->host);
            f->position += static_cast<long>(n);
            result = static_cast<int>(n);
        }
    }
    return Submit(eMcCmdRead, fd, size, result);
}

int sceMcWrite(int fd, const void* buffer, int size) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f && !(f->mode & kMcOpenWrite))
        result = kMcErrDenied;
    else if (f && !g_cards[f->port].present)
        result = kMcErrNoCard;
    else if (f && g_cards[f->port].failWrites > 0) {
        g_cards[f->port].failWrites--;
        result = kMcErrWriteFailed;
    } else if (f) {
        result = 0;
        if (size > 0 && buffer) {
            std::fseek(f->host, 0, SEEK_END);
            const long end = std::ftell(f->host);
            const long newEnd = std::max(end, f->position + size);
            const int grow = static_cast<int>((newEnd + kMcClusterSize - 1) / kMcClusterSize -
                                              (end + kMcClusterSize - 1) / kMcClusterSize);
            if (grow > FreeClusters(f->port)) {
                result = kMcErrFull;
            } else {
                std::fseek(f->host, f->position, SEEK_SET);
                const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(size), f->host);
                std::fflush(f->host);
                f->position += static_cast<long>(n);
                result = n == static_cast<size_t>(size) ? size : kMcErrWriteFailed;
            }
        }
    }
    return Submit(eMcCmdWrite, fd, size, result);
}

int sceMcSeek(int fd, int offset, int origin) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f) {
        std::fseek(f->host, 0, SEEK_END);
        const long end = std::ftell(f->host);
        long target = origin == 0 ? offset : origin == 1 ? f->position + offset : end + offset;
        if (origin < 0 || origin > 2 || target < 0 || target > 0x7FFFFFFFL) {
            result = kMcErrDenied;
        } else {
            f->position = target;  // beyond the end is allowed: a later write fills the gap
            result = static_cast<int>(target);
        }
    }
    return Submit(eMcCmdSeek, fd, offset, result);
}

int sceMcMkdir(int port, int slot, const char* name) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result = slot == 0 ? CardState(port) : kMcErrNoCard;
    std::vector<std::string> parts;
    if (result == kMcOk && (!SplitPath(name, parts) || parts.empty() || parts.size() > 2))
        result = kMcErrBadPath;
    if (result == kMcOk) {
        Card& c = g_cards[port];
        const std::string path = Join(parts, parts.size());
        const std::string parent = Join(parts, parts.size() - 1);
        if (c.meta.count(path)) {
            result = kMcErrExists;
        } else if (!parent.empty() &&
                   !(c.meta.count(parent) && (c.meta[parent].attributes & kMcAttrDirectory))) {
            result = kMcErrNotFound;
        } else if (FreeClusters(port) < 2) {
            result = kMcErrFull;
        } else {
            std::error_code ec;
            fs::create_directory(CardFolder(port) / path, ec);
            if (ec) {
                result = kMcErrDenied;
            } else {
                EntryMeta m;
                m.attributes = static_cast<uint16_t>(kMcAttrReadable | kMcAttrWritable | kMcAttrExecutable |
                                                     kMcAttrDirectory | kMcAttrExists | kMcAttrClosed);
                m.created = m.modified = Now();
                c.meta[path] = m;
                SaveMeta(port);
            }
        }
    }
    return Submit(eMcCmdMkdir, port, 0, result);
}

int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, McDirEntry* table) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result = slot == 0 ? CardState(port) : kMcErrNoCard;
    if (result == kMcOk && mode == 0) {
        Card& c = g_cards[port];
        c.listing.clear();
        c.listingPos = 0;
        std::string wanted = name ? name : "";
        while (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
        const size_t slash = wanted.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : wanted.substr(0, slash);
        const std::string pattern = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
        std::vector<std::string> parts;
        if (!SplitPath(folder.c_str(), parts) || pattern.empty()) {
            result = kMcErrBadPath;
        } else if (!folder.empty() &&
                   !(c.meta.count(folder) && (c.meta[folder].attributes & kMcAttrDirectory))) {
            result = kMcErrNotFound;
        } else {
            if (!folder.empty()) {
                EntryMeta dot = c.meta[folder];
                for (const char* d : {".", ".."})
                    if (WildMatch(pattern.c_str(), d)) c.listing.push_back(MakeEntry(d, dot, 0));
            }
            for (const auto& [path, m] : c.meta) {
                const size_t s = path.rfind('/');
                const std::string parent = s == std::string::npos ? std::string() : path.substr(0, s);
                const std::string leaf = s == std::string::npos ? path : path.substr(s + 1);
                if (parent != folder || !WildMatch(pattern.c_str(), leaf.c_str())) continue;
                std::error_code ec;
                uint32_t size = 0;
                if (m.attributes & kMcAttrFile)
                    size = static_cast<uint32_t>(fs::file_size(CardFolder(port) / path, ec));
                c.listing.push_back(MakeEntry(leaf, m, ec ? 0 : size));
            }
        }
    }
    if (result == kMcOk) {
        Card& c = g_cards[port];
        int n = 0;
        while (n < maxent && c.listingPos < c.listing.size()) table[n++] = c.listing[c.listingPos++];
        result = n;
    }
    return Submit(eMcCmdGetDir, port, maxent, result);
}

int sceMcFormat(int port, int slot) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result = kMcErrNoCard;
    if (port >= 0 && port < kPorts && slot == 0 && LoadCard(port).present) {
        WipeCard(port);
        g_cards[port].formatted = true;
        SaveMeta(port);
        result = kMcOk;
    }
    return Submit(eMcCmdFormat, port, 0, result);
}

int sceMcDelete(int port, int slot, const char* name) {
    sdk::HostLock lock(g_mutex);
    if (Busy()) return kMcErrBusy;
    int result = slot == 0 ? CardState(port) : kMcErrNoCard;
    std::vector<std::string> parts;
    if (result == kMcOk && (!SplitPath(name, parts) || parts.empty())) result = kMcErrNotFound;
    if (result == kMcOk) {
        Card& c = g_cards[port];
        const std::string path = Join(parts, parts.size());
        auto it = c.meta.find(path);
        if (it == c.meta.end()) {
            result = kMcErrNotFound;
        } else {
            bool open = false;
            for (const OpenFile& f : g_files) open |= f.used && f.port == port && f.path == path;
            bool hasChildren = false;
            for (const auto& [p, m] : c.meta) hasChildren |= p.rfind(path + "/", 0) == 0;
            if (open || hasChildren) {
                result = kMcErrDenied;
            } else {
                std::error_code ec;
                fs::remove(CardFolder(port) / path, ec);
                c.meta.erase(it);
                SaveMeta(port);
            }
        }
    }
    return Submit(eMcCmdDelete, port, 0, result);
}

int sceMcSync(int mode, int* cmd, int* result) {
    sdk::HostLock lock(g_mutex);
    ++g_syncPolls;
    if (!g_pending.waiting) return -1;
    if (mode == 1 && g_pending.pollsLeft > 0) {
        --g_pending.pollsLeft;
        return 0;
    }
    g_pending.waiting = false;
    if (cmd) *cmd = g_pending.command;
    if (result) *result = g_pending.result;
    return 1;
}

namespace sdk {

std::string DefaultMemCardRoot() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return (fs::path(xdg) / "talvo" / "memcard").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "talvo" / "memcard").string();
}

void SetMemCardRoot(const std::string& folder) {
    sdk::HostLock lock(g_mutex);
    for (int p = 0; p < kPorts; ++p) {
        CloseAllOn(p);
        g_cards[p] = Card{};
    }
    g_pending = Pending{};
    g_root = folder;
    g_rootChosen = true;
}

std::string GetMemCardRoot() {
    sdk::HostLock lock(g_mutex);
    return Root();
}

void SetMemCardClock(McClock clock) {
    sdk::HostLock lock(g_mutex);
    g_clock = clock;
}

void McSetInitFails(bool fails) {
    sdk::HostLock lock(g_mutex);
    g_initFails = fails;
}

void McSetCardPresent(int port, bool present) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    Card& c = LoadCard(port);
    if (!present) CloseAllOn(port);
    if (present && !c.present) c.reportNew = true;
    c.present = present;
}

void McChangeCard(int port, bool formatted) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    LoadCard(port);
    WipeCard(port);
    g_cards[port].formatted = formatted;
    g_cards[port].present = true;
    g_cards[port].reportNew = true;
    SaveMeta(port);
}

void McSetFormatted(int port, bool formatted) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    LoadCard(port);
    if (!formatted) WipeCard(port);
    g_cards[port].formatted = formatted;
    SaveMeta(port);
}

void McSetCapacity(int port, int clusters) {
    sdk::HostLock lock(g_mutex);
    if (port >= 0 && port < kPorts) LoadCard(port).capacity = clusters;
}

void McFailWrites(int port, int count) {
    sdk::HostLock lock(g_mutex);
    if (port >= 0 && port < kPorts) LoadCard(port).failWrites = count;
}

void McMarkNotClosed(int port, const std::string& path) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    Card& c = LoadCard(port);
    auto it = c.meta.find(path);
    if (it != c.meta.end()) {
        it->second.attributes &= static_cast<uint16_t>(~kMcAttrClosed);
        SaveMeta(port);
    }
}

void McSetSyncDelay(int polls) {
    sdk::HostLock lock(g_mutex);
    g_syncDelay = polls;
}

int McFreeClusters(int port) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return 0;
    LoadCard(port);
    return FreeClusters(port);
}

std::vector<McCall> McTakeCalls() {
    sdk::HostLock lock(g_mutex);
    std::vector<McCall> calls;
    calls.swap(g_calls);
    return calls;
}

uint64_t McSyncPolls() {
    sdk::HostLock lock(g_mutex);
    return g_syncPolls;
}

}  // namespace sdk
