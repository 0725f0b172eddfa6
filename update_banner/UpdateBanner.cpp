/*
 * Holds the current update offer and the handler that receives the user's choice. It ties them to
 * a window bar through a lazily made host, a badge and an accessibility announcement. show stores
 * the offer, sets the badge, moves the bar to the best window and announces. choose empties the
 * handler, records the frame of the bar's window, removes the bar and badge, and only then calls
 * the handler. Each service can be injected; a missing one falls back to the Qt windows, the
 * shared badge, an accessibility alert or QDesktopServices.
 */
#include "update_banner/UpdateBanner.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>

#include "platform/badge/AppBadge.h"
#include "platform/updater/UpdateFeed.h"
#include "update_banner/QtBannerWindows.h"
#include "update_banner/UpdateBannerHost.h"
#include "update_banner/UpdateBannerLocalization.h"

namespace quill {

namespace {

// Qt 6.4 has no announcement event: the text reaches assistive technology as an alert from an
// object that carries it as its name.
void postAccessibilityAlert(const QString& text) {
    if (!QAccessible::isActive()) return;
    // Made once on first use and reused, so each alert renames the same object.
    static auto* speaker = new QLabel;  // never shown, never destroyed
    speaker->setText(text);
    speaker->setAccessibleName(text);
    QAccessibleEvent alert(speaker, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace

UpdateBanner::UpdateBanner(Services services, QObject* parent)
    : QObject(parent),
      windows_(services.windows ? std::move(services.windows)
                                : std::make_shared<QtBannerWindows>()),
      badge_(services.badge ? *services.badge : AppBadge::shared()),
      announce_(services.announce ? std::move(services.announce) : postAccessibilityAlert),
      openURL_(services.openURL ? std::move(services.openURL)
                                : [](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

UpdateBanner::~UpdateBanner() = default;

UpdateBanner& UpdateBanner::shared() {
    // Never deleted, so the reference stays valid until the process ends.
    static auto* banner = new UpdateBanner;  // lives as long as the process
    return *banner;
}

void UpdateBanner::setOffer(std::optional<Offer> offer) {
    // An equal offer emits nothing, so repeating show with the same offer sends no offerChanged.
    if (offer == offer_) return;
    offer_ = std::move(offer);
    emit offerChanged();
}

UpdateBannerHost& UpdateBanner::host() {
    if (!host_) host_ = std::make_unique<UpdateBannerHost>(*this, *windows_);
    return *host_;
}

void UpdateBanner::show(Offer offer, Handler handler) {
    // The name and version are taken before the offer is moved away.
    const QStringList announced{offer.appName, offer.version};
    setOffer(std::move(offer));
    handler_ = std::move(handler);
    setDockBadge();
    if (attachesToWindows_) {
        UpdateBannerHost& h = host();
        // Any earlier bar comes out first. A new one goes in only when a best window exists.
        h.detach();
        h.observeWindows();
        if (const auto best = h.bestWindow()) h.attach(*best);
    }
    if (usesDockBadge_)
        announce(
            UpdateBannerLocalization::text(UpdateBannerLocalization::Key::announcement, announced));
}

void UpdateBanner::choose(UpdateBannerChoice choice) {
    // handler_ is emptied before the handler runs. A handler that calls show therefore keeps the
    // new handler, and a repeated choose calls nothing.
    Handler kept = std::exchange(handler_, nullptr);
    UpdateBannerHost& h = host();
    const auto window = h.window() ? h.window() : h.bestWindow();
    // Read before remove, while the bar's window is still known; it falls back to the best window
    // when there is no bar.
    lastFrame_ = window ? h.frame(*window) : std::nullopt;
    setOffer(std::nullopt);
    h.remove();
    clearDockBadge();
    if (kept) kept(choice);
}

void UpdateBanner::showcase(const QString& version, const QString& notes) {
    const QString running = QCoreApplication::applicationVersion();
    show(Offer{appDisplayName(), version, running.isEmpty() ? QStringLiteral("1.0") : running,
               notes, std::nullopt, UpdateBannerStage::notDownloaded},
         [](UpdateBannerChoice) {});
}

void UpdateBanner::setDockBadge() {
    if (!usesDockBadge_) return;
    if (const auto label = UpdateBannerLogic::badgeToSet(
            badge_.label(), QString::fromLatin1(UpdateBannerLogic::badgeLabel))) {
        badge_.setLabel(label);
        badgeIsOurs_ = true;
    }
}

void UpdateBanner::clearDockBadge() {
    if (!usesDockBadge_) return;
    if (UpdateBannerLogic::mayClearBadge(
            badge_.label(), QString::fromLatin1(UpdateBannerLogic::badgeLabel), badgeIsOurs_))
        badge_.setLabel(std::nullopt);
    // Reset whether or not the label was cleared.
    badgeIsOurs_ = false;
}

void UpdateBanner::announce(const QString& text) { announce_(text); }

void UpdateBanner::openReleaseNotes(const QUrl& url) const {
    // Only addresses that isWebAddress accepts are opened; any other URL is ignored.
    if (updater::isWebAddress(url)) openURL_(url);
}

QString UpdateBanner::appDisplayName() { return QGuiApplication::applicationDisplayName(); }

}  // namespace quill
