/*
 * Plays a HID board for tests. Each output report the program writes arrives in onOutputReport, is
 * logged, and is dispatched by its first two bytes to a handler. installDefaults fills the handler
 * table, and tests change it with on, silence and answerWith. Handlers answer through send, which
 * pads to the report length and hands the report to whatever device current() returns, so answers
 * follow the board across restartAs. All state sits under one recursive mutex, but handlers
 * themselves run after onOutputReport has released it.
 */
#include "support/fake_hid_board.h"

#include "support/fake_bootloader.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace tavimo::test {

namespace {
// Packs the two leading report bytes into one map key with kind in the high byte, so 02 F0 becomes
// 0x02F0 and every kind/code pair gets its own entry.
int Key(uint8_t kind, uint8_t code)
{
    return kind << 8 | code;
}
} // namespace

std::string FakeHidBoard::PathOf(int node, uint16_t vid, uint16_t pid, int iface, int collection)
{
    // The hidraw node number only forms the device part; the vendor, product, interface and
    // collection suffix is added by MakeHidPath.
    return platform::MakeHidPath("/dev/hidraw" + std::to_string(node), vid, pid, iface, collection);
}

// The flash image starts erased, kFlashBlocks * kFlashBlockSize bytes of 0xFF, before any block is
// set or written.
FakeHidBoard::FakeHidBoard(platform::InProcessHid &hid, const std::string &path, int reportLen)
    : m_hid(hid), m_path(path), m_reportLen(reportLen), m_flash(kFlashBlocks * kFlashBlockSize, 0xFF)
{
    platform::HidInterfaceInfo info;
    info.path = path;
    unsigned vid = 0, pid = 0, mi = 0;
    // Vendor, product and interface are read back out of the path itself.
    // '#vid_1a2b&pid_0c0d&mi_01' gives 0x1A2B, 0x0C0D and 1. A path without '#vid_' leaves all
    // three zero, and sscanf leaves zero in any field after the first one that fails to match.
    const size_t at = path.find("#vid_");
    if (at != std::string::npos)
        std::sscanf(path.c_str() + at, "#vid_%4x&pid_%4x&mi_%2x", &vid, &pid, &mi);
    info.vendorId = static_cast<uint16_t>(vid);
    info.productId = static_cast<uint16_t>(pid);
    info.interfaceNumber = static_cast<int>(mi);
    info.inputReportBytes = reportLen;
    info.outputReportBytes = reportLen;
    // An IR board of sub-type 0x3125, firmware bytes 05 72 81 93 ...
    m_wbReply = Report(64, 0);
    const uint8_t head[] = {0x02, 0x01, 0x01, 0x05, 0x72, 0x81, 0x93, 0x00, 0x00, 0x01, 0x02};
    std::copy(std::begin(head), std::end(head), m_wbReply.begin());
    // Handlers and the reply template are complete before the device is added, and the peer is set
    // last.
    installDefaults();
    m_device = hid.addDevice(info);
    m_device->setPeer(this);
}

FakeHidBoard::FakeHidBoard(platform::InProcessHid &hid, const BoardModel &model, int node)
    : FakeHidBoard(hid, model.path(node), model.reportLen)
{
    setBoardType(model.boardType);
    // Bytes 15 and 16 of the WB reply carry the model's bulk flag and touch protocol.
    setWBReplyByte(15, static_cast<uint8_t>(model.bulkFlag));
    setWBReplyByte(16, static_cast<uint8_t>(model.touchProtocol));
    // The sub-type is the low nibbles of bytes 3..6, lowest first; the high
    // nibbles are firmware bytes and stay.
    for (int i = 0; i < 4; ++i) {
        const uint8_t old = wbReply()[static_cast<size_t>(3 + i)];
        // With subType 0x1234 the template bytes 05 72 81 93 become 04 73 82 91: each low nibble
        // takes the next nibble of the sub-type while the high nibble stays.
        setWBReplyByte(3 + i, static_cast<uint8_t>((old & 0xF0) | ((model.subType >> (4 * i)) & 0x0F)));
    }
    setTubeCounts(model.tubesX, model.tubesY);
    // Only the two bootloader touch protocols get a bootloader object; for every other model
    // fwBootloader() and fuBootloader() stay null.
    if (model.touchProtocol == TOUCH_PROTOCOL_BOOTLOADER_FIRST) {
        m_fw = std::make_unique<FakeFwBootloader>(*this);
        m_fw->setPackage(2, 3, {'P', 'Z', 'N', 'H', 'I', 'D'});
    }
    if (model.touchProtocol == TOUCH_PROTOCOL_BOOTLOADER_2015)
        m_fu = std::make_unique<FakeFuBootloader>(*this);
}

