#pragma once

#include <array>
#include <string>
#include <vector>

#include "storage/shared_id.h"

namespace app {

// Deployment settings: read from a small "key = value" file; anything missing or unreadable
// keeps its built-in default.
struct DeploymentSettings {
  std::string productionBaseURL = "http://127.0.0.1:8630/";
  std::string stagingBaseURL = "http://127.0.0.1:8631/";
  std::string webSite = "https://www.maze-games.example/";
  std::string appURL = "https://www.maze-games.example/apps/";
  std::string kiyakuURL = "https://www.maze-games.example/privacy/";
  // The share services, each ending in "/": the Twitter home page as the mobile and the desktop
  // site show it (a sign-in lands there), the host of the tweet intent, the host of the LINE link.
  std::string twitterHomeMobile = "https://mobile.twitter.com/";
  std::string twitterHome = "https://twitter.com/";
  std::string twitterIntent = "https://twitter.com/";
  std::string lineLink = "https://line.me/";
  std::array<std::string, 4> leaderboards = {"maze.leaderboard.easy", "maze.leaderboard.normal",
                                             "maze.leaderboard.hard", "maze.leaderboard.expert"};
  std::array<std::string, 8> achievements = {
      "maze.achievement.1", "maze.achievement.2", "maze.achievement.3", "maze.achievement.4",
      "maze.achievement.5", "maze.achievement.6", "maze.achievement.7", "maze.achievement.8"};
  // The letters of the shared ID file: every app of the maker that shares it must use the same.
  storage::IdTables idTables = storage::defaultIdTables();
};

// Parses `text` (the contents of `fileName`) over `settings`. Each malformed line is reported as
// "<fileName>:<line>: <reason>" in `errors`; the rest of the file still applies. The ID letter
// tables ("id_digit_0" ... "id_digit_9", "id_separators") are taken only as a whole that keeps
// their invariant; otherwise that is reported and the built-in tables serve.
void parseSettings(const std::string& fileName, const std::string& text,
                   DeploymentSettings& settings, std::vector<std::string>& errors);

// Reads the file if it exists; a missing file is not an error.
DeploymentSettings loadSettingsFile(const std::string& path, std::vector<std::string>& errors);

// The display name from the application descriptor: the plain text of <name>, or among its
// language-tagged texts the one whose code equals `lang`, else the first.
std::string descriptorName(const std::string& descriptorXml, const std::string& lang);

}  // namespace app

namespace app {

// Configuration fields, set once by the start-up sequence.
struct Configuration {
  int stageW = 480;
  int stageH = 800;
  double webX = 0, webY = 0, webWidth = 0, webHeight = 0;
  int serverTypeFlag = 0;
  int DemoEventFlag = 0;
  int debGPGFlag = 0;
  int SNSScoreType = 2;
  std::string sendScoreAppName;
  std::string dataLinkFileName;
  std::string pushNotifID;
  std::string webSite;
  std::string thisURL;
  std::string ftURL;
  std::string appURL;
  std::string kiyakuURL;
  std::string infoURL;
  std::vector<std::string> LeaderboardAndroid;
  std::vector<std::string> AchievementAndroid;
  std::vector<std::string> rankNameArray;
  std::vector<int> blockSizeArray;
  int blockStartX = 10;
  int blockStartY = 100;
  std::vector<std::string> wallMCArray, spaceMCArray, playerMCArray;
  double deceleration = 0.2;
  // `encKey` and `separeteKey`, the letter tables of the shared ID file.
  storage::IdTables idTables = storage::defaultIdTables();
  std::string sharedObjName;
  std::string dbFile;
  std::string SQL_createString;
  std::string SQL_addString;
  std::string appName;

  // The level's name in the language (the Japanese names are `rankNameArray`); "" outside 0..3.
  std::string levelName(int level, bool ja) const;
};

}  // namespace app
