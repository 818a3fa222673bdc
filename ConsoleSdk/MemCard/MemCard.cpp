#include "ConsoleSdk/MemCard/MemCard.h"

#include "ConsoleSdk/KernelHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kPorts = 2;
constexpr int kMaxOpen = 8;
const char* const kMetaName = ".talvo-card";
const char* const kMetaTempName = ".talvo-card.new";
const char* const kLockName = ".talvo-lock";
const char* const kMetaHeader = "talvo-memcard 1";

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
    bool rebuilt = false;   // the metadata was damaged and rebuilt from the files
    int lockFd = -1;        // held while this program uses the card folder
    std::string refusal;    // why the folder cannot be used, last reported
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
    int host = -1;
    int mode = 0;
    long position = 0;
    bool writeFailed = false;  // a write was refused: the contents are not what the writer meant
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
int g_failCountdown = -1;     // McFailCommand
sdk::McHostFaults g_faults;   // McSetHostFaults
long g_changes = 0;           // changes made to the host folder since the faults were set
std::string g_commandReason;  // why the running command fails, when something said so
uint64_t g_failures = 0;      // commands that failed
// Why the last of them failed, by failure number modulo the count kept (every string is made and
// freed under the lock, on the host's heap).
constexpr uint64_t kReasonsKept = 64;
std::string g_reasons[kReasonsKept];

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

// Notes why the running command fails (the first reason given stands).
void Because(const std::string& why) {
    if (g_commandReason.empty()) g_commandReason = why;
}
void BecauseHost(const char* doing, const fs::path& what, int error) {
    Because(std::string("cannot ") + doing + " " + what.string() + ": " + std::strerror(error));
}

// Every change this program makes to a card's host folder asks here first: false, with errno set,
// when a planted host fault refuses it. `need` is the free space the change takes while it runs,
// `grow` what it adds to the disk for good (negative when it frees some).
bool HostChange(long long need, long long grow) {
    if (g_faults.killAt >= 0 && g_changes >= g_faults.killAt) {
        errno = EIO;  // the program has ended: nothing more reaches the disk
        return false;
    }
    if (g_faults.readOnly) {
        errno = EACCES;
        return false;
    }
    if (g_faults.spaceBytes >= 0 && need > g_faults.spaceBytes) {
        errno = ENOSPC;
        return false;
    }
    ++g_changes;
    if (g_faults.spaceBytes >= 0) g_faults.spaceBytes = std::max(0LL, g_faults.spaceBytes - grow);
    return true;
}

long long HostFileSize(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// Card paths: '/'-separated names below the card's root; no empty, "." or ".." parts, no
// control characters or '\', at most 31 characters a name. Returns false for anything else.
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
    for (const std::string& p : parts) {
        if (p == "." || p == ".." || p.size() >= static_cast<size_t>(kMcMaxName) || p[0] == '.') return false;
        for (char ch : p)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || ch == '\\') return false;
    }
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

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// True when any component of the card path `path` under `folder` is a link: such an entry would
// reach outside the card.
bool ThroughLink(const fs::path& folder, const std::string& path) {
    std::error_code ec;
    fs::path at = folder;
    for (const auto& part : fs::path(path)) {
        at /= part;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
    }
    return false;
}

// The directory that holds the entry `parts` names, opened one component at a time without
// following a link at any step (a link planted while the game runs is refused as well); -1 when
// a component is missing, not a directory or a link.
int OpenParentDir(const fs::path& folder, const std::vector<std::string>& parts) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    return dir;
}

