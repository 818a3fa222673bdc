#include "Engine/Core/FileManager.h"

#include <iterator>
#include <cstdio>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Include/FileIO_PSX2.h"

const char* g_pszFilePrefix = "cdrom0:";
char FileManager::m_tszInstallDir[FileManager::kPathSize];

FileManager g_FileManager;
FileManager* g_pFileManager = &g_FileManager;

namespace {

// Directory names of the console languages, by language index.
const char* const kLanguageDirectories[] = {"English", "German", "French", "Italian", "Spanish"};
constexpr unsigned kLanguageNameMax = 16;

// Copies at most size - 1 characters and always terminates (nothing when size is 0).
void CopyCut(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memmove(out, text, n);
    out[n] = '\0';
}

// Appends as much of text as fits in a buffer of size bytes.
void AppendCut(char* out, size_t size, const char* text) {
    const size_t used = std::strlen(out);
    if (used + 1 >= size) return;
    CopyCut(out + used, size - used, text);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c); }

// Index of the last "/" of text, or -1.
int LastSlash(const char* text) {
    const char* slash = std::strrchr(text, '/');
    return slash ? static_cast<int>(slash - text) : -1;
}

// The extension of the last path component (from its last "." on), or null.
char* ComponentExtension(char* path) {
    char* name = path + (LastSlash(path) + 1);
    return std::strrchr(name, '.');
}

}  // namespace

char* FileManager::ReplaceSlashes(char* path) {
    if (path == nullptr) return path;
    char* out = path;
    bool inRun = false;
    for (const char* in = path; *in != '\0'; ++in) {
        if (IsSeparator(*in)) {
            if (!inRun) *out++ = '/';
            inRun = true;
        } else {
            *out++ = *in;
            inRun = false;
        }
    }
    *out = '\0';
    return path;
}

void FileManager::Initialize() {
    int language = static_cast<int>(g_GameState.GetLanguage());
    if (language < 0 || language >= static_cast<int>(std::size(kLanguageDirectories))) language = 0;
    char name[kLanguageNameMax + 1];
    CopyCut(name, sizeof name, kLanguageDirectories[language]);

    CopyCut(m_tszInstallDir, sizeof m_tszInstallDir, "cdrom0:/");
    AppendCut(m_tszInstallDir, sizeof m_tszInstallDir, name);
    const size_t n = std::strlen(m_tszInstallDir);
    if (n == 0 || m_tszInstallDir[n - 1] != '/') AppendCut(m_tszInstallDir, sizeof m_tszInstallDir, "/");
    SetCurrentDirectory_PS(m_tszInstallDir);
}

const char* FileManager::GetInstallDirectory() { return m_tszInstallDir; }

void FileManager::SetInstallDirectory(const char* dir) {
    CopyCut(m_tszInstallDir, sizeof m_tszInstallDir, dir);
    ReplaceSlashes(m_tszInstallDir);
}

void FileManager::GotoInstallDirectory() { SetCurrentDirectory_PS(m_tszInstallDir); }

void FileManager::GetCurrentDirectory(char* out, unsigned size) {
    char work[kPathSize];
    GetCurrentDirectory_PS(work, sizeof work);
    CopyCut(out, size, work);
}

void FileManager::SetCurrentDirectory(const char* dir) {
    char work[kPathSize];
    CopyCut(work, sizeof work, dir);
    SetCurrentDirectory_PS(ReplaceSlashes(work));
}

void FileManager::GetTempDirectory(char* out, unsigned size) {
    char work[kPathSize];
    GetTempPath_PS(work, sizeof work);
    CopyCut(out, size, work);
}

void FileManager::MakeFullPathname(const char* path, char* out, unsigned size) {
    char work[kFullPathSize];
    CopyCut(work, sizeof work, m_tszInstallDir);
    ReplaceSlashes(work);
    const size_t n = std::strlen(work);
    if (n > 0 && work[n - 1] == '/' && path[0] == '/') {
        AppendCut(work, sizeof work, path + 1);
    } else {
        AppendCut(work, sizeof work, path);
    }
    ReplaceSlashes(work);
    CopyCut(out, size, work);
}

void FileManager::GetFullPathName(const char* path, char* out, unsigned size) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    char full[kFullPathSize];
    GetFullPathName_PS(work, full, sizeof full);
    CopyCut(out, size, full);
}

void FileManager::AddFilePrefix(const char* path, char* out, unsigned size) {
    char work[kFullPathSize];
    CopyCut(work, sizeof work, g_pszFilePrefix);
    AppendCut(work, sizeof work, path);
    CopyCut(out, size, work);
}

int FileManager::MakeUNCPath(const char* path, char* out, int size) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    const size_t outSize = size > 0 ? static_cast<size_t>(size) : 0;
    if (work[0] == '/') {
        CopyCut(out, outSize, work);
        return 0;
    }
    char combined[kFullPathSize];
    GetCurrentDirectory_PS(combined, kPathSize);
    AppendCut(combined, sizeof combined, "/");
    AppendCut(combined, sizeof combined, work);
    CopyCut(out, outSize, combined);
    return 1;
}

