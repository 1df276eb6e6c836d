/*
 * Plays an NFC module on a pseudo-terminal line: the constructor calls start() and the destructor
 * stop(), parse() cuts the bytes the program sent into frames, and Handle() records each request
 * under m_lock and, as the confirmation policy says, echoes a confirmation carrying its command
 * byte.
 */
#include "support/fake_nfc_module.h"

namespace tavimo::test {

FakeNfcModule::FakeNfcModule()
{
    start();
}

FakeNfcModule::~FakeNfcModule()
{
    stop();
}

std::vector<std::vector<uint8_t>> FakeNfcModule::requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

std::vector<int> FakeNfcModule::commands() const
{
    std::vector<int> out;
    for (const auto &r : requests())
        out.push_back(r[4]);
    return out;
}

void FakeNfcModule::clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_requests.clear();
    // Forgetting the last command makes SecondTry need two fresh requests in a row again.
    m_lastCommand = -1;
}

std::vector<uint8_t> FakeNfcModule::TypeFrame(int type)
{
    return {0x7E, 0x05, 0x00, 0xFA, 0x60, static_cast<uint8_t>(type), 0xCE};
}

std::vector<uint8_t> FakeNfcModule::IdFrame(const std::string &id)
{
    std::vector<uint8_t> f = {0x7E, 0x24, 0x00, 0xFA, 0x61};
    for (size_t i = 0; i < 32; ++i)
        f.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : 0);
    f.push_back(0xCE);
    return f;
}

void FakeNfcModule::parse(std::vector<uint8_t> &pending)
{
    for (;;) {
        while (!pending.empty() && pending[0] != 0x7E)
            pending.erase(pending.begin());
        if (pending.size() < 3)
            return;
        // The whole frame is the length field plus 2: a length of 05 00 gives 7 bytes, the size of
        // a TypeFrame.
        const size_t total = pending[1] + 256u * pending[2] + 2u;
        if (pending.size() < total)
            return;
        std::vector<uint8_t> request(pending.begin(), pending.begin() + static_cast<long>(total));
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
        // A frame that is not a request or lacks the CE end is still taken off the buffer, only
        // not recorded or answered.
        if (total >= 6 && request[3] == 0x7A && request.back() == 0xCE)
            Handle(request);
    }
}

void FakeNfcModule::Handle(const std::vector<uint8_t> &request)
{
    const int command = request[4];
    bool confirm = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.push_back(request);
        switch (m_confirm.load()) {
        case Confirm::Always: confirm = true; break;
        case Confirm::Never: confirm = false; break;
        // A repeated command is confirmed and resets m_lastCommand to -1, so a third one in a row
        // goes unconfirmed again.
        case Confirm::SecondTry: confirm = m_lastCommand == command; break;
        }
        m_lastCommand = confirm ? -1 : command;
    }
    if (confirm)
        send({0x7E, 0x05, 0x00, 0x7A, static_cast<uint8_t>(command), 0x00, 0xCE});
}

} // namespace tavimo::test
