#include "cli/commands.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "catalogue/download_reasons.h"
#include "catalogue/fetch_outcome.h"
#include "catalogue/page_readers.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "cli/download_report.h"
#include "cli/output_lines.h"
#include "cli/site_address.h"
#include "text/file_system.h"
#include "web/code_pages.h"

namespace orvendel::cli {
namespace {

void tell(Console& console, const std::string& message) {
  console.err << "orvendel-cli: " << message << "\n";
  console.err.flush();
}

void print(Console& console, const Arguments& arguments, const Record& record) {
  console.out << (arguments.json ? json_line(record) : text_line(record));
}

// Page url of the site, read; told on err when it could not be fetched
// (nothing is told once a stop is requested).
SitePage fetch_page_telling(Console& console, const Text& url, std::stop_token stop) {
  SitePage page = fetch_site_page(url, stop);
  if (!page.arrived() && !stop.stop_requested()) {
    tell(console,
         "cannot read " + gbk_to_utf8(url) + ": " + gbk_to_utf8(transfer_reason(page.fetch)));
  }
  return page;
}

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
  if (arguments.json) {
    console.out << json_line(albums_count_record(listed, first.total));
  } else {
    console.out << albums_count_text(listed, first.total);
  }
  console.out.flush();
  return kExitDone;
}

// The page asked for, or with --all every page of the album (as many as its
// page selector would list, from the first page's count, up to the first
// page that lists no track), each handed to on_page as it arrives. kExitDone, or
// kExitSiteUnreadable once a page cannot be had.
int read_album_pages(const Arguments& arguments, const Text& album_path, Console& console,
                     std::stop_token stop,
                     const std::function<void(int, const AlbumPage&)>& on_page) {
  const Text site_base = utf8_to_gbk(arguments.site_base);
  const auto fetch = [&](int n) {
    return fetch_page_telling(console, album_page_url(site_base, album_path, n), stop);
  };
  const SitePage page = fetch(arguments.all ? 1 : arguments.page);
  if (!page.arrived()) return kExitSiteUnreadable;
  const AlbumPage first = read_album_page(page.text);
  if (!arguments.all) {
    on_page(arguments.page, first);
    return kExitDone;
  }
  const ListingEnd end = read_album_pages(
      first, FirstPage::kListed, {}, fetch,
      [&](int n, const AlbumPage& album) {
        on_page(n, album);
        return true;
      },
      FailedPage::kStop);
  return end.why == ListingEnd::Why::kFailedPage ? kExitSiteUnreadable : kExitDone;
}

int tracks(const Arguments& arguments, const Text& album_path, Console& console,
           std::stop_token stop) {
  return read_album_pages(arguments, album_path, console, stop, [&](int n, const AlbumPage& page) {
    for (const TrackSummary& track : page.tracks) print(console, arguments, track_record(track, n));
    console.out.flush();
  });
}

int download(const Arguments& arguments, const Text& album_path, const Text& folder,
             Console& console, std::stop_token stop) {
  std::vector<TrackSummary> listed;
  const int read =
      read_album_pages(arguments, album_path, console, stop, [&](int, const AlbumPage& page) {
        listed.insert(listed.end(), page.tracks.begin(), page.tracks.end());
      });
  if (read != kExitDone || stop.stop_requested()) return read;
  if (listed.empty()) return kExitDone;

  DownloadPlan plan{
      .tracks = {}, .site_base = utf8_to_gbk(arguments.site_base), .working_directory = folder};
  for (std::size_t row = 0; row < listed.size(); ++row)
    plan.tracks.push_back({static_cast<int>(row), listed[row].id});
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
  if (totals.saved == 0 && totals.paid > 0) {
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
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(arguments.folder, error);
  if (error) {
    tell(console, "--dir " + arguments.folder + ": " + error.message());
    return std::nullopt;
  }
  std::string native = path.lexically_normal().string();
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // The core names files in GBK: a folder whose name GBK cannot hold would be another folder.
  const Text gbk = utf8_to_gbk(native);
  if (gbk_to_utf8(gbk) != native) {
    tell(console,
         "--dir " + arguments.folder + ": its name has characters the program cannot keep");
    return std::nullopt;
  }
  // A folder that cannot be made fails each track with 无法写入文件夹.
  std::filesystem::create_directories(native, error);
  return gbk;
}

}  // namespace

int run_command(const Arguments& arguments, Console& console, std::stop_token stop) {
  if (arguments.command == Command::kSearch) return search(arguments, console, stop);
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
