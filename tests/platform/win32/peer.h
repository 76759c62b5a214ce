// Starts the peer process and gives back its exit code and standard output.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct PeerResult {
    // It stays -1 when popen fails or the peer did not exit normally.
    int exitCode = -1;
    std::string output;
};

inline PeerResult runPeer(const std::string& arguments, const std::string& environment = "") {
    PeerResult result;
    // environment comes before the quoted peer path, so it must be shell variable assignments;
    // arguments go to the shell unquoted.
    const std::string command = environment + " '" WIN32_PEER_PATH "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
