#include "Engine/Sound/Movie.h"

#include <vector>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ConsoleSdk/Dma/Dma.h"
#include "ConsoleSdk/Ipu/Ipu.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/MemoryMap.h"
#include "ConsoleSdk/Registers.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Include/InterruptsOff.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

const uint32_t Movie::s_mpFrameRate[4] = {30, 25, 20, 10};
const uint32_t Movie::s_mpRateTimes[4] = {1, 40, 50, 100};

DataUnitHeap<MoviePS2, kMovieRecordsPerChunk>& g_MovieHeap() {
    static DataUnitHeap<MoviePS2, kMovieRecordsPerChunk> heap;
    return heap;
}

namespace {

using namespace sdk::hw;

constexpr uint32_t kToIpuChcr = 0x1000B400, kToIpuMadr = 0x1000B410, kToIpuQwc = 0x1000B420;
constexpr uint32_t kFromIpuChcr = 0x1000B000, kFromIpuMadr = 0x1000B010, kFromIpuQwc = 0x1000B020;
constexpr uint32_t kStart = 0x100;

// The platform clock, or a test's (Engine/Core/EngineClock.h).
uint32_t Now() { return ReadMillisecondClock(); }

Output* Out() { return g_Debug.GetOutput(); }

uint32_t ConsoleAddress(const void* p) { return sdk::PointerToConsoleAddress(p) & 0x0FFFFFFFu; }

void IpuCommand(uint32_t command) {
    Write32(IPU_CMD, command);
    sceIpuSync(0, 0);
}

RECT DisplayRect() {
    RECT r{0, 0, g_pDisplay ? g_pDisplay->GetWidth() : 0, g_pDisplay ? g_pDisplay->GetHeight() : 0};
    return r;
}

}  // namespace

void Movie::SetFade(float time, const PackedColor& colour) {
    m_fFadeTime = time;
    m_fFadeRemaining = time;
    m_FadeColor = colour;
}

bool Movie::SetCallback(Callback callback, void* data) {
    if (IsInvalid()) return false;
    m_pCallback = callback;
    m_pCallbackData = data;
    return true;
}

MoviePS2::MoviePS2(DataUnitID id, bool initialise) : Movie(id, initialise) {}

namespace {
struct RetiredRows {
    uint8_t** rows;
    uint32_t count;
};
std::vector<RetiredRows>& Retired() {
    static std::vector<RetiredRows> retired;
    return retired;
}
}  // namespace

void MoviePS2::FreeRetiredPictureRows() {
    for (const RetiredRows& r : Retired()) {
        for (uint32_t i = 0; i < r.count; ++i) ::operator delete(r.rows[i], std::align_val_t(64));
        delete[] r.rows;
    }
    Retired().clear();
}

MoviePS2::~MoviePS2() {
    HoldScreen(false);
    for (RingRecord& r : m_aRing) DataResource::FreeAllocation(r.data);
    if (m_ppPictureRows) {
        const uint32_t rows = m_pHeader ? m_pHeader->height / 16 : 0;
        Retired().push_back({m_ppPictureRows, rows});
    }
    std::free(m_pHeader);
}

unsigned int MoviePS2::GetMemoryUsage() const {
    unsigned int bytes = sizeof(MoviePS2);
    if (m_pHeader) {
        bytes += static_cast<unsigned int>(sizeof(Header) + 4 * m_pHeader->pictureCount);
        bytes += m_dwRowBytes * (m_pHeader->height / 16);
    }
    for (const RingRecord& r : m_aRing) bytes += r.size;
    return bytes;
}

