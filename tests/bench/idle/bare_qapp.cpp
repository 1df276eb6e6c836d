// The baseline of the idle measurement: a bare QApplication whose event loop
// runs with nothing to do, as the resident program's does between scans.
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return app.exec();
}
