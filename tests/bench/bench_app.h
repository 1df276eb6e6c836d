// The widgets a benchmark measures need an application object; the
// benchmark main has none.
#pragma once

#include <QApplication>
#include <memory>

namespace tavimo::bench {

inline bool EnsureApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavimo_bench";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app(new QApplication(argc, argv));
    return true;
}

} // namespace tavimo::bench