int FileManager::GetFilePos(const char* path) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    return LastSlash(work) + 1;
}

const char* FileManager::GetFileName(const char* path) { return path + GetFilePos(path); }

void FileManager::MakeRelativePath(char* path, const char* base) {
    char a[kFullPathSize];
    char b[kFullPathSize];
    MakeUNCPath(path, a, sizeof a);
    MakeUNCPath(base, b, sizeof b);
    ReplaceSlashes(a);
    ReplaceSlashes(b);

    const int nameA = LastSlash(a) + 1;
    const int lengthB = static_cast<int>(std::strlen(b));
    int common = -1;
    for (int i = 0; i < nameA && i < lengthB; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) break;
        if (a[i] == '/') common = i;
    }

    char result[kFullPathSize];
    if (common < 0) {
        CopyCut(result, sizeof result, a);
    } else {
        result[0] = '\0';
        for (int i = common + 1; i < lengthB; ++i) {
            if (b[i] == '/') AppendCut(result, kPathSize, "../");
        }
        AppendCut(result, kPathSize, a + common + 1);
    }
    CopyCut(path, kPathSize, result);
}

void FileManager::ExtractFileName(char* path) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    char* name = work + (LastSlash(work) + 1);
    if (name[0] == '\0' || name[0] == '\n') return;
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    std::memmove(path, name, std::strlen(name) + 1);
}

void FileManager::ExtractPath(char* path) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    const int slash = LastSlash(work);
    if (slash < 0) return;
    work[slash] = '\0';
    std::memmove(path, work, static_cast<size_t>(slash) + 1);
}

bool FileManager::MatchExtension(const char* path, const char* ext) {
    if (ext == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return false;
    for (;; ++dot, ++ext) {
        if (LowerAscii(*dot) != LowerAscii(*ext)) return false;
        if (*dot == '\0') return true;
    }
}

void FileManager::ReplaceExtension(char* path, const char* ext) {
    if (ext == nullptr) return;
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    if (char* dot = ComponentExtension(work)) *dot = '\0';
    AppendCut(work, sizeof work, ext);
    std::memcpy(path, work, std::strlen(work) + 1);
}

void FileManager::AddMissingExtension(char* path, const char* ext) {
    if (ext == nullptr) return;
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    if (ComponentExtension(work) == nullptr) AppendCut(work, sizeof work, ext);
    std::memcpy(path, work, std::strlen(work) + 1);
}

bool FileManager::FilesEqual(const char* a, const char* b) {
    char uncA[kPathSize];
    char uncB[kPathSize];
    MakeUNCPath(a, uncA, sizeof uncA);
    MakeUNCPath(b, uncB, sizeof uncB);
    // Compare the texts the positions were measured on.
    ReplaceSlashes(uncA);
    ReplaceSlashes(uncB);
    const int posA = GetFilePos(uncA);
    if (posA != GetFilePos(uncB)) return false;
    for (int i = 0; i < posA; ++i) {
        if (LowerAscii(uncA[i]) != LowerAscii(uncB[i])) return false;
    }
    return true;
}

unsigned FileManager::GetFileModificationTime(const char* path) {
    char work[kPathSize];
    CopyCut(work, sizeof work, path);
    ReplaceSlashes(work);
    File file;
    if (!file.Open(work, FILETYPE_READ)) return 0;
    file.Close();
    // The disc's file server reports no times: a file's status carries modification time 0.
    return 0;
}

int FileManager::MakeDirectory(const char* dir) {
    char work[kPathSize];
    CopyCut(work, sizeof work, dir);
    ReplaceSlashes(work);
    return ps2::mkdir(work);  // the console ignores the mode (0x3C0)
}

int FileManager::FindDirectory(const char* dir, const char* base, bool flag) {
    char workDir[kPathSize];
    char workBase[kPathSize];
    CopyCut(workDir, sizeof workDir, dir);
    CopyCut(workBase, sizeof workBase, base ? base : m_tszInstallDir);
    ReplaceSlashes(workDir);
    ReplaceSlashes(workBase);
    return FindDirectory_PS(workDir);
}

unsigned FileManager::GenerateCheckSum(const char* path, unsigned start) {
    File file;
    if (!file.Open(path, FILETYPE_READ)) return 0;
    static unsigned char block[4096];
    unsigned s = start;
    for (;;) {
        const int got = file.Read(block, sizeof block);
        if (got <= 0) break;
        // A block's last 1 to 3 bytes, when its length is not a multiple of 4, are not summed.
        for (int i = 0; i + 4 <= got; i += 4) {
            const unsigned word =
                static_cast<unsigned>(block[i]) | (static_cast<unsigned>(block[i + 1]) << 8) |
                (static_cast<unsigned>(block[i + 2]) << 16) | (static_cast<unsigned>(block[i + 3]) << 24);
            s += word;
            s = (s >> 1) | ((((s >> 12) ^ (s >> 5)) & 1u) << 31);
        }
    }
    file.Close();
    return s;
}

void StringToUpper(char* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
}
