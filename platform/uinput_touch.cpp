/*
 * Stands in for the multi-touch library on Linux by handing out plain functions, under the
 * library's export names, that drive two uinput devices. Those functions carry no context, so they
 * reach the one loaded UinputTouchLibrary through g_active under g_activeLock. load sets g_active,
 * Init builds a UinputTouchDevices from two freshly opened sinks, and each call becomes evdev
 * events written through a sink and closed by a SYN_REPORT. KernelSink is the sink on /dev/uinput.
 * The device mutex nests inside g_activeLock, so a call never sees its devices freed by unload or
 * End.
 */
#include "platform/uinput_touch.h"

#include <cstring>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/display.h"
#include "platform/touch_library_calls.h"

namespace tavimo::platform {

namespace {

// One uinput file descriptor, owned by the sink and closed on destruction; the kernel device is
// destroyed first only when create got as far as UI_DEV_CREATE.
class KernelSink : public UinputSink {
public:
    explicit KernelSink(int fd) : m_fd(fd) {}
    ~KernelSink() override
    {
        if (m_created)
            ioctl(m_fd, UI_DEV_DESTROY);
        close(m_fd);
    }

    // Each ioctl runs only while every earlier one succeeded, so the first failure skips the rest
    // and leaves m_created false. All event types and codes are announced before UI_DEV_SETUP and
    // UI_DEV_CREATE, since uinput fixes a device's capabilities when it is created.
    bool create(const UinputSetup &s) override
    {
        bool ok = true;
        if (!s.keys.empty())
            ok = ok && ioctl(m_fd, UI_SET_EVBIT, EV_KEY) == 0;
        for (auto k : s.keys)
            ok = ok && ioctl(m_fd, UI_SET_KEYBIT, k) == 0;
        if (!s.rels.empty())
            ok = ok && ioctl(m_fd, UI_SET_EVBIT, EV_REL) == 0;
        for (auto r : s.rels)
            ok = ok && ioctl(m_fd, UI_SET_RELBIT, r) == 0;
        if (!s.axes.empty())
            ok = ok && ioctl(m_fd, UI_SET_EVBIT, EV_ABS) == 0;
        for (const auto &a : s.axes) {
            ok = ok && ioctl(m_fd, UI_SET_ABSBIT, a.code) == 0;
            // Only the range is set; fuzz, flat and resolution stay zero from the
            // value-initialisation.
            uinput_abs_setup abs{};
            abs.code = a.code;
            abs.absinfo.minimum = a.min;
            abs.absinfo.maximum = a.max;
            ok = ok && ioctl(m_fd, UI_ABS_SETUP, &abs) == 0;
        }
        for (auto p : s.props)
            ok = ok && ioctl(m_fd, UI_SET_PROPBIT, p) == 0;
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        setup.id.vendor = 0x1d6b;
        setup.id.product = 0x7a01;
        // Copies at most UINPUT_MAX_NAME_SIZE - 1 bytes into a zeroed buffer, so a long name is
        // cut and still ends with a terminator.
        std::strncpy(setup.name, s.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
        ok = ok && ioctl(m_fd, UI_DEV_SETUP, &setup) == 0 && ioctl(m_fd, UI_DEV_CREATE) == 0;
        m_created = ok;
        return ok;
    }

    // Each call writes a single event; callers group events by ending them with an EV_SYN
    // SYN_REPORT.
    void write(std::uint16_t type, std::uint16_t code, std::int32_t value) override
    {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        // A full kernel queue drops the event; the next report corrects it.
        [[maybe_unused]] auto n = ::write(m_fd, &ev, sizeof ev);
    }

private:
    int m_fd;
    bool m_created = false;
};

// The library whose devices the exported functions act on; at most one at a time, and only read or
// changed while g_activeLock is held.
UinputTouchLibrary *g_active = nullptr;
std::mutex g_activeLock;

// Runs f on the active devices with g_activeLock held for the whole call, so unload or End cannot
// free them midway; does nothing before Init, after End or when no library is loaded.
template <class F>
void WithDevices(F f)
{
    std::lock_guard<std::mutex> g(g_activeLock);
    if (g_active && g_active->devices())
        f(*g_active->devices());
}

// The buffer argument is ignored; returns 0 when no library is loaded, otherwise the result of
// init (1 on success).
int CallInit(void *)
{
    std::lock_guard<std::mutex> g(g_activeLock);
    return g_active ? g_active->init() : 0;
}
void CallEnd()
{
    std::lock_guard<std::mutex> g(g_activeLock);
    if (g_active)
        g_active->end();
}
// The int flag of the library's button calls is ignored; each call sends one key state and its own
// report.
void CallLeftDown(int)
{
    WithDevices([](UinputTouchDevices &d) { d.button(BTN_LEFT, true); });
}
void CallLeftUp(int)
{
    WithDevices([](UinputTouchDevices &d) { d.button(BTN_LEFT, false); });
}
void CallRightDown(int)
{
    WithDevices([](UinputTouchDevices &d) { d.button(BTN_RIGHT, true); });
}
void CallRightUp(int)
{
    WithDevices([](UinputTouchDevices &d) { d.button(BTN_RIGHT, false); });
}
// Two full down-up pairs, each event in its own report, so four reports reach the pointer device.
void CallLeftDoubleClick()
{
    WithDevices([](UinputTouchDevices &d) {
        for (int i = 0; i < 2; ++i) {
            d.button(BTN_LEFT, true);
            d.button(BTN_LEFT, false);
        }
    });
}
void CallMiddleClick()
{
    WithDevices([](UinputTouchDevices &d) {
        d.button(BTN_MIDDLE, true);
        d.button(BTN_MIDDLE, false);
    });
}
void CallMoveTo(int x, int y)
{
    WithDevices([=](UinputTouchDevices &d) { d.moveTo(x, y); });
}
void CallContact(int id, int x, int y, int p, int w, int h)
{
    WithDevices([=](UinputTouchDevices &d) { d.contact(id, x, y, p, w, h); });
}
void CallLiftoff(int id)
{
    WithDevices([=](UinputTouchDevices &d) { d.liftoff(id); });
}
// 2 while both devices exist; 0 before Init, after End or with nothing loaded.
int CallDeviceCount()
{
    std::lock_guard<std::mutex> g(g_activeLock);
    return g_active && g_active->devices() ? g_active->devices()->deviceCount() : 0;
}
void CallWheel(int delta)
{
    WithDevices([=](UinputTouchDevices &d) { d.wheel(delta); });
}

} // namespace

// O_NONBLOCK keeps writes from waiting when the kernel queue is full; O_CLOEXEC keeps the fd out
// of child processes.
std::unique_ptr<UinputSink> OpenUinputSink()
{
    const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<KernelSink>(fd);
}

// ---- devices ------------------------------------------------------------------

UinputTouchDevices::UinputTouchDevices(std::unique_ptr<UinputSink> pointer, std::unique_ptr<UinputSink> touch,
                                       int width, int height)
    : m_pointer(std::move(pointer)), m_touch(std::move(touch)), m_width(width > 0 ? width : 1),
      m_height(height > 0 ? height : 1)
{
}

// Both sinks must be present. If the pointer device is created but the touch device fails,
// m_created stays false and every later call writes nothing. Axes span 0 to width-1 and 0 to
// height-1, so a 1920 by 1080 desktop gives 0..1919 and 0..1079.
int UinputTouchDevices::create()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_pointer || !m_touch)
        return 0;
    UinputSetup pointer;
    pointer.name = "Tavimo virtual mouse";
    pointer.keys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    pointer.rels = {REL_WHEEL};
    pointer.axes = {{ABS_X, 0, m_width - 1}, {ABS_Y, 0, m_height - 1}};
    UinputSetup touch;
    touch.name = "Tavimo touch";
    touch.keys = {BTN_TOUCH};
    // The touch device also reports ABS_X and ABS_Y, which contact mirrors from the latest
    // contact, beside the per-slot ABS_MT values; slots span 0..kSlots-1, though contact and
    // liftoff use only 1..29.
    touch.axes = {{ABS_X, 0, m_width - 1},
                  {ABS_Y, 0, m_height - 1},
                  {ABS_MT_SLOT, 0, kSlots - 1},
                  {ABS_MT_TRACKING_ID, 0, 65535},
                  {ABS_MT_POSITION_X, 0, m_width - 1},
                  {ABS_MT_POSITION_Y, 0, m_height - 1},
                  {ABS_MT_PRESSURE, 0, 65535},
                  {ABS_MT_TOUCH_MAJOR, 0, 65535},
                  {ABS_MT_TOUCH_MINOR, 0, 65535}};
    // INPUT_PROP_DIRECT marks the device as a touchscreen whose positions map straight onto the
    // screen, not as a touchpad.
    touch.props = {INPUT_PROP_DIRECT};
    m_created = m_pointer->create(pointer) && m_touch->create(touch);
    return m_created ? 2 : 0;
}

