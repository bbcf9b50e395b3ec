#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "catalogue/download_reasons.h"
#include "catalogue/fetch_outcome.h"
#include "catalogue/name_template.h"
#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "cli/download_report.h"
#include "cli/output_lines.h"
#include "cli/site_address.h"
#include "cli/update.h"
#include "text/file_system.h"
#include "web/code_pages.h"
#include "web/run_transfer_settings.h"

namespace orvendel::cli {

void tell(Console& console, const std::string& message) {
  console.err << "orvendel-cli: " << message << "\n";
  console.err.flush();
}

namespace {

void print(Console& console, const Arguments& arguments, const Record& record) {
  console.out << (arguments.json ? json_line(record) : text_line(record));
}

// A listing's closing count ("45 albums", "250 tracks on 3 pages"): in
// JSON the last object on stdout; as text below the records on a terminal,
// otherwise on stderr, so that stdout holds one record a line.
void print_count(Console& console, const Arguments& arguments, const Record& record,
                 const std::string& text) {
  if (arguments.json) {
    console.out << json_line(record);
  } else {
    std::ostream& stream = console.terminal ? console.out : console.err;
    stream << text;
    stream.flush();
  }
  console.out.flush();
}

}  // namespace

SitePage fetch_page_telling(Console& console, const Text& url, std::stop_token stop,
                            const Text& album_path) {
  SitePage page = fetch_site_page(url, stop);
  if (!page.arrived() && !stop.stop_requested()) {
    std::string reason = gbk_to_utf8(transfer_reason(page.fetch));
    // A proxy in the way is named, so that its failure is not taken for the site's.
    const RunTransferSettings transfers = run_transfer_settings();
    if (transfers.proxy == RunTransferSettings::Proxy::kUrl)
      reason += " (through the proxy " + transfers.proxy_url + ")";
    if (!album_path.empty() && page.fetch.outcome == FetchOutcome::kHttpStatus &&
        page.fetch.http_status == 404) {
      tell(console, "no album at " + gbk_to_utf8(album_path) + " (" + reason + ")");
    } else {
      tell(console, "cannot read " + gbk_to_utf8(url) + ": " + reason);
    }
  }
  return page;
}

std::optional<Text> absolute_folder(const std::string& typed, const std::string& label,
                                    Console& console) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(typed, error);
  if (error) {
    tell(console, label + ": " + error.message());
    return std::nullopt;
  }
  std::string native = path.lexically_normal().string();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // The core keeps every character, but a name that is not UTF-8 would come
  // back as another folder.
  const Text gbk = utf8_to_gbk(native);
  if (gbk_to_utf8(gbk) != native) {
    tell(console, label + ": its name has characters the program cannot keep");
    return std::nullopt;
  }
  return gbk;
}

