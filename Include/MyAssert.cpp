#include "Include/MyAssert.h"

#include <cstdio>

#include "ConsoleSdk/Exception/Exception.h"
#include "Include/MessageBox.h"

int fAssertsDisabled = 0;

bool MyAssertFunc(bool condition, int line, char* file, bool& enabled, char* text) {
    if (!enabled || fAssertsDisabled || condition) return false;

    char shortText[256];
    std::snprintf(shortText, sizeof shortText, "%s", text ? text : "");
    const char* fileName = file ? file : "";

    char report[1024];
    std::snprintf(report, sizeof report, "%s:%d: Assertion Failed! --> %s\n", fileName, line, shortText);
    scePrintf("%s", report);

    char question[1024];
    std::snprintf(question, sizeof question, "%s\n\nLine %d of file %s\n\nContinue executing?", shortText,
                  line, fileName);
    int answer = AlertBox_PS("Assertion Failed", question, 0x18);
    if (answer == 0x40) return true;
    if (answer == 0x10) enabled = false;
    return false;
}

void AssertBreak() { sdk::RaiseBreakpoint(); }
