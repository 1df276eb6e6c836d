// Model files the factory tests burn: a board-model file of a wide IR board
// with a three-key left strip, its key tables and a private configuration.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace tavimo::test {

// Group 0 of a board-model file. The left strip's first and last keys are
// 300 units apart: two steps of key height 100 and gap 50, so the strip
// keeps its nominal key size.
inline QByteArray BoardModelFile(const char *serial = "ABCDEFGH000001")
{
    return QByteArray("[0]\n"
                      "subtype=0086 WIDE\n"
                      "serialnum=") +
           serial +
           "\n"
           "bomno=BOM-1234\n"
           "boardtype=0\n"
           "expresskey=4\n"
           "lefthotkeynum=3\n"
           "righthotkeynum=0\n"
           "bottomhotkeynum=0\n"
           "hotkeywidth=200\n"
           "hotkeyheight=100\n"
           "hotkeyinterval=50\n"
           "hardkeynum=2\n"
           "keytype=0\n"
           "SCRX0=100\nSCRY0=200\nSCRX1=30000\nSCRY1=31000\n"
           "hotLX0=1000\nhotLY0=2000\nhotLX1=1000\nhotLY1=2300\n"
           "hotRX0=0\nhotRY0=0\nhotRX1=0\nhotRY1=0\n"
           "hotBX0=0\nhotBY0=0\nhotBX1=0\nhotBY1=0\n"
           "supportges=1\ngesstartY=28000\ngesendy=32000\n"
           "maxpoints=10\nmirroring=1\nnodriverkx=4000\nsinpin=12\n"
           "extranum=3\nP0=9\nP1=8\nP2=7\n";
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Two key tables of layout 4 (the first in name order applies) and one of
// layout 5.
inline void WriteKeyTables(const QString &root)
{
    WriteFile(root + "/keytables/k4.dat", "[0]\nlayout=4\nleft=3\nright=0\nbottom=0\n"
                                          "key0=1B 2C 3D\nkey1=11 22 33\nkey2=0A 0B 0C\n");
    WriteFile(root + "/keytables/k5.dat", "[0]\nlayout=5\nleft=1\nkey0=01 01 01\n");
    WriteFile(root + "/keytables/z4.dat", "[0]\nlayout=4\nleft=3\nkey0=EE EE EE\nkey1=EE EE EE\nkey2=EE EE EE\n");
}

} // namespace tavimo::test