FakeHidBoard::~FakeHidBoard()
{
    // The peer is cleared before unplugging, so the device keeps no pointer to a board that is
    // being destroyed.
    m_device->setPeer(nullptr);
    m_device->unplug();
    // After a restart the board may not be listed yet: its coming back is
    // called off as well.
    const auto listed = m_hid.device(m_path);
    // A different device now listed under this path is left in place; only this board's own
    // device, or its pending comeback after a restart, is removed.
    if (listed == m_device || (!listed && m_restarted))
        m_hid.removeDevice(m_path);
}

std::string FakeHidBoard::path() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_path;
}

std::shared_ptr<platform::InProcessHidDevice> FakeHidBoard::current() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_device;
}

void FakeHidBoard::restartAs(int node, int64_t backAfterMs)
{
    std::string oldPath;
    platform::HidInterfaceInfo info;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        oldPath = m_path;
        info = m_device->info();
    }
    // Everything from '#' on is kept. '/dev/hidraw0#vid_...' restarted as node 3 becomes
    // '/dev/hidraw3#vid_...', and a path without '#' becomes plain '/dev/hidraw3'.
    const size_t ids = oldPath.find('#');
    info.path = "/dev/hidraw" + std::to_string(node) + (ids == std::string::npos ? "" : oldPath.substr(ids));
    // The old node's peer stays set: an unplugged node passes nothing on,
    // and clearing it here would wait for the write this may be called from.
    m_hid.removeDevice(oldPath);
    // A negative time builds a device that the service never lists, yet send() still has a target.
    // Otherwise the service takes the device with a time of now plus backAfterMs on the test
    // clock.
    auto fresh = backAfterMs < 0 ? std::make_shared<platform::InProcessHidDevice>(info)
                                 : m_hid.addDeviceAt(info, platform::clock().monotonicMs() + backAfterMs);
    fresh->setPeer(this);
    // m_device, m_path and m_restarted change together under the lock, so path(), current() and
    // the destructor see either the old node or the new one.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_device = fresh;
    m_path = info.path;
    m_restarted = true;
}

