/*
 * Tests the file layer that takes paths as GBK Text while the names on disk are UTF-8, checking
 * each result through stat, ifstream or std::filesystem under the UTF-8 name. The FileSystemTest
 * fixture makes a fresh directory under /tmp and changes into it, so current_directory() names
 * that directory and every path in a test lies inside it; TearDown changes back and removes it.
 * TemporaryFile tests follow a file from creation through write, overwrite, restart and commit or
 * destruction, including known names whose side file must go with the part. Reading is covered
 * through FileReader by path or by index in a FolderListing, and listing through file_names_in.
 */
#include "text/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "support/test_text.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::utf8;

// A fresh temporary directory, made the working directory for the test.
class FileSystemTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in pattern in place, so pattern holds the name of the directory it
  // made. getcwd with a null buffer and size 0 allocates the string, which is copied and then
  // freed.
  void SetUp() override {
    char pattern[] = "/tmp/orvendel-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    char* old = getcwd(nullptr, 0);
    old_cwd_ = old;
    free(old);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  // Changes back first, so the removed directory is not the working directory; the error_code
  // overload means a failed removal does not throw.
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  static std::string read(const std::string& utf8_path) {
    std::ifstream in(utf8_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root_, old_cwd_;
};

TEST_F(FileSystemTest, ChineseFolderArrivesAsUtf8) {
  const Text folder = join_path(current_directory(), "专辑"_gbk);
  EXPECT_FALSE(file_exists(folder));
  EXPECT_TRUE(create_directory(folder));
  EXPECT_FALSE(create_directory(folder));  // it exists now
  EXPECT_TRUE(file_exists(folder));
  struct stat info;
  // Looks up the UTF-8 name directly, to show the GBK name was converted and not written as raw
  // GBK bytes.
  EXPECT_EQ(stat((root_ + "/" + utf8(u8"专辑")).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // "a" does not exist, so this fails because only the last path component is created.
  EXPECT_FALSE(create_directory(join_path(folder, "a/b")));  // one level only
  EXPECT_FALSE(create_directory(""));
  EXPECT_FALSE(file_exists(""));
}

TEST_F(FileSystemTest, JoinNameTakesExactlyOnePathComponent) {
  const Text folder = current_directory();
  struct Row {
    const char* name;
    Text component;
    const char8_t* on_disk;  // the entry it names in folder; nullptr: refused
  } rows[] = {
      {"a plain name", "专辑"_gbk, u8"专辑"},
      {"three dots are a name", "...", u8"..."},
      {"a dot and a blank", ". ", u8". "},
      {"second byte 0x5C", "\x81\x5C", u8"乗"},
      {"a lone lead byte", "\x81", u8"\uFFFD"},
      {"the euro sign", "\x80", u8"€"},
      {"empty", "", nullptr},
      {"dot", ".", nullptr},
      {"dot dot", "..", nullptr},
      {"a separator", "a/b", nullptr},
      {"a separator after the euro sign", "\x80/b", nullptr},
      {"a separator in an invalid pair", "\xD0/", nullptr},
      {"dot dot after the euro sign", "\x80/..", nullptr},
      {"a NUL", std::string("a\0b", 3), nullptr},
  };
  std::set<std::string> made;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::optional<Text> path = join_name(folder, r.component);
    // ASSERT stops the test at the first mismatch, since later rows would then create unexpected
    // folders.
    ASSERT_EQ(path.has_value(), r.on_disk != nullptr);
    if (!path) continue;
    // An accepted component gives the same path join_path would give.
    EXPECT_EQ(*path, join_path(folder, r.component));
    EXPECT_TRUE(create_directory(*path));
    made.insert(utf8(r.on_disk));
  }
  // Each accepted name made one folder right in the working directory.
  std::set<std::string> entries;
  // Recursive, so an entry one level down, made by a separator that got through, would show up as
  // "x/y" and break the equality.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
    entries.insert(std::filesystem::relative(entry.path(), root_).string());
  EXPECT_EQ(entries, made);
}

TEST_F(FileSystemTest, WriteFileCreatesTruncatesAndJoins) {
  const Text path = join_path(current_directory(), "曲目.mp3"_gbk);
  const std::string on_disk = root_ + "/" + utf8(u8"曲目.mp3");
  EXPECT_TRUE(write_file(path, ByteBuffer(std::string("old contents"))));
  EXPECT_EQ(read(on_disk), "old contents");
  // Buffers are written in order; the empty middle buffer adds nothing and the NUL byte is kept.
  EXPECT_TRUE(write_file(path, ByteBuffer(std::string("a\0", 2)), ByteBuffer(), ByteBuffer("b")));
  EXPECT_EQ(read(on_disk), std::string("a\0b", 3));
  EXPECT_TRUE(write_file(path));  // no buffers: an empty file
  EXPECT_EQ(read(on_disk), "");
  EXPECT_FALSE(write_file("", ByteBuffer("x")));
  // The folder "missing" does not exist, so the file cannot be created and write_file reports
  // failure.
  EXPECT_FALSE(write_file(join_path(current_directory(), "missing/x"), ByteBuffer("x")));
}

TEST_F(FileSystemTest, RenameAndRemove) {
  const Text from = join_path(current_directory(), "a.part");
  const Text to = join_path(current_directory(), "文.mp3"_gbk);
  ASSERT_TRUE(write_file(to, ByteBuffer("old")));
  ASSERT_TRUE(write_file(from, ByteBuffer("new")));
  // The destination already exists and is replaced.
  EXPECT_TRUE(rename_file(from, to));  // replaces the existing file
  EXPECT_FALSE(file_exists(from));
  EXPECT_EQ(read(root_ + "/" + utf8(u8"文.mp3")), "new");
  EXPECT_TRUE(remove_file(to));
  // A second removal of the same file fails because it is already gone.
  EXPECT_FALSE(remove_file(to));
}

TEST_F(FileSystemTest, CurrentDirectoryOfAnyLength) {
  EXPECT_EQ(current_directory(), convert_encoding(root_, Encoding::kUtf8, Encoding::kGbk));
  // Deeper than any fixed buffer of a few hundred bytes.
  std::string deep = root_;
  // Seven CJK characters at three UTF-8 bytes each plus 40 'x' make 61 bytes; with the slash, each
  // level adds 62 bytes, so 12 levels add 744 bytes to root_.
  const std::string level = utf8(u8"很长的目录名字") + std::string(40, 'x');
  for (int i = 0; i < 12; ++i) {
    deep += "/" + level;
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  EXPECT_GT(deep.size(), 600u);
  EXPECT_EQ(current_directory(), convert_encoding(deep, Encoding::kUtf8, Encoding::kGbk));
}

}  // namespace
}  // namespace orvendel

namespace orvendel {
namespace {

TEST_F(FileSystemTest, TemporaryFileReplacesTheTargetOnlyOnCommit) {
  const Text folder = current_directory();
  const Text target = join_path(folder, "曲目.mp3"_gbk);
  const std::string on_disk = root_ + "/" + utf8(u8"曲目.mp3");
  ASSERT_TRUE(write_file(target, ByteBuffer(std::string("old"))));
  {
    // Created in folder under a name of its own, not under the target's name.
    TemporaryFile file(folder);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.write("new "));
    EXPECT_TRUE(file.write(std::string_view("bytes\0", 6)));
    // The target still holds its old bytes until commit.
    EXPECT_EQ(read(on_disk), "old");  // untouched while the new file is written
    EXPECT_TRUE(file.commit(target));
  }
  EXPECT_EQ(read(on_disk), std::string("new bytes\0", 10));
  {
    TemporaryFile abandoned(folder);
    EXPECT_TRUE(abandoned.write("partial"));
  }  // destroyed without commit
  EXPECT_EQ(read(on_disk), std::string("new bytes\0", 10));
  // Keeps only names without "mp3", so any entry left here is a leftover temporary file.
  std::set<std::string> left_behind;  // every entry but the audio files
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    const std::string name = entry.path().filename().string();
    if (name.find("mp3") == std::string::npos) left_behind.insert(name);
  }
  EXPECT_EQ(left_behind, std::set<std::string>()) << "a temporary file was left behind";
}

TEST_F(FileSystemTest, ARestartedTemporaryFileHoldsOnlyWhatCameAfter) {
  const Text target = join_path(current_directory(), "t.mp3");
  // Past the size at which writeback starts (written behind, as a file that
  // replaces another is), so that a restart follows one.
  const std::string big(5 << 20, 'x');
  TemporaryFile file(current_directory());
  // Set before the first write, so that writing behind applies to the large write.
  file.write_behind(true);
  EXPECT_TRUE(file.write(big));
  EXPECT_EQ(file.size(), static_cast<std::int64_t>(big.size()));
  // restart empties the file, so size drops to 0 and only later writes reach the target.
  EXPECT_TRUE(file.restart());
  EXPECT_EQ(file.size(), 0);
  EXPECT_TRUE(file.write("whole"));
  EXPECT_EQ(file.size(), 5);
  EXPECT_TRUE(file.commit(target));
  EXPECT_EQ(read(root_ + "/t.mp3"), "whole");
  // After commit the file has been moved to the target.
  EXPECT_FALSE(file.restart());  // committed: there is nothing left to restart
}

TEST_F(FileSystemTest, OverwriteChangesBytesInPlaceAndLaterWritesStillAppend) {
  const Text folder = current_directory();
  const Text target = join_path(folder, "t.mp3");
  struct Row {
    const char* name;
    std::int64_t offset;
    std::string bytes;
    bool ok;
    const char* committed;  // nullptr: the file is refused at commit
  } rows[] = {
      {"at the start", 0, "AB", true, "AB23456789+"},
      {"in the middle", 4, "xyz", true, "0123xyz789+"},
      {"up to the end", 8, "!!", true, "01234567!!+"},
      {"nothing, at the end", 10, "", true, "0123456789+"},
      {"past the end", 9, "!!", false, nullptr},
      {"from the end", 10, "!", false, nullptr},
      {"before the start", -1, "!", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryFile file(folder);
    ASSERT_TRUE(file.write("0123456789"));
    EXPECT_EQ(file.overwrite(row.offset, row.bytes), row.ok);
    EXPECT_EQ(file.size(), 10);  // an overwrite never changes the size
    // A refused overwrite records EINVAL; rows 701 and 702 show that it also makes the later write
    // and the commit fail.
    EXPECT_EQ(file.error(), row.ok ? 0 : EINVAL);
    EXPECT_EQ(file.write("+"), row.ok);
    EXPECT_EQ(file.commit(target), row.ok);
    EXPECT_EQ(file_exists(target), row.ok);
    if (row.committed) {
      EXPECT_EQ(read(root_ + "/t.mp3"), row.committed);
      // Removed after each accepted row, so the next row's file_exists check starts with no
      // target.
      remove_file(target);
    }
  }
}

TEST_F(FileSystemTest, AFileReaderReadsOnlyWhatItIsAskedFor) {
  const Text path = join_path(current_directory(), "音轨.mp3"_gbk);
  ASSERT_TRUE(write_file(path, ByteBuffer(std::string("ID3\0tag", 7))));
  const FileReader reader(path);
  ASSERT_TRUE(reader.ok());
  // The tag has 7 bytes including the NUL.
  EXPECT_EQ(reader.size(), 7);
  struct Row {
    std::int64_t offset;
    std::size_t count;
    std::optional<std::string> bytes;
  } rows[] = {
      {0, 3, "ID3"},
      {2, 3, std::string("3\0t", 3)},
      {4, 100, "tag"},                                        // fewer at the end
      {7, 1, ""},                                             // from the end
      {100, 1, ""},                                           // past it
      {0, std::size_t{1} << 40, std::string("ID3\0tag", 7)},  // a hostile count holds the file only
      {-1, 1, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.offset) + "+" + std::to_string(row.count));
    // Only a negative offset gives nullopt; reads at or past the end give an empty string, and a
    // read that crosses the end is cut short.
    EXPECT_EQ(reader.read_at(row.offset, row.count), row.bytes);
  }
  for (const Text& missing :
       {Text(""), join_path(current_directory(), "none"), current_directory()}) {
    SCOPED_TRACE(missing);
    // Fails for an empty path, a missing file and a folder alike; size is 0 then and reads give
    // nullopt.
    const FileReader none(missing);  // missing, or a folder
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.read_at(0, 1), std::nullopt);
  }
}

TEST_F(FileSystemTest, TheFilesOfAFolderAreListedByTheirGbkNames) {
  // Each file holds the one byte "x".
  const auto make = [&](const std::string& name) { std::ofstream(root_ + "/" + name) << "x"; };
  make(utf8(u8"第1集.mp3"));
  make("b.mp3");
  make(".hidden");
  make("\xFF\xFE.mp3");                // not UTF-8: no GBK path reaches it
  make(utf8(u8"耳机\U0001F3A7.mp3"));  // a character GBK lacks: listed whole
  ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0666), 0);
  ASSERT_EQ(symlink((root_ + "/b.mp3").c_str(), (root_ + "/link.mp3").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/sub").c_str(), (root_ + "/link-to-sub").c_str()), 0);
  // The folder, the pipe, the link to a folder and the name that is not UTF-8 are left out; the
  // link to a regular file is listed under its own name.
  EXPECT_EQ(file_names_in(current_directory()),
            (std::vector<Text>{
                ".hidden", "b.mp3", "link.mp3", "第1集.mp3"_gbk,
                convert_encoding(utf8(u8"耳机\U0001F3A7.mp3"), Encoding::kUtf8, Encoding::kGbk)}));
  // A missing folder and an empty path both give an empty list rather than an error.
  EXPECT_TRUE(file_names_in(join_path(current_directory(), "missing")).empty());
  EXPECT_TRUE(file_names_in("").empty());
  // A reader of the pipe does not wait for a writer: it is no regular file.
  EXPECT_FALSE(FileReader(join_path(current_directory(), "pipe")).ok());
}

// A listing kept open reads each file by its name within the folder: the
// names file_names_in gives, each opening the file of that name (a link
// opening the file it leads to), and nothing past them.
TEST_F(FileSystemTest, AFolderListingOpensEachFileWithinItsFolder) {
  const struct {
    std::string name;  // UTF-8
    std::string bytes;
  } files[] = {{utf8(u8"第1集.mp3"), "first"}, {"b.mp3", "bee"}, {".hidden", ""}};
  // Each file's UTF-8 name and contents; .hidden is empty, so a read of 100 bytes must give an
  // empty string for it.
  for (const auto& f : files) std::ofstream(root_ + "/" + f.name) << f.bytes;
  ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0666), 0);
  ASSERT_EQ(symlink((root_ + "/b.mp3").c_str(), (root_ + "/link.mp3").c_str()), 0);
  const FolderListing listing(current_directory());
  // The listing's names are the same as file_names_in's, in the same order, so an index into one
  // is an index into the other.
  ASSERT_EQ(listing.names(), file_names_in(current_directory()));
  const std::map<Text, std::string> contents = {
      {".hidden", ""}, {"b.mp3", "bee"}, {"link.mp3", "bee"}, {"第1集.mp3"_gbk, "first"}};
  ASSERT_EQ(listing.names().size(), contents.size());
  for (std::size_t i = 0; i < listing.names().size(); ++i) {
    SCOPED_TRACE(listing.names()[i]);
    // Opens the file by its index in the listing, not by a full path.
    const FileReader reader(listing, i);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.read_at(0, 100), contents.at(listing.names()[i]));
    EXPECT_EQ(reader.size(), static_cast<std::int64_t>(contents.at(listing.names()[i]).size()));
  }
  // One past the last index opens nothing.
  EXPECT_FALSE(FileReader(listing, listing.names().size()).ok());
  for (const Text& unreadable :
       {Text(""), join_path(current_directory(), "missing"), join_path(current_directory(), "pipe"),
        join_path(current_directory(), "b.mp3")}) {
    SCOPED_TRACE(unreadable);
    // An empty path, a missing path, a pipe and a regular file are all not folders, so each gives
    // no names and index 0 fails.
    const FolderListing none(unreadable);
    EXPECT_TRUE(none.names().empty());
    EXPECT_FALSE(FileReader(none, 0).ok());
  }
}

