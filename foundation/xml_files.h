// The online updater's small XML files (ClientUpdate.xml, UpdateConfig.xml),
// root element "AutoUpdater": a two-level lookup and an in-place text change
// that rewrites the file.
#pragma once

#include <QDomDocument>
#include <QString>

class XmlFiles : public QDomDocument {
public:
    // Loads the file (namespace processing on). A missing or broken file is
    // logged and leaves the document empty.
    explicit XmlFiles(const QString &fileName);
    virtual ~XmlFiles();

    const QString &fileName() const { return m_fileName; }

    // The text of AutoUpdater / section / key; empty when the root has another
    // name or nothing is found. When several sections share the name, the
    // last one decides.
    QString GetValue(const QString &section, const QString &key) const;

    // Sets the text of the first element named key anywhere in the document
    // and rewrites file atomically (indented by 4). false when no element has
    // that name (nothing is written) or the file cannot be written.
    bool SetValue(const QString &key, const QString &value, const QString &file);

    // The inner lookup of GetValue: the first text of a child named key.
    QString FindChildElement(const QDomElement &sectionElement, const QString &section, const QString &key) const;

private:
    QString m_fileName;
};

// The instance of the file-changing code while it lives; null otherwise.
extern XmlFiles *g_updateConfigXml;
