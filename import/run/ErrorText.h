// The text the error display shows for an error's message: the message with a period appended
// when it is not empty and its last character's code is above the period's (0x2E), so a message
// ending in a letter, a digit, ":" or "?" gets one, and one ending in ".", "!", ")", ",", "-", a
// quote or a space is shown unchanged. Shared by the window and the terminal importer.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

std::string ErrorText(std::string_view message);

}  // namespace quorvane
