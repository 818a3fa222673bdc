// The remote sound library: sound-processor commands carried to the I/O processor's sound driver.
// The calls are recorded; no sound driver answers them.
#pragma once

#include <vector>

int sceSdRemoteInit();  // 0, or -1 when the driver does not answer
int sceSdRemote(int remote, int command, int argument1 = 0, int argument2 = 0, int argument3 = 0,
                int argument4 = 0);

namespace sdk::sd {

struct RemoteCall {
    int remote;
    int command;
    int arguments[4];
};

std::vector<RemoteCall> RecordedCalls();
void ClearRecordedCalls();
int InitCount();
void FailInit(bool fail);
// Back to power-on: no calls, no initialisation, no failure to come, no handler.
void Reset();
// Where the calls go once a sound processor exists (null: every call answers 0).
using RemoteHandler = int (*)(const RemoteCall& call);
void SetRemoteHandler(RemoteHandler handler);

}  // namespace sdk::sd
