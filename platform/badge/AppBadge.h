#pragma once
// The application's badge: one short label per process (such as "1"), or none. Any part of the
// program may set it; whoever sets it reads it first, so as not to overwrite another part's label.
//
// `LauncherBadge` keeps the label and mirrors it to the desktop's launcher (dock, task bar) as the
// count of the launcher-entry protocol on the session bus: a label that is a whole number shows
// as that count, any other label or none hides the count. A desktop without a launcher that
// listens simply shows nothing. `MemoryBadge` is for tests. Main thread.

#include <optional>

#include <QDBusConnection>
#include <QString>

namespace quill {

class AppBadge {
public:
    virtual ~AppBadge() = default;
    virtual std::optional<QString> label() const = 0;
    virtual void setLabel(const std::optional<QString>& label) = 0;

    // The process's badge (a LauncherBadge on the session bus), made on first use.
    static AppBadge& shared();
};

class MemoryBadge final : public AppBadge {
public:
    std::optional<QString> label() const override { return label_; }
    void setLabel(const std::optional<QString>& label) override { label_ = label; }

private:
    std::optional<QString> label_;
};

class LauncherBadge final : public AppBadge {
public:
    static constexpr const char* interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* objectPath = "/com/canonical/unity/launcherentry/quill";

    // `desktopId` names the application's desktop file without ".desktop"; empty: the Qt
    // application's desktop-file name. Without either, the label is kept but not mirrored.
    explicit LauncherBadge(QDBusConnection bus = QDBusConnection::sessionBus(),
                           QString desktopId = {});

    std::optional<QString> label() const override { return label_; }
    void setLabel(const std::optional<QString>& label) override;

private:
    QDBusConnection bus_;
    QString desktopId_;
    std::optional<QString> label_;
};

}  // namespace quill
