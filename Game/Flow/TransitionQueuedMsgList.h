// The messages level objects sent to handlers of a level that is not loaded: held, one per handler
// (the newest), and delivered by that level's handlers when the player enters it. They travel
// with saved games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DataResource;
struct Param_Message;

// One queued message: its receiver's identifier and an owned copy of the message block.
struct LevelTransitionQueuedMsg {
    // The block copied; the object it is about belongs to the level it was sent in and is not
    // carried (the link would name whatever takes its slot in the next level).
    void SetFromParamMessage(const Param_Message* message);
    // The copy as a message block: at least a whole message header, zero past the bytes sent.
    unsigned char* Data() { return m_Data.data(); }

    uint32_t m_uHandlerId = 0;
    uint32_t m_uSize = 0;
    std::vector<unsigned char> m_Data;
};

class TransitionQueuedMsgList {
public:
    // A message bigger than this is not a message of this game: refused when loaded.
    static constexpr uint32_t kMaxMessageBytes = 4096;

    // Keeps the message for the handler, replacing an older one for it (the last queued then takes
    // its place).
    void Queue(uint32_t handlerId, const Param_Message* message);
    // Each handler of the level just entered, with at least one link, takes the first message for
    // its identifier and sends it along its links; the message leaves the queue.
    void SendQueuedMessages();
    int Save(DataResource* res) const;
    // With the transition-load flag set the records are read past and the queue kept; else they
    // replace it. -1 when the record is cut short or a size is beyond the bytes left, the queue
    // then as it was.
    int Load(DataResource* res);
    void Clear();

    void SetTransitionLoad(bool on) { m_bTransitionLoad = on; }
    bool IsTransitionLoad() const { return m_bTransitionLoad; }
    int Count() const { return static_cast<int>(m_Records.size()); }
    LevelTransitionQueuedMsg& Get(int i) { return m_Records[static_cast<size_t>(i)]; }
    int Find(uint32_t handlerId) const;

private:
    void Grow();

    std::vector<LevelTransitionQueuedMsg> m_Records;
    bool m_bTransitionLoad = false;
};

extern TransitionQueuedMsgList gQueuedTransitionMsgs;
