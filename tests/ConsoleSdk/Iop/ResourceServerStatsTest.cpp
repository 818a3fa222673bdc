#include <gtest/gtest.h>

#include "ConsoleSdk/Iop/IopResourceServer.h"

namespace {
namespace resourceserverstatstest_cpp {

using sdk::iop::ResourceServer;

// A long run sends hundreds of thousands of batches; the statistics keep only the recent ones.
TEST(ResourceServerStats, HistoriesStayBoundedOverALongRun) {
    ResourceServer& server = sdk::iop::TheResourceServer();
    server.ResetStats();
    std::vector<uint8_t> answer;
    const size_t batches = 20 * ResourceServer::kStatsHistory + 7;
    for (size_t i = 0; i < batches; ++i) server.Serve(1, nullptr, 0, answer);
    const ResourceServer::Stats stats = server.GetStats();
    EXPECT_GE(stats.batchSizes.size(), ResourceServer::kStatsHistory);
    EXPECT_LE(stats.batchSizes.size(), 2 * ResourceServer::kStatsHistory);
    server.ResetStats();
    EXPECT_TRUE(server.GetStats().batchSizes.empty());
}

}  // namespace resourceserverstatstest_cpp
}  // namespace
