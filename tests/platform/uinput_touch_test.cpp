// The uinput stand-in of the multi-touch library: what the devices announce
// and the event stream of contacts and mouse calls, read from a sink.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/touch_library_calls.h"
#include "platform/uinput_touch.h"
#include "platform/virtual_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using namespace tavimo::platform;

namespace {

// Both sinks of a device pair write into one Stream, so it holds every setup and every event in
// the order they happened. refuseCreate makes create report failure.
struct Stream {
    std::vector<UinputSetup> setups;
    std::vector<std::string> events;
    bool refuseCreate = false;
};

class SinkToStream : public UinputSink {
public:
    // The tag names the device in the stream: "m" the pointer, "t" the
    // touch screen, told apart by what they announce.
    explicit SinkToStream(std::shared_ptr<Stream> s) : m_s(std::move(s)) {}
    bool create(const UinputSetup &setup) override
    {
        // The pointer announces no properties while the touch screen announces INPUT_PROP_DIRECT,
        // so the properties alone decide the tag.
        m_tag = setup.props.empty() ? "m" : "t";
        m_s->setups.push_back(setup);
        return !m_s->refuseCreate;
    }
    void write(std::uint16_t type, std::uint16_t code, std::int32_t value) override
    {
        std::ostringstream o;
        // Each event is recorded as "tag:NAME=value", for example "t:MTX=100".
        o << m_tag << ":" << Name(type, code) << "=" << value;
        m_s->events.push_back(o.str());
    }

private:
    // Any EV_KEY code other than touch, left or right is printed as MIDDLE, and every EV_REL event
    // as WHEEL. All other types are treated as absolute axes, with unknown codes shown as "?".
    static std::string Name(std::uint16_t type, std::uint16_t code)
    {
        if (type == EV_SYN)
            return "SYN";
        if (type == EV_KEY)
            return code == BTN_TOUCH ? "TOUCH" : code == BTN_LEFT ? "LEFT" : code == BTN_RIGHT ? "RIGHT" : "MIDDLE";
        if (type == EV_REL)
            return "WHEEL";
        switch (code) {
        case ABS_X: return "X";
        case ABS_Y: return "Y";
        case ABS_MT_SLOT: return "SLOT";
        case ABS_MT_TRACKING_ID: return "TRACK";
        case ABS_MT_POSITION_X: return "MTX";
        case ABS_MT_POSITION_Y: return "MTY";
        case ABS_MT_PRESSURE: return "P";
        case ABS_MT_TOUCH_MAJOR: return "MAJ";
        case ABS_MT_TOUCH_MINOR: return "MIN";
        default: return "?";
        }
    }
    std::shared_ptr<Stream> m_s;
    const char *m_tag = "?";
};

std::string Join(const std::vector<std::string> &v)
{
    std::string out;
    for (const auto &e : v)
        out += (out.empty() ? "" : " ") + e;
    return out;
}

UinputTouchDevices Devices(const std::shared_ptr<Stream> &s)
{
    // The two sinks share the stream s, and the desktop is 1920×1080.
    return UinputTouchDevices(std::make_unique<SinkToStream>(s), std::make_unique<SinkToStream>(s), 1920, 1080);
}

TEST(UinputTouch, DevicesAnnounceAPointerAndADirectMultiTouchScreen)
{
    auto s = std::make_shared<Stream>();
    auto d = Devices(s);
    // create returns how many devices were made, so a refused create gives 0.
    ASSERT_EQ(d.create(), 2);
    ASSERT_EQ(s->setups.size(), 2u);
    const UinputSetup &pointer = s->setups[0];
    EXPECT_EQ(pointer.keys, (std::vector<std::uint16_t>{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}));
    // Axis maxima are the size minus one: 1920 − 1 = 1919 and 1080 − 1 = 1079.
    EXPECT_EQ(pointer.axes[0].max, 1919);
    EXPECT_EQ(pointer.axes[1].max, 1079);
    const UinputSetup &touch = s->setups[1];
    EXPECT_EQ(touch.props, std::vector<std::uint16_t>{INPUT_PROP_DIRECT});
    bool slots = false;
    for (const auto &a : touch.axes)
        slots = slots || (a.code == ABS_MT_SLOT && a.max == 29);
    EXPECT_TRUE(slots);

    auto refused = std::make_shared<Stream>();
    refused->refuseCreate = true;
    auto r = Devices(refused);
    EXPECT_EQ(r.create(), 0);
    r.contact(1, 5, 5, 1, 1, 1); // nothing is written to a device that is not there
    EXPECT_TRUE(refused->events.empty());
}

TEST(UinputTouch, TwoContactsAreTypeBSlotsWithTheirOwnTracks)
{
    auto s = std::make_shared<Stream>();
    auto d = Devices(s);
    ASSERT_EQ(d.create(), 2);
    d.contact(1, 100, 200, 18000, 20, 20);
    d.contact(2, 5000, -3, 18000, 20, 20); // clamped to the desktop
    d.contact(1, 101, 201, 18000, 20, 20);
    d.liftoff(2);
    d.liftoff(1);
    d.liftoff(1);                 // already up: nothing
    d.contact(30, 1, 1, 1, 1, 1); // no such slot
    // Contact n uses slot n, and a new contact writes TRACK=n. TOUCH=1 is written only for the
    // first finger to go down, and TOUCH=0 only when the last one lifts. X and Y mirror the latest
    // contact. The second contact is clamped to the desktop: 5000→1919 and −3→0. A move writes no
    // TRACK. Lifting slot 2 while slot 1 is still down writes TRACK=−1 without TOUCH=0. The
    // repeated lift and contact 30 add nothing.
    EXPECT_EQ(Join(s->events),
              "t:SLOT=1 t:TRACK=1 t:MTX=100 t:MTY=200 t:P=18000 t:MAJ=20 t:MIN=20 t:TOUCH=1 t:X=100 t:Y=200 t:SYN=0 "
              "t:SLOT=2 t:TRACK=2 t:MTX=1919 t:MTY=0 t:P=18000 t:MAJ=20 t:MIN=20 t:X=1919 t:Y=0 t:SYN=0 "
              "t:SLOT=1 t:MTX=101 t:MTY=201 t:P=18000 t:MAJ=20 t:MIN=20 t:X=101 t:Y=201 t:SYN=0 "
              "t:SLOT=2 t:TRACK=-1 t:SYN=0 "
              "t:SLOT=1 t:TRACK=-1 t:TOUCH=0 t:SYN=0");
}

TEST(UinputTouch, LibraryCallsDriveTheDevicesOnlyWhileLoaded)
{
    auto s = std::make_shared<Stream>();
    bool present = true;
    // The factory returns no sink while present is false, which makes load fail. The size callback
    // reports an 800×600 desktop.
    UinputTouchLibrary lib(
        [&]() -> std::unique_ptr<UinputSink> {
            if (!present)
                return nullptr;
            return std::make_unique<SinkToStream>(s);
        },
        [](int *w, int *h) {
            *w = 800;
            *h = 600;
        });
    EXPECT_EQ(lib.resolve("Init"), nullptr); // not loaded
    ASSERT_TRUE(lib.load("TovaDll.dll"));
    // After load, every name in kTouchLibraryExports resolves, and a name outside that list does
    // not.
    for (const char *name : kTouchLibraryExports)
        EXPECT_NE(lib.resolve(name), nullptr) << name;
    EXPECT_EQ(lib.resolve("Nothing"), nullptr);
    auto init = reinterpret_cast<TouchInitFn>(lib.resolve("Init"));
    auto count = reinterpret_cast<TouchCountFn>(lib.resolve("GetDriverDeviceCount"));
    auto move = reinterpret_cast<TouchMoveFn>(lib.resolve("MoveTo_Ex"));
    auto down = reinterpret_cast<TouchButtonFn>(lib.resolve("LeftDown"));
    auto wheel = reinterpret_cast<TouchWheelFn>(lib.resolve("MouseWheel"));
    // No devices exist until Init is called; after it both the pointer and the touch screen are
    // counted.
    EXPECT_EQ(count(), 0);
    char buffer[16] = {};
    EXPECT_EQ(init(buffer), 1);
    EXPECT_EQ(count(), 2);
    s->events.clear();
    move(799, 900);
    down(1);
    wheel(-1);
    // The pointer's y of 900 is clamped to 599 on the 800×600 desktop. Each call writes its own
    // SYN.
    EXPECT_EQ(Join(s->events), "m:X=799 m:Y=599 m:SYN=0 m:LEFT=1 m:SYN=0 m:WHEEL=-1 m:SYN=0");
    lib.unload();
    s->events.clear();
    move(1, 1); // a call kept past the unload does nothing
    EXPECT_TRUE(s->events.empty());
    present = false;
    // With no sink available, load fails.
    EXPECT_FALSE(lib.load("TovaDll.dll"));
}

// Letters map to their lowercase keysym, so 'Z' gives XK_z. Codes 0 and 255 and negative codes
// give 0.
TEST(VirtualKeys, InternalCodesMapToKeysyms)
{
    struct Row {
        int vk;
        unsigned long sym;
    } rows[] = {{17, XK_Control_L},
                {18, XK_Alt_L},
                {16, XK_Shift_L},
                {'Z', XK_z},
                {'3', XK_3},
                {33, XK_Prior},
                {34, XK_Next},
                {91, XK_Super_L},
                {115, XK_F4},
                {121, XK_F10},
                {175, XF86XK_AudioRaiseVolume},
                {174, XF86XK_AudioLowerVolume},
                {163, XK_Control_R},
                {0, 0},
                {255, 0},
                {-5, 0}};
    for (const Row &r : rows)
        EXPECT_EQ(VirtualKeyToKeysym(r.vk), r.sym) << r.vk;
}

} // namespace