// Writes the metadata beside a copy of the old one and renames it over: a failed or interrupted
// rewrite leaves the previous metadata whole. False when the new one did not reach the disk.
bool SaveMeta(int port) {
    Card& c = g_cards[port];
    std::string text = std::string(kMetaHeader) + "\n";
    text += "formatted " + std::to_string(c.formatted ? 1 : 0) + "\n";
    for (const auto& [path, m] : c.meta)
        text += "entry " + std::to_string(m.attributes) + ' ' + FormatTime(m.created) + ' ' +
                FormatTime(m.modified) + ' ' + path + "\n";
    const fs::path folder = CardFolder(port);
    const fs::path temp = folder / kMetaTempName;
    const long long size = static_cast<long long>(text.size());
    if (!HostChange(size, size - HostFileSize(folder / kMetaName))) {
        BecauseHost("write", folder / kMetaName, errno);
        return false;
    }
    // Made afresh: whatever stands at the temporary's name (a leftover, a planted link) goes, and is
    // never written through.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        BecauseHost("write", temp, errno);
        return false;
    }
    bool ok = WriteAll(fd, text.data(), text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), (folder / kMetaName).c_str()) == 0;
    if (!ok) {
        BecauseHost("write", folder / kMetaName, errno);
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

uint16_t KindAttributes(bool dir) {
    return static_cast<uint16_t>(kMcAttrReadable | kMcAttrWritable | kMcAttrExecutable | kMcAttrExists |
                                 (dir ? kMcAttrDirectory : kMcAttrFile));
}

// Adds what the folder holds and the metadata does not know, and returns how many such entries
// there were. Such a file's record was lost (or it came from elsewhere): whether it was closed
// properly is not known, which is not the same as torn.
int ScanFolder(Card& c, const fs::path& folder, const std::string& prefix, int depth) {
    int added = 0;
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec)) {
        const std::string name = de.path().filename().string();
        std::vector<std::string> parts;
        if (!SplitPath(name.c_str(), parts) || parts.size() != 1) continue;
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        if (de.is_symlink(ec)) continue;  // a link would lead out of the card
        const bool dir = de.is_directory(ec);
        if (!dir && !de.is_regular_file(ec)) continue;
        auto it = c.meta.find(path);
        if (it == c.meta.end()) {
            EntryMeta m;
            m.attributes =
                static_cast<uint16_t>(KindAttributes(dir) | (dir ? kMcAttrClosed : kMcAttrStateUnknown));
            m.created = m.modified = Now();
            c.meta[path] = m;
            ++added;
        } else {
            // The folder decides what kind an entry is.
            const uint16_t kind = kMcAttrDirectory | kMcAttrFile;
            it->second.attributes = static_cast<uint16_t>((it->second.attributes & ~kind) |
                                                          (dir ? kMcAttrDirectory : kMcAttrFile));
        }
        if (dir && depth == 0) added += ScanFolder(c, de.path(), path, 1);
    }
    return added;
}

bool ReadTime(std::istringstream& in, McDateTime& t) {
    unsigned v[6];
    for (unsigned& x : v)
        if (!(in >> x)) return false;
    if (v[0] > 0xFFFF || v[1] > 12 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) return false;
    t = McDateTime{0,
                   static_cast<uint8_t>(v[5]),
                   static_cast<uint8_t>(v[4]),
                   static_cast<uint8_t>(v[3]),
                   static_cast<uint8_t>(v[2]),
                   static_cast<uint8_t>(v[1]),
                   static_cast<uint16_t>(v[0])};
    return true;
}

// Reads the card's metadata text: false when it is damaged (a wrong header, a line that does not
// parse, a record naming no card path).
bool ParseMeta(const std::string& text, bool& formatted, std::map<std::string, EntryMeta>& entries) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMetaHeader) return false;
    bool sawFormatted = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        if (word == "formatted") {
            std::string f, rest;
            if (sawFormatted || !(ls >> f) || (f != "0" && f != "1") || (ls >> rest)) return false;
            formatted = f == "1";
            sawFormatted = true;
        } else if (word == "entry") {
            unsigned a = 0;
            EntryMeta m;
            if (!(ls >> a) || a > 0xFFFF || !ReadTime(ls, m.created) || !ReadTime(ls, m.modified))
                return false;
            m.attributes = static_cast<uint16_t>(a);
            if (ls.get() != ' ') return false;
            std::string path;
            std::getline(ls, path);
            std::vector<std::string> parts;
            if (!SplitPath(path.c_str(), parts) || parts.empty() || parts.size() > 2 ||
                Join(parts, parts.size()) != path || entries.count(path))
                return false;
            entries[path] = m;
        } else {
            return false;
        }
    }
    return sawFormatted;
}

void Refuse(Card& c, int port, const std::string& why) {
    Because(CardFolder(port).string() + ": " + why);
    if (c.refusal != why)
        std::fprintf(stderr, "memory card %d: %s: %s\n", port, CardFolder(port).c_str(), why.c_str());
    c.refusal = why;
}

