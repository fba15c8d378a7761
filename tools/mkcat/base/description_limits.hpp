// How long a description may be, which every room that reads one keeps to.
#pragma once

#include <cstddef>

namespace vellum::mkcat {

// The most lines a description keeps from its source (a FILE_ID.DIZ, a
// list's entry; the DIZ convention says 10, real ones run to 40). Past it
// the description is cut, and the cut is counted.
inline constexpr std::size_t kMaxDescriptionLines = 30;

}  // namespace vellum::mkcat
