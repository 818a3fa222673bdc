#include "ConsoleSdk/Iop/IopFileServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/Iop/IopSoundServer.h"
#include "ConsoleSdk/KernelHost.h"
#include "ConsoleSdk/MemoryMap.h"

namespace sdk::iop {
namespace {

namespace fs = std::filesystem;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The names in one disc folder, kept while the folder's modification time stays the same: a
// database load asks for each data-file kind it may have, and each missing one would otherwise
// read the whole folder. A folder changed within the last moments is not kept, since a second
// change within one tick of the file system's clock would leave its time as it was.
struct FolderListing {
    struct timespec modified {};
    std::vector<std::string> names;
};

std::mutex s_listingLock;
std::map<std::string, FolderListing> s_listings;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool FindIgnoringCase(const std::vector<std::string>& names, const std::string& name, std::string& found) {
    for (const std::string& n : names)
        if (SameIgnoringCase(n, name)) {
            found = n;
            return true;
        }
    return false;
}

// The entry of `dir` named `name`, exactly or else ignoring case.
bool FindEntry(const fs::path& dir, const std::string& name, fs::path& found) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(exact, ec)) {
        found = exact;
        return true;
    }
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0) return false;
    const std::string key = dir.string();
    std::string match;
    {
        std::lock_guard<std::mutex> lock(s_listingLock);
        auto it = s_listings.find(key);
        if (it != s_listings.end() && SameTime(it->second.modified, folder.st_mtim)) {
            if (!FindIgnoringCase(it->second.names, name, match)) return false;
            found = dir / match;
            return true;
        }
    }
    FolderListing listing;
    listing.modified = folder.st_mtim;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        listing.names.push_back(it->path().filename().string());
    const bool hit = FindIgnoringCase(listing.names, name, match);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (!ec && now.tv_sec > folder.st_mtim.tv_sec + 1) {
        std::lock_guard<std::mutex> lock(s_listingLock);
        s_listings[key] = std::move(listing);
    }
    if (!hit) return false;
    found = dir / match;
    return true;
}

// Mapped paths, kept with the identity and modification time of every folder on the way and the
// identity of the file: an entry added, removed or renamed in one of those folders changes that
// folder's time, so a kept mapping is used only while they all read as they did when it was kept.
// A name found missing is kept the same way, with the folders up to the one that lacked it: a
// database load asks for every data-file kind it may have, most of them absent.
// A mapping through a symbolic link is not kept (the link's target can change without touching
// these folders), nor one whose folders changed in the last moments (see FolderListing).
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
};

struct KeptMapping {
    std::string host;  // empty: the name is missing
    std::vector<std::pair<std::string, Stamp>> folders;
    Stamp file;
};

constexpr size_t kMaxKeptMappings = 4096;
std::mutex s_mappingLock;
std::unordered_map<std::string, KeptMapping> s_mappings;

Stamp StampOf(const struct stat& st) {
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.modified = st.st_mtim;
    return s;
}

bool SameStamp(const Stamp& a, const Stamp& b, bool withTime) {
    return a.device == b.device && a.inode == b.inode && (!withTime || SameTime(a.modified, b.modified));
}

