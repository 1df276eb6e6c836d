// Build step: writes the program's default serverconfig.dat into the shipped
// Config folder, so an installed program never has to write its own folder.
#include <QFile>
#include <cstdio>

#include "foundation/config_default.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <serverconfig.dat>\n", argv[0]);
        return 2;
    }
    QFile::remove(QString::fromLocal8Bit(argv[1]));
    if (CreateDefaultConfig(argv[1]) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // Shipped files are readable by every user of the installation.
    QFile::setPermissions(QString::fromLocal8Bit(argv[1]),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return 0;
}
