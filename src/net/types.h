#pragma once

#include <string>

namespace net {

// One row of the friend list: status 0 this player asked, 1 friends, 2 the other player asked.
struct FriendEntry {
  std::string name;
  std::string user_id;
  int status = 0;
};

}  // namespace net
