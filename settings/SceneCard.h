#pragma once
// One scene's card on the Scenes tab: the thumbnail at 16:9 with rounded corners (a grey
// placeholder with a small spinner while one is on its way, without once none can come), the
// selection ring, the title and two lines of summary. The whole card is one button.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QTimer>

#include "core/SceneInfo.h"

namespace quill {

class SceneCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal ringWidth = 3;

    // `fetch` gives the scene's thumbnail, asking for one to be made when there is none yet; it
    // is called when the card first shows and again when told that the thumbnail arrived.
    SceneCard(SceneInfo info, std::function<std::optional<QImage>()> fetch,
              QWidget* parent = nullptr);

    const SceneInfo& info() const { return info_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool hasImage() const { return image_.has_value(); }
    // Asks for the thumbnail again (it has arrived).
    void thumbnailArrived();
    // No thumbnail can be made for now: the placeholder stops waiting.
    void thumbnailUnavailable();
    bool waiting() const { return spin_.isActive(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fetchImage();
    void updateAccessibility();
    int textHeight() const;

    SceneInfo info_;
    std::function<std::optional<QImage>()> fetch_;
    std::optional<QImage> image_;
    bool asked_ = false;
    bool unavailable_ = false;
    bool selected_ = false;
    QTimer spin_;
    int spinStep_ = 0;
};

}  // namespace quill