int MoviePS2::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kHeaderResourceType;
    request.SetPriority(15);
    request.m_pHandler = static_cast<RsrcHandler>(&MoviePS2::Load_Header);
    // The header alone; Load_Header counts each stream request it makes.
    SetPending(1);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool MoviePS2::Load_Header(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    uint32_t a = 0, rate = 0, b = 0, width = 0, height = 0, count = 0;
    int e = ReadUnitHeader(r);
    if (e == 0) e = r.Read(&a);
    if (e == 0) e = r.Read(&rate);
    if (e == 0) e = r.Read(&b);
    if (e == 0) e = r.Read(&width);
    if (e == 0) e = r.Read(&height);
    if (e == 0) e = r.Read(&count);
    // The offsets drive every request and the sizes the row buffers: a header whose offsets do not
    // fit its resource or do not rise, or whose picture is empty, too large or not in whole
    // macroblocks, or whose rate is 0, is refused before anything is made for it.
    const bool shape = e == 0 && width && height && width % 16 == 0 && height % 16 == 0 &&
                       width <= kMaxSide && height <= kMaxSide && rate > 0 &&
                       r.CanHold(int64_t(count) + 1, 4);
    if (!shape) {
        Out()->Error("Movie %#x: its header is damaged; the movie is not played",
                     static_cast<unsigned>(GetID()));
        Invalidate();
        return false;
    }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + 4 * size_t(count)));
    h->a = a;
    h->b = b;
    h->frameRate = rate;
    h->width = width;
    h->height = height;
    h->pictureCount = count;
    bool rising = true;
    for (uint32_t i = 0; i <= count && e == 0; ++i) {
        e = r.Read(&h->offsets[i]);
        if (e == 0 && i && h->offsets[i] <= h->offsets[i - 1]) rising = false;
    }
    if (e != 0 || !rising) {
        std::free(h);
        Out()->Error("Movie %#x: its picture offsets are damaged; the movie is not played",
                     static_cast<unsigned>(GetID()));
        Invalidate();
        return false;
    }
    m_pHeader = h;
    m_dwRowBytes = (width / 16) * kMacroblockBytes;
    const uint32_t rows = height / 16;
    m_ppPictureRows = new uint8_t*[rows];
    for (uint32_t i = 0; i < rows; ++i) {
        m_ppPictureRows[i] = static_cast<uint8_t*>(::operator new(m_dwRowBytes, std::align_val_t(64)));
        std::memset(m_ppPictureRows[i], 0, m_dwRowBytes);
    }
    m_dwPicturesRemaining = count;
    m_dwNextPicture = 0;
    m_iHeaderLoaded = 1;
    // Each request made holds the unit pending until it arrives; a short movie makes fewer than six.
    {
        InterruptsOff off;
        AddPendingCount(kRingSize);
    }
    for (int i = 0; i < kRingSize; ++i)
        if (!AdvanceStreamBuffer()) ResourceLoadCompleted();
    ResourceLoadCompleted();
    return true;
}

bool MoviePS2::AdvanceStreamBuffer() {
    m_iStreamRing = (m_iStreamRing + 1) % kRingSize;
    RingRecord& rec = m_aRing[m_iStreamRing];
    DataResource::FreeAllocation(rec.data);
    rec.data = nullptr;
    const Header& h = *m_pHeader;
    if (m_dwNextPicture >= h.pictureCount) {
        rec.size = 0;
        rec.pictures = 0;
        rec.ready = 1;
        return false;
    }
    RsrcRequest request;
    request.SetPriority(10);
    request.m_dwFlags |= 0x80;
    request.m_dwResourceType = kStreamResourceType;
    request.m_dwMaxLatency = 1000;
    request.m_dwDestination = sdk::PointerToConsoleAddress(&rec);
    request.m_pHandler = static_cast<RsrcHandler>(&MoviePS2::Load_Stream);
    const uint32_t from = h.offsets[m_dwNextPicture] + m_dwSkip;
    request.m_dwSourceOffset = from;
    // Whole pictures that start within 128 KB of the first; a larger picture goes alone.
    const uint32_t k0 = m_dwNextPicture;
    uint32_t pictures = 0;
    do {
        ++m_dwNextPicture;
        ++pictures;
    } while (m_dwNextPicture < h.pictureCount &&
             h.offsets[m_dwNextPicture + 1] < h.offsets[k0] + kGroupBytes);
    const uint32_t end = h.offsets[m_dwNextPicture];
    const uint32_t size = end > from ? ((end - from) + 15u) & ~15u : 16u;
    m_dwSkip = from + size - end;
    rec.pictures = pictures;
    rec.size = size;
    rec.ready = 0;
    request.m_dwByteCount = size;
    if (!prsrcloader || prsrcloader->LoadResources(this, &request, 1) != 0) {
        rec.ready = 1;  // no data: the movie ends when it reaches this record
        return false;
    }
    return true;
}

