// Memory-card library of the console stand-in: two ports, slot 0, each card one host folder.
//
// Every command (all calls below but sceMcInit and sceMcSync) returns 0 when it was accepted and
// negative when another command is still waiting; its result arrives through sceMcSync, which
// callers poll (mode 1) or wait on (mode 0). The card's own metadata (attributes such as
// closed-properly, creation and modification times from the card clock) is kept in a file beside
// the card's files, replaced whole on every change. Capacity 8 MB in 1,024-byte clusters.
//
// A card is in one console at a time: a program holds a lock on the card's folder while it uses
// it; to a second program, and when the folder cannot be used at all, the port holds no card.
// Writes go straight to the host file and report only what reached it; a file opened for
// writing only is written anew. docs/formats.md describes the folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Results ----
constexpr int kMcOk = 0;
constexpr int kMcNewFormattedCard = -1;    // sceMcGetInfo: another card, formatted
constexpr int kMcNewUnformattedCard = -2;  // sceMcGetInfo: another card, not formatted
constexpr int kMcErrUnformatted = -2;      // file commands on an unformatted card
constexpr int kMcErrFull = -3;             // no room on the card
constexpr int kMcErrNotFound = -4;         // no such file or directory
constexpr int kMcErrExists = -4;           // sceMcMkdir: the directory exists
constexpr int kMcErrDenied = -5;           // not allowed (directory not empty, wrong kind, mode)
constexpr int kMcErrBadDescriptor = -6;
constexpr int kMcErrTooManyOpen = -7;
constexpr int kMcErrWriteFailed = -8;  // the card refused the write
constexpr int kMcErrBusy = -9;         // a command is still waiting for sceMcSync
constexpr int kMcErrNoCard = -10;
constexpr int kMcErrBadPath = -11;

constexpr int kMcCardTypeConsole = 2;  // sceMcGetInfo's type of a console memory card

// ---- sceMcOpen modes ----
constexpr int kMcOpenRead = 0x0001;
constexpr int kMcOpenWrite = 0x0002;
constexpr int kMcOpenReadWrite = 0x0003;
constexpr int kMcOpenCreate = 0x0200;

// ---- Attributes of a directory entry ----
constexpr uint16_t kMcAttrReadable = 0x0001;
constexpr uint16_t kMcAttrWritable = 0x0002;
constexpr uint16_t kMcAttrExecutable = 0x0004;
constexpr uint16_t kMcAttrProtected = 0x0008;
constexpr uint16_t kMcAttrFile = 0x0010;
constexpr uint16_t kMcAttrDirectory = 0x0020;
constexpr uint16_t kMcAttrClosed = 0x0080;  // its last writer closed it, no write failing
// Found in the folder when the card's metadata was lost or damaged, or without a record of its
// own: whether its last writer closed it is not known (never set together with kMcAttrClosed).
constexpr uint16_t kMcAttrStateUnknown = 0x0100;
constexpr uint16_t kMcAttrExists = 0x8000;

constexpr int kMcClusterSize = 1024;
constexpr int kMcCapacityClusters = 8192;  // 8 MB
constexpr int kMcMaxName = 32;             // entry names hold at most 31 characters

// ---- Command ids reported by sceMcSync ----
enum EMcCommand {
    eMcCmdNone = 0,
    eMcCmdGetInfo,
    eMcCmdOpen,
    eMcCmdClose,
    eMcCmdSeek,
    eMcCmdRead,
    eMcCmdWrite,
    eMcCmdMkdir,
    eMcCmdGetDir,
    eMcCmdFormat,
    eMcCmdDelete,
};

// A date and time of the card clock.
struct McDateTime {
    uint8_t reserved;
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint8_t day;    // 1 to 31
    uint8_t month;  // 1 to 12
    uint16_t year;  // full year
};
static_assert(sizeof(McDateTime) == 8);

