// The process's one FOX application (FOX allows a single one): made on the
// first call, deleted after the last test, which frees what it owns (an
// installed translator among them). It has no display until a test
// initialises and creates it.
#pragma once

#include <fx.h>

#include <gtest/gtest.h>

namespace testsupport {

inline FXApp*& processAppSlot() {
    static FXApp* app = nullptr;
    return app;
}

class ProcessAppEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        delete processAppSlot();
        processAppSlot() = nullptr;
    }
};

inline ::testing::Environment* const processAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessAppEnvironment);

// The application, made as an App on the first call.
template <class App = FXApp> FXApp* processApp(const char* name) {
    FXApp*& app = processAppSlot();
    if (app == nullptr)
        app = new App(name, "Yarvo");
    return app;
}

} // namespace testsupport
