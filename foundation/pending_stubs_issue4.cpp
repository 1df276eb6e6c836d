#include "foundation/pending_stubs_issue4.h"

void EndSocketThread() {}
