/*
 * Parses a HID report descriptor into a list of top-level collections, each holding its report
 * items and per-report-ID bit totals. Parser::run decodes each short item's prefix and
 * little-endian data, then hands the item to mainItem, globalItem or localItem. Global items stay
 * in force until changed or popped, while local usages are cleared after every main item. Input,
 * Output and Feature items become HidMainItem records laid end to end within their report ID, and
 * reportLength and maxReportLength later turn those bit totals into byte lengths. The first
 * failure stops parsing and records a message and a byte offset.
 */
#include "machine/hid_descriptor.h"

#include <cstdio>

namespace machine {
namespace {

// Item types and tags (HID 1.11, sections 6.2.2.4 to 6.2.2.8).
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

// Tags are the high nibble of the prefix byte; run shifts them down before they are compared with
// these values.
enum MainTag : uint8_t { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };

enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kLogicalMinimum = 0x1,
    kLogicalMaximum = 0x2,
    kPhysicalMinimum = 0x3,
    kPhysicalMaximum = 0x4,
    kUnitExponent = 0x5,
    kUnit = 0x6,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

// These are the only local tags that are kept; localItem accepts any other local tag and drops it.
enum LocalTag : uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };

// A prefix of exactly this byte starts a long item, whose data size comes from the next byte
// instead of from the prefix's low two bits.
constexpr uint8_t kLongItemPrefix = 0xFE;

// Bounds that keep a hostile descriptor from growing state without limit.
constexpr size_t kMaxDepth = 64;
// 524280 bits, the cap both for one main item's size times count and for the running total of one
// kind within one report ID.
constexpr uint32_t kMaxReportBits = 65535 * 8;

// Holds the global items in force; Push and Pop save and restore the whole struct, and each report
// item copies its fields.
struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMinimum = 0;
    int32_t logicalMaximum = 0;
    int32_t physicalMinimum = 0;
    int32_t physicalMaximum = 0;
    int32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint8_t reportId = 0;
    uint32_t reportCount = 0;
};

// Holds the local items gathered since the last main item; every Collection, End Collection and
// report item resets it to empty.
struct LocalState {
    std::vector<uint32_t> usages; // as written; a 1- or 2-byte usage gets its page at the main item
    // Runs parallel to usages and is true where that usage came from a four-byte item that already
    // holds its page.
    std::vector<bool> usageExtended;
    uint32_t usageMinimum = 0;
    uint32_t usageMaximum = 0;
    bool minimumExtended = false;
    bool maximumExtended = false;
    // A report item records a range only when both ends are set, while a Collection uses the
    // minimum alone when no plain usage came first.
    bool hasMinimum = false;
    bool hasMaximum = false;
};

// Puts the page in the high 16 bits unless the usage is already extended; page 0x0001 with usage
// 0x0030 gives 0x00010030, and only the low 16 bits of a short usage survive.
uint32_t extend(uint32_t usage, bool extended, uint16_t page) {
    return extended ? usage : (static_cast<uint32_t>(page) << 16) | (usage & 0xFFFF);
}

