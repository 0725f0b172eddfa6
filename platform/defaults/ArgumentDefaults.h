#pragma once
// Launch-argument overrides: `-key value` pairs on the command line take the place of the stored
// value of `key` for this run, without being stored. Writes and removals go to the store below;
// reading a key given on the command line keeps returning the argument's text.
//
// Parsing: an argument "-key" (a dash and at least one more character) followed by another
// argument takes that argument as its value, unless the next one itself looks like a switch
// ("-word" that is not a number), in which case "-key" stands alone and sets nothing (as in
// "-perfLog -scene deepReef"). A later pair for the same key wins. Values are texts; the typed
// readers convert them ("YES", "true" or "1" read as true).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"

namespace quill {

// Parses `-key value` pairs from `arguments` (argv[0] first is allowed and skipped only when it
// does not start with a dash).
std::map<std::string, std::string, std::less<>> parseArgumentOverrides(
    const std::vector<std::string>& arguments);

class ArgumentDefaults final : public UserDefaults {
public:
    ArgumentDefaults(std::shared_ptr<UserDefaults> stored,
                     const std::vector<std::string>& arguments);

    std::optional<DefaultsValue> value(std::string_view key) const override;
    void setValue(std::string_view key, DefaultsValue value) override;
    void remove(std::string_view key) override;
    std::optional<std::string> problem() const override { return stored_->problem(); }

    UserDefaults& stored() { return *stored_; }

private:
    std::shared_ptr<UserDefaults> stored_;
    std::map<std::string, std::string, std::less<>> overrides_;
};

}  // namespace quill
