/*
 * Completes a message by its last byte, compared as unsigned so that bytes above 0x7F get a period
 * too.
 */
#include "import/run/ErrorText.h"

namespace quorvane {

std::string ErrorText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text.push_back('.');
  return text;
}

}  // namespace quorvane
