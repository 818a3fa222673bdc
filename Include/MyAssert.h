// Assertions: a failure is logged and, on development hardware, the development host is asked
// whether to stop (0x40), disable this assertion (0x10) or go on.
#pragma once

extern int fAssertsDisabled;  // when set, every assertion passes silently

// True when the caller should stop in the debugger. `enabled` is the assertion site's own switch.
bool MyAssertFunc(bool condition, int line, char* file, bool& enabled, char* text);

// Stops in the debugger: a breakpoint exception.
void AssertBreak();

#define ASSERT(condition)                                                                     \
    do {                                                                                      \
        static bool s_bAssertEnabled = true;                                                  \
        if (MyAssertFunc(static_cast<bool>(condition), __LINE__, const_cast<char*>(__FILE__), \
                         s_bAssertEnabled, const_cast<char*>(#condition)))                    \
            AssertBreak();                                                                    \
    } while (0)
