#include "ConsoleSdk/Gs/Gif.h"

#include "ConsoleSdk/Gs/GsInternal.h"
#include "ConsoleSdk/Registers.h"

namespace sdk::gif {
void Path1Kick(const uint8_t*, uint32_t, uint32_t) {}
uint32_t Path2Write(const uint8_t*, uint32_t quadwords, bool) { return quadwords; }
void SetMaskPath3(bool) {}
uint64_t TagsDecoded(int) { return 0; }
void Reset() {}
}  // namespace sdk::gif

namespace sdk::gs::detail {
bool OwnsGif(uint32_t a) { return a >= hw::GIF_CTRL && a < hw::GIF_CTRL + 0x100; }
uint32_t ReadGif(uint32_t) { return 0; }
void WriteGif(uint32_t, uint32_t) {}
}  // namespace sdk::gs::detail