void FakeHidBoard::installDefaults()
{
    on(0x04, 0x01, [](FakeHidBoard &b, const Report &) {
        Report r = {0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
        r[4] = b.m_handshakeByte;
        b.send(r);
    });
    on(0x02, 0x01, [](FakeHidBoard &b, const Report &) { b.send(b.wbReply()); });
    // Each 02 04 logs its mode byte, or -1 when the report has fewer than three bytes. The answer
    // echoes the byte, or 0 when it is missing.
    on(0x02, 0x04, [](FakeHidBoard &b, const Report &q) {
        {
            std::lock_guard<std::recursive_mutex> g(b.m_lock);
            b.m_workModes.push_back(q.size() > 2 ? q[2] : -1);
        }
        b.send({0x02, 0x04, q.size() > 2 ? q[2] : uint8_t(0)});
    });
    on(0x03, 0x07, [](FakeHidBoard &b, const Report &) {
        // Tube counts go out low byte first: 300 by 200 tubes answer 03 07 2C 01 C8 00.
        b.send({0x03, 0x07, uint8_t(b.m_tubeX), uint8_t(b.m_tubeX >> 8), uint8_t(b.m_tubeY), uint8_t(b.m_tubeY >> 8)});
    });
    on(0x03, 0x0D, [](FakeHidBoard &b, const Report &q) { b.send({0x03, 0x0D, q.size() > 2 ? q[2] : uint8_t(0)}); });
    // The bulk-mode answer echoes request byte 4 and carries m_bulkSize low byte first at bytes 6
    // and 7.
    on(0x05, 0x06, [](FakeHidBoard &b, const Report &q) {
        Report r = {0x05,
                    0x06,
                    0x01,
                    0x00,
                    q.size() > 4 ? q[4] : uint8_t(0),
                    0x00,
                    uint8_t(b.m_bulkSize),
                    uint8_t(b.m_bulkSize >> 8)};
        b.send(r);
    });
    on(0x04, 0xFF, [](FakeHidBoard &b, const Report &) { b.send({0x04, 0xFF}); });
    on(0x02, 0xF0, [](FakeHidBoard &b, const Report &q) {
        // A write shorter than four bytes gets no answer at all. Data starts at report byte 4, so
        // a 64-byte report fills exactly one 60-byte block.
        if (q.size() < 4)
            return;
        // The block number comes from a single byte, so it is 0..255 and always lies inside the
        // 256-block image.
        const int block = q[2];
        uint8_t status;
        {
            std::lock_guard<std::recursive_mutex> g(b.m_lock);
            const auto one = b.m_blockAckStatus.find(block);
            // A per-block status from setFlashBlockAckStatus wins over the board-wide one.
            status = one != b.m_blockAckStatus.end() ? one->second : b.m_flashAckStatus;
            if (status == 0) {
                std::vector<uint8_t> data(kFlashBlockSize, 0);
                std::copy_n(q.begin() + 4, std::min<size_t>(q.size() - 4, kFlashBlockSize), data.begin());
                std::copy(data.begin(), data.end(), b.m_flash.begin() + block * kFlashBlockSize);
                // Every accepted write to 0x30 is also appended to m_flashKeys, so repeated key
                // writes are all kept, while the image holds only the last.
                if (block == 0x30)
                    b.m_flashKeys.push_back(data);
            }
        }
        // The ack is sent whether or not the status let the data be stored.
        b.send({0x02, 0xF1, q[2], 0x00, status});
    });
    on(0x02, 0xF2, [](FakeHidBoard &b, const Report &q) {
        if (q.size() < 4)
            return;
        const int block = q[2];
        Report r = {0x02, 0xF3, q[2], 0x00, 0x00};
        {
            std::lock_guard<std::recursive_mutex> g(b.m_lock);
            if (b.m_oldFlashProtocol) {
                // The old protocol answers 02 FF with no data, whatever block is asked for.
                r = {0x02, 0xFF, q[2], 0x00};
            } else if (block == 0x30) {
                // Written as index, left, top, right, bottom, K0, K1, K3, count;
                // answered as present, X0, Y0, X1, Y1, K0, K1, K3, count.
                r.resize(17, 0);
                if (!b.m_flashKeys.empty()) {
                    const std::vector<uint8_t> &k = b.m_flashKeys.front();
                    r[4] = 1;
                    // Bytes 1..12 of the first key record land at answer bytes 5..16 after the
                    // present flag at byte 4, which skips the record's index byte. With no key
                    // recorded the answer is 17 bytes with the present flag 0.
                    std::copy(k.begin() + 1, k.begin() + 13, r.begin() + 5);
                }
            } else {
                auto src = b.m_flash.begin() + block * kFlashBlockSize;
                // Other blocks append their 60 bytes after the 5-byte head, 65 bytes in all.
                r.insert(r.end(), src, src + kFlashBlockSize);
            }
        }
        if (static_cast<int>(r.size()) > b.m_reportLen)
            r.resize(static_cast<size_t>(b.m_reportLen));
        b.send(r);
    });
}

void FakeHidBoard::speakOem()
{
    // Only the application handshake and work-mode handlers are removed; tube counts, pen status,
    // bulk mode and the flash-block commands keep their default answers alongside the FE ones.
    silence(0x04, 0x01);
    silence(0x02, 0x01);
    silence(0x02, 0x04);
    on(0xFE, 0xA0, [](FakeHidBoard &b, const Report &) {
        Report r = {0xFE, 0xA1, 0x20, 0x21, 0x03, 0x14, 0x01, 0x02, 0x03, 0x04};
        b.send(r);
    });
    on(0xFE, 0xA2, [](FakeHidBoard &b, const Report &q) {
        {
            std::lock_guard<std::recursive_mutex> g(b.m_lock);
            b.m_workModes.push_back(q[2]);
        }
        b.send({0xFE, 0xA3, q[2]});
    });
    on(0xFE, 0xB0, [](FakeHidBoard &b, const Report &q) {
        uint8_t status;
        {
            std::lock_guard<std::recursive_mutex> g(b.m_lock);
            status = b.m_flashAckStatus;
            // Each FE B0 logs its block number followed by the 61 data bytes from report byte 3,
            // whatever the status. Only status 0 stores the block.
            std::vector<uint8_t> data(q.begin() + 3, q.begin() + 3 + 61);
            std::vector<uint8_t> logged = {q[2]};
            logged.insert(logged.end(), data.begin(), data.end());
            b.m_oemWrites.push_back(logged);
            if (status == 0)
                b.m_oemFlash[q[2]] = data;
        }
        b.send({0xFE, 0xB1, q[2], status});
    });
    on(0xFE, 0xB2, [](FakeHidBoard &b, const Report &q) {
        Report r = {0xFE, 0xB3, q[2]};
        // The three-byte head plus 61 data bytes make a 64-byte answer.
        const std::vector<uint8_t> data = b.oemBlock(q[2]);
        r.insert(r.end(), data.begin(), data.end());
        b.send(r);
    });
}

void FakeHidBoard::setOemBlock(int block, const std::vector<uint8_t> &data)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Shorter data is padded with zeros and longer data is cut at 61 bytes.
    std::vector<uint8_t> d(61, 0);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 61), d.begin());
    m_oemFlash[block] = d;
}

