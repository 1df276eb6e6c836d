// Entry point of the resident driver program.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return TavimoMain(app);
}
