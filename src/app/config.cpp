/*
 * Turns text into settings and names. loadSettingsFile starts from the built-in defaults and lets
 * parseSettings lay the file's lines over them, gathering complaints in a list instead of
 * stopping. The ID letter tables take a separate path: they are collected in a copy and committed
 * only after the whole file is read and checked. descriptorName and Configuration::levelName stand
 * apart from that and pick a text by language, with a fallback when the wanted one is absent.
 */
#include "app/config.h"

#include "rules/levels.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace app {

namespace {

// Dropping "\r" lets files with Windows line ends parse alike; a string of blanks only gives "".
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool isBaseURL(const std::string& v) {
  return (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0) && !v.empty() &&
         v.back() == '/';
}

bool isPage(const std::string& v) {
  return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
}

}  // namespace

void parseSettings(const std::string& fileName, const std::string& text, DeploymentSettings& s,
                   std::vector<std::string>& errors) {
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines count too, so a reported number matches the line in the file.
  int lineNo = 0;
  // Work on a copy: digits the file leaves out keep their present letters, and `s` stays untouched
  // until the check at the end passes.
  storage::IdTables tables = s.idTables;
  bool tablesSet = false;
  auto fail = [&](const std::string& why) {
    errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
      fail("expected \"key = value\"");
      continue;
    }
    const std::string key = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    auto setBase = [&](std::string& field) {
      if (isBaseURL(value))
        field = value;
      else
        fail("\"" + key + "\" must be an http(s) address ending in \"/\"");
    };
    auto setPage = [&](std::string& field) {
      if (isPage(value))
        field = value;
      else
        fail("\"" + key + "\" must be an http(s) address");
    };
    // The index is exactly one digit below the array's size. With four leaderboards
    // "leaderboard_3" is stored, while "leaderboard_4", "leaderboard_03" and an empty value return
    // false and change nothing.
    auto setIndexed = [&](auto& arr, const std::string& prefix) {
      const std::string idx = key.substr(prefix.size());
      if (idx.size() == 1 && idx[0] >= '0' && static_cast<std::size_t>(idx[0] - '0') < arr.size() &&
          !value.empty()) {
        arr[static_cast<std::size_t>(idx[0] - '0')] = value;
        return true;
      }
      return false;
    };
    if (key == "production_base_url")
      setBase(s.productionBaseURL);
    else if (key == "staging_base_url")
      setBase(s.stagingBaseURL);
    else if (key == "home_page")
      setPage(s.webSite);
    else if (key == "other_apps_page")
      setPage(s.appURL);
    else if (key == "privacy_page")
      setPage(s.kiyakuURL);
    else if (key == "twitter_home_mobile")
      setBase(s.twitterHomeMobile);
    else if (key == "twitter_home")
      setBase(s.twitterHome);
    else if (key == "twitter_intent")
      setBase(s.twitterIntent);
    else if (key == "line_link")
      setBase(s.lineLink);
    else if (key.rfind("leaderboard_", 0) == 0) {
      if (!setIndexed(s.leaderboards, "leaderboard_"))
        fail("bad leaderboard entry \"" + key + "\"");
    } else if (key.rfind("achievement_", 0) == 0) {
      if (!setIndexed(s.achievements, "achievement_"))
        fail("bad achievement entry \"" + key + "\"");
    } else if (key.rfind("id_digit_", 0) == 0) {
      if (setIndexed(tables.encKey, "id_digit_"))
        tablesSet = true;
      else
        fail("bad ID table entry \"" + key + "\"");
    } else if (key == "id_separators") {
      tables.separeteKey = value;
      tablesSet = true;
    } else {
      fail("unknown key \"" + key + "\"");
    }
  }
  if (!tablesSet) return;
  // A half-changed table would make this app's file unreadable to the others: all or nothing.
  const storage::Status st = storage::checkIdTables(tables);
  if (st.ok) {
    s.idTables = tables;
  } else {
    errors.push_back(fileName + ": the ID letter tables are not used (" + st.error +
                     "); the built-in ones serve");
  }
}

// An empty path or a file that cannot be opened gives the defaults and adds no error. Binary mode
// passes line ends through unchanged, for trim to deal with.
DeploymentSettings loadSettingsFile(const std::string& path, std::vector<std::string>& errors) {
  DeploymentSettings s;
  if (path.empty()) return s;
  std::ifstream f(path, std::ios::binary);
  if (!f) return s;
  std::ostringstream buf;
  buf << f.rdbuf();
  parseSettings(path, buf.str(), s, errors);
  return s;
}

// Uses the first <name> in document order, at any depth. The language code must match exactly, so
// "en" does not find a text tagged "en-US" and the first text serves instead. XML that does not
// parse, or has no <name>, gives "".
std::string descriptorName(const std::string& xml, const std::string& lang) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return "";
  pugi::xml_node name = doc.select_node("//name").node();
  if (!name) return "";
  pugi::xml_node first;
  for (pugi::xml_node t : name.children("text")) {
    if (!first) first = t;
    if (lang == t.attribute("xml:lang").value()) return t.text().get();
  }
  if (first) return first.text().get();
  return trim(name.text().get());
}

std::string Configuration::levelName(int level, bool ja) const {
  if (level < 0 || level > 3) return "";
  // Until the list holds exactly four names, as before start-up fills it, Japanese falls back to
  // the English name.
  if (ja && rankNameArray.size() == 4) return rankNameArray[static_cast<std::size_t>(level)];
  return rules::kLevels[static_cast<std::size_t>(level)].en;
}

}  // namespace app
