// The program's compiled-in images (":/images/..."), drawn at build time.
#pragma once

// Registers the image bundle with the resource system. Idempotent; code that
// loads an ":/images/" name calls it first, so the bundle is linked in and
// registered even from a static library.
void ShellImages_Register();
