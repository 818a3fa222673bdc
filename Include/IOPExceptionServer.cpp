#include "Include/IOPExceptionServer.h"

#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Include/ExceptionHandler.h"
#include "Include/FileIO_PSX2.h"

namespace {

constexpr unsigned int kIopExceptionServer = 0x1401;
constexpr int kPriority = 1;
constexpr int kStackSize = 1024;

alignas(16) unsigned char s_stack[kStackSize];
sceSifServeData s_sd;
sceSifQueueData s_qd;

void IOPExceptionThread(void*) {
    sceSifSetRpcQueue(&s_qd, GetThreadId());
    sceSifRegisterRpc(&s_sd, kIopExceptionServer, &SifRpc_IOPExceptionHandler, nullptr, nullptr, nullptr,
                      &s_qd);
    sceSifRpcLoop(&s_qd);
}

}  // namespace

void InitializeIOPExceptionHandler() {
    OutputDebugString("Initializing IOP exception handler...");
    ThreadParam param{};
    param.entry = &IOPExceptionThread;
    param.stack = s_stack;
    param.stackSize = kStackSize;
    param.initPriority = kPriority;
    param.name = "IOPException";
    int thread = CreateThread(&param);
    if (thread < 0 || StartThread(thread, nullptr) < 0) {
        OutputDebugString("failed!\n");
        return;
    }
    OutputDebugString("success!\n");
}
