/*
 * Reports each message box and answers it at once, without waiting for a click.
 */
#include "app/console_message_boxes.h"

#include "app/headless.h"

int ConsoleMessageBoxes::show(Icon, const QString &title, const QString &text, int buttons)
{
    ShellNotice("MessageBox", title, text);
    // Ok is checked first, so it wins when several buttons are offered.
    for (int b : {Ok, Yes, No, Cancel})
        if (buttons & b)
            return b;
    return Ok;
}
