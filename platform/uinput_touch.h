// The Linux stand-in for the closed multi-touch and virtual-mouse library:
// two uinput devices, an absolute pointer (the library's mouse calls) and a
// direct multi-touch type-B device (its contact calls). The library counts as
// present when /dev/uinput opens for writing. Events go to a sink, so tests
// read the stream instead of creating kernel devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input_injector.h"

namespace tavimo::platform {

struct UinputAxis {
    std::uint16_t code;
    std::int32_t min;
    std::int32_t max;
};

// What a device announces when it is created.
struct UinputSetup {
    std::string name;
    std::vector<std::uint16_t> keys;
    std::vector<std::uint16_t> rels;
    std::vector<UinputAxis> axes;
    std::vector<std::uint16_t> props;
};

class UinputSink {
public:
    virtual ~UinputSink() = default;
    virtual bool create(const UinputSetup &setup) = 0;
    virtual void write(std::uint16_t type, std::uint16_t code, std::int32_t value) = 0;
};

// A sink on /dev/uinput (a kernel device); nullptr when it cannot be opened.
std::unique_ptr<UinputSink> OpenUinputSink();

// The two devices behind the library's calls. Width and height are the
// virtual desktop in pixels (the absolute range of both devices).
class UinputTouchDevices {
public:
    UinputTouchDevices(std::unique_ptr<UinputSink> pointer, std::unique_ptr<UinputSink> touch, int width, int height);
    // 2 when both devices were created, else 0.
    int create();
    int deviceCount() const { return m_created ? 2 : 0; }

    void moveTo(int x, int y);
    void button(std::uint16_t code, bool down);
    void wheel(int notches);
    void contact(int id, int x, int y, int pressure, int width, int height);
    void liftoff(int id);

    static constexpr int kSlots = 30; // contact ids 1..29 use their own slot

private:
    void put(UinputSink &s, std::uint16_t type, std::uint16_t code, std::int32_t value);
    int clampX(int x) const;
    int clampY(int y) const;

    std::mutex m_lock;
    std::unique_ptr<UinputSink> m_pointer;
    std::unique_ptr<UinputSink> m_touch;
    int m_width;
    int m_height;
    bool m_created = false;
    int m_tracking[kSlots] = {}; // tracking id per slot, 0 none
    int m_nextTracking = 1;
    int m_currentSlot = -1;
};

// The library itself: load succeeds when the sink factory can open a sink
// (for the kernel: /dev/uinput writable); Init creates the devices.
class UinputTouchLibrary : public TouchLibrary {
public:
    using SinkFactory = std::function<std::unique_ptr<UinputSink>()>;
    using SizeProvider = std::function<void(int *width, int *height)>;
    UinputTouchLibrary(SinkFactory factory, SizeProvider size);
    ~UinputTouchLibrary() override;

    bool load(const std::string &path) override;
    void unload() override;
    void *resolve(const char *name) override;

    // The devices while loaded and initialised (tests).
    UinputTouchDevices *devices() { return m_devices.get(); }

    int init();
    void end();

private:
    SinkFactory m_factory;
    SizeProvider m_size;
    bool m_loaded = false;
    std::unique_ptr<UinputTouchDevices> m_devices;
};

} // namespace tavimo::platform
