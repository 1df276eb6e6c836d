/*
 * Weak zero-filled g_fTransforParam array of eight floats; a strong definition linked in replaces
 * it.
 */
#include "boardcomm/pending_stubs_issue8.h"

__attribute__((weak)) float g_fTransforParam[8] = {};
