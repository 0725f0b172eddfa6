// The place service: typed names through the built-in list, the current position through a fake
// location provider.

#include <gtest/gtest.h>

#include <QDir>

#include "QuillmereApp/PlaceService.h"
#include "platform/http/TestLoop.h"
#include "platform/location/FakeLocationProvider.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using location::Coordinate;
using location::FakeLocationProvider;
using location::LocationError;

QString listPath() {
    return QDir(qEnvironmentVariable("QUILL_SOURCE_DIR")).filePath("resources/places/cities.tsv.z");
}

class PlaceServiceTest : public ::testing::Test {
protected:
    void SetUp() override { http::ensureCoreApplication(); }

    // The service owns the provider; fake keeps a raw pointer that is valid only while the
    // returned service lives, and each call replaces it.
    std::unique_ptr<PlaceService> makeService(QString path = listPath()) {
        auto provider = std::make_unique<FakeLocationProvider>();
        fake = provider.get();
        return std::make_unique<PlaceService>(std::move(path), std::move(provider));
    }

    // Requires the answer to come later from the event loop, never inside lookUp; if none comes in
    // time, a failed result is returned so the caller's checks report instead of reading an empty
    // optional.
    PlaceResult lookUp(PlaceService& service, const QString& text) {
        std::optional<PlaceResult> result;
        service.lookUp(text, [&](PlaceResult r) { result = std::move(r); });
        EXPECT_FALSE(result.has_value()) << "answered inside the call";
        EXPECT_TRUE(http::waitUntil([&] { return result.has_value(); }));
        return result.value_or(Unexpected(PlaceError::failed("no answer")));
    }

    FakeLocationProvider* fake = nullptr;
};

TEST_F(PlaceServiceTest, LookUpNamesThePlaceByCityRegionAndCountry) {
    auto service = makeService();
    struct Case {
        const char* typed;
        const char* name;
    };
    // Surrounding whitespace and letter case are ignored, a name in another script finds its city,
    // and a region code after a comma is accepted; the answer reads city, region, country.
    for (const Case& c :
         {Case{"Oslo", "Oslo, Oslo, NO"}, Case{" \tzürich\n", "Zürich, Zurich, CH"},
          Case{"東京", "Tokyo, Tokyo, JP"}, Case{"Denver, CO", "Denver, Colorado, US"}}) {
        const PlaceResult result = lookUp(*service, QString::fromUtf8(c.typed));
        ASSERT_TRUE(result.has_value()) << c.typed << ": " << result.error().text();
        EXPECT_EQ(result->name, c.name);
        // Coordinates are cut to four decimals.
        EXPECT_EQ(result->latitude, Place::truncated(result->latitude, 4));
        EXPECT_EQ(result->longitude, Place::truncated(result->longitude, 4));
    }
}

TEST_F(PlaceServiceTest, LookUpFailures) {
    auto service = makeService();
    EXPECT_EQ(lookUp(*service, "Xyzzyqwvville").error(), PlaceError::notFound());

    // Blank text is not searched: even an unreadable list answers "not found".
    auto noList = makeService("/nonexistent/cities.tsv.z");
    EXPECT_EQ(lookUp(*noList, " \n\t ").error(), PlaceError::notFound());
    // Real text on the same service does reach the list and reports it unreadable.
    const PlaceResult unreadable = lookUp(*noList, "Oslo");
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().text(), PlaceError::listUnreadableText);
    EXPECT_EQ(PlaceError::notFound().text(), PlaceError::notFoundText);
}

TEST_F(PlaceServiceTest, ANewLookUpEndsTheRunningOneAsNotFound) {
    auto service = makeService();
    std::optional<PlaceResult> first;
    std::optional<PlaceResult> second;
    // Both searches start before either can answer, so the second ends the first.
    service->lookUp("Oslo", [&](PlaceResult r) { first = std::move(r); });
    service->lookUp("Bergen", [&](PlaceResult r) { second = std::move(r); });
    ASSERT_TRUE(http::waitUntil([&] { return second.has_value(); }));
    http::spin(200ms);  // the first search's late result must not arrive anywhere
    // A late Oslo answer would overwrite first and fail the check below, so this passes only if
    // the first callback got nothing but notFound.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->error(), PlaceError::notFound());
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->name, "Bergen, Vestland, NO");
}

TEST_F(PlaceServiceTest, CurrentPlaceAnswers) {
    struct Case {
        location::LocationResult fromProvider;
        PlaceResult expected;
    };
    // Positions are rounded to two decimals with halves away from zero: -0.125 gives -0.13 and
    // 0.125 gives 0.13; a denied provider maps to denied, an unavailable one to failed carrying
    // the provider's text.
    const Case cases[] = {
        {Coordinate{59.91372, 10.75225}, Place("My location (59.91, 10.75)", 59.91, 10.75)},
        {Coordinate{-0.125, 0.125}, Place("My location (-0.13, 0.13)", -0.13, 0.13)},
        {Unexpected(LocationError{LocationError::Kind::denied, "Agent refused"}),
         Unexpected(PlaceError::denied())},
        {Unexpected(LocationError{LocationError::Kind::unavailable, "No location service."}),
         Unexpected(PlaceError::failed("No location service."))},
    };
    for (const Case& c : cases) {
        // A fresh service per case, so the fake holds exactly one request to answer.
        auto service = makeService();
        std::optional<PlaceResult> result;
        service->currentPlace([&](PlaceResult r) { result = std::move(r); });
        // The fake answers synchronously, so the callback has already run on the next line.
        ASSERT_TRUE(fake->answer(c.fromProvider));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
    }
    // 59.91372, 10.75225 rounds to 59.91, 10.75 without any service involved.
    const Place oslo = PlaceService::placeFromPosition({59.91372, 10.75225});
    EXPECT_EQ(oslo.latitude, 59.91);
    EXPECT_EQ(oslo.longitude, 10.75);
}

TEST_F(PlaceServiceTest, ASecondRequestJoinsThePendingOne) {
    auto service = makeService();
    std::vector<PlaceResult> answers;
    service->currentPlace([&](PlaceResult r) { answers.push_back(std::move(r)); });
    service->currentPlace([&](PlaceResult r) { answers.push_back(std::move(r)); });
    // The second caller joins the first: the provider was asked once, and one answer feeds both
    // callbacks.
    EXPECT_EQ(fake->requests, 1);
    ASSERT_TRUE(fake->answer(Coordinate{51.5074, -0.1278}));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], answers[1]);
    // 51.5074, -0.1278 rounds to 51.51, -0.13.
    EXPECT_EQ(answers[0]->name, "My location (51.51, -0.13)");

    // Once answered, the next request asks again.
    service->currentPlace([&](PlaceResult r) { answers.push_back(std::move(r)); });
    EXPECT_EQ(fake->requests, 2);
}

TEST_F(PlaceServiceTest, AnUnansweredRequestTimesOut) {
    auto service = makeService();
    // A short timeout so the test does not wait long for a provider that never answers.
    service->setLocationTimeout(50ms);
    std::vector<PlaceResult> answers;
    service->currentPlace([&](PlaceResult r) { answers.push_back(std::move(r)); });
    service->currentPlace([&](PlaceResult r) { answers.push_back(std::move(r)); });
    ASSERT_TRUE(http::waitUntil([&] { return answers.size() == 2; }, 5s));
    for (const PlaceResult& r : answers) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), PlaceError::timedOutText);
    }
    // Both waiting callers time out from a single provider request, which is cancelled once and
    // left not pending.
    EXPECT_EQ(fake->cancels, 1);
    EXPECT_FALSE(fake->pending());
}

}  // namespace
}  // namespace quill
