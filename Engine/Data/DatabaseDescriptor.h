// The text descriptor of a database ("<name>.db"): "version" and its number (1.1 or 1.05), then
// "id" and the database's identifier, as blank-separated tokens.
#pragma once

class File;

// Reads one descriptor token into a buffer of `size` characters (terminator included): skips white
// space, then takes characters up to a space, tab, line feed or the end (carriage returns dropped).
// False, with the buffer emptied, when the token does not fit.
bool ReadToken(File& file, char* buffer, unsigned int size);

// Reads a descriptor from the start of `file`: 0 with the identifier in *id, -14 when the version
// line is not one of this format, -6 when the identifier is missing or unreadable.
int ReadDatabaseDescriptor(File& file, int* id);
