/*
 * Builds the box texts for each outcome and implements the one-shot reply. Copies of an
 * UpdateReply share one State, whose answer is taken out on the first call. When the last copy
 * goes unanswered, the State answers dismiss.
 */
#include "platform/updater/UserDriver.h"

#include <utility>

namespace quill::updater {

UpdateAlert updateAlert(UpdateAlert::Outcome outcome, const QString& appName,
                        const QString& appVersion, const QString& newVersion, const QUrl& page) {
    const QString name = appName.isEmpty() ? QStringLiteral("This app") : appName;
    switch (outcome) {
        case UpdateAlert::Outcome::updateAvailable:
            return {outcome, QStringLiteral("%1 %2 is available").arg(name, newVersion),
                    QStringLiteral("You have %1 %2. Open the download page to get the new version.")
                        .arg(name, appVersion)};
        case UpdateAlert::Outcome::upToDate:
            return {outcome, QStringLiteral("You’re up to date"),
                    name + u' ' + appVersion + QStringLiteral(" is the newest version. ") + name +
                        QStringLiteral(" checks for updates on its own and will let you know when "
                                       "there’s a new one.")};
        case UpdateAlert::Outcome::noInformation:
            return {outcome, QStringLiteral("No update information available"),
                    QStringLiteral("There is no information about newer versions of %1 at the "
                                   "moment. Try again later.")
                        .arg(name)};
        case UpdateAlert::Outcome::failed:
            return {outcome, QStringLiteral("Couldn’t check for updates"),
                    QStringLiteral("Check your internet connection and try again. ") + name +
                        QStringLiteral(" also checks on its own about once a day.")};
        case UpdateAlert::Outcome::pageNotOpened:
            return {outcome, QStringLiteral("Couldn’t open a web browser"),
                    QStringLiteral("To get %1 %2, copy this address into a web browser: %3")
                        .arg(name, newVersion, page.toString(QUrl::FullyEncoded))};
    }
    // Reached only for a value outside the enumeration. It gives an alert whose outcome is failed
    // and whose texts are empty.
    return {};
}

UpdateReply::UpdateReply(std::function<void(UpdateChoice)> answer)
    : state_(std::make_shared<State>()) {
    state_->answer = std::move(answer);
}

void UpdateReply::operator()(UpdateChoice choice) const {
    // A default-constructed reply has no state and answers nothing.
    if (!state_ || !state_->answer) return;
    // The answer is taken out before it runs. A call from inside it, or any later call, then finds
    // nothing, and the destructor does not also answer dismiss.
    const auto answer = std::exchange(state_->answer, nullptr);
    answer(choice);
}

UpdateReply::State::~State() {
    // Runs when the last copy of the reply is destroyed. A state that was already answered holds
    // nothing and stays silent.
    if (answer) std::exchange(answer, nullptr)(UpdateChoice::dismiss);
}

}  // namespace quill::updater
