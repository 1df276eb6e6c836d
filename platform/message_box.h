// Message boxes shown to the user. Code outside the user interface (start-up
// checks, the configuration loader) asks through this service so tests can
// answer without a window.
#pragma once

#include <QString>

#include "platform/service_registry.h"

namespace tavimo::platform {

class MessageBoxService {
public:
    enum Icon { Information, Warning, Critical, Question };
    enum Button { Ok = 0x400, Cancel = 0x400000, Yes = 0x4000, No = 0x10000 };

    virtual ~MessageBoxService() = default;
    // Shows a modal box without parent; returns the button pressed. A box
    // offering Cancel has it as its default button, else one offering No.
    virtual int show(Icon icon, const QString &title, const QString &text, int buttons = Ok) = 0;
};

template <>
MessageBoxService *linuxService<MessageBoxService>();

inline MessageBoxService &messageBoxes()
{
    return service<MessageBoxService>();
}

} // namespace tavimo::platform
