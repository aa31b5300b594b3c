/*
 * Builds the service's pieces, handing each the ones it works with, and stops their background
 * work in a fixed order at shutdown.
 */
#include "service/service.h"

#include <utility>

namespace maze::service {

Service::Service(store::Store& store, const Clock& clock, const Zone& zone, Config config,
                 NewsRenderer renderNews, ReplyRenderer renderReply)
    : zone_(zone),
      config_(std::move(config)),
      replies_(std::move(renderReply)),
      work_(config_),
      quotas_(store, clock, replies_),
      secrets_(store),
      lists_(store, clock, zone, config_, replies_, work_.readPool()),
      accounts_(store, clock, config_, quotas_, work_, lists_),
      transfers_(store, clock, config_, quotas_, work_, secrets_),
      friends_(store, clock, config_, quotas_, work_, secrets_, lists_),
      rankings_(store, clock, zone, config_, replies_, quotas_, work_, secrets_, lists_),
      news_(store, clock, config_, work_, std::move(renderNews)),
      housekeeper_(store, clock, config_) {}

// This body runs before any member is destroyed, so jobs still finishing find the handlers and
// caches alive.
Service::~Service() {
  stopWork();
}

void Service::stopWork() {
  housekeeper_.stop();
  // Writes hand derivations on, so they stop first.
  work_.stopPools();
  // Stopped after the pools, so that the last flush can also cover hits counted by their final
  // jobs.
  quotas_.stop();
  // What still waits on the timer answers now.
  work_.stopTimer();
}

}  // namespace maze::service
