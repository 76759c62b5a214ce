// The vendor command protocol, the descriptor and attribute requests, and the
// mode switch, through the HID class.
#include "router_fixture.h"

using namespace routertest;

namespace {

class Commands : public RouterTest {
protected:
    void SetUp() override
    {
        RouterTest::SetUp();
        // Reads are held for every test here, so whatever the router queues waits until a test
        // releases the HID class's reads or sends a read of its own.
        plug(machine::TabletModel::TiltDigitizer, /*holdReads=*/true);
    }

    // IOCTL_HID_WRITE_REPORT as the HID class sends it, with any packet.
    NTSTATUS writeRequest(HID_XFER_PACKET* packet, size_t inputLength, size_t* information)
    {
        // The one transfer packet serves as both the input and the output buffer, with an output
        // length of 0. The pump runs any work the write queued before the caller checks the
        // results.
        NTSTATUS status = hid_->request(device_, IOCTL_HID_WRITE_REPORT, packet, inputLength, packet, 0, information);
        kmdf::pump();
        return status;
    }
};

// Every row of the router's answers to a write, good and bad. A refused write
// changes nothing: nothing is queued, no flag moves, the tablet hears nothing.
TEST_F(Commands, WriteRequestsAnswerAsTheProtocolSays)
{
    // Each row is one write and the answer it must get. Rows that fail each break exactly one rule
    // the router checks.
    struct Row {
        const char* what;
        Bytes report;                // empty: no transfer packet at all
        size_t inputLength;          // the request's input buffer length
        uint32_t reportBufferLen;    // 0xFFFFFFFF: the report's own length
        // When set, the first framework call that can be made to fail does fail. This is what
        // drives the two rows that expect STATUS_INSUFFICIENT_RESOURCES.
        bool failFirstInjectableCall;
        NTSTATUS status;
        size_t information;
    };
    const uint32_t own = 0xFFFFFFFF;
    // A command one byte short of a full one, which the "16-byte command" row must see refused.
    Bytes sixteen = command(0xEE, 2, 1);
    sixteen.pop_back();
    // The size of one transfer packet is the input length the HID class passes; the first row goes
    // one byte under the 16-byte floor.
    const size_t packet = sizeof(HID_XFER_PACKET);
    // The inject rows refuse a length that does not match a declared input report: ID 0x01 is
    // taken at 10 bytes in a later test but refused here at 9, 14 and 15. Button packets and 0xEE
    // frames are never injectable. The two memory rows are writes that would succeed, so only the
    // failed call can refuse them.
    const Row rows[] = {
        {"input buffer under 16 bytes", command(0xEE, 2, 1), 15, own, false, STATUS_BUFFER_TOO_SMALL, 0},
        {"no transfer packet", {}, packet, own, false, STATUS_INVALID_DEVICE_REQUEST, 0},
        {"report length 0", command(0xEE, 2, 1), packet, 0, false, STATUS_BUFFER_TOO_SMALL, 0},
        {"keyboard LEDs are ignored", {0x03, 0x02}, packet, own, false, STATUS_SUCCESS, 2},
        {"report 0x01 is no command", command(0x01, 2, 1), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"16-byte command", sixteen, packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"command 0", command(0xEE, 0, 0), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"command 11", command(0xEE, 11, 0), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject length 15", command(0xEE, 1, 15, {0x01}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject length 14", command(0xEE, 1, 14, {0x01}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject length 0", command(0xEE, 1, 0), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject a control frame", command(0xEE, 1, 14, {0xEE, 2, 1}), packet, own, false, STATUS_INVALID_PARAMETER,
         0},
        {"inject a button packet", command(0xEE, 1, 8, {0x04}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject a pen report of 9 bytes", command(0xEE, 1, 9, {0x01}), packet, own, false,
         STATUS_INVALID_PARAMETER, 0},
        {"relay length 15", command(0xEF, 9, 15), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"calibration source 4", command(0xEE, 3, 4), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"calibration target 4", command(0xEE, 4, 4), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"tablet mode param 0", command(0xEE, 10, 0, {1}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"tablet mode param 2", command(0xEE, 10, 2, {1}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"tablet mode param 255", command(0xEE, 10, 255, {1}), packet, own, false, STATUS_INVALID_PARAMETER, 0},
        {"inject without memory", command(0xEE, 1, 6, {0x02, 1, 0, 0x10, 0, 0x10}), packet, own, true,
         STATUS_INSUFFICIENT_RESOURCES, 0},
        {"relay without memory", command(0xEF, 9, 2, {1, 1}), packet, own, true, STATUS_INSUFFICIENT_RESOURCES, 0},
    };
    // The forwarding flag must still be TRUE after every row. Even the keyboard row, which
    // succeeds, leaves it alone.
    PDEVICE_EXTENSION ext = extension();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Copied because the packet's buffer pointer must be writable and the row is const.
        Bytes report = row.report;
        HID_XFER_PACKET xfer{};
        // An empty row passes no packet at all, as both the input and the output buffer, which
        // gives the "no transfer packet" row.
        xfer.reportBuffer = report.empty() ? nullptr : report.data();
        xfer.reportBufferLen = row.reportBufferLen == own ? static_cast<ULONG>(report.size()) : row.reportBufferLen;
        xfer.reportId = report.empty() ? 0 : report[0];
        // Armed just before the request and disarmed right after it, so the pump and later rows
        // run without injected failures.
        if (row.failFirstInjectableCall)
            kmdf::failNthCall(1);
        // Starts at 99 so that a router which never sets the returned length is caught; every row
        // expects 0 or 2.
        size_t information = 99;
        NTSTATUS status = hid_->request(device_, IOCTL_HID_WRITE_REPORT, report.empty() ? nullptr : &xfer,
                                        row.inputLength, report.empty() ? nullptr : &xfer, 0, &information);
        kmdf::failNthCall(0);
        kmdf::pump();
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(information, row.information);
        // A queued report would hold tagged pool memory while reads are held, so 0 bytes means
        // nothing was queued.
        EXPECT_EQ(kmdf::livePoolBytesWithTag(ROUTER_POOL_TAG), 0u) << "nothing is queued";
        EXPECT_EQ(ext->ForwardPenReports, TRUE);
        EXPECT_TRUE(tablet_->featureReports().empty());
    }
}

TEST_F(Commands, InjectedPointerReportReachesWindows)
{
    // With reads released, the report command 1 queues goes straight out to Windows during the
    // write.
    hid_->holdReads(device_, false);
    ASSERT_EQ(control(command(0xEE, 1, 6, {0x02, 0x01, 0x00, 0x10, 0x00, 0x10})), STATUS_SUCCESS);
    auto input = windows();
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].collection, "pointer");
    EXPECT_EQ(input[0].report, (Bytes{0x02, 0x01, 0x00, 0x10, 0x00, 0x10}));
}

TEST_F(Commands, EveryDeclaredInputReportCanBeInjected)
{
    hid_->holdReads(device_, false);
    struct Row {
        Bytes report;
        const char* collection; // "" for a vendor channel
    };
    // Each declared input collection gets one row. The 0xEF row goes out on the vendor channel,
    // read through the wintab handle and not by Windows.
    const Row rows[] = {
        {{0x01, 0x11, 0x10, 0x00, 0x20, 0x00, 0x00, 0x04, 0x05, 0xFB}, "pen"},
        {{0x02, 0x00, 0x00, 0x00, 0xFF, 0x1F}, "pointer"},
        {{0x06, 0x01, 0xFF, 0x00, 0x00}, "mouse"},
        {{0x03, 0x02, 0x00, 0x04, 0, 0, 0, 0, 0}, "keyboard"},
        {{0xEF, 0x01, 0x11, 0x10, 0x00, 0x20, 0x00, 0x00, 0x04, 0x40, 0x2D}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.collection);
        hid_->clearWindowsInput();
        // The length byte is the report's own size, since a mismatched length is refused.
        ASSERT_EQ(control(command(0xEE, 1, uint8_t(row.report.size()), row.report)), STATUS_SUCCESS);
        if (*row.collection) {
            auto input = windows();
            ASSERT_EQ(input.size(), 1u);
            EXPECT_EQ(input[0].collection, row.collection);
            EXPECT_EQ(input[0].report, row.report);
        } else {
            auto got = drain(*wintab_);
            ASSERT_EQ(got.size(), 1u);
            // The vendor read returns a buffer longer than the report, so only its first 11 bytes
            // are compared.
            EXPECT_EQ(Bytes(got[0].begin(), got[0].begin() + 11), row.report);
        }
    }
}

TEST_F(Commands, NotificationOnTheWintabChannelComesOutOnTheControlChannel)
{
    hid_->holdReads(device_, false);
    // A 0xEF command of type 9 written on the wintab handle comes out as one control-channel
    // frame: 0xEE, 0x02, the data length 2 and the two data bytes, zero-padded to
    // VENDOR_REPORT_LENGTH. Nothing comes back on the wintab handle.
    ASSERT_EQ(write(*wintab_, command(0xEF, 9, 2, {0x01, 0x01})), STATUS_SUCCESS);
    Bytes expected = {0xEE, 0x02, 0x02, 0x01, 0x01};
    expected.resize(VENDOR_REPORT_LENGTH, 0);
    EXPECT_EQ(controlFrames(), std::vector<Bytes>{expected});
    EXPECT_TRUE(drain(*wintab_).empty());
}

// The mode switch as the tablet sees it: the whole setup packet of a
// SET_REPORT for feature report 2 on interface 0, and its data stage.
TEST_F(Commands, TabletModeCommandSendsTheModeSwitchFeature)
{
    struct Row {
        uint8_t data0;
        uint8_t mode;
    };
    // A nonzero data byte, 5 or 1, means on and 0 means off. The repeated on and the closing off
    // still each send a transfer, so a command is never skipped because the mode is unchanged.
    const Row rows[] = {{0, TABLET_MODE_OFF}, {5, TABLET_MODE_ON}, {1, TABLET_MODE_ON}, {0, TABLET_MODE_OFF}};
    size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.data0));
        ASSERT_EQ(control(command(0xEE, 10, 1, {row.data0})), STATUS_SUCCESS);
        const auto requests = tablet_->controlRequests();
        // Other control requests may come first, so only the newest is checked. `sent` counts
        // feature reports, and each command adds exactly one.
        ASSERT_GE(requests.size(), sent + 1);
        const auto& request = requests.back();
        EXPECT_EQ(request.setup.bmRequestType, 0x21) << "host to device, class, interface";
        EXPECT_EQ(request.setup.bRequest, 0x09) << "SET_REPORT";
        EXPECT_EQ(request.setup.wValue, 0x0302) << "feature report, report ID 2";
        EXPECT_EQ(request.setup.wIndex, 0) << "interface 0";
        EXPECT_EQ(request.setup.wLength, 4);
        // The data stage is report ID 2, then 0x04, 0x03 and the requested mode.
        EXPECT_EQ(request.data, (Bytes{0x02, 0x04, 0x03, row.mode}));
        EXPECT_EQ(tablet_->featureReports().size(), ++sent);
        EXPECT_EQ(tablet_->mode(), row.mode);
    }
}

