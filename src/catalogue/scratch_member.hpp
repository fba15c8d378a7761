// A file of the scratch directory that a command made (an unpacked listing,
// "User.lst"), deleted by Delete() when the command is done with it, or by the
// destructor when the command ends early (a fatal error or a stop signal on
// its way up). The early path keeps quiet: the failure under way is the one
// to report, and the file may not even have been made yet.
#pragma once

#include <string>
#include <utility>

#include "catalogue/catalogue.hpp"

namespace vellum::catalogue {

class ScratchMember {
 public:
  ScratchMember(Catalogue& catalogue, std::string name)
      : catalogue_(catalogue), name_(std::move(name)) {}
  ~ScratchMember() {
    if (deleted_) return;
    try {
      catalogue_.DeleteMember(name_);
    } catch (...) {  // nothing to add to the failure already under way
    }
  }
  ScratchMember(const ScratchMember&) = delete;
  ScratchMember& operator=(const ScratchMember&) = delete;

  const std::string& name() const { return name_; }

  // Deletes the file; a failure here is the design's fatal one.
  void Delete() {
    deleted_ = true;
    catalogue_.DeleteMember(name_);
  }

 private:
  Catalogue& catalogue_;
  std::string name_;
  bool deleted_ = false;
};

}  // namespace vellum::catalogue
