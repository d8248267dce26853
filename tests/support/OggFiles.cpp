/*
 * Decodes a whole Ogg Vorbis file with libvorbisfile into interleaved signed 16-bit samples,
 * reading 64 KiB of bytes at a time.
 */
#include "support/OggFiles.h"

#include <vorbis/vorbisfile.h>

namespace zt_test {

bool DecodeOggFile(const std::string& file, std::vector<short>* pcm, int* channels, int* rate,
                   const std::function<void(const std::string&)>& log) {
  OggVorbis_File vf;
  if (ov_fopen(file.c_str(), &vf) != 0) {
    if (log) log("Could not load sound: " + file);
    return false;
  }
  vorbis_info* info = ov_info(&vf, -1);
  // Only layouts of 1 to 8 channels are accepted.
  if (!info || info->channels < 1 || info->channels > 8) {
    ov_clear(&vf);
    if (log) log("Unsupported sound format: " + file);
    return false;
  }
  *channels = info->channels;
  *rate = static_cast<int>(info->rate);
  pcm->clear();
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    int bitstream = 0;
    // The arguments ask for little-endian, 16-bit, signed samples; got counts bytes, so it holds
    // got/2 samples.
    const long got = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &bitstream);
    if (got == 0) break;
    // OV_HOLE marks a gap in the data; reading goes on past it.
    if (got == OV_HOLE) continue;
    // A damaged stream, or a chained part with another layout that would read as noise.
    vorbis_info* part = ov_info(&vf, bitstream);
    if (got < 0 || !part || part->channels != *channels) {
      ok = false;
      break;
    }
    const short* samples = reinterpret_cast<const short*>(chunk.data());
    pcm->insert(pcm->end(), samples, samples + got / 2);
  }
  // On failure pcm keeps the samples decoded before the bad part.
  ov_clear(&vf);
  if (!ok && log) log("Damaged sound file: " + file);
  return ok;
}

}  // namespace zt_test
