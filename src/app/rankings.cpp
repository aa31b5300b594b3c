/*
 * Sends scores and loads ranking lists and news, keeping the loaded results in fields for the
 * screens. A list load takes a ticket and the current showing's token when it is sent; its reply
 * passes answered() before it is parsed, and the fields change only once parsing has succeeded.
 * The screen's display step runs last, so it sees the new values. List failures meet in
 * failList(), which does nothing once that showing has ended.
 */
#include "app/rankings.h"

#include <utility>

#include "app/config.h"
#include "app/saved_record.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/service_client.h"
#include "app/user_state.h"
#include "net/replies.h"
#include "net/requests.h"
#include "platform/platform.h"
#include "storage/day_string.h"

namespace app {

using net::Outcome;

// ---- Score submission ----

void Rankings::sendScore(const std::string& secretID, const ScoreSent& play, const std::string& os,
                         ScoreFailed failed) {
  // Both callbacks hold their own copy of `failed` because either one may be the ending; they also
  // hold `this`, so this object must still exist when they run.
  service.send(
      net::sendScore(ctx.config.sendScoreAppName, secretID, play.level, play.score, play.time, os),
      [this, failed](const net::Completion& c) { onCompleteSendScore(c, failed); },
      [this, failed] { onErrorSendScore(failed); });
}

void Rankings::onCompleteSendScore(const net::Completion& c, const ScoreFailed& failed) {
  if (c.outcome == Outcome::refusal && failed) failed(c.reply.error_msg);
}

void Rankings::onErrorSendScore(const ScoreFailed& failed) {
  if (failed) failed(service.getServerConnectErrorMsg());
}

// ---- Ranking lists ----

void Rankings::getWorldRankingList(const std::string& secretID, int level, int term, Next disp) {
  getPlacedList(net::getWorldRankingList(ctx.config.sendScoreAppName, secretID, level, term), level,
                term, std::move(disp));
}

void Rankings::getFriendRankingList(const std::string& secretID, int level, int term, Next disp) {
  getPlacedList(net::getFriendRankingList(ctx.config.sendScoreAppName, secretID, level, term),
                level, term, std::move(disp));
}

void Rankings::getPlacedList(const net::Request& request, int level, int term, Next disp) {
  // Starting the ticket before sending makes earlier loads outdated at once, even while their
  // replies are still on the way. Level and term travel in the callback rather than in the fields,
  // which still describe the rows on screen.
  const Ticket ticket = latest_.start();
  const Token token = ctx.flow.scope().token();
  service.send(
      request,
      [this, ticket, token, level, term, disp = std::move(disp)](const net::Completion& c) {
        onCompleteGetRankingList(ticket, token, level, term, disp, c);
      },
      [this, token] { onErrorGetRankingList(token); }, ServiceClient::kWaitedScreenRead);
}

// The token and ticket are tested before the outcome, so a reply that has been overtaken is
// dropped without a dialog. After two quick loads, for example, a refusal of the first shows
// nothing and the second still decides the screen.
bool Rankings::answered(Token token, Ticket ticket, const net::Completion& c) {
  // Only the latest load of the showing that is still on screen changes what it shows.
  if (!token.live() || !latest_.isLatest(ticket)) return false;
  if (c.outcome == Outcome::refusal) {
    failList(token, c.reply.error_msg);
    return false;
  }
  if (c.outcome != Outcome::success) {
    failList(token, service.getServerConnectErrorMsg());
    return false;
  }
  return true;
}

void Rankings::onCompleteGetRankingList(Ticket ticket, Token token, int level, int term,
                                        const Next& disp, const net::Completion& c) {
  if (!answered(token, ticket, c)) return;
  std::optional<net::RankingList> list = net::readRankingList(c.reply, ctx.user.userID);
  // An unreadable reply stops here, before a field is written, so the previous list stays whole.
  if (!list) return failList(token, service.getServerConnectErrorMsg());
  // The level, the period, the rows and the place change together: the tabs marked, the rows
  // shown and what a share names always belong to one load.
  rankLevel = level;
  rankTerm = term;
  // The place text is read from the list before the next line moves the rows out of it.
  rankMessage = net::rankingHeading(term) + net::placeText(*list, ctx.config.SNSScoreType);
  rankingList = std::move(list->rows);
  if (disp) disp();
}

void Rankings::getSelfRankingList(const std::string& secretID, int level, Next disp) {
  const Ticket ticket = latest_.start();
  const Token token = ctx.flow.scope().token();
  service.send(
      net::getSelfRankingList(ctx.config.sendScoreAppName, secretID, level),
      [this, ticket, token, level, disp = std::move(disp)](const net::Completion& c) {
        onCompleteGetSelfRankingList(ticket, token, level, disp, c);
      },
      [this, token] { onErrorGetRankingList(token); }, ServiceClient::kWaitedScreenRead);
}

// Own records are asked for without a period, so rankTerm and rankMessage keep their values; only
// the level and the rows are replaced.
void Rankings::onCompleteGetSelfRankingList(Ticket ticket, Token token, int level, const Next& disp,
                                            const net::Completion& c) {
  if (!answered(token, ticket, c)) return;
  std::optional<std::vector<net::RankingRow>> rows = net::readSelfRanking(c.reply);
  if (!rows) return failList(token, service.getServerConnectErrorMsg());
  rankLevel = level;
  rankingList = std::move(*rows);
  if (disp) disp();
}

void Rankings::onErrorGetRankingList(Token token) {
  failList(token, service.getServerConnectErrorMsg());
}

void Rankings::failList(Token token, const std::string& text) {
  // Tested here too, because onErrorGetRankingList() arrives without passing through answered().
  if (!token.live()) return;
  ctx.flow.deleteLoaderMC(1);
  ctx.flow.showSystemError(text);
}

void Rankings::clearLists() {
  // Swapped with empty ones rather than cleared, so their memory goes too.
  std::vector<net::RankingRow>().swap(rankingList);
  std::string().swap(rankMessage);
  std::vector<net::NewsItem>().swap(newsList);
}

// ---- News ----

void Rankings::getNewsList(Next disp) {
  const Token token = ctx.flow.scope().token();
  service.sendDocument(
      net::getNewsList(ctx.config.sendScoreAppName),
      [this, token, disp = std::move(disp)](const std::string& body) {
        onCompleteGetNewsList(token, disp, body);
      },
      [this, token] { onErrorGetNewsList(token); }, ServiceClient::kScreenRead);
}

void Rankings::onCompleteGetNewsList(Token token, const Next& disp, const std::string& body) {
  auto items = net::parseNewsDocument(body);
  if (!items) {
    // Not the news: told as a failed connection, and the news stay unread.
    return onErrorGetNewsList(token);
  }
  newsList = std::move(*items);
  // The day is set before saveData(), which copies UserState into the record it writes; in the
  // other order the old day would be saved.
  ctx.user.checkNewsDay = storage::newsDayText(ctx.pf.clock.localTime());
  record.saveData();
  // Only the display depends on the showing; the list and the day above are kept either way.
  if (token.live() && disp) disp();
}

void Rankings::onErrorGetNewsList(Token token) {
  if (!token.live()) return;
  ctx.flow.showCover(true);
  ctx.flow.showSystemError(service.getServerConnectErrorMsg());
}

}  // namespace app
