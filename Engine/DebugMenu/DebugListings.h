// The developer listings repainted on console 0 while the menu's listing switches are on: how many
// objects of each game class the level holds, and how the link table is used class by class; and
// the formatting of profile lines for columns of timings.
#pragma once

class Object;

void ListAllObjects();
void ListAllLinks();
void ListDataProfile();
void ListRunningObjects();

// One line on console 0: the name in 19 characters, then the columns (2, 3, 4, 1).
void PrintProfileLine(const char* name, float value1, int count1, float value2, int count2, float value3,
                      int count3, float value4, int count4);
// Writes one 10-character column into buffer (at least 11 bytes); returns the position after it.
char* PrintStat(char* buffer, float value, int count);
// Adds 1 to the count of the absolute class index of the object's template.
void AddObject(int* counts, Object* object);
