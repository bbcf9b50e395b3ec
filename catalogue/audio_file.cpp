#include "catalogue/audio_file.h"

#include <utility>

#include "web/resume_rule.h"

namespace orvendel {

TaggedTemporaryFile::TaggedTemporaryFile(const Text& folder, std::optional<TrackTag> tag)
    : file_(folder), sink_(file_) {
  if (tag) writer_.emplace(sink_, std::move(*tag));
}

bool TaggedTemporaryFile::write(std::string_view piece) {
  return writer_ ? writer_->write(piece) : file_.write(piece);
}

bool TaggedTemporaryFile::restart() { return writer_ ? writer_->restart() : file_.restart(); }

bool TaggedTemporaryFile::finish() { return writer_ ? writer_->finish() : file_.error() == 0; }

std::int64_t TaggedTemporaryFile::body_bytes() const {
  return writer_ ? writer_->report().body_bytes : file_.size();
}

TagOutcome TaggedTemporaryFile::tag() const {
  return writer_ ? writer_->report().outcome : TagOutcome::kUndecided;
}

AudioTransfer transfer_audio(TaggedTemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress) {
  AudioTransfer transfer;
  if (file.ok()) {
    bool begun = false;
    const AudioDownload download = download_audio(
        request, {.begin =
                      [&](std::int64_t offset) {
                        switch (file_step(offset, file.body_bytes())) {
                          case FileStep::kRestart:
                            begun = file.restart();
                            break;
                          case FileStep::kContinue:
                            begun = true;
                            break;
                          case FileStep::kRefuse:
                            begun = false;
                            break;
                        }
                        return begun;
                      },
                  .data = [&](std::string_view piece) { return !begun || file.write(piece); },
                  .progress = on_progress});
    transfer.result.outcome =
        transfer_outcome(download.status, download.failure, download.complete());
    transfer.result.transfer = download.failure;
    transfer.result.http_status = download.status;
    transfer.result.received = file.body_bytes();
    transfer.result.announced = download.length;
    transfer.validator = download.validator;
    transfer.length = download.length;
    transfer.retry_after = download.retry_after;
    // A file in place is always whole and tagged.
    if (transfer.result.whole() && file.finish()) transfer.tag = file.tag();
  }
  // A file that could not be made or written outweighs the transfer, which
  // it cut short.
  if (file.error() != 0) {
    transfer.result.outcome = write_failure_outcome(file.error());
    transfer.result.system_error = file.error();
  }
  return transfer;
}

FetchResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                             const TrackTag& tag, const AudioProgress& on_progress) {
  const std::optional<Text> target = join_name(folder, file_name);
  if (!target) return {.outcome = FetchOutcome::kRefusedName};  // not one file in folder
  TaggedTemporaryFile file(folder, tag);
  file.write_behind(file_exists(*target));
  FetchResult result = transfer_audio(file, {.url = url}, on_progress).result;
  if (result.whole() && !file.commit(*target)) {
    result.outcome = write_failure_outcome(file.error());
    result.system_error = file.error();
  }
  return result;
}

}  // namespace orvendel
