// Limits of the messages a page posts to the engine's script message
// handlers (sciterCall, sciterConsole, sciterWindow).
//
// The runtime marshals a value at most 32 levels deep (runtime_script.cpp);
// with the message's own object and the markers of references, what it
// posts stays under 40 levels of arrays and objects. But a page can post to
// the handlers directly, past the runtime, and parsing, copying and walking
// a JSON value all recurse into its nesting: the text of a message is
// checked, in one pass, before anything parses it, and a call's arguments
// are counted before anything copies them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

namespace sciter_engine {

// Far above what a page sends (its settings are kilobytes), far below what
// would hold the page's thread.
constexpr size_t kPageMessageMaxBytes = 8u << 20;
// Twice what the runtime's marshalling gives.
constexpr int kPageMessageMaxDepth = 64;
// A method takes the arguments it declares; none declares this many.
constexpr size_t kPageCallMaxArguments = 64;

// Why the text of a message is refused (its size, or its depth of arrays
// and objects outside strings), or empty when it keeps the limits.
std::string pageMessageFault(const std::string& text);

// Why a parsed call is refused for its count of arguments, or empty.
std::string pageCallFault(const nlohmann::json& call);

} // namespace sciter_engine
