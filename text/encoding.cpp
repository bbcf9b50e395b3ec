#include "text/encoding.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace orvendel {
namespace {

constexpr std::size_t kEncodings = 4;

std::size_t index_of(Encoding e) { return static_cast<std::size_t>(e); }

const char* iconv_name(Encoding e) {
  switch (e) {
    case Encoding::kGbk:
    case Encoding::kCp936:
      return "CP936";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16Le:
      return "UTF-16LE";
  }
  return "UTF-8";
}

std::string_view replacement_in(Encoding e) {
  switch (e) {
    case Encoding::kGbk:
    case Encoding::kCp936:
      return "?";
    case Encoding::kUtf8:
      return "\xEF\xBF\xBD";
    case Encoding::kUtf16Le:
      return std::string_view("\xFD\xFF", 2);
  }
  return "?";
}

// What a decoding probe writes: one UCS-4 character is four bytes.
constexpr const char* kProbeTarget = "UCS-4LE";
// The forms the program's text gives the characters code page 936 lacks.
constexpr const char* kExtension = "GB18030";

iconv_t invalid_descriptor() { return reinterpret_cast<iconv_t>(-1); }

// The conversion descriptors of this thread, opened on first use: one for
// each pair of encodings, and for each encoding a decoder that probes one
// character.
class Converters {
 public:
  ~Converters() {
    for (iconv_t cd : descriptors_)
      if (cd != invalid_descriptor()) iconv_close(cd);
  }
  iconv_t between(Encoding from, Encoding to) {
    return get(index_of(from) * (kEncodings + 1) + index_of(to), iconv_name(to), iconv_name(from));
  }
  iconv_t probe(Encoding from) {
    return get(index_of(from) * (kEncodings + 1) + kEncodings, kProbeTarget, iconv_name(from));
  }
  iconv_t extension_encoder() { return get(kEncoderSlot, kExtension, kProbeTarget); }
  iconv_t extension_probe() { return get(kEncoderSlot + 1, kProbeTarget, kExtension); }
  iconv_t cp936_encoder() { return get(kEncoderSlot + 2, "CP936", kProbeTarget); }

 private:
  iconv_t get(std::size_t slot, const char* to, const char* from) {
    iconv_t& cd = descriptors_[slot];
    if (cd == invalid_descriptor())
      cd = iconv_open(to, from);
    else
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return cd;
  }
  static constexpr std::size_t kEncoderSlot = kEncodings * (kEncodings + 1);
  std::array<iconv_t, kEncoderSlot + 3> descriptors_ = [] {
    std::array<iconv_t, kEncoderSlot + 3> all;
    all.fill(invalid_descriptor());
    return all;
  }();
};

thread_local Converters converters;

// One character read at the start of some input: its code point and the
// bytes it took; width 0 when the input does not start with a valid one.
struct Decoded {
  char32_t code_point = 0;
  std::size_t width = 0;
};

// The character at the start of input as cd (a probe into UCS-4LE) reads it.
Decoded decode_one(iconv_t cd, std::string_view input) {
  if (cd == invalid_descriptor() || input.empty()) return {};
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  unsigned char one[4];  // room for one character only, so the probe stops after it
  char* out = reinterpret_cast<char*>(one);
  std::size_t out_left = sizeof one;
  iconv(cd, &in, &in_left, &out, &out_left);
  if (out_left != 0) return {};
  return {static_cast<char32_t>(one[0] | one[1] << 8 | one[2] << 16 |
                                static_cast<char32_t>(one[3]) << 24),
          static_cast<std::size_t>(in - input.data())};
}

// GB18030's four-byte forms count from 81 30 81 30 in steps of the last
// byte (0x30-0x39), the third (0x81-0xFE) and the second (0x30-0x39).
constexpr char32_t kFourByteSteps[] = {12600, 1260, 10, 1};
// Where the forms of the code points that glibc's GB18030 lacks begin:
// 85 30 81 30, inside the range GB18030 leaves unassigned after the Basic
// Multilingual Plane (84 31 A5 30 to 8F 39 FE 39). Only code points up to
// U+FFFF ever need it.
constexpr char32_t kUnassignedFormsBase = 4 * kFourByteSteps[0];

std::string four_byte_form(char32_t linear) {
  std::string form(4, '\0');
  for (std::size_t k = 0; k < 4; ++k) {
    const char32_t digit = linear / kFourByteSteps[k] % (k % 2 == 0 ? 126 : 10);
    form[k] = static_cast<char>((k % 2 == 0 ? 0x81 : 0x30) + digit);
  }
  return form;
}

// The linear number of the four-byte form at the start of s, or nullopt.
std::optional<char32_t> four_byte_linear(std::string_view s) {
  if (s.size() < 4) return std::nullopt;
  char32_t linear = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    const bool lead = k % 2 == 0;
    if (lead ? (b < 0x81 || b > 0xFE) : (b < 0x30 || b > 0x39)) return std::nullopt;
    linear += (b - (lead ? 0x81 : 0x30)) * kFourByteSteps[k];
  }
  return linear;
}

