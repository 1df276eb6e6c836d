// Whether the program runs without a display (the offscreen platform): no
// tray, no pointer injection, and nothing that waits for a click.
#pragma once

#include <QString>

bool ShellIsHeadless();
// A test that closes the shell's dialogs itself runs them on the offscreen
// platform as on a display: 1 says there is a display, 0 decides as usual.
void ShellAssumeDisplay(int on);
// Says a message that would wait for a click on stderr and in the log instead.
void ShellNotice(const char *functionName, const QString &title, const QString &text);
