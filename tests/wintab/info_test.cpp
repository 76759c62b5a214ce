// WTInfoA and WTInfoW: sizes, values, strings narrow and wide, the default
// contexts as the desktop and the target-display setting change, and the
// status counts.
#include "wintab_fixture.h"

#include "info_answers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace wintab_test;

namespace {

// Adds nothing to WintabTest; it only gives these tests their own suite name.
class InfoTest : public WintabTest {};

// Bytes of a wide string of n characters with its terminator.
constexpr UINT W(UINT n) {
    // Counts the terminator as one more character, so W(21) is 22 WCHARs: 44 bytes with a 2-byte
    // WCHAR and 88 with a 4-byte one, which keeps the expected sizes right on both platforms.
    return (n + 1) * static_cast<UINT>(sizeof(WCHAR));
}

// The size the call returned, with a copy of exactly that many bytes from the output buffer.
struct Answer {
    UINT size;
    std::vector<BYTE> bytes;
};

// Asks with a buffer full of a guard byte and returns what was written; a
// write beyond the answered size fails the test.
Answer ask(UINT category, UINT index, bool wide) {
    // Every byte starts as 0xCD, so any byte the call changes past its answered size shows up. An
    // answer must fit in these 4096 bytes, because the scan and the copy below both start at size.
    std::vector<BYTE> buffer(4096, 0xCD);
    const UINT size =
        wide ? WTInfoW(category, index, buffer.data()) : WTInfoA(category, index, buffer.data());
    // Reports only the first stray byte for a query. ADD_FAILURE does not stop the test, so the
    // caller still gets its Answer.
    for (size_t i = size; i < buffer.size(); ++i) {
        if (buffer[i] != 0xCD) {
            ADD_FAILURE() << "category " << category << " index " << index << " wrote beyond its size "
                          << size;
            break;
        }
    }
    // An answer of size 0 gives an empty byte vector.
    return {size, std::vector<BYTE>(buffer.begin(), buffer.begin() + size)};
}

// Always asks through WTInfoW. A size other than sizeof(UINT) fails the check but still returns
// value, which is then 0 if nothing was written.
UINT askUint(UINT category, UINT index) {
    UINT value = 0;
    EXPECT_EQ(WTInfoW(category, index, &value), sizeof(UINT)) << category << "/" << index;
    return value;
}

// Every index of every category: the size answered for a null output, and
// that a real output gets exactly that many bytes.
TEST_F(InfoTest, SizesOfEveryAnswerNarrowAndWide) {
    // Index 0 of a context category answers the whole record, whose size differs between the
    // narrow and wide forms. The name field is LCNAMELEN WCHARs wide and LCNAMELEN bytes narrow.
    const UINT ctxW = sizeof(LOGCONTEXTW), ctxA = sizeof(LOGCONTEXTA);
    const UINT nameW = LCNAMELEN * sizeof(WCHAR);
    // Each row covers the indices first to last inclusive and gives the wide and narrow sizes for
    // all of them. A size of 0 means the query is not answered, as for unknown categories such as
    // 5 and 600, or for cursor row 6.
    const struct {
        UINT category, first, last, wide, narrow;
    } cases[] = {
        {0, 1, 3, 0, 0},
        {WTI_INTERFACE, 0, 0, 0, 0},
        {WTI_INTERFACE, IFC_WINTABID, IFC_WINTABID, W(21), 22},
        {WTI_INTERFACE, IFC_SPECVERSION, IFC_IMPLVERSION, 2, 2},
        {WTI_INTERFACE, IFC_NDEVICES, IFC_NMANAGERS, 4, 4},
        {WTI_INTERFACE, IFC_NMANAGERS + 1, IFC_NMANAGERS + 5, 0, 0},
        {WTI_STATUS, 0, 0, 0, 0},
        {WTI_STATUS, STA_CONTEXTS, STA_SYSBTNUSE, 4, 4},
        {WTI_STATUS, STA_SYSBTNUSE + 1, STA_SYSBTNUSE + 5, 0, 0},
        {WTI_DEFCONTEXT, 0, 0, ctxW, ctxA},
        {WTI_DEFCONTEXT, CTX_NAME, CTX_NAME, nameW, LCNAMELEN},
        {WTI_DEFCONTEXT, CTX_OPTIONS, CTX_SYSSENSY, 4, 4},
        {WTI_DEFCONTEXT, CTX_SYSSENSY + 1, CTX_SYSSENSY + 5, 0, 0},
        {WTI_DEFSYSCTX, 0, 0, ctxW, ctxA},
        {WTI_DEFSYSCTX, CTX_NAME, CTX_NAME, nameW, LCNAMELEN},
        {WTI_DEFSYSCTX, CTX_OPTIONS, CTX_SYSSENSY, 4, 4},
        {WTI_DDCTXS, 0, 0, ctxW, ctxA},
        {WTI_DDCTXS, CTX_OPTIONS, CTX_SYSSENSY, 4, 4},
        {WTI_DSCTXS, 0, 0, ctxW, ctxA},
        {WTI_DSCTXS, CTX_NAME, CTX_NAME, nameW, LCNAMELEN},
        {WTI_DDCTXS + 1, 0, CTX_SYSSENSY, 0, 0},
        {WTI_DSCTXS + 1, 0, CTX_SYSSENSY, 0, 0},
        {WTI_DEVICES, 0, 0, 0, 0},
        {WTI_DEVICES, DVC_NAME, DVC_NAME, W(19), 20},
        {WTI_DEVICES, DVC_HARDWARE, DVC_ZMARGIN, 4, 4},
        {WTI_DEVICES, DVC_X, DVC_TPRESSURE, 16, 16},
        {WTI_DEVICES, DVC_ORIENTATION, DVC_ORIENTATION, 48, 48},
        {WTI_DEVICES, DVC_ROTATION, DVC_ROTATION, 0, 0},
        {WTI_DEVICES, DVC_PNPID, DVC_PNPID, W(7), 8},
        {WTI_DEVICES, DVC_PNPID + 1, DVC_PNPID + 5, 0, 0},
        {WTI_DEVICES + 1, DVC_NAME, DVC_PNPID, 0, 0},
        {WTI_CURSORS, 0, 0, 0, 0},
        {WTI_CURSORS, CSR_NAME, CSR_NAME, W(4), 5},
        {WTI_CURSORS, CSR_ACTIVE, CSR_PKTDATA, 4, 4},
        {WTI_CURSORS, CSR_BUTTONS, CSR_BUTTONBITS, 1, 1},
        {WTI_CURSORS, CSR_BTNNAMES, CSR_BTNNAMES, W(44), 45},
        {WTI_CURSORS, CSR_BUTTONMAP, CSR_SYSBTNMAP, 32, 32},
        {WTI_CURSORS, CSR_NPBUTTON, CSR_TPRESPONSE, 0, 0}, // row 0: no normal-pressure button
        {WTI_CURSORS, CSR_PHYSID, CSR_TYPE, 4, 4},
        {WTI_CURSORS, CSR_TYPE + 1, CSR_TYPE + 5, 0, 0},
        {WTI_CURSORS + 1, CSR_NAME, CSR_NAME, W(15), 16},
        {WTI_CURSORS + 1, CSR_NPBUTTON, CSR_NPBUTTON, 1, 1},
        {WTI_CURSORS + 1, CSR_NPBTNMARKS, CSR_NPBTNMARKS, 8, 8},
        {WTI_CURSORS + 1, CSR_NPRESPONSE, CSR_TPRESPONSE, 0, 0},
        {WTI_CURSORS + 2, CSR_NAME, CSR_NAME, W(6), 7},
        {WTI_CURSORS + 2, CSR_NPBUTTON, CSR_NPBUTTON, 1, 1},
        {WTI_CURSORS + 2, CSR_NPBTNMARKS, CSR_NPBTNMARKS, 8, 8},
        {WTI_CURSORS + 3, CSR_NAME, CSR_NAME, W(4), 5},
        {WTI_CURSORS + 3, CSR_NPBUTTON, CSR_NPBUTTON, 1, 1}, // the byte 0: no marks
        {WTI_CURSORS + 3, CSR_NPBTNMARKS, CSR_NPBTNMARKS, 0, 0},
        {WTI_CURSORS + 4, CSR_NPBTNMARKS, CSR_NPBTNMARKS, 8, 8},
        {WTI_CURSORS + 5, CSR_NAME, CSR_NAME, W(6), 7},
        {WTI_CURSORS + 5, CSR_BTNNAMES, CSR_BTNNAMES, W(44), 45},
        {WTI_CURSORS + 6, CSR_NAME, CSR_TYPE, 0, 0},
        {WTI_EXTENSIONS, 0, EXT_CURSORS, 0, 0},
        {5, 0, 3, 0, 0},
        {600, 0, 3, 0, 0},
    };
    // Each index is checked four ways: WTInfoW and WTInfoA with a null output, then each with a
    // real buffer through ask. For example, IFC_WINTABID answers W(21) wide and 22 narrow for its
    // 21-character text plus terminator.
    for (const auto& c : cases) {
        for (UINT index = c.first; index <= c.last; ++index) {
            // Adds the category and index to any failure raised inside this iteration.
            SCOPED_TRACE(testing::Message() << "category " << c.category << " index " << index);
            EXPECT_EQ(WTInfoW(c.category, index, nullptr), c.wide);
            EXPECT_EQ(WTInfoA(c.category, index, nullptr), c.narrow);
            EXPECT_EQ(ask(c.category, index, true).size, c.wide);
            EXPECT_EQ(ask(c.category, index, false).size, c.narrow);
        }
    }
}

// Category 0 with index 0 answers 2048 for both entry points.
TEST_F(InfoTest, CategoryZeroAnswersTheLargestSizeAndWritesNothing) {
    EXPECT_EQ(WTInfoW(0, 0, nullptr), 2048u);
    EXPECT_EQ(WTInfoA(0, 0, nullptr), 2048u);
    BYTE buffer[16];
    std::memset(buffer, 0xCD, sizeof(buffer));
    // Even with a real output, the call still answers 2048 but leaves all 16 guard bytes
    // untouched. Only the wide entry point is checked here.
    EXPECT_EQ(WTInfoW(0, 0, buffer), 2048u);
    for (BYTE b : buffer)
        EXPECT_EQ(b, 0xCD);
}

// Each number is checked through both entry points at its own width, taken from kInfoNumbers.
TEST_F(InfoTest, NumbersInTheirOwnWidth) {
    for (const InfoNumber& c : kInfoNumbers) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << " index " << c.index);
        for (bool wide : {true, false}) {
            const Answer a = ask(c.category, c.index, wide);
            // ASSERT_EQ ends the test on a wrong size, so the memcpy below never copies more than
            // the 4 bytes of value.
            ASSERT_EQ(a.size, c.width);
            uint32_t value = 0;
            // A 1- or 2-byte answer fills only the low bytes of the zeroed value. For example,
            // IFC_SPECVERSION's bytes 04 01 read back as 0x0104.
            std::memcpy(&value, a.bytes.data(), a.size); // little-endian
            EXPECT_EQ(value, c.value);
        }
    }
}

