// Server 0x1201 of the resource-server module: open, close, read and seek of disc files.
//
// The disc is a host folder. "cdrom0:" paths map onto it case-insensitively, "\" and "/" both
// separate, a ";1" suffix is dropped; a path that would leave the folder (also through a symbolic link) is
// treated as missing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ConsoleSdk/Iop/Iop.h"

namespace sdk::iop {

constexpr uint32_t kFileServerId = 0x1201;
constexpr uint32_t kResourceServerId = 0x1202;

enum FileFunction : unsigned int { kFileOpen = 0, kFileClose = 1, kFileRead = 2, kFileSeek = 4 };

// The module's answer codes (the main CPU maps them to its own).
enum IopFileError : int {
    kIopNoSuchFile = -1,
    kIopCannotOpen = -2,  // no write access to the disc, no free handle
    kIopReadError = -3,
    kIopBadHandle = -4,
    kIopSeekError = -5,
    kIopBadFile = -6,     // unreadable as a data file where a version was expected
    kIopBadAddress = -7,  // a main-memory range outside main memory
    kIopWrongVersion = -8,
};

// The resource id of a data file's version: one 32-bit value in resource (0x402, 0).
constexpr uint16_t kVersionResourceType = 0x402;

constexpr int kMaxOpenFiles = 64;

// Maps a console path onto the disc folder; false when the path is refused or names nothing.
bool MapDiscPath(const std::string& disc, const char* consolePath, std::string& hostPath);

// A message with each disc path in it ("cdrom0:/English/Levels/Demo.lvl", up to a quote or a
// blank) followed by the host file it names, for the person who gave the disc folder: the file
// the disc folder holds, or where it would be when it is not there.
std::string HostPathsIn(const std::string& disc, const std::string& message);

class FileServer final : public IopServer {
public:
    FileServer();
    ~FileServer() override;
    void Serve(unsigned int function, const uint8_t* request, size_t size,
               std::vector<uint8_t>& answer) override;

    // Test hook: the next `count` calls of a function answer `code` instead of doing the work.
    void InjectError(unsigned int function, int code, int count = 1);
    int OpenFileCount() const;
    void CloseAll();

    // For the resource server: reads `count` bytes at `offset` of an open file (0 or an
    // IopFileError; the file's position is kept), and the file's size and open serial (a number
    // that changes whenever a handle is reused).
    int ReadAt(int handle, uint32_t offset, void* out, uint32_t count);
    bool FileInfo(int handle, uint32_t& size, uint64_t& serial) const;

private:
    // An open file: its descriptor (-1: the slot is free), its size when opened, and the position
    // sequential reads continue from (positioned reads of the descriptor, no stream buffer: a
    // buffer costs a status call at the first read and copies every byte once more).
    struct OpenFile {
        int fd = -1;
        uint32_t size = 0;
        uint32_t position = 0;
        uint64_t serial = 0;
    };
    int Open(const uint8_t* request, size_t size, uint32_t& fileSize);
    int Read(const uint8_t* request, size_t size);
    int Seek(const uint8_t* request, size_t size);
    void Close(const uint8_t* request, size_t size);
    OpenFile* Find(int handle);
    const OpenFile* Find(int handle) const;

    OpenFile m_files[kMaxOpenFiles];  // handle = index + 1; 0 stays unused
    mutable std::mutex m_mutex;
    int m_injectFunction = -1;
    int m_injectCode = 0;
    int m_injectCount = 0;
    uint64_t m_nextSerial = 1;
};

FileServer& TheFileServer();

// Start of the resource-server module "RSRCIOP.IRX": registers its servers.
void StartResourceServerModule(const char* args, int length);

// The version a data file carries, or a negative IopFileError.
int ReadDataFileVersion(int fd, uint32_t fileSize, uint32_t& version);

}  // namespace sdk::iop
