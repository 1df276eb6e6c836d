// The tube open/close time setter: the record it sends, its wait for the
// frame's answer, and its one-at-a-time opening from the frame test window.
#include "tools/set_light_open_close_time.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "boardcomm/irmult_frame_test.h"
#include "foundation/lang_text.h"
#include "frame_fixture.h"
#include "support/events_until.h"
#include "tools/multi_ir_test.h"

using namespace tavimo::test;

namespace {

// Every test starts and ends with the four stored times and the open flag at zero, so a value one
// test stores (such as OpenBig 12 after a Set) cannot satisfy or spoil the next test's checks on
// those globals.
class LightTime : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        g_gui_nLightOpenBig = g_gui_nLightOpenSmall = g_gui_nLightCloseBig = g_gui_nLightCloseSmall = 0;
        g_gui_nSetLightTimeOpen = 0;
    }
    void TearDown() override
    {
        g_gui_nLightOpenBig = g_gui_nLightOpenSmall = g_gui_nLightCloseBig = g_gui_nLightCloseSmall = 0;
        g_gui_nSetLightTimeOpen = 0;
        FrameFixture::TearDown();
    }
    // The helpers look up the setter's widgets by object name and return null when no child has
    // that name; the tests dereference the result without checking it.
    static QSlider *slider(QWidget &w, const char *name) { return w.findChild<QSlider *>(QLatin1String(name)); }
    static QLineEdit *edit(QWidget &w, const char *name) { return w.findChild<QLineEdit *>(QLatin1String(name)); }
    static QPushButton *setBtn(QWidget &w) { return w.findChild<QPushButton *>(QStringLiteral("setBtn")); }
};

TEST_F(LightTime, TheRecordCarriesTheBulkFramesSideGainsAndTheFourTimes)
{
    // Entry i holds 100 + i, so each gain shows which entry it came from: for board type 13 the
    // gains are entries 16 to 19 (116 … 119), while type 8 gets zero gains. For both types the
    // four times pass through in the order given.
    int config[28] = {};
    for (int i = 0; i < 28; ++i)
        config[i] = 100 + i;
    const INCRINFO bulk = LightTimeRecord(13, config, 3, 250, 7, 999);
    EXPECT_EQ(bulk.nGain[0], 116);
    EXPECT_EQ(bulk.nGain[3], 119);
    EXPECT_EQ(bulk.nTime[0], 3);
    EXPECT_EQ(bulk.nTime[1], 250);
    EXPECT_EQ(bulk.nTime[2], 7);
    EXPECT_EQ(bulk.nTime[3], 999);
    const INCRINFO other = LightTimeRecord(8, config, 1, 2, 3, 4);
    EXPECT_EQ(other.nGain[0], 0);
    EXPECT_EQ(other.nGain[2], 0);
    EXPECT_EQ(other.nTime[3], 4);
}

