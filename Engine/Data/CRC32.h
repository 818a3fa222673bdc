// CRC32: the reflected CRC-32 of zlib and IEEE 802.3 (polynomial 0xEDB88320, register started at
// all ones, result complemented), added piece by piece. The resource loader checks delivered
// resources with it; render groups fingerprint their contents.
#pragma once

#include <cstdint>

extern const uint32_t crc_table[256];

class CRC32 {
public:
    void Start() { m_dwCRC = 0xFFFFFFFFu; }
    void Add(unsigned char byte) { m_dwCRC = crc_table[(m_dwCRC ^ byte) & 0xFF] ^ (m_dwCRC >> 8); }
    void Add(unsigned short value);
    void Add(unsigned int value);
    void AddArray(const unsigned char* data, unsigned int count);
    void AddString(const char* text);
    void Finish() { m_dwCRC = ~m_dwCRC; }

    uint32_t Value() const { return m_dwCRC; }

private:
    uint32_t m_dwCRC = 0xFFFFFFFFu;
};
