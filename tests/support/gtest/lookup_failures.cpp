// Linked into every test program: a control looked up by a name that does not exist (or repeats
// where it must be unique) fails the test that did it.
#include <gtest/gtest.h>

#include "ui/control.h"

namespace {

void failLookup(const std::string& message) {
  ADD_FAILURE() << message;
}

const bool installed = (ui::setLookupFailureHandler(failLookup), true);

}  // namespace
