// Nothing a page does reaches the network: a page that asks for everything
// (links, elements, style sheets, script APIs, workers, navigations, with
// every scheme, against a listener on this machine and against host names)
// runs in a network namespace of its own with only the loopback link, under
// a tracer of the connections, datagrams and name lookups of the whole
// process tree: the program and WebKit's processes. The listener must
// accept the one connection the test makes on purpose and no other, and the
// tracer must see that connection and nothing else leave.
#include "listener.h"
#include "sciter/sciter.h"
#include "watched_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

extern "C" const unsigned char test_pages[];
extern "C" const size_t test_pages_size;

namespace {

using json = nlohmann::json;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The connection the test makes on purpose: it shows that the listener and
// the tracer both see a connection when one is made.
bool connectOnPurpose(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return connected;
}

// The window of the probing page. Its host callback answers the page with
// the listener's port written into its markup, so that the parser asks too.
class ReachWindow : public sciter::window {
  public:
    ReachWindow(std::string page, std::atomic<bool>* reported)
        : sciter::window(SW_MAIN | SW_TITLEBAR), page_(std::move(page)), reported_(*reported) {
        static const sciter::interface_description<ReachWindow> description(
            "testInterface", {{"report", {1, [](ReachWindow& w, const std::vector<sciter::value>&) {
                                              w.reported_ = true;
                                              return sciter::value(1);
                                          }}}});
        setup_callback();
        set_interface(description, this);
    }

  protected:
    bool on_load_data(const char* url, const uint8_t** data, size_t* size) override {
        if (std::string(url).rfind("this://app/reach.htm", 0) != 0)
            return false;
        *data = reinterpret_cast<const uint8_t*>(page_.data());
        *size = page_.size();
        return true;
    }

  private:
    std::string page_;
    std::atomic<bool>& reported_;
};

// The engine's diagnostics on the test's error output, for a failing run.
class ErrorOutput : public sciter::debug_output {
  public:
    void output(unsigned, unsigned severity, const std::u16string& text) override {
        if (severity == SCITER_SEVERITY_INFO)
            return;
        std::string line;
        for (char16_t c : text)
            line += c < 0x80 ? static_cast<char>(c) : '?';
        std::fprintf(stderr, "engine: %s\n", line.c_str());
    }
};

// Runs inside the namespace and the tracer (started by the test below).
TEST(EngineReachInsideTest, DISABLED_ThePageAsksForEverything) {
    const char* resultPath = std::getenv("SCITER_REACH_RESULT");
    ASSERT_NE(resultPath, nullptr);
    Listener v4(AF_INET, 0);
    ASSERT_TRUE(v4.ok());
    Listener v6(AF_INET6, v4.port());
    ASSERT_TRUE(connectOnPurpose(v4.port()));
    // The listener has seen that connection before the page starts.
    for (int i = 0; i < 500 && v4.accepted() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int before = v4.accepted();

    ASSERT_TRUE(sciter::application::start(0, nullptr));
    ErrorOutput output;
    sciter::api()->setOption(nullptr, SCITER_OPT_SCRIPT_RUNTIME_FEATURES, 15);
    ASSERT_TRUE(sciter::api()->openArchive(test_pages, test_pages_size));
    std::string page = readFile(SCITER_REACH_PAGE);
    ASSERT_FALSE(page.empty());
    page = std::regex_replace(page, std::regex("PORT"), std::to_string(v4.port()));
    std::atomic<bool> reported{false};
    auto* w = new ReachWindow(page, &reported);
    const std::string url = "this://app/reach.htm?port=" + std::to_string(v4.port());
    ASSERT_TRUE(w->load_file(url.c_str()));
    w->expand();

    const int code = runWatched(sciter::application::run, std::chrono::seconds(90));
    sciter::application::shutdown();

    std::ofstream(resultPath) << json{
        {"port", v4.port()},
        {"before", before},
        {"accepted", v4.accepted() + v6.accepted()},
        {"reported", reported.load()},
        {"code", code}}.dump();
}

struct Trace {
    std::vector<std::string> connects; // to IPv4 and IPv6 addresses
    std::vector<std::string> sends;    // datagrams to IPv4 and IPv6 addresses
    std::vector<std::string> lookups;  // anything to port 53
};

Trace readTrace(const std::string& path) {
    Trace t;
    std::ifstream in(path);
    std::string line;
    const std::regex inet("sa_family=AF_INET6?\\b");
    while (std::getline(in, line)) {
        const bool toInet = std::regex_search(line, inet);
        if (line.find("htons(53)") != std::string::npos)
            t.lookups.push_back(line);
        if (!toInet)
            continue;
        if (line.find("connect(") != std::string::npos)
            t.connects.push_back(line);
        else if (line.find("sendto(") != std::string::npos || line.find("sendmsg(") != std::string::npos ||
                 line.find("sendmmsg(") != std::string::npos)
            t.sends.push_back(line);
    }
    return t;
}

TEST(EngineReachTest, NoPageReachesTheNetworkWhateverItAsks) {
    // The namespace has the loopback link and, so that it looks like a
    // machine on a network (WebKit looks names up only then), a link with
    // a default route to a gateway that is not there.
    const std::string network = "ip link set lo up && ip link add yarvo0 type veth peer name yarvo1 && "
                                "ip addr add 10.9.9.1/24 dev yarvo0 && ip link set yarvo0 up && "
                                "ip link set yarvo1 up && ip route add default via 10.9.9.2";
    if (std::system(("unshare -rn sh -c '" + network + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "this machine gives a user no network namespace with a link";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sciter-reach-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string trace = (folder / "trace.log").string();
    const std::string result = (folder / "result.json").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "SCITER_REACH_RESULT='" + result + "' unshare -rn sh -c \"" + network +
                                " && exec strace -f -qq -o '" + trace +
                                "' -e trace=connect,sendto,sendmsg,sendmmsg '" + self +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=EngineReachInsideTest.DISABLED_ThePageAsksForEverything\"";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    const json r = json::parse(readFile(result), nullptr, false);
    ASSERT_TRUE(r.is_object()) << "the run inside the namespace gave no result";
    EXPECT_EQ(r["code"], 0) << "the page's loop ended by the watchdog";
    EXPECT_TRUE(r["reported"].get<bool>()) << "the page never ran to its end";
    EXPECT_EQ(r["before"], 1) << "the listener did not see the connection made on purpose";
    EXPECT_EQ(r["accepted"], 1) << "a page's request reached the listener";

    const Trace t = readTrace(trace);
    const std::string port = "htons(" + std::to_string(r["port"].get<int>()) + ")";
    ASSERT_GE(t.connects.size(), 1u);
    EXPECT_NE(t.connects[0].find(port), std::string::npos)
        << "the tracer did not see the connection made on purpose";
    EXPECT_EQ(t.connects.size(), 1u) << "connections besides the one made on purpose, the first:\n"
                                     << (t.connects.size() > 1 ? t.connects[1] : "");
    EXPECT_TRUE(t.sends.empty()) << t.sends.size() << " datagrams, the first:\n"
                                 << (t.sends.empty() ? "" : t.sends[0]);
    EXPECT_TRUE(t.lookups.empty()) << t.lookups.size() << " name lookups, the first:\n"
                                   << (t.lookups.empty() ? "" : t.lookups[0]);
    if (!HasFailure())
        std::filesystem::remove_all(folder);
    else
        std::fprintf(stderr, "trace kept in %s\n", trace.c_str());
}

} // namespace
