#include "support/fake_bootloader.h"

#include <algorithm>

namespace tavimo::test {

FakeFwBootloader::FakeFwBootloader(FakeHidBoard &board) : m_board(board)
{
    for (uint8_t cmd : {0xE0, 0xE1, 0xE5})
        board.on(0x02, cmd, [this, cmd](FakeHidBoard &b, const FakeHidBoard::Report &r) {
            if (cmd == 0xE1 && r.size() > 4) {
                std::lock_guard<std::mutex> g(m_lock);
                m_leaves.push_back(r[4]);
            }
            ack(b, cmd);
        });
    board.on(0x02, 0xE2, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 7)
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_announced.emplace_back(r[4], r[5] | r[6] << 8);
            m_pending.clear();
        }
        ack(b, 0xE2);
    });
    board.on(0x02, 0xE4, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 64)
            return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pending.push_back({{r[4], r[5] | r[6] << 8}, Bytes(r.begin() + 7, r.begin() + 64)});
        }
        ack(b, 0xE4);
    });
    board.on(0x02, 0xEE, [this](FakeHidBoard &b, const FakeHidBoard::Report &) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (auto &p : m_pending) {
                m_store[p.first] = p.second;
                m_committed.push_back(p.first);
            }
            m_pending.clear();
        }
        ack(b, 0xEE);
    });
    board.on(0x02, 0xE3, [this](FakeHidBoard &b, const FakeHidBoard::Report &r) {
        if (r.size() < 7)
            return;
        FakeHidBoard::Report reply(64, 0);
        reply[0] = 0x02;
        reply[1] = 0xE3;
        reply[2] = 0x08;
        reply[5] = r[4];
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_refused.count(0xE3))
                return;
            auto it = m_store.find({r[4], r[5] | r[6] << 8});
            if (it == m_store.end()) {
                reply[6] = reply[7] = 0xFF;
            } else {
                std::copy(it->second.begin(), it->second.begin() + 50, reply.begin() + 8);
            }
        }
        b.send(reply);
    });
}

void FakeFwBootloader::ack(FakeHidBoard &b, uint8_t command)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_refused.count(command))
            return;
    }
    b.send({0x02, command, 0x08, 0x00, 0x00});
}

void FakeFwBootloader::setPackage(int type, int index, const Bytes &payload)
{
    Bytes p(payload);
    p.resize(kPayload, 0);
    std::lock_guard<std::mutex> g(m_lock);
    m_store[{type, index}] = p;
}

void FakeFwBootloader::erasePackage(int type, int index)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_store.erase({type, index});
}

FakeFwBootloader::Bytes FakeFwBootloader::package(int type, int index) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_store.find({type, index});
    return it == m_store.end() ? Bytes() : it->second;
}

int FakeFwBootloader::u16(int type, int index, int at) const
{
    const Bytes p = package(type, index);
    return p.empty() ? -1 : p[at] | p[at + 1] << 8;
}

void FakeFwBootloader::refuse(uint8_t command)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_refused.insert(command);
}

std::vector<std::pair<int, int>> FakeFwBootloader::announcements() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_announced;
}

std::vector<std::pair<int, int>> FakeFwBootloader::committed() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_committed;
}

std::vector<int> FakeFwBootloader::leaves() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_leaves;
}

} // namespace tavimo::test