TEST_F(LightTime, SetSendsTheSlidersAndWaitsForTheFramesAnswer)
{
    // Each case lists the values the fake status poll returns in turn; once the list runs out it
    // returns 1. In the first case the 0 ends the wait with green text 498, and in the second the
    // -1 ends it with red text 506. The third case only ever reads 1, so it ends with text 754
    // from the time-out, not green.
    const struct {
        std::vector<int> statuses; // what each poll reads
        bool timeOut;
        int text;
        bool green;
    } cases[] = {
        {{1, 1, 0}, false, 498, true},
        {{1, -1}, false, 506, false},
        {{1, 1, 1}, true, 754, false},
    };
    for (const auto &c : cases) {
        // An earlier case's Set stored 12 and 640 in these globals; without this reset the "stored
        // only by Set" check below would fail from the second case on.
        g_gui_nLightOpenBig = g_gui_nLightCloseSmall = 0;
        auto *w = new setLightOpenCloseTime;
        std::vector<INCRINFO> sent;
        size_t poll = 0;
        // The first callable records every record handed over and reports 0. The second returns
        // the next listed status, advancing poll by reference.
        w->SetSender(
            [&](const INCRINFO &r) {
                sent.push_back(r);
                return 0;
            },
            [&] { return poll < c.statuses.size() ? c.statuses[poll++] : 1; });
        // Type 8 leaves the gains at zero, as the record test shows, so only the times are checked
        // here.
        w->SetBoardType(8);
        slider(*w, "sliderOpenBig")->setValue(12);
        slider(*w, "sliderCloseSmall")->setValue(640);
        // Moving a slider updates its edit field at once, but the global changes only when Set is
        // pressed.
        EXPECT_EQ(edit(*w, "lineEditOpenBig")->text(), QStringLiteral("12"));
        EXPECT_EQ(g_gui_nLightOpenBig, 0); // stored only by Set
        w->show();
        QTest::mouseClick(setBtn(*w), Qt::LeftButton);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].nTime[0], 12);
        EXPECT_EQ(sent[0].nTime[3], 640);
        EXPECT_EQ(g_gui_nLightOpenBig, 12);
        EXPECT_FALSE(setBtn(*w)->isEnabled());
        // One CheckSetStatus per listed status consumes the whole list; only the case that never
        // reads an answer then needs the time-out.
        for (size_t i = 0; i < c.statuses.size(); ++i)
            w->CheckSetStatus();
        if (c.timeOut)
            w->DealWithTimeOut();
        EXPECT_TRUE(setBtn(*w)->isEnabled());
        EXPECT_TRUE(w->StatusText().contains(GetLangStr(c.text))) << c.text;
        EXPECT_EQ(w->StatusText().contains(QStringLiteral("green")), c.green);
        // A time-out after the answer changes nothing.
        const QString shown = w->StatusText();
        w->DealWithTimeOut();
        EXPECT_EQ(w->StatusText(), shown);
        delete w;
    }
}

TEST_F(LightTime, TheFrameTestOpensOneSetterAndItRemembersTheTimes)
{
    // The setter should take this stored close time into its slider and edit field when it opens.
    g_gui_nLightCloseBig = 9;
    MultiIRTest test;
    test.show();
    // As a start on a frame it serves leaves it.
    QPushButton *lightTime = test.button("lightTime");
    lightTime->show();
    lightTime->setEnabled(true);
    QTest::mouseClick(lightTime, Qt::LeftButton);
    QPointer<setLightOpenCloseTime> first = test.lightTimeWidget();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(g_gui_nSetLightTimeOpen, 1);
    EXPECT_EQ(slider(*first, "sliderCloseBig")->value(), 9);
    EXPECT_EQ(edit(*first, "lineEditCloseBig")->text(), QStringLiteral("9"));

    // A second click while the setter is open shows no new setter, and the first one stays up.
    QTest::mouseClick(lightTime, Qt::LeftButton);
    QPointer<setLightOpenCloseTime> second = test.lightTimeWidget();
    EXPECT_FALSE(second && second->isVisible());
    EXPECT_TRUE(first->isVisible());

    // No frame test runs, so nobody would take the request: it fails at the
    // first poll as a failed send, not after the minute's time-out.
    QTest::mouseClick(setBtn(*first), Qt::LeftButton);
    // Without a frame test the status poll returns -1 (checked at the end), so the wait ends at
    // the first poll with the red failure text 506.
    ASSERT_TRUE(EventsUntil([&] { return setBtn(*first)->isEnabled(); }));
    EXPECT_TRUE(first->StatusText().contains(QStringLiteral("red")));
    EXPECT_TRUE(first->StatusText().contains(GetLangStr(506)));

    // The setter may delete itself on quit, so the guarded pointer is checked for null first;
    // either way the open flag must drop to 0.
    QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("quitBtn")), Qt::LeftButton);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(g_gui_nSetLightTimeOpen, 0);
    // Without a running frame test the record cannot be sent.
    INCRINFO r{};
    // Both entry points return -1 when no frame test runs, the same -1 the setter's poll turned
    // into text 506 above.
    EXPECT_EQ(IRMULTDeviceTest_SetIncr(&r), -1);
    EXPECT_EQ(IRMULTDeviceTest_IncrStatus(), -1);
}

} // namespace