// Takes the card folder for this program. False (with a message) when the folder cannot be used
// or another program has the card: the port then holds no card for this program.
bool TakeFolder(Card& c, int port) {
    if (c.lockFd >= 0) return true;
    const fs::path folder = CardFolder(port);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        Refuse(c, port, ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    const int fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Refuse(c, port, std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        Refuse(c, port, e == EWOULDBLOCK ? "in use by another program" : std::strerror(e));
        return false;
    }
    c.lockFd = fd;
    c.refusal.clear();
    return true;
}

void ReleaseFolder(Card& c) {
    if (c.lockFd >= 0) ::close(c.lockFd);  // closing drops the lock
    c.lockFd = -1;
}

bool ReadText(const fs::path& path, std::string& text, bool& missing) {
    text.clear();
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return n == 0;
}

// The card as this program sees it; null when the port holds no usable card for it.
Card* LoadCard(int port) {
    Card& c = g_cards[port];
    if (c.loaded) return &c;
    if (!TakeFolder(c, port)) return nullptr;
    c.loaded = true;
    c.reportNew = true;
    c.rebuilt = false;
    c.meta.clear();
    const fs::path folder = CardFolder(port);
    std::string text;
    bool missing = false;
    bool formatted = true;
    std::map<std::string, EntryMeta> stored;
    const bool read = ReadText(folder / kMetaName, text, missing);
    const bool damaged = !(!read && missing) && !(read && ParseMeta(text, formatted, stored));
    // A missing or damaged metadata file leaves the files all there, so the card is formatted;
    // whether each was closed properly is not known.
    c.formatted = (!read && missing) || damaged ? true : formatted;
    if (damaged) stored.clear();
    // What the folder really holds wins: records of vanished files are dropped.
    std::error_code ec;
    for (auto& [path, m] : stored)
        if (fs::exists(folder / path, ec) && !ThroughLink(folder, path)) c.meta[path] = m;
    const int found = ScanFolder(c, folder, "", 0);
    // A new, empty card folder has nothing to rebuild; one copied without its metadata has.
    if (damaged || (missing && found > 0)) {
        std::fprintf(stderr,
                     "memory card %d: the card's metadata %s is %s; rebuilt from the %d files and folders "
                     "in %s, whose state is unknown\n",
                     port, (folder / kMetaName).c_str(), damaged ? "damaged" : "missing", found,
                     folder.c_str());
        c.rebuilt = true;
        SaveMeta(port);
    }
    return &c;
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
    Card* c = LoadCard(port);
    if (c && !c->present) Because("no memory card in port " + std::to_string(port));
    if (!c || !c->present) return kMcErrNoCard;
    if (!c->formatted) return kMcErrUnformatted;
    return kMcOk;
}

const char* CodeText(int result) {
    switch (result) {
        case kMcErrUnformatted:
            return "the card is not formatted";
        case kMcErrFull:
            return "the card is full";
        case kMcErrNotFound:
            return "no such file or folder on the card, or it exists already";
        case kMcErrDenied:
            return "the card does not allow it";
        case kMcErrBadDescriptor:
            return "no such open file";
        case kMcErrTooManyOpen:
            return "too many files open";
        case kMcErrWriteFailed:
            return "the card refused the write";
        case kMcErrNoCard:
            return "no memory card";
        case kMcErrBadPath:
            return "a name the card does not take";
        default:
            return "the card failed";
    }
}

int Submit(EMcCommand command, int handle, int size, int result) {
    if (g_pending.waiting) return kMcErrBusy;
    // sceMcGetInfo's -1 and -2 tell a newly seen card, not a failure.
    if (result < 0 && !(command == eMcCmdGetInfo && result != kMcErrNoCard)) {
        g_reasons[g_failures % kReasonsKept] = g_commandReason.empty() ? CodeText(result) : g_commandReason;
        ++g_failures;
    }
    g_pending.waiting = true;
    g_pending.command = command;
    g_pending.result = result;
    g_pending.pollsLeft = g_syncDelay;
    g_calls.push_back({command, handle, size});
    return 0;
}

OpenFile* FileOf(int fd) {
    if (fd < 0 || fd >= kMaxOpen || !g_files[fd].used) return nullptr;
    return &g_files[fd];
}

// The start of every command: true when it ends here, with *result what its caller gets: another
// command still waits, or a test planted a failure (given as the command's result; nothing
// changes).
bool Early(EMcCommand command, int handle, int* result) {
    if (g_pending.waiting) {
        *result = kMcErrBusy;
        return true;
    }
    g_commandReason.clear();
    if (g_failCountdown >= 0 && g_failCountdown-- == 0) {
        Because("the card failed the command");
        // A close that fails still lets the file go (not closed properly).
        if (OpenFile* f = command == eMcCmdClose ? FileOf(handle) : nullptr) {
            ::close(f->host);
            *f = OpenFile{};
        }
        *result = Submit(command, handle, 0, command == eMcCmdGetInfo ? kMcErrNoCard : kMcErrWriteFailed);
        return true;
    }
    return false;
}

long HostSize(int host) {
    struct stat st {};
    return ::fstat(host, &st) == 0 ? static_cast<long>(st.st_size) : -1;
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
            if (f.host >= 0) ::close(f.host);
            f = OpenFile{};
        }
}

