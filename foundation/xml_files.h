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

    // Sets the text of the element GetValue(section, key) reads (an empty
    // one of that name when none has a text yet) and rewrites file atomically
    // (indented by 4). An element of the same name elsewhere in the file is
    // left alone: the value written is the value read. false when there is
    // no such element (nothing is written) or the file cannot be written.
    bool SetValue(const QString &section, const QString &key, const QString &value, const QString &file);

    // The inner lookup of GetValue: the first text of a child named key.
    QString FindChildElement(const QDomElement &sectionElement, const QString &section, const QString &key) const;

private:
    // The element GetValue(section, key) takes its text from; when no key
    // element of that section has a text, the first one of them; null when
    // there is none.
    QDomElement ReadElement(const QString &section, const QString &key) const;
    // The last section of that name under the root, or a null element.
    QDomElement LastSection(const QString &section) const;

    QString m_fileName;
};

// The instance of the file-changing code while it lives; null otherwise.
extern XmlFiles *g_updateConfigXml;
