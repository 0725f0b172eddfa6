/*
 * Maps the launch-at-login switch onto register or unregister and then reports the service's
 * actual status, with an error or the approval hint as the message.
 */
#include "platform/loginitem/LoginItem.h"

namespace quill {

std::optional<std::string> setLaunchAtLogin(LoginItemService& service, bool on) {
    const auto result = on ? service.registerItem() : service.unregisterItem();
    if (result) return std::nullopt;
    return result.error();
}

LoginItemState setLoginItem(LoginItemService& service, bool on) {
    LoginItemState state;
    state.message = setLaunchAtLogin(service, on);
    // Status is read even after a failure, so `on` shows what holds rather than what was asked.
    const LoginItemStatus status = service.status();
    state.on = status == LoginItemStatus::enabled;
    if (!state.message && status == LoginItemStatus::requiresApproval)
        state.message = loginItemApprovalText;
    return state;
}

}  // namespace quill
