#pragma once
// Launch at login: the login-item service (interface and fake) and the step the application
// model runs when the user turns "Launch at Login" on or off. Free of Qt.
//
// On Linux the service is an XDG autostart entry (platform/loginitem/AutostartLoginItem.h), which
// needs no approval; a desktop that asks the user to approve login items would report
// `requiresApproval`, and the model then shows `loginItemApprovalText`.

#include <optional>
#include <string>

#include "core/Expected.h"

namespace quill {

enum class LoginItemStatus {
    notRegistered,     // no entry, or one the user switched off
    enabled,           // the application starts at login
    requiresApproval,  // registered, waiting for the user's approval in the desktop's settings
    notFound,          // the service cannot find the application
};

inline constexpr const char* loginItemApprovalText =
    "Allow Quillmere in your desktop\u2019s settings \u203A Startup Applications.";

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // Both give nothing on success or the failure's description.
    virtual Expected<void, std::string> registerItem() = 0;
    virtual Expected<void, std::string> unregisterItem() = 0;
    virtual LoginItemStatus status() const = 0;
};

// Registers (on) or unregisters (off) the application. None on success, else the error text.
std::optional<std::string> setLaunchAtLogin(LoginItemService& service, bool on);

// What the model shows after a change: whether the item is on, and a message (an error, or the
// approval hint) or none.
struct LoginItemState {
    bool on = false;
    std::optional<std::string> message;
};

// The model's step: register or unregister, then read the service's actual status. A success
// clears an earlier message; a registration that waits for approval gives the approval hint.
LoginItemState setLoginItem(LoginItemService& service, bool on);

// A service whose answers the test sets.
class FakeLoginItem final : public LoginItemService {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    std::optional<std::string> failure;  // when set, register and unregister fail with it
    int calls = 0;

    Expected<void, std::string> registerItem() override {
        ++calls;
        if (failure) return Unexpected<std::string>(*failure);
        current = statusAfterRegister;
        return {};
    }
    Expected<void, std::string> unregisterItem() override {
        ++calls;
        if (failure) return Unexpected<std::string>(*failure);
        current = LoginItemStatus::notRegistered;
        return {};
    }
    LoginItemStatus status() const override { return current; }
};

}  // namespace quill
