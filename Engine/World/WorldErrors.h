// Reports of the world object code: through the console's Error, or the C runtime's print before
// the console exists; a fatal report then stops the program as a failed assertion does.
#pragma once

void WorldError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void WorldFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