// Decodes a descriptor in a single pass; parseHidReportDescriptor builds a fresh one for each
// descriptor.
class Parser {
public:
    Parser(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    // Returns at the first error. A descriptor that ends with a collection still open fails at
    // offset length_.
    HidParseResult run() {
        size_t pos = 0;
        while (pos < length_) {
            const size_t itemStart = pos;
            const uint8_t prefix = data_[pos++];
            if (prefix == kLongItemPrefix) {
                // Long item: bDataSize, bLongItemTag, data. No long items are
                // defined; skip its data.
                if (length_ - pos < 2)
                    return fail(itemStart, "truncated long item");
                // pos steps over both the size byte and the tag byte, then the check below makes
                // sure all of the size data bytes remain.
                const size_t size = data_[pos];
                pos += 2;
                if (length_ - pos < size)
                    return fail(itemStart, "truncated long item");
                pos += size;
                continue;
            }
            // In a short item prefix, bits 0-1 are the size code, bits 2-3 the type and bits 4-7
            // the tag, and size code 3 means four bytes. So 0x75 0x08 is a one-byte global item
            // with tag 7 (Report Size) and value 8.
            const size_t sizeCode = prefix & 0x03;
            const size_t size = sizeCode == 3 ? 4 : sizeCode;
            const uint8_t type = (prefix >> 2) & 0x03;
            const uint8_t tag = prefix >> 4;
            // The check uses subtraction because pos never exceeds length_ here, so pos + size
            // can't overflow.
            if (length_ - pos < size)
                return fail(itemStart, "truncated item");
            uint32_t value = 0;
            // Data bytes are little-endian, so 0xFF 0x7F reads as 0x7FFF.
            for (size_t i = 0; i < size; ++i)
                value |= static_cast<uint32_t>(data_[pos + i]) << (8 * i);
            pos += size;
            // Bounds use the sign-extended form: a one-byte 0xFF becomes -1 in signedValue while
            // value stays 255.
            const int32_t signedValue = signExtend(value, size);

            bool ok = true;
            switch (type) {
            case kMain:
                ok = mainItem(itemStart, pos, tag, value);
                break;
            case kGlobal:
                ok = globalItem(itemStart, tag, value, signedValue, size);
                break;
            case kLocal:
                ok = localItem(tag, value, size);
                break;
            default:
                ok = failed(itemStart, "reserved item type");
                break;
            }
            // The handler has already called failed, so result_ already holds the message and
            // offset.
            if (!ok)
                return std::move(result_);
        }
        if (!collectionStack_.empty())
            return fail(length_, "descriptor ends inside a collection");
        result_.ok = true;
        return std::move(result_);
    }

private:
    // Zero-byte items yield 0, as does any size other than 1, 2 or 4.
    static int32_t signExtend(uint32_t value, size_t size) {
        switch (size) {
        case 1:
            return static_cast<int8_t>(value);
        case 2:
            return static_cast<int16_t>(value);
        case 4:
            return static_cast<int32_t>(value);
        default:
            return 0;
        }
    }

    // Used by run, which must return the result itself; the item handlers call failed so that they
    // can return false instead.
    HidParseResult fail(size_t offset, const char* what) {
        failed(offset, what);
        return std::move(result_);
    }

    // snprintf cuts any message longer than the buffer, and the offset is also kept separately in
    // errorOffset.
    bool failed(size_t offset, const char* what) {
        char text[128];
        std::snprintf(text, sizeof text, "%s at offset %zu", what, offset);
        result_.ok = false;
        result_.error = text;
        result_.errorOffset = offset;
        return false;
    }

    // itemEnd is the offset just past this item and closes a top-level collection's byte span.
    bool mainItem(size_t itemStart, size_t itemEnd, uint8_t tag, uint32_t value) {
        switch (tag) {
        case kCollection: {
            // Every open collection counts toward the depth, so the 65th nested Collection fails.
            if (collectionStack_.size() >= kMaxDepth)
                return failed(itemStart, "collections nested too deeply");
            // Only an outermost Collection opens a HidTopCollection; nested ones are only pushed
            // on the stack. Its span starts at topStart_, so global items that lie between two
            // top-level collections count toward the later one.
            if (collectionStack_.empty()) {
                HidTopCollection top;
                top.collectionType = static_cast<uint8_t>(value);
                top.descriptorOffset = topStart_;
                // The usage is the first plain usage, else the usage minimum, else 0; usage page
                // 0x01 with a one-byte usage 0x02 gives usagePage 1 and usage 2.
                uint32_t usage = 0;
                if (!local_.usages.empty())
                    usage = extend(local_.usages.front(), local_.usageExtended.front(), global_.usagePage);
                else if (local_.hasMinimum)
                    usage = extend(local_.usageMinimum, local_.minimumExtended, global_.usagePage);
                top.usagePage = static_cast<uint16_t>(usage >> 16);
                top.usage = static_cast<uint16_t>(usage & 0xFFFF);
                result_.info.collections.push_back(std::move(top));
            }
            collectionStack_.push_back(itemStart);
            local_ = LocalState{};
            return true;
        }
        case kEndCollection:
            if (collectionStack_.empty())
                return failed(itemStart, "End Collection without its Collection");
            collectionStack_.pop_back();
            // Closing the outermost collection sets its length and makes the next top-level span
            // start right after this item.
            if (collectionStack_.empty()) {
                HidTopCollection& top = result_.info.collections.back();
                top.descriptorLength = itemEnd - top.descriptorOffset;
                topStart_ = itemEnd;
            }
            local_ = LocalState{};
            return true;
        case kInput:
        case kOutput:
        case kFeature:
            return reportItem(itemStart, tag, value);
        default:
            return failed(itemStart, "unknown main item");
        }
    }

    // Appends an Input, Output or Feature item to the current top-level collection, with its bit
    // offset inside the report of its ID and kind, and adds size times count to that total.
    bool reportItem(size_t itemStart, uint8_t tag, uint32_t value) {
        if (collectionStack_.empty())
            return failed(itemStart, "main item outside a collection");
        // A Report Size of 0 is allowed only with a Report Count of 0, which adds no bits.
        if (global_.reportSize == 0 && global_.reportCount != 0)
            return failed(itemStart, "main item without a Report Size");
        // The product is computed in 64 bits because 0xFFFF times 0xFFFF would overflow 32 bits;
        // globalItem caps both factors at 0xFFFF.
        const uint64_t bits = static_cast<uint64_t>(global_.reportSize) * global_.reportCount;
        if (bits > kMaxReportBits)
            return failed(itemStart, "report too long");

        HidTopCollection& top = result_.info.collections.back();
        // Once any report uses ID 0, globalItem rejects every later Report ID item.
        if (global_.reportId == 0)
            sawReportWithoutId_ = true;

        HidReportBits* report = nullptr;
        // A collection holds at most one entry per ID, since a new entry is added only when none
        // matched.
        for (HidReportBits& r : top.reports) {
            if (r.reportId == global_.reportId)
                report = &r;
        }
        if (report == nullptr) {
            // A report ID belongs to one top-level collection only.
            for (size_t i = 0; i + 1 < result_.info.collections.size(); ++i) {
                for (const HidReportBits& r : result_.info.collections[i].reports) {
                    if (r.reportId == global_.reportId)
                        return failed(itemStart, "report ID used by two top-level collections");
                }
            }
            top.reports.push_back(HidReportBits{});
            report = &top.reports.back();
            report->reportId = global_.reportId;
        }

        HidMainItem item;
        uint32_t* total = nullptr;
        switch (tag) {
        case kInput:
            item.kind = HidReportKind::Input;
            total = &report->inputBits;
            break;
        case kOutput:
            item.kind = HidReportKind::Output;
            total = &report->outputBits;
            break;
        default:
            item.kind = HidReportKind::Feature;
            total = &report->featureBits;
            break;
        }
        // With 524272 bits already counted, an item of Size 8 and Count 2 adds 16 bits and passes
        // the cap of 524280, so it fails before anything changes.
        if (*total + bits > kMaxReportBits)
            return failed(itemStart, "report too long");
        item.flags = value;
        item.reportId = global_.reportId;
        // Items of one kind and ID are laid out in descriptor order: Size 8, Count 2 followed by
        // Size 1, Count 3 gives offsets 0 and 16 and a total of 19.
        item.bitOffset = *total;
        item.reportSize = global_.reportSize;
        item.reportCount = global_.reportCount;
        item.usagePage = global_.usagePage;
        // Short usages take the usage page in force at this main item, not the page in force when
        // the usage was read.
        for (size_t i = 0; i < local_.usages.size(); ++i)
            item.usages.push_back(extend(local_.usages[i], local_.usageExtended[i], global_.usagePage));
        if (local_.hasMinimum && local_.hasMaximum) {
            item.hasUsageRange = true;
            item.usageMinimum = extend(local_.usageMinimum, local_.minimumExtended, global_.usagePage);
            item.usageMaximum = extend(local_.usageMaximum, local_.maximumExtended, global_.usagePage);
        }
        item.logicalMinimum = global_.logicalMinimum;
        item.logicalMaximum = global_.logicalMaximum;
        item.physicalMinimum = global_.physicalMinimum;
        item.physicalMaximum = global_.physicalMaximum;
        item.unitExponent = global_.unitExponent;
        item.unit = global_.unit;
        *total += static_cast<uint32_t>(bits);
        top.items.push_back(std::move(item));
        // Usages apply to this one item only, so the next report item starts with none.
        local_ = LocalState{};
        return true;
    }

    // signedValue feeds the bounds and the exponent, while value feeds the unsigned fields and the
    // range checks.
    bool globalItem(size_t itemStart, uint8_t tag, uint32_t value, int32_t signedValue, size_t size) {
        switch (tag) {
        case kUsagePage:
            if (value > 0xFFFF)
                return failed(itemStart, "usage page above 0xFFFF");
            global_.usagePage = static_cast<uint16_t>(value);
            return true;
        case kLogicalMinimum:
            global_.logicalMinimum = signedValue;
            return true;
        case kLogicalMaximum:
            global_.logicalMaximum = signedValue;
            return true;
        case kPhysicalMinimum:
            global_.physicalMinimum = signedValue;
            return true;
        case kPhysicalMaximum:
            global_.physicalMaximum = signedValue;
            return true;
        // The one-byte case sign-extends a nibble: XOR with 8 then subtracting 8 maps 0x0 to 0x7
        // onto 0 to 7 and 0x8 to 0xF onto -8 to -1. Wider items, or values above 0x0F, use the
        // sign-extended data.
        case kUnitExponent:
            // A one-byte exponent is a 4-bit signed nibble (0xD = -3).
            global_.unitExponent = size == 1 && value <= 0x0F ? static_cast<int32_t>(value ^ 0x08) - 0x08 : signedValue;
            return true;
        case kUnit:
            global_.unit = value;
            return true;
        case kReportSize:
            if (value > 0xFFFF)
                return failed(itemStart, "report size too large");
            global_.reportSize = value;
            return true;
        case kReportId:
            // ID 0 is how reports without an ID are tracked, so it can't be declared.
            if (value == 0 || value > 0xFF)
                return failed(itemStart, "report ID out of range 1..255");
            // Rejects a Report ID that follows any report item made with ID 0.
            if (sawReportWithoutId_)
                return failed(itemStart, "report ID after reports without an ID");
            global_.reportId = static_cast<uint8_t>(value);
            // usesReportIds stays true for the rest of the descriptor, even if Pop later restores
            // ID 0.
            result_.info.usesReportIds = true;
            return true;
        case kReportCount:
            if (value > 0xFFFF)
                return failed(itemStart, "report count too large");
            global_.reportCount = value;
            return true;
        // Push saves every global, including reportId, up to 64 levels deep; Pop restores the
        // latest save.
        case kPush:
            if (globalStack_.size() >= kMaxDepth)
                return failed(itemStart, "Push nested too deeply");
            globalStack_.push_back(global_);
            return true;
        case kPop:
            if (globalStack_.empty())
                return failed(itemStart, "Pop without a Push");
            global_ = globalStack_.back();
            globalStack_.pop_back();
            return true;
        default:
            return failed(itemStart, "unknown global item");
        }
    }

    // Always succeeds. The extended flag marks a four-byte usage, which is later kept as it is
    // instead of being combined with the page.
    bool localItem(uint8_t tag, uint32_t value, size_t size) {
        // Usages of four bytes carry their own page; designators, strings and
        // delimiters are accepted and not kept.
        const bool extended = size == 4;
        switch (tag) {
        case kUsage:
            // Once 65535 usages are held, further Usage items are dropped without failing.
            if (local_.usages.size() < 0xFFFF) {
                local_.usages.push_back(value);
                local_.usageExtended.push_back(extended);
            }
            break;
        case kUsageMinimum:
            local_.usageMinimum = value;
            local_.minimumExtended = extended;
            local_.hasMinimum = true;
            break;
        case kUsageMaximum:
            local_.usageMaximum = value;
            local_.maximumExtended = extended;
            local_.hasMaximum = true;
            break;
        default:
            break;
        }
        return true;
    }

    const uint8_t* data_;
    size_t length_;
    HidParseResult result_;
    GlobalState global_;
    LocalState local_;
    std::vector<GlobalState> globalStack_;
    // Holds the start offsets of the open collections; only its size and emptiness are read.
    std::vector<size_t> collectionStack_;
    bool sawReportWithoutId_ = false;
    size_t topStart_ = 0; // where the items of the next top-level collection begin
};

// Rounds bits up to whole bytes and adds one, giving 0 for a kind with no bits; 12 bits gives 2 +
// 1 = 3.
size_t bitsToLength(uint32_t bits) { return bits == 0 ? 0 : (bits + 7) / 8 + 1; }

// Any kind other than Input or Output reads featureBits.
uint32_t bitsOf(const HidReportBits& r, HidReportKind kind) {
    switch (kind) {
    case HidReportKind::Input:
        return r.inputBits;
    case HidReportKind::Output:
        return r.outputBits;
    default:
        return r.featureBits;
    }
}

} // namespace

