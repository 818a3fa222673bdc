#include "Engine/Core/ShiftJis.h"

#include <cstdio>
#include <cstring>

const AsciiRange ascii_table[3] = {
    {0x824F, 0x30},
    {0x8260, 0x41},
    {0x8281, 0x61},
};

const AsciiSpecial ascii_special[33] = {
    {0x8140, ' '},  {0x8149, '!'}, {0x8168, '"'}, {0x8194, '#'},  {0x8190, '$'}, {0x8193, '%'}, {0x8195, '&'},
    {0x8166, '\''}, {0x8169, '('}, {0x816A, ')'}, {0x8196, '*'},  {0x817B, '+'}, {0x8143, ','}, {0x817C, '-'},
    {0x8144, '.'},  {0x815E, '/'}, {0x8146, ':'}, {0x8147, ';'},  {0x8171, '<'}, {0x8181, '='}, {0x8172, '>'},
    {0x8148, '?'},  {0x8197, '@'}, {0x816D, '['}, {0x818F, '\\'}, {0x816E, ']'}, {0x814F, '^'}, {0x8151, '_'},
    {0x8165, '`'},  {0x816F, '{'}, {0x8162, '|'}, {0x8170, '}'},  {0x8150, '~'},
};

unsigned short Ascii2Sjis(unsigned char c) {
    if (c >= 32 && c <= 47) return ascii_special[c - 32].sjis;
    if (c >= '0' && c <= '9')
        return static_cast<unsigned short>(ascii_table[0].sjis + (c - ascii_table[0].ascii));
    if (c >= 58 && c <= 64) return ascii_special[c - 58 + 16].sjis;
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned short>(ascii_table[1].sjis + (c - ascii_table[1].ascii));
    if (c >= 91 && c <= 96) return ascii_special[c - 91 + 23].sjis;
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned short>(ascii_table[2].sjis + (c - ascii_table[2].ascii));
    if (c >= 123 && c <= 126) return ascii_special[c - 123 + 29].sjis;
    std::printf("bad ASCII code 0x%x\n", c);
    return 0;
}

void AsciiString2Sjis(const char* in, char* out) {
    if (in == nullptr) return;
    for (; *in != '\0'; ++in) {
        const unsigned short code = Ascii2Sjis(static_cast<unsigned char>(*in));
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    *out = '\0';
}

unsigned char Sjis2Ascii(const char* p) {
    const unsigned lead = static_cast<unsigned char>(p[0]);
    const unsigned second = static_cast<unsigned char>(p[1]);
    if (lead == 0x82) {
        if (second >= 0x4F && second <= 0x58) return static_cast<unsigned char>(second - 31);
        if (second >= 0x60 && second <= 0x79) return static_cast<unsigned char>(second - 31);
        if (second >= 0x81 && second <= 0x9A) return static_cast<unsigned char>(second - 32);
        return 0;
    }
    if (lead == 0x81) {
        for (const AsciiSpecial& entry : ascii_special) {
            if ((entry.sjis & 0xFF) == second) return static_cast<unsigned char>(entry.ascii);
        }
    }
    return 0;
}

void Sjis2AsciiString(const char* in, char* out) {
    if (in == nullptr) return;
    const size_t count = std::strlen(in) / 2;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = Sjis2Ascii(in + 2 * i);
        if (c == 0) {
            std::strcpy(out, ".Kanji.");
            return;
        }
        out[i] = static_cast<char>(c);
    }
    out[count] = '\0';
}

int IsSjis(unsigned char* p) {
    const unsigned char b = *p;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) return 1;
    if (b < 0x81) return 0;
    return -1;
}

bool IsAscii(char* p) { return static_cast<unsigned char>(*p) < 0x80; }

unsigned short SwapShort(unsigned short v) { return static_cast<unsigned short>((v >> 8) | (v << 8)); }
