// ClientUpdate.xml in the configuration folder: the online updater's record of
// the installed program. The driver writes its version there at every start.
#pragma once

// Sets AutoUpdater/Updater/Version to "3." and the driver version text.
void SetDriverVerisonInClientXml();
