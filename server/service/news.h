// The news document, its unread badge and the notification permission.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/reply.h"
#include "store/store.h"

namespace maze::service {

class NewsHandlers {
 public:
  NewsHandlers(store::Store& store, const Clock& clock, const Config& config, Dispatcher& work,
               NewsRenderer renderNews)
      : store_(store),
        clock_(clock),
        config_(config),
        work_(work),
        renderNews_(std::move(renderNews)) {}

  // The news and the badge answer from memory while the news held is young, or while the
  // reads fail; else after a read of at most Dispatcher::kHoldMs when news is held.
  void news(NewsDone done);
  void badge(const Form& f, ReplyDone done);
  void notificationRegister(const Form& f, ReplyDone done);
  void notificationChange(const Form& f, ReplyDone done);

  // On the calling thread, store calls included. News is null only when the store fails and
  // nothing was read before.
  std::shared_ptr<const NewsSnapshot> news();
  Reply badge(const Form& f);
  Reply notificationRegister(const Form& f);
  Reply notificationChange(const Form& f);

 private:
  std::shared_ptr<const NewsSnapshot> loadNews(std::int64_t now);
  static Reply badgeOf(const std::shared_ptr<const NewsSnapshot>& snap, std::string_view date);

  store::Store& store_;
  const Clock& clock_;
  const Config& config_;
  Dispatcher& work_;
  NewsRenderer renderNews_;

  // Held only to swap the snapshot, never across a read of the store.
  std::mutex newsMu_;
  std::shared_ptr<const NewsSnapshot> news_;
  std::int64_t newsLoadedMs_ = 0;
  bool newsLoading_ = false;
  bool newsTrouble_ = false;  // the last read failed: the news held is sent meanwhile
};

// The news date shape "YYYY-MM-DD hh:mm:ss".
bool isNewsDate(std::string_view s);

}  // namespace maze::service
