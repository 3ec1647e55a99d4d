// Expecting an exception of a given class from a piece of code: Raises checks its message as
// one assertion, Raised gives the exception itself for a test that looks at more than its
// message. An exception of another class is not caught: the test fails on it as on any
// exception it did not expect.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>

#include "platform/Exceptions.h"

namespace quorvane::testing {

// The whole message of an exception of ours (zero bytes included), what() of any other.
template <typename E>
std::string WholeMessage(const E& error) {
  if constexpr (std::is_base_of_v<Exception, E>) {
    return error.Message();
  } else {
    return error.what();
  }
}

// Runs action; the E it raised, copied out, or nothing when it returned.
// Requires: E is copyable (the exception is kept as an E: use the class whose members the test
// reads, not a base, when the test then looks at more than the message).
template <typename E, typename Action>
std::optional<E> Raised(Action&& action) {
  try {
    action();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

// Success when action raises an E whose whole message is message; a failure that says what
// happened instead otherwise. Use as EXPECT_TRUE(Raises<EDatabaseError>([&] { ... }, "text")).
template <typename E, typename Action>
::testing::AssertionResult Raises(Action&& action, const std::string& message) {
  try {
    action();
  } catch (const E& error) {
    const std::string raised = WholeMessage(error);
    if (raised == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "raised \"" << raised << "\"\n  instead of \"" << message << "\"";
  }
  return ::testing::AssertionFailure() << "nothing raised; expected \"" << message << "\"";
}

}  // namespace quorvane::testing