// Command 10 needs nothing the moment it runs: the device's one work item
// was made when the device was added, so only the parameter can fail it.
TEST_F(Commands, TabletModeFailsOnlyForAParameterOtherThanOne)
{
    // The work item must already exist before any command arrives.
    ASSERT_NE(extension()->ModeSwitchWorkItem, nullptr);
    // Every parameter but 1, from 0 through 255, is refused, even with a data byte that would
    // switch the mode on.
    for (int param = 0; param <= 255; ++param) {
        if (param == 1)
            continue;
        ASSERT_EQ(control(command(0xEE, 10, uint8_t(param), {1})), STATUS_INVALID_PARAMETER) << param;
    }
    EXPECT_TRUE(tablet_->featureReports().empty());

    // Whatever the framework would refuse now, the command goes through.
    NTSTATUS status = STATUS_PENDING;
    Bytes on = command(0xEE, 10, 1, {1});
    // Any create, allocation or send that command 10 made would use up this armed failure. The
    // flag is therefore read while the failure is still armed.
    kmdf::failNthCall(1);
    // The write completes at once with success; the switch itself waits for the pump.
    control_->startWrite(on.data(), on.size(), [&](NTSTATUS s, size_t) { status = s; });
    const bool injected = kmdf::injectedFailureHappened();
    kmdf::failNthCall(0);
    EXPECT_FALSE(injected) << "command 10 makes no create, allocation or send of its own";
    EXPECT_EQ(status, STATUS_SUCCESS);
    // The pump runs the work item, which sends the feature for the mode last asked for.
    kmdf::pump();
    EXPECT_EQ(tablet_->mode(), TABLET_MODE_ON);
}

