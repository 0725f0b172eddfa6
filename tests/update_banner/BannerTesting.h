/*
 * Gives the update-bar tests a BannerTest fixture. Each SetUp builds a fresh scripted window set,
 * clears the in-memory badge and the two recorders, and then builds an UpdateBanner wired to all
 * of them, so every announced text lands in announced and every opened URL lands in opened.
 * offer() builds a bar offer with defaults, and barIn reads a window's bar placement. Subclasses
 * may call SetUp again to start a case over, because it replaces the windows and the banner.
 */
#pragma once
// The bar's model over the scripted window system, an in-memory badge, and recorders for
// announcements and opened addresses.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/badge/AppBadge.h"
#include "platform/http/TestLoop.h"
#include "platform/updater/RecordingUserDriver.h"
#include "update_banner/FakeBannerWindows.h"
#include "update_banner/UpdateBanner.h"
#include "update_banner/UpdateBannerHost.h"

namespace quill::testing {

using updater::RecordingUserDriver;
using updater::recordingReply;

class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        http::ensureCoreApplication();
        windows = std::make_shared<FakeBannerWindows>();
        badge.setLabel(std::nullopt);
        announced.clear();
        opened.clear();
        // The lambdas capture this. banner is declared after the recorders, so it is destroyed
        // before them and cannot call into recorders that are already gone.
        banner = std::make_unique<UpdateBanner>(UpdateBannerServices{
            windows, &badge, [this](const QString& text) { announced << text; },
            [this](const QUrl& url) { opened << url; }});
    }

    static UpdateBanner::Offer offer(const QString& version = "2.2", const QString& notes = {},
                                     std::optional<QUrl> notesURL = std::nullopt,
                                     UpdateBannerStage stage = UpdateBannerStage::notDownloaded) {
        // The application name "Quillmere" and the current version "2.1" are fixed, so only the
        // offered version, the notes, the notes URL and the stage vary between tests.
        return {"Quillmere", version, "2.1", notes, std::move(notesURL), stage};
    }
    // The placement of the bar in a window; none when it has none.
    std::optional<UpdateBannerPlacement> barIn(BannerWindows::WindowId id) {
        const auto* w = windows->find(id);
        return w ? w->bar : std::nullopt;
    }

    // SetUp replaces this instance, so each case starts with no windows.
    std::shared_ptr<FakeBannerWindows> windows = std::make_shared<FakeBannerWindows>();
    MemoryBadge badge;
    QStringList announced;
    QList<QUrl> opened;
    std::unique_ptr<UpdateBanner> banner;
};

}  // namespace quill::testing
