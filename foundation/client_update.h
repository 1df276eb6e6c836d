// ClientUpdate.xml in the configuration folder: the online updater's record of
// the installed program. The driver sets its version there at every start.
#pragma once

#include <QString>

// The version ClientUpdate.xml records for a driver version text
// ("15.07.02" is "3.15.07.02"): the form the update service offers.
QString ClientVersionOfDriver(const QString &driverVersion);

// The running program's version in that form.
QString RunningClientVersion();

// Sets AutoUpdater/Updater/Version to "3." and the driver version text; the
// file is written only when that changes it.
void SetDriverVerisonInClientXml();