TEST_F(FileSystemTest, ASavedFileHasTheModeOfAnyNewFile) {
  const Text folder = current_directory();
  const Text earlier = join_path(folder, "旧.mp3"_gbk);
  const Text fresh = join_path(folder, "新.mp3"_gbk);
  const auto mode_of = [&](const std::u8string& name) {
    struct stat info {};
    EXPECT_EQ(stat((root_ + "/" + utf8(name)).c_str(), &info), 0);
    // Keeps only the permission and special mode bits, without the file type.
    return info.st_mode & 07777;
  };
  // umask returns the old mask, which is put back at the end of the test.
  const mode_t before = umask(022);
  for (const mode_t mask : {022, 077, 002, 0}) {
    SCOPED_TRACE(mask);
    umask(mask);
    ASSERT_TRUE(write_file(earlier, ByteBuffer("earlier")));
    // The earlier file is set to 0644 so that, under masks other than 022, a replacement keeping
    // the old mode would be caught.
    ASSERT_EQ(chmod((root_ + "/" + utf8(u8"旧.mp3")).c_str(), 0644), 0);
    for (const Text& target : {earlier, fresh}) {
      TemporaryFile file(folder);
      ASSERT_TRUE(file.write("audio"));
      ASSERT_TRUE(file.commit(target));
    }
    // A replaced file gets the new-file mode, not the old file's: with mask 077 both expect 0600,
    // with mask 0 both expect 0666.
    EXPECT_EQ(mode_of(u8"旧.mp3"), 0666 & ~mask);  // replaced
    EXPECT_EQ(mode_of(u8"新.mp3"), 0666 & ~mask);  // new
    // Removed so that, under the next mask, fresh is created new once more.
    ASSERT_TRUE(remove_file(fresh));
  }
  umask(before);
}

