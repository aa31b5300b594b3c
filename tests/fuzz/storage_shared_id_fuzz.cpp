// ID decoding and the shared ID file's reading over arbitrary file contents, and the encoding's
// round trip over arbitrary IDs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/random.h"
#include "storage/shared_id.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool decodedShape(std::string_view id) {
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Random values taken from the input itself, so that every letter choice is reachable.
class InputRandom : public platform::Random {
 public:
  explicit InputRandom(std::string_view bytes) : bytes_(bytes) {}
  double next() override {
    if (bytes_.empty()) return 0.0;
    const auto b = static_cast<unsigned char>(bytes_[i_++ % bytes_.size()]);
    return b / 256.0;
  }

 private:
  std::string_view bytes_;
  std::size_t i_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const storage::IdTables& tables = storage::defaultIdTables();
  InputRandom random(text);

  const std::string id = storage::decodeID(text, tables);
  require(id.size() < size || size == 0);
  require(decodedShape(id));
  // What was decoded encodes and decodes to itself.
  require(storage::decodeID(storage::encodeID(id, tables, random), tables) == id);

  if (const auto ids = storage::readSharedIds(text, tables)) {
    require(decodedShape(ids->userID) && decodedShape(ids->secretID));
    const std::string again = storage::composeSharedIds(ids->userID, ids->secretID, tables, random);
    require(storage::readSharedIds(again, tables) == ids);
  }

  // Any text as an ID: its other characters become 0 and the rest survives.
  std::string expected(text);
  for (char& c : expected) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '0';
  }
  require(storage::decodeID(storage::encodeID(text, tables, random), tables) == expected);
  return 0;
}
