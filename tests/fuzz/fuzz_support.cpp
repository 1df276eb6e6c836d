/*
 * Backs the fuzz targets' shared helpers: a per-process scratch folder, file writes into it, a
 * silenced debug log, and one-time installation of the instant clock and scripted serial ports as
 * platform services. The static Scratch is made on the first ScratchDir call, and its destructor
 * removes the folder with its contents at exit.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/debug_log.h"

namespace tavimo::fuzz {

namespace {

struct Scratch {
    std::string path;
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why pattern is a mutable string and
        // path is only copied once the call succeeds.
        if (!mkdtemp(pattern.data()))
            abort();
        path = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string &ScratchDir()
{
    static Scratch scratch;
    return scratch.path;
}

std::string WriteScratch(const std::string &name, const uint8_t *data, size_t size)
{
    const std::string path = ScratchDir() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        abort();
    std::fclose(f);
    return path;
}

void QuietProgram()
{
    g_nDebugLevel.store(0);
}

InstantClock &FuzzClock()
{
    static InstantClock clock;
    // A function-local static initializer runs only once, so the comma expression installs the
    // clock only on the first call.
    static const bool installed = (platform::installService<platform::Clock>(&clock), true);
    (void)installed;
    return clock;
}

platform::ScriptedSerialPorts &ScriptedLine(const char *path)
{
    static platform::ScriptedSerialPorts ports;
    static const bool installed =
        (ports.addPort(path), platform::installService<platform::SerialPortService>(&ports), FuzzClock(), true);
    (void)installed;
    return ports;
}

} // namespace tavimo::fuzz
