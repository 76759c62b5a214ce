// The input held for a page that does not take it: the order given, motion
// merged and, over the bounds, the oldest motion dropped first and nothing
// else; the drop told once per burst. (GDK needs a display to copy events.)
#include "held_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sciter_engine::HeldInput;

// GDK copies an event with its display's data: a display is open for all.
class HeldInputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gdk_init_check(nullptr, nullptr)) << "no X display"; }
};

// A small fixture's events, each marked by a number it carries (its time).
GdkEvent* make(GdkEventType type, guint32 mark, const char* text = "k") {
    GdkEvent* event = gdk_event_new(type);
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        event->key.time = mark;
        event->key.string = g_strdup(text);
        event->key.length = static_cast<gint>(std::char_traits<char>::length(text));
        break;
    case GDK_MOTION_NOTIFY:
        event->motion.time = mark;
        break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        event->button.time = mark;
        break;
    case GDK_SCROLL:
        event->scroll.time = mark;
        event->scroll.direction = GDK_SCROLL_DOWN;
        break;
    default:
        break;
    }
    return event;
}

// Holds one event of `type` marked `mark`; what push() said.
bool hold(HeldInput& held, GdkEventType type, guint32 mark, const char* text = "k") {
    GdkEvent* event = make(type, mark, text);
    const bool told = held.push(event);
    gdk_event_free(event);
    return told;
}

struct Taken {
    GdkEventType type;
    guint32 mark;
    bool operator==(const Taken& o) const { return type == o.type && mark == o.mark; }
};

std::vector<Taken> drain(HeldInput& held) {
    std::vector<Taken> out;
    while (GdkEvent* event = held.pop()) {
        out.push_back({event->type, gdk_event_get_time(event)});
        gdk_event_free(event);
    }
    return out;
}

TEST_F(HeldInputTest, KeepsTheOrderGivenAndMergesConsecutiveMotionOnly) {
    HeldInput held;
    hold(held, GDK_MOTION_NOTIFY, 1);
    hold(held, GDK_MOTION_NOTIFY, 2); // supersedes 1
    hold(held, GDK_KEY_PRESS, 3);
    hold(held, GDK_MOTION_NOTIFY, 4); // not merged across the key
    hold(held, GDK_BUTTON_PRESS, 5);
    hold(held, GDK_SCROLL, 6);
    hold(held, GDK_MOTION_NOTIFY, 7);
    hold(held, GDK_MOTION_NOTIFY, 8);
    EXPECT_EQ(held.size(), 6u);
    EXPECT_EQ(drain(held), (std::vector<Taken>{{GDK_MOTION_NOTIFY, 2},
                                               {GDK_KEY_PRESS, 3},
                                               {GDK_MOTION_NOTIFY, 4},
                                               {GDK_BUTTON_PRESS, 5},
                                               {GDK_SCROLL, 6},
                                               {GDK_MOTION_NOTIFY, 8}}));
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.bytes(), 0u);
}

// Over the bounds: the oldest motion goes, keys, clicks and notches stay,
// and the first drop of each burst is told.
TEST_F(HeldInputTest, OverItsBoundsDropsTheOldestMotionAndNothingElse) {
    struct Case {
        const char* name;
        const char* keyText; // long texts reach the byte bound first
        size_t pairs;        // of a key and a motion
    };
    // Keys of 512 bytes of text: the pairs pass the byte bound by a tenth,
    // while the keys alone stay within it.
    const std::string longText(512, 'k');
    GdkEvent* key = make(GDK_KEY_PRESS, 0, longText.c_str());
    GdkEvent* motion = make(GDK_MOTION_NOTIFY, 0);
    const size_t pairBytes = HeldInput::cost(key) + HeldInput::cost(motion);
    gdk_event_free(key);
    gdk_event_free(motion);
    const Case cases[] = {
        {"events", "k", HeldInput::kMaxEvents / 2 + 1000},
        {"bytes", longText.c_str(), HeldInput::kMaxBytes / pairBytes * 11 / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldInput held;
        int told = 0;
        for (size_t i = 0; i < c.pairs; ++i) {
            told += hold(held, GDK_KEY_PRESS, static_cast<guint32>(2 * i), c.keyText) ? 1 : 0;
            told += hold(held, GDK_MOTION_NOTIFY, static_cast<guint32>(2 * i + 1)) ? 1 : 0;
        }
        EXPECT_EQ(told, 1) << "one burst, told once";
        EXPECT_LE(held.size(), HeldInput::kMaxEvents);
        EXPECT_LE(held.bytes(), HeldInput::kMaxBytes);
        EXPECT_GT(held.dropped(), 0u);
        const std::vector<Taken> taken = drain(held);
        size_t keys = 0;
        guint32 lastMotion = 0, firstMotion = 0;
        for (const Taken& t : taken) {
            if (t.type == GDK_KEY_PRESS) {
                EXPECT_EQ(t.mark, 2 * keys) << "every key, in order";
                ++keys;
            } else {
                if (firstMotion == 0)
                    firstMotion = t.mark;
                EXPECT_GT(t.mark, lastMotion) << "motion in order";
                lastMotion = t.mark;
            }
        }
        EXPECT_EQ(keys, c.pairs);
        EXPECT_GT(firstMotion, 1u) << "the oldest motion went";
        EXPECT_EQ(lastMotion, 2 * c.pairs - 1) << "the newest motion stayed";
        // A new burst is told again.
        hold(held, GDK_MOTION_NOTIFY, 1);
        bool toldAgain = false;
        for (size_t i = 0; i < c.pairs && !toldAgain; ++i) {
            toldAgain = hold(held, GDK_KEY_PRESS, 0, c.keyText);
            toldAgain = hold(held, GDK_MOTION_NOTIFY, 1) || toldAgain;
        }
        EXPECT_TRUE(toldAgain);
    }
}

TEST_F(HeldInputTest, KeysClicksAndNotchesAreNeverDropped) {
    HeldInput held;
    const GdkEventType kinds[] = {GDK_KEY_PRESS, GDK_BUTTON_PRESS, GDK_SCROLL, GDK_BUTTON_RELEASE};
    const size_t count = HeldInput::kMaxEvents + 100;
    bool told = false;
    for (size_t i = 0; i < count; ++i)
        told = hold(held, kinds[i % 4], static_cast<guint32>(i)) || told;
    EXPECT_FALSE(told);
    EXPECT_EQ(held.size(), count);
    EXPECT_EQ(held.dropped(), 0u);
    const std::vector<Taken> taken = drain(held);
    ASSERT_EQ(taken.size(), count);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(taken[i], (Taken{kinds[i % 4], static_cast<guint32>(i)})) << i;
}

} // namespace
