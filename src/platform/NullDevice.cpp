/*
 * Provides graphics device, texture, buffer and effect objects that do no GPU work. They check
 * arguments and return D3D-style result codes, feed the shared frame counters (draws, uploaded
 * bytes, pixels, binds, copies, readbacks) and, while `recording` is set, log each call as a text
 * line in `calls` and each draw as a DrawRecord. A DrawRecord holds a copy of the draw's vertices
 * and a snapshot of the bound state. NullDirect3D builds the device and can be told to fail a
 * number of creation attempts; the device has similar fail knobs, and some of them are used up one
 * call at a time. Textures keep only their level-0 ARGB pixels, so Clear, uploads and ReadPixels
 * have visible results. BeginScene and EndScene keep a nesting depth, and Present closes the
 * frame's counters.
 */
#include "platform/NullDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Dds.h"
#include "platform/DeviceEffectFile.h"

namespace platform {

// ---- DrawRecord helpers ----
namespace {
// Reads the 4-byte float at off. It returns 0 when the read would run past the end, so asking for
// a vertex beyond the copied data gives zeros and not an out-of-range read.
float ReadF(const std::vector<uint8_t>& b, size_t off) {
  float f = 0.0f;
  if (off + 4 <= b.size()) std::memcpy(&f, b.data() + off, 4);
  return f;
}
}  // namespace
// The vertex layout read here puts x at byte 0 and y at byte 4 of each vertex. With stride 28,
// vertex 2 reads X at 56 and Y at 60.
float DrawRecord::X(int i) const { return ReadF(vertices, size_t(i) * stride); }
float DrawRecord::Y(int i) const { return ReadF(vertices, size_t(i) * stride + 4); }
// The packed 32-bit colour sits at byte 16 of the vertex. It is 0 when past the end.
uint32_t DrawRecord::Colour(int i) const {
  uint32_t c = 0;
  size_t off = size_t(i) * stride + 16;
  if (off + 4 <= vertices.size()) std::memcpy(&c, vertices.data() + off, 4);
  return c;
}
// set picks a texture-coordinate pair, 8 bytes apart from byte 20. With stride 36, vertex 1, set 1
// reads U at 36+20+8=64 and V at 68.
float DrawRecord::U(int i, int set) const { return ReadF(vertices, size_t(i) * stride + 20 + set * 8); }
float DrawRecord::V(int i, int set) const { return ReadF(vertices, size_t(i) * stride + 24 + set * 8); }

// ---- Resources ----
NullTexture::NullTexture(int w, int h, int levels, Format f, bool rt, std::shared_ptr<int> live,
                         std::shared_ptr<FrameCounters> counters)
    : live_(std::move(live)), counters_(std::move(counters)) {
  width_ = w;
  height_ = h;
  levels_ = levels;
  format_ = f;
  renderTarget_ = rt;
  // Only one level of pixels is kept, width*height entries. X8R8G8B8 starts as opaque black
  // because its top byte is set; every other format starts at zero.
  pixels.assign(size_t(w) * size_t(h), f == Format::X8R8G8B8 ? 0xFF000000u : 0u);
  // The counter is shared with the creating device. Each texture adds one here and takes it off in
  // its destructor, so the counter holds how many textures are alive.
  ++*live_;
}
NullTexture::~NullTexture() { --*live_; }

HRESULT NullTexture::UploadLevel(int level, int width, int height, const uint32_t* argb) {
  if (level < 0 || level >= levels_ || !argb) return D3DERR_INVALIDCALL;
  // Each mip level halves both sides and clamps at 1. For a 256x64 texture, level 7 must be 2x1
  // (256>>7=2, 64>>7=0, clamped to 1).
  int w = std::max(1, width_ >> level), h = std::max(1, height_ >> level);
  if (width != w || height != h) return D3DERR_INVALIDCALL;
  MarkContentChanged();
  // Only level 0 changes the stored pixels. Lower levels are checked and counted but not kept.
  if (level == 0) pixels.assign(argb, argb + size_t(w) * size_t(h));
  ++uploads;
  // Uncompressed uploads are counted at 4 bytes per pixel.
  if (counters_) counters_->bytesUploaded += uint64_t(w) * uint64_t(h) * 4u;
  return D3D_OK;
}

HRESULT NullTexture::UploadCompressedLevel(int level, int width, int height, const void* blocks,
                                           size_t bytes) {
  // The format check comes before the argument checks, so a non-block texture gets
  // WRONGTEXTUREFORMAT even with bad arguments.
  if (format_ != Format::DXT1 && format_ != Format::DXT3 && format_ != Format::DXT5)
    return D3DERR_WRONGTEXTUREFORMAT;
  if (level < 0 || level >= levels_ || !blocks) return D3DERR_INVALIDCALL;
  int w = std::max(1, width_ >> level), h = std::max(1, height_ >> level);
  // The byte count must match the format's block size for this level exactly. Any other size is
  // rejected.
  if (width != w || height != h || bytes != CompressedLevelSize(format_, w, h)) return D3DERR_INVALIDCALL;
  // Level 0 is decoded to ARGB through DecodeBlocks, so later reads see real colours and not raw
  // blocks.
  if (level == 0) {
    DecodedImage img;
    img.width = w;
    img.height = h;
    img.sourceFormat = format_;
    const auto* b = static_cast<const uint8_t*>(blocks);
    img.blocks.emplace_back(b, b + bytes);
    DecodeBlocks(&img);
    pixels = std::move(img.levels[0]);
  }
  ++uploads;
  // The compressed size is counted, not the decoded size.
  if (counters_) counters_->bytesUploaded += bytes;
  return D3D_OK;
}

namespace {
// One byte-vector class backs both vertex and index buffers. Lock hands out a pointer into `data`,
// and only one lock may be open at a time.
class NullBuffer : public VertexBuffer, public IndexBuffer {
 public:
  NullBuffer(uint32_t length, std::shared_ptr<FrameCounters> counters)
      : data(length), counters_(std::move(counters)) {}
  HRESULT Lock(uint32_t offset, uint32_t size, void** out, uint32_t) override {
    if (locked || !out) return D3DERR_INVALIDCALL;
    // A size of 0 means "to the end of the buffer". If offset is past the end, the subtraction
    // wraps, but the next check rejects that offset, so the wrapped value is never used.
    if (size == 0) size = uint32_t(data.size()) - offset;
    // The request is compared with the bytes left rather than computing offset+size, so the sum
    // cannot overflow. Length 64, offset 48, size 32: 32 > 16, so it is rejected.
    if (offset > data.size() || size > data.size() - offset) return D3DERR_INVALIDCALL;
    *out = data.data() + offset;
    locked = true;
    // The locked size is kept so that Unlock can count exactly those bytes as uploaded.
    lockSize_ = size;
    return D3D_OK;
  }
  // An unlock sends what was locked, as the OpenGL device does.
  HRESULT Unlock() override {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    if (counters_) counters_->bytesUploaded += lockSize_;
    return D3D_OK;
  }
  uint32_t Length() const override { return uint32_t(data.size()); }
  std::vector<uint8_t> data;
  bool locked = false;

