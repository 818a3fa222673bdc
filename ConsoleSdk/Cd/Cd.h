// The disc library: initialisation and media mode (the disc itself is the IOP's file server),
// and the clock record of the console's real-time clock.
#pragma once

// Clock fields in binary-coded decimal, as the real-time clock keeps them.
struct sceCdCLOCK {
    unsigned char stat;
    unsigned char second;
    unsigned char minute;
    unsigned char hour;
    unsigned char pad;
    unsigned char day;
    unsigned char month;
    unsigned char year;  // years since 2000
};
static_assert(sizeof(sceCdCLOCK) == 8);

constexpr int SCECdINIT = 0;
constexpr int SCECdCD = 1;
constexpr int SCECdDVD = 2;

int sceCdInit(int mode);    // 1 on success
int sceCdMmode(int media);  // 1 on success

namespace sdk::cd {
int MediaMode();  // the last mode set, 0 before any
int InitCount();
}  // namespace sdk::cd