// A file of a known name (a track's part) is made anew over whatever was
// there, or kept up to a size and written on; its side file goes wherever
// it goes: when it is restarted, destroyed or put in place.
TEST_F(FileSystemTest, AKnownNameIsMadeAnewOrKeptAndItsSideFileGoesWithIt) {
  const Text folder = current_directory();
  const KnownName anew{.name = ".orvendel-1-high.part", .side_name = ".orvendel-1-high.resume"};
  KnownName kept = anew;
  // A copy of the same names that keeps the first 4 bytes of an existing part.
  kept.keep = 4;
  // Leaves a part with the given bytes and, when side is true, a side file beside it.
  const auto leave = [&](const std::string& part, bool side) {
    std::ofstream(root_ + "/.orvendel-1-high.part") << part;
    if (side) std::ofstream(root_ + "/.orvendel-1-high.resume") << "record";
  };
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      found.insert(entry.path().filename().string());
    return found;
  };
  const std::set<std::string> both = {".orvendel-1-high.part", ".orvendel-1-high.resume"};
  {
    leave("0123456789", true);
    TemporaryFile file(folder, anew);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.size(), 0);
    // Made anew: the part is truncated and its side file removed.
    EXPECT_EQ(names(), std::set<std::string>{".orvendel-1-high.part"});  // its record went first
    EXPECT_EQ(read(root_ + "/.orvendel-1-high.part"), "");
    EXPECT_TRUE(file.write("ab"));
    EXPECT_TRUE(file.sync());
    leave("ab", true);  // as a record of it is written
  }
  // Destruction without commit removed both the part and the side file written after it.
  EXPECT_EQ(names(), std::set<std::string>{});
  {
    leave("0123456789", true);
    TemporaryFile file(folder, kept);
    ASSERT_TRUE(file.ok());
    // Four bytes kept ("0123"); the side file stays, since what it describes is still there.
    EXPECT_EQ(file.size(), 4);
    EXPECT_EQ(names(), both);
    EXPECT_TRUE(file.write("xy"));
    EXPECT_TRUE(file.overwrite(0, "A"));
    // "xy" was appended after the 4 kept bytes and "A" replaced byte 0, so the part holds
    // "A123xy".
    EXPECT_EQ(read(root_ + "/.orvendel-1-high.part"), "A123xy");
    EXPECT_TRUE(file.commit(join_path(folder, "t.mp3")));
  }
  // Commit moved the part into place and removed its side file.
  EXPECT_EQ(names(), std::set<std::string>{"t.mp3"});
  EXPECT_EQ(read(root_ + "/t.mp3"), "A123xy");
  {
    leave("0123456789", true);
    TemporaryFile file(folder, kept);
    EXPECT_TRUE(file.restart());  // what the record vouched for is gone
    EXPECT_EQ(names(), (std::set<std::string>{".orvendel-1-high.part", "t.mp3"}));
    // restart empties the part and removes its side file; t.mp3 from the previous block is
    // untouched.
    EXPECT_EQ(read(root_ + "/.orvendel-1-high.part"), "");
  }
}