bool StillValid(const KeptMapping& kept) {
    struct stat st {};
    for (const auto& [folder, stamp] : kept.folders)
        if (::stat(folder.c_str(), &st) != 0 || !SameStamp(StampOf(st), stamp, true)) return false;
    if (kept.host.empty()) return true;
    // The file's contents may change freely; it must still be the same regular file.
    return ::lstat(kept.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           SameStamp(StampOf(st), kept.file, false);
}

// 1 with the host path, 0 for a name kept as missing, -1 when nothing valid is kept.
int FindKept(const std::string& key, std::string& hostPath) {
    KeptMapping kept;
    {
        std::lock_guard<std::mutex> lock(s_mappingLock);
        auto it = s_mappings.find(key);
        if (it == s_mappings.end()) return -1;
        kept = it->second;
    }
    if (StillValid(kept)) {
        if (kept.host.empty()) return 0;
        hostPath = kept.host;
        return 1;
    }
    std::lock_guard<std::mutex> lock(s_mappingLock);
    s_mappings.erase(key);
    return -1;
}

// Keeps a mapping found through `folders` (the disc folder first), or with an empty `host` a name
// the last of them lacks, when none of them is a link and none changed in the last moments.
void Keep(const std::string& key, const std::vector<std::string>& folders, const std::string& host) {
    KeptMapping kept;
    kept.host = host;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    for (size_t i = 0; i < folders.size(); ++i) {
        // The disc folder itself may be a link: its stamp is that of the folder it leads to.
        if (i > 0 && (::lstat(folders[i].c_str(), &st) != 0 || S_ISLNK(st.st_mode))) return;
        if (::stat(folders[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (now.tv_sec <= st.st_mtim.tv_sec + 1) return;
        kept.folders.emplace_back(folders[i], StampOf(st));
    }
    if (!host.empty()) {
        if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        kept.file = StampOf(st);
    }
    std::lock_guard<std::mutex> lock(s_mappingLock);
    if (s_mappings.size() >= kMaxKeptMappings) s_mappings.clear();
    s_mappings[key] = std::move(kept);
}

// Reads up to `count` bytes at `offset`, stopping early only at the end of the file or once the
// bytes up to `end` (the size the file had when opened) are read: a further read would only
// confirm the end. The bytes read, or -1 on an error.
ssize_t ReadUpTo(int fd, uint64_t offset, void* out, size_t count, uint64_t end) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
        if (offset + done >= end) break;
    }
    return static_cast<ssize_t>(done);
}

// Reads `count` bytes at `offset`; false on a short read.
bool ReadAt(int fd, uint32_t offset, void* out, size_t count) {
    return ReadUpTo(fd, offset, out, count, uint64_t(offset) + count) == static_cast<ssize_t>(count);
}

}  // namespace

std::string HostPathsIn(const std::string& disc, const std::string& message) {
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = from;
        while (at < message.size() &&
               !(message.size() - at >= 7 && SameIgnoringCase(message.substr(at, 7), "cdrom0:")))
            ++at;
        if (at >= message.size()) break;
        size_t end = at;
        while (end < message.size() && message[end] != '"' && message[end] != '\'' && message[end] != ' ' &&
               message[end] != '\n' && message[end] != '\t')
            ++end;
        const std::string console = message.substr(at, end - at);
        std::string host;
        if (!MapDiscPath(disc, console.c_str(), host)) {
            // Not there: where it would be, its separators the host's, its version suffix gone.
            host = console.substr(7);
            if (host.size() >= 2 && host.compare(host.size() - 2, 2, ";1") == 0) host.resize(host.size() - 2);
            for (char& c : host)
                if (c == '\\') c = '/';
            while (!host.empty() && host[0] == '/') host.erase(0, 1);
            host = (std::filesystem::path(disc) / host).string();
        }
        out += message.substr(from, end - from);
        // Inside quotes the host path follows the closing quote.
        size_t after = end;
        if (after < message.size() && (message[after] == '"' || message[after] == '\'')) ++after;
        out += message.substr(end, after - end) + " (" + host + ")";
        from = after;
    }
    return out + message.substr(from);
}

bool MapDiscPath(const std::string& disc, const char* consolePath, std::string& hostPath) {
    if (!consolePath) return false;
    std::string path = consolePath;
    static const char kDevice[] = "cdrom0:";
    bool device = path.size() >= 7 && SameIgnoringCase(path.substr(0, 7), kDevice);
    if (device) {
        path.erase(0, 7);
    } else {
        // Another device, or an absolute host path, is not on the disc.
        if (path.find(':') != std::string::npos) return false;
        if (!path.empty() && path[0] == '/') return false;
    }
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, ";1") == 0) path.resize(path.size() - 2);

    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts.empty()) return false;  // would leave the disc
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush()) return false;
        } else {
            part.push_back(c);
        }
    }
    if (!flush() || parts.empty()) return false;

    std::string key = disc;
    key.push_back('\0');
    for (const std::string& p : parts) {
        key.push_back('/');
        key += p;
    }
    const int kept = FindKept(key, hostPath);
    if (kept >= 0) return kept == 1;

    fs::path at = disc.empty() ? fs::path(".") : fs::path(disc);
    std::vector<std::string> folders;
    for (const std::string& p : parts) {
        folders.push_back(at.string());
        fs::path next;
        if (!FindEntry(at, p, next)) {
            Keep(key, folders, std::string());
            return false;
        }
        at = next;
    }
    std::error_code ec;
    if (!fs::is_regular_file(at, ec)) return false;
    // A symbolic link inside the disc must not lead to a host file outside it.
    const fs::path root = fs::canonical(disc.empty() ? fs::path(".") : fs::path(disc), ec);
    if (ec) return false;
    const fs::path real = fs::canonical(at, ec);
    if (ec) return false;
    const fs::path inside = real.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return false;
    hostPath = at.string();
    Keep(key, folders, hostPath);
    return true;
}

