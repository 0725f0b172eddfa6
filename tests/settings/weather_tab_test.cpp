// The Weather tab's place requests: look-ups and location requests with their messages, only the
// newest request counting, one location request at a time, and time-outs.

#include <QElapsedTimer>

#include "settings/WeatherTab.h"
#include "tests/settings/SettingsFixture.h"

namespace quill::testing {
namespace {

// Runs the event loop until the tab has no request running. Not QTest::qWaitFor: its separate
// flush of deferred deletions can overtake the city list's queued answer.
bool waitUntilIdle(const WeatherTab& weather) {
    // The clock caps the wait at ten seconds. Each pass lets queued events run for up to 20 ms, so
    // a queued answer reaches the tab before busy() is checked again.
    QElapsedTimer clock;
    clock.start();
    while (weather.requests().busy() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Reports whether the tab ended idle, not whether time ran out, so a request that finishes on
    // the last pass still counts.
    return !weather.requests().busy();
}

// Takes one tab through blank input, a look-up that finds nothing, one that finds a place, and the
// removal of that place.
TEST_F(SettingsTest, ALookUpSetsThePlaceOrKeepsTheText) {
    withMetal = false;
    AppModel& m = build(true);
    WeatherTab& weather = tab<WeatherTab>("weather");
    EXPECT_EQ(weather.placeLabel()->text(), "No place (a fair-weather sky)");
    EXPECT_TRUE(weather.removeButton()->isHidden());

    // Blank text: nothing to look up.
    weather.field()->setText("   \t ");
    // Text made only of whitespace counts as blank: the button is off, and Return starts no
    // request.
    EXPECT_FALSE(weather.lookUpButton()->isEnabled());
    QTest::keyClick(weather.field(), Qt::Key_Return);
    EXPECT_FALSE(weather.requests().busy());

    weather.field()->setText("Xqzzyplace Nowhere");
    QTest::keyClick(weather.field(), Qt::Key_Return);
    // These are checked before any event loop runs, because the answer arrives only through queued
    // events.
    EXPECT_TRUE(weather.requests().busy());
    EXPECT_FALSE(weather.lookUpButton()->isEnabled());
    EXPECT_FALSE(weather.spinner()->isHidden());
    ASSERT_TRUE(waitUntilIdle(weather));
    EXPECT_EQ(weather.messageLabel()->text().toStdString(), PlaceError::notFoundText);
    EXPECT_FALSE(weather.messageLabel()->isHidden());
    // A failed look-up keeps the typed text and stores no place.
    EXPECT_EQ(weather.field()->text(), "Xqzzyplace Nowhere");
    EXPECT_FALSE(m.settings().place);

    // useLocation is turned on first so the test can see a typed place turn it off.
    m.updateSettings([](QuillSettings& s) { s.useLocation = true; });
    // The spaces around the name do not stop the match. Success clears the field, hides the
    // message, shows the place's name and reveals the remove button.
    weather.field()->setText("  Denver, CO ");
    weather.lookUpButton()->click();
    ASSERT_TRUE(waitUntilIdle(weather));
    ASSERT_TRUE(m.settings().place);
    EXPECT_NE(m.settings().place->name.find("Denver"), std::string::npos);
    EXPECT_FALSE(m.settings().useLocation);
    EXPECT_EQ(weather.field()->text(), "");
    EXPECT_TRUE(weather.messageLabel()->isHidden());
    EXPECT_EQ(weather.placeLabel()->text().toStdString(), m.settings().place->name);
    EXPECT_FALSE(weather.removeButton()->isHidden());

    // Removing clears the stored place at once, with no request.
    weather.removeButton()->click();
    EXPECT_FALSE(m.settings().place);
    EXPECT_TRUE(weather.removeButton()->isHidden());
}

TEST_F(SettingsTest, TheLocationToggleRunsOneRequestAndSpringsBackOnFailure) {
    withMetal = false;
    AppModel& m = build(true);
    WeatherTab& weather = tab<WeatherTab>("weather");
    // The click starts a location request and disables the box while it runs.
    weather.locationBox()->click();
    EXPECT_FALSE(weather.locationBox()->isChecked());  // on only once the place comes from it
    EXPECT_FALSE(weather.locationBox()->isEnabled());
    EXPECT_TRUE(weather.requests().busy());
    // This click reaches a disabled box, so location still counts a single request.
    weather.locationBox()->click();  // ignored while disabled
    EXPECT_EQ(location->requests, 1);

    // The denied answer is handled without waiting on the event loop. busy falls, the box is
    // enabled again and left unchecked, and the denied message shows.
    ASSERT_TRUE(location->answer(Unexpected<location::LocationError>(
        location::LocationError{location::LocationError::Kind::denied, {}})));
    EXPECT_FALSE(weather.requests().busy());
    EXPECT_TRUE(weather.locationBox()->isEnabled());
    EXPECT_FALSE(weather.locationBox()->isChecked());
    EXPECT_EQ(weather.messageLabel()->text().toStdString(), PlaceError::deniedText);

    weather.locationBox()->click();
    // The coordinates are rounded to two decimals in the place name: 59.9139 becomes 59.91 and
    // 10.7522 becomes 10.75. The box becomes checked because the place now comes from the
    // location.
    ASSERT_TRUE(location->answer(location::Coordinate{59.9139, 10.7522}));
    EXPECT_TRUE(m.settings().useLocation);
    ASSERT_TRUE(m.settings().place);
    EXPECT_EQ(m.settings().place->name, "My location (59.91, 10.75)");
    EXPECT_TRUE(weather.locationBox()->isChecked());
    EXPECT_TRUE(weather.messageLabel()->isHidden());

    // Off removes the place, not only the use of the location.
    weather.locationBox()->click();
    EXPECT_FALSE(m.settings().place);
    EXPECT_FALSE(m.settings().useLocation);
}

TEST_F(SettingsTest, OnlyTheNewestPlaceRequestCounts) {
    withMetal = false;
    AppModel& m = build(true);
    WeatherTab& weather = tab<WeatherTab>("weather");
    // The location request is left unanswered while a typed look-up starts. The look-up supersedes
    // it, so the tab is idle once the look-up ends.
    weather.locationBox()->click();
    ASSERT_TRUE(location->pending());
    weather.field()->setText("Oslo");
    QTest::keyClick(weather.field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle(weather));
    ASSERT_TRUE(m.settings().place);
    const std::string typed = m.settings().place->name;

    // The location answers late: it neither moves the place nor leaves a message.
    ASSERT_TRUE(location->answer(location::Coordinate{40.0, -105.0}));
    EXPECT_EQ(m.settings().place->name, typed);
    EXPECT_FALSE(m.settings().useLocation);
    EXPECT_TRUE(weather.messageLabel()->isHidden());

    // Return again while a look-up runs starts a second one; only the second is heard.
    weather.field()->setText("Xqzzyplace Nowhere");
    // The first look-up would end with not-found. It is superseded by the second before it
    // answers, so its message never appears.
    QTest::keyClick(weather.field(), Qt::Key_Return);
    weather.field()->setText("Bergen");
    QTest::keyClick(weather.field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilIdle(weather));
    EXPECT_NE(m.settings().place->name.find("Bergen"), std::string::npos);
    EXPECT_TRUE(weather.messageLabel()->isHidden());
}

TEST_F(SettingsTest, ALocationRequestWithoutAnAnswerTimesOut) {
    withMetal = false;
    AppModel& m = build(true);
    // The tab is built directly, not fetched with tab<>(), so that short deadlines can be passed
    // in. Both deadlines are 30 ms, so the location request times out whichever deadline applies
    // to it.
    WeatherTab weather(m, PlaceRequestGate::Deadlines{std::chrono::milliseconds(30),
                                                      std::chrono::milliseconds(30)});
    weather.locationBox()->click();
    ASSERT_TRUE(waitUntilIdle(weather));
    EXPECT_EQ(weather.messageLabel()->text(), PlaceRequestGate::locationTimedOutText);
    EXPECT_TRUE(weather.locationBox()->isEnabled());
    // After the time-out the answer is ignored. No place is set, useLocation stays off, and the
    // time-out message stays.
    ASSERT_TRUE(location->answer(location::Coordinate{40.0, -105.0}));  // too late
    EXPECT_FALSE(m.settings().place);
    EXPECT_FALSE(m.settings().useLocation);
    EXPECT_EQ(weather.messageLabel()->text(), PlaceRequestGate::locationTimedOutText);
}

// The model's place service over a list that is not there.
class SettingsWithoutPlaceListTest : public SettingsTest {
protected:
    // Swapping in this place service is what makes the look-up below fail with listUnreadableText.
    std::unique_ptr<PlaceService> makePlaces() override { return ModelTest::makePlaces(); }
};

TEST_F(SettingsWithoutPlaceListTest, ALookUpSaysTheListIsUnreadableAndTheLogNamesIt) {
    withMetal = false;
    AppModel& m = build(true);
    WeatherTab& weather = tab<WeatherTab>("weather");
    weather.field()->setText("Oslo");
    weather.lookUpButton()->click();
    ASSERT_TRUE(waitUntilIdle(weather));
    EXPECT_EQ(weather.messageLabel()->text().toStdString(), PlaceError::listUnreadableText);
    EXPECT_FALSE(weather.messageLabel()->isHidden());
    EXPECT_FALSE(m.settings().place);
    // Exactly one log line carries the "place lookup: " prefix, and it must contain the full path
    // of the list file under the fixture's dir.
    const auto lines = log.messagesStartingWith("place lookup: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(dir.filePath("no-places.tsv.z").toStdString()), std::string::npos)
        << lines[0];
}

TEST(PlaceRequestGateTest, TicketsTimeOutsAndSingleFlight) {
    ensureWidgetApplication();
    // Of the two deadlines, only the 20 ms one can pass within the 2-second wait below.
    PlaceRequestGate gate({std::chrono::milliseconds(20), std::chrono::seconds(60)});
    const auto location = gate.begin(PlaceRequestGate::Kind::location);
    ASSERT_TRUE(location);
    // A second location request is refused while one is running.
    EXPECT_FALSE(gate.begin(PlaceRequestGate::Kind::location));  // one at a time
    // A look-up is accepted even while a location request runs, and it takes over, so locating()
    // turns false.
    const auto first = gate.begin(PlaceRequestGate::Kind::lookUp);
    ASSERT_TRUE(first);
    EXPECT_FALSE(gate.locating());
    // The superseded location ticket cannot finish, so its message "late" is dropped.
    EXPECT_FALSE(gate.finish(*location, QStringLiteral("late")));
    const auto second = gate.begin(PlaceRequestGate::Kind::lookUp);
    // The second begin() superseded the first look-up, so finishing the first is refused.
    EXPECT_FALSE(gate.finish(*first, std::nullopt));
    EXPECT_TRUE(gate.busy());
    // The second look-up is never finished, so only the gate's own deadline can end it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gate.busy(); }, 2000));
    EXPECT_EQ(gate.message(), PlaceRequestGate::lookUpTimedOutText);
    // After the time-out, finishing the ticket is refused and the time-out message stays.
    EXPECT_FALSE(gate.finish(*second, std::nullopt));
    EXPECT_EQ(gate.message(), PlaceRequestGate::lookUpTimedOutText);
}

}  // namespace
}  // namespace quill::testing