bool MoviePS2::Load_Stream(DataResource& r) {
    auto* rec = static_cast<RingRecord*>(r.GetDestinationAddress());
    if (rec) {
        uint8_t* data = nullptr;
        const uint32_t length = r.IsValid() ? r.Size() : 0;
        if (length) {
            data = r.IsAllocated() ? r.GetAllocationAddress() : nullptr;
            if (!data) {
                // A small delivery lies in the loader's message: it is copied out.
                data = static_cast<uint8_t*>(::operator new((length + 63u) & ~63u, std::align_val_t(64)));
                std::memcpy(data, r.Lock(), length);
                r.Unlock();
            }
            // A short delivery is fed to the decoder as far as it goes, padded with zeros.
            const uint32_t fed = (length + 15u) & ~15u;
            if (fed < rec->size) rec->size = fed;
            std::memset(data + length, 0, rec->size > length ? rec->size - length : 0);
        }
        rec->data = data;
        if (!data) rec->size = 0;
        rec->ready = 1;
    }
    if (IsPending()) ResourceLoadCompleted();
    return true;
}

bool MoviePS2::Start(EMovieRate rate, DataUnitID soundtrack) {
    if (IsInvalid()) return false;
    m_iPictureRing = 0;
    if (IsValid()) {
        m_SoundtrackID = 0;
        m_iSoundtrackHandle =
            soundtrack && g_pSounddb ? g_pSounddb->Play(soundtrack, VECTOR3D(0, 0, 0), 2, 0.0f) : 0;
    } else {
        m_SoundtrackID = soundtrack;
        m_iSoundtrackHandle = 0;
    }
    m_eRate = static_cast<EMovieRate>(rate & 3);
    m_dwFlags |= kStarted;
    return true;
}

void MoviePS2::Stop() {
    if (m_dwPicturesRemaining == 0) return;
    if (m_pHeader && m_dwPicturesRemaining == m_pHeader->pictureCount) {
        m_dwFlags |= kStopBeforeFirst;
        return;
    }
    if (m_iPictureRing >= 0) m_dwPicturesRemaining = m_aRing[m_iPictureRing].pictures;
}

void MoviePS2::WaitForHeader() const {
    while (!m_iHeaderLoaded && !IsInvalid()) sdk::KernelYield();
}

bool MoviePS2::GetTextures(MovieTextures* textures) {
    if (IsInvalid()) return false;
    WaitForHeader();
    if (IsInvalid()) return false;
    CreateTextures(textures);
    return true;
}

void MoviePS2::CreateTextures(MovieTextures* t) {
    WaitForHeader();
    const uint32_t columns = m_pHeader->width / 16, rows = m_pHeader->height / 16;
    t->m_dwColumns = columns;
    t->m_dwRows = rows;
    t->m_ppTextures = new Texture*[columns * rows];
    for (uint32_t c = 0; c < columns; ++c)
        for (uint32_t r = 0; r < rows; ++r) {
            Texture* tex = g_pTexturedb->CreateUniqueTexture(16, 16, 32, 4, nullptr);
            if (tex) {
                tex->SetSurface(m_ppPictureRows[r] + c * kMacroblockBytes);
                tex->DataUnit::Validate();
                tex->CheckHardwareValid();
            }
            t->m_ppTextures[c * rows + r] = tex;
        }
    m_pTextures = t;
}

void MoviePS2::ReleaseTextures(MovieTextures* t) {
    if (!t || !t->m_ppTextures) return;
    for (uint32_t i = t->m_dwColumns * t->m_dwRows; i-- > 0;)
        if (t->m_ppTextures[i]) t->m_ppTextures[i]->Release(0);  // its surface is foreign: kept
    delete[] t->m_ppTextures;
    t->m_ppTextures = nullptr;
    m_pTextures = nullptr;
    m_pCallback = nullptr;
    m_pCallbackData = nullptr;
}

bool MoviePS2::AdvanceDMABuffer() {
    m_iDMARing = (m_iDMARing + 1) % kRingSize;
    RingRecord& rec = m_aRing[m_iDMARing];
    if (!rec.ready) {
        Out()->Error("ERROR ERROR ERROR ERROR ERROR\nStreaming of movie was too slow ! Reduce bitrate !\n");
        while (!*static_cast<volatile uint32_t*>(&rec.ready)) sdk::KernelYield();
    }
    if (!rec.data || rec.size == 0) return false;
    Write32(kToIpuChcr, 0);
    Write32(kToIpuMadr, ConsoleAddress(rec.data));
    Write32(kToIpuQwc, rec.size / 16);
    Write32(kToIpuChcr, kStart);
    return true;
}

