// The stub USB interrupt library of the tests, loaded as the program loads
// the real one: g_szExeDir points at the stub's folder for the object's
// lifetime, and the object keeps its own handle so the stub's board
// survives the program's unloads.
#pragma once

#include <string>
#include <vector>

namespace tavimo::test {

class IrUsbStub {
public:
    // A board with this firmware id and receiver counts; usb_open answers
    // openResult (0 opened).
    explicit IrUsbStub(int subType = 0x4567, int xCount = 40, int yCount = 30, int openResult = 0);
    ~IrUsbStub();
    IrUsbStub(const IrUsbStub &) = delete;
    IrUsbStub &operator=(const IrUsbStub &) = delete;

    bool ok() const { return m_handle != nullptr; }
    static std::string Folder();

    void feed(const std::vector<unsigned char> &record);
    // The next command's reply, instead of the board's own.
    void scriptReply(const std::vector<unsigned char> &reply);
    void setAnswer(bool answer);
    // How long a read of the stub blocks when nothing waits (5 ms at first).
    void setReadWait(int ms);
    std::vector<int> commands() const;
    int pending() const;
    int opens() const;
    int closes() const;

private:
    void *m_handle = nullptr;
    char m_savedExeDir[1024] = {};
    char m_savedLibrary[64] = {};
};

} // namespace tavimo::test