// Commands 10 that come while the work item is queued are served by that one
// run: one transfer, with the last command's mode.
TEST_F(Commands, ModeCommandsWhileTheWorkItemIsQueuedSendOnlyTheLastMode)
{
    struct Row {
        const char* what;
        Bytes modes; // data[0] of each command, in order
        uint8_t sent;
    };
    // Any nonzero data byte asks for on, so 7 in "off then on" ends the row on.
    const Row rows[] = {
        {"one on", {1}, TABLET_MODE_ON},
        {"on then off", {1, 0}, TABLET_MODE_OFF},
        {"off then on", {0, 7}, TABLET_MODE_ON},
        {"many, ending off", {1, 0, 1, 1, 0, 1, 0, 0}, TABLET_MODE_OFF},
        {"many, ending on", {0, 1, 0, 0, 1, 0, 1}, TABLET_MODE_ON},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The tablet's feature list carries over from row to row, so each row counts only what it
        // adds.
        const size_t before = tablet_->featureReports().size();
        for (uint8_t mode : row.modes) {
            NTSTATUS status = STATUS_PENDING;
            Bytes report = command(0xEE, 10, 1, {mode});
            // Every write completes at once; none of them waits for the queued work item.
            control_->startWrite(report.data(), report.size(), [&](NTSTATUS s, size_t) { status = s; });
            ASSERT_EQ(status, STATUS_SUCCESS);
        }
        EXPECT_EQ(kmdf::pump(), 1u) << "one work item ran once";
        const auto features = tablet_->featureReports();
        ASSERT_EQ(features.size(), before + 1);
        EXPECT_EQ(features.back(), (Bytes{0x02, 0x04, 0x03, row.sent}));
        // At no time was more than one transfer outstanding.
        EXPECT_EQ(tablet_->peakTransfers(), 1u);
    }
}

