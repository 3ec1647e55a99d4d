// What `quorvane-assistant --help` prints, opening with the synopsis that its manual page
// repeats.
#pragma once

namespace quorvane {

extern const char kAssistantUsage[];

}  // namespace quorvane
