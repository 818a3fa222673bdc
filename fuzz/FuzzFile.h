// A read-only file of the disc File's shape over the fuzzer's bytes.
#pragma once

#include <cstring>

#include "Include/FileIO_PSX2.h"

struct FuzzInput {
    static const unsigned char*& Data() {
        static const unsigned char* d = nullptr;
        return d;
    }
    static size_t& Size() {
        static size_t s = 0;
        return s;
    }
};

class FuzzFile {
public:
    bool Open(const char*, eFileType type) {
        m_pos = 0;
        m_open = type == FILETYPE_READ;
        return m_open;
    }
    bool Close() {
        m_open = false;
        return true;
    }
    int Read(void* dst, int count) {
        const long size = static_cast<long>(FuzzInput::Size());
        if (!m_open || count <= 0 || m_pos >= size) return 0;
        long n = count;
        if (m_pos + n > size) n = size - m_pos;
        std::memcpy(dst, FuzzInput::Data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return static_cast<int>(n);
    }
    int Write(const void*, int) { return 0; }
    int Seek(int offset, eFilePos origin) {
        const long target = origin == FILEPOS_BEGIN ? offset : m_pos + offset;
        if (!m_open || target < 0) return -1;
        m_pos = target;
        return static_cast<int>(target);
    }
    int GetCurrentPosition() const { return static_cast<int>(m_pos); }

private:
    long m_pos = 0;
    bool m_open = false;
};
