/*
 * Implements every `UserDriver` step by appending a short name to `calls`, in call order, and
 * keeping what the step was handed in a typed field. A test drives the updater, checks `calls`,
 * then answers by invoking the stored `reply`, `callback` or `permissionReply`. Each step that
 * carries a reply or callback overwrites the last one, so only the latest can be answered.
 * `recordingReply` builds a reply that appends each choice to a vector the test owns.
 */
#pragma once
// A user driver for tests: records every call by name, and keeps the last reply and callbacks it
// was given so that the test can answer them.

#include <string>
#include <vector>

#include "platform/updater/UserDriver.h"

namespace quill::updater {

class RecordingUserDriver final : public UserDriver {
public:
    std::vector<std::string> calls;
    std::optional<UpdateItem> foundItem;
    std::optional<UpdateState> foundState;
    // Set by both the found-update and the ready-to-install steps; whichever came last wins.
    UpdateReply reply;
    // Shared by every step that goes through `record`.
    Callback callback;
    std::function<void(bool)> permissionReply;
    std::vector<UpdateAlert> alerts;  // of "up to date" and failures
    std::vector<QString> texts;       // release notes and their download errors
    // Booleans land here as 1.0 or 0.0. Values appear in the order their steps ran, so the test
    // reads them by position.
    std::vector<double> numbers;      // byte counts, fractions, flags

    // This step does not go through `record`, so `callback` keeps whatever it held.
    void showUpdatePermissionRequest(std::function<void(bool)> r) override {
        calls.push_back("permission");
        permissionReply = std::move(r);
    }
    void showUserInitiatedUpdateCheck(Callback c) override { record("userCheck", std::move(c)); }
    void showUpdateFound(const UpdateItem& item, const UpdateState& state, UpdateReply r) override {
        calls.push_back("found");
        foundItem = item;
        foundState = state;
        reply = std::move(r);
    }
    void showUpdateReleaseNotes(const QByteArray& data) override {
        calls.push_back("notes");
        texts.push_back(QString::fromUtf8(data));
    }
    void showUpdateReleaseNotesFailedToDownload(const QString& error) override {
        calls.push_back("notesFailed");
        texts.push_back(error);
    }
    void showUpdateNotFound(const UpdateAlert& alert, Callback c) override {
        alerts.push_back(alert);
        record("notFound", std::move(c));
    }
    void showUpdaterError(const UpdateAlert& alert, Callback c) override {
        alerts.push_back(alert);
        record("error", std::move(c));
    }
    void showDownloadInitiated(Callback c) override { record("downloadBegun", std::move(c)); }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t n) override {
        // The conversion to double is exact up to 2^53 bytes.
        number("expectedLength", double(n));
    }
    void showDownloadDidReceiveData(std::uint64_t n) override { number("data", double(n)); }
    void showDownloadDidStartExtractingUpdate() override { calls.push_back("extracting"); }
    void showExtractionReceivedProgress(double f) override { number("extraction", f); }
    void showReadyToInstallAndRelaunch(UpdateReply r) override {
        calls.push_back("readyToInstall");
        reply = std::move(r);
    }
    // The flag goes into `numbers` before the name goes into `calls`, but both happen within the
    // same step.
    void showInstallingUpdate(bool terminated, Callback c) override {
        numbers.push_back(terminated);
        record("installing", std::move(c));
    }
    void showUpdateInstalledAndRelaunched(bool relaunched, Callback c) override {
        numbers.push_back(relaunched);
        record("installed", std::move(c));
    }
    void showUpdateInFocus() override { calls.push_back("focus"); }
    void dismissUpdateInstallation() override { calls.push_back("dismiss"); }

private:
    void record(const char* name, Callback c) {
        calls.push_back(name);
        callback = std::move(c);
    }
    // Keeps each number-carrying step's name and value together, one entry each.
    void number(const char* name, double value) {
        calls.push_back(name);
        numbers.push_back(value);
    }
};

// A reply that records its answers in `answers`, which must outlive it.
inline UpdateReply recordingReply(std::vector<UpdateChoice>& answers) {
    // The lambda holds `answers` by reference, and each call appends one choice in order.
    return UpdateReply([&answers](UpdateChoice c) { answers.push_back(c); });
}

}  // namespace quill::updater
