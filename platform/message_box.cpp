#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace tavimo::platform {
namespace {

class QtMessageBoxes final : public MessageBoxService {
public:
    int show(Icon icon, const QString &title, const QString &text, int buttons) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return Ok; // no widgets in this process: nothing to show
        QMessageBox box(static_cast<QMessageBox::Icon>(icon == Information ? QMessageBox::Information
                                                       : icon == Warning   ? QMessageBox::Warning
                                                       : icon == Critical  ? QMessageBox::Critical
                                                                           : QMessageBox::Question),
                        title, text, static_cast<QMessageBox::StandardButtons>(buttons));
        // A box that offers Cancel (or else No) has it as its default: Enter
        // never confirms what the box asks about.
        if (buttons & Cancel)
            box.setDefaultButton(QMessageBox::Cancel);
        else if (buttons & No)
            box.setDefaultButton(QMessageBox::No);
        return box.exec();
    }
};

} // namespace

template <>
MessageBoxService *linuxService<MessageBoxService>()
{
    static QtMessageBoxes instance;
    return &instance;
}

} // namespace tavimo::platform
