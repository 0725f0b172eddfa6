/*
 * Pure rules for the bar, with no window or Qt state: which buttons to show, bar or standard
 * window, which window is eligible and chosen, the placement, the bar's height, the badge rules
 * and centring.
 */
#include "update_banner/UpdateBannerLogic.h"

#include <cmath>

namespace quill::UpdateBannerLogic {

std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes) {
    std::vector<UpdateBannerAction> out;
    // Order is What's New (only with notes), Skip (not while installing), Later, Install. For
    // example, installing with no notes gives Later, Install.
    if (hasNotes) out.push_back(UpdateBannerAction::whatsNew);
    if (stage != UpdateBannerStage::installing) out.push_back(UpdateBannerAction::skip);
    out.push_back(UpdateBannerAction::later);
    out.push_back(UpdateBannerAction::install);
    return out;
}

UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool bannerEnabled,
                        bool hasWindow) {
    const bool banner =
        bannerEnabled && hasWindow && !userInitiated && !critical && !informationOnly;
    return banner ? UpdateBannerRoute::banner : UpdateBannerRoute::standard;
}

bool isEligible(const UpdateWindowCandidate& c) {
    // Written so that a NaN size fails the comparisons.
    const bool bigEnough = c.width >= minWindowWidth && c.height >= minWindowHeight;
    return c.isVisible && !c.isMiniaturized && (c.isMain || c.canBecomeMain) && c.isNormalLevel &&
           !c.isSheet && !c.isPanel && !c.isUpdaterWindow && bigEnough;
}

// In list order, the first eligible key window wins at once. Otherwise the first eligible main
// window wins, then the first eligible window of any kind.
std::optional<std::int64_t> pickWindow(const std::vector<UpdateWindowCandidate>& candidates) {
    const UpdateWindowCandidate* first = nullptr;
    const UpdateWindowCandidate* main = nullptr;
    for (const UpdateWindowCandidate& c : candidates) {
        if (!isEligible(c)) continue;
        if (c.isKey) return c.id;
        if (!main && c.isMain) main = &c;
        if (!first) first = &c;
    }
    if (main) return main->id;
    if (first) return first->id;
    return std::nullopt;
}

UpdateBannerPlacement placement(bool hasTitleBar) {
    return hasTitleBar ? UpdateBannerPlacement::titlebarAccessory : UpdateBannerPlacement::overlay;
}

double barHeight(double fittingHeight) {
    // The fitting height is rounded up but never falls below minBarHeight. A NaN fails the
    // comparison and so also gives minBarHeight.
    const double h = std::ceil(fittingHeight);
    return h >= minBarHeight ? h : minBarHeight;
}

std::optional<QString> badgeToSet(const std::optional<QString>& current, const QString& ours) {
    // Ours is set unless a different non-empty label is already there. An absent or empty label,
    // or our own, gets ours.
    if (current && !current->isEmpty() && *current != ours) return std::nullopt;
    return ours;
}

bool mayClearBadge(const std::optional<QString>& current, const QString& ours, bool weSetIt) {
    // The label is cleared only when this model set it and it still reads ours, so another label
    // put there later is left alone.
    return weSetIt && current && *current == ours;
}

QPointF centredOrigin(const QRectF& rect, const QSizeF& size) {
    // Both coordinates are rounded to whole points. A 0,0,800,600 rect and a 400×200 size give the
    // origin (200,200).
    return {std::round(rect.center().x() - size.width() / 2),
            std::round(rect.center().y() - size.height() / 2)};
}

}  // namespace quill::UpdateBannerLogic