void MoviePS2::AdvancePictureBuffer() { m_iPictureRing = (m_iPictureRing + 1) % kRingSize; }

bool MoviePS2::DecodePicture() {
    const Header& h = *m_pHeader;
    if (m_dwPicturesRemaining != h.pictureCount) IpuCommand(0x40000020);
    IpuCommand(0x40000000);
    const uint32_t flags = Read32(IPU_CMD) >> 24;
    IpuCommand(0x40000008);
    Write32(IPU_CTRL, (flags & 0xFB) << 16);
    IpuCommand((flags & 0x04) ? 0x11010000 : 0x10010000);
    const uint32_t rows = h.height / 16;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t done = 0; done < m_dwRowBytes;) {
            const uint32_t piece = m_dwRowBytes - done < kReadPiece ? m_dwRowBytes - done : kReadPiece;
            Write32(kFromIpuMadr, ConsoleAddress(m_ppPictureRows[r] + done));
            Write32(kFromIpuQwc, piece / 16);
            Write32(kFromIpuChcr, kStart);
            while (Read32(kFromIpuChcr) & kStart) {
                // The unit has ended its picture and the channel still waits: fewer macroblocks
                // than the header says.
                if (!(Read32(IPU_CTRL) & sdk::ipu::kCtrlBusy)) {
                    Write32(kFromIpuChcr, 0);
                    return false;
                }
                sdk::KernelYield();
            }
            done += piece;
        }
    sceIpuSync(0, 0);
    // More macroblocks than the header says, or a code the unit could not read.
    return !(Read32(IPU_CTRL) & (sdk::ipu::kCtrlBusy | sdk::ipu::kCtrlEcd));
}

void MoviePS2::DMARender(sceIpuRGB32** rows, unsigned int width, unsigned int height) {
    if (!g_pDisplay) return;
    PackedColor black;
    black.Set(0, 0, 0, 255);
    g_pDisplay->ClearBuffer(DisplayRect(), true, &black);
    const unsigned int dw = static_cast<unsigned int>(g_pDisplay->GetWidth());
    const unsigned int dh = static_cast<unsigned int>(g_pDisplay->GetHeight());
    if (dw >= width && dh >= height && g_pRender)
        static_cast<RendererPS2*>(g_pRender)->BlitMovie(reinterpret_cast<uint32_t* const*>(rows),
                                                        (dw - width) / 2, (dh - height) / 2, width / 16,
                                                        height / 16);
}

// A movie on the screen draws the whole picture itself, before the frame's drawing begins: the
// renderer leaves the picture standing instead of erasing it, until the movie is over.
void MoviePS2::HoldScreen(bool hold) {
    if (!g_pRender || hold == m_bHoldingScreen) return;
    if (hold) {
        m_bErasedBefore = g_pRender->GetEraseBackground();
        g_pRender->EnableEraseBackground(false);
    } else {
        g_pRender->EnableEraseBackground(m_bErasedBefore);
    }
    m_bHoldingScreen = hold;
}

void MoviePS2::Abandon(const char* why) {
    Out()->Error("Movie %#x: %s; it ends here", static_cast<unsigned>(GetID()), why);
    m_dwPicturesRemaining = 0;
}

bool MoviePS2::FadeStep() {
    m_fFadeRemaining -= g_GameState.GetTimeStep();
    if (m_fFadeRemaining < 0.0f) {
        HoldScreen(false);
        Notify(eMovieFinished);
        return false;
    }
    DMARender(reinterpret_cast<sceIpuRGB32**>(m_ppPictureRows), m_pHeader->width, m_pHeader->height);
    const unsigned int alpha =
        static_cast<unsigned int>((1.0f - m_fFadeRemaining / m_fFadeTime) * 256.0f) / 2;
    m_FadeColor.a = static_cast<unsigned char>(alpha == 127 ? 128 : alpha);
    if (g_pDisplay) g_pDisplay->ClearBuffer(DisplayRect(), true, &m_FadeColor);
    return true;
}