// Only the wide entry point is asked here. The sizes test already showed that both forms answer
// the same sizes for the axes.
TEST_F(InfoTest, TheTabletsAxes) {
    for (const InfoAxes& c : kInfoAxes) {
        SCOPED_TRACE(c.index);
        const Answer a = ask(WTI_DEVICES, c.index, true);
        // DVC_ORIENTATION answers three records (48 bytes), and the other axis queries answer one
        // record each.
        ASSERT_EQ(a.size, c.count * sizeof(AXIS));
        for (size_t i = 0; i < c.count; ++i) {
            AXIS axis;
            // Copies each record out of the byte vector into a local AXIS, then compares it field
            // by field.
            std::memcpy(&axis, a.bytes.data() + i * sizeof(AXIS), sizeof(AXIS));
            EXPECT_EQ(axis.axMin, c.axes[i].axMin);
            EXPECT_EQ(axis.axMax, c.axes[i].axMax);
            EXPECT_EQ(axis.axUnits, c.axes[i].axUnits);
            EXPECT_EQ(axis.axResolution, c.axes[i].axResolution);
        }
    }
}

// The same text, with its terminator, through both entry points.
TEST_F(InfoTest, StringsNarrowAndWide) {
    for (const InfoString& c : kInfoStrings) {
        SCOPED_TRACE(c.text);
        const Answer narrow = ask(c.category, c.index, false);
        // The narrow answer must be the text followed by exactly one zero byte.
        EXPECT_EQ(std::string(narrow.bytes.begin(), narrow.bytes.end()), std::string(c.text) + '\0');
        const Answer wide = ask(c.category, c.index, true);
        // Widens each character, terminator included, into the expected wide text. Its byte count
        // sets the size the wide answer must have.
        std::wstring expected(c.text, c.text + std::strlen(c.text) + 1);
        ASSERT_EQ(wide.size, expected.size() * sizeof(WCHAR));
        EXPECT_EQ(0, std::memcmp(wide.bytes.data(), expected.data(), wide.size));
    }
}

