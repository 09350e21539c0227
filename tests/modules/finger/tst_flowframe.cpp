// The frame of an impression: turned by its flow's fit to the built-in
// strangers' flow of its own kind, so that a print seen only in part is
// turned about as the whole print is; a press that misses the print's
// centre, where the frame is read, is told apart; a loop's frame turns with
// the press.

#include <algorithm>
#include <cmath>
#include <vector>

#include <QtTest>

#include "modules/finger/ForeignFingers.h"
#include "modules/finger/SyntheticFinger.h"

using namespace Finger;

class TestFlowFrame : public QObject {
    Q_OBJECT
private slots:
    void partTurnedAsWhole_data();
    void partTurnedAsWhole();
    void pressMissingCentre_data();
    void pressMissingCentre();
    void loopTurnedWithPress_data();
    void loopTurnedWithPress();
};

void TestFlowFrame::partTurnedAsWhole_data()
{
    QTest::addColumn<int>("pattern");
    // Loops and whorls cut off below the core lose the deltas that hold the
    // turn on the mean flow of all kinds.
    QTest::newRow("left loop") << int(SyntheticFinger::LeftLoop);
    QTest::newRow("right loop") << int(SyntheticFinger::RightLoop);
    QTest::newRow("whorl") << int(SyntheticFinger::Whorl);
}

void TestFlowFrame::partTurnedAsWhole()
{
    QFETCH(int, pattern);
    // Six fingers of the class, each pressed whole and with a third of the
    // reader below it missed: the two frames' turns differ by a few degrees
    // at most for most of them.
    std::vector<float> apart;
    for (uint32_t seed = 100; apart.size() < 6; ++seed) {
        const SyntheticFinger finger(seed);
        if (finger.pattern() != pattern)
            continue;
        Press press;
        press.angle = 0.12f;
        press.dy = -10.0f;
        const float whole = meanFlow().frame(RidgeField(finger.impression(press))).angle;
        press.cut = 0.3f;
        press.side = 3;
        const float part = meanFlow().frame(RidgeField(finger.impression(press))).angle;
        apart.push_back(std::fabs(part - whole) * 180.0f / 3.14159265f);
    }
    std::sort(apart.begin(), apart.end());
    const float median = (apart[2] + apart[3]) / 2;
    QVERIFY2(median < 5.0f, qPrintable(QString::number(median)));
}

void TestFlowFrame::pressMissingCentre_data()
{
    QTest::addColumn<float>("cut");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("shown");
    QTest::newRow("whole") << 0.0f << 0 << true;
    QTest::newRow("cut below, away from the centre") << 0.15f << 3 << true;
    QTest::newRow("cut above, across the centre") << 0.33f << 1 << false;
    // Nearly all of the ring still on the print, but not enough to read it well.
    QTest::newRow("cut above, near the centre") << 0.19f << 1 << false;
}

void TestFlowFrame::pressMissingCentre()
{
    QFETCH(float, cut);
    QFETCH(int, side);
    QFETCH(bool, shown);
    for (const uint32_t seed : {206u, 208u, 211u}) {
        Press press;
        press.cut = cut;
        press.side = side;
        QVERIFY2(showsCentre(SyntheticFinger(seed).impression(press)) == shown, qPrintable(QString::number(seed)));
    }
}

void TestFlowFrame::loopTurnedWithPress_data()
{
    QTest::addColumn<uint32_t>("seed");
    QTest::newRow("left loop") << 100u;
    // Its flow fits its kind's mean about as well over twenty degrees of
    // turn: by the fit alone, half its presses fell at one end, half at the
    // other.
    QTest::newRow("right loop bent unlike its kind") << 30016u;
}

void TestFlowFrame::loopTurnedWithPress()
{
    QFETCH(uint32_t, seed);
    const SyntheticFinger finger(seed);
    QVERIFY(finger.pattern() == SyntheticFinger::LeftLoop || finger.pattern() == SyntheticFinger::RightLoop);
    // The frame turns as the finger was turned, whatever the press.
    std::vector<float> turns;
    for (uint32_t k = 0; turns.size() < 16 && k < 200; ++k) {
        const Press press = Press::random(seed * 100 + k);
        const GreyImage image = finger.impression(press);
        if (showsCentre(image))
            turns.push_back((meanFlow().frame(RidgeField(image)).angle - press.angle) * 180.0f / 3.14159265f);
    }
    QCOMPARE(turns.size(), size_t(16));
    std::vector<float> sorted = turns;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[sorted.size() / 2];
    for (const float t : turns)
        QVERIFY2(std::fabs(t - median) < 5.0f, qPrintable(QString("%1 against %2").arg(t).arg(median)));
}

QTEST_MAIN(TestFlowFrame)
#include "tst_flowframe.moc"
