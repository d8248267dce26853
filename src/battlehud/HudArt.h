#pragma once
// The drawing helpers the battle HUD's own windows share: translated words, plain fills,
// panel art in bands and text in the HUD's font.
#include <cstdint>
#include <string>

class CLoadedTexture;

namespace hud_art {
constexpr uint32_t kGrey = 0xff787878;
constexpr uint32_t kWhite = 0xffffffff;

// The key's translation, or the key itself when it has none.
std::string Translated(const char* key);
// The untextured look: a plain white texel of the deployment squares' art.
CLoadedTexture* Plain();
void FillRect(float l, float t, float r, float b, uint32_t colour);
// Panel art cut into bands, each drawn over the span its art reaches.
void QueueBanded(CLoadedTexture* art, float left, float top, float right, float bottom, float u0, float v0,
                 float u1, float v1, uint32_t colour);
// Text in the HUD's font ("18.dds" at 16), aligned 0 left, 1 right, 2 centred.
void PrintAt(int align, const std::string& text, float x, float y, uint32_t colour);
// Battle time as "m:ss".
std::string Clock(float ms);
}  // namespace hud_art
