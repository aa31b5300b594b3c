#pragma once

#include <vector>

#include "app/scene.h"
#include "app/scene_flow.h"

namespace app {

// The page of a scene whose screen is not built yet: a heading, the links the scene graph gives
// it, a note that it is coming and a back button, so that every scene can be reached and left.
class ComingSoon : public Scene {
 public:
  struct Link {
    const char* name;
    const char* ja;
    const char* en;
    SceneId to;
  };
  struct Page {
    const char* ja;  // heading
    const char* en;
    SceneId back;
    std::vector<Link> links;
  };

  ComingSoon(AppController& a, Page page) : Scene(a), page_(std::move(page)) {}

  void build(ui::Control& root) override;

 protected:
  // The page's entry: hides the overlays and arms the back button and the links.
  void setPage();
  // Dialogs of the scene, between the cover and the system error dialog.
  virtual void addDialogs(ui::Control&) {}

 private:
  void removeAllPageEvent(ui::Control& c);
  Page page_;
};

}  // namespace app
