// Internals of the engine library shared by its sources.
#pragma once

namespace sciter_engine {

// The script every page gets before its own.
const char* runtimeScript();

} // namespace sciter_engine