// Unlike the texts, a context name is answered as the whole fixed-size field, with its unused tail
// zeroed.
TEST_F(InfoTest, DefaultContextNamesAreTheWholeField) {
    const struct {
        UINT category;
        const char* name;
    } cases[] = {
        {WTI_DEFCONTEXT, "Default Digitizer Context"},
        {WTI_DDCTXS, "Default Digitizer Context"},
        {WTI_DEFSYSCTX, "Default System Context"},
        {WTI_DSCTXS, "Default System Context"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string narrow(c.name);
        // Pads the name with zeros to LCNAMELEN, the exact narrow answer expected for CTX_NAME.
        narrow.resize(LCNAMELEN, '\0');
        const Answer a = ask(c.category, CTX_NAME, false);
        EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), narrow);
        WCHAR wide[LCNAMELEN];
        // The wide array holds exactly LCNAMELEN WCHARs, so the answer must fill it completely.
        ASSERT_EQ(WTInfoW(c.category, CTX_NAME, wide), sizeof(wide));
        EXPECT_EQ(std::wstring(wide, LCNAMELEN), std::wstring(narrow.begin(), narrow.end()));

        // The name inside the whole record must match the one from the CTX_NAME query, in both
        // forms.
        LOGCONTEXTA whole;
        ASSERT_EQ(WTInfoA(c.category, 0, &whole), sizeof(whole));
        EXPECT_EQ(std::string(whole.lcName, LCNAMELEN), narrow);
        LOGCONTEXTW wholeW;
        ASSERT_EQ(WTInfoW(c.category, 0, &wholeW), sizeof(wholeW));
        EXPECT_EQ(std::wstring(wholeW.lcName, LCNAMELEN), std::wstring(narrow.begin(), narrow.end()));
        // The 33 fields after the name are the same in both forms.
        EXPECT_EQ(0, std::memcmp(&whole.lcOptions, &wholeW.lcOptions, WINTAB_LOGCONTEXT_FIELDS_SIZE));
        EXPECT_EQ(wholeW.lcStatus, 0u);
        EXPECT_EQ(wholeW.lcDevice, 0u); // the record's own value; the CTX_DEVICE index answers 1
    }
}

