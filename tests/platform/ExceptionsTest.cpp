// The message of every kind of failure that reaches the edge where it is shown.
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace quorvane {
namespace {

// Raises one failure per row, catches it as a std::exception and compares MessageOf's text with
// the row's.
TEST(ExceptionsTest, MessageOfEachKindOfFailure) {
  struct Case {
    const char* label;
    std::function<void()> raise;
    // Compared at full length. The first row's text is 12 characters with a zero byte at index 2,
    // so its literals are built with the length 12; without it the string would end after two
    // characters.
    std::string message;
  };
  const Case cases[] = {
      {"our own, with a zero byte", [] { throw EConvertError(std::string("'a\0b' is bad", 12)); },
       std::string("'a\0b' is bad", 12)},
      {"an allocation that failed", [] { throw std::bad_alloc(); }, "Out of memory"},
      {"an array too large to allocate", [] { throw std::bad_array_new_length(); },
       "Out of memory"},
      {"any other", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.label << ": nothing raised";
    } catch (const std::exception& error) {
      EXPECT_EQ(MessageOf(error), c.message) << c.label;
    }
  }
}

}  // namespace
}  // namespace quorvane
