/*
 * Makes the same two log calls with verbose output off and then on, and compares what reached
 * stderr with what a LogCapture attached around the calls holds.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Log, DebugLinesReachStderrOnlyWhenVerboseAndCapturesAlways) {
    struct Case {
        bool verbose;
        bool debugOnStderr;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.verbose ? "verbose" : "quiet");
        // Set before either capture starts, so both log calls of a case run under one setting.
        LogSinks::SetVerbose(c.verbose);
        LogCapture capture;
        testing::internal::CaptureStderr();
        Log("Credential file cannot be written");
        Debug("Call RPC:0 100");
        const std::string err = testing::internal::GetCapturedStderr();
        // The switch is static, so it is turned off again before the checks; otherwise it would
        // stay on for later tests in the process.
        LogSinks::SetVerbose(false);
        EXPECT_NE(err.find("Credential file cannot be written\n"), std::string::npos);
        EXPECT_EQ(err.find("Call RPC:0 100") != std::string::npos, c.debugOnStderr);
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Credential file cannot be written",
                                                             "Call RPC:0 100"}));
        // Each line keeps the level it was written at.
        EXPECT_TRUE(capture.Contains("Call RPC", LogLevel::Debug));
        EXPECT_FALSE(capture.Contains("Call RPC", LogLevel::Info));
        EXPECT_TRUE(capture.Contains("Credential file", LogLevel::Info));
        EXPECT_FALSE(capture.Contains("Credential file", LogLevel::Debug));
    }
}