void WipeCard(int port) {
    CloseAllOn(port);
    const fs::path folder = CardFolder(port);
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(folder, ec))
        if (de.path().filename() != kLockName) fs::remove_all(de.path(), ec);
    g_cards[port].meta.clear();
}

}  // namespace

int sceMcInit() {
    sdk::HostLock lock(g_mutex);
    return g_initFails ? -1 : 0;
}

int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdGetInfo, port, &early)) return early;
    int result;
    Card* c = port >= 0 && port < kPorts && slot == 0 ? LoadCard(port) : nullptr;
    if (!c || !c->present) {
        result = kMcErrNoCard;
    } else {
        result = c->reportNew ? (c->formatted ? kMcNewFormattedCard : kMcNewUnformattedCard) : kMcOk;
        c->reportNew = false;
        if (type) *type = kMcCardTypeConsole;
        if (free) *free = c->formatted ? FreeClusters(port) : 0;
        if (format) *format = c->formatted ? 1 : 0;
    }
    return Submit(eMcCmdGetInfo, port, 0, result);
}

int sceMcOpen(int port, int slot, const char* name, int mode) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdOpen, port, &early)) return early;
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
        const int parentDir = OpenParentDir(CardFolder(port), parts);
        const char* leaf = parts.back().c_str();
        auto it = c.meta.find(path);
        const bool writing = (mode & kMcOpenWrite) != 0;
        // Opened for writing only, a file is written anew: its old contents go.
        const bool replace = writing && !(mode & kMcOpenRead);
        bool created = false;
        if (it != c.meta.end() && (it->second.attributes & kMcAttrDirectory)) {
            result = kMcErrDenied;
        } else if (parentDir < 0) {
            result = kMcErrNotFound;
        } else if (it == c.meta.end()) {
            const bool parentOk =
                parent.empty() || (c.meta.count(parent) && (c.meta[parent].attributes & kMcAttrDirectory));
            if (!(mode & kMcOpenCreate) || !parentOk) {
                result = kMcErrNotFound;
            } else if (FreeClusters(port) < 1) {
                Because("the card is full");
                result = kMcErrFull;
            } else {
                const int made = HostChange(0, 0)
                                     ? ::openat(parentDir, leaf,
                                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                                     : -1;
                if (made < 0) {
                    BecauseHost("create", CardFolder(port) / path, errno);
                    result = kMcErrDenied;
                } else {
                    ::close(made);
                    created = true;
                    EntryMeta m;
                    m.attributes = static_cast<uint16_t>(KindAttributes(false) | kMcAttrClosed);
                    m.created = m.modified = Now();
                    c.meta[path] = m;
                }
            }
        }
        if (result == kMcOk) {
            const int host =
                ::openat(parentDir, leaf, (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
            if (host < 0) {
                result = kMcErrNotFound;
            } else {
                // Until its writer closes it, the file counts as not closed properly; the card
                // records that before the first byte changes.
                const uint16_t before = c.meta[path].attributes;
                if (writing)
                    c.meta[path].attributes &= static_cast<uint16_t>(~(kMcAttrClosed | kMcAttrStateUnknown));
                const long long old = replace ? HostSize(host) : 0;
                if ((writing && !SaveMeta(port)) ||
                    (replace && (!HostChange(0, -old) || ::ftruncate(host, 0) != 0))) {
                    if (replace) BecauseHost("write", CardFolder(port) / path, errno);
                    c.meta[path].attributes = before;
                    ::close(host);
                    result = kMcErrWriteFailed;
                } else {
                    OpenFile& f = g_files[fd];
                    f.used = true;
                    f.port = port;
                    f.path = path;
                    f.host = host;
                    f.mode = mode;
                    f.position = 0;
                    result = fd;
                }
            }
            if (result < 0 && created) {
                // The card never took the new file.
                if (HostChange(0, 0)) ::unlinkat(parentDir, leaf, 0);
                c.meta.erase(path);
            }
        }
        if (parentDir >= 0) ::close(parentDir);
    }
    return Submit(eMcCmdOpen, port, 0, result);
}

int sceMcClose(int fd) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdClose, fd, &early)) return early;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f) {
        const bool writing = (f->mode & kMcOpenWrite) != 0;
        // The data must be on the host disk before the file may count as closed properly.
        bool ok = !writing || ::fsync(f->host) == 0;
        ok = ::close(f->host) == 0 && ok;
        if (!ok) BecauseHost("write", CardFolder(f->port) / f->path, errno);
        Card& c = g_cards[f->port];
        result = ok ? kMcOk : kMcErrWriteFailed;
        // A file some write of which failed stays not closed properly: it holds a torn save.
        if (ok && writing && !f->writeFailed && c.meta.count(f->path)) {
            const EntryMeta before = c.meta[f->path];
            c.meta[f->path].attributes |= kMcAttrClosed;
            c.meta[f->path].modified = Now();
            if (!SaveMeta(f->port)) {
                c.meta[f->path] = before;
                result = kMcErrWriteFailed;
            }
        }
        *f = OpenFile{};
    }
    return Submit(eMcCmdClose, fd, 0, result);
}

