// Whether the program runs without a display (the offscreen platform): no
// tray, no pointer injection, and nothing that waits for a click.
#pragma once

#include <QString>

bool ShellIsHeadless();
// Says a message that would wait for a click on stderr and in the log instead.
void ShellNotice(const char *functionName, const QString &title, const QString &text);
