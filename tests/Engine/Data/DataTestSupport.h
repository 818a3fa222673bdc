// Fixtures of the data tests: a test unit class for cache logic, and a running I/O processor with
// the resource server, the loader and a disc folder written by the content tools.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <unistd.h>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Iop/IopFileServer.h"
#include "ConsoleSdk/Iop/IopResourceServer.h"
#include "ConsoleSdk/Kernel.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcLoader_PS2.h"
#include "Engine/Data/StringDatabase.h"
#include "tools/lib/DatabaseWriter.h"

namespace datatest {

// A unit of the waveform type whose load the test controls.
class TestUnit : public DataUnit {
public:
    static inline int s_iLoadResult = 0;        // non-zero: Load fails
    static inline bool s_bFinishInLoad = true;  // the load completes at once
    static inline unsigned int s_uiSize = 100;  // memory of units made from now on
    static inline int s_iLoads = 0;
    // The settings and count as a fresh process has them (the machine reset between tests).
    static void ResetStatics() {
        s_iLoadResult = 0;
        s_bFinishInLoad = true;
        s_uiSize = 100;
        s_iLoads = 0;
    }

    explicit TestUnit(DataUnitID id) : DataUnit(id, true), m_uiSize(s_uiSize) {}
    EDataType GetType() const override { return eDataTypeWaveform; }
    unsigned int GetMemoryUsage() const override { return m_uiSize; }
    int Load() override {
        ++s_iLoads;
        if (s_iLoadResult) return s_iLoadResult;
        SetPending(1);
        if (s_bFinishInLoad) ResourceLoadCompleted();
        return 0;
    }
    unsigned int m_uiSize;
};

inline DataUnitHeap<TestUnit, 64>& TestHeap() {
    static DataUnitHeap<TestUnit, 64> heap;
    return heap;
}

// A cache of test units, entered as the waveform cache while it lives.
class TestCache : public DataCache {
public:
    explicit TestCache(unsigned int limit = 0) : DataCache(limit, eDataTypeWaveform) {
        m_pPrevious = DatabaseManager::SetDataCache(eDataTypeWaveform, this);
        m_Class = RegisterDataUnitClass(eDataTypeWaveform, MakeDataUnitClass<TestUnit, 64, &TestHeap>());
    }
    ~TestCache() override {
        FlushAll(true, 0);
        RegisterDataUnitClass(eDataTypeWaveform, m_Class);
        DatabaseManager::SetDataCache(eDataTypeWaveform, m_pPrevious);
    }
    DataUnit* Get(DataUnitID id, bool async = true, unsigned int priority = 0) {
        DataUnitRetrievalInfo info{id, eDataTypeWaveform, async ? 1 : 0, priority};
        return GetByID(info);
    }

private:
    DataCache* m_pPrevious;
    DataUnitClass m_Class;
};

// Runs the console until `done` holds or host time runs out; the loader's threads run meanwhile.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sdk::KernelYield();
    }
    return true;
}

constexpr DatabaseID kStringDb = 3;

// A unit of the string database.
inline DataUnitID Id(uint16_t unit) { return (uint32_t(kStringDb) << 16) | unit; }

inline std::array<std::string, tools::kNumLanguages> Texts(const std::string& stem) {
    return {stem + " en", stem + " de", stem + " fr", stem + " it", stem + " es"};
}

// The I/O processor with its resource module, the loader, and a disc folder of its own under
// `name` (the process's id added: two runs of a binary side by side, and a death test's child,
// must not write and remove each other's discs). A fixture of another kind starts one for the
// data its objects need.
class DiscLoader {
public:
    // False when the module or the loader did not start.
    bool Start(const std::string& name) {
        m_Disc =
            std::filesystem::path(TALVO_BINARY_DIR) / "test-disc" / (name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Disc);
        std::filesystem::create_directories(m_Disc);
        sdk::iop::SetDiscFolder(m_Disc.string());
        sdk::iop::Boot();
        sceSifInitRpc(0);
        if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) return false;
        m_pLoader = new RsrcLoader_PS2;
        if (m_pLoader->Initialize() != 0) return false;
        prsrcloader = m_pLoader;
        sdk::iop::TheResourceServer().ResetStats();
        return true;
    }
    void Stop() {
        g_Stringdb.FlushAll(true, 0);
        dbman.RemoveAll();
        // Its threads end with it: left running, every test's loader would keep its stacks, and a
        // whole run of the binary would exhaust the console's stack area.
        if (prsrcloader == m_pLoader) prsrcloader = nullptr;
        delete m_pLoader;
        m_pLoader = nullptr;
        std::error_code ignored;
        if (!m_Disc.empty()) std::filesystem::remove_all(m_Disc, ignored);
    }
    std::string HostBase(const std::string& name) const { return (m_Disc / name).string(); }
    static std::string DiscBase(const std::string& name) { return "cdrom0:\\" + name; }
    int AddAndLoad(const std::string& name) {
        dbman.AddDatabaseFile(DiscBase(name).c_str());
        return dbman.LoadDatabases();
    }

    std::filesystem::path m_Disc;
    RsrcLoader_PS2* m_pLoader = nullptr;
};

class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        ASSERT_TRUE(m_Loader.Start(std::string(test->test_suite_name()) + "." + test->name()));
        m_Disc = m_Loader.m_Disc;
        m_pLoader = m_Loader.m_pLoader;
    }

    void TearDown() override {
        m_Loader.Stop();
        m_pLoader = nullptr;
    }

    sdk::iop::ResourceServer& Server() { return sdk::iop::TheResourceServer(); }
    std::string HostBase(const std::string& name) { return m_Loader.HostBase(name); }
    static std::string DiscBase(const std::string& name) { return DiscLoader::DiscBase(name); }

    // A string database of `count` units numbered from 1, with texts "<n> en" ... "<n> es".
    void WriteStrings(const std::string& name, DatabaseID id, int count) {
        tools::DatabaseWriter db(HostBase(name), id);
        for (int n = 1; n <= count; ++n)
            db.AddString(static_cast<uint16_t>(n), "S" + std::to_string(n), Texts(std::to_string(n)));
        ASSERT_TRUE(db.Write());
    }

    int AddAndLoad(const std::string& name) { return m_Loader.AddAndLoad(name); }

    DiscLoader m_Loader;
    std::filesystem::path m_Disc;
    RsrcLoader_PS2* m_pLoader = nullptr;
};

}  // namespace datatest
