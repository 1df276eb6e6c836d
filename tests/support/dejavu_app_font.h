// DejaVu Sans at 9 points as the application font while the object lives, so
// text metrics do not depend on the fonts the machine happens to have; the
// font before it comes back afterwards. Chinese glyphs come from whatever
// fallback font the machine has.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace tavimo::test {

class DejaVuAppFont {
public:
    DejaVuAppFont()
    {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        m_ok = id >= 0;
        if (m_ok)
            QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0), 9));
    }
    ~DejaVuAppFont() { QApplication::setFont(m_saved); }
    DejaVuAppFont(const DejaVuAppFont &) = delete;
    DejaVuAppFont &operator=(const DejaVuAppFont &) = delete;

    // False when fonts-dejavu-core is missing.
    bool ok() const { return m_ok; }

private:
    QFont m_saved = QApplication::font();
    bool m_ok = false;
};

} // namespace tavimo::test