std::vector<uint8_t> FakeHidBoard::oemBlock(int block) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto it = m_oemFlash.find(block);
    // A block never written reads as 61 bytes of 0xFF, like erased flash.
    return it == m_oemFlash.end() ? std::vector<uint8_t>(61, 0xFF) : it->second;
}

std::vector<std::vector<uint8_t>> FakeHidBoard::oemWrites() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_oemWrites;
}

FakeHidBoard::Report FakeHidBoard::ContactReport(std::initializer_list<Contact> records)
{
    // Records take 6 bytes each from byte 1, so ten fill bytes 1..60 and any eleventh record is
    // dropped. A contact at x 1000 writes E8 03.
    Report r(64, 0);
    r[0] = 0x01;
    int k = 0;
    for (const Contact &c : records) {
        if (k >= 10)
            break;
        uint8_t *p = r.data() + 1 + 6 * k++;
        p[0] = c.state;
        p[1] = c.id;
        p[2] = uint8_t(c.x);
        p[3] = uint8_t(c.x >> 8);
        p[4] = uint8_t(c.y);
        p[5] = uint8_t(c.y >> 8);
    }
    return r;
}

void FakeHidBoard::setFlashBlockAckStatus(int block, uint8_t status)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_blockAckStatus[block] = status;
}

void FakeHidBoard::setFlashAckStatus(uint8_t status)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_flashAckStatus = status;
}

void FakeHidBoard::setOldFlashProtocol(bool old)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_oldFlashProtocol = old;
}

std::vector<std::vector<uint8_t>> FakeHidBoard::flashKeys() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_flashKeys;
}

void FakeHidBoard::setBoardType(int type)
{
    // Type 0 gives byte 2 = 1.
    setWBReplyByte(2, static_cast<uint8_t>(type + 1));
}

void FakeHidBoard::setWBReplyByte(int index, uint8_t value)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // An index outside the 64-byte template is ignored without notice.
    if (index >= 0 && index < 64)
        m_wbReply[static_cast<size_t>(index)] = value;
}

FakeHidBoard::Report FakeHidBoard::wbReply() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_wbReply;
}

void FakeHidBoard::setHandshakeByte(uint8_t value)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_handshakeByte = value;
}

void FakeHidBoard::setTubeCounts(int x, int y)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_tubeX = x;
    m_tubeY = y;
}

void FakeHidBoard::setBulkTransportSize(int size)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_bulkSize = size;
}

int FakeHidBoard::workMode() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Gives -1 until the first 02 04 or FE A2 request has been handled.
    return m_workModes.empty() ? -1 : m_workModes.back();
}

std::vector<int> FakeHidBoard::workModes() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_workModes;
}

std::vector<uint8_t> FakeHidBoard::flash() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_flash;
}

