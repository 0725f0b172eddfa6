#pragma once
// The update bar's rules, pure and free of windows: which buttons an offer shows, whether a found
// update goes to the bar or to the updater's standard window, which window may carry the bar and
// which one is chosen, how the bar is attached, when the application badge may be set or cleared,
// and how release notes (often HTML) become the plain text that the notes popover shows.

#include <cstdint>
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "platform/updater/ReleaseNotes.h"

namespace quill {

enum class UpdateBannerStage { notDownloaded, downloaded, installing };
enum class UpdateBannerRoute { banner, standard };
enum class UpdateBannerAction { whatsNew, skip, later, install };
enum class UpdateBannerChoice { install, later, skip, showFullWindow };
enum class UpdateBannerPlacement { titlebarAccessory, overlay };

// One application window as the pick rule sees it.
struct UpdateWindowCandidate {
    std::int64_t id = 0;           // identifies the window among the candidates
    bool isVisible = false;        // on screen
    bool isMiniaturized = false;   // minimised
    bool isKey = false;            // the active window
    bool isMain = false;           // the main window: the last active one that can be main
    bool canBecomeMain = false;    // an ordinary window (not a dialog, popup or tool window)
    bool isNormalLevel = true;     // neither kept above nor below other windows
    bool isSheet = false;          // a sheet attached to another window
    bool isPanel = false;          // a tool window
    bool isUpdaterWindow = false;  // one of the updater's own windows
    bool hasTitleBar = false;      // decorated by the window manager
    double width = 0;              // frame size
    double height = 0;

    bool operator==(const UpdateWindowCandidate&) const = default;
};

namespace UpdateBannerLogic {

inline constexpr double minWindowWidth = 360.0;
inline constexpr double minWindowHeight = 160.0;
inline constexpr double minBarHeight = 30.0;
// The badge label the bar sets.
inline constexpr const char* badgeLabel = "1";
// Release notes longer than this (UTF-8 bytes) are cut before they are read (the updater's rule).
inline constexpr qsizetype maxNotesBytes = updater::maxReleaseNotesBytes;

// The bar's buttons, left to right: whatsNew (with notes), skip (unless installing), later,
// install.
std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes);

// The bar only for a background check of an ordinary update while the bar is enabled and has a
// window (or needs none); everything else goes to the standard window.
UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool bannerEnabled,
                        bool hasWindow);

bool isEligible(const UpdateWindowCandidate& candidate);

// Among the eligible candidates (given front to back): the first key one, else the first main
// one, else the first; none without an eligible candidate.
std::optional<std::int64_t> pickWindow(const std::vector<UpdateWindowCandidate>& candidates);

UpdateBannerPlacement placement(bool hasTitleBar);
// max(ceil(fitting height), 30).
double barHeight(double fittingHeight);

// The label to put on the badge, or none when another label is there and must be left alone.
std::optional<QString> badgeToSet(const std::optional<QString>& current, const QString& ours);
bool mayClearBadge(const std::optional<QString>& current, const QString& ours, bool weSetIt);

// The origin that centres a window of `size` on `rect`, each coordinate rounded to the nearest
// whole point (halves away from zero).
QPointF centredOrigin(const QRectF& rect, const QSizeF& size);

// Release notes as plain text, by the updater's rule (platform/updater/ReleaseNotes.h), which the
// update box shares.
inline QString notesText(const std::optional<QString>& notes,
                         const std::optional<QString>& format) {
    return updater::releaseNotesText(notes, format);
}

}  // namespace UpdateBannerLogic

}  // namespace quill
