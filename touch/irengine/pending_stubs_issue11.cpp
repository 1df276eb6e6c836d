#include "touch/irengine/pending_stubs_issue11.h"

// No lines yet: no touch suggested.
int CLinesInfo::GetActPointNum()
{
    return 0;
}

// No touch computation yet: the round ends here.
int CPrePoints::RefreshAll()
{
    return 0;
}
