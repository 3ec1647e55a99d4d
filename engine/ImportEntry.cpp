#include "engine/ImportEntry.h"

#include <ctime>

namespace quorvane::engine {

std::string HistoryTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace quorvane::engine
