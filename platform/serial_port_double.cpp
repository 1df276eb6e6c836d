/*
 * An in-memory serial service. Each added path maps to a Line that a shared_ptr shares between the
 * service's map and the one port opened on it, and every access to a Line's queues or open flag
 * holds the service's single lock. Tests call addPort, open the path, queue received bytes with
 * feed and read back what the port wrote with written. Only one port can hold a path at a time;
 * destroying the port clears the flag so the path can be opened again. The service must outlive
 * every port it hands out, since each port keeps a reference to it.
 */
#include "platform/serial_port_double.h"

#include <cerrno>
#include <cstring>

namespace tavimo::platform {

// Reads ignore the time-out and never wait, settings are only remembered, and setting the modem
// lines always reports success.
class ScriptedSerialPort final : public SerialPort {
public:
    ScriptedSerialPort(ScriptedSerialPorts &owner, std::shared_ptr<ScriptedSerialPorts::Line> line)
        : m_owner(owner), m_line(std::move(line))
    {
    }
    ~ScriptedSerialPort() override
    {
        // Taken under the owner's lock so that an open on another thread sees the flag
        // consistently.
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        m_line->open = false;
    }
    bool configure(const SerialLineSettings &s) override
    {
        m_settings = s;
        return true;
    }
    SerialLineSettings settings() const override { return m_settings; }
    bool setModemLines(bool, bool) override { return true; }
    bool purge() override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        m_line->in.clear();
        return true;
    }
    int bytesWaiting() override
    {
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        return static_cast<int>(m_line->in.size());
    }
    int read(uint8_t *buffer, int length, int) override
    {
        if (!buffer || length <= 0)
            return 0;
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        const int n = std::min(length, static_cast<int>(m_line->in.size()));
        if (n == 0)
            return 0; // an empty line's data() may be null, which memcpy must not get
        std::memcpy(buffer, m_line->in.data(), static_cast<size_t>(n));
        // Drops the consumed bytes from the front, so the next read continues where this one
        // stopped.
        m_line->in.erase(m_line->in.begin(), m_line->in.begin() + n);
        return n;
    }
    int write(const uint8_t *bytes, int length) override
    {
        if (!bytes || length <= 0)
            return 0;
        std::lock_guard<std::mutex> g(m_owner.m_lock);
        m_line->out.insert(m_line->out.end(), bytes, bytes + length);
        return length;
    }

private:
    ScriptedSerialPorts &m_owner;
    std::shared_ptr<ScriptedSerialPorts::Line> m_line;
    SerialLineSettings m_settings;
};

void ScriptedSerialPorts::addPort(const std::string &path)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_lines.emplace(path, std::make_shared<Line>());
}

void ScriptedSerialPorts::feed(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lines.find(path);
    if (it != m_lines.end())
        it->second->in.insert(it->second->in.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> ScriptedSerialPorts::written(const std::string &path) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lines.find(path);
    return it == m_lines.end() ? std::vector<uint8_t>{} : it->second->out;
}

std::vector<SerialPortInfo> ScriptedSerialPorts::ports()
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<SerialPortInfo> out;
    for (const auto &entry : m_lines) {
        SerialPortInfo info;
        info.path = entry.first;
        // With no slash, npos + 1 wraps to 0 and the whole path is the name; "/scripted/ttyUSB2"
        // gives "ttyUSB2" and COM 35, and a name with no COM number shows as COM0.
        info.name = entry.first.substr(entry.first.find_last_of('/') + 1);
        info.comNumber = ComNumberOfDeviceName(info.name);
        info.friendlyName = "Scripted port (COM" + std::to_string(info.comNumber) + ")";
        out.push_back(info);
    }
    return out;
}

std::unique_ptr<SerialPort> ScriptedSerialPorts::open(const std::string &path, int *error)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_lines.find(path);
    // ENOENT for a path never added, EBUSY while another port holds it.
    if (it == m_lines.end() || it->second->open) {
        if (error)
            *error = it == m_lines.end() ? ENOENT : EBUSY;
        return nullptr;
    }
    it->second->open = true;
    return std::make_unique<ScriptedSerialPort>(*this, it->second);
}

} // namespace tavimo::platform
