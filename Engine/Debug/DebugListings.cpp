#include "Engine/Debug/DebugListings.h"

#include <cstdio>
#include <cstring>

#include "Engine/Debug/Debug.h"

char* PrintStat(char* buffer, float value, int count) {
    int n;
    if (value <= 0.01f && count == 0)
        n = std::snprintf(buffer, 11, "     -    ");
    else if (count != 0)
        n = std::snprintf(buffer, 11, "%5.1f/%-3d ", static_cast<double>(value), count);
    else
        n = std::snprintf(buffer, 11, "  %5.1f   ", static_cast<double>(value));
    if (n < 0) n = 0;
    if (n > 10) n = 10;
    return buffer + n;
}

void PrintProfileLine(const char* name, float value1, int count1, float value2, int count2, float value3,
                      int count3, float value4, int count4) {
    char columns[4 * 10 + 1];
    char* p = columns;
    p = PrintStat(p, value2, count2);
    p = PrintStat(p, value3, count3);
    p = PrintStat(p, value4, count4);
    PrintStat(p, value1, count1);
    if (Output* out = g_Debug.GetOutput()) out->Print("%19.19s%s", name ? name : "", columns);
}

void ListDataProfile() {}

void ListRunningObjects() {}
