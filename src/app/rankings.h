#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/scene_context.h"
#include "net/client.h"
#include "net/types.h"

namespace app {

class ServiceClient;
class SavedRecord;

// A finished play as the ranking service receives it.
struct ScoreSent {
  int level = 0;
  std::int64_t score = 0;
  std::int64_t time = 0;  // milliseconds; sent as at most net::kMaxScoreTime
};

// The ranking and news endpoints: score submission, the world, friend and own-record lists into
// `rankingList` (with the player's place in `rankMessage`), and the news document into
// `newsList`. Each completion acts only on what its own request kept; the screen's step (its
// display operation, its error dialog) runs only while the showing that sent the request lasts.
class Rankings {
 public:
  using Next = std::function<void()>;
  using Token = SceneScope::Token;
  using Ticket = net::LatestRequest::Ticket;
  // Shows the score-submission error with its text; the caller guards it by its scene's scope.
  using ScoreFailed = std::function<void(const std::string& text)>;

  Rankings(const SceneContext& c, ServiceClient& s, SavedRecord& r)
      : ctx(c), service(s), record(r) {}
  Rankings(const Rankings&) = delete;
  Rankings& operator=(const Rankings&) = delete;

  // The level and period the ranking screens show: those of the last list that loaded (the
  // level is -1 on a list screen before its first load has answered).
  int rankLevel = 0;
  int rankTerm = 3;
  // The level a ranking list opens at: that of the last play started.
  int openLevel = 0;
  std::vector<net::RankingRow> rankingList;
  std::string rankMessage;
  std::vector<net::NewsItem> newsList;

  // No loading indicator; a refusal or no connection runs `failed`, any other reply nothing.
  void sendScore(const std::string& secretID, const ScoreSent& play, const std::string& os,
                 ScoreFailed failed);
  void onCompleteSendScore(const net::Completion& c, const ScoreFailed& failed);
  void onErrorSendScore(const ScoreFailed& failed);

  // List fetches, with the cover and the loading indicator until they end; leaving the screen
  // cancels them. Only the latest load of the showing still on screen changes what it shows:
  // on a readable "true" it sets rankLevel, rankTerm, rankingList and rankMessage together and
  // runs `disp`, the screen's display operation. Any other ending (a refusal, no connection, a
  // malformed reply, one neither "true" nor "false", more rows or longer names than the service
  // sends) keeps all of them as the last good load left them and opens the system error dialog
  // with error_msg or the connection text.
  void getWorldRankingList(const std::string& secretID, int level, int term, Next disp);
  void getFriendRankingList(const std::string& secretID, int level, int term, Next disp);
  void getSelfRankingList(const std::string& secretID, int level, Next disp);
  void onCompleteGetRankingList(Ticket ticket, Token token, int level, int term, const Next& disp,
                                const net::Completion& c);
  void onCompleteGetSelfRankingList(Ticket ticket, Token token, int level, const Next& disp,
                                    const net::Completion& c);
  void onErrorGetRankingList(Token token);
  // Drops the rows, the place text and the news with their memory (a list screen left).
  void clearLists();

  // The news document. Every reply that parses fills newsList, stamps checkNewsDay with this
  // moment and saves the record; no connection, or a reply that is not the news document, shows
  // the system error with the connection text over the cover. Leaving the screen cancels it.
  void getNewsList(Next disp);
  void onCompleteGetNewsList(Token token, const Next& disp, const std::string& body);
  void onErrorGetNewsList(Token token);

 private:
  SceneContext ctx;
  ServiceClient& service;
  SavedRecord& record;
  void getPlacedList(const net::Request& request, int level, int term, Next disp);
  // Whether a list reply is one to read; otherwise its error is shown.
  bool answered(Token token, Ticket ticket, const net::Completion& c);
  void failList(Token token, const std::string& text);
  net::LatestRequest latest_;
};

}  // namespace app
