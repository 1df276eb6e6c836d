// A stand-in for the whiteboard application, run by the end-to-end tests.
//
//   whiteboard_app --windows <folder> [--driver-title <title>]
//       opens a window endpoint in folder, finds the driver's window (class
//       "QuorvaneComm"), registers with WM_BOARD_COMM 0x631 and prints
//       "registered <reply>"; then prints every message it gets as
//       "msg <number hex> <wParam> <lParam>".
//   whiteboard_app --tcp <port>
//       connects to the driver's TCP server on 127.0.0.1 and prints every
//       frame it gets as "frame F3 .. F4" (hex bytes).
//
// Lines on stdin drive it: "send <msg hex> <wParam> <lParam>" sends a message
// to the driver and prints "reply <value>"; "tcp <hex bytes>" writes bytes to
// the server. It ends when stdin closes.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/app_window_link.h"

namespace {

void Say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string HexBytes(const unsigned char *p, std::size_t n)
{
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Whole frames from the front of buf; a frame still arriving stays.
void PrintFrames(std::vector<unsigned char> &buf)
{
    std::size_t i = 0;
    while (i + 2 <= buf.size()) {
        const std::size_t len = buf[i + 1];
        if (buf[i] != 0xF3 || len < 4) {
            Say("garbage " + HexBytes(&buf[i], 1));
            ++i;
            continue;
        }
        if (i + len > buf.size())
            break;
        Say("frame " + HexBytes(&buf[i], len));
        i += len;
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<long>(i));
}

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int tries = 0; tries < 500; ++tries) {
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0)
            return fd;
        usleep(10000);
    }
    close(fd);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string folder, title = "PZN-Framehost";
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--windows")
            folder = argv[i + 1];
        else if (k == "--driver-title")
            title = argv[i + 1];
        else if (k == "--tcp")
            port = std::atoi(argv[i + 1]);
    }
    auto link = tavimo::platform::MakeSocketAppWindowLink(folder.empty() ? "/nonexistent" : folder);
    tavimo::platform::WindowId self = 0, driver = 0;
    int tcp = -1;
    if (!folder.empty()) {
        self = link->createWindow("WhiteboardApp", "Whiteboard",
                                  [](unsigned msg, std::int64_t w, std::int64_t l, const std::string &data) {
                                      std::ostringstream s;
                                      s << "msg " << std::hex << msg << std::dec << ' ' << w << ' ' << l;
                                      if (!data.empty())
                                          s << " data " << data.c_str();
                                      Say(s.str());
                                      return true;
                                  });
        for (int tries = 0; tries < 500 && driver == 0; ++tries) {
            driver = link->findWindow("QuorvaneComm", title);
            if (driver == 0)
                usleep(10000);
        }
        if (self == 0 || driver == 0) {
            Say("no driver window");
            return 1;
        }
        std::int64_t reply = -1;
        link->sendMessage(driver, 0x630, 0x631, self, 5000, &reply);
        Say("registered " + std::to_string(reply));
    } else {
        tcp = Connect(port);
        if (tcp < 0) {
            Say("no server");
            return 1;
        }
        Say("connected");
    }

    std::vector<unsigned char> frames;
    std::string input;
    for (;;) {
        pollfd p[2] = {{0, POLLIN, 0}, {self ? link->messageHandle(self) : tcp, POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents) {
            if (self) {
                link->dispatchMessages(self);
            } else {
                unsigned char b[512];
                const ssize_t n = recv(tcp, b, sizeof(b), 0);
                if (n <= 0) {
                    Say("server closed");
                    return 0;
                }
                frames.insert(frames.end(), b, b + n);
                PrintFrames(frames);
            }
        }
        if (p[0].revents) {
            char b[256];
            const ssize_t n = read(0, b, sizeof(b));
            if (n <= 0)
                break;
            input.append(b, static_cast<std::size_t>(n));
            std::size_t eol;
            while ((eol = input.find('\n')) != std::string::npos) {
                std::istringstream line(input.substr(0, eol));
                input.erase(0, eol + 1);
                std::string cmd;
                line >> cmd;
                if (cmd == "send") {
                    unsigned msg = 0;
                    long long w = 0, l = 0;
                    line >> std::hex >> msg >> std::dec >> w >> l;
                    std::int64_t reply = 0;
                    const bool ok = link->sendMessage(driver, msg, w, l, 5000, &reply);
                    Say(ok ? "reply " + std::to_string(reply) : std::string("no reply"));
                } else if (cmd == "tcp") {
                    std::vector<unsigned char> bytes;
                    unsigned v;
                    while (line >> std::hex >> v)
                        bytes.push_back(static_cast<unsigned char>(v));
                    (void)!send(tcp, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                }
            }
        }
    }
    if (self)
        link->destroyWindow(self);
    if (tcp >= 0)
        close(tcp);
    return 0;
}
