#include "ConsoleSdk/Scf/Scf.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> g_language{SCE_ENGLISH_LANGUAGE};
std::atomic<int> g_timeNotation{0};
std::atomic<int> g_dateNotation{0};
std::atomic<int> g_zoneMinutes{0};

int FromBcd(unsigned char v) { return (v >> 4) * 10 + (v & 0x0F); }
unsigned char ToBcd(int v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); }

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[(month - 1) % 12];
}

}  // namespace

int sceScfGetLanguage() { return g_language; }
int sceScfGetTimeNotation() { return g_timeNotation; }
int sceScfGetDateNotation() { return g_dateNotation; }

void sceScfGetLocalTimefromRTC(sceCdCLOCK* clock) {
    if (!clock) return;
    int year = 2000 + FromBcd(clock->year);
    int month = FromBcd(clock->month);
    int day = FromBcd(clock->day);
    int minutes = FromBcd(clock->hour) * 60 + FromBcd(clock->minute) + g_zoneMinutes;
    if (month < 1 || month > 12) month = 1;
    if (day < 1) day = 1;
    while (minutes < 0) {
        minutes += 24 * 60;
        if (--day < 1) {
            if (--month < 1) {
                month = 12;
                --year;
            }
            day = DaysInMonth(year, month);
        }
    }
    while (minutes >= 24 * 60) {
        minutes -= 24 * 60;
        if (++day > DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    int shortYear = year - 2000;
    if (shortYear < 0) shortYear = 0;
    if (shortYear > 99) shortYear = 99;
    clock->year = ToBcd(shortYear);
    clock->month = ToBcd(month);
    clock->day = ToBcd(day);
    clock->hour = ToBcd(minutes / 60);
    clock->minute = ToBcd(minutes % 60);
}

namespace sdk::scf {

void SetLanguage(int language) { g_language = language; }
void SetTimeNotation(int notation) { g_timeNotation = notation; }
void SetDateNotation(int notation) { g_dateNotation = notation; }
void SetTimeZoneMinutes(int minutes) { g_zoneMinutes = minutes; }

int LanguageFromName(const char* name) {
    if (!name || !*name) return -1;
    static const char* const kNames[] = {"japanese", "english", "french", "spanish",
                                         "german",   "italian", "dutch",  "portuguese"};
    std::string lower;
    for (const char* p = name; *p; ++p)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    for (int i = 0; i < 8; ++i)
        if (lower == kNames[i]) return i;
    // A number names one of the eight languages the setting holds.
    if (name[0] >= '0' && name[0] <= '7' && name[1] == '\0') return name[0] - '0';
    return -1;
}

}  // namespace sdk::scf
