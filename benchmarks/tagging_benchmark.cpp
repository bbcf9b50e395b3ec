// Tagging as the audio streams to disk costs little beside writing it: a
// 1 GiB MPEG body in 256 KiB pieces through the tagged audio writer into a
// temporary file, against plain writes of the same pieces into one. The
// ratio of the two times is the cost of tagging; the growth of the peak
// resident set shows that the writer holds a bounded head (at most
// 1 MiB + 64 KiB), not the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "resident_memory.h"
#include "sample_platform/catalogue.h"
#include "tags/id3_tag.h"
#include "tags/tagged_audio_writer.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

using benchmarks::reset_peak;
using benchmarks::status_kib;

constexpr std::size_t kPiece = 256 << 10;
constexpr std::int64_t kBody = std::int64_t{1} << 30;

// The big sample track's MPEG audio, whole frames, followed by its first
// piece again: a piece may start anywhere in the audio and read on, so that
// copies of the audio one after the other make the body without holding it.
class LoopedAudio {
 public:
  LoopedAudio()
      : audio_(sample::audio_bytes(*sample::catalogue().find_track("7003001"),
                                   sample::Quality::kHigh)),
        looped_(audio_ + audio_.substr(0, kPiece)) {}
  // The piece of the body from offset on.
  std::string_view piece(std::int64_t offset) const {
    const std::size_t at =
        static_cast<std::size_t>(offset % static_cast<std::int64_t>(audio_.size()));
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::int64_t>(kPiece, kBody - offset));
    return std::string_view(looped_).substr(at, size);
  }

 private:
  std::string audio_, looped_;
};

const TrackTag kFields{.title = "大文件音轨",
                       .album = "大文件音轨",
                       .track_number = 1,
                       .track_count = 2,
                       .owner = "http://www.orvendel.com",
                       .track_id = "7003001",
                       .quality = "high"};

// Runs write_body(file, audio) once an iteration into a new temporary file,
// reporting throughput and the peak resident growth.
template <typename WriteBody>
void run(benchmark::State& state, WriteBody write_body) {
  static const LoopedAudio audio;
  char pattern[] = "/tmp/orvendel-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  double growth_kib = 0;
  bool written = true;
  for (auto _ : state) {
    TemporaryFile file(folder);
    reset_peak();
    const long before = status_kib("VmRSS");
    written = write_body(file, audio) && written;
    growth_kib = std::max(growth_kib, static_cast<double>(status_kib("VmHWM") - before));
  }  // the file is removed, never committed
  std::filesystem::remove_all(folder);
  if (!written) state.SkipWithError("a write failed");
  state.counters["peak_growth_KiB"] = growth_kib;
  state.SetBytesProcessed(state.iterations() * kBody);
}

// The same bytes at the same offsets as the writer leaves: a block of the
// tag's length, then the pieces. (On this machine's disk, writes at offsets
// that are whole 256 KiB run slower than writes shifted by a tag: the
// baseline is shifted alike, so that the ratio is the writer's own cost.)
void BM_PlainWrites(benchmark::State& state) {
  const std::string tag_sized(render_track_tag(kFields, "")->bytes.size(), '\0');
  run(state, [&](TemporaryFile& file, const LoopedAudio& audio) {
    bool ok = file.write(tag_sized);
    for (std::int64_t at = 0; at < kBody; at += kPiece) ok = file.write(audio.piece(at)) && ok;
    return ok;
  });
}

void BM_TaggedAudioWriter(benchmark::State& state) {
  run(state, [](TemporaryFile& file, const LoopedAudio& audio) {
    TemporaryFileSink sink(file);
    TaggedAudioWriter writer(sink, kFields);
    bool ok = true;
    for (std::int64_t at = 0; at < kBody; at += kPiece) ok = writer.write(audio.piece(at)) && ok;
    return writer.finish() && ok && writer.report().outcome == TagOutcome::kTagged;
  });
}

BENCHMARK(BM_PlainWrites)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaggedAudioWriter)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvendel
