// favicon.ico, made in code rather than kept as a binary file.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "web/pages/site_assets.hpp"

namespace vellum::web {
namespace {

// favicon.ico, drawn here from the same shapes as favicon.svg: a 32 x 32
// icon of 32-bit pixels (the BMP form every browser reads), each pixel the
// mean of 4 x 4 samples so that the edges are smooth as the SVG's.
constexpr int kIconSize = 32;
constexpr int kSamples = 4;

struct Colour {
  double blue = 0, green = 0, red = 0, alpha = 0;
};

// The SVG's picture at a point: the rounded square (corners of radius 4),
// the grey disc of radius 12 in a yellow ring 2 wide, the hole of radius 3.
Colour IconAt(double x, double y) {
  constexpr Colour kBlue{0xAA, 0, 0, 255}, kGrey{0xAA, 0xAA, 0xAA, 255};
  constexpr Colour kYellow{0x55, 0xFF, 0xFF, 255}, kClear{};
  const double cx = std::clamp(x, 4.0, 28.0), cy = std::clamp(y, 4.0, 28.0);
  if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > 16.0) return kClear;
  const double r = std::hypot(x - 16.0, y - 16.0);
  if (r <= 3.0 || r > 13.0) return kBlue;
  return r <= 11.0 ? kGrey : kYellow;
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string MakeFavIconIco() {
  constexpr std::uint32_t kPixelBytes = kIconSize * kIconSize * 4;
  constexpr std::uint32_t kMaskBytes = kIconSize * kIconSize / 8;  // rows of 4 bytes
  constexpr std::uint32_t kHeaderBytes = 40;
  std::string out;
  // The icon directory: one image, then where it is.
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, 1, 2);  // an icon
  AppendLittleEndian(out, 1, 2);  // of one image
  out += static_cast<char>(kIconSize);
  out += static_cast<char>(kIconSize);
  AppendLittleEndian(out, 0, 2);  // no palette
  AppendLittleEndian(out, 1, 2);  // planes
  AppendLittleEndian(out, 32, 2);
  AppendLittleEndian(out, kHeaderBytes + kPixelBytes + kMaskBytes, 4);
  AppendLittleEndian(out, 22, 4);  // right after this directory
  // The bitmap's header: twice the height, for the pixels and the mask.
  AppendLittleEndian(out, kHeaderBytes, 4);
  AppendLittleEndian(out, kIconSize, 4);
  AppendLittleEndian(out, 2 * kIconSize, 4);
  AppendLittleEndian(out, 1, 2);
  AppendLittleEndian(out, 32, 2);
  AppendLittleEndian(out, 0, 4);  // not compressed
  AppendLittleEndian(out, kPixelBytes + kMaskBytes, 4);
  for (int i = 0; i < 4; ++i) AppendLittleEndian(out, 0, 4);
  // Rows bottom up, blue green red alpha, each colour weighted by its cover.
  std::string mask;
  for (int row = kIconSize - 1; row >= 0; --row) {
    std::uint32_t clear_bits = 0;
    for (int column = 0; column < kIconSize; ++column) {
      Colour sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const auto c = IconAt(column + (sx + 0.5) / kSamples, row + (sy + 0.5) / kSamples);
          sum = {sum.blue + c.blue * c.alpha, sum.green + c.green * c.alpha,
                 sum.red + c.red * c.alpha, sum.alpha + c.alpha};
        }
      }
      const double cover = sum.alpha > 0 ? sum.alpha : 1;
      for (const double part : {sum.blue / cover, sum.green / cover, sum.red / cover,
                                sum.alpha / (kSamples * kSamples)}) {
        out += static_cast<char>(static_cast<std::uint8_t>(std::lround(part)));
      }
      if (sum.alpha == 0) clear_bits |= 0x80000000U >> column;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
      mask += static_cast<char>((clear_bits >> shift) & 0xFF);  // the leftmost pixel first
    }
  }
  return out + mask;
}

}  // namespace

std::string FavIconIco() { return MakeFavIconIco(); }

}  // namespace vellum::web