void UinputTouchDevices::put(UinputSink &s, std::uint16_t type, std::uint16_t code, std::int32_t value)
{
    s.write(type, code, value);
}

// Out-of-range positions are pinned to the edge: with width 1920, -5 becomes 0 and 2500 becomes
// 1919. The constructor keeps width and height at least 1, so the result is never negative.
int UinputTouchDevices::clampX(int x) const
{
    return x < 0 ? 0 : (x >= m_width ? m_width - 1 : x);
}
int UinputTouchDevices::clampY(int y) const
{
    return y < 0 ? 0 : (y >= m_height ? m_height - 1 : y);
}

void UinputTouchDevices::moveTo(int x, int y)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_created)
        return;
    put(*m_pointer, EV_ABS, ABS_X, clampX(x));
    put(*m_pointer, EV_ABS, ABS_Y, clampY(y));
    put(*m_pointer, EV_SYN, SYN_REPORT, 0);
}

void UinputTouchDevices::button(std::uint16_t code, bool down)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_created)
        return;
    put(*m_pointer, EV_KEY, code, down ? 1 : 0);
    put(*m_pointer, EV_SYN, SYN_REPORT, 0);
}

// Zero notches writes nothing; positive and negative values go to REL_WHEEL unchanged.
void UinputTouchDevices::wheel(int notches)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_created || notches == 0)
        return;
    put(*m_pointer, EV_REL, REL_WHEEL, notches);
    put(*m_pointer, EV_SYN, SYN_REPORT, 0);
}

