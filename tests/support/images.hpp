#pragma once
#include <cstdint>
#include <string>

namespace kelvarinth::testsupport {

// A real PNG of one colour, small enough to write inline and whole enough to decode: photos
// are decoded before they are stored, so a test needs pictures, not just their first bytes.
std::string SolidPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The same as a baseline JPEG.
std::string SolidJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace kelvarinth::testsupport
