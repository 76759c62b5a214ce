// HID report-descriptor parser (Device Class Definition for HID 1.11,
// section 6.2.2): items, global and local state with Push and Pop,
// collections and report IDs. For each top-level collection it gives the
// usage page, the usage, the main items and the length of every input,
// output and feature report by report ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace machine {

enum class HidReportKind : uint8_t { Input, Output, Feature };

// One Input, Output or Feature main item with the state it was declared in.
struct HidMainItem {
    HidReportKind kind = HidReportKind::Input;
    uint32_t flags = 0; // the main item's data: bit 0 Constant, bit 1 Variable, bit 2 Relative, ...
    uint8_t reportId = 0;
    uint32_t bitOffset = 0; // offset in the report, after the report ID byte
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint16_t usagePage = 0;
    std::vector<uint32_t> usages;          // extended usages (page << 16 | usage), in order
    uint32_t usageMinimum = 0;             // extended; valid when hasUsageRange
    uint32_t usageMaximum = 0;
    bool hasUsageRange = false;
    int32_t logicalMinimum = 0;
    int32_t logicalMaximum = 0;
    int32_t physicalMinimum = 0;
    int32_t physicalMaximum = 0;
    int32_t unitExponent = 0;
    uint32_t unit = 0;

    bool isConstant() const { return (flags & 0x01) != 0; }
    bool isVariable() const { return (flags & 0x02) != 0; }
    bool isRelative() const { return (flags & 0x04) != 0; }
};

// Bits of the reports of one report ID within a top-level collection.
struct HidReportBits {
    uint8_t reportId = 0;
    uint32_t inputBits = 0;
    uint32_t outputBits = 0;
    uint32_t featureBits = 0;
};

struct HidTopCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint8_t collectionType = 0;        // 1 application, 0 physical, ...
    size_t descriptorOffset = 0;       // first byte after the previous top-level collection...
    size_t descriptorLength = 0;       // ...up to its End Collection, inclusive
    std::vector<HidReportBits> reports; // by first appearance
    std::vector<HidMainItem> items;

    // Length in bytes of the report of this kind and ID, with one byte for the
    // report ID (0 when the descriptor declares no IDs), as Windows counts it;
    // 0 when the collection declares no such report.
    size_t reportLength(HidReportKind kind, uint8_t reportId) const;
    // The longest report of this kind, as HidP_GetCaps reports it.
    size_t maxReportLength(HidReportKind kind) const;
};

struct HidDescriptorInfo {
    bool usesReportIds = false;
    std::vector<HidTopCollection> collections;

    // The collection that declares this report, or null.
    const HidTopCollection* collectionForReport(HidReportKind kind, uint8_t reportId) const;
};

struct HidParseResult {
    bool ok = false;
    std::string error;       // what is wrong, with the offset of the item; empty when ok
    size_t errorOffset = 0;
    HidDescriptorInfo info;
};

HidParseResult parseHidReportDescriptor(const uint8_t* data, size_t length);

const char* hidReportKindName(HidReportKind kind);

} // namespace machine
