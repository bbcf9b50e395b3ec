#include "web/audio_download.h"

#include <ctime>

#include "text/text_primitives.h"
#include "web/response_headers.h"
#include "web/resume_rule.h"

namespace orvendel {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

// The strong ETag, else the Last-Modified date: a weak ETag may not be sent
// in If-Range.
Text validator_of(std::string_view block) {
  const std::optional<std::string> etag = response_header(block, "ETag");
  if (etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
  return response_header(block, "Last-Modified").value_or("");
}

// One request of a download. wrong_part: the server sent another part than
// the one asked for; ask_anew: after a Range, so the whole file is asked for
// next (place_body).
struct Attempt {
  AudioDownload download;
  bool wrong_part = false;
  bool ask_anew = false;
};

Attempt fetch(const Text& address, const AudioRequest& request, std::int64_t resume_from,
              const AudioReceiver& receiver) {
  TransferOptions options;
  options.url = address;
  options.http_1_0 = true;
  options.user_agent = kAudioUserAgent;
  options.header_block = "Accept: */*" + resume_header_lines(resume_from, request.validator);
  options.shared = SharedHttpState::kAudioClient;
  options.stop = request.stop;

  Attempt attempt;
  AudioDownload& download = attempt.download;
  bool begun = false;
  // Where a 2xx body belongs in the file; an error page belongs nowhere.
  const auto take_head = [&](int status, std::string_view block,
                             std::optional<std::int64_t> announced) {
    const std::optional<std::string> range = response_header(block, "Content-Range");
    const BodyPlace place = place_body(resume_from, request.length, status, range, announced);
    if (place.use == BodyUse::kNotTheFile) return true;
    if (place.use == BodyUse::kAskAnew || place.use == BodyUse::kWrongPart) {
      attempt.wrong_part = true;
      attempt.ask_anew = place.use == BodyUse::kAskAnew;
      return false;
    }
    download.offset = place.offset;
    download.length = place.length;
    begun = true;
    return !receiver.begin || receiver.begin({.offset = download.offset,
                                              .length = download.length,
                                              .validator = validator_of(block)});
  };

  std::int64_t received = 0;
  const TransferResult result = perform_transfer(
      options,
      [&](std::string_view piece, std::optional<std::int64_t>) {
        received += static_cast<std::int64_t>(piece.size());
        if (receiver.data && !receiver.data(piece)) return false;
        if (receiver.progress && begun)
          receiver.progress(download.offset + received, download.length);
        return true;
      },
      take_head);
  download.status = result.status;
  download.announced_length = result.content_length;
  download.received = result.received;
  if (result.header_block) {
    const std::string& block = *result.header_block;
    // A whole body of no bytes has no first piece to begin with.
    if (!begun && result.completed()) take_head(result.status, block, result.content_length);
    download.validator = validator_of(block);
    download.retry_after = retry_after_seconds(block, std::time(nullptr));
  }
  // After the head is taken: a part of no bytes can be the wrong one too.
  download.failure = attempt.wrong_part ? TransferFailure::kBadResponse : result.failure;
  return attempt;
}

}  // namespace

bool AudioDownload::complete() const {
  return transferred() && is_success(status) &&
         (!announced_length || received == *announced_length) &&
         (!length || offset + received == *length);
}

AudioDownload download_audio(const AudioRequest& request, const AudioReceiver& receiver) {
  const Text& url = request.url;
  const int hash = find_text(url, "#");
  const Text address = hash == -1 ? url : text_left(url, hash - 1);
  const Text scheme = to_lower(text_left(address, 8));
  if (scheme != "https://" && text_left(scheme, 7) != "http://") return {};

  Attempt attempt = fetch(address, request, request.resume_from, receiver);
  // The server sent some other part: the whole file, then.
  if (attempt.ask_anew) attempt = fetch(address, request, 0, receiver);
  return attempt.download;
}

AudioDownload download_audio(
    const Text& url, const std::function<bool(std::string_view)>& on_data,
    const std::function<void(std::int64_t, std::optional<std::int64_t>)>& on_progress) {
  return download_audio(AudioRequest{.url = url},
                        AudioReceiver{.data = on_data, .progress = on_progress});
}

}  // namespace orvendel
