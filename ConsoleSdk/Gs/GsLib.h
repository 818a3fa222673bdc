// The graphics library calls of the start-up reset and the exception screens. For now they only
// record what they were asked; the rasterizer takes them over later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Double buffer of the default drawing environment.
struct sceGsDBuff {
    short psm = 0;
    short width = 0;
    short height = 0;
    short ztest = 0;
    short zpsm = 0;
    short clear = 0;
    short halfOffsetField = 0;
    int displayed = 0;  // which of the two buffers is shown
};

// The default alpha environment as a packet of register writes.
struct sceGsAlphaEnv {
    uint64_t words[8] = {};
};

int sceGsResetPath();
int sceDmaReset(int mode);
int sceGsResetGraph(short mode, short interlace, short omode, short ffmode);
void sceGsSetDefDBuff(sceGsDBuff* db, short psm, short width, short height, short ztest, short zpsm,
                      short clear);
int sceGsSetDefAlphaEnv(sceGsAlphaEnv* env, short context);  // quadwords written
int sceGsSyncV(int mode);                                    // the field now shown (0 or 1)
int sceGsSyncPath(int mode, unsigned short timeout);
void sceGsSetHalfOffset(sceGsDBuff* db, short field);
int sceGsSwapDBuff(sceGsDBuff* db, int id);
int sceDmaSend(int channel, const void* packet, int quadwords);

namespace sdk::gs {

// Every call above, by name with its arguments ("sceGsResetGraph 0 1 2 1").
const std::vector<std::string>& LibCalls();
void ResetLibCalls();

constexpr int kDmaChannelVif1 = 1;

}  // namespace sdk::gs