TEST_F(InfoTest, ButtonNamesMapsAndMarks) {
    // Built with an explicit length, so the embedded terminators and the final empty name stay in
    // the string, 45 bytes in all.
    const std::string names(kInfoButtonNames, kInfoButtonNamesLength);
    for (UINT row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        const Answer narrow = ask(WTI_CURSORS + row, CSR_BTNNAMES, false);
        EXPECT_EQ(std::string(narrow.bytes.begin(), narrow.bytes.end()), names);
        const Answer wide = ask(WTI_CURSORS + row, CSR_BTNNAMES, true);
        // Widens byte by byte, embedded zeros included, so the wide answer keeps the same layout
        // of names.
        const std::wstring wideNames(names.begin(), names.end());
        ASSERT_EQ(wide.size, wideNames.size() * sizeof(WCHAR));
        EXPECT_EQ(0, std::memcmp(wide.bytes.data(), wideNames.data(), wide.size));

        // Every row must answer the identity button map 0 to 31, and a system map of 1, 2, 4
        // followed by 29 zero bytes.
        std::vector<BYTE> map(32), sysmap(32, 0);
        for (int i = 0; i < 32; ++i)
            map[i] = static_cast<BYTE>(i);
        sysmap[0] = 1;
        sysmap[1] = 2;
        sysmap[2] = 4;
        EXPECT_EQ(ask(WTI_CURSORS + row, CSR_BUTTONMAP, false).bytes, map);
        EXPECT_EQ(ask(WTI_CURSORS + row, CSR_SYSBTNMAP, false).bytes, sysmap);
    }
    const struct {
        UINT row;
        std::vector<UINT> marks;
    } marks[] = {{0, {}}, {1, {0, 1}}, {2, {0, 2}}, {3, {}}, {4, {0, 1}}, {5, {0, 2}}};
    for (const auto& m : marks) {
        SCOPED_TRACE(m.row);
        const Answer a = ask(WTI_CURSORS + m.row, CSR_NPBTNMARKS, true);
        ASSERT_EQ(a.size, m.marks.size() * sizeof(UINT));
        std::vector<UINT> written(m.marks.size());
        // The copy is skipped for rows with no marks, whose answer has no bytes.
        if (!written.empty())
            std::memcpy(written.data(), a.bytes.data(), a.size);
        EXPECT_EQ(written, m.marks);
    }
}

