#pragma once

namespace rules {

// A friend link's status as the service sends and stores it, seen from the player holding it.
// Other values may arrive from a newer service; readers keep them as they came.
enum FriendStatus : int {
  kAsked = 0,    // this player asked
  kFriends = 1,  // confirmed
  kAskedBy = 2,  // the other player asked
};

}  // namespace rules