namespace {

int search(const Arguments& arguments, Console& console, std::stop_token stop) {
  const Text site_base = utf8_to_gbk(arguments.site_base);
  const Text keyword = utf8_to_gbk(arguments.keyword);
  const auto fetch = [&](int n) {
    return fetch_page_telling(console, search_page_url(site_base, keyword, n), stop);
  };
  const SitePage page_one = fetch(1);
  if (!page_one.arrived()) return kExitSiteUnreadable;
  const SearchPage first = read_search_page(page_one.text);
  int listed = 0;
  const ListingEnd end = read_search_pages(
      first, FirstPage::kListed, fetch,
      [&](int, const SearchPage& page) {
        for (const AlbumSummary& album : page.albums) {
          print(console, arguments, album_record(++listed, album));
        }
        console.out.flush();
        return true;
      },
      FailedPage::kStop);
  if (end.why == ListingEnd::Why::kFailedPage) return kExitSiteUnreadable;
  print_count(console, arguments, albums_count_record(listed, first.total),
              albums_count_text(listed, first.total));
  return kExitDone;
}

// One track of the album as a command reads it.
struct AlbumTrack {
  TrackSummary summary;
  int page = 0;   // the album page that lists it
  int place = 0;  // its place in the album, from 1 (album_place)
};

// What reading an album's pages came to.
struct AlbumRead {
  int exit_code = kExitDone;
  int track_count = 0;  // the album's tracks, as its pages state them
  int pages = 1;        // its pages, as the window's selector lists them (at least 1)
};

// The tracks the arguments ask for, each handed to on_track as its page
// arrives: the page asked for (--page), every page (--all, up to the first
// page that lists no track), or the tracks at the places of --items, read
// from the pages that hold them (page 1 gives the album's count first). A
// page past the album's last, or an --items with no place inside the
// album, is a usage error that says how big the album is; a page that
// cannot be had is kExitSiteUnreadable.
AlbumRead read_album(const Arguments& arguments, const Text& album_path, Console& console,
                     std::stop_token stop, const std::function<void(const AlbumTrack&)>& on_track) {
  const Text site_base = utf8_to_gbk(arguments.site_base);
  const auto fetch = [&](int n) {
    return fetch_page_telling(console, album_page_url(site_base, album_path, n), stop);
  };
  const int first_page = arguments.all || arguments.items ? 1 : arguments.page;
  const SitePage page = fetch_page_telling(
      console, album_page_url(site_base, album_path, first_page), stop, album_path);
  if (!page.arrived()) return {.exit_code = kExitSiteUnreadable};
  const AlbumPage first = read_album_page(page.text);
  AlbumRead read{.track_count = first.track_count,
                 .pages = std::max(1, album_page_count(first.track_count))};
  const auto hand_on = [&](int n, const AlbumPage& album) {
    int on_page = 0;
    for (const TrackSummary& track : album.tracks) {
      const int place = album_place(n, ++on_page);
      if (!arguments.items || arguments.items->contains(place)) on_track({track, n, place});
    }
    return true;
  };
  const auto usage = [&](const std::string& why) {
    tell(console, why);
    read.exit_code = kExitUsage;
    return read;
  };
  const auto album_size = [&] {
    return "the album has " + std::to_string(read.track_count) +
           (read.track_count == 1 ? " track" : " tracks") + " on " + std::to_string(read.pages) +
           (read.pages == 1 ? " page" : " pages");
  };
  if (!arguments.all && !arguments.items) {
    if (first_page > read.pages)
      return usage("--page " + std::to_string(first_page) + ": " + album_size());
    hand_on(first_page, first);
    return read;
  }
  std::vector<int> wanted;
  if (arguments.items) {
    if (!arguments.items->chooses_any(read.track_count)) return usage("--items: " + album_size());
    wanted = arguments.items->pages(read.track_count, kTracksPerAlbumPage, kMaxListingPages);
  }
  const ListingEnd end =
      read_album_pages(first, FirstPage::kListed, wanted, fetch, hand_on, FailedPage::kStop);
  if (end.why == ListingEnd::Why::kFailedPage) read.exit_code = kExitSiteUnreadable;
  return read;
}

int tracks(const Arguments& arguments, const Text& album_path, Console& console,
           std::stop_token stop) {
  const AlbumRead read =
      read_album(arguments, album_path, console, stop, [&](const AlbumTrack& track) {
        print(console, arguments, track_record(track.summary, track.page));
        console.out.flush();
      });
  if (read.exit_code != kExitDone) return read.exit_code;
  print_count(console, arguments, album_size_record(read.track_count, read.pages),
              album_size_text(read.track_count, read.pages));
  return kExitDone;
}

int download(const Arguments& arguments, const Text& album_path, const Text& folder,
             Console& console, std::stop_token stop) {
  const NameTemplateReading names = read_name_template(utf8_to_gbk(arguments.name));
  if (!names.name_template) {
    tell(console, "--name " + arguments.name + ": " + gbk_to_utf8(names.error));
    return kExitUsage;
  }
  std::vector<TrackSummary> listed;
  std::vector<int> places;
  const AlbumRead read =
      read_album(arguments, album_path, console, stop, [&](const AlbumTrack& track) {
        listed.push_back(track.summary);
        places.push_back(track.place);
      });
  if (read.exit_code != kExitDone || stop.stop_requested()) return read.exit_code;
  if (listed.empty()) return kExitDone;

  DownloadPlan plan{.tracks = {},
                    .site_base = utf8_to_gbk(arguments.site_base),
                    .working_directory = folder,
                    .album_track_count = read.track_count,
                    .names = *names.name_template,
                    .force = arguments.force,
                    .dry_run = arguments.dry_run,
                    .tracks_at_once = arguments.jobs,
                    .album_path = album_path};
  for (std::size_t row = 0; row < listed.size(); ++row)
    plan.tracks.push_back({static_cast<int>(row), listed[row].id, places[row]});
  const OutputMode mode = arguments.json     ? OutputMode::kJson
                          : console.terminal ? OutputMode::kTerminal
                                             : OutputMode::kPlain;
  DownloadReport report(console.out, console.err, mode, console.columns, listed);
  const DownloadEvents events = report.events(arguments.quality);
  run_downloads(plan, events, stop);
  report.finish();
  if (stop.stop_requested()) {
    // run_downloads has joined every transfer; each removed its own
    // unfinished file.
    tell(console, "stopped: transfers given up, unfinished files removed");
    return kExitSomeFailed;
  }
  const RunTotals totals = report.totals();
  if (totals.failed > 0) {
    tell(console, std::to_string(totals.failed) + " of " + std::to_string(totals.total) +
                      " tracks were not saved");
    return kExitSomeFailed;
  }
  if (totals.paid > 0 && totals.paid == totals.total) {
    tell(console, "the album is paid: none of its " + std::to_string(totals.paid) +
                      " tracks can be downloaded");
    return kExitPaid;
  }
  return kExitDone;
}

// The folder the album folders go into, GBK, as the download engine takes
// it: --dir made absolute and made when missing, else the current
// directory. nullopt after telling why there is none.
std::optional<Text> download_folder(const Arguments& arguments, Console& console) {
  if (arguments.folder.empty()) {
    const Text current = current_directory();
    if (current.empty()) tell(console, "cannot read the current directory");
    return current.empty() ? std::nullopt : std::optional<Text>(current);
  }
  const std::optional<Text> folder =
      absolute_folder(arguments.folder, "--dir " + arguments.folder, console);
  if (!folder) return std::nullopt;
  // A folder that cannot be made fails each track with 无法写入文件夹.
  std::error_code error;
  std::filesystem::create_directories(gbk_to_utf8(*folder), error);
  return folder;
}

}  // namespace

int run_command(const Arguments& arguments, Console& console, std::stop_token stop) {
  // Every request of the run, pages, documents and audio, goes as these say.
  RunTransferSettings transfers;
  transfers.bytes_per_second = arguments.bytes_per_second;
  if (arguments.proxy == "env") {
    transfers.proxy = RunTransferSettings::Proxy::kEnvironment;
  } else if (!arguments.proxy.empty()) {
    transfers.proxy = RunTransferSettings::Proxy::kUrl;
    transfers.proxy_url = arguments.proxy;
  }
  set_run_transfer_settings(transfers);
  if (arguments.command == Command::kSearch) return search(arguments, console, stop);
  if (arguments.command == Command::kUpdate) return update(arguments, console, stop);
  const AlbumArgument album = album_path_from_argument(arguments.album, arguments.site_base);
  if (!album.error.empty()) {
    tell(console, album.error);
    return kExitUsage;
  }
  const Text album_path = utf8_to_gbk(album.path);
  if (arguments.command == Command::kTracks) return tracks(arguments, album_path, console, stop);
  const std::optional<Text> folder = download_folder(arguments, console);
  if (!folder) return kExitUsage;
  return download(arguments, album_path, *folder, console, stop);
}

}  // namespace orvendel::cli
