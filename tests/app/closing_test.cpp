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
  const std::filesystem::path saved =
      *sample::catalogue().album_of(*big)->title + "/" + big->title + ".mp3";
  struct Row {
    int signal;
    bool ignored_at_start;  // as under nohup: the signal changes nothing, SIGTERM ends it
  } rows[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(strsignal(r.signal)) + (r.ignored_at_start ? ", ignored" : ""));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::filesystem::path root = work.path().toStdString();
    QStringList arguments = {QString::fromStdString(platform.base()),
                             QString::fromStdString(big->id)};
    if (r.ignored_at_start) arguments << QString::number(r.signal);
    Probe probe(to_qstring(ORVENDEL_DOWNLOAD_PROBE), arguments, work.path());
    ASSERT_TRUE(probe.process().waitForStarted());
    const auto pid = static_cast<pid_t>(probe.process().processId());
    // The download is under way once its temporary file exists.
    ASSERT_TRUE(testing::wait_until([&] { return !temporary_files_under(root).empty(); }, 30000));
    ASSERT_EQ(::kill(pid, r.signal), 0);
    if (r.ignored_at_start) {
      EXPECT_FALSE(probe.process().waitForFinished(1000)) << "ended by an ignored signal";
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    ASSERT_TRUE(probe.ended()) << "the program did not end after the signal";
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_EQ(probe.process().readAllStandardError().toStdString(), "");
    EXPECT_EQ(temporary_files_under(root), std::set<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory((root / saved).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(root / saved));  // cut short, not saved
  }
}

TEST(ClosingTest, EndingDuringFourTransfersAtOnceRemovesEveryTemporaryFile) {
  sample::SamplePlatform platform;
  platform.hold(sample::Route::kAudio);  // every transfer waits for its answer
  std::string ids;
  for (int i = 1; i <= 6; ++i) ids += (i > 1 ? "," : "") + std::to_string(1001000 + i);
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const std::filesystem::path root = work.path().toStdString();
  Probe probe(to_qstring(ORVENDEL_DOWNLOAD_PROBE),
              {QString::fromStdString(platform.base()), QString::fromStdString(ids)}, work.path());
  ASSERT_TRUE(probe.process().waitForStarted());
  // Four transfers under way, each into its temporary file.
  ASSERT_TRUE(testing::wait_until([&] { return temporary_files_under(root).size() == 4; }, 30000));
  ASSERT_EQ(::kill(static_cast<pid_t>(probe.process().processId()), SIGTERM), 0);
  ASSERT_TRUE(probe.ended()) << "the program did not end after the signal";
  EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.process().exitCode(), 0);
  EXPECT_EQ(probe.process().readAllStandardError().toStdString(), "");
  EXPECT_EQ(temporary_files_under(root), std::set<std::string>{});
}

}  // namespace
}  // namespace orvendel
