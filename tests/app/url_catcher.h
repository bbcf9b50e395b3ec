#pragma once
// Catches the addresses the window asks the desktop to open, in place of
// starting a program: QDesktopServices::setUrlHandler(scheme, &catcher, "open").

#include <QObject>
#include <QUrl>
#include <mutex>
#include <string>
#include <vector>

namespace orvendel::testing {

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // The local paths opened, in order (UTF-8).
  std::vector<std::string> paths() const { return paths_; }

 public slots:
  void open(const QUrl& url) { paths_.push_back(url.toLocalFile().toStdString()); }

 private:
  std::vector<std::string> paths_;
};

}  // namespace orvendel::testing