int sceMcRead(int fd, void* buffer, int size) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdRead, fd, &early)) return early;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f && !(f->mode & kMcOpenRead))
        result = kMcErrDenied;
    else if (f && (!g_cards[f->port].present))
        result = kMcErrNoCard;
    else if (f) {
        result = 0;
        if (size > 0 && buffer) {
            auto* out = static_cast<char*>(buffer);
            size_t done = 0;
            while (done < static_cast<size_t>(size)) {
                const ssize_t n = ::pread(f->host, out + done, static_cast<size_t>(size) - done,
                                          static_cast<off_t>(f->position) + static_cast<off_t>(done));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    result = kMcErrDenied;
                    break;
                }
                if (n == 0) break;
                done += static_cast<size_t>(n);
            }
            if (result == 0) {
                f->position += static_cast<long>(done);
                result = static_cast<int>(done);
            }
        }
    }
    return Submit(eMcCmdRead, fd, size, result);
}

int sceMcWrite(int fd, const void* buffer, int size) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdWrite, fd, &early)) return early;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f && !(f->mode & kMcOpenWrite))
        result = kMcErrDenied;
    else if (f && !g_cards[f->port].present)
        result = kMcErrNoCard;
    else if (f && g_cards[f->port].failWrites > 0) {
        Because("the card refused the write");
        g_cards[f->port].failWrites--;
        f->writeFailed = true;
        result = kMcErrWriteFailed;
    } else if (f) {
        result = 0;
        if (size > 0 && buffer) {
            const long end = HostSize(f->host);
            const long newEnd = std::max(end, f->position + size);
            const int grow = static_cast<int>((newEnd + kMcClusterSize - 1) / kMcClusterSize -
                                              (end + kMcClusterSize - 1) / kMcClusterSize);
            const long long bytes = std::max(0L, newEnd - end);
            if (end < 0) {
                f->writeFailed = true;
                result = kMcErrWriteFailed;
            } else if (grow > FreeClusters(f->port)) {
                Because("the card is full (" + std::to_string(FreeClusters(f->port)) + " KB free)");
                f->writeFailed = true;
                result = kMcErrFull;
            } else if (!HostChange(bytes, bytes)) {
                BecauseHost("write", CardFolder(f->port) / f->path, errno);
                f->writeFailed = true;
                result = kMcErrWriteFailed;
            } else {
                // Straight to the host file: the result says what reached it, all or nothing.
                const auto* in = static_cast<const char*>(buffer);
                size_t done = 0;
                while (done < static_cast<size_t>(size)) {
                    const ssize_t n = ::pwrite(f->host, in + done, static_cast<size_t>(size) - done,
                                               static_cast<off_t>(f->position) + static_cast<off_t>(done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    done += static_cast<size_t>(n);
                }
                if (done == static_cast<size_t>(size)) {
                    f->position += size;
                    result = size;
                } else {
                    BecauseHost("write", CardFolder(f->port) / f->path, errno);
                    f->writeFailed = true;
                    result = kMcErrWriteFailed;
                }
            }
        }
    }
    return Submit(eMcCmdWrite, fd, size, result);
}

int sceMcSeek(int fd, int offset, int origin) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdSeek, fd, &early)) return early;
    OpenFile* f = FileOf(fd);
    int result = kMcErrBadDescriptor;
    if (f) {
        const long end = HostSize(f->host);
        long target = origin == 0 ? offset : origin == 1 ? f->position + offset : end + offset;
        if (origin < 0 || origin > 2 || end < 0 || target < 0 || target > 0x7FFFFFFFL) {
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
    if (int early = 0; Early(eMcCmdMkdir, port, &early)) return early;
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
            Because("the card is full");
            result = kMcErrFull;
        } else {
            const int parentDir = OpenParentDir(CardFolder(port), parts);
            if (parentDir < 0 || !HostChange(0, 0) || ::mkdirat(parentDir, parts.back().c_str(), 0755) != 0) {
                if (parentDir >= 0) BecauseHost("make", CardFolder(port) / path, errno);
                result = parentDir < 0 ? kMcErrNotFound : kMcErrDenied;
            } else {
                EntryMeta m;
                m.attributes = static_cast<uint16_t>(KindAttributes(true) | kMcAttrClosed);
                m.created = m.modified = Now();
                c.meta[path] = m;
                if (!SaveMeta(port)) {
                    // A directory the card could not record is not made at all: left behind, the
                    // next run would list it as a directory never closed.
                    c.meta.erase(path);
                    if (HostChange(0, 0)) ::unlinkat(parentDir, parts.back().c_str(), AT_REMOVEDIR);
                    result = kMcErrWriteFailed;
                }
            }
            if (parentDir >= 0) ::close(parentDir);
        }
    }
    return Submit(eMcCmdMkdir, port, 0, result);
}