// A file that cannot be kept as asked is not opened, and nothing there changes.
TEST_F(FileSystemTest, AKnownNameThatCannotBeKeptIsLeftAsItWas) {
  const Text folder = current_directory();
  const std::string part = root_ + "/p.part";
  const struct {
    const char* what;
    // Prepares p.part for the row; the last row makes nothing, since its name is refused before
    // anything is opened.
    std::function<void()> make;
    std::int64_t keep;
    Text name;
    int error;
  } rows[] = {
      {"missing", [] {}, 0, "p.part", ENOENT},
      {"shorter than what is kept", [&] { std::ofstream(part) << "0123"; }, 5, "p.part", ERANGE},
      {"below nothing", [&] { std::ofstream(part) << "0123"; }, -1, "p.part", EINVAL},
      {"a link", [&] { std::filesystem::create_symlink(root_ + "/elsewhere", part); }, 0, "p.part",
       ELOOP},
      {"a folder", [&] { std::filesystem::create_directory(part); }, 0, "p.part", EISDIR},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); }, 0, "p.part", ENXIO},
      {"not one path component", [] {}, 0, "sub/p.part", EINVAL},
  };
  // The link row's target; a later check shows that opening through the link neither changed nor
  // truncated it.
  std::ofstream(root_ + "/elsewhere") << "0123456789";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    r.make();
    std::ofstream(root_ + "/p.resume") << "record";
    {
      // Inner scope, so the destructor runs before the checks below that nothing changed.
      TemporaryFile file(folder, {.name = r.name, .side_name = "p.resume", .keep = r.keep});
      EXPECT_FALSE(file.ok());
      EXPECT_EQ(file.error(), r.error);
    }
    EXPECT_EQ(read(root_ + "/p.resume"), "record");
    EXPECT_EQ(read(root_ + "/elsewhere"), "0123456789");
    // Only the shorter-than-kept row leaves a regular file whose contents can be checked; it must
    // not be truncated.
    if (r.keep == 5) {
      EXPECT_EQ(read(part), "0123");
    }
    std::error_code ignored;
    // Cleans up any file, link or folder the row made, so the next row starts with no p.part.
    std::filesystem::remove_all(part, ignored);
  }
}

