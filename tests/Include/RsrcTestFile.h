// A file of the disc File's shape over a shared byte vector, so container tests can check the
// exact bytes written and hand-make broken files.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Include/FileIO_PSX2.h"

struct MemFileStore {
    static std::map<std::string, std::vector<unsigned char>>& Files() {
        static std::map<std::string, std::vector<unsigned char>> files;
        return files;
    }
    static int& FailWritesAfter() {  // bytes that may still be written; -1 unlimited
        static int n = -1;
        return n;
    }
};

class MemFile {
public:
    bool Open(const char* name, eFileType type) {
        auto& files = MemFileStore::Files();
        if (type == FILETYPE_READ && !files.count(name)) return false;
        m_name = name;
        if (type == FILETYPE_WRITE) files[m_name].clear();
        m_open = true;
        m_pos = 0;
        return true;
    }
    bool Close() {
        m_open = false;
        return true;
    }
    int Read(void* dst, int count) {
        if (!m_open) return 0;
        auto& d = MemFileStore::Files()[m_name];
        int n = count;
        if (m_pos >= static_cast<int>(d.size())) return 0;
        if (m_pos + n > static_cast<int>(d.size())) n = static_cast<int>(d.size()) - m_pos;
        std::memcpy(dst, d.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    int Write(const void* src, int count) {
        if (!m_open) return 0;
        int& budget = MemFileStore::FailWritesAfter();
        if (budget >= 0) {
            if (count > budget) count = budget;
            budget -= count;
        }
        auto& d = MemFileStore::Files()[m_name];
        if (d.size() < static_cast<size_t>(m_pos + count)) d.resize(static_cast<size_t>(m_pos + count));
        std::memcpy(d.data() + m_pos, src, static_cast<size_t>(count));
        m_pos += count;
        return count;
    }
    int Seek(int offset, eFilePos origin) {
        const int target = origin == FILEPOS_BEGIN ? offset : m_pos + offset;
        if (!m_open || target < 0) return -1;
        m_pos = target;
        return target;
    }
    int GetCurrentPosition() const { return m_pos; }

private:
    std::string m_name;
    bool m_open = false;
    int m_pos = 0;
};
