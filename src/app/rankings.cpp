#include "app/rankings.h"

#include <utility>

#include "app/app_controller.h"
#include "net/replies.h"
#include "net/requests.h"
#include "storage/day_string.h"

namespace app {

using net::Outcome;

// ---- Score submission ----

void Rankings::sendScore(const std::string& secretID, const ScoreSent& play, const std::string& os,
                         ScoreFailed failed) {
  app.service.send(
      net::sendScore(app.config.sendScoreAppName, secretID, play.level, play.score, play.time, os),
      [this, failed](const net::Completion& c) { onCompleteSendScore(c, failed); },
      [this, failed] { onErrorSendScore(failed); });
}

void Rankings::onCompleteSendScore(const net::Completion& c, const ScoreFailed& failed) {
  if (c.outcome == Outcome::refusal && failed) failed(c.reply.error_msg);
}

void Rankings::onErrorSendScore(const ScoreFailed& failed) {
  if (failed) failed(app.service.getServerConnectErrorMsg());
}

// ---- Ranking lists ----

void Rankings::getWorldRankingList(const std::string& secretID, int level, int term, Next disp) {
  getPlacedList(net::getWorldRankingList(app.config.sendScoreAppName, secretID, level, term), term,
                std::move(disp));
}

void Rankings::getFriendRankingList(const std::string& secretID, int level, int term, Next disp) {
  getPlacedList(net::getFriendRankingList(app.config.sendScoreAppName, secretID, level, term), term,
                std::move(disp));
}

void Rankings::getPlacedList(const net::Request& request, int term, Next disp) {
  rankingList.clear();
  rankMessage = net::rankingHeading(term);
  const Ticket ticket = latest_.start();
  const Token token = app.flow.scope().token();
  app.service.send(
      request,
      [this, ticket, token, disp = std::move(disp)](const net::Completion& c) {
        onCompleteGetRankingList(ticket, token, disp, c);
      },
      [this, token] { onErrorGetRankingList(token); });
}

void Rankings::onCompleteGetRankingList(Ticket ticket, Token token, const Next& disp,
                                        const net::Completion& c) {
  if (c.outcome == Outcome::refusal) return failList(token, c.reply.error_msg);
  if (c.outcome != Outcome::success || !latest_.isLatest(ticket)) return;
  const net::RankingList list = net::readRankingList(c.reply, app.user.userID);
  rankingList.insert(rankingList.end(), list.rows.begin(), list.rows.end());
  rankMessage += net::placeText(list, app.config.SNSScoreType);
  if (token.live() && disp) disp();
}

void Rankings::getSelfRankingList(const std::string& secretID, int level, Next disp) {
  rankingList.clear();
  const Ticket ticket = latest_.start();
  const Token token = app.flow.scope().token();
  app.service.send(
      net::getSelfRankingList(app.config.sendScoreAppName, secretID, level),
      [this, ticket, token, disp = std::move(disp)](const net::Completion& c) {
        onCompleteGetSelfRankingList(ticket, token, disp, c);
      },
      [this, token] { onErrorGetRankingList(token); });
}

void Rankings::onCompleteGetSelfRankingList(Ticket ticket, Token token, const Next& disp,
                                            const net::Completion& c) {
  if (c.outcome == Outcome::refusal) return failList(token, c.reply.error_msg);
  if (c.outcome != Outcome::success || !latest_.isLatest(ticket)) return;
  const std::vector<net::RankingRow> rows = net::readSelfRanking(c.reply);
  rankingList.insert(rankingList.end(), rows.begin(), rows.end());
  if (token.live() && disp) disp();
}

void Rankings::onErrorGetRankingList(Token token) {
  failList(token, app.service.getServerConnectErrorMsg());
}

void Rankings::failList(Token token, const std::string& text) {
  if (!token.live()) return;
  app.flow.deleteLoaderMC(1);
  app.flow.showSystemError(text);
}

// ---- News ----

void Rankings::getNewsList(Next disp) {
  newsList.clear();
  const Token token = app.flow.scope().token();
  app.service.sendDocument(
      net::getNewsList(app.config.sendScoreAppName),
      [this, token, disp = std::move(disp)](const std::string& body) {
        onCompleteGetNewsList(token, disp, body);
      },
      [this, token] { onErrorGetNewsList(token); });
}

void Rankings::onCompleteGetNewsList(Token token, const Next& disp, const std::string& body) {
  auto items = net::parseNewsDocument(body);
  if (!items) return;
  newsList = std::move(*items);
  app.user.checkNewsDay = storage::newsDayText(app.pf.clock.localTime());
  app.saveData();
  if (token.live() && disp) disp();
}

void Rankings::onErrorGetNewsList(Token token) {
  if (!token.live()) return;
  app.flow.showCover(true);
  app.flow.showSystemError(app.service.getServerConnectErrorMsg());
}

}  // namespace app
