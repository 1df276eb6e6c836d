// The address editors: field layout, what typing does to the text and the
// focus, and the whole address read and written as text.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "settings/ip_line.h"

namespace {

// An address line in a shown, active window, so focus moves are real.
struct Line {
    explicit Line(int mode, int width = 201, int height = 21)
    {
        window = std::make_unique<QWidget>();
        line = new ipLine(window.get());
        line->InitLine(width, height, mode);
        window->resize(300, 60);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
    }
    IPInputEdit *field(int i) const { return line->fields()[i]; }
    // Gives field i the focus with its text selected, as a click and select-all would.
    void enter(int i) const
    {
        field(i)->setFocus();
        field(i)->selectAll();
    }
    QWidget *focused() const { return QApplication::focusWidget(); }

    std::unique_ptr<QWidget> window;
    ipLine *line = nullptr;
};

TEST(IpLine, FieldsAreLaidOutSideBySideAndChained)
{
    for (int mode : {IPInputEdit::IPv4, IPInputEdit::MAC}) {
        Line l(mode, 201, 23);
        const int n = mode == IPInputEdit::MAC ? 6 : 4;
        ASSERT_EQ(l.line->fields().size(), n);
        EXPECT_EQ(l.line->size(), QSize(201, 23));
        const int w = 201 / n;
        for (int i = 0; i < n; ++i) {
            IPInputEdit *f = l.field(i);
            EXPECT_EQ(f->geometry().left(), i * w + 2) << i;
            EXPECT_EQ(f->geometry().right(), (i + 1) * w + 1) << i;
            EXPECT_EQ(f->height(), 19);
            EXPECT_FALSE(f->hasFrame());
            EXPECT_EQ(f->nextEdit(), i + 1 < n ? l.field(i + 1) : nullptr);
            EXPECT_EQ(f->previousEdit(), i > 0 ? l.field(i - 1) : nullptr);
        }
        // Each separator at least 3 (4) wide and as wide as its dot (dash),
        // centred where fields meet, inside the frame's border.
        const int least = mode == IPInputEdit::MAC ? 4 : 3;
        int separators = 0;
        for (QLabel *sep : l.line->findChildren<QLabel *>()) {
            EXPECT_EQ(sep->text(), mode == IPInputEdit::MAC ? "-" : ".");
            EXPECT_EQ(sep->width(), std::max(least, sep->sizeHint().width()));
            const int meet = (sep->x() + sep->width() / 2) / w * w;
            EXPECT_GE(meet, w);
            EXPECT_LE(std::abs(2 * sep->x() + sep->width() - (2 * meet + least)), 1) << sep->x();
            EXPECT_TRUE(l.line->rect().adjusted(0, 1, 0, -1).contains(sep->geometry()));
            ++separators;
        }
        EXPECT_EQ(separators, n - 1);
    }
}

TEST(IpLine, NewLinesAndTheirSpecialAnswers)
{
    Line ip(IPInputEdit::IPv4);
    EXPECT_EQ(ip.line->GetText(), "Zero");
    EXPECT_EQ(ip.focused(), ip.field(0));
    for (IPInputEdit *f : ip.line->fields())
        f->clear();
    EXPECT_EQ(ip.line->GetText(), "Empty");
    ip.field(0)->setText("192");
    ip.field(2)->setText("1");
    EXPECT_EQ(ip.line->GetText(), "192..1.");
    ip.line->SetText("0.1.2.3");
    EXPECT_EQ(ip.line->GetText(), "Zero");

    Line mac(IPInputEdit::MAC);
    EXPECT_EQ(mac.line->GetText(), "FF-FF-FF-FF-FF-FF");
}

// Keys typed into an IPv4 field: the text each field shows and which field has
// the focus afterwards.
TEST(IpLine, TypingIntoAnIPv4Field)
{
    struct Case {
        const char *keys;
        const char *shown; // text of field 0
        int focusAfter;    // field that has the focus
    } cases[] = {
        {"19", "19", 0},                                                       // 19 <= 25: a third digit may follow
        {"192", "192", 1}, {"30", "30", 1}, {"25", "25", 0}, {"256", "25", 0}, // the 6 would make 256: refused
        {"05", "5", 0},                                                        // the leading zero goes
        {"a1", "1", 0},                                                        // letters are refused
    };
    for (const Case &c : cases) {
        Line l(IPInputEdit::IPv4);
        l.enter(0);
        QTest::keyClicks(l.field(0), c.keys);
        EXPECT_EQ(l.field(0)->text(), c.shown) << c.keys;
        EXPECT_EQ(l.focused(), l.field(c.focusAfter)) << c.keys;
        if (c.focusAfter == 1) {
            EXPECT_EQ(l.field(1)->selectedText(), l.field(1)->text()) << "the next field's text is selected";
        }
    }
}

TEST(IpLine, DotBackspaceAndArrowsMoveBetweenFields)
{
    Line l(IPInputEdit::IPv4);
    l.enter(0);
    QTest::keyClicks(l.field(0), "10");
    QTest::keyClick(l.field(0), Qt::Key_Period);
    EXPECT_EQ(l.focused(), l.field(1));
    EXPECT_EQ(l.field(0)->text(), "10") << "the dot itself is not taken";

    // A dot in an empty field stays there.
    l.field(1)->clear();
    QTest::keyClick(l.field(1), Qt::Key_Period);
    EXPECT_EQ(l.focused(), l.field(1));

    // Backspace at the start of the third field: into the second, at position 2.
    l.field(1)->setText("123");
    l.field(2)->setFocus();
    l.field(2)->setCursorPosition(0);
    QTest::keyClick(l.field(2), Qt::Key_Backspace);
    EXPECT_EQ(l.focused(), l.field(1));
    EXPECT_EQ(l.field(1)->cursorPosition(), 2);

    l.field(1)->setCursorPosition(0);
    QTest::keyClick(l.field(1), Qt::Key_Left);
    EXPECT_EQ(l.focused(), l.field(0));
    l.field(0)->setCursorPosition(l.field(0)->text().size());
    QTest::keyClick(l.field(0), Qt::Key_Right);
    EXPECT_EQ(l.focused(), l.field(1));

    QString sent;
    QObject::connect(l.field(3), &IPInputEdit::sendMsg, [&sent](const QString &t) { sent += t; });
    l.enter(3);
    QTest::keyClicks(l.field(3), "7");
    EXPECT_EQ(sent, "7");
    EXPECT_EQ(l.field(3)->lastKeyText(), "7");
}

TEST(IpLine, TypingIntoAMacField)
{
    Line l(IPInputEdit::MAC);
    l.enter(0);
    QTest::keyClicks(l.field(0), "ab");
    EXPECT_EQ(l.field(0)->text(), "AB");
    EXPECT_EQ(l.focused(), l.field(1));
    l.enter(1);
    QTest::keyClicks(l.field(1), "1a");
    EXPECT_EQ(l.field(1)->text(), "1a") << "digits and letters keep their case";
    EXPECT_EQ(l.focused(), l.field(2));
    l.enter(2);
    QTest::keyClicks(l.field(2), "g7");
    EXPECT_EQ(l.field(2)->text(), "7");
}

TEST(IpLine, SetTextFillsOnlyWholeAddresses)
{
    Line ip(IPInputEdit::IPv4);
    ip.line->SetText("10.0.0.7");
    EXPECT_EQ(ip.line->GetText(), "10.0.0.7");
    ip.line->SetText("10.0.7");
    EXPECT_EQ(ip.line->GetText(), "10.0.0.7");
    ip.line->SetText("");
    ip.line->SetText(nullptr);
    EXPECT_EQ(ip.line->GetText(), "10.0.0.7");
    ip.line->SetText("192.010.1.2");
    EXPECT_EQ(ip.field(1)->text(), "10");

    Line mac(IPInputEdit::MAC);
    mac.line->SetText("00-1A-2B-3C-4D-5E");
    EXPECT_EQ(mac.line->GetText(), "00-1A-2B-3C-4D-5E");
    mac.line->SetText("00-1A-2B");
    EXPECT_EQ(mac.line->GetText(), "00-1A-2B-3C-4D-5E");

    mac.line->SetEnabled(false);
    mac.line->SetReadOnly(true);
    for (IPInputEdit *f : mac.line->fields()) {
        EXPECT_FALSE(f->isEnabled());
        EXPECT_TRUE(f->isReadOnly());
    }
    // The dashes are drawn as disabled with the fields, and back again.
    for (QLabel *sep : mac.line->findChildren<QLabel *>())
        EXPECT_FALSE(sep->isEnabled());
    mac.line->SetEnabled(true);
    for (QWidget *part : mac.line->findChildren<QWidget *>())
        EXPECT_TRUE(part->isEnabled());
}

// The program's fill leaves the focus where it was, in a shown window and in
// one not yet shown, where it is the field the window will focus.
TEST(IpLine, AFillMovesNoFocus)
{
    const struct {
        int mode;
        const char *address; // every part would move a typist on
        int focused;
    } cases[] = {{IPInputEdit::IPv4, "192.168.100.200", 0},
                 {IPInputEdit::IPv4, "192.168.100.200", 2},
                 {IPInputEdit::MAC, "00-1A-2B-3C-4D-5E", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << ", field " << c.focused);
        Line l(c.mode);
        l.enter(c.focused);
        l.line->SetText(c.address);
        EXPECT_EQ(l.line->GetText(), c.address);
        EXPECT_EQ(l.focused(), l.field(c.focused));

        QWidget hidden;
        auto *line = new ipLine(&hidden);
        line->InitLine(201, 21, c.mode);
        line->fields()[c.focused]->setFocus();
        line->SetText(c.address);
        EXPECT_EQ(hidden.focusWidget(), line->fields()[c.focused]);
    }
}

} // namespace