 private:
  std::shared_ptr<FrameCounters> counters_;
  uint32_t lockSize_ = 0;
};
// These are distinct subclasses so the device can hand them out as vertex or index buffers.
// DrawIndexedPrimitive casts back through them to reach `data`.
class NullVB : public NullBuffer {
 public:
  using NullBuffer::NullBuffer;
};
class NullIB : public NullBuffer {
 public:
  using NullBuffer::NullBuffer;
};

// Serves an effect from a parsed EffectFile. It checks techniques, passes and parameter kinds, and
// logs begin, pass, end and float sets into the device's call list. dev_ is a plain pointer to the
// creating device.
class NullEffect : public Effect {
 public:
  NullEffect(NullDevice* dev, EffectFile file, std::string name)
      : dev_(dev), file_(std::move(file)), name_(std::move(name)) {}
  HRESULT FindNextValidTechnique(int from, int* technique) override {
    // Every technique counts as valid, so the result is just from, clamped at 0. With 3
    // techniques, from 1 gives 1; from 3 gives -1 and E_FAIL.
    if (from < 0) from = 0;
    if (from >= int(file_.techniques.size())) {
      *technique = -1;
      return E_FAIL;
    }
    *technique = from;
    return D3D_OK;
  }
  HRESULT SetTechnique(int t) override {
    if (t < 0 || t >= int(file_.techniques.size())) return D3DERR_INVALIDCALL;
    technique_ = t;
    return D3D_OK;
  }
  HRESULT Begin(int* passes) override {
    // Begin cannot nest; a second Begin is rejected until End.
    if (begun_) return D3DERR_INVALIDCALL;
    begun_ = true;
    // The pass count comes from the technique chosen by SetTechnique, which defaults to 0.
    if (passes) *passes = int(file_.techniques[size_t(technique_)].passes.size());
    if (dev_->recording) dev_->calls.push_back("EffectBegin " + name_);
    return D3D_OK;
  }
  HRESULT BeginPass(int pass) override {
    if (!begun_ || pass < 0 || pass >= int(file_.techniques[size_t(technique_)].passes.size()))
      return D3DERR_INVALIDCALL;
    // The effect name is put on the device so Snapshot tags later draws with it. EndPass clears it
    // whether or not recording is on.
    if (dev_->recording) dev_->activeEffect = name_;
    if (dev_->recording) dev_->calls.push_back("EffectBeginPass " + std::to_string(pass));
    return D3D_OK;
  }
  HRESULT EndPass() override {
    dev_->activeEffect.clear();
    if (dev_->recording) dev_->calls.push_back("EffectEndPass");
    return D3D_OK;
  }
  HRESULT End() override {
    if (!begun_) return D3DERR_INVALIDCALL;
    begun_ = false;
    if (dev_->recording) dev_->calls.push_back("EffectEnd");
    return D3D_OK;
  }
  HRESULT SetValue(const char* name, const void* data, int bytes) override {
    const EffectParam* p = file_.FindParam(name ? name : "");
    // Only float parameters are accepted. Just the first 4 bytes are read as one float, so the
    // other elements of a larger value are neither checked nor logged.
    if (!p || p->kind != EffectParam::Float || !data || bytes < 4) return D3DERR_INVALIDCALL;
    float f;
    std::memcpy(&f, data, 4);
    if (dev_->recording)
      dev_->calls.push_back(std::string("EffectSetValue ") + name + " " + std::to_string(f));
    return D3D_OK;
  }
  // The name and kind are checked, but the texture itself is not kept.
  HRESULT SetTexture(const char* name, Texture*) override {
    const EffectParam* p = file_.FindParam(name ? name : "");
    if (!p || p->kind != EffectParam::Texture) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }
  int TechniqueCount() const override { return int(file_.techniques.size()); }

