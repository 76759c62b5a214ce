// Output streams to the debugger output: a string buffer whose
// synchronisation (a flush, std::endl) sends the buffered text to
// OutputDebugStringA or OutputDebugStringW and empties the buffer.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

void debugOutput(const char* text);
void debugOutput(const wchar_t* text);

template <class CharT, class Traits = std::char_traits<CharT>>
class basic_debugstreambuf : public std::basic_stringbuf<CharT, Traits> {
protected:
    int sync() override {
        const std::basic_string<CharT, Traits> text = this->str();
        if (!text.empty())
            debugOutput(text.c_str());
        this->str(std::basic_string<CharT, Traits>());
        return 0;
    }
};

typedef basic_debugstreambuf<char> debugstreambuf;
typedef basic_debugstreambuf<wchar_t> wdebugstreambuf;

// The program's two streams over the debugger output.
extern std::ostream debugOut;
extern std::wostream wdebugOut;
