#pragma once

#include <string>

namespace platform {

class AppInfo {
 public:
  virtual ~AppInfo() = default;
  // The platform's language code, read each time a text is chosen ("ja", "en", ...).
  virtual std::string languageCode() const = 0;
  // Operating system name and version as one text.
  virtual std::string osName() const = 0;
  // The application descriptor (XML) holding the display name element.
  virtual std::string descriptor() const = 0;
};

}  // namespace platform