// The program's form of code point cp, which code page 936 lacks: its
// GB18030 form, or one of the unassigned four-byte forms; "" for a value no
// text can hold (a surrogate, beyond U+10FFFF).
// Code point cp (no surrogate, at most U+10FFFF) written by cd, a
// converter from UCS-4LE; "" when cd has no form for it.
std::string encode_one(iconv_t cd, char32_t cp) {
  if (cd == invalid_descriptor()) return {};
  const unsigned char ucs4[4] = {static_cast<unsigned char>(cp & 0xFF),
                                 static_cast<unsigned char>(cp >> 8 & 0xFF),
                                 static_cast<unsigned char>(cp >> 16 & 0xFF), 0};
  char* in = const_cast<char*>(reinterpret_cast<const char*>(ucs4));
  std::size_t in_left = sizeof ucs4;
  char form[8];
  char* out = form;
  std::size_t out_left = sizeof form;
  if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
    return {};
  return std::string(form, sizeof form - out_left);
}

std::string extension_form(char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  std::string form = encode_one(converters.extension_encoder(), cp);
  if (form.empty() && cp <= 0xFFFF) form = four_byte_form(kUnassignedFormsBase + cp);
  return form;
}

// The character whose extension form input starts with: a GB18030 form of
// a character code page 936 lacks, or one of the unassigned four-byte forms.
// Width 0 for anything else, including a GB18030 form of a character that
// code page 936 has (A2 E3, GB18030's euro sign): every character has one
// form only.
Decoded decode_extension(std::string_view input) {
  Decoded d = decode_one(converters.extension_probe(), input);
  if (d.width == 0) {
    const std::optional<char32_t> linear = four_byte_linear(input);
    if (!linear || *linear < kUnassignedFormsBase || *linear > kUnassignedFormsBase + 0xFFFF)
      return {};
    d = {*linear - kUnassignedFormsBase, 4};
  }
  if (extension_form(d.code_point) != input.substr(0, d.width)) return {};
  if (!encode_one(converters.cp936_encoder(), d.code_point).empty()) return {};
  return d;
}

// Code point cp written in `to`, or to's replacement character when `to`
// has no form for it.
std::string form_in(Encoding to, char32_t cp) {
  std::string form;
  switch (to) {
    case Encoding::kUtf8:
      append_utf8(form, cp);
      break;
    case Encoding::kUtf16Le: {
      const auto put = [&form](char32_t unit) {
        form += static_cast<char>(unit & 0xFF);
        form += static_cast<char>(unit >> 8 & 0xFF);
      };
      if (cp > 0xFFFF) {
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + (cp & 0x3FF));
      } else {
        put(cp);
      }
      break;
    }
    case Encoding::kGbk:
      form = encode_one(converters.cp936_encoder(), cp);
      if (form.empty()) form = extension_form(cp);
      break;
    case Encoding::kCp936:
      form = encode_one(converters.cp936_encoder(), cp);
      break;
  }
  return form.empty() ? std::string(replacement_in(to)) : form;
}