bool MoviePS2::EndOfMovie() {
    for (const RingRecord& r : m_aRing)
        while (!*static_cast<const volatile uint32_t*>(&r.ready)) sdk::KernelYield();
    if (!m_pTextures)
        DMARender(reinterpret_cast<sceIpuRGB32**>(m_ppPictureRows), m_pHeader->width, m_pHeader->height);
    if (m_iSoundtrackHandle && g_pSounddb) g_pSounddb->PSound_Stop(m_iSoundtrackHandle, 0.0f);
    m_iSoundtrackHandle = 0;
    if (!m_bUnitReset) {
        Write32(kToIpuChcr, 0);  // nothing more flows into the unit
        Write32(IPU_CTRL, sdk::ipu::kCtrlRst);
        sceIpuSync(0, 0);
        IpuCommand(0);
        m_bUnitReset = true;
    }
    if (m_fFadeTime == 0.0f) {
        HoldScreen(false);
        Notify(eMovieFinished);
        return false;
    }
    m_dwFlags |= kFadingOut;
    return FadeStep();
}

bool MoviePS2::Update() {
    // A movie whose header was refused has nothing to play: it is over at once.
    if (IsInvalid() || !m_pHeader) {
        if (m_iSoundtrackHandle && g_pSounddb) g_pSounddb->PSound_Stop(m_iSoundtrackHandle, 0.0f);
        m_iSoundtrackHandle = 0;
        Notify(eMovieFinished);
        return false;
    }
    if (m_SoundtrackID && g_pSounddb && g_pSounddb->Prefetch(m_SoundtrackID, 0, ePrefetchLeave, true) == 2)
        return true;
    if (m_dwPicturesRemaining == s_mpFrameRate[m_eRate] || (m_dwFlags & kOneSecondDue)) {
        Notify(eMovieOneSecondLeft);
        m_dwFlags &= ~kOneSecondDue;
    }
    if (m_dwFlags & kFadingOut) return FadeStep();
    if (m_dwPicturesRemaining == 0) return EndOfMovie();

    const Header& h = *m_pHeader;
    if (m_dwPicturesRemaining == h.pictureCount) {
        if (!AdvanceDMABuffer()) {
            Abandon("its first pictures did not arrive");
            return EndOfMovie();
        }
        m_dwNextPictureTime = Now();
        if (m_SoundtrackID && g_pSounddb)
            m_iSoundtrackHandle = g_pSounddb->Play(m_SoundtrackID, VECTOR3D(0, 0, 0), 2, 0.0f);
        m_SoundtrackID = 0;
        if (!m_pTextures) HoldScreen(true);
        if (!m_pTextures && g_pDisplay &&
            (static_cast<uint32_t>(g_pDisplay->GetWidth()) < h.width ||
             static_cast<uint32_t>(g_pDisplay->GetHeight()) < h.height))
            Out()->Error("Direct-rendered Movie is larger then the display !");
    } else if (m_dwFlags & kStopBeforeFirst) {
        const uint32_t before = m_dwPicturesRemaining;
        Stop();
        m_dwFlags &= ~kStopBeforeFirst;
        const uint32_t second = s_mpFrameRate[m_eRate];
        if (before > second && m_dwPicturesRemaining < second) m_dwFlags |= kOneSecondDue;
    }
    const uint32_t now = Now();
    if (static_cast<int32_t>(now - m_dwNextPictureTime) < 0) return true;
    m_dwNextPictureTime += m_eRate == eMovieRateFull ? 1000 / h.frameRate : s_mpRateTimes[m_eRate];

    if (!DecodePicture()) {
        Abandon("a picture is damaged");
        return EndOfMovie();
    }
    ++m_dwPicturesShown;
    if (m_pTextures) {
        for (uint32_t i = 0; i < m_pTextures->m_dwColumns * m_pTextures->m_dwRows; ++i)
            if (Texture* t = m_pTextures->m_ppTextures[i]) {
                unsigned char* surface = nullptr;
                t->SoftwareLock(&surface, 0);
                t->SoftwareUnlock();
            }
    } else {
        DMARender(reinterpret_cast<sceIpuRGB32**>(m_ppPictureRows), h.width, h.height);
    }
    --m_dwPicturesRemaining;
    RingRecord& rec = m_aRing[m_iPictureRing];
    if (rec.pictures) --rec.pictures;
    if (rec.pictures == 0 && m_dwPicturesRemaining) {
        AdvancePictureBuffer();
        AdvanceStreamBuffer();
        if (!AdvanceDMABuffer()) Abandon("its pictures stopped arriving");
    }
    return true;
}
