/*
 * Creates both folders at construction; an error goes into ec, neither thrown nor reported.
 */
#include "shell/web/web_paths.h"

#include <filesystem>
#include <system_error>

namespace web {

WebPaths::WebPaths() {
  std::error_code ec;
  std::filesystem::create_directories(kPrivate, ec);
  std::filesystem::create_directories(kShared, ec);
}

}  // namespace web
