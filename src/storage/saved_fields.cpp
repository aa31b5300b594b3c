/*
 * Builds the default value for a table row and checks whether a value fits that row's type and
 * range.
 */
#include "storage/saved_fields.h"

namespace storage {

SavedValue savedDefault(const SavedField& field) {
  switch (field.type) {
    case SavedType::text:
      return SavedValue(std::string(field.text));
    case SavedType::integer:
      return SavedValue(field.number);
    case SavedType::boolean:
      return SavedValue(field.number != 0);
  }
  return SavedValue(std::string());
}

bool isValidSaved(const SavedField& field, const SavedValue& value) {
  // SavedType's numbers equal the variant's indexes, so this compares the types.
  if (value.index() != static_cast<std::size_t>(field.type)) return false;
  if (const int* n = std::get_if<int>(&value)) return *n >= field.min && *n <= field.max;
  return true;
}

}  // namespace storage
