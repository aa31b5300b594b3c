#pragma once

// The offline screens both front ends draw for the comparison of their pictures: each reached in
// a fresh TestApp the same way, so the trees they draw are the same on both sides.

#include <functional>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace testing_support {

struct ShotScene {
  std::string name;  // also the picture's file name
  std::string lang;
  std::function<void(TestApp&)> open;
};

const std::vector<ShotScene>& shotScenes();

}  // namespace testing_support
