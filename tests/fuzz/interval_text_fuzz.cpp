// libFuzzer target for the interval parser: it must never crash or trip a
// sanitizer, and its results must hold together on any bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interval_reference.h"
#include "interval_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = macro::textToNumber(text);
  const std::int32_t period = macro::intervalFromText(text);
  if (std::isnan(value)) std::abort();
  // An independent model of the grammar folds the same bytes and gives the
  // same value and period. (A fold of its own can differ where no number
  // shows it: in a byte that is no digit.)
  const std::string folded = macro::foldFullWidth(text);
  if (folded != testing_support::referenceFold(text)) std::abort();
  const double expected = testing_support::referenceTextToNumber(text);
  if (!(value == expected && std::signbit(value) == std::signbit(expected))) std::abort();
  if (period != testing_support::referenceIntervalFromText(text)) std::abort();
  // Folding twice changes nothing more, and the parser sees the folded text.
  if (macro::foldFullWidth(folded) != folded) std::abort();
  if (macro::intervalFromText(folded) != period) std::abort();
  // A finite value whose magnitude fits 31 bits is the truncated period.
  if (std::fabs(value) < 2147483648.0 && period != static_cast<std::int32_t>(value)) std::abort();
  return 0;
}