// One record of a directory listing.
struct McDirEntry {
    McDateTime created;
    McDateTime modified;
    uint32_t sizeBytes;
    uint16_t attributes;
    uint16_t reserved0;
    uint32_t reserved1[2];
    char name[kMcMaxName];
};
static_assert(sizeof(McDirEntry) == 64);

int sceMcInit();
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format);
int sceMcOpen(int port, int slot, const char* name, int mode);
int sceMcClose(int fd);
int sceMcRead(int fd, void* buffer, int size);
int sceMcWrite(int fd, const void* buffer, int size);
int sceMcSeek(int fd, int offset, int origin);
int sceMcMkdir(int port, int slot, const char* name);
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, McDirEntry* table);
int sceMcFormat(int port, int slot);
int sceMcDelete(int port, int slot, const char* name);
// mode 0 waits, mode 1 polls: 1 when the waiting command has finished (its id and result are
// stored), 0 while it runs, -1 when no command waits.
int sceMcSync(int mode, int* cmd, int* result);

namespace sdk {

// The host folder that holds one sub-folder per card (default: $XDG_DATA_HOME/talvo/memcard when
// that is absolute, else ~/.local/share/talvo/memcard). Setting it forgets every card's state and
// lets go of the cards, as when the program ends.
void SetMemCardRoot(const std::string& folder);
std::string GetMemCardRoot();
std::string DefaultMemCardRoot();
// The host folder that holds the card of a port, for messages that name where a player's saves are.
std::string McCardFolder(int port);
// Why the last command that failed did so, in words, naming the host file or folder when the host
// refused it ("cannot write /home/x/card0/.talvo-card: No space left on device"); empty before any.
std::string McLastFailure();
uint64_t McFailures();  // the number of commands that failed so far
// Why the first command to fail after `count` failures failed (the first of a run of failures is
// the cause, the later ones follow from it); empty when none has failed since.
std::string McFailureAfter(uint64_t count);

// Checks a card metadata text as the card reads it at start: false when it is damaged (the card
// then rebuilds it from the files present). `entries` receives the number of records read.
bool McCheckMetadata(const std::string& text, size_t* entries);

// The card clock (default: the host's UTC time). Null restores the default.
using McClock = McDateTime (*)();
void SetMemCardClock(McClock clock);

// Test hooks.
void McSetInitFails(bool fails);
void McSetCardPresent(int port, bool present);            // card absent / inserted again
void McChangeCard(int port, bool formatted);              // another card in the port (emptied)
void McSetFormatted(int port, bool formatted);            // unformatted card (its files are gone)
void McSetCapacity(int port, int clusters);               // full card: fewer clusters
void McFailWrites(int port, int count);                   // the next `count` writes fail
void McMarkNotClosed(int port, const std::string& path);  // a file left not closed properly
bool McMetadataRebuilt(int port);                         // the metadata was found damaged
void McSetSyncDelay(int polls);                           // polls before a command reports done
void McFailCommand(int n);  // the n-th command from now (0 the next) fails at once, changing nothing

// Faults of the host folder under the card: a read-only folder (every change refused, as
// "Permission denied"), a disk with only `spaceBytes` more bytes (-1: no limit), or the program
// killed before the `killAt`-th change it makes to the folder (counted from this call, -1: never):
// that change and every later one never reach the disk, as when the process ended there. Setting
// the memory-card folder again (a restart) clears them.
struct McHostFaults {
    bool readOnly = false;
    long long spaceBytes = -1;
    long killAt = -1;
};
void McSetHostFaults(const McHostFaults& faults);
long McHostChanges();  // changes made to the host folder since the faults were set
int McFreeClusters(int port);

// Every command as the card saw it, for tests: command id, descriptor or port, byte count asked.
struct McCall {
    EMcCommand command;
    int handle;
    int size;
};
std::vector<McCall> McTakeCalls();
uint64_t McSyncPolls();

}  // namespace sdk