// A converted text growing at its end: it starts at the size expected and
// grows by half when that is short, so the copies stay linear in its length.
class Output {
 public:
  explicit Output(std::size_t expected) { bytes_.resize(expected + 16); }
  char* end() { return bytes_.data() + used_; }
  std::size_t room() const { return bytes_.size() - used_; }
  void moved_to(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
  void grow() { bytes_.resize(bytes_.size() + bytes_.size() / 2 + 16); }
  void append(std::string_view more) {
    while (room() < more.size()) grow();
    std::copy(more.begin(), more.end(), end());
    used_ += more.size();
  }
  std::string take() && {
    bytes_.resize(used_);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::size_t used_ = 0;
};

// input converted by cd in one pass. Where cd refuses the input, at the
// sequence `rest` begins with, refused(output, rest, incomplete) appends what
// stands for it and answers how many bytes to pass over; 0 ends the
// conversion. incomplete: the input ends inside a sequence.
template <typename Refused>
std::string convert_with(iconv_t cd, std::string_view input, std::size_t expected,
                         Refused refused) {
  if (cd == invalid_descriptor()) return {};
  Output out(expected);
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* dest = out.end();
    std::size_t dest_left = out.room();
    const std::size_t done = iconv(cd, &in, &in_left, &dest, &dest_left);
    const int error = errno;
    out.moved_to(dest);
    if (done != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      out.grow();
      continue;
    }
    const std::size_t skip = refused(out, std::string_view(in, in_left), error != EILSEQ);
    if (skip == 0) break;
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return std::move(out).take();
}

// The size a conversion most likely has, so that it rarely grows: GBK of
// Chinese text as many bytes as the input, UTF-16LE twice as many, UTF-8
// half as much again. Text beyond GBK may need more, and the output grows.
std::size_t expected_size(std::size_t input, Encoding from, Encoding to) {
  switch (to) {
    case Encoding::kGbk:
    case Encoding::kCp936:
      return input;
    case Encoding::kUtf16Le:
      return from == Encoding::kUtf16Le ? input : 2 * input;
    case Encoding::kUtf8:
      return from == Encoding::kUtf8 ? input : input + input / 2;
  }
  return input;
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A UTF-16 surrogate written in three bytes at the start of s
// (ED A0 80 to ED BF BF), or 0.
char16_t surrogate_at(std::string_view s) {
  if (s.size() < 3 || s[0] != '\xED') return 0;
  const auto second = static_cast<unsigned char>(s[1]), third = static_cast<unsigned char>(s[2]);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80) return 0;
  return static_cast<char16_t>(0xD000 | (second & 0x3F) << 6 | (third & 0x3F));
}

}  // namespace

std::string convert_encoding(std::string_view bytes, Encoding from, Encoding to) {
  if (bytes.empty()) return {};
  // ASCII is the same in GBK and UTF-8: most page markup never needs iconv.
  if (from != Encoding::kUtf16Le && to != Encoding::kUtf16Le && is_ascii(bytes))
    return std::string(bytes);
  const std::size_t unit = from == Encoding::kUtf16Le ? 2 : 1;
  // iconv converts what code page 936 has; where it stops, a character
  // beyond it is read or written in its extension form here.
  return convert_with(
      converters.between(from, to), bytes, expected_size(bytes.size(), from, to),
      [&](Output& out, std::string_view rest, bool incomplete) -> std::size_t {
        if (from == Encoding::kGbk) {
          const Decoded d = decode_extension(rest);
          if (d.width != 0) {
            out.append(form_in(to, d.code_point));
            return d.width;
          }
        }
        const Decoded d = incomplete ? Decoded{} : decode_one(converters.probe(from), rest);
        const std::string form =
            d.width != 0 && to == Encoding::kGbk ? extension_form(d.code_point) : std::string();
        out.append(form.empty() ? replacement_in(to) : std::string_view(form));
        if (incomplete) return 0;
        return d.width != 0 ? d.width : std::min(unit, rest.size());
      });
}

std::string utf8_to_cesu8(std::string_view utf8) {
  // Only a four-byte character, whose lead byte is F0 or above, changes.
  const bool beyond_ffff = std::any_of(
      utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
  if (!beyond_ffff) return convert_encoding(utf8, Encoding::kUtf8, Encoding::kUtf8);
  // Through UTF-16, where such a character is its surrogate pair already;
  // each unit is then written in UTF-8 on its own.
  const std::string units = convert_encoding(utf8, Encoding::kUtf8, Encoding::kUtf16Le);
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 2);
  for (std::size_t i = 0; i + 1 < units.size(); i += 2)
    append_utf8(out, static_cast<unsigned char>(units[i]) |
                         static_cast<char32_t>(static_cast<unsigned char>(units[i + 1])) << 8);
  return out;
}

std::string cesu8_to_utf8(std::string_view cesu8) {
  if (cesu8.find('\xED') == std::string_view::npos)
    return convert_encoding(cesu8, Encoding::kUtf8, Encoding::kUtf8);
  // To UTF-16 first: iconv refuses a surrogate written in three bytes, and
  // each is taken over here as the unit it stands for. The second pass joins
  // the pairs and turns the lone ones into U+FFFD.
  const std::string units = convert_with(
      converters.between(Encoding::kUtf8, Encoding::kUtf16Le), cesu8, 2 * cesu8.size(),
      [](Output& out, std::string_view rest, bool incomplete) -> std::size_t {
        const char16_t surrogate = surrogate_at(rest);
        const char16_t unit = surrogate != 0 ? surrogate : u'\uFFFD';
        const char little_endian[] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        out.append(std::string_view(little_endian, 2));
        if (surrogate != 0) return 3;
        return incomplete ? 0 : 1;
      });
  return convert_encoding(units, Encoding::kUtf16Le, Encoding::kUtf8);
}

void append_utf8(std::string& out, char32_t code_point) {
  const char32_t cp = code_point > 0x10FFFF ? char32_t{0xFFFD} : code_point;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace orvendel