// Contact ids outside 1..kSlots-1 are ignored. anyDown is taken before this contact's slot is
// filled, so BTN_TOUCH goes to 1 only for the first finger down. Example: with no finger down,
// contact(3, ...) sends ABS_MT_SLOT 3, a new tracking id, position, pressure and size, BTN_TOUCH
// 1, ABS_X/ABS_Y and SYN_REPORT; a second contact(3, ...) sends only the values and the report.
void UinputTouchDevices::contact(int id, int x, int y, int pressure, int width, int height)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_created || id < 1 || id >= kSlots)
        return;
    bool anyDown = false;
    for (int t : m_tracking)
        anyDown = anyDown || t != 0;
    // The slot is announced only when it differs from the last one written, since the kernel keeps
    // the current slot between reports.
    if (m_currentSlot != id) {
        put(*m_touch, EV_ABS, ABS_MT_SLOT, id);
        m_currentSlot = id;
    }
    // A new tracking id starts a contact; ids count 1..65535 and wrap back to 1, so 0 always means
    // an empty slot in m_tracking.
    if (m_tracking[id] == 0) {
        m_tracking[id] = m_nextTracking;
        m_nextTracking = m_nextTracking >= 65535 ? 1 : m_nextTracking + 1;
        put(*m_touch, EV_ABS, ABS_MT_TRACKING_ID, m_tracking[id]);
    }
    put(*m_touch, EV_ABS, ABS_MT_POSITION_X, clampX(x));
    put(*m_touch, EV_ABS, ABS_MT_POSITION_Y, clampY(y));
    // Pressure and size are clamped to 0..65535, the ranges announced in create.
    put(*m_touch, EV_ABS, ABS_MT_PRESSURE, pressure < 0 ? 0 : (pressure > 65535 ? 65535 : pressure));
    put(*m_touch, EV_ABS, ABS_MT_TOUCH_MAJOR, width < 0 ? 0 : (width > 65535 ? 65535 : width));
    put(*m_touch, EV_ABS, ABS_MT_TOUCH_MINOR, height < 0 ? 0 : (height > 65535 ? 65535 : height));
    if (!anyDown)
        put(*m_touch, EV_KEY, BTN_TOUCH, 1);
    put(*m_touch, EV_ABS, ABS_X, clampX(x));
    put(*m_touch, EV_ABS, ABS_Y, clampY(y));
    put(*m_touch, EV_SYN, SYN_REPORT, 0);
}

