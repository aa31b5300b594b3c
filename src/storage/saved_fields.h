#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/day_string.h"

// The fifteen saved positions of the record "UserInfo": the one table that loading, saving, the
// start-up defaults and their tests read.
namespace storage {

// One saved value; text, int and boolean stay distinct through a save and a load.
using SavedValue = std::variant<std::string, int, bool>;
using SaveArray = std::vector<SavedValue>;

// Positions of the saved fields in the list.
namespace save_pos {
enum : std::size_t {
  userName,
  userID,
  secretID,
  userPass,
  playCount,
  lockLevel,
  monBaseType,
  soundFlag,
  nextMsgDate,
  maxPlayCount,
  lastStartedDate,
  PushNotifToken,
  dispHelpFlag,
  PushNotifFlag,
  checkNewsDay,
  count
};
}  // namespace save_pos

// The alternative of SavedValue that a position holds.
enum class SavedType : std::size_t { text = 0, integer = 1, boolean = 2 };

struct SavedField {
  std::size_t position;
  std::string_view name;
  SavedType type;
  std::string_view text = {};  // default of a text
  int number = 0;              // default of an int; of a boolean as 0 or 1
  int min = 0;                 // valid range of an int (a boolean is either value)
  int max = 0;
};

// clang-format off
inline constexpr std::array<SavedField, save_pos::count> kSavedFields = {{
    // position                 name               type                 text default       int default      min, max
    {save_pos::userName,        "userName",        SavedType::text},
    {save_pos::userID,          "userID",          SavedType::text},
    {save_pos::secretID,        "secretID",        SavedType::text},
    {save_pos::userPass,        "userPass",        SavedType::text},
    {save_pos::playCount,       "playCount",       SavedType::integer,  {},                kPlayCountFloor, kPlayCountFloor, kPlayCountMax},
    {save_pos::lockLevel,       "lockLevel",       SavedType::integer,  {},                0,      0, 1},
    {save_pos::monBaseType,     "monBaseType",     SavedType::integer,  {},                0,      0, 4},
    {save_pos::soundFlag,       "soundFlag",       SavedType::boolean,  {},                1,      0, 1},
    {save_pos::nextMsgDate,     "nextMsgDate",     SavedType::text},
    {save_pos::maxPlayCount,    "maxPlayCount",    SavedType::integer,  {},                kPlayCountFloor, kPlayCountFloor, kPlayCountMax},
    {save_pos::lastStartedDate, "lastStartedDate", SavedType::text},
    {save_pos::PushNotifToken,  "PushNotifToken",  SavedType::text},
    {save_pos::dispHelpFlag,    "dispHelpFlag",    SavedType::integer,  {},                0,      0, 1},
    {save_pos::PushNotifFlag,   "PushNotifFlag",   SavedType::integer,  {},                0,      0, 1},
    {save_pos::checkNewsDay,    "checkNewsDay",    SavedType::text,     kDefaultCheckNewsDay},
}};
// clang-format on

constexpr bool savedFieldsInOrder() {
  for (std::size_t i = 0; i < kSavedFields.size(); ++i) {
    const SavedField& f = kSavedFields[i];
    if (f.position != i || f.min > f.max) return false;
    if (f.type != SavedType::text && (f.number < f.min || f.number > f.max)) return false;
  }
  return true;
}
static_assert(savedFieldsInOrder(), "each row at its position, its default in its range");

// Start-up defaults of one position, for the fields' initialisers.
constexpr int savedIntDefault(std::size_t position) {
  return kSavedFields[position].number;
}
constexpr bool savedBoolDefault(std::size_t position) {
  return kSavedFields[position].number != 0;
}
constexpr std::string_view savedTextDefault(std::size_t position) {
  return kSavedFields[position].text;
}

// The default of a position as a value of its type.
SavedValue savedDefault(const SavedField& field);

// Whether `value` can stand at the field's position: its type, and for an int its range.
bool isValidSaved(const SavedField& field, const SavedValue& value);

}  // namespace storage
