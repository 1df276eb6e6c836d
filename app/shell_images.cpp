#include "app/shell_images.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser requires.
static void InitShellImages()
{
    Q_INIT_RESOURCE(shell_images);
}

void ShellImages_Register()
{
    // Calling the initialiser also pulls the bundle's object file out of the
    // static library; registering twice is harmless, but once is enough.
    static const bool done = (InitShellImages(), true);
    (void)done;
}