// Ignored for ids out of range or not in contact. A tracking id of -1 ends the contact in that
// slot; BTN_TOUCH drops to 0 only when this was the last finger, counted after the slot is
// cleared.
void UinputTouchDevices::liftoff(int id)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_created || id < 1 || id >= kSlots || m_tracking[id] == 0)
        return;
    if (m_currentSlot != id) {
        put(*m_touch, EV_ABS, ABS_MT_SLOT, id);
        m_currentSlot = id;
    }
    put(*m_touch, EV_ABS, ABS_MT_TRACKING_ID, -1);
    m_tracking[id] = 0;
    bool anyDown = false;
    for (int t : m_tracking)
        anyDown = anyDown || t != 0;
    if (!anyDown)
        put(*m_touch, EV_KEY, BTN_TOUCH, 0);
    put(*m_touch, EV_SYN, SYN_REPORT, 0);
}

// ---- library ------------------------------------------------------------------

UinputTouchLibrary::UinputTouchLibrary(SinkFactory factory, SizeProvider size)
    : m_factory(std::move(factory)), m_size(std::move(size))
{
}

// Clears g_active before the object goes away, so the exported functions stop reaching it.
UinputTouchLibrary::~UinputTouchLibrary()
{
    unload();
}

// The probe sink is dropped at once (a KernelSink just closes its fd); devices come only from
// init. A later load by another library replaces g_active.
bool UinputTouchLibrary::load(const std::string &)
{
    // Present when a sink can be opened: for the kernel, /dev/uinput writable.
    if (!m_factory || !m_factory())
        return false;
    std::lock_guard<std::mutex> g(g_activeLock);
    g_active = this;
    m_loaded = true;
    return true;
}

// Takes g_activeLock so no exported call is using the devices while they are destroyed.
void UinputTouchLibrary::unload()
{
    std::lock_guard<std::mutex> g(g_activeLock);
    m_devices.reset();
    m_loaded = false;
    if (g_active == this)
        g_active = nullptr;
}

int UinputTouchLibrary::init()
{
    // Called with g_activeLock held. A second Init (the binding is renewed at
    // every board connection) keeps the devices already created.
    if (m_devices)
        return 1;
    // Without a size provider, width and height stay 0, which the devices raise to 1.
    int w = 0, h = 0;
    if (m_size)
        m_size(&w, &h);
    // Each device gets its own sink from the factory; if either cannot be opened, create returns 0
    // and no devices are kept.
    m_devices = std::make_unique<UinputTouchDevices>(m_factory(), m_factory(), w, h);
    if (m_devices->create() == 0) {
        m_devices.reset();
        return 0;
    }
    return 1;
}

// Called from CallEnd with g_activeLock held; destroying the devices removes the kernel devices,
// and a later Init creates new ones.
void UinputTouchLibrary::end()
{
    m_devices.reset();
}

// Returns null until load succeeds and after unload. The names match kTouchLibraryExports, and
// each address must be cast back to the Touch*Fn type of that export before it is called.
void *UinputTouchLibrary::resolve(const char *name)
{
    if (!m_loaded || name == nullptr)
        return nullptr;
    struct Entry {
        const char *name;
        void *fn;
    };
    static const Entry table[] = {
        {"Init", reinterpret_cast<void *>(&CallInit)},
        {"End", reinterpret_cast<void *>(&CallEnd)},
        {"LeftDown", reinterpret_cast<void *>(&CallLeftDown)},
        {"LeftUp", reinterpret_cast<void *>(&CallLeftUp)},
        {"RightDown", reinterpret_cast<void *>(&CallRightDown)},
        {"RightUp", reinterpret_cast<void *>(&CallRightUp)},
        {"LeftDoubleClick", reinterpret_cast<void *>(&CallLeftDoubleClick)},
        {"MoveTo_Ex", reinterpret_cast<void *>(&CallMoveTo)},
        {"Mt_Contact", reinterpret_cast<void *>(&CallContact)},
        {"Mt_Liftoff", reinterpret_cast<void *>(&CallLiftoff)},
        {"GetDriverDeviceCount", reinterpret_cast<void *>(&CallDeviceCount)},
        {"MouseWheel", reinterpret_cast<void *>(&CallWheel)},
        {"MiddleClick", reinterpret_cast<void *>(&CallMiddleClick)},
    };
    for (const auto &e : table)
        if (std::strcmp(e.name, name) == 0)
            return e.fn;
    return nullptr;
}

// One library for the process; the size is read from the virtual desktop at each Init that creates
// devices, not when the library is built.
template <>
TouchLibrary *linuxService<TouchLibrary>()
{
    static UinputTouchLibrary lib([] { return OpenUinputSink(); },
                                  [](int *w, int *h) {
                                      const ScreenRect d = VirtualDesktop(display());
                                      *w = d.width;
                                      *h = d.height;
                                  });
    return &lib;
}

} // namespace tavimo::platform
