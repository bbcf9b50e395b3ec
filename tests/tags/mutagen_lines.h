#pragma once
// What mutagen (Debian's python3-mutagen, a reader that shares nothing with
// TagLib) reads of the tag at a saved file's start, for the tests that check
// saved files with a second opinion. The test target defines
// ORVENDEL_DEBIAN_PYTHON, the Python that has mutagen.

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvendel::testing {

// Prints what mutagen reads of the tag at a file's start, one line a fact:
// "<what> <text>". translate=False: the frames as they are stored.
inline constexpr const char* kMutagenScript = R"(import sys
from mutagen.id3 import ID3
from mutagen.mp3 import MP3
sys.stdout.reconfigure(encoding="utf-8")
path = sys.argv[1]
tag = ID3(path, translate=False)
print("version", ".".join(str(n) for n in tag.version))
print("size", tag.size)
with open(path, "rb") as f:
    data = f.read()
print("after the tag", data[tag.size:tag.size + 2].hex())
for key in ("TIT2", "TALB", "TRCK", "TPE1", "TCON", "TYER"):
    for frame in tag.getall(key):
        print(key, int(frame.encoding), "/".join(str(t) for t in frame.text))
for frame in tag.getall("UFID"):
    print("UFID", frame.owner, frame.data.decode("latin-1"))
for frame in tag.getall("WOAS"):
    print("WOAS", frame.url)
for frame in tag.getall("TXXX"):
    print("TXXX", frame.desc, "/".join(frame.text))
for frame in tag.getall("COMM"):
    print("COMM", "/".join(frame.text))
print("frames", " ".join(sorted(frame.FrameID for frame in tag.values())))
info = MP3(path).info
print("audio", info.sample_rate, info.bitrate, info.channels)
)";

// What mutagen says of the file at path, as sorted lines.
// The script is written into folder.
inline std::vector<std::string> mutagen_lines(const std::filesystem::path& folder,
                                              const std::filesystem::path& path) {
  const std::filesystem::path script = folder / "read_tag.py";
  std::ofstream(script) << kMutagenScript;
  // Each argument in single quotes, for the shell: names hold blanks.
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  const std::string command = std::string(ORVENDEL_DEBIAN_PYTHON) + " " + quoted(script.string()) +
                              " " + quoted(path.string()) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"cannot run " + command};
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  ::pclose(pipe);
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; from < output.size(); from = end + 1) {
    end = output.find('\n', from);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(from, end - from));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace orvendel::testing
