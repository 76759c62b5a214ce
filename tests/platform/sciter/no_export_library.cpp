// A library named like the engine that does not export "SciterAPI".
extern "C" __attribute__((visibility("default"))) int SciterVersion() {
    return 1;
}
