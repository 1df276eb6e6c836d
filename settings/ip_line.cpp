/*
 * Builds address editors out of bare line edits: ipLine lays out four decimal or six hexadecimal
 * IPInputEdit fields in one white frame, with dot or dash labels between them, and links each
 * field to its neighbours. Each field checks its text as it changes, normalises it, and hands the
 * focus on once it is full; keys at a field's edge move the focus across. SetText goes through
 * fill so the focus does not jump, and GetText joins the fields again. Until InitLine runs, the
 * mode is -1 and there are no fields.
 */
#include "settings/ip_line.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegExpValidator>
#include <QStringList>
#include <algorithm>

namespace {

// One address byte in decimal. Unlike an integer range validator, which lets
// a three-digit number above the top through as "intermediate", a value
// above 255 is never taken.
class ByteValidator : public QValidator {
public:
    explicit ByteValidator(QObject *parent) : QValidator(parent) {}
    // An empty field counts as intermediate, so it can be cleared while typing. For example "25"
    // is acceptable, while "256" and "1234" are invalid.
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 3)
            return Invalid;
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

} // namespace

IPInputEdit::IPInputEdit(QWidget *parent, int mode) : QLineEdit(parent), m_mode(mode)
{
    if (mode == MAC) {
        setMaxLength(2);
        setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[0-9A-Fa-f]+$")), this));
        setText(QStringLiteral("FF"));
    } else {
        setMaxLength(3);
        setValidator(new ByteValidator(this));
        setText(QStringLiteral("0"));
    }
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(19);
    // Connected after the first text, which is therefore not checked.
    connect(this, &QLineEdit::textChanged, this, &IPInputEdit::textIpvCheck);
}

void IPInputEdit::focusNext()
{
    // The last field has no next one. While fill runs, the check it sets off must not steal the
    // focus.
    if (!m_next || m_filling)
        return;
    m_next->setFocus();
    m_next->selectAll();
}

void IPInputEdit::fill(const QString &text)
{
    m_filling = true;
    setText(text);
    m_filling = false;
}

void IPInputEdit::textIpvCheck(QString text)
{
    // A replaced text runs this check again for the new text first.
    if (m_mode == MAC) {
        // Only an all-letter text is uppercased: "ab" becomes "AB", but "a1" stays as typed.
        bool lettersOnly = !text.isEmpty();
        for (const QChar c : text)
            lettersOnly = lettersOnly && c.isLetter();
        if (lettersOnly && text != text.toUpper())
            setText(text.toUpper());
        if (text.size() == 2)
            focusNext();
        return;
    }
    // A single digit needs no check yet.
    if (text.size() < 2)
        return;
    // This drops leading zeros. For "07", the value 7 gives "7"; the re-entered check for "7"
    // returns at once, and the focus stays because 7 is not above 25.
    const int value = text.toInt();
    const QString normal = QString::number(value);
    if (normal != text)
        setText(normal);
    // A two-digit value above 25 would pass 255 with any third digit. So "26" moves on at once,
    // while "25" waits for a possible 250 to 255.
    if (text.size() >= 3 || value > 25)
        focusNext();
}

void IPInputEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A period moves on only from a field with text and no selection. The key then still reaches
    // the line edit.
    if (key == Qt::Key_Period && m_next) {
        if (!text().isEmpty() && !hasSelectedText())
            focusNext();
    } else if (key == Qt::Key_Backspace && cursorPosition() == 0 && m_previous) {
        m_previous->setFocus();
        m_previous->setCursorPosition(qMin(2, m_previous->text().size()));
    } else if (key == Qt::Key_Left && cursorPosition() == 0 && m_previous) {
        m_previous->setFocus();
    } else if (key == Qt::Key_Right && cursorPosition() == text().size() && m_next) {
        m_next->setFocus();
    }
    // Every key is passed to the base class afterwards, so these moves only add to its usual
    // handling.
    m_lastKeyText = event->text();
    if (!m_lastKeyText.isEmpty())
        emit sendMsg(m_lastKeyText);
    QLineEdit::keyPressEvent(event);
}

