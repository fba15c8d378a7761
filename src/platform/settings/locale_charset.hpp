// The character set that text goes out in, as the locale or a setting names
// it: the one rule for the terminal and for find's output.
#pragma once

#include "text/charset.hpp"

namespace vellum::platform {

// Sets the process locale from the environment and chooses the character
// set: kCp437 or kUtf8 as named; kLocale (or any other) the locale's own
// set: UTF-8; CP437; another 8-bit set through the locale's conversions; the
// C/POSIX locale, nearly always a UTF-8 terminal with LC_ALL=C, as UTF-8
// where C.UTF-8 exists (LC_CTYPE is then C.UTF-8) and ASCII where not.
text::Charset ChooseCharset(text::CharsetName choice);

}  // namespace vellum::platform
