// Conversion between printable ASCII and full-width Shift-JIS (two bytes a character, lead byte
// first), for the titles the memory-card browser shows.
#pragma once

struct AsciiRange {
    unsigned short sjis;   // code of the range's first character
    unsigned short ascii;  // its ASCII code
};

struct AsciiSpecial {
    unsigned short sjis;
    unsigned short ascii;
};

extern const AsciiRange ascii_table[3];       // digits, upper case, lower case
extern const AsciiSpecial ascii_special[33];  // space and punctuation, in ASCII order

// 0 (after a message on standard output) for anything outside the printable range.
unsigned short Ascii2Sjis(unsigned char c);
// out needs 2 x strlen(in) + 1 bytes.
void AsciiString2Sjis(const char* in, char* out);
// The ASCII form of the two-byte character at p, or 0 when it has none.
unsigned char Sjis2Ascii(const char* p);
// Converts strlen(in) / 2 characters; any character without an ASCII form turns the whole result
// into ".Kanji.", so out needs at least strlen(in) / 2 + 1 and never fewer than 8 bytes.
void Sjis2AsciiString(const char* in, char* out);
// 1 for a lead byte, 0 below 0x81, -1 for the single-byte katakana and the top range.
int IsSjis(unsigned char* p);
bool IsAscii(char* p);
unsigned short SwapShort(unsigned short v);
