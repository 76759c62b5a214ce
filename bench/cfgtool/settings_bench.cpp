// A save of the settings file as every change makes it (a slider drag makes
// one per step): the whole document printed, written beside the file,
// flushed to the disk and moved over it, the two registry values, and the
// post to the worker's queue. The same document printed alone, for scale.
#include "deviceservice.h"
#include "notificationcenter.h"
#include "settingsdoc.h"
#include "settingsmodel.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <windows.h>

#include <cstdlib>
#include <memory>

namespace {

// The installed defaults, as a user's file holds them.
std::unique_ptr<tinyxml2::XMLDocument> defaults() {
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    document->LoadFile(YARVO_CFGTOOL_BINARY_DIR "/" SETTINGS_FILE_NAME);
    return document;
}

void BM_SaveConfig(benchmark::State& state) {
    // A machine of its own (the settings file and the registry live in it),
    // on the disk where temporary files go.
    if (std::getenv("YARVO_MACHINE_DIR") == nullptr) {
        static char folder[] = "/tmp/yarvo-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr)
            ::setenv("YARVO_MACHINE_DIR", folder, 1);
    }
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, GENERAL_KEY_PATH, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegCloseKey(key);
    DeviceService service;
    service.settingsDocument = defaults();
    FXNotificationCenter center;
    service.notificationCenter = &center;
    tinyxml2::XMLDocument* document = service.settingsDocument.get();
    ElementRef damping{findOrCreateElement(document, "PressureDamping", nullptr), document};
    int step = 0;
    for (auto _ : state) {
        setElementInt(damping, step++ % 10);
        service.saveConfig();
        center.dispatchPending(); // nobody observes: the queue is emptied
    }
    service.notificationCenter = nullptr;
}
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMicrosecond);

void BM_DocumentText(benchmark::State& state) {
    auto document = defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(documentText(document.get()));
}
BENCHMARK(BM_DocumentText)->Unit(benchmark::kMicrosecond);

} // namespace
