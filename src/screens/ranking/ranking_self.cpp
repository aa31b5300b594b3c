#include "screens/ranking/ranking_self.h"

namespace screens {

void RankingSelf::setRankingSelf() {
  Handlers h;
  h.goBack = [this] { rs_goBack(); };
  h.dispLevel = [this](const std::string& tab) { rs_dispLevel(tab); };
  h.removeAll = [this](ui::Control& c) { removeAllRankingSelfEvent(c); };
  h.dispList = [this] { dispSelfRankingList(); };
  setScreen(std::move(h));
}

}  // namespace screens