 private:
  NullDevice* dev_;
  EffectFile file_;
  std::string name_;
  int technique_ = 0;
  bool begun_ = false;
};
}  // namespace

// ---- Factory ----
HRESULT NullDirect3D::GetAdapterIdentifier(AdapterIdentifier* out) {
  out->driver = "null";
  out->description = "Zentrak null device";
  out->deviceName = "null0";
  return D3D_OK;
}
HRESULT NullDirect3D::GetDeviceCaps(DeviceCaps* out) {
  *out = caps;
  return D3D_OK;
}
// Only the two 32-bit RGB formats are reported available; the adapter argument is ignored.
HRESULT NullDirect3D::CheckDeviceFormat(uint32_t, Format format) {
  return (format == Format::A8R8G8B8 || format == Format::X8R8G8B8) ? D3D_OK : D3DERR_NOTAVAILABLE;
}
void NullDirect3D::EnumAdapterModes(std::vector<DisplayMode>* out) {
  // There are four fixed modes, all at 60 Hz in X8R8G8B8.
  static const int modes[][2] = {{1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
  for (auto& m : modes) out->push_back(DisplayMode{m[0], m[1], 60, Format::X8R8G8B8});
}
HRESULT NullDirect3D::CreateDevice(SDL_Window* window, VertexProcessing vp, PresentParameters* params,
                                   std::unique_ptr<Device>* out) {
  // Each attempt appends its vertex-processing choice, failed ones included, so the order of
  // attempts can be checked afterwards.
  createAttempts.push_back(vp);
  // A count of forced failures: each call uses up one and returns NOTAVAILABLE.
  if (failCreateAttempts > 0) {
    --failCreateAttempts;
    return D3DERR_NOTAVAILABLE;
  }
  // The params are copied, so filling in the window size never changes the caller's struct.
  PresentParameters p = *params;
  // A windowed back buffer takes the window's size, as a real device would.
  if (window && (p.backBufferWidth <= 0 || p.backBufferHeight <= 0))
    SDL_GetWindowSize(window, &p.backBufferWidth, &p.backBufferHeight);
  // Without a window, or with a non-positive window size, the back buffer falls back to 1024x768.
  if (p.backBufferWidth <= 0) p.backBufferWidth = 1024;
  if (p.backBufferHeight <= 0) p.backBufferHeight = 768;
  // Effects need both the factory's shaderSupport flag and a pixel-shader major version of 2 or
  // more in caps.
  auto dev = std::make_unique<NullDevice>(p, shaderSupport && caps.pixelShaderMajor >= 2);
  // lastDevice does not own the device; the caller owns it through out.
  lastDevice = dev.get();
  *out = std::move(dev);
  return D3D_OK;
}

// ---- Device ----
NullDevice::NullDevice(const PresentParameters& params, bool shaderSupport)
    : width_(params.backBufferWidth > 0 ? params.backBufferWidth : 1024),
      height_(params.backBufferHeight > 0 ? params.backBufferHeight : 768),
      shaderSupport_(shaderSupport),
      live_(std::make_shared<int>(0)) {
  // The viewport starts out covering the whole back buffer.
  viewport_.width = width_;
  viewport_.height = height_;
}
NullDevice::~NullDevice() = default;

// A call matches when it equals prefix or continues with a space after it. "Clear" matches "Clear
// 1 FF000000 1 0", but "Set" does not match "SetFVF 0x1C4".
int NullDevice::CountCalls(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0 && (c.size() == prefix.size() || c[prefix.size()] == ' '))
      ++n;
  return n;
}

HRESULT NullDevice::TestCooperativeLevel() { return cooperativeLevel; }

HRESULT NullDevice::Reset(const PresentParameters& params) {
  // Reset is logged even when it fails. failReset is one-shot: it is returned once and then set
  // back to D3D_OK.
  if (recording) Record("Reset");
  if (failReset != D3D_OK) {
    HRESULT hr = failReset;
    failReset = D3D_OK;
    return hr;
  }
  // A non-positive size keeps the previous one.
  if (params.backBufferWidth > 0) width_ = params.backBufferWidth;
  if (params.backBufferHeight > 0) height_ = params.backBufferHeight;
  ++resets;
  // The render target, all texture stages, the stream and the indices are unbound, and the
  // viewport returns to the full back buffer. Render, sampler and stage states, the FVF and the
  // scissor stay as they were.
  cooperativeLevel = D3D_OK;
  renderTarget_ = nullptr;
  for (auto& t : textures_) t = nullptr;
  stream_ = nullptr;
  indices_ = nullptr;
  viewport_ = Viewport{0, 0, width_, height_, 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT NullDevice::BeginScene() {
  if (recording) Record("BeginScene");
  // failBeginScene is not used up: BeginScene keeps failing, without raising the depth, until it
  // is changed.
  if (failBeginScene != D3D_OK) return failBeginScene;
  ++sceneDepth;
  return D3D_OK;
}
HRESULT NullDevice::EndScene() {
  if (recording) Record("EndScene");
  // sceneDepth counts open scenes. An EndScene with none open is rejected.
  if (sceneDepth <= 0) return D3DERR_INVALIDCALL;
  --sceneDepth;
  return D3D_OK;
}
HRESULT NullDevice::Finish() {
  if (recording) Record("Finish");
  return D3D_OK;
}
HRESULT NullDevice::Present() {
  if (recording) Record("Present");
  EndFrameCounters();  // every present closes the frame, even one that fails
  // failPresent persists across calls. A lost device returns DEVICELOST and does not count a
  // present.
  if (failPresent != D3D_OK) return failPresent;
  if (cooperativeLevel == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  ++presents;
  return D3D_OK;
}
HRESULT NullDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  char buf[96];
  // The log line shows the colour as 8 hex digits and z with %g, for example "Clear 1 FF000000 1
  // 0".
  std::snprintf(buf, sizeof buf, "Clear %u %08X %g %u", flags, argb, double(z), stencil);
  if (recording) Record(buf);
  // Cleared pixels are counted over the clip area even with no render target bound. Only a bound
  // off-screen target has its pixels filled, because the back buffer keeps none.
  if (flags & CLEAR_TARGET) CountClearPixels(CountClip());
  if (renderTarget_ && (flags & CLEAR_TARGET)) {
    auto* t = static_cast<NullTexture*>(renderTarget_);
    std::fill(t->pixels.begin(), t->pixels.end(), argb);
  }
  return D3D_OK;
}
HRESULT NullDevice::SetViewport(const Viewport& vp) {
  if (recording)
    Record("SetViewport " + std::to_string(vp.x) + " " + std::to_string(vp.y) + " " +
           std::to_string(vp.width) + " " + std::to_string(vp.height));
  // Zero sizes are allowed and negative ones rejected. The call is logged before this check.
  if (vp.width < 0 || vp.height < 0) return D3DERR_INVALIDCALL;
  viewport_ = vp;
  return D3D_OK;
}
HRESULT NullDevice::GetViewport(Viewport* vp) {
  *vp = viewport_;
  return D3D_OK;
}
HRESULT NullDevice::SetScissorRect(const Rect& r) {
  scissor_ = r;
  if (recording) Record("SetScissorRect");
  return D3D_OK;
}

HRESULT NullDevice::SetRenderState(RenderState state, uint32_t value) {
  int i = int(state);
  // Out-of-range states are rejected before logging, so they never appear in `calls`.
  if (i < 0 || i >= int(RenderState::Count)) return D3DERR_INVALIDCALL;
  if (recording)
    Record(std::string("SetRenderState ") + RenderStateName(state) + " " + std::to_string(value));
  states_.SetRender(state, value);
  return D3D_OK;
}
uint32_t NullDevice::GetRenderState(RenderState state) const { return states_.Render(state); }
HRESULT NullDevice::SetSamplerState(int stage, SamplerState state, uint32_t value) {
  int i = int(state);
  if (stage < 0 || stage >= kMaxStages || i < 0 || i >= int(SamplerState::Count)) return D3DERR_INVALIDCALL;
  if (recording)
    Record("SetSamplerState " + std::to_string(stage) + " " + SamplerStateName(state) + " " +
           std::to_string(value));
  states_.SetSampler(stage, state, value);
  return D3D_OK;
}
uint32_t NullDevice::GetSamplerState(int stage, SamplerState state) const {
  return states_.Sampler(stage, state);
}
HRESULT NullDevice::SetTextureStageState(int stage, StageState state, uint32_t value) {
  int i = int(state);
  if (stage < 0 || stage >= kMaxStages || i < 0 || i >= int(StageState::Count)) return D3DERR_INVALIDCALL;
  if (recording)
    Record("SetTextureStageState " + std::to_string(stage) + " " + StageStateName(state) + " " +
           std::to_string(value));
  states_.SetStage(stage, state, value);
  return D3D_OK;
}
uint32_t NullDevice::GetTextureStageState(int stage, StageState state) const {
  return states_.Stage(stage, state);
}
HRESULT NullDevice::SetFVF(uint32_t fvf) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SetFVF 0x%X", fvf);
  if (recording) Record(buf);
  // Only the engine's two vertex formats are accepted. The call is logged even when it is
  // rejected.
  if (fvf != FVF_ENGINE && fvf != FVF_TWOUV) return D3DERR_INVALIDCALL;
  fvf_ = fvf;
  return D3D_OK;
}

HRESULT NullDevice::CreateTexture(int width, int height, int levels, uint32_t usage, Format format, Pool pool,
                                  std::unique_ptr<Texture>* out) {
  if (recording)
    Record("CreateTexture " + std::to_string(width) + " " + std::to_string(height) + " " +
           FormatName(format));
  // out is cleared first, so every failing path leaves it null.
  out->reset();
  // Forced failures are used up one per call and are checked before the arguments, so they fire
  // even for bad sizes.
  if (failCreateTexture > 0) {
    --failCreateTexture;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
  bool rt = (usage & USAGE_RENDERTARGET) != 0;
  // Render targets must live in the Default pool.
  if (rt && pool != Pool::Default) return D3DERR_INVALIDCALL;
  // A level count of 0 or less asks for the full chain: 1 plus the number of halvings of the
  // larger side. For 300x100: 300, 150, 75, 37, 18, 9, 4, 2 gives 8 halvings, so 9 levels.
  if (levels <= 0) {
    levels = 1;
    for (int s = std::max(width, height); s > 1; s >>= 1) ++levels;
  }
  *out = std::make_unique<NullTexture>(width, height, levels, format, rt, live_, counters_);
  return D3D_OK;
}
HRESULT NullDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, Pool,
                                       std::unique_ptr<VertexBuffer>* out) {
  if (recording) Record("CreateVertexBuffer " + std::to_string(length));
  // Of the two buffer kinds, only vertex buffers have a forced-failure count.
  if (failCreateVertexBuffer > 0) {
    --failCreateVertexBuffer;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  if (length == 0) return D3DERR_INVALIDCALL;
  *out = std::make_unique<NullVB>(length, counters_);
  return D3D_OK;
}
HRESULT NullDevice::CreateIndexBuffer(uint32_t length, uint32_t, Pool, std::unique_ptr<IndexBuffer>* out) {
  if (recording) Record("CreateIndexBuffer " + std::to_string(length));
  if (length == 0) return D3DERR_INVALIDCALL;
  *out = std::make_unique<NullIB>(length, counters_);
  return D3D_OK;
}
HRESULT NullDevice::CreateEffectFromFile(const std::string& path, std::unique_ptr<Effect>* out,
                                         std::string* errors) {
  if (recording) Record("CreateEffectFromFile " + path);
  out->reset();
  // Without shader support, effect creation fails with NOTAVAILABLE and a short error text.
  if (!shaderSupport_) {
    if (errors) *errors = "no shader support";
    return D3DERR_NOTAVAILABLE;
  }
  EffectFile file;
  // Parse errors come from LoadEffectFile through errors and turn into E_FAIL.
  if (!LoadEffectFile(path, &file, errors)) return E_FAIL;
  *out = std::make_unique<NullEffect>(this, std::move(file), path);
  return D3D_OK;
}

HRESULT NullDevice::SetTexture(int stage, Texture* texture) {
  if (stage < 0 || stage >= kMaxStages) return D3DERR_INVALIDCALL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "SetTexture %d %p", stage, static_cast<void*>(texture));
  if (recording) Record(buf);
  // A bind is counted only when the stage's texture changes, so binding the same pointer again
  // costs nothing.
  if (textures_[stage] != texture) ++counters_->textureBinds;
  textures_[stage] = texture;
  return D3D_OK;
}
Texture* NullDevice::GetTexture(int stage) const {
  return stage >= 0 && stage < kMaxStages ? textures_[stage] : nullptr;
}
HRESULT NullDevice::SetRenderTarget(Texture* target) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "SetRenderTarget %p", static_cast<void*>(target));
  if (recording) Record(buf);
  // Null selects the back buffer. A texture made without the render-target usage is rejected.
  if (target && !target->IsRenderTarget()) return D3DERR_INVALIDCALL;
  // A switch is counted only on change, but the target is marked changed on every call, even when
  // it is already bound.
  if (renderTarget_ != target) ++counters_->targetSwitches;
  if (target) target->MarkContentChanged();
  renderTarget_ = target;
  // Every call resets the viewport to the full size of the new target, so a viewport must be set
  // after the target.
  viewport_ =
      Viewport{0, 0, target ? target->Width() : width_, target ? target->Height() : height_, 0.0f, 1.0f};
  return D3D_OK;
}
HRESULT NullDevice::SetStreamSource(VertexBuffer* vb, uint32_t offset, uint32_t stride) {
  // Only the stride is logged. The buffer is not checked here and may be null until a draw uses
  // it.
  if (recording) Record("SetStreamSource " + std::to_string(stride));
  stream_ = vb;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}
HRESULT NullDevice::SetIndices(IndexBuffer* ib) {
  if (recording) Record("SetIndices");
  indices_ = ib;
  return D3D_OK;
}

// Copies the state a draw depends on: the first two texture stages, blending, stage-0 sampler and
// stage states, stage 1's colour op, the active effect and the viewport. The LOD bias is stored as
// float bits and turned back into a float.
DrawRecord NullDevice::Snapshot(PrimitiveType type, int prims, int stride) const {
  DrawRecord r;
  r.type = type;
  r.primitiveCount = prims;
  r.stride = stride;
  r.fvf = fvf_;
  r.textures[0] = textures_[0];
  r.textures[1] = textures_[1];
  r.renderTarget = renderTarget_;
  r.srcBlend = states_.rs[int(RenderState::SrcBlend)];
  r.destBlend = states_.rs[int(RenderState::DestBlend)];
  r.blendEnabled = states_.rs[int(RenderState::AlphaBlendEnable)] != 0;
  r.minFilter = states_.ss[0][int(SamplerState::MinFilter)];
  r.magFilter = states_.ss[0][int(SamplerState::MagFilter)];
  r.mipLodBias = BitsFloat(states_.ss[0][int(SamplerState::MipLodBias)]);
  r.mipFilter = states_.ss[0][int(SamplerState::MipFilter)];
  r.maxMipLevel = states_.ss[0][int(SamplerState::MaxMipLevel)];
  r.colorOp0 = states_.ts[0][int(StageState::ColorOp)];
  r.colorArg1_0 = states_.ts[0][int(StageState::ColorArg1)];
  r.colorOp1 = states_.ts[1][int(StageState::ColorOp)];
  r.effect = activeEffect;
  r.viewport = viewport_;
  return r;
}

HRESULT NullDevice::DrawPrimitiveUP(PrimitiveType type, int primitiveCount, const void* vertices,
                                    int stride) {
  if (recording)
    Record("DrawPrimitiveUP " + std::to_string(int(type)) + " " + std::to_string(primitiveCount) + " " +
           std::to_string(stride));
  // The stride must equal the size that the current FVF implies.
  if (!vertices || primitiveCount <= 0 || stride != FvfStride(fvf_)) return D3DERR_INVALIDCALL;
  const int vertexCount = VerticesForPrimitives(type, primitiveCount);
  if (recording) {
    DrawRecord r = Snapshot(type, primitiveCount, stride);
    r.vertexCount = vertexCount;
    const auto* p = static_cast<const uint8_t*>(vertices);
    // Exactly vertexCount*stride bytes are copied from the caller's memory.
    r.vertices.assign(p, p + size_t(r.vertexCount) * size_t(stride));
    draws.push_back(std::move(r));
  }
  ++counters_->draws;
  // Vertices passed by pointer are counted as uploaded on every draw.
  counters_->bytesUploaded += uint64_t(vertexCount) * uint64_t(stride);
  // Handed over as the drawing device would (nothing to hand to: only counted).
  QueueForHandOver(CountDrawPixels(type, primitiveCount, static_cast<const uint8_t*>(vertices),
                                   size_t(vertexCount) * size_t(stride), stride, nullptr, 0, 0, 0,
                                   CountClip(), TargetWidth(), TargetHeight()));
  return D3D_OK;
}

HRESULT NullDevice::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, int minIndex, int numVertices,
                                         int startIndex, int primitiveCount) {
  if (recording)
    Record("DrawIndexedPrimitive " + std::to_string(int(type)) + " " + std::to_string(baseVertex) + " " +
           std::to_string(minIndex) + " " + std::to_string(numVertices) + " " + std::to_string(startIndex) +
           " " + std::to_string(primitiveCount));
  // The bound stream and indices are assumed to be buffers made by this device. Their bytes are
  // read directly.
  auto* vb = static_cast<NullBuffer*>(static_cast<NullVB*>(stream_));
  auto* ib = static_cast<NullBuffer*>(static_cast<NullIB*>(indices_));
  if (!vb || !ib || primitiveCount <= 0 || streamStride_ == 0) return D3DERR_INVALIDCALL;
  // Drawing from a buffer that is still locked is rejected.
  if (vb->locked || ib->locked) return D3DERR_INVALIDCALL;
  // Pixels are counted only when the stream offset lies inside the buffer. They are counted from
  // the remaining vertex bytes and the whole index buffer, whether or not recording is on.
  if (streamOffset_ < vb->data.size())
    QueueForHandOver(CountDrawPixels(type, primitiveCount, vb->data.data() + streamOffset_,
                                     vb->data.size() - streamOffset_, int(streamStride_), ib->data.data(),
                                     ib->data.size(), startIndex, baseVertex, CountClip(), TargetWidth(),
                                     TargetHeight()));
  // When not recording, the draw is counted without reading the indices.
  if (!recording) {
    ++counters_->draws;
    return D3D_OK;
  }
  DrawRecord r = Snapshot(type, primitiveCount, int(streamStride_));
  r.indexed = true;
  r.baseVertex = baseVertex;
  int count = VerticesForPrimitives(type, primitiveCount);
  r.vertexCount = count;
  // Indices are 16-bit and must lie in [minIndex, minIndex+numVertices). Vertices are copied in
  // index order, so the record holds un-indexed vertices. startIndex 6, i 0 reads bytes 12-13;
  // index 3 with baseVertex 10, stride 28 and offset 0 copies bytes 364-391.
  for (int i = 0; i < count; ++i) {
    size_t ioff = size_t(startIndex + i) * 2;
    // A bad index returns early, so that draw is neither recorded nor counted in `draws`.
    if (ioff + 2 > ib->data.size()) return D3DERR_INVALIDCALL;
    uint16_t idx;
    std::memcpy(&idx, ib->data.data() + ioff, 2);
    if (idx < minIndex || idx >= minIndex + numVertices) return D3DERR_INVALIDCALL;
    size_t voff = streamOffset_ + size_t(baseVertex + idx) * streamStride_;
    if (voff + streamStride_ > vb->data.size()) return D3DERR_INVALIDCALL;
    r.vertices.insert(r.vertices.end(), vb->data.begin() + long(voff),
                      vb->data.begin() + long(voff + streamStride_));
  }
  draws.push_back(std::move(r));
  ++counters_->draws;
  return D3D_OK;
}

