#include "page_message.h"

#include <nlohmann/json.hpp>

namespace sciter_engine {

std::string pageMessageFault(const std::string& text) {
    if (text.size() > kPageMessageMaxBytes)
        return std::to_string(text.size()) + " bytes, more than " + std::to_string(kPageMessageMaxBytes);
    // JSON's own lexing, as far as depth goes: brackets count outside
    // strings only, and a backslash in a string escapes the next character
    // (so that "\"" does not end it and "\\" does). Text that is not JSON
    // fails to parse at or before the first place where it differs.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kPageMessageMaxDepth)
                return "nested deeper than " + std::to_string(kPageMessageMaxDepth) + " levels";
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string();
}

std::string pageCallFault(const nlohmann::json& call) {
    if (call.is_object() && call.contains("args") && call["args"].is_array() &&
        call["args"].size() > kPageCallMaxArguments)
        return std::to_string(call["args"].size()) + " arguments, more than " +
               std::to_string(kPageCallMaxArguments);
    return std::string();
}

} // namespace sciter_engine