TEST_F(Commands, DescriptorsAndAttributes)
{
    struct Row {
        const char* what;
        uint32_t code;
        size_t bufferLength;
        NTSTATUS status;
        Bytes expected; // the whole answer; empty when it fails
    };
    // The answer has the HID_DEVICE_ATTRIBUTES layout: Size 32, then vendor ID, product ID and
    // version number, each low byte first, with the remaining bytes zero.
    Bytes attributes(32, 0);
    attributes[0] = 32;
    attributes[4] = uint8_t(tablet_->vendorId());
    attributes[5] = uint8_t(tablet_->vendorId() >> 8);
    attributes[6] = uint8_t(tablet_->productId());
    attributes[7] = uint8_t(tablet_->productId() >> 8);
    attributes[8] = 0x02;
    attributes[9] = 0x01;
    // Each size that is too small sits below its answer: 8 against the 9-byte descriptor and 31
    // against 32 attributes. The report descriptor is refused at 386 bytes and answered whole at
    // 400.
    const Row rows[] = {
        {"HID descriptor", IOCTL_HID_GET_DEVICE_DESCRIPTOR, 9, STATUS_SUCCESS,
         Bytes(RouterHidDescriptor, RouterHidDescriptor + 9)},
        {"HID descriptor, 8 bytes", IOCTL_HID_GET_DEVICE_DESCRIPTOR, 8, STATUS_BUFFER_TOO_SMALL, {}},
        {"report descriptor", IOCTL_HID_GET_REPORT_DESCRIPTOR, 400, STATUS_SUCCESS,
         Bytes(RouterReportDescriptor, RouterReportDescriptor + sizeof RouterReportDescriptor)},
        {"report descriptor, 386 bytes", IOCTL_HID_GET_REPORT_DESCRIPTOR, 386, STATUS_BUFFER_TOO_SMALL, {}},
        {"attributes", IOCTL_HID_GET_DEVICE_ATTRIBUTES, 40, STATUS_SUCCESS, attributes},
        {"attributes, 31 bytes", IOCTL_HID_GET_DEVICE_ATTRIBUTES, 31, STATUS_BUFFER_TOO_SMALL, {}},
        {"activate", IOCTL_HID_ACTIVATE_DEVICE, 0, STATUS_NOT_SUPPORTED, {}},
        {"deactivate", IOCTL_HID_DEACTIVATE_DEVICE, 0, STATUS_NOT_SUPPORTED, {}},
        {"get feature", IOCTL_HID_GET_FEATURE, 0, STATUS_NOT_SUPPORTED, {}},
        {"get string", IOCTL_HID_GET_STRING, 64, STATUS_NOT_SUPPORTED, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One extra 0xCC byte past the length catches a write beyond the buffer. When a request
        // fails, the whole buffer must stay 0xCC.
        Bytes buffer(row.bufferLength + 1, 0xCC);
        size_t information = 99;
        // A length of 0 passes no buffer at all, as for activate and deactivate.
        NTSTATUS status = hid_->request(device_, row.code, nullptr, 0, row.bufferLength ? buffer.data() : nullptr,
                                        row.bufferLength, &information);
        EXPECT_EQ(status, row.status);
        if (row.expected.empty()) {
            EXPECT_EQ(information, 0u);
            EXPECT_EQ(buffer, Bytes(row.bufferLength + 1, 0xCC)) << "nothing written";
        } else {
            ASSERT_EQ(information, row.expected.size());
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(information)), row.expected);
        }
    }
}

