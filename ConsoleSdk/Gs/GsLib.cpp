#include "ConsoleSdk/Gs/GsLib.h"

#include <cstdarg>
#include <cstdio>

#include "ConsoleSdk/Registers.h"

namespace sdk::gs {
namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

int g_field = 0;

}  // namespace

__attribute__((format(printf, 1, 2))) static void Record(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Calls().push_back(line);
}

const std::vector<std::string>& LibCalls() { return Calls(); }
void ResetLibCalls() { Calls().clear(); }

}  // namespace sdk::gs

using sdk::gs::Record;

int sceGsResetPath() {
    Record("sceGsResetPath");
    return 0;
}

int sceDmaReset(int mode) {
    Record("sceDmaReset %d", mode);
    return 0;
}

int sceGsResetGraph(short mode, short interlace, short omode, short ffmode) {
    Record("sceGsResetGraph %d %d %d %d", mode, interlace, omode, ffmode);
    sdk::hw::Write64(sdk::hw::GS_SMODE2, uint64_t(interlace & 1) | (uint64_t(ffmode & 1) << 1));
    return 0;
}

void sceGsSetDefDBuff(sceGsDBuff* db, short psm, short width, short height, short ztest, short zpsm,
                      short clear) {
    Record("sceGsSetDefDBuff %d %d %d %d %d %d", psm, width, height, ztest, zpsm, clear);
    if (!db) return;
    *db = sceGsDBuff{};
    db->psm = psm;
    db->width = width;
    db->height = height;
    db->ztest = ztest;
    db->zpsm = zpsm;
    db->clear = clear;
}

int sceGsSetDefAlphaEnv(sceGsAlphaEnv* env, short context) {
    Record("sceGsSetDefAlphaEnv %d", context);
    if (env) *env = sceGsAlphaEnv{};
    return 4;
}

int sceGsSyncV(int mode) {
    Record("sceGsSyncV %d", mode);
    sdk::gs::g_field ^= 1;
    return sdk::gs::g_field;
}

int sceGsSyncPath(int mode, unsigned short timeout) {
    Record("sceGsSyncPath %d %u", mode, static_cast<unsigned>(timeout));
    return 0;
}

void sceGsSetHalfOffset(sceGsDBuff* db, short field) {
    Record("sceGsSetHalfOffset %d", field);
    if (db) db->halfOffsetField = field;
}

int sceGsSwapDBuff(sceGsDBuff* db, int id) {
    Record("sceGsSwapDBuff %d", id);
    if (db) db->displayed = id & 1;
    return id ^ 1;
}

int sceDmaSend(int channel, const void* packet, int quadwords) {
    Record("sceDmaSend %d %d", channel, quadwords);
    return packet ? 0 : -1;
}
