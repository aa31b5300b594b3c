#pragma once

#include "platform/app_info.h"
#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/game_service.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/scheduler.h"
#include "platform/sound.h"
#include "platform/text_input.h"
#include "platform/text_measure.h"

namespace platform {

// Everything the core needs from a device, supplied by the shell or by the test fakes.
struct Platform {
  Clock& clock;
  Scheduler& scheduler;
  Random& random;
  Sound& sound;
  Http& http;
  Browser& browser;
  WebView& webView;
  AppInfo& appInfo;
  Paths& paths;
  TextMeasure& textMeasure;
  TextInput& textInput;
  GameService& gameService;
};

}  // namespace platform
