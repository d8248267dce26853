#pragma once
#include <functional>
#include <string>
#include <vector>

namespace zt_test {
// Decodes a whole OGG file to interleaved 16-bit PCM, for tests that check the shipped
// sounds' length and loudness. False (and a line to log) on a missing or damaged file.
bool DecodeOggFile(const std::string& file, std::vector<short>* pcm, int* channels, int* rate,
                   const std::function<void(const std::string&)>& log);
}  // namespace zt_test
