// Message-box double: records every box and answers with a fixed button.
#pragma once

#include <QString>
#include <vector>

#include "platform/message_box.h"

namespace tavimo::test {

class RecordingMessageBoxes : public platform::MessageBoxService {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    RecordingMessageBoxes() : m_guard(this) {}
    int show(Icon icon, const QString &title, const QString &text, int) override
    {
        shown.push_back({icon, title, text});
        return answer;
    }

    std::vector<Shown> shown;
    int answer = Ok;

private:
    platform::ScopedService<platform::MessageBoxService> m_guard;
};

} // namespace tavimo::test
