// Closing the window, or an ending signal, ends the program at once, whatever
// its workers do.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/qt_text.h"
#include "sample_platform/sample_platform.h"
#include "tests/app/window_test_support.h"

namespace orvendel {
namespace {

// A probe program on Qt's offscreen platform, in working_directory.
class Probe {
 public:
  Probe(const QString& program, const QStringList& arguments,
        const QString& working_directory = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());  // or Qt warns
    process_.setProcessEnvironment(environment);
    if (!working_directory.isEmpty()) process_.setWorkingDirectory(working_directory);
    process_.start(program, arguments);
  }
  ~Probe() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QProcess& process() { return process_; }
  // Waits for the end (a hang guard, not a speed goal); false when it never came.
  bool ended() { return process_.waitForFinished(30000); }

 private:
  QTemporaryDir runtime_;
  QProcess process_;
};

TEST(ClosingTest, ClosingWhileWorkersRunEndsWithExitCodeZeroAndNothingPrinted) {
  Probe probe(to_qstring(ORVENDEL_CLOSE_PROBE), {});
  ASSERT_TRUE(probe.process().waitForStarted());
  ASSERT_TRUE(probe.ended()) << "the program did not end after its window closed";
  EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.process().exitCode(), 0);
  EXPECT_EQ(probe.process().readAllStandardError().toStdString(), "");
}

// Every file under root whose name holds ".part".
std::set<std::string> temporary_files_under(const std::filesystem::path& root) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().filename().string().find(".part") != std::string::npos)
      found.insert(entry.path().string());
  return found;
}

TEST(ClosingTest, AnEndingSignalDuringADownloadEndsItAsClosingTheWindowDoes) {
  sample::SamplePlatform platform;
  platform.set_audio_rate(64 * 1024);  // the big track would take a minute
  const sample::Track* big = sample::catalogue().find_track("7003001");
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(big->big);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::filesystem::path root = work.path().toStdString();
    Probe probe(to_qstring(ORVENDEL_DOWNLOAD_PROBE),
                {QString::fromStdString(platform.base()), QString::fromStdString(big->id)},
                work.path());
    ASSERT_TRUE(probe.process().waitForStarted());
    // The download is under way once its temporary file exists.
    ASSERT_TRUE(testing::wait_until([&] { return !temporary_files_under(root).empty(); }, 30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(probe.process().processId()), signal), 0);
    ASSERT_TRUE(probe.ended()) << "the program did not end after the signal";
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_EQ(probe.process().readAllStandardError().toStdString(), "");
    EXPECT_EQ(temporary_files_under(root), std::set<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(root / (big->title + ".mp3")));  // cut short, not saved
  }
}

}  // namespace
}  // namespace orvendel
