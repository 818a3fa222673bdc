// FileManager: the engine's path toolkit over "/"-separated, case-insensitive paths on the disc
// device. It keeps the install directory ("cdrom0:/" and the console language's directory).
//
// Working copies of paths are 256 bytes and the full-path intermediates 512 bytes; a longer input
// is cut to fit. Operations that rewrite a caller's path in place (MakeRelativePath,
// ReplaceExtension, AddMissingExtension) never make it longer than 255 characters, so a 256-byte
// buffer is always enough.
#pragma once

#include "Engine/Core/SaveGameDevice.h"

extern const char* g_pszFilePrefix;  // the disc device, "cdrom0:"

class FileManager {
public:
    static constexpr unsigned kPathSize = 256;
    static constexpr unsigned kFullPathSize = 512;

    virtual int FindDirectory(const char* dir, const char* base, bool flag);
    virtual void MakeFullPathname(const char* path, char* out, unsigned size);
    virtual void GetFullPathName(const char* path, char* out, unsigned size);
    virtual void AddFilePrefix(const char* path, char* out, unsigned size);
    virtual const char* GetFileName(const char* path);
    virtual bool MatchExtension(const char* path, const char* ext);
    virtual void ReplaceExtension(char* path, const char* ext);
    virtual void AddMissingExtension(char* path, const char* ext);
    virtual unsigned GetFileModificationTime(const char* path);
    virtual bool DeleteFile(char* name, ESaveGameDevice device);
    virtual int DeleteAllFiles(char* dir, ESaveGameDevice device);
    virtual int DeleteMemCardDir(char* dir, ESaveGameDevice device);
    virtual bool CopyDirectory(ESaveGameDevice from, ESaveGameDevice to, char* fromDir, char* toDir,
                               char* pattern, unsigned short iconId, char* title);
    virtual void GetTempDirectory(char* out, unsigned size);
    virtual int MakeDirectory(const char* dir);
    virtual const char* GetInstallDirectory();
    virtual void SetInstallDirectory(const char* dir);
    virtual void GotoInstallDirectory();
    virtual void GetCurrentDirectory(char* out, unsigned size);
    virtual void SetCurrentDirectory(const char* dir);
    // 0 when the path was already rooted ("/..."), 1 when the current directory was put before it.
    virtual int MakeUNCPath(const char* path, char* out, int size);
    virtual void MakeRelativePath(char* path, const char* base);
    virtual int GetFilePos(const char* path);
    virtual void ExtractFileName(char* path);
    virtual void ExtractPath(char* path);
    // Whether the two paths lie in the same directory.
    virtual bool FilesEqual(const char* a, const char* b);
    virtual unsigned GenerateCheckSum(const char* path, unsigned start);
    virtual char* ReplaceSlashes(char* path);

    // Builds the install directory from the game state's language and makes it current.
    static void Initialize();

    static char m_tszInstallDir[kPathSize];
};

// Turns the first count bytes of text to ASCII upper case.
void StringToUpper(char* text, int count);

extern FileManager g_FileManager;
extern FileManager* g_pFileManager;
