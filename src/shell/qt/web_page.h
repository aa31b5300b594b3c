#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>
#include <memory>

class QWidget;

namespace shell {

// One page of the web engine as a child widget of the game window. Destroying it hides the
// widget at once and lets it go at the next turn of the event loop, so that it may be destroyed
// from inside one of its own events; nothing is reported after that.
class WebPage {
 public:
  struct Events {
    std::function<void(const QUrl& location)> locationChanged;
    std::function<void(const QString& error)> loadError;
  };
  virtual ~WebPage() = default;
  virtual QWidget* widget() = 0;
  virtual void load(const QUrl& url) = 0;
  virtual void stop() = 0;
};

// The web engine, in a module of its own that the shell loads when a share first needs it: the
// engine's libraries cost start-up time and memory that a game never sharing should not pay.
class WebPageFactory {
 public:
  virtual ~WebPageFactory() = default;
  // `storageDir`: where the pages keep their cookies (a sign-in lasts from one share to the next).
  virtual std::unique_ptr<WebPage> create(QWidget* parent, const QString& storageDir,
                                          WebPage::Events events) = 0;
  // Lets the engine's shared state go; every page must be gone by then.
  virtual void release() = 0;
};

}  // namespace shell

#define MAZE_WEB_PAGE_FACTORY_IID "maze.shell.WebPageFactory/1"
Q_DECLARE_INTERFACE(shell::WebPageFactory, MAZE_WEB_PAGE_FACTORY_IID)
