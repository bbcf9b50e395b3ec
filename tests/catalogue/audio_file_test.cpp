// Saving one audio file: what each way of failing says, and what it leaves
// on disk, against the sample platform's deliveries.
#include "catalogue/audio_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/scoped_settings.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "web/transfer_timeouts.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;
using sample::Delivery;
using sample::Quality;
using testing::FileSizeLimit;
using testing::read_file;
using testing::sample_tag;
using testing::saved_as_served;
using testing::TemporaryFolder;
using testing::TransferTimeoutsSet;

// The first track of the sample catalogue delivered that way.
const sample::Track& track_delivered(Delivery delivery) {
  // Only free tracks count, and of those the first in album order whose delivery matches; if no
  // album holds one, the test fails here with a logic_error rather than running against the wrong
  // track.
  for (const sample::Album& album : sample::catalogue().albums) {
    for (const sample::Track& track : album.tracks) {
      if (!track.paid() && track.delivery == delivery) return track;
    }
  }
  throw std::logic_error("no such track");
}

// A fresh folder that holds "track.mp3" from an earlier run.
class SaveTest : public ::testing::Test {
 protected:
  // Every test starts with "track.mp3" holding "earlier run", so a failed save can be checked to
  // have left the earlier file exactly as it was.
  void SetUp() override { std::ofstream(folder_ / "track.mp3") << "earlier run"; }

  // The names in the folder: no temporary file is ever left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_))
      out.push_back(entry.path().filename());
    return out;
  }
  std::string base() const { return platform_.base(); }
  std::string url(const sample::Track& track) const {
    return platform_.audio_url(track, Quality::kHigh);
  }

  // Each test gets its own platform, so the requests a test checks are its own.
  sample::SamplePlatform platform_;
  const TemporaryFolder temporary_{"orvendel-save"};
  // A reference into temporary_, which is valid because members are built in declaration order and
  // temporary_ comes first; reordering these two lines would bind folder_ to a path not yet made.
  const fs::path& folder_ = temporary_.path();
};

TEST_F(SaveTest, EachDeliveryEndsWithItsOutcome) {
  const struct {
    Delivery delivery;
    FetchOutcome outcome;
    TransferFailure transfer;
    int status;
  } rows[] = {
      {Delivery::kWhole, FetchOutcome::kWhole, TransferFailure::kNone, 200},
      {Delivery::kChunked, FetchOutcome::kWhole, TransferFailure::kNone, 200},
      {Delivery::kRedirect, FetchOutcome::kWhole, TransferFailure::kNone, 200},
      {Delivery::kMissing, FetchOutcome::kHttpStatus, TransferFailure::kNone, 404},
      {Delivery::kCut, FetchOutcome::kCutOff, TransferFailure::kCutOff, 200},
  };
  for (const auto& r : rows) {
    const sample::Track& track = track_delivered(r.delivery);
    SCOPED_TRACE(track.id);
    // Rewritten for each row, because a whole delivery in an earlier row replaced the file with
    // saved audio.
    std::ofstream(folder_ / "track.mp3") << "earlier run";
    const FetchResult result = save_url_to_file(url(track), folder_.string(), "track.mp3",
                                                sample_tag(track, Quality::kHigh, base()));
    EXPECT_EQ(result.outcome, r.outcome);
    EXPECT_EQ(result.transfer, r.transfer);
    EXPECT_EQ(result.http_status, r.status);
    EXPECT_EQ(result.system_error, 0);
    const std::string audio = sample::audio_bytes(track, Quality::kHigh);
    // A whole fetch replaces the file with the audio as served, plus the tag passed in, and
    // reports the served size as received; any other outcome must leave "earlier run" in place.
    if (r.outcome == FetchOutcome::kWhole) {
      EXPECT_TRUE(saved_as_served(folder_ / "track.mp3", track, Quality::kHigh, base()));
      EXPECT_EQ(result.received, static_cast<std::int64_t>(audio.size()));
    } else {
      EXPECT_EQ(read_file(folder_ / "track.mp3"), "earlier run");
    }
    // A cut delivery reports both how many bytes arrived before the cut and how many were
    // announced.
    if (r.delivery == Delivery::kCut) {
      // How far it got, of how much.
      EXPECT_EQ(result.received,
                static_cast<std::int64_t>(sample::bytes_before_failure(track, Quality::kHigh)));
      EXPECT_EQ(result.announced, static_cast<std::int64_t>(audio.size()));
    }
    EXPECT_EQ(names(), std::vector<std::string>{"track.mp3"});
  }
}

