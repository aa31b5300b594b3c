/*
 * Builds the control tree, searches it by name or id, and works out where its nodes stand on the
 * stage. Parents own their children, and the position and visibility walks climb the child's back
 * pointer. add sets that pointer; remove and removeAllChildren clear it before any handler runs,
 * so handlers see a subtree already cut loose. Failed lookups in get go to one handler shared by
 * all trees.
 */
#include "ui/control.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {
// Counts from 1, so 0 is never a control's id.
std::uint64_t nextUid() {
  static std::uint64_t n = 0;
  return ++n;
}

void logLookupFailure(const std::string& message) {
  std::fprintf(stderr, "maze: %s\n", message.c_str());
}
LookupFailureHandler lookupFailure = logLookupFailure;

#ifndef NDEBUG
int countNamed(const Control& c, const std::string& n) {
  int k = c.name == n;
  for (const auto& ch : c.children()) k += countNamed(*ch, n);
  return k;
}
#endif
}  // namespace

LookupFailureHandler setLookupFailureHandler(LookupFailureHandler handler) {
  LookupFailureHandler old = lookupFailure;
  // Null brings back the stderr default, so get can call the handler without a check.
  lookupFailure = handler ? handler : logLookupFailure;
  return old;
}

Control::Control(std::string n, Kind k, Rect r)
    : name(std::move(n)), kind(k), rect(r), uid_(nextUid()) {}

Control::~Control() = default;

Control& Control::add(std::unique_ptr<Control> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Control& Control::add(std::string childName, Kind childKind, Rect childRect) {
  return add(std::make_unique<Control>(std::move(childName), childKind, childRect));
}

// Children go before their parent, and none is destroyed here, so a handler still finds its own
// children in place.
void Control::runRemoved() {
  for (auto& c : children_) c->runRemoved();
  if (onRemoved) {
    auto h = onRemoved;  // the handler may clear itself
    h(*this);
  }
}

void Control::remove(Control& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const std::unique_ptr<Control>& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  // Ownership moves to this local, so the control outlives its erased slot and is destroyed only
  // after its handlers have run.
  std::unique_ptr<Control> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  owned->runRemoved();
}

void Control::removeAllChildren() {
  // Detach first so removal handlers see a consistent tree.
  std::vector<std::unique_ptr<Control>> owned;
  owned.swap(children_);
  for (auto& c : owned) {
    c->parent_ = nullptr;
    c->runRemoved();
  }
}

Control* Control::find(const std::string& n) {
  if (name == n) return this;
  for (auto& c : children_) {
    if (Control* f = c->find(n)) return f;
  }
  return nullptr;
}

const Control* Control::find(const std::string& n) const {
  return const_cast<Control*>(this)->find(n);
}

Control* Control::findUid(std::uint64_t id) {
  if (uid_ == id) return this;
  for (auto& c : children_) {
    if (Control* f = c->findUid(id)) return f;
  }
  return nullptr;
}

Control* Control::get(const std::string& n) {
  Control* c = find(n);
  if (!c) {
    lookupFailure("no control named \"" + n + "\" under \"" + name + "\"");
    return nullptr;
  }
#ifndef NDEBUG
  if (countNamed(*this, n) > 1)
    lookupFailure("control name \"" + n + "\" repeats under \"" + name + "\"");
#endif
  // A repeated name still gives the first match in depth-first order.
  return c;
}

const Control* Control::get(const std::string& n) const {
  return const_cast<Control*>(this)->get(n);
}

Point Control::stagePos() const {
  Point p{rect.x, rect.y};
  // Adds each ancestor's offset: a control at (5, 5) inside a root at (10, 20) gives (15, 25).
  for (const Control* a = parent_; a; a = a->parent_) {
    p.x += a->rect.x;
    p.y += a->rect.y;
  }
  return p;
}

Rect Control::stageRect() const {
  Point p = stagePos();
  return {p.x, p.y, rect.w, rect.h};
}

bool Control::shown() const {
  for (const Control* a = this; a; a = a->parent_) {
    if (!a->visible) return false;
  }
  return true;
}

}  // namespace ui
