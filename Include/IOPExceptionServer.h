// The I/O processor's fatal reports: a server thread for remote call 0x1401 on the main CPU.
#pragma once

// Starts the server (priority 1, above every other thread of the program).
void InitializeIOPExceptionHandler();
