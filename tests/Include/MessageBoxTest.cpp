#include "Include/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleSdk/Deci2/Deci2.h"
#include "Include/MyAssert.h"

namespace {
namespace messageboxtest_cpp {

using sdk::deci2::HostScript;

HostScript Answering(uint32_t answer) {
    HostScript s;
    s.reply = sdk::deci2::AnswerReply(answer);
    return s;
}

TEST(AlertBox, WithoutAHostTheRequestFailsAtOnce) {
    sdk::deci2::RemoveHost();
    testing::internal::CaptureStdout();
    EXPECT_EQ(AlertBox_PS("t", "x", 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sceDeci2ReqSend fail, reason code = fffffffe\n");
    EXPECT_TRUE(InitProtocolDriver());
}

TEST(AlertBox, EmptyAlertIsEighteenBytes) {
    sdk::deci2::InstallHost(Answering(1));
    EXPECT_EQ(AlertBox_PS("", "", 0), 1);
    EXPECT_EQ(sdk::deci2::LastRequest().size(), 18u);
    sdk::deci2::InstallHost(Answering(1));
    EXPECT_EQ(AlertBox_PS(nullptr, nullptr, 0), 1);
    EXPECT_EQ(sdk::deci2::LastRequest().size(), 18u);
}

TEST(AlertBox, RequestLayoutAndAnswer) {
    HostScript s = Answering(0x12345678);
    s.writeChunk = 5;  // the host takes the request a few bytes at a time
    s.readChunk = 3;
    sdk::deci2::InstallHost(s);
    EXPECT_EQ(AlertBox_PS("T", "ab", 0x18), 0x12345678);
    const std::vector<uint8_t> expected = {21, 0,   0, 0,   0x00, 0xE0, 'E',  'H', 0, 0, 0,
                                           0,  'T', 0, 'a', 'b',  0,    0x18, 0,   0, 0};
    EXPECT_EQ(sdk::deci2::LastRequest(), expected);
}

TEST(AlertBox, ChannelFailuresAfterTheRequestAnswer64) {
    struct Case {
        const char* name;
        HostScript::Fault fault;
        size_t replySize;
    };
    const Case cases[] = {
        {"send fails", HostScript::Fault::SendFails, 12},
        {"short write", HostScript::Fault::ShortWrite, 12},
        {"receive fails", HostScript::Fault::ReceiveFails, 12},
        {"error event", HostScript::Fault::ErrorEvent, 12},
        {"reply over 64 KiB", HostScript::Fault::None, 65537},
        {"reply too short for an answer", HostScript::Fault::None, 4},
        {"empty reply", HostScript::Fault::None, 0},
    };
    for (const Case& c : cases) {
        HostScript s;
        s.fault = c.fault;
        s.writeChunk = 8;
        s.reply.assign(c.replySize, 0x11);
        sdk::deci2::InstallHost(s);
        EXPECT_EQ(AlertBox_PS("title", "some text", 0), 64) << c.name;
    }
    // A reply of exactly 64 KiB still fits.
    HostScript s = Answering(5);
    s.reply.resize(65536);
    sdk::deci2::InstallHost(s);
    EXPECT_EQ(AlertBox_PS("a", "b", 0), 5);
}

TEST(AlertBox, MessageTooLongForTheLengthFieldIsNotSent) {
    sdk::deci2::InstallHost(Answering(1));
    std::string huge(70000, 'x');
    EXPECT_EQ(AlertBox_PS("t", huge.c_str(), 0), -1);
    EXPECT_EQ(sdk::deci2::RequestCount(), 0);
}

TEST(AlertBox, FileSelectorChoosesNothing) {
    char path[16] = "";
    EXPECT_EQ(FileSelector_PS("t", path, "*", sizeof path), 0);
}

// ---- Assertions ----

bool Assert(bool condition, bool& enabled, const char* text = "x > 1") {
    return MyAssertFunc(condition, 12, const_cast<char*>("f.cpp"), enabled, const_cast<char*>(text));
}

TEST(MyAssert, HostAnswersDecide) {
    struct Case {
        uint32_t answer;
        bool stop;
        bool enabledAfter;
    };
    const Case cases[] = {{0x40, true, true}, {0x10, false, false}, {0, false, true}, {0x20, false, true}};
    for (const Case& c : cases) {
        sdk::deci2::InstallHost(Answering(c.answer));
        bool enabled = true;
        EXPECT_EQ(Assert(false, enabled), c.stop) << c.answer;
        EXPECT_EQ(enabled, c.enabledAfter) << c.answer;
        EXPECT_EQ(sdk::deci2::RequestCount(), 1);
    }
}

TEST(MyAssert, DisabledSiteNeverReportsAgain) {
    sdk::deci2::InstallHost(Answering(0x10));
    bool enabled = true;
    EXPECT_FALSE(Assert(false, enabled));
    EXPECT_FALSE(enabled);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Assert(false, enabled));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sdk::deci2::RequestCount(), 1);
}

TEST(MyAssert, PassingOrSwitchedOffAssertionsStaySilent) {
    sdk::deci2::InstallHost(Answering(0x40));
    bool enabled = true;
    EXPECT_FALSE(Assert(true, enabled));
    fAssertsDisabled = 1;
    EXPECT_FALSE(Assert(false, enabled));
    fAssertsDisabled = 0;
    EXPECT_EQ(sdk::deci2::RequestCount(), 0);
}

TEST(MyAssert, ReportsToTheDebugOutputAndAsksTheHost) {
    sdk::deci2::InstallHost(Answering(0));
    bool enabled = true;
    testing::internal::CaptureStderr();
    Assert(false, enabled);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "f.cpp:12: Assertion Failed! --> x > 1\n");
    std::vector<uint8_t> got = sdk::deci2::LastRequest();
    std::string body(got.begin() + 12, got.end() - 4);
    static const char kBody[] = "Assertion Failed\0x > 1\n\nLine 12 of file f.cpp\n\nContinue executing?";
    EXPECT_EQ(body, std::string(kBody, sizeof kBody));
    EXPECT_EQ(got[got.size() - 4], 0x18);

    // Long texts are cut to 255 characters.
    sdk::deci2::InstallHost(Answering(0));
    std::string text(400, 'q');
    testing::internal::CaptureStderr();
    Assert(false, enabled, text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "f.cpp:12: Assertion Failed! --> " + std::string(255, 'q') + "\n");
}

TEST(MyAssertDeathTest, MacroStopsInTheDebuggerOnRequest) {
    EXPECT_EXIT(
        {
            sdk::deci2::InstallHost(Answering(0x40));
            int two = 2;
            ASSERT(two == 3);
        },
        testing::ExitedWithCode(5), "Assertion Failed! --> two == 3");
}

}  // namespace messageboxtest_cpp
}  // namespace
