// Two mouse class drivers connecting through the filter at the same time:
// exactly one connection is made.
#include "deskspan.h"

#include <gtest/gtest.h>

#include <kmdf/runtime.h>
#include <machine/mouse_stack.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

TEST(MouseFilterThreads, TwoConnectsAtOnceCannotBothSucceed)
{
    kmdf::setVerifierHandler([](const std::string& message) { ADD_FAILURE() << message; });
    // Threads dispatch only for this test; Manual and a null verifier handler are put back at its
    // end for the other tests.
    kmdf::setDispatch(kmdf::Dispatch::Threads);
    kmdf::DriverHost host(FilterDriverEntry, "deskspan");
    ASSERT_EQ(host.load(), STATUS_SUCCESS);

    // Many rounds, each on a new device, so the two connects overlap in at least some of them.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        machine::MousePort port;
        std::unique_ptr<standin::DeviceStack> stack;
        ASSERT_EQ(host.addDevice(port, stack), STATUS_SUCCESS);
        ASSERT_EQ(stack->start(), STATUS_SUCCESS);

        machine::MouseClass first, second;
        std::atomic<bool> go{false};
        NTSTATUS results[2] = {STATUS_PENDING, STATUS_PENDING};
        // Both threads spin on go so their connects start as close together as possible; results
        // is read only after both joins.
        std::thread a([&] {
            while (!go)
                std::this_thread::yield();
            results[0] = first.connect(*stack);
        });
        std::thread b([&] {
            while (!go)
                std::this_thread::yield();
            results[1] = second.connect(*stack);
        });
        go = true;
        a.join();
        b.join();

        // Exactly one success, and the other connect is refused with STATUS_SHARING_VIOLATION.
        const int successes = (results[0] == STATUS_SUCCESS) + (results[1] == STATUS_SUCCESS);
        EXPECT_EQ(successes, 1);
        EXPECT_TRUE(results[0] == STATUS_SHARING_VIOLATION || results[1] == STATUS_SHARING_VIOLATION);

        // Packets reach the one class driver that is connected.
        MOUSE_INPUT_DATA packet{};
        ULONG consumed = 0;
        ASSERT_TRUE(port.deliver(&packet, &packet + 1, &consumed));
        EXPECT_EQ(first.serviceCalls().size() + second.serviceCalls().size(), 1u);
        // The winner is whichever connect succeeded; only it may have received the packet.
        machine::MouseClass& winner = results[0] == STATUS_SUCCESS ? first : second;
        EXPECT_EQ(winner.serviceCalls().size(), 1u);
        // The stack is destroyed before port leaves scope at the end of the round.
        stack.reset();
    }
    host.unload();
    EXPECT_EQ(kmdf::liveObjectCount(), 0u);
    kmdf::setDispatch(kmdf::Dispatch::Manual);
    kmdf::setVerifierHandler(nullptr);
}

} // namespace
