#pragma once
// How the updater talks to the user: it reports each step of an update cycle to a user driver
// and, where the user decides, hands it a reply. `StandardUserDriver` shows the updater's own
// boxes; other drivers (the update bar) may show a found update their own way and pass the rest
// on to it. The updater calls its driver on the main thread.
//
// Our updater only checks and offers: it reports a user-started check's outcome and a found
// update, and asks to bring a found update into focus and to end a cycle. The download,
// extraction and installation steps belong to the interface for drivers that wrap another
// driver, and our updater never reports them: nothing is downloaded or installed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quill::updater {

// The outcome of a check as a box tells it.
struct UpdateAlert {
    enum class Outcome {
        updateAvailable,  // the feed offers a newer version
        upToDate,         // the feed's newest version is not newer than this one
        noInformation,    // there is no feed (none set, or it answers 404 or 410), or it lists no
                          // release
        failed,           // unreachable, another status, or a feed that cannot be read
        pageNotOpened,    // the found update's page could not be opened: no web browser answered
    };
    Outcome outcome = Outcome::failed;
    QString message;      // the headline
    QString informative;  // the sentence under it
};

// The texts of each outcome, naming the application (empty: "This app"), its version, the new
// version for updateAvailable and pageNotOpened, and the page's address for pageNotOpened.
UpdateAlert updateAlert(UpdateAlert::Outcome outcome, const QString& appName,
                        const QString& appVersion, const QString& newVersion = {},
                        const QUrl& page = {});

// A found update.
struct UpdateItem {
    QString displayVersion;
    bool isCritical = false;             // never set by our feed
    bool isInformationOnly = false;      // never set by our feed
    std::optional<QString> notes;        // release notes
    std::optional<QString> notesFormat;  // "html" or "plain-text"; none reads as HTML
    QUrl releaseNotesURL;                // empty: none
    QUrl fullReleaseNotesURL;            // empty: none
    QUrl page;                           // the release's web page, where the user gets it
};

struct UpdateState {
    bool userInitiated = false;
    int stage = 0;  // 0 not downloaded, 1 downloaded, 2 installing
};

enum class UpdateChoice { skip = 0, install = 1, dismiss = 2 };

// The answer owed to the updater. Copies share one answer: the first call of any copy answers,
// later calls do nothing, and when the last copy goes without having been called it answers
// `dismiss`, so an update cycle always ends.
class UpdateReply {
public:
    UpdateReply() = default;  // answers nothing
    explicit UpdateReply(std::function<void(UpdateChoice)> answer);

    void operator()(UpdateChoice choice) const;

private:
    struct State {
        std::function<void(UpdateChoice)> answer;
        ~State();
    };
    std::shared_ptr<State> state_;
};

class UserDriver {
public:
    using Callback = std::function<void()>;
    virtual ~UserDriver() = default;

    // May the updater check on its own? The reply takes the user's yes or no.
    virtual void showUpdatePermissionRequest(std::function<void(bool)> reply) = 0;
    // A check that the user started has begun; `cancellation` stops it.
    virtual void showUserInitiatedUpdateCheck(Callback cancellation) = 0;
    virtual void showUpdateFound(const UpdateItem& item, const UpdateState& state,
                                 UpdateReply reply) = 0;
    virtual void showUpdateReleaseNotes(const QByteArray& data) = 0;
    virtual void showUpdateReleaseNotesFailedToDownload(const QString& error) = 0;
    virtual void showUpdateNotFound(const UpdateAlert& alert, Callback acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateAlert& alert, Callback acknowledgement) = 0;
    virtual void showDownloadInitiated(Callback cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t bytes) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t bytes) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double fraction) = 0;
    virtual void showReadyToInstallAndRelaunch(UpdateReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated,
                                      Callback retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Callback acknowledgement) = 0;
    // Brings the update on show to the front (the user asked for another check meanwhile). A
    // driver with nothing to bring forward ignores it.
    virtual void showUpdateInFocus() {}
    // The update cycle has ended.
    virtual void dismissUpdateInstallation() = 0;
};

}  // namespace quill::updater
