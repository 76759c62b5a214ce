// A test that reads the program log: for its length the trace level is
// raised and the log's debugger output captured.
#pragma once

#include <fxtrace_compat.h>
#include <machine/debug_output.h>

#include <gtest/gtest.h>

#include <string>

namespace cfgtest {

class LoggedTest : public ::testing::Test {
  protected:
    // Level 3 shows errors, warnings and information; 4 the trace lines too.
    explicit LoggedTest(FX::FXuint traceLevel = 3) : traceLevel(traceLevel) {}
    void SetUp() override {
        savedLevel = FX::fxTraceLevel;
        FX::fxTraceLevel = traceLevel;
        machine::startDebugOutputCapture();
    }
    void TearDown() override {
        machine::stopDebugOutputCapture();
        FX::fxTraceLevel = savedLevel;
    }
    // What the log wrote since the last call.
    static std::string log() { return machine::takeDebugOutput(); }

  private:
    FX::FXuint traceLevel;
    FX::FXuint savedLevel = 0;
};

} // namespace cfgtest
