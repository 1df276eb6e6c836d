/*
 * Loads the stub library by path with dlopen and forwards each test call to a stub_irusb_ function
 * looked up by name. The constructor saves g_szExeDir and g_szIRUSBLibrary, points them at the
 * stub so the program loads it like the real library, and resets the stub board with the given
 * firmware id and counts. The destructor closes its own handle and then restores both globals.
 * When the library or a symbol is missing, setters do nothing and queries return -1 or an empty
 * list.
 */
#include "support/irusb_stub.h"

#include <dlfcn.h>

#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/folders.h"

namespace tavimo::test {

namespace {

template <class F>
F Fn(void *handle, const char *name)
{
    // The symbol is looked up on every call; a null handle yields null without calling dlsym.
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

} // namespace

std::string IrUsbStub::Folder()
{
    return TAVIMO_STUB_IRUSB_DIR;
}

IrUsbStub::IrUsbStub(int subType, int xCount, int yCount, int openResult)
{
    std::memcpy(m_savedExeDir, g_szExeDir, sizeof m_savedExeDir);
    std::memcpy(m_savedLibrary, g_szIRUSBLibrary, sizeof m_savedLibrary);
    // At most size - 1 bytes are copied, so the buffer's last byte is left as it was.
    std::strncpy(g_szExeDir, TAVIMO_STUB_IRUSB_DIR, sizeof g_szExeDir - 1);
    std::strcpy(g_szIRUSBLibrary, "Relvik.dll");
    // RTLD_NOW resolves every symbol at load time, and this separate handle keeps the library
    // loaded across the program's own unloads.
    m_handle = dlopen((Folder() + "/Relvik.dll").c_str(), RTLD_NOW);
    if (auto reset = Fn<void (*)(int, int, int, int)>(m_handle, "stub_irusb_reset"))
        reset(subType, xCount, yCount, openResult);
}

IrUsbStub::~IrUsbStub()
{
    if (m_handle)
        dlclose(m_handle);
    std::memcpy(g_szExeDir, m_savedExeDir, sizeof m_savedExeDir);
    std::memcpy(g_szIRUSBLibrary, m_savedLibrary, sizeof m_savedLibrary);
}

void IrUsbStub::feed(const std::vector<unsigned char> &record)
{
    if (auto f = Fn<void (*)(const unsigned char *, int)>(m_handle, "stub_irusb_feed"))
        f(record.data(), static_cast<int>(record.size()));
}

void IrUsbStub::scriptReply(const std::vector<unsigned char> &reply)
{
    if (auto f = Fn<void (*)(const unsigned char *, int)>(m_handle, "stub_irusb_script_reply"))
        f(reply.data(), static_cast<int>(reply.size()));
}

void IrUsbStub::setAnswer(bool answer)
{
    if (auto f = Fn<void (*)(int)>(m_handle, "stub_irusb_set_answer"))
        f(answer ? 1 : 0);
}

void IrUsbStub::setReadWait(int ms)
{
    if (auto f = Fn<void (*)(int)>(m_handle, "stub_irusb_set_read_wait"))
        f(ms);
}

std::vector<int> IrUsbStub::commands() const
{
    std::vector<int> out(4096);
    auto f = Fn<int (*)(int *, int)>(m_handle, "stub_irusb_commands");
    const int n = f ? f(out.data(), static_cast<int>(out.size())) : 0;
    // The stub reports how many commands it holds, which can exceed the buffer, so the result is
    // capped at 4096.
    out.resize(static_cast<size_t>(n < 4096 ? n : 4096));
    return out;
}

int IrUsbStub::pending() const
{
    auto f = Fn<int (*)()>(m_handle, "stub_irusb_pending");
    // -1 tells a missing stub apart from a count of zero.
    return f ? f() : -1;
}

int IrUsbStub::opens() const
{
    auto f = Fn<int (*)()>(m_handle, "stub_irusb_opens");
    return f ? f() : -1;
}

int IrUsbStub::closes() const
{
    auto f = Fn<int (*)()>(m_handle, "stub_irusb_closes");
    return f ? f() : -1;
}

} // namespace tavimo::test