// Returns 0 both for an ID this collection doesn't use and for an ID with no bits of this kind.
size_t HidTopCollection::reportLength(HidReportKind kind, uint8_t reportId) const {
    for (const HidReportBits& r : reports) {
        if (r.reportId == reportId)
            return bitsToLength(bitsOf(r, kind));
    }
    return 0;
}

// Returns the longest byte length over all IDs for one kind, or 0 if no ID has bits of it.
size_t HidTopCollection::maxReportLength(HidReportKind kind) const {
    size_t longest = 0;
    for (const HidReportBits& r : reports) {
        const size_t length = bitsToLength(bitsOf(r, kind));
        if (length > longest)
            longest = length;
    }
    return longest;
}

// Returns the first collection, in descriptor order, whose report with this ID has bits of this
// kind. After a successful parse an ID belongs to at most one collection.
const HidTopCollection* HidDescriptorInfo::collectionForReport(HidReportKind kind, uint8_t reportId) const {
    for (const HidTopCollection& c : collections) {
        if (c.reportLength(kind, reportId) != 0)
            return &c;
    }
    return nullptr;
}

// Null data with zero length is parsed as an empty descriptor, while null data with a nonzero
// length returns error text without running Parser.
HidParseResult parseHidReportDescriptor(const uint8_t* data, size_t length) {
    if (data == nullptr && length != 0) {
        HidParseResult result;
        result.error = "no descriptor";
        return result;
    }
    return Parser(data, length).run();
}

const char* hidReportKindName(HidReportKind kind) {
    switch (kind) {
    case HidReportKind::Input:
        return "input";
    case HidReportKind::Output:
        return "output";
    default:
        return "feature";
    }
}

} // namespace machine