// The default contexts follow the virtual screen and the setting at every
// query; a field a refresh does not write keeps the value of an earlier one.
TEST_F(InfoTest, DefaultContextsAfterDisplayAndSettingChanges) {
    // The steps expect this pair of displays to give a virtual screen at -1920, 0 with a size of
    // 3840 by 1200.
    const std::vector<machine::Display> single = {display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
    const std::vector<machine::Display> leftOfPrimary = {display("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                                                         display("\\\\.\\DISPLAY2", -1920, 0, 0, 1200)};
    // The steps run in order and depend on one another: a field that one refresh does not write is
    // expected to hold the value left by an earlier step. A dOutExtX of -1 means the digitizer's
    // output extents are not checked in that step.
    const struct {
        const char* what;
        std::vector<machine::Display> displays;
        const char* setting; // null: no TargetDisplay value
        // digitizer: lcOutExtX/Y, lcSysOrgX/Y, lcSysExtX/Y
        LONG dOutExtX, dOutExtY, dSysOrgX, dSysOrgY, dSysExtX, dSysExtY;
        // system: lcOutOrgX/Y, lcOutExtX/Y, lcSysOrgX/Y
        LONG sOutOrgX, sOutOrgY, sOutExtX, sOutExtY, sSysOrgX, sSysOrgY;
    } steps[] = {
        // A setting that names an attached display: the origins follow the
        // virtual screen; the digitizer's output extents are not written.
        {"attached target, two displays", leftOfPrimary, "\\\\.\\DISPLAY1", -1, -1, -1920, 0, 3840, 1200,
         -1920, 0, 3840, 1200, -1920, 0},
        // No setting: the digitizer's output extents take the virtual size;
        // the origins keep the last refresh's.
        {"no setting, two displays", leftOfPrimary, nullptr, 3840, 1200, -1920, 0, 3840, 1200, -1920, 0, 3840,
         1200, -1920, 0},
        {"no setting, one display", single, nullptr, 1920, 1080, -1920, 0, 1920, 1080, -1920, 0, 1920, 1080,
         -1920, 0},
        // A setting whose display is not attached still counts as read.
        {"detached target, one display", single, "\\\\.\\DISPLAY9", 1920, 1080, 0, 0, 1920, 1080, 0, 0, 1920,
         1080, 0, 0},
        {"attached target, back to two displays", leftOfPrimary, "\\\\.\\DISPLAY2", 1920, 1080, -1920, 0,
         3840, 1200, -1920, 0, 3840, 1200, -1920, 0},
    };
    // The desktop and the setting are both changed before any query, since each query refreshes
    // the record from them.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        machine::Desktop::instance().setDisplays(s.displays);
        setTargetDisplay(s.setting);
        // Both digitizer categories must give the same record. Its output origin is always 0, 0.
        for (UINT category : {WTI_DEFCONTEXT, WTI_DDCTXS}) {
            LOGCONTEXTW d;
            ASSERT_EQ(WTInfoW(category, 0, &d), sizeof(d));
            if (s.dOutExtX >= 0) {
                EXPECT_EQ(d.lcOutExtX, s.dOutExtX);
                EXPECT_EQ(d.lcOutExtY, s.dOutExtY);
            }
            EXPECT_EQ(d.lcOutOrgX, 0);
            EXPECT_EQ(d.lcOutOrgY, 0);
            EXPECT_EQ(d.lcSysOrgX, s.dSysOrgX);
            EXPECT_EQ(d.lcSysOrgY, s.dSysOrgY);
            EXPECT_EQ(d.lcSysExtX, s.dSysExtX);
            EXPECT_EQ(d.lcSysExtY, s.dSysExtY);
        }
        // The system contexts' lcSysExt is expected to equal the digitizer's lcSysExt columns from
        // the same step.
        for (UINT category : {WTI_DEFSYSCTX, WTI_DSCTXS}) {
            LOGCONTEXTW sys;
            ASSERT_EQ(WTInfoW(category, 0, &sys), sizeof(sys));
            EXPECT_EQ(sys.lcOutOrgX, s.sOutOrgX);
            EXPECT_EQ(sys.lcOutOrgY, s.sOutOrgY);
            EXPECT_EQ(sys.lcOutExtX, s.sOutExtX);
            EXPECT_EQ(sys.lcOutExtY, s.sOutExtY);
            EXPECT_EQ(sys.lcSysOrgX, s.sSysOrgX);
            EXPECT_EQ(sys.lcSysOrgY, s.sSysOrgY);
            EXPECT_EQ(sys.lcSysExtX, s.dSysExtX);
            EXPECT_EQ(sys.lcSysExtY, s.dSysExtY);
            // The field queries answer from the same refreshed record.
            EXPECT_EQ(static_cast<LONG>(askUint(category, CTX_OUTORGX)), s.sOutOrgX);
            EXPECT_EQ(static_cast<LONG>(askUint(category, CTX_OUTEXTX)), s.sOutExtX);
            EXPECT_EQ(static_cast<LONG>(askUint(category, CTX_SYSEXTY)), s.dSysExtY);
        }
    }
}

TEST_F(InfoTest, StatusCountsFollowOpenContexts) {
    // With lcOptions set to 0 and a pressure field in its packet data, this context differs from
    // the system one in both ways the status counts report.
    LOGCONTEXTW digitizer = systemContext();
    digitizer.lcOptions = 0;
    digitizer.lcPktData = PK_X | PK_Y | PK_NORMAL_PRESSURE;
    // No contexts are open before the first open.
    EXPECT_EQ(askUint(WTI_STATUS, STA_CONTEXTS), 0u);

    HCTX first = open(systemContext());
    ASSERT_NE(first, nullptr);
    // After only the system context is open, STA_PKTDATA reports PK_X | PK_Y | PK_BUTTONS.
    EXPECT_EQ(askUint(WTI_STATUS, STA_PKTDATA), static_cast<UINT>(PK_X | PK_Y | PK_BUTTONS));
    LOGCONTEXTW between;
    EXPECT_EQ(WTInfoW(WTI_DEFCONTEXT, 0, &between), sizeof(between)); // touches no count
    HCTX second = open(digitizer);
    ASSERT_NE(second, nullptr);

    // Two contexts are open, and only one of them is a system context.
    EXPECT_EQ(askUint(WTI_STATUS, STA_CONTEXTS), 2u);
    EXPECT_EQ(askUint(WTI_STATUS, STA_SYSCTXS), 1u);
    // STA_PKTDATA now reports the packet data of the context opened last.
    EXPECT_EQ(askUint(WTI_STATUS, STA_PKTDATA), static_cast<UINT>(PK_X | PK_Y | PK_NORMAL_PRESSURE));
    EXPECT_EQ(askUint(WTI_STATUS, STA_BUTTONUSE), 7u);
    EXPECT_EQ(askUint(WTI_STATUS, STA_SYSBTNUSE), 7u);

    // Closing the system context lowers both the total count and the system count.
    EXPECT_TRUE(WTClose(first));
    EXPECT_EQ(askUint(WTI_STATUS, STA_CONTEXTS), 1u);
    EXPECT_EQ(askUint(WTI_STATUS, STA_SYSCTXS), 0u);
    // The packet data of the context opened last stays after it is closed.
    EXPECT_TRUE(WTClose(second));
    EXPECT_EQ(askUint(WTI_STATUS, STA_CONTEXTS), 0u);
    // With no context open, STA_PKTDATA and STA_BUTTONUSE still report what they did while the
    // second context was open.
    EXPECT_EQ(askUint(WTI_STATUS, STA_PKTDATA), static_cast<UINT>(PK_X | PK_Y | PK_NORMAL_PRESSURE));
    EXPECT_EQ(askUint(WTI_STATUS, STA_BUTTONUSE), 7u);
}

} // namespace
