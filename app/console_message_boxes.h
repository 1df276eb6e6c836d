// Without a display, a message box that would wait for a click is said on
// stderr and in the log instead, and answered with its first button.
#pragma once

#include "platform/message_box.h"

class ConsoleMessageBoxes final : public tavimo::platform::MessageBoxService {
public:
    int show(Icon icon, const QString &title, const QString &text, int buttons) override;
};
