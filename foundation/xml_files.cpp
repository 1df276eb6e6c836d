#include "foundation/xml_files.h"

#include <QBuffer>
#include <QFile>
#include <QTextStream>

#include "foundation/debug_log.h"
#include "foundation/guarded_file.h"

XmlFiles *g_updateConfigXml = nullptr;

namespace {

// An element's own text: the first text node among its children, so a
// comment or a child element ahead of it is passed over.
QDomText FirstText(const QDomElement &element)
{
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText())
            return n.toText();
    }
    return QDomText();
}

} // namespace

XmlFiles::XmlFiles(const QString &fileName) : m_fileName(fileName)
{
    QByteArray content;
    ReadDataFile(fileName, &content);
    QString message;
    int line = 0;
    int column = 0;
    if (!setContent(content, true, &message, &line, &column)) {
        WriteDebugLog(LOG_GUI, "XmlFiles::XmlFiles", LOG_LEVEL_DETAIL, "filefile: %s  line:%d  column: %d",
                      message.toLocal8Bit().constData(), line, column);
        clear();
    }
}

XmlFiles::~XmlFiles() = default;

QString XmlFiles::GetValue(const QString &section, const QString &key) const
{
    return FindChildElement(LastSection(section), section, key);
}

QDomElement XmlFiles::LastSection(const QString &section) const
{
    const QDomElement root = documentElement();
    if (root.tagName() != QLatin1String("AutoUpdater"))
        return QDomElement();
    // The last section of the name decides.
    QDomElement last;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == section)
            last = child;
    }
    return last;
}

QString XmlFiles::FindChildElement(const QDomElement &sectionElement, const QString &section, const QString &key) const
{
    (void)section;
    for (QDomElement child = sectionElement.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QDomText text = FirstText(child);
        if (child.tagName() == key && !text.isNull())
            return text.data();
    }
    return QString();
}

QDomElement XmlFiles::ReadElement(const QString &section, const QString &key) const
{
    QDomElement firstEmpty;
    for (QDomElement child = LastSection(section).firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() != key)
            continue;
        if (!FirstText(child).isNull())
            return child;
        if (firstEmpty.isNull())
            firstEmpty = child;
    }
    return firstEmpty;
}

bool XmlFiles::SetValue(const QString &section, const QString &key, const QString &value, const QString &file)
{
    QDomElement element = ReadElement(section, key);
    if (element.isNull())
        return false;
    // The text goes into the element's text, never into a comment or a child
    // element that happens to come first; an empty element gets a text.
    QDomText text = FirstText(element);
    if (text.isNull())
        element.appendChild(createTextNode(value));
    else
        text.setData(value);

    // The whole document is made first: what the re-indented file would
    // hold must fit the file's limit, or the next read would refuse it and
    // the values it held before would be lost with it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextStream stream(&buffer);
    stream.setCodec("UTF-8");
    save(stream, 4);
    stream.flush();
    if (stream.status() != QTextStream::Ok)
        return false;
    // A file its owner made read-only stays as it is; a refused save is told
    // as any settings file's is, with the sizes when it was too large.
    QString why;
    if (!RewriteFileWhole(file, bytes, &why)) {
        WriteDebugLog(LOG_GUI, "XmlFiles::SetValue", LOG_LEVEL_ERROR, "%s not written: %s",
                      file.toLocal8Bit().constData(), why.toLocal8Bit().constData());
        ReportFailedSave(file, bytes.size(), why);
        return false;
    }
    return true;
}
