// Files on the development host ("host:name"), as the console's file calls reach them over the
// host channel. Here the host is a folder of this machine: the screenshot folder under the XDG data
// directory, or the one the host options choose. Names are plain file names of at most
// kMaxHostFileName characters; separators, "." and ".." and control characters are refused, so a
// name never reaches outside the folder.
#pragma once

#include <string>

constexpr int SCE_RDONLY = 0x0001;
constexpr int SCE_WRONLY = 0x0002;
constexpr int SCE_RDWR = 0x0003;
constexpr int SCE_CREAT = 0x0200;
constexpr int SCE_TRUNC = 0x0400;
constexpr int SCE_EXCL = 0x0800;

// sceOpen and sceClose of a SCE_CREAT | SCE_EXCL file whose name another writer took first.
constexpr int kHostFileExists = -3;

// A handle (>= 0), or a negative code: -1 for a refused name or device, -2 when the host cannot
// open it, kHostFileExists. A file opened with SCE_CREAT | SCE_EXCL is written beside its name and
// appears under it only at a close after every write succeeded, never replacing a file of that
// name: a full disk or a name taken meanwhile leaves nothing behind. The host's reason for a
// failure is printed on standard error.
int sceOpen(const char* name, int flags, ...);
int sceWrite(int fd, const void* data, int count);  // bytes written, or negative
int sceRead(int fd, void* data, int count);         // bytes read, or negative
int sceClose(int fd);                               // 0, or negative (kHostFileExists: not published)

namespace sdk::host {

constexpr size_t kMaxHostFileName = 64;

// The folder "host:" names land in; empty restores the default.
void SetHostFolder(const std::string& folder);
std::string HostFolder();
std::string DefaultHostFolder();  // $XDG_DATA_HOME/talvo/screenshots, or ~/.local/share/...
// True for a name the host accepts.
bool IsValidHostFileName(const char* name);

}  // namespace sdk::host
