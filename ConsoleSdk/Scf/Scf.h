// System configuration: the console's language, time and date notation and the local time.
#pragma once

#include "ConsoleSdk/Cd/Cd.h"

constexpr int SCE_JAPANESE_LANGUAGE = 0;
constexpr int SCE_ENGLISH_LANGUAGE = 1;
constexpr int SCE_FRENCH_LANGUAGE = 2;
constexpr int SCE_SPANISH_LANGUAGE = 3;
constexpr int SCE_GERMAN_LANGUAGE = 4;
constexpr int SCE_ITALIAN_LANGUAGE = 5;
constexpr int SCE_DUTCH_LANGUAGE = 6;
constexpr int SCE_PORTUGUESE_LANGUAGE = 7;

int sceScfGetLanguage();
int sceScfGetTimeNotation();  // 0 24-hour, 1 12-hour
int sceScfGetDateNotation();  // 0 year/month/day, 1 month/day/year, 2 day/month/year
// Converts a real-time-clock reading to local time in place (the console's time zone).
void sceScfGetLocalTimefromRTC(sceCdCLOCK* clock);

namespace sdk::scf {

void SetLanguage(int language);
void SetTimeNotation(int notation);
void SetDateNotation(int notation);
void SetTimeZoneMinutes(int minutes);  // local time minus clock time
// A language by name ("english", "German", ...) or number (0 to 7); -1 when unknown.
int LanguageFromName(const char* name);

}  // namespace sdk::scf