TEST_F(Commands, SetFeatureChecksThePacketAndSendsNothing)
{
    Bytes report = {0x05, 0x01};
    // A two-byte feature report with ID 0x05. SET_FEATURE is checked like a write, but even when
    // it succeeds nothing reaches the tablet.
    HID_XFER_PACKET xfer{report.data(), 2, 0x05};
    size_t information = 99;
    EXPECT_EQ(hid_->request(device_, IOCTL_HID_SET_FEATURE, &xfer, sizeof xfer, &xfer, 0, &information),
              STATUS_SUCCESS);
    EXPECT_EQ(information, 0u);
    // An input length of 15 falls under the 16-byte floor.
    EXPECT_EQ(hid_->request(device_, IOCTL_HID_SET_FEATURE, &xfer, 15, &xfer, 0, &information),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(hid_->request(device_, IOCTL_HID_SET_FEATURE, nullptr, sizeof xfer, nullptr, 0, &information),
              STATUS_INVALID_DEVICE_REQUEST);
    xfer.reportBufferLen = 0;
    EXPECT_EQ(hid_->request(device_, IOCTL_HID_SET_FEATURE, &xfer, sizeof xfer, &xfer, 0, &information),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_TRUE(tablet_->featureReports().empty());
}

// The idle request goes down to the USB bus, which keeps it until the device
// leaves its working state.
TEST_F(Commands, IdleNotificationGoesDownToTheBus)
{
    // Static, because a lambda with no captures is the only kind that converts to the callback's
    // function pointer. It is reset to 0 because a static keeps its count between runs.
    static int idleCalls;
    idleCalls = 0;
    HID_SUBMIT_IDLE_NOTIFICATION_CALLBACK_INFO info{[](PVOID) { ++idleCalls; }, nullptr};
    NTSTATUS status = STATUS_PENDING;
    hid_->sendRequest(device_, IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST, &info, sizeof info, nullptr, 0,
                      [&](NTSTATUS s, size_t) { status = s; });
    // The callback has run once while the request stays pending at the bus.
    EXPECT_EQ(idleCalls, 1);
    EXPECT_EQ(status, STATUS_PENDING);
    // Leaving D0 completes the pending request as cancelled.
    ASSERT_EQ(hid_->setDevicePower(device_, false), STATUS_SUCCESS);
    EXPECT_EQ(status, STATUS_CANCELLED);

    NTSTATUS small = STATUS_PENDING;
    hid_->sendRequest(device_, IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST, &info, 15, nullptr, 0,
                      [&](NTSTATUS s, size_t) { small = s; });
    EXPECT_EQ(small, STATUS_BUFFER_TOO_SMALL);

    ASSERT_EQ(hid_->setDevicePower(device_, true), STATUS_SUCCESS);
    NTSTATUS unsent = STATUS_PENDING;
    // With the first injectable call failing, the request is never sent. It completes
    // STATUS_UNSUCCESSFUL and the callback does not run again.
    kmdf::failNthCall(1);
    hid_->sendRequest(device_, IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST, &info, sizeof info, nullptr, 0,
                      [&](NTSTATUS s, size_t) { unsent = s; });
    kmdf::failNthCall(0);
    EXPECT_EQ(unsent, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(idleCalls, 1);
}

} // namespace