ipLine::ipLine(QWidget *parent) : QFrame(parent)
{
    // One white field with a light border; the fields inside are bare.
    setStyleSheet(QStringLiteral("ipLine{background:white;border:1px solid lightgray;border-radius:2px;}"
                                 "IPInputEdit{background:transparent;border:none;}"
                                 "QLabel{background:transparent;border:none;}"));
}

void ipLine::InitLine(int width, int height, int mode)
{
    // A second call, or a mode other than 0 or 1, leaves the line as it is.
    if (m_mode != -1 || (mode != IPInputEdit::IPv4 && mode != IPInputEdit::MAC))
        return;
    m_mode = mode;
    m_width = width;
    m_height = height;
    const int n = mode == IPInputEdit::MAC ? 6 : 4;
    // Width 160 in IPv4 gives fields 40 pixels wide, at x 2, 42, 82 and 122.
    const int w = width / n;
    QList<IPInputEdit *> &list = mode == IPInputEdit::MAC ? m_macFields : m_ipFields;
    for (int i = 0; i < n; ++i) {
        auto *field = new IPInputEdit(this, mode);
        field->setGeometry(i * w + 2, 1, w, height);
        list.append(field);
    }
    for (int i = 0; i < n; ++i) {
        // The first field has no previous link and the last has no next, which ends the focus
        // moves at the edges.
        list[i]->setNextEdit(i + 1 < n ? list[i + 1] : nullptr);
        list[i]->setPreviousEdit(i > 0 ? list[i - 1] : nullptr);
    }
    for (int k = 1; k < n; ++k) {
        auto *sep = new QLabel(mode == IPInputEdit::MAC ? QStringLiteral("-") : QStringLiteral("."), this);
        sep->setAlignment(Qt::AlignCenter);
        // 3 (4) pixels are the least; a font whose dot (dash) is wider gets
        // its width, centred on the same place between the fields, and the
        // frame's border stays clear above and below.
        sep->ensurePolished();
        const int least = mode == IPInputEdit::MAC ? 4 : 3;
        const int across = std::max(least, sep->sizeHint().width());
        sep->setGeometry(k * w - (across - least) / 2, 1, across, height - 2);
    }
    // Only an IPv4 line takes the focus on building.
    if (mode == IPInputEdit::IPv4)
        list[0]->setFocus();
    setFixedSize(width, height);
}

QString ipLine::GetText() const
{
    QStringList parts;
    for (const IPInputEdit *f : fields())
        parts << f->text();
    if (m_mode == IPInputEdit::IPv4) {
        bool allEmpty = true;
        for (const QString &p : parts)
            allEmpty = allEmpty && p.isEmpty();
        if (allEmpty)
            return QStringLiteral("Empty");
        if (parts[0] == QLatin1String("0"))
            return QStringLiteral("Zero");
        return parts.join(QLatin1Char('.'));
    }
    if (m_mode == IPInputEdit::MAC)
        return parts.join(QLatin1Char('-'));
    return QString();
}

void ipLine::SetText(const char *text)
{
    if (!text || !*text || m_mode == -1)
        return;
    const QStringList parts =
        QString::fromLocal8Bit(text).split(m_mode == IPInputEdit::MAC ? QLatin1Char('-') : QLatin1Char('.'));
    // A wrong part count, such as "192.168.1" for IPv4, fills no field at all.
    if (parts.size() != fields().size())
        return;
    // Each part still passes the field's check, so "010" shows as "10", but the focus stays where
    // it is.
    for (int i = 0; i < parts.size(); ++i)
        fields()[i]->fill(parts[i]);
}

void ipLine::SetEnabled(bool enabled)
{
    for (IPInputEdit *f : fields())
        f->setEnabled(enabled);
    // The dots (dashes) too, or a disabled address keeps them in full colour.
    for (QLabel *separator : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        separator->setEnabled(enabled);
}

void ipLine::SetReadOnly(bool readOnly)
{
    // Only the fields take read-only; the marks between them are labels.
    for (IPInputEdit *f : fields())
        f->setReadOnly(readOnly);
}