TEST_F(SaveTest, AStalledTransferSaysSo) {
  const TransferTimeoutsSet short_stalls({1, 1});
  const FetchResult result =
      save_url_to_file(url(track_delivered(Delivery::kStall)), folder_.string(), "track.mp3");
  // A stall is told apart from a cut: the 200 status had already arrived, and it is still
  // reported.
  EXPECT_EQ(result.outcome, FetchOutcome::kStalled);
  EXPECT_EQ(result.http_status, 200);
  EXPECT_EQ(read_file(folder_ / "track.mp3"), "earlier run");
  EXPECT_EQ(names(), std::vector<std::string>{"track.mp3"});
}

TEST_F(SaveTest, WhatIsRefusedOrCannotBeWrittenFetchesNothing) {
  const std::string whole = url(track_delivered(Delivery::kWhole));
  // A plain file standing where a folder is named gives ENOTDIR.
  std::ofstream(folder_ / "a-file") << "x";
  // The ftp address points at the live platform's own port, so its refusal comes from the scheme
  // and not from an unreachable host.
  const std::string port = std::to_string(platform_.port());
  const struct {
    const char* what;
    std::string url, folder, name;
    FetchOutcome outcome;
    int system_error;
  } rows[] = {
      {"a name that climbs out", whole, folder_.string(), "..", FetchOutcome::kRefusedName, 0},
      {"a name with a folder", whole, folder_.string(), "a/b.mp3", FetchOutcome::kRefusedName, 0},
      {"a missing folder", whole, (folder_ / "missing").string(), "t.mp3",
       FetchOutcome::kFolderNotWritable, ENOENT},
      {"a file for a folder", whole, (folder_ / "a-file").string(), "t.mp3",
       FetchOutcome::kFolderNotWritable, ENOTDIR},
      {"not http", "ftp://127.0.0.1:" + port + "/audio/x.mp3", folder_.string(), "t.mp3",
       FetchOutcome::kRefusedAddress, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const FetchResult result = save_url_to_file(r.url, r.folder, r.name);
    EXPECT_EQ(result.outcome, r.outcome);
    EXPECT_EQ(result.system_error, r.system_error);
    EXPECT_EQ(result.http_status, 0);
  }
  // All five rows are refused before any request is sent, and the earlier file is untouched.
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_EQ(read_file(folder_ / "track.mp3"), "earlier run");
}

TEST_F(SaveTest, NoServerIsAFailedConnection) {
  // The platform's port once it has gone.
  std::string gone;
  {
    const sample::SamplePlatform closed;
    gone = closed.audio_url(track_delivered(Delivery::kWhole), Quality::kHigh);
  }
  const FetchResult result = save_url_to_file(gone, folder_.string(), "track.mp3");
  EXPECT_EQ(result.outcome, FetchOutcome::kCouldNotConnect);
  EXPECT_EQ(result.transfer, TransferFailure::kConnectionRefused);
  EXPECT_EQ(names(), std::vector<std::string>{"track.mp3"});
}

TEST_F(SaveTest, AWriteThatFailsMidwayOutweighsTheTransfer) {
  // Files may grow to 64 KiB only: the next write fails (EFBIG) instead of
  // raising SIGXFSZ, and the transfer is given up on.
  const FileSizeLimit small(64 * 1024);
  const sample::Track* big = nullptr;
  for (const sample::Album& album : sample::catalogue().albums) {
    for (const sample::Track& track : album.tracks) {
      // The last track marked big is kept; any one large enough to pass 64 KiB serves.
      if (track.big) big = &track;
    }
  }
  ASSERT_NE(big, nullptr);
  const FetchResult result = save_url_to_file(url(*big), folder_.string(), "track.mp3");

  // The write error wins over the transfer: the outcome and errno are the write's, while the
  // transfer reports only that it was aborted.
  EXPECT_EQ(result.outcome, FetchOutcome::kWriteFailed);
  EXPECT_EQ(result.system_error, EFBIG);
  EXPECT_EQ(result.transfer, TransferFailure::kAborted);
  EXPECT_EQ(read_file(folder_ / "track.mp3"), "earlier run");
  EXPECT_EQ(names(), std::vector<std::string>{"track.mp3"});
}

TEST(FetchOutcomeOfAWriteError, Table) {
  const struct {
    int error;
    FetchOutcome want;
  } rows[] = {
      {ENOSPC, FetchOutcome::kDiskFull},          {EDQUOT, FetchOutcome::kDiskFull},
      {ENOENT, FetchOutcome::kFolderNotWritable}, {ENOTDIR, FetchOutcome::kFolderNotWritable},
      {EACCES, FetchOutcome::kFolderNotWritable}, {EPERM, FetchOutcome::kFolderNotWritable},
      {EROFS, FetchOutcome::kFolderNotWritable},  {EIO, FetchOutcome::kWriteFailed},
      {EFBIG, FetchOutcome::kWriteFailed},        {ECANCELED, FetchOutcome::kWriteFailed},
  };
  for (const auto& r : rows) EXPECT_EQ(write_failure_outcome(r.error), r.want) << r.error;
}

}  // namespace
}  // namespace orvendel
