#pragma once
// The update bar's model: the offer on show (a found update), the callback that takes the user's
// answer, and the switches that say whether the bar goes into application windows and whether it
// uses the application badge. Showing an offer puts "1" on the badge (unless another label is
// there), attaches the bar to the best window and announces the offer to assistive technology;
// answering it records the frame of the bar's window, clears the offer, removes the bar and our
// badge, and hands the answer to the callback once. Views follow `offerChanged`, which is sent
// only when the offer becomes a different one. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>

#include "update_banner/UpdateBannerLogic.h"

namespace quill {

class AppBadge;
class BannerWindows;
class UpdateBannerHost;

// What the model uses of the desktop; each empty member means this process's own.
struct UpdateBannerServices {
    std::shared_ptr<BannerWindows> windows;        // the Qt widget windows
    AppBadge* badge = nullptr;                     // AppBadge::shared()
    std::function<void(const QString&)> announce;  // an accessibility alert
    std::function<void(const QUrl&)> openURL;      // the user's browser
};

class UpdateBanner final : public QObject {
    Q_OBJECT
public:
    struct Offer {
        QString appName;               // the application's display name
        QString version;               // the offered version
        QString currentVersion;        // the running version; may be empty
        QString notes;                 // release notes as plain text; may be empty
        std::optional<QUrl> notesURL;  // the release notes on the web
        UpdateBannerStage stage = UpdateBannerStage::notDownloaded;

        bool hasNotes() const { return !notes.isEmpty() || notesURL.has_value(); }
        std::vector<UpdateBannerAction> actions() const {
            return UpdateBannerLogic::actions(stage, hasNotes());
        }
        bool operator==(const Offer&) const = default;
    };
    using Handler = std::function<void(UpdateBannerChoice)>;

    using Services = UpdateBannerServices;

    explicit UpdateBanner(Services services = {}, QObject* parent = nullptr);
    ~UpdateBanner() override;

    // The process's model, made on first use.
    static UpdateBanner& shared();

    const std::optional<Offer>& offer() const { return offer_; }
    // Sets the offer; observers hear of it only when it differs from the current one.
    void setOffer(std::optional<Offer> offer);

    // While false, found updates go to the updater's standard window.
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool on) { isEnabled_ = on; }
    // While false, offers are taken, badged and announced, but no window gets the bar.
    bool attachesToWindows() const { return attachesToWindows_; }
    void setAttachesToWindows(bool on) { attachesToWindows_ = on; }
    // While false, the badge is never touched and nothing is announced.
    bool usesDockBadge() const { return usesDockBadge_; }
    void setUsesDockBadge(bool on) { usesDockBadge_ = on; }

    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // The window host, made on first use.
    UpdateBannerHost& host();
    // The frame of the window that carried the bar (or would have) at the last answer.
    std::optional<QRectF> lastFrame() const { return lastFrame_; }
    // The badge's label was set by this model.
    bool badgeIsOurs() const { return badgeIsOurs_; }

    // Shows the offer; a callback held from an earlier offer is dropped without being called.
    void show(Offer offer, Handler handler);
    // Answers the current offer (the bar's buttons, the user driver).
    void choose(UpdateBannerChoice choice);
    // Shows a sample offer whose answer goes nowhere.
    void showcase(const QString& version, const QString& notes);

    void setDockBadge();
    void clearDockBadge();
    void announce(const QString& text);
    // Opens release notes in the browser: only https addresses with a host.
    void openReleaseNotes(const QUrl& url) const;

    // The application's display name: its Qt display name, else its name (by default the
    // executable's).
    static QString appDisplayName();

signals:
    void offerChanged();

private:
    std::shared_ptr<BannerWindows> windows_;
    AppBadge& badge_;
    std::function<void(const QString&)> announce_;
    std::function<void(const QUrl&)> openURL_;

    std::optional<Offer> offer_;
    bool isEnabled_ = true;
    bool attachesToWindows_ = true;
    Handler handler_;
    std::unique_ptr<UpdateBannerHost> host_;
    std::optional<QRectF> lastFrame_;
    bool badgeIsOurs_ = false;
    bool usesDockBadge_ = true;
};

}  // namespace quill