TEST_F(FileSystemTest, TemporaryFileFailuresLeaveNothing) {
  // The folder does not exist, so the file never opens, and write and commit fail.
  TemporaryFile in_missing_folder(join_path(current_directory(), "missing"));
  EXPECT_FALSE(in_missing_folder.ok());
  EXPECT_FALSE(in_missing_folder.write("x"));
  EXPECT_FALSE(in_missing_folder.commit(join_path(current_directory(), "x")));

  TemporaryFile into_missing_target(current_directory());
  ASSERT_TRUE(into_missing_target.ok());
  // A target in missing folders makes commit fail even for an open file.
  EXPECT_FALSE(into_missing_target.commit(join_path(current_directory(), "no/such/x")));
}

// In a child process, since the sweep ends the making of temporary files
// for the rest of the process; the child tells what went wrong on stderr.
TEST_F(FileSystemTest, TheSweepAtExitLeavesNoTemporaryFileBehind) {
  // ExitedWithCode(0) and the regex "^$" require both exit code 0 and an empty stderr, so each
  // fault text printed by the child fails the test.
  EXPECT_EXIT(
      {
        const Text folder = current_directory();
        std::string faults;
        const auto check_empty = [&](const char* when) {
          // Every entry in root_ counts, so the part's side file, written with write_file, must
          // also be gone after the sweep.
          if (!std::filesystem::is_empty(root_)) faults += std::string("files left ") + when + "; ";
        };
        TemporaryFile unfinished(folder);
        if (!unfinished.write("x")) faults += "no temporary file; ";
        TemporaryFile part(
            folder, {.name = ".orvendel-1-high.part", .side_name = ".orvendel-1-high.resume"});
        if (!part.write("x") || !write_file(join_path(folder, ".orvendel-1-high.resume"),
                                            ByteBuffer(std::string("record"))))
          faults += "no part; ";
        remove_unfinished_files();  // as when the program ends in the middle of a download
        check_empty("by the sweep");
        TemporaryFile later(folder);  // a worker that gets here after the sweep
        if (later.ok() || later.write("x") || later.commit(join_path(folder, "later.mp3")))
          faults += "a temporary file after the sweep; ";
        if (unfinished.commit(join_path(folder, "unfinished.mp3")))
          faults += "a swept file committed; ";
        check_empty("after the sweep");
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace orvendel