int ReadDataFileVersion(int f, uint32_t fileSize, uint32_t& version) {
    uint8_t header[12];
    if (fileSize < sizeof header || !ReadAt(f, 0, header, sizeof header)) return kIopBadFile;
    if (std::memcmp(header, "VRSC", 4) != 0) return kIopBadFile;
    uint32_t dirOffset = le::Get32(header + 6);
    uint32_t count = uint32_t(header[10]) | uint32_t(header[11]) << 8;
    constexpr uint32_t kEntrySize = 14;
    if (dirOffset > fileSize || uint64_t(count) * kEntrySize > fileSize - dirOffset) return kIopBadFile;
    // The directory in one read: a read per entry costs a system call each.
    std::vector<uint8_t> directory(size_t(count) * kEntrySize);
    if (count > 0 && !ReadAt(f, dirOffset, directory.data(), directory.size())) return kIopBadFile;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = directory.data() + size_t(i) * kEntrySize;
        uint16_t type = uint16_t(e[0] | e[1] << 8);
        uint16_t id = uint16_t(e[2] | e[3] << 8);
        if (type != kVersionResourceType || id != 0) continue;
        uint32_t offset = le::Get32(e + 6);
        uint32_t size = le::Get32(e + 10);
        uint8_t v[4];
        if (size < 4 || offset > fileSize || fileSize - offset < 4 || !ReadAt(f, offset, v, 4))
            return kIopBadFile;
        version = le::Get32(v);
        return 0;
    }
    return kIopWrongVersion;  // carries no version at all
}

FileServer::FileServer() = default;

FileServer::~FileServer() { CloseAll(); }

FileServer& TheFileServer() {
    // The IOP may serve during static destruction; host memory like all the chip's records.
    static FileServer* server = [] {
        sdk::HostMemoryScope host;
        return new FileServer;
    }();
    return *server;
}

void FileServer::InjectError(unsigned int function, int code, int count) {
    sdk::HostLock lock(m_mutex);
    m_injectFunction = static_cast<int>(function);
    m_injectCode = code;
    m_injectCount = count;
}

int FileServer::OpenFileCount() const {
    sdk::HostLock lock(m_mutex);
    int n = 0;
    for (const OpenFile& f : m_files) n += f.fd >= 0;
    return n;
}

void FileServer::CloseAll() {
    sdk::HostLock lock(m_mutex);
    for (OpenFile& f : m_files) {
        if (f.fd >= 0) ::close(f.fd);
        f = OpenFile{};
    }
}

FileServer::OpenFile* FileServer::Find(int handle) {
    if (handle < 1 || handle > kMaxOpenFiles) return nullptr;
    OpenFile* f = &m_files[handle - 1];
    return f->fd >= 0 ? f : nullptr;
}

void FileServer::Serve(unsigned int function, const uint8_t* request, size_t size,
                       std::vector<uint8_t>& answer) {
    sdk::HostLock lock(m_mutex);
    if (m_injectCount > 0 && m_injectFunction == static_cast<int>(function)) {
        --m_injectCount;
        if (function != kFileClose) le::Append32(answer, static_cast<uint32_t>(m_injectCode));
        if (function == kFileOpen) le::Append32(answer, 0);
        return;
    }
    switch (function) {
        case kFileOpen: {
            uint32_t fileSize = 0;
            int handle = Open(request, size, fileSize);
            le::Append32(answer, static_cast<uint32_t>(handle));
            le::Append32(answer, fileSize);
            break;
        }
        case kFileClose:
            Close(request, size);
            break;
        case kFileRead:
            le::Append32(answer, static_cast<uint32_t>(Read(request, size)));
            break;
        case kFileSeek:
            le::Append32(answer, static_cast<uint32_t>(Seek(request, size)));
            break;
        default:
            le::Append32(answer, static_cast<uint32_t>(kIopBadHandle));
            break;
    }
}

