// What the tests and measurements that start the resident program in this
// process share: a scan of the in-process HID service alone, and the shipped
// settings they change.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <string>

#include "boardcomm/device_scan.h"
#include "boardcomm/hid_enum.h"

namespace tavimo::test {

inline int NoPorts()
{
    return 0;
}

// The serial and USB transports are left out of the scan: this machine's
// ports are not the program's to open here. The HID steps are the program's
// own.
inline const DeviceScanSteps kHidOnlyScan = {
    &DevicePreConnScan, &NoPorts, &NoPorts, &NoPorts, &NoPorts, &NoPorts, &HIDDEV_Scan, &HIDOTHERDEV_Scan, &OEMDEV_Scan,
};

// Sets "key=value" in the [COMMON] section of serverconfig.dat in the
// program's default configuration folder, replacing the key's line or
// adding one.
inline ::testing::AssertionResult SetShippedCommon(const std::string &programConfig, const QByteArray &entry)
{
    QFile f(QString::fromStdString(programConfig) + "/serverconfig.dat");
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << f.fileName().toStdString();
    QByteArray text = f.readAll();
    f.close();
    const QByteArray key = entry.left(entry.indexOf('=') + 1);
    const int common = text.indexOf("[COMMON]\n");
    if (common < 0)
        return ::testing::AssertionFailure() << "no [COMMON] section";
    const int next = text.indexOf("\n[", common);
    const int at = text.indexOf("\n" + key, common);
    if (at >= 0 && (next < 0 || at < next))
        text.replace(at + 1, text.indexOf('\n', at + 1) - at - 1, entry);
    else
        text.insert(common + 9, entry + "\n");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return ::testing::AssertionFailure() << "cannot write " << f.fileName().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tavimo::test
