// The admin listener's requests: GET /healthz (the process answers), GET /readyz (the
// database answers too) and GET /metrics (the registry in the Prometheus text format).
#pragma once

#include "http/router.h"
#include "ops/metrics.h"
#include "store/store.h"

namespace maze::http {

class AdminHandler final : public Handler {
 public:
  AdminHandler(store::Store& store, const ops::Registry& registry)
      : store_(store), registry_(registry) {}

  void handle(std::string_view method, std::string_view target, std::string_view body,
              const std::string& clientAddress, AnswerDone done) const override;

 private:
  store::Store& store_;
  const ops::Registry& registry_;
};

}  // namespace maze::http
