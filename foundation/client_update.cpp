#include "foundation/client_update.h"

#include <QString>

#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/folders.h"
#include "foundation/xml_files.h"

QString ClientVersionOfDriver(const QString &driverVersion)
{
    return QStringLiteral("3.") + driverVersion;
}

QString RunningClientVersion()
{
    char version[16] = {0};
    GetDriverVersion(version);
    return ClientVersionOfDriver(QString::fromLatin1(version));
}

void SetDriverVerisonInClientXml()
{
    const QString path = QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/ClientUpdate.xml");
    const QString text = RunningClientVersion();

    g_updateConfigXml = new XmlFiles(path);
    if (g_updateConfigXml == nullptr) {
        WriteDebugLog(LOG_GUI, __func__, LOG_LEVEL_NOTICE, "g_updateConfigXml == NULL");
        return;
    }
    // Written only when it changed: a start like the last one leaves the file
    // as it is (its time too) and spends nothing on rewriting it.
    if (g_updateConfigXml->GetValue(QStringLiteral("Updater"), QStringLiteral("Version")) != text) {
        ConfigDirHideSet(g_szConfigPath, 0);
        g_updateConfigXml->SetValue(QStringLiteral("Updater"), QStringLiteral("Version"), text, path);
        ConfigDirHideSet(g_szConfigPath, 1);
    }
    delete g_updateConfigXml;
    g_updateConfigXml = nullptr;
}
