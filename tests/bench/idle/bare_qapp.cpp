// The baseline of the idle measurement: a bare QApplication whose event loop
// runs with nothing to do, as the resident program's does between scans.
#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Said once the event loop runs, for whoever waits to measure it.
    QTimer::singleShot(0, [] {
        std::fputs("idle\n", stderr);
        std::fflush(stderr);
    });
    return app.exec();
}
