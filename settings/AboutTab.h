#pragma once
// The About tab: the name, the version, what the program is, and the data sources with their
// credits.

#include <optional>

#include <QLabel>
#include <QString>
#include <QWidget>

namespace quill {

// The weather provider's licence page, linked from the Weather and About tabs.
inline constexpr const char* weatherLicenseURL = "https://api.met.no/doc/License";
// A link "MET Norway’s data license" to that page, opened in the browser.
QLabel* makeLicenseLink(QWidget* parent = nullptr);

class AboutTab final : public QWidget {
    Q_OBJECT
public:
    // The version and the build number: the application's version and its "buildNumber"
    // property; a missing value (or one that is not text) counts as empty.
    struct Version {
        std::optional<QString> version;
        std::optional<QString> build;
        static Version ofApplication();
    };

    // "Version <version> (<build>)".
    static QString versionLine(const Version& version);
    static QString earthCredit();

    explicit AboutTab(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* versionLabel_;
};

}  // namespace quill