HRESULT NullDevice::StretchRect(Texture* source, const Rect*, Texture* dest, const Rect* destRect) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "StretchRect %p %p", static_cast<void*>(source), static_cast<void*>(dest));
  if (recording) Record(buf);
  // At least one side must be given, and any texture given must be a render target; null means the
  // back buffer.
  if ((!source && !dest) || (dest && !dest->IsRenderTarget()) || (source && !source->IsRenderTarget()))
    return D3DERR_INVALIDCALL;
  if (dest) dest->MarkContentChanged();
  const int w = dest ? dest->Width() : width_, h = dest ? dest->Height() : height_;
  // Pixels are counted over destRect, or over the whole destination when destRect is null.
  counters_->drawnPixels += StretchPixels(destRect ? *destRect : Rect{0, 0, w, h}, w, h);
  ++counters_->copies;
  return D3D_OK;
}

HRESULT NullDevice::ReadPixels(Texture* source, const Rect& rect, std::vector<uint32_t>* argb) {
  if (recording) Record("ReadPixels");
  // A readback is counted even when the rectangle is then rejected.
  ++counters_->readbacks;
  int w = source ? source->Width() : width_, h = source ? source->Height() : height_;
  // The rectangle is half-open, must not be empty and must lie inside the source.
  if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h || rect.right <= rect.left ||
      rect.bottom <= rect.top)
    return D3DERR_INVALIDCALL;
  int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  // Reads from the back buffer return opaque black. Reads from a texture copy its level-0 pixels
  // row by row: rect {2,1,4,3} on a width-8 texture takes out[0] from pixels[1*8+2], which is
  // pixels[10].
  argb->assign(size_t(rw) * size_t(rh), 0xFF000000u);
  if (source) {
    auto* t = static_cast<NullTexture*>(source);
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x)
        (*argb)[size_t(y) * rw + x] = t->pixels[size_t(rect.top + y) * w + rect.left + x];
  }
  return D3D_OK;
}

}  // namespace platform
