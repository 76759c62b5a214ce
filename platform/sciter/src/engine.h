// Internals of the engine library shared by its sources.
#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

namespace sciter_engine {

// The script every page gets before its own.
const char* runtimeScript();

// Switches off what WebKit does on a page's behalf that would reach the
// network (offline.cpp); returns the names of the switches this WebKit
// lacks, empty when it has them all.
std::string keepOffTheNetwork(WebKitSettings* settings);

} // namespace sciter_engine
