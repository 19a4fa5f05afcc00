#include "gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "warning.h"

namespace macro {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (!valid()) {
      desktop::warn(std::string("cannot convert from ") + from + " to " + to +
                    " (iconv: " + desktop::errorText(errno) + "): the text is left empty");
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }

  // (iconv_t)-1 is iconv_open's failure value.
  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of input; an input sequence that cannot be converted is
  // skipped by skipLength(rest) bytes and replaced by `replacement`.
  template <typename SkipLength>
  std::string convert(std::string_view input, std::string_view replacement, SkipLength skipLength) {
    std::string output;
    if (!valid()) return output;
    char* in = const_cast<char*>(input.data());  // iconv's signature; it does not write
    std::size_t inLeft = input.size();
    std::array<char, 256> buffer{};
    while (inLeft > 0) {
      char* out = buffer.data();
      std::size_t outLeft = buffer.size();
      const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
      output.append(buffer.data(), buffer.size() - outLeft);
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ, or EINVAL for a sequence cut off at the end.
      output.append(replacement);
      const std::size_t skip = std::min(inLeft, skipLength(std::string_view(in, inLeft)));
      in += skip;
      inLeft -= skip;
    }
    return output;
  }

 private:
  iconv_t cd_;
};

// The length of the UTF-8 sequence that starts `rest`, 1 for a stray byte.
std::size_t utf8SequenceLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest.front());
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i == rest.size()) return i;  // cut off by the end: one character
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
  return Converter("UTF-8", "CP936").convert(gbk, "\xEF\xBF\xBD", [](std::string_view) {
    return std::size_t{1};
  });
}

std::string utf8ToGbk(std::string_view utf8) {
  return Converter("CP936", "UTF-8").convert(utf8, "?", utf8SequenceLength);
}

}  // namespace macro