void FakeHidBoard::setFlashBlock(int block, const std::vector<uint8_t> &data)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A block outside 0..255 is ignored. The rest of the block is zeroed before the copy, so short
    // data leaves zeros rather than old bytes.
    if (block < 0 || block >= kFlashBlocks)
        return;
    auto dst = m_flash.begin() + block * kFlashBlockSize;
    std::fill(dst, dst + kFlashBlockSize, 0);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), kFlashBlockSize), dst);
}

std::vector<uint8_t> FakeHidBoard::flashBlock(int block) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // An out-of-range block reads as an empty vector, not as 60 bytes.
    if (block < 0 || block >= kFlashBlocks)
        return {};
    auto src = m_flash.begin() + block * kFlashBlockSize;
    return std::vector<uint8_t>(src, src + kFlashBlockSize);
}

void FakeHidBoard::on(uint8_t kind, uint8_t code, Handler handler)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A second on() for the same kind and code replaces the first handler.
    m_handlers[Key(kind, code)] = std::move(handler);
}

void FakeHidBoard::silence(uint8_t kind, uint8_t code)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_handlers.erase(Key(kind, code));
}

void FakeHidBoard::answerWith(uint8_t kind, uint8_t code, const Report &answer)
{
    on(kind, code, [answer](FakeHidBoard &b, const Report &) { b.send(answer); });
}

void FakeHidBoard::setNoiseBeforeAnswer(int count, const Report &noise)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_noiseCount = count;
    m_noise = noise;
}

FakeHidBoard::Report FakeHidBoard::padded(const Report &r) const
{
    Report out(r);
    // Padding only ever grows a report; a longer one is passed on whole.
    if (static_cast<int>(out.size()) < m_reportLen)
        out.resize(static_cast<size_t>(m_reportLen), 0);
    return out;
}

void FakeHidBoard::send(const Report &report)
{
    // Counted before sending. The report goes to current(), so a send after restartAs reaches the
    // device of the new node.
    m_sent.fetch_add(1);
    current()->sendInput(padded(report));
}

void FakeHidBoard::sendRaw(const Report &report)
{
    m_sent.fetch_add(1);
    current()->sendInput(report);
}

void FakeHidBoard::sendTouch(uint8_t stateA, uint8_t penA, int xA, int yA, uint8_t stateB, uint8_t penB, int xB, int yB)
{
    send({0x01, stateA, penA, uint8_t(xA), uint8_t(xA >> 8), uint8_t(yA), uint8_t(yA >> 8), stateB, penB, uint8_t(xB),
          uint8_t(xB >> 8), uint8_t(yB), uint8_t(yB >> 8)});
}

void FakeHidBoard::sendHeartbeat(bool askReply)
{
    send({0x02, 0x03, uint8_t(askReply ? 1 : 0)});
}

void FakeHidBoard::sendRover(bool begin)
{
    send({0x03, 0x09, uint8_t(begin ? 1 : 2)});
}

void FakeHidBoard::sendPentray(uint8_t code)
{
    send({0x03, 0x0E, code});
}

std::vector<FakeHidBoard::Report> FakeHidBoard::written() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_written;
}

int FakeHidBoard::writtenCount(uint8_t kind, uint8_t code) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return static_cast<int>(std::count_if(m_written.begin(), m_written.end(), [&](const Report &r) {
        return r.size() >= 2 && r[0] == kind && r[1] == code;
    }));
}

void FakeHidBoard::clearWritten()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_written.clear();
}

void FakeHidBoard::onOutputReport(platform::InProcessHidDevice &, const Report &report)
{
    Handler handler;
    int noise = 0;
    Report noiseReport;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Every report is recorded, including one shorter than two bytes or one no handler knows;
        // those two get no answer.
        m_written.push_back(report);
        if (report.size() < 2)
            return;
        auto it = m_handlers.find(Key(report[0], report[1]));
        if (it == m_handlers.end())
            return;
        // The handler and noise settings are copied under the lock and used after it is released,
        // so a handler can call restartAs or any setter without this frame holding the lock.
        handler = it->second;
        noise = m_noiseCount;
        noiseReport = m_noise;
    }
    // Noise goes out only for commands that have a handler: setNoiseBeforeAnswer(2, n) makes a
    // known command get n, n, then its answer.
    for (int i = 0; i < noise; ++i)
        send(noiseReport);
    handler(*this, report);
}

} // namespace tavimo::test