int FileServer::Open(const uint8_t* request, size_t size, uint32_t& fileSize) {
    fileSize = 0;
    if (size < 9) return kIopNoSuchFile;
    uint32_t write = le::Get32(request);
    uint32_t expected = le::Get32(request + 4);
    // The name ends at its zero or at the end of the message, whichever comes first.
    const char* name = reinterpret_cast<const char*>(request + 8);
    std::string consoleName(name, strnlen(name, size - 8));
    if (write) return kIopCannotOpen;  // the disc is read-only

    std::string hostPath;
    if (!MapDiscPath(DiscFolder(), consoleName.c_str(), hostPath)) return kIopNoSuchFile;
    int slot = -1;
    for (int i = 0; i < kMaxOpenFiles && slot < 0; ++i)
        if (m_files[i].fd < 0) slot = i;
    if (slot < 0) return kIopCannotOpen;

    int f;
    do f = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (f < 0 && errno == EINTR);
    if (f < 0) return kIopNoSuchFile;
    // The size from the open file itself.
    struct stat st {};
    if (::fstat(f, &st) != 0 || st.st_size < 0 || st.st_size > 0x7FFFFFFF) {
        ::close(f);
        return kIopReadError;
    }
    uint32_t length = static_cast<uint32_t>(st.st_size);
    if (expected != 0) {
        uint32_t version = 0;
        int result = ReadDataFileVersion(f, length, version);
        if (result == 0 && version != expected) result = kIopWrongVersion;
        if (result != 0) {
            ::close(f);
            return result;
        }
    }
    m_files[slot].fd = f;
    m_files[slot].size = length;
    m_files[slot].position = 0;
    m_files[slot].serial = m_nextSerial++;
    fileSize = length;
    return slot + 1;
}

const FileServer::OpenFile* FileServer::Find(int handle) const {
    if (handle < 1 || handle > kMaxOpenFiles) return nullptr;
    const OpenFile* f = &m_files[handle - 1];
    return f->fd >= 0 ? f : nullptr;
}

int FileServer::ReadAt(int handle, uint32_t offset, void* out, uint32_t count) {
    sdk::HostLock lock(m_mutex);
    OpenFile* f = Find(handle);
    if (!f) return kIopBadHandle;
    if (offset > f->size || count > f->size - offset) return kIopReadError;
    // One positioned read: the stream's own position (sequential reads) stays where it was.
    auto* bytes = static_cast<uint8_t*>(out);
    const int fd = f->fd;
    while (count > 0) {
        ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return kIopReadError;
        bytes += got;
        offset += static_cast<uint32_t>(got);
        count -= static_cast<uint32_t>(got);
    }
    return 0;
}

bool FileServer::FileInfo(int handle, uint32_t& size, uint64_t& serial) const {
    sdk::HostLock lock(m_mutex);
    const OpenFile* f = Find(handle);
    if (!f) return false;
    size = f->size;
    serial = f->serial;
    return true;
}

void FileServer::Close(const uint8_t* request, size_t size) {
    if (size < 4) return;
    OpenFile* f = Find(static_cast<int>(le::Get32(request)));
    if (!f) return;
    ::close(f->fd);
    *f = OpenFile{};
}

int FileServer::Read(const uint8_t* request, size_t size) {
    if (size < 12) return kIopBadHandle;
    OpenFile* f = Find(static_cast<int>(le::Get32(request)));
    if (!f) return kIopBadHandle;
    uint32_t address = le::Get32(request + 4);
    uint32_t count = le::Get32(request + 8);
    if (count > 0x7FFFFFFF) return kIopBadAddress;
    if (count == 0) return 0;
    // The whole range must lie in one mapping of main memory (or the scratchpad).
    uint8_t* first = static_cast<uint8_t*>(sdk::ConsoleRangeToPointer(address, count));
    if (!first) return kIopBadAddress;
    const ssize_t got = ReadUpTo(f->fd, f->position, first, count, f->size);
    if (got < 0) return kIopReadError;
    f->position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

int FileServer::Seek(const uint8_t* request, size_t size) {
    if (size < 8) return kIopBadHandle;
    OpenFile* f = Find(static_cast<int>(le::Get32(request)));
    if (!f) return kIopBadHandle;
    int32_t position = static_cast<int32_t>(le::Get32(request + 4));
    if (position < 0) return kIopSeekError;
    f->position = static_cast<uint32_t>(position);
    return position;
}

void StartResourceServerModule(const char* args, int length) {
    RegisterServer(kFileServerId, &TheFileServer());
    RegisterServer(kResourceServerId, &TheResourceServer());
    StartSoundModule();
}

}  // namespace sdk::iop