int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, McDirEntry* table) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdGetDir, port, &early)) return early;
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
    if (int early = 0; Early(eMcCmdFormat, port, &early)) return early;
    int result = kMcErrNoCard;
    Card* c = port >= 0 && port < kPorts && slot == 0 ? LoadCard(port) : nullptr;
    if (c && c->present) {
        WipeCard(port);
        c->formatted = true;
        result = SaveMeta(port) ? kMcOk : kMcErrWriteFailed;
    }
    return Submit(eMcCmdFormat, port, 0, result);
}

int sceMcDelete(int port, int slot, const char* name) {
    sdk::HostLock lock(g_mutex);
    if (int early = 0; Early(eMcCmdDelete, port, &early)) return early;
    int result = slot == 0 ? CardState(port) : kMcErrNoCard;
    std::vector<std::string> parts;
    if (result == kMcOk && (!SplitPath(name, parts) || parts.empty())) result = kMcErrBadPath;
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
                const int parentDir = OpenParentDir(CardFolder(port), parts);
                // An entry whose file has already gone from the folder is simply forgotten.
                const bool removed =
                    parentDir >= 0 && HostChange(0, -HostFileSize(CardFolder(port) / path)) &&
                    (::unlinkat(parentDir, parts.back().c_str(),
                                (it->second.attributes & kMcAttrDirectory) ? AT_REMOVEDIR : 0) == 0 ||
                     errno == ENOENT);
                if (!removed) BecauseHost("delete", CardFolder(port) / path, errno);
                if (parentDir >= 0) ::close(parentDir);
                if (!removed) {
                    result = kMcErrDenied;
                } else {
                    c.meta.erase(it);
                    if (!SaveMeta(port)) result = kMcErrWriteFailed;
                }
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
    // A relative XDG_DATA_HOME is invalid and ignored, as the desktop conventions say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return (fs::path(xdg) / "talvo" / "memcard").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "talvo" / "memcard").string();
}

void SetMemCardRoot(const std::string& folder) {
    sdk::HostLock lock(g_mutex);
    for (int p = 0; p < kPorts; ++p) {
        CloseAllOn(p);
        ReleaseFolder(g_cards[p]);
        g_cards[p] = Card{};
    }
    g_pending = Pending{};
    g_root = folder;
    g_rootChosen = true;
    g_failCountdown = -1;
    g_faults = McHostFaults{};
    g_changes = 0;
}

std::string McCardFolder(int port) {
    sdk::HostLock lock(g_mutex);
    return CardFolder(port).string();
}

std::string McLastFailure() {
    sdk::HostLock lock(g_mutex);
    return g_failures == 0 ? std::string() : g_reasons[(g_failures - 1) % kReasonsKept];
}

std::string McFailureAfter(uint64_t count) {
    sdk::HostLock lock(g_mutex);
    if (g_failures <= count) return std::string();
    // Past the ones kept: the oldest kept.
    const uint64_t wanted = g_failures - count > kReasonsKept ? g_failures - kReasonsKept : count;
    return g_reasons[wanted % kReasonsKept];
}

uint64_t McFailures() {
    sdk::HostLock lock(g_mutex);
    return g_failures;
}

void McFailCommand(int n) {
    sdk::HostLock lock(g_mutex);
    g_failCountdown = n;
}

void McSetHostFaults(const McHostFaults& faults) {
    sdk::HostLock lock(g_mutex);
    g_faults = faults;
    g_changes = 0;
}

long McHostChanges() {
    sdk::HostLock lock(g_mutex);
    return g_changes;
}

std::string GetMemCardRoot() {
    sdk::HostLock lock(g_mutex);
    return Root();
}

void SetMemCardClock(McClock clock) {
    sdk::HostLock lock(g_mutex);
    g_clock = clock;
}

bool McCheckMetadata(const std::string& text, size_t* entries) {
    bool formatted = true;
    std::map<std::string, EntryMeta> parsed;
    const bool ok = ParseMeta(text, formatted, parsed);
    if (entries) *entries = parsed.size();
    return ok;
}

bool McMetadataRebuilt(int port) {
    sdk::HostLock lock(g_mutex);
    return port >= 0 && port < kPorts && g_cards[port].rebuilt;
}

void McSetInitFails(bool fails) {
    sdk::HostLock lock(g_mutex);
    g_initFails = fails;
}

void McSetCardPresent(int port, bool present) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    Card* c = LoadCard(port);
    if (!c) return;
    if (!present) CloseAllOn(port);
    if (present && !c->present) c->reportNew = true;
    c->present = present;
}

void McChangeCard(int port, bool formatted) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts || !LoadCard(port)) return;
    WipeCard(port);
    g_cards[port].formatted = formatted;
    g_cards[port].present = true;
    g_cards[port].reportNew = true;
    SaveMeta(port);
}

void McSetFormatted(int port, bool formatted) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts || !LoadCard(port)) return;
    if (!formatted) WipeCard(port);
    g_cards[port].formatted = formatted;
    SaveMeta(port);
}

void McSetCapacity(int port, int clusters) {
    sdk::HostLock lock(g_mutex);
    if (port >= 0 && port < kPorts && LoadCard(port)) g_cards[port].capacity = clusters;
}

void McFailWrites(int port, int count) {
    sdk::HostLock lock(g_mutex);
    if (port >= 0 && port < kPorts && LoadCard(port)) g_cards[port].failWrites = count;
}

void McMarkNotClosed(int port, const std::string& path) {
    sdk::HostLock lock(g_mutex);
    if (port < 0 || port >= kPorts) return;
    Card* c = LoadCard(port);
    if (!c) return;
    auto it = c->meta.find(path);
    if (it != c->meta.end()) {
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
    if (port < 0 || port >= kPorts || !LoadCard(port)) return 0;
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
