#include "platform/GLDevice.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DeviceStates.h"
#include "platform/GLEffect.h"
#include "platform/GLResources.h"
#include "platform/GLShaders.h"

namespace platform {
namespace gl {
namespace {

GLenum GLBlend(uint32_t b) {
  switch (b) {
    case BLEND_ZERO:
      return GL_ZERO;
    case BLEND_ONE:
      return GL_ONE;
    case BLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    default:
      return GL_ONE;
  }
}
// In a target that gathers a layer, what the scene's share of a pixel (its alpha) is
// multiplied by: the colour's own destination factor where that is one number, else the
// share is kept.
GLenum SeeThroughFactor(uint32_t destBlend) {
  const bool oneNumber =
      destBlend == BLEND_ZERO || destBlend == BLEND_SRCALPHA || destBlend == BLEND_INVSRCALPHA;
  return oneNumber ? GLBlend(destBlend) : GL_ONE;
}
GLenum GLBlendOp(uint32_t op) {
  switch (op) {
    case BLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
      return GL_MIN;
    case BLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}
GLenum GLMode(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList:
      return GL_POINTS;
    case PrimitiveType::LineList:
      return GL_LINES;
    case PrimitiveType::LineStrip:
      return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
      return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
      return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// ---------------------------------------------------------------------------------
class GLDevice : public Device {
 public:
  GLDevice(SDL_Window* window, SDL_GLContext ctx, const PresentParameters& params)
      : window_(window), ctx_(ctx), alive_(std::make_shared<bool>(true)), params_(params) {
    UpdateBackBufferSize();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &streamVbo_);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glGenSamplers(2, samplers_);
    glBindSampler(0, samplers_[0]);
    glBindSampler(1, samplers_[1]);
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, &log);
    auto build = [&](const std::string& source, ProgramInfo* info) {
      if (!vs) return;
      GLuint fs = Compile(GL_FRAGMENT_SHADER, source, &log);
      if (!fs) return;
      GLuint prog = Link(vs, fs, &log);
      glDeleteShader(fs);
      if (prog) info->Lookup(prog);
    };
    build(kFixedFragmentShader, &fixed_);
    for (int kind = 0; kind < kFastPrograms; ++kind)
      for (int cut = 0; cut < 2; ++cut)
        build(FastFragmentShader(FastProgram(kind), cut != 0), &fast_[kind][cut]);
    if (vs) glDeleteShader(vs);
    fixedProgram_ = fixed_.id;
    if (!fixedProgram_) SDL_Log("Zentrak: fixed-function shader failed: %s", log.c_str());
    samplersDirty_[0] = samplersDirty_[1] = true;
    viewport_ = Viewport{0, 0, bbWidth_, bbHeight_, 0.0f, 1.0f};
    // A CPU rasteriser decodes an S3TC block for every texel it fetches; decoded once at
    // load, the same art costs four times the memory but samples much faster.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s3tc_ = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc") && !IsSoftwareRasteriser(renderer);
    // A display's swap waits for its refresh, which the frame pacing counts on: only a
    // software renderer's swaps are put off.
    deferSwaps_ = IsSoftwareRasteriser(renderer);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);
  }

  ~GLDevice() override {
    SDL_GL_MakeCurrent(window_, ctx_);
    ForgetHandOverSync();
    if (fixed_.id) glDeleteProgram(fixed_.id);
    for (auto& kind : fast_)
      for (ProgramInfo& p : kind)
        if (p.id) glDeleteProgram(p.id);
    DeleteVirtualBackBuffer();
    glDeleteSamplers(2, samplers_);
    glDeleteBuffers(1, &streamVbo_);
    glDeleteVertexArrays(1, &vao_);
    *alive_ = false;
    SDL_GL_DeleteContext(ctx_);
  }

  // ---- Frame ----
  HRESULT TestCooperativeLevel() override { return D3D_OK; }  // GL has no device loss
  HRESULT Reset(const PresentParameters& params) override {
    ShowPresented();
    params_ = params;
    UpdateBackBufferSize();
    renderTarget_ = nullptr;
    textures_[0] = textures_[1] = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFbo_ = ~0u;
    viewport_ = Viewport{0, 0, bbWidth_, bbHeight_, 0.0f, 1.0f};
    return D3D_OK;
  }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT Finish() override {
    ShowPresented();
    glFinish();
    return D3D_OK;
  }
  HRESULT Present() override {
    EndFrameCounters();
    if (deferSwaps_) {
      // A software renderer swaps only once it has filled every pixel queued, and the
      // drawing thread waits for that. Handed over now and swapped when the next frame
      // first draws, the frame is filled while the game does its work up to there (input,
      // the screens' updates, the battle's step).
      HandOver();
      swapPending_ = true;
      return D3D_OK;
    }
    Swap();
    return D3D_OK;
  }
  HRESULT ShowPresented() override {
    if (swapPending_) Swap();
    return D3D_OK;
  }
  uint64_t FramesShown() const override { return framesShown_; }

  // Puts the presented frame on the screen.
  void Swap() {
    swapPending_ = false;
    ForgetHandOverSync();  // the swap waits for every pixel queued
    if (virtualFbo_) {
      // Scale the game's back buffer onto the screen, keeping its shape (black bars).
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      double scale = std::min(double(drawableWidth_) / bbWidth_, double(drawableHeight_) / bbHeight_);
      int w = int(bbWidth_ * scale), h = int(bbHeight_ * scale);
      int x = (drawableWidth_ - w) / 2, y = (drawableHeight_ - h) / 2;
      glBindFramebuffer(GL_READ_FRAMEBUFFER, virtualFbo_);
      glBlitFramebuffer(0, 0, bbWidth_, bbHeight_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      boundFbo_ = ~0u;
      glEnable(GL_SCISSOR_TEST);
    }
    SDL_GL_SwapWindow(window_);
    ++framesShown_;
    UpdateBackBufferSize();
  }
  HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t) override {
    ShowPresented();
    ApplyTargetAndScissor();
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
      glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                   ((argb >> 24) & 0xFF) / 255.0f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER) {
      glClearDepth(z);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    if (flags & CLEAR_TARGET) CountClearPixels(CountClip());
    return D3D_OK;
  }
  HRESULT SetViewport(const Viewport& vp) override {
    if (vp.width < 0 || vp.height < 0) return D3DERR_INVALIDCALL;
    viewport_ = vp;
    return D3D_OK;
  }
  HRESULT GetViewport(Viewport* vp) override {
    *vp = viewport_;
    return D3D_OK;
  }
  HRESULT SetScissorRect(const Rect& r) override {
    scissor_ = r;
    return D3D_OK;
  }
  int BackBufferWidth() const override { return bbWidth_; }
  int RefreshRate() const override {
    // The display the window is on; 60 where the system does not say (Xvfb says 0).
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
      return mode.refresh_rate;
    return 60;
  }
  int BackBufferHeight() const override { return bbHeight_; }

  // ---- States ----
  HRESULT SetRenderState(RenderState s, uint32_t v) override {
    return states_.SetRender(s, v) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  uint32_t GetRenderState(RenderState s) const override { return states_.Render(s); }
  HRESULT SetSamplerState(int stage, SamplerState s, uint32_t v) override {
    uint32_t old = states_.Sampler(stage, s);
    if (!states_.SetSampler(stage, s, v)) return D3DERR_INVALIDCALL;
    if (old != v) samplersDirty_[stage] = true;
    return D3D_OK;
  }
  uint32_t GetSamplerState(int stage, SamplerState s) const override { return states_.Sampler(stage, s); }
  HRESULT SetTextureStageState(int stage, StageState s, uint32_t v) override {
    return states_.SetStage(stage, s, v) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  uint32_t GetTextureStageState(int stage, StageState s) const override { return states_.Stage(stage, s); }
  HRESULT SetFVF(uint32_t fvf) override {
    if (fvf != FVF_ENGINE && fvf != FVF_TWOUV) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    return D3D_OK;
  }
  uint32_t GetFVF() const override { return fvf_; }

  // ---- Resources ----
  HRESULT CreateTexture(int w, int h, int levels, uint32_t usage, Format format, Pool pool,
                        std::unique_ptr<Texture>* out) override {
    out->reset();
    if (w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_) return D3DERR_INVALIDCALL;
    bool rt = (usage & USAGE_RENDERTARGET) != 0;
    if (rt && pool != Pool::Default) return D3DERR_INVALIDCALL;
    int maxLevels = 1;
    for (int s = std::max(w, h); s > 1; s >>= 1) ++maxLevels;
    if (levels <= 0 || levels > maxLevels) levels = maxLevels;
    if (rt) levels = 1;
    // Block-compressed formats stay compressed where a GPU samples S3TC; everything else,
    // and all art on a software rasteriser, is stored as 8-bit RGBA.
    bool compressed = format == Format::DXT1 || format == Format::DXT3 || format == Format::DXT5;
    if (compressed && (!s3tc_ || rt)) return D3DERR_WRONGTEXTUREFORMAT;
    Format stored = compressed ? format : format == Format::X8R8G8B8 ? Format::X8R8G8B8 : Format::A8R8G8B8;
    ClearGLErrors();  // judge this creation by its own errors only
    glActiveTexture(GL_TEXTURE0 + GLenum(kScratchTextureUnit));
    GLint prev = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    auto t = std::make_unique<GLTexture>(alive_, counters_, bound_, w, h, levels, stored, rt);
    glBindTexture(GL_TEXTURE_2D, GLuint(prev));
    if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    *out = std::move(t);
    return D3D_OK;
  }
  HRESULT CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, Pool,
                             std::unique_ptr<VertexBuffer>* out) override {
    if (length == 0) return D3DERR_INVALIDCALL;
    auto b = std::make_unique<GLVertexBuffer>(alive_, counters_, buffers_, length);
    b->length = length;
    *out = std::move(b);
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(uint32_t length, uint32_t, Pool, std::unique_ptr<IndexBuffer>* out) override {
    if (length == 0) return D3DERR_INVALIDCALL;
    auto b = std::make_unique<GLIndexBuffer>(alive_, counters_, buffers_, length);
    b->length = length;
    *out = std::move(b);
    return D3D_OK;
  }
  HRESULT CreateEffectFromFile(const std::string& path, std::unique_ptr<Effect>* out,
                               std::string* errors) override {
    return CreateGLEffect(path, &effect_, alive_, out, errors);
  }
  bool SupportsShaders() const override { return fixedProgram_ != 0; }
  bool DrawsPixels() const override { return true; }

  // ---- Bindings ----
  HRESULT SetTexture(int stage, Texture* t) override {
    if (stage < 0 || stage >= kMaxStages) return D3DERR_INVALIDCALL;
    if (textures_[stage] != t) ++counters_->textureBinds;
    textures_[stage] = t;
    return D3D_OK;
  }
  Texture* GetTexture(int stage) const override {
    return stage >= 0 && stage < kMaxStages ? textures_[stage] : nullptr;
  }
  HRESULT SetRenderTarget(Texture* target) override {
    if (target && !target->IsRenderTarget()) return D3DERR_INVALIDCALL;
    if (renderTarget_ != target) ++counters_->targetSwitches;
    if (target) target->MarkContentChanged();
    renderTarget_ = target;
    viewport_ = Viewport{0,
                         0,
                         target ? ScaledExtent(target->Width(), bbWidth_, target->DrawScale()) : bbWidth_,
                         target ? ScaledExtent(target->Height(), bbHeight_, target->DrawScale()) : bbHeight_,
                         0.0f,
                         1.0f};
    return D3D_OK;
  }
  Texture* GetRenderTarget() const override { return renderTarget_; }
  HRESULT SetStreamSource(VertexBuffer* vb, uint32_t offset, uint32_t stride) override {
    stream_ = static_cast<GLVertexBuffer*>(vb);
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
  }
  HRESULT SetIndices(IndexBuffer* ib) override {
    indices_ = static_cast<GLIndexBuffer*>(ib);
    return D3D_OK;
  }

  // ---- Drawing ----
  HRESULT DrawPrimitiveUP(PrimitiveType type, int prims, const void* vertices, int stride) override {
    if (!vertices || prims <= 0 || stride != FvfStride(fvf_)) return D3DERR_INVALIDCALL;
    int count = VerticesForPrimitives(type, prims);
    ShowPresented();
    NoteLargestLevel(type, prims, static_cast<const uint8_t*>(vertices), size_t(count) * size_t(stride),
                     stride, nullptr, 0, 0, 0);
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    const GLint first = StreamVertices(vertices, count, stride);
    if (type == PrimitiveType::TriangleList)
      DrawListInRuns(first, count);
    else
      glDrawArrays(GLMode(type), first, count);
    ++counters_->draws;
    counters_->bytesUploaded += uint64_t(count) * uint64_t(stride);
    countScale_ = renderTarget_ ? renderTarget_->DrawScale() : 1.0f;
    const uint64_t pixels =
        CountDrawPixels(type, prims, static_cast<const uint8_t*>(vertices), size_t(count) * size_t(stride),
                        stride, nullptr, 0, 0, 0, CountClip(), TargetWidth(), TargetHeight());
    AfterDraw(pixels);
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitive(PrimitiveType type, int baseVertex, int, int, int startIndex,
                               int prims) override {
    if (!stream_ || !indices_ || prims <= 0 || streamStride_ == 0) return D3DERR_INVALIDCALL;
    ShowPresented();
    {
      // A stream offset past the buffer tells nothing: the draw keeps the per-pixel filter
      // (no flag left over from the last draw).
      const std::vector<uint8_t>& vb = stream_->Shadow();
      const std::vector<uint8_t>& ib = indices_->Shadow();
      const bool inside = streamOffset_ < vb.size();
      NoteLargestLevel(type, prims, inside ? vb.data() + streamOffset_ : nullptr,
                       inside ? vb.size() - streamOffset_ : 0, int(streamStride_), ib.data(), ib.size(),
                       startIndex, baseVertex);
    }
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    int count = VerticesForPrimitives(type, prims);
    if (buffers_->indices != indices_->id) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->id);
      buffers_->indices = indices_->id;
    }
    if (type == PrimitiveType::TriangleList && deferSwaps_ && ExpandQuads(baseVertex, startIndex, count)) {
      DrawListInRuns(StreamVertices(expanded_.data(), count, int(streamStride_)), count);
      ++counters_->quadLists;
    } else {
      SetAttributes(stream_->id, streamOffset_, int(streamStride_));
      glDrawElementsBaseVertex(GLMode(type), count, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(uintptr_t(startIndex) * 2u), baseVertex);
    }
    ++counters_->draws;
    const std::vector<uint8_t>& vb = stream_->Shadow();
    const std::vector<uint8_t>& ib = indices_->Shadow();
    countScale_ = renderTarget_ ? renderTarget_->DrawScale() : 1.0f;
    const uint64_t pixels =
        streamOffset_ < vb.size()
            ? CountDrawPixels(type, prims, vb.data() + streamOffset_, vb.size() - streamOffset_,
                              int(streamStride_), ib.data(), ib.size(), startIndex, baseVertex, CountClip(),
                              TargetWidth(), TargetHeight())
            : 0;
    AfterDraw(pixels);
    return D3D_OK;
  }

  HRESULT StretchRect(Texture* source, const Rect* sr, Texture* dest, const Rect* dr) override {
    if (!source && !dest) return D3DERR_INVALIDCALL;
    if (dest && !dest->IsRenderTarget()) return D3DERR_INVALIDCALL;
    if (source && !source->IsRenderTarget()) return D3DERR_INVALIDCALL;
    if (dest) dest->MarkContentChanged();
    ShowPresented();
    int sw = source ? source->Width() : bbWidth_, sh = source ? source->Height() : bbHeight_;
    const int dw = dest ? dest->Width() : bbWidth_, dh = dest ? dest->Height() : bbHeight_;
    Rect s = sr ? *sr : Rect{0, 0, sw, sh};
    Rect d = dr ? *dr : Rect{0, 0, dw, dh};
    glDisable(GL_SCISSOR_TEST);
    GLuint destFbo = dest ? static_cast<GLTexture*>(dest)->Framebuffer() : virtualFbo_;
    if (source) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLTexture*>(source)->Framebuffer());
      glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
      ReadFromBackBuffer();
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destFbo);
    // The back buffer is stored bottom row first; render targets top row first. (The
    // software renderer keeps the window's rows top first, so an unscaled copy between a
    // target and the back buffer moves whole rows without shading a pixel.)
    int sy0 = source ? s.top : sh - s.top, sy1 = source ? s.bottom : sh - s.bottom;
    int dy0 = dest ? d.top : dh - d.top, dy1 = dest ? d.bottom : dh - d.bottom;
    ClearGLErrors();  // only this copy's own error counts
    glBlitFramebuffer(s.left, sy0, s.right, sy1, d.left, dy0, d.right, dy1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    GLenum err = glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFbo_ = ~0u;
    glEnable(GL_SCISSOR_TEST);
    counters_->drawnPixels += StretchPixels(d, dw, dh);
    ++counters_->copies;
    return err == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
  }

  HRESULT ReadPixels(Texture* source, const Rect& r, std::vector<uint32_t>* argb) override {
    ++counters_->readbacks;
    ShowPresented();
    int w = source ? source->Width() : bbWidth_, h = source ? source->Height() : bbHeight_;
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h || r.right <= r.left || r.bottom <= r.top)
      return D3DERR_INVALIDCALL;
    int rw = r.right - r.left, rh = r.bottom - r.top;
    argb->assign(size_t(rw) * size_t(rh), 0);
    ClearGLErrors();  // an earlier call's error is not this read's
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!source) {
      ReadFromBackBuffer();
      std::vector<uint32_t> tmp(argb->size());
      glReadPixels(r.left, h - r.bottom, rw, rh, GL_BGRA, GL_UNSIGNED_BYTE, tmp.data());
      for (int y = 0; y < rh; ++y)
        std::memcpy(&(*argb)[size_t(y) * rw], &tmp[size_t(rh - 1 - y) * rw], size_t(rw) * 4);
      for (uint32_t& p : *argb) p |= 0xFF000000u;  // the back buffer has no alpha
    } else if (source->IsRenderTarget()) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLTexture*>(source)->Framebuffer());
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glReadPixels(r.left, r.top, rw, rh, GL_BGRA, GL_UNSIGNED_BYTE, argb->data());
      if (source->GetFormat() == Format::X8R8G8B8)
        for (uint32_t& p : *argb) p |= 0xFF000000u;
    } else {
      std::vector<uint32_t> all(size_t(w) * size_t(h));
      glActiveTexture(GL_TEXTURE0 + GLenum(kScratchTextureUnit));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLTexture*>(source)->id);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, all.data());
      for (int y = 0; y < rh; ++y)
        std::memcpy(&(*argb)[size_t(y) * rw], &all[size_t(r.top + y) * w + r.left], size_t(rw) * 4);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFbo_ = ~0u;
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
  }

 private:
  void UpdateBackBufferSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    drawableWidth_ = w > 0 ? w : 1;
    drawableHeight_ = h > 0 ? h : 1;
    if (!params_.windowed && params_.backBufferWidth > 0) {
      w = params_.backBufferWidth;
      h = params_.backBufferHeight;
    }
    int bw = w > 0 ? w : 1, bh = h > 0 ? h : 1;
    // A full-screen mode other than the desktop's: the game draws into a back buffer of
    // its chosen size, scaled onto the screen when presented (no display-mode switch).
    bool needVirtual = bw != drawableWidth_ || bh != drawableHeight_;
    if (needVirtual && (!virtualFbo_ || bw != bbWidth_ || bh != bbHeight_)) {
      DeleteVirtualBackBuffer();
      glGenTextures(1, &virtualTex_);
      glActiveTexture(GL_TEXTURE0 + GLenum(kScratchTextureUnit));
      glBindTexture(GL_TEXTURE_2D, virtualTex_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      // Laid out as the driver likes for the uploads' order, as every target is.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bw, bh, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      glGenFramebuffers(1, &virtualFbo_);
      glBindFramebuffer(GL_FRAMEBUFFER, virtualFbo_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, virtualTex_, 0);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      boundFbo_ = ~0u;
    } else if (!needVirtual) {
      DeleteVirtualBackBuffer();
    }
    bbWidth_ = bw;
    bbHeight_ = bh;
  }

  void DeleteVirtualBackBuffer() {
    if (virtualFbo_) glDeleteFramebuffers(1, &virtualFbo_);
    if (virtualTex_) glDeleteTextures(1, &virtualTex_);
    virtualFbo_ = virtualTex_ = 0;
    boundFbo_ = ~0u;
  }

  // The software renderer fills two triangles that make a screen-aligned rectangle as one
  // rectangle, about twice as fast as two triangles, but only when they come one after
  // the other in a list drawn without indices, and within one of the runs of 255 vertices
  // (an odd number of triangles) it cuts a longer draw into: a list is handed over in runs
  // of whole pairs.
  void DrawListInRuns(GLint first, GLint count) {
    if (!deferSwaps_ || count <= kRectRun) {
      glDrawArrays(GL_TRIANGLES, first, count);
      return;
    }
    for (GLint at = 0; at < count; at += kRectRun)
      glDrawArrays(GL_TRIANGLES, first + at, std::min(kRectRun, count - at));
  }
  // An indexed list of quads whose first quad is screen-aligned (text, icons, panels) laid
  // out as a list of their corners, three a triangle, in expanded_ (each quad then costs
  // six vertices instead of four); false (drawn with its indices) for anything else, or
  // indices reaching past the vertices.
  bool ExpandQuads(int baseVertex, int startIndex, int count) {
    const std::vector<uint8_t>& vb = stream_->Shadow();
    const std::vector<uint8_t>& ib = indices_->Shadow();
    const size_t stride = streamStride_;
    if (count < 6 || stride < 8 || startIndex < 0 || size_t(startIndex + count) * 2u > ib.size())
      return false;
    const uint16_t* index = reinterpret_cast<const uint16_t*>(ib.data()) + startIndex;
    auto vertexAt = [&](uint16_t i) -> const uint8_t* {
      const int64_t v = int64_t(i) + baseVertex;
      const uint64_t at = uint64_t(streamOffset_) + uint64_t(v) * stride;
      return v >= 0 && at + stride <= vb.size() ? vb.data() + at : nullptr;
    };
    // The first two triangles: four corners on two columns and two rows.
    float xs[6], ys[6];
    for (int k = 0; k < 6; ++k) {
      const uint8_t* v = vertexAt(index[k]);
      if (!v) return false;
      std::memcpy(&xs[k], v, 4);
      std::memcpy(&ys[k], v + 4, 4);
    }
    const auto [x0, x1] = std::minmax_element(xs, xs + 6);
    const auto [y0, y1] = std::minmax_element(ys, ys + 6);
    for (int k = 0; k < 6; ++k)
      if ((xs[k] != *x0 && xs[k] != *x1) || (ys[k] != *y0 && ys[k] != *y1)) return false;
    expanded_.resize(size_t(count) * stride);
    for (int k = 0; k < count; ++k) {
      const uint8_t* v = vertexAt(index[k]);
      if (!v) return false;
      std::memcpy(expanded_.data() + size_t(k) * stride, v, stride);
    }
    return true;
  }

  // The framebuffer standing for the back buffer, and how to read it.
  GLuint BackBufferFbo() const { return virtualFbo_; }
  void ReadFromBackBuffer() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, virtualFbo_);
    glReadBuffer(virtualFbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  }

  // The part of a target a scaled draw reaches: the screen's part at the scale (and the
  // texel past it). A target made only that large (a layer's own) is reached whole.
  static int ScaledExtent(int size, int screen, float scale) {
    return scale >= 1.0f ? size : std::min(size, ScaledPartExtent(screen, scale));
  }
  int TargetWidth() const { return renderTarget_ ? renderTarget_->Width() : bbWidth_; }
  int TargetHeight() const { return renderTarget_ ? renderTarget_->Height() : bbHeight_; }
  // What a draw or clear reaches, for the frame's pixel counts.
  Rect CountClip() const {
    return DrawClipRect(viewport_, states_.rs[int(RenderState::ScissorTestEnable)] != 0, scissor_,
                        TargetWidth(), TargetHeight());
  }

  void ApplyTargetAndScissor() {
    GLuint fbo = renderTarget_ ? static_cast<GLTexture*>(renderTarget_)->Framebuffer() : BackBufferFbo();
    if (fbo != boundFbo_) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      boundFbo_ = fbo;
    }
    int tw = renderTarget_ ? renderTarget_->Width() : bbWidth_;
    int th = renderTarget_ ? renderTarget_->Height() : bbHeight_;
    SetGLViewport(tw, th);
    // Pre-transformed vertices are not moved by the viewport: it only clips.
    int x0 = viewport_.x, y0 = viewport_.y, x1 = viewport_.x + viewport_.width,
        y1 = viewport_.y + viewport_.height;
    if (states_.rs[int(RenderState::ScissorTestEnable)]) {
      x0 = std::max(x0, scissor_.left);
      y0 = std::max(y0, scissor_.top);
      x1 = std::min(x1, scissor_.right);
      y1 = std::min(y1, scissor_.bottom);
    }
    x0 = std::max(0, std::min(x0, tw));
    x1 = std::max(x0, std::min(x1, tw));
    y0 = std::max(0, std::min(y0, th));
    y1 = std::max(y0, std::min(y1, th));
    SetGLScissor(x0, renderTarget_ ? y0 : th - y1, x1 - x0, y1 - y0);
  }

  // The GL state a draw sets, applied only when it changes: on a software rasteriser
  // every call costs the main thread, and most draws change nothing but the texture.
  void SetGLViewport(int w, int h) {
    if (w == glViewport_[0] && h == glViewport_[1]) return;
    // A triangle reaching past the viewport is clipped; a software rasteriser clips on
    // its drawing thread, and one such triangle sends its whole batch down a slow path
    // whose cost grows with the batch. Sprites half off the screen are common, so the
    // viewport is four times the target's size (the scissor keeps drawing inside it)
    // wherever the driver allows one that large.
    guard_ = 4 * w <= maxViewport_[0] && 4 * h <= maxViewport_[1];
    if (guard_)
      glViewport(-w, -h, 4 * w, 4 * h);
    else
      glViewport(0, 0, w, h);
    glViewport_[0] = w;
    glViewport_[1] = h;
  }
  void SetGLScissor(int x, int y, int w, int h) {
    const std::array<int, 4> box = {x, y, w, h};
    if (box == glScissor_) return;
    glScissor(x, y, w, h);
    glScissor_ = box;
  }
  // Units 0 and 1 are only ever bound here (uploads use the scratch unit, effects the
  // units above 1), so what was bound last is still bound.
  void BindGLTexture(int unit, GLuint id) {
    if (bound_->units[unit] == id) return;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, id);
    bound_->units[unit] = id;
  }
  void UseGLProgram(GLuint program) {
    if (program == currentProgram_) return;
    glUseProgram(program);
    currentProgram_ = program;
  }

  // A texture with a mip chain that the draw's triangles all show at its largest level's
  // size or larger (the level the nearest-level filter picks for every pixel) is read
  // from that level alone: the software renderer then works out no level of detail pixel
  // by pixel, for the same pixels. Only the fixed-function programs: an effect may move
  // its texture coordinates.
  void NoteLargestLevel(PrimitiveType type, int prims, const uint8_t* vertices, size_t vertexBytes,
                        int stride, const uint8_t* indices, size_t indexBytes, int startIndex,
                        int baseVertex) {
    const bool effect = effect_ && effect_->ActiveProgram();
    bool any = false;
    for (int s = 0; s < kMaxStages; ++s) {
      const auto& ss = states_.ss[size_t(s)];
      const Texture* t = textures_[s];
      bool largest = false;
      if (!effect && t && t->Levels() > 1 && ss[int(SamplerState::MipFilter)] == TEXF_POINT &&
          ss[int(SamplerState::MaxMipLevel)] == 0) {
        const int uvOffset = (states_.ts[s][int(StageState::TexCoordIndex)] & 1) ? 28 : 20;
        // The level picked is the nearest: the largest while the level of detail, with
        // its bias, stays below a half (a margin for the renderer's rounding).
        const float bias = BitsFloat(ss[int(SamplerState::MipLodBias)]);
        const float most = 0.97f * std::exp2(0.5f - bias);
        const float scale = renderTarget_ ? renderTarget_->DrawScale() : 1.0f;
        largest = MostTexelsPerPixel(type, prims, vertices, vertexBytes, stride, indices, indexBytes,
                                     startIndex, baseVertex, uvOffset, float(t->Width()), float(t->Height()),
                                     scale, most) <= most;
      }
      any = any || largest;
      if (largest != largestLevel_[s]) {
        largestLevel_[s] = largest;
        samplersDirty_[s] = true;
      }
    }
    if (any) ++counters_->largestLevelDraws;
  }

  void ApplySampler(int stage) {
    if (!samplersDirty_[stage]) return;
    samplersDirty_[stage] = false;
    const auto& s = states_.ss[size_t(stage)];
    auto addr = [](uint32_t a) {
      return a == TADDRESS_WRAP ? GL_REPEAT : a == TADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    };
    GLuint id = samplers_[stage];
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, addr(s[int(SamplerState::AddressU)]));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, addr(s[int(SamplerState::AddressV)]));
    bool magLinear = s[int(SamplerState::MagFilter)] == TEXF_LINEAR;
    bool minLinear = s[int(SamplerState::MinFilter)] == TEXF_LINEAR;
    uint32_t mip = s[int(SamplerState::MipFilter)];
    const float level = float(s[int(SamplerState::MaxMipLevel)]);
    GLenum minf;
    float minLod = -1000.0f, maxLod = 1000.0f;
    if (mip == TEXF_NONE && level > 0.0f) {
      // One level, fixed: the level of detail is not worked out pixel by pixel.
      minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      minLod = maxLod = level;
    } else if (mip == TEXF_NONE || (mip == TEXF_POINT && level <= 0.0f && largestLevel_[stage]))
      minf = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mip == TEXF_POINT)
      minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
      minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GLint(minf));
    glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, BitsFloat(s[int(SamplerState::MipLodBias)]));
    if (mip != TEXF_NONE && level > 0.0f) minLod = level;
    glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, minLod);
    glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, maxLod);
  }

  static void Colour4(uint32_t argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
  }

  bool PrepareDraw() {
    ApplyTargetAndScissor();
    glBindVertexArray(vao_);
    // Blending.
    const bool gathers = renderTarget_ && renderTarget_->GathersLayer();
    const std::array<uint32_t, 5> blend = {
        states_.rs[int(RenderState::AlphaBlendEnable)] ? 1u : 0u, states_.rs[int(RenderState::SrcBlend)],
        states_.rs[int(RenderState::DestBlend)], states_.rs[int(RenderState::BlendOp)], gathers ? 1u : 0u};
    if (blend != glBlend_) {
      if (blend[0]) {
        glEnable(GL_BLEND);
        if (gathers)
          glBlendFuncSeparate(GLBlend(blend[1]), GLBlend(blend[2]), GL_ZERO, SeeThroughFactor(blend[2]));
        else
          glBlendFunc(GLBlend(blend[1]), GLBlend(blend[2]));
        glBlendEquation(GLBlendOp(blend[3]));
      } else {
        glDisable(GL_BLEND);
      }
      glBlend_ = blend;
    }
    // Textures on units 0 and 1 with their sampler states.
    // (The sampler objects stay bound to units 0 and 1 from the start.)
    for (int s = 0; s < kMaxStages; ++s) {
      ApplySampler(s);
      BindGLTexture(s, textures_[s] ? static_cast<GLTexture*>(textures_[s])->id : 0);
    }
    GLuint effectProgram = effect_ ? effect_->ActiveProgram() : 0;
    // Positions map onto the target through its size over its draw scale.
    const float scale = renderTarget_ ? renderTarget_->DrawScale() : 1.0f;
    int tw = int(std::lround(float(renderTarget_ ? renderTarget_->Width() : bbWidth_) / scale));
    int th = int(std::lround(float(renderTarget_ ? renderTarget_->Height() : bbHeight_) / scale));
    if (effectProgram) {
      UseGLProgram(effectProgram);
      const std::array<GLint, 5>& at = EffectLocations(effectProgram);
      glUniform2f(at[0], float(tw), float(th));
      glUniform1f(at[1], renderTarget_ ? 0.0f : 1.0f);
      glUniform1f(at[2], guard_ ? 1.0f : 0.0f);
      glUniform1i(at[3], 0);
      glUniform1i(at[4], 1);
      effect_->Apply(effectProgram);
      return true;
    }
    ProgramInfo* p = ChooseFixedProgram();
    if (!p || !p->id) return false;
    UseGLProgram(p->id);
    const int flip = renderTarget_ ? 0 : 1;
    const int guard = guard_ ? 1 : 0;
    if (p->lastWidth != tw || p->lastHeight != th || p->lastFlip != flip || p->lastGuard != guard) {
      glUniform2f(p->targetSize, float(tw), float(th));
      glUniform1f(p->flipY, float(flip));
      glUniform1f(p->guard, float(guard));
      glUniform1i(p->tex0, 0);
      glUniform1i(p->tex1, 1);
      p->lastWidth = tw;
      p->lastHeight = th;
      p->lastFlip = flip;
      p->lastGuard = guard;
    }
    if (p != &fixed_) {
      // Alpha test "greater than ref" as a cut-off; -1 keeps every fragment.
      bool test = states_.rs[int(RenderState::AlphaTestEnable)] != 0;
      float cut = test ? float(states_.rs[int(RenderState::AlphaRef)] & 0xFF) : -1.0f;
      if (cut != p->lastAlphaCut) {
        glUniform1f(p->alphaCut, cut);
        p->lastAlphaCut = cut;
      }
      return true;
    }
    GLint hasTex[2], cop[2], ca1[2], ca2[2], aop[2], aa1[2], aa2[2], tci[2];
    float cst[8];
    for (int s = 0; s < kMaxStages; ++s) {
      hasTex[s] = textures_[s] ? 1 : 0;
      cop[s] = GLint(states_.ts[s][int(StageState::ColorOp)]);
      ca1[s] = GLint(states_.ts[s][int(StageState::ColorArg1)]);
      ca2[s] = GLint(states_.ts[s][int(StageState::ColorArg2)]);
      aop[s] = GLint(states_.ts[s][int(StageState::AlphaOp)]);
      aa1[s] = GLint(states_.ts[s][int(StageState::AlphaArg1)]);
      aa2[s] = GLint(states_.ts[s][int(StageState::AlphaArg2)]);
      tci[s] = GLint(states_.ts[s][int(StageState::TexCoordIndex)] & 1);
      Colour4(states_.ts[s][int(StageState::Constant)], cst + s * 4);
    }
    glUniform1iv(p->hasTex, 2, hasTex);
    glUniform1iv(p->colorOp, 2, cop);
    glUniform1iv(p->colorArg1, 2, ca1);
    glUniform1iv(p->colorArg2, 2, ca2);
    glUniform1iv(p->alphaOp, 2, aop);
    glUniform1iv(p->alphaArg1, 2, aa1);
    glUniform1iv(p->alphaArg2, 2, aa2);
    glUniform1iv(p->texCoord, 2, tci);
    glUniform4fv(p->constant, 2, cst);
    float tf[4];
    Colour4(states_.rs[int(RenderState::TextureFactor)], tf);
    glUniform4fv(p->tfactor, 1, tf);
    glUniform1i(p->alphaTest, states_.rs[int(RenderState::AlphaTestEnable)] ? 1 : 0);
    glUniform1i(p->alphaFunc, GLint(states_.rs[int(RenderState::AlphaFunc)]));
    glUniform1f(p->alphaRef, float(states_.rs[int(RenderState::AlphaRef)] & 0xFF));
    return true;
  }

  // Whether the alpha test "greater than 0" can be left out: it cuts only fragments with
  // no alpha, and a blend weighted by the source's alpha (over or added, also where a
  // target gathers a layer) leaves their pixels as they were anyway. Most draws are such,
  // and a program that may discard costs a software renderer more on every pixel.
  bool CutLeavesNoMark() const {
    const auto& rs = states_.rs;
    return (rs[int(RenderState::AlphaRef)] & 0xFF) == 0 && rs[int(RenderState::AlphaBlendEnable)] != 0 &&
           rs[int(RenderState::SrcBlend)] == BLEND_SRCALPHA &&
           (rs[int(RenderState::DestBlend)] == BLEND_INVSRCALPHA ||
            rs[int(RenderState::DestBlend)] == BLEND_ONE) &&
           rs[int(RenderState::BlendOp)] == BLENDOP_ADD;
  }

  // The straight-line programs when the stage states are the common ones, else the
  // general one.
  ProgramInfo* ChooseFixedProgram() {
    const auto& t0 = states_.ts[0];
    auto isPair = [](uint32_t a, uint32_t b) {
      return (a == TA_TEXTURE && b == TA_DIFFUSE) || (a == TA_DIFFUSE && b == TA_TEXTURE);
    };
    const uint32_t colorOp = t0[int(StageState::ColorOp)], arg1 = t0[int(StageState::ColorArg1)],
                   arg2 = t0[int(StageState::ColorArg2)];
    const bool modulate = colorOp == TOP_MODULATE && isPair(arg1, arg2);
    const bool tinted = (colorOp == TOP_SELECTARG1 && arg1 == TA_DIFFUSE) ||
                        (colorOp == TOP_SELECTARG2 && arg2 == TA_DIFFUSE);
    bool common = (modulate || tinted) && t0[int(StageState::AlphaOp)] == TOP_MODULATE &&
                  isPair(t0[int(StageState::AlphaArg1)], t0[int(StageState::AlphaArg2)]) &&
                  (t0[int(StageState::TexCoordIndex)] & 1) == 0 &&
                  states_.ts[1][int(StageState::ColorOp)] == TOP_DISABLE &&
                  (!states_.rs[int(RenderState::AlphaTestEnable)] ||
                   states_.rs[int(RenderState::AlphaFunc)] == CMP_GREATER);
    if (common) {
      // With no texture a stage reads opaque white: either way the diffuse colour alone.
      const FastProgram kind = !textures_[0] ? FastProgram::Diffuse
                               : modulate    ? FastProgram::Modulate
                                             : FastProgram::Tinted;
      const bool cut = states_.rs[int(RenderState::AlphaTestEnable)] != 0 && !CutLeavesNoMark();
      ProgramInfo* p = &fast_[int(kind)][cut ? 1 : 0];
      if (p->id) return p;
    }
    return &fixed_;
  }

  // Points the vertex layout at a buffer, only when the buffer, offset or stride differ
  // from the last: re-pointing (and above all re-setting the second UV set's constant)
  // makes the driver rebuild its vertex state for the draw.
  void SetAttributes(GLuint buffer, uint32_t offset, int stride) {
    if (buffer == buffers_->vertices && offset == attribOffset_ && stride == attribStride_) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto at = [offset](uint32_t o) { return reinterpret_cast<const void*>(uintptr_t(offset + o)); };
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(0));
    // ARGB in memory is B, G, R, A: the BGRA size swizzles it into place.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(16));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(20));
    const bool twoUV = stride >= 36;
    if (twoUV) glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(28));
    if (twoUV != (attribStride_ >= 36) || attribStride_ < 0) {
      if (twoUV) {
        glEnableVertexAttribArray(3);
      } else {
        glDisableVertexAttribArray(3);
        glVertexAttrib2f(3, 0.0f, 0.0f);
      }
    }
    buffers_->vertices = buffer;
    attribOffset_ = offset;
    attribStride_ = stride;
  }

  // The device's own uniforms of an effect's program, looked up once per program.
  const std::array<GLint, 5>& EffectLocations(GLuint program) {
    auto it = effectLocations_.find(program);
    if (it != effectLocations_.end()) return it->second;
    std::array<GLint, 5> at;
    const char* names[5] = {"uTargetSize", "uFlipY", "uGuard", "tex0", "tex1"};
    for (int i = 0; i < 5; ++i) at[size_t(i)] = glGetUniformLocation(program, names[i]);
    return effectLocations_.emplace(program, at).first->second;
  }

  // Hands the queued drawing to the renderer by the pixels queued, as the base counts them,
  // or sooner when the renderer has run dry: a stretch of the frame that queues few pixels
  // for its draws (small sprites, the HUD) or works on its own between them would
  // otherwise leave the renderer's threads waiting until half a screen is queued.
  void AfterDraw(uint64_t pixels) {
    if (QueueForHandOver(pixels)) {
      HandOver();
    } else if (deferSwaps_ &&
               // Each hand-over costs this thread and the renderer's threads a start and a
               // finish: worth it for a 64th of a screen.
               QueuedPixels() >= uint64_t(bbWidth_) * uint64_t(bbHeight_) / 64u && RendererDry()) {
      NoteDryHandOver();
      HandOver();
    }
  }
  // Whether the renderer has filled every pixel handed over (without waiting for it).
  bool RendererDry() {
    if (!handOverSync_) return true;
    const GLenum state = glClientWaitSync(handOverSync_, 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
    ForgetHandOverSync();
    return true;
  }
  void HandOver() {
    glFlush();
    // Only a software renderer is watched for running dry (a GPU's queue is its own).
    if (!deferSwaps_) return;
    ForgetHandOverSync();
    handOverSync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  void ForgetHandOverSync() {
    if (handOverSync_) glDeleteSync(handOverSync_);
    handOverSync_ = nullptr;
  }

  // Immediate vertices go one after another into a stream buffer, each draw's at a whole
  // number of its vertices from the start, so the vertex layout stays put and only the
  // first vertex changes; a full buffer is swapped for fresh storage (draws in flight
  // keep the old). Returns the first vertex to draw.
  GLint StreamVertices(const void* vertices, int count, int stride) {
    const GLsizeiptr bytes = GLsizeiptr(count) * stride;
    GLsizeiptr at = (streamUsed_ + stride - 1) / stride * stride;
    const bool fresh = at + bytes > kStreamBytes;
    if (fresh) at = 0;
    if (bytes > kStreamBytes) {
      // Larger than the whole stream: a buffer of its own size, just for it.
      glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
      glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW);
      buffers_->vertices = ~0u;  // the stream's storage must be made again
      streamSize_ = bytes;
      SetAttributes(streamVbo_, 0, stride);
      streamUsed_ = kStreamBytes;
      return 0;
    }
    SetAttributes(streamVbo_, 0, stride);
    if (fresh || streamSize_ != kStreamBytes) {
      glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
      streamSize_ = kStreamBytes;
    }
    void* dst = glMapBufferRange(GL_ARRAY_BUFFER, at, bytes,
                                 GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (dst) {
      std::memcpy(dst, vertices, size_t(bytes));
      glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, at, bytes, vertices);
    }
    streamUsed_ = at + bytes;
    return GLint(at / stride);
  }

  SDL_Window* window_;
  SDL_GLContext ctx_;
  AliveToken alive_;
  PresentParameters params_;
  int bbWidth_ = 1, bbHeight_ = 1;
  int drawableWidth_ = 1, drawableHeight_ = 1;
  GLuint virtualFbo_ = 0, virtualTex_ = 0;
  int maxTexture_ = 16384;
  bool s3tc_ = false;
  GLuint vao_ = 0, streamVbo_ = 0, fixedProgram_ = 0;
  static constexpr GLsizeiptr kStreamBytes = 1 << 20;
  static constexpr GLint kRectRun = 252;  // whole pairs of triangles within the renderer's runs
  std::vector<uint8_t> expanded_;         // an indexed list laid out without its indices
  GLsizeiptr streamUsed_ = kStreamBytes, streamSize_ = 0;  // full: the first draw makes storage
  std::shared_ptr<GLBoundBuffers> buffers_ = std::make_shared<GLBoundBuffers>();
  uint32_t attribOffset_ = 0;
  int attribStride_ = -1;
  ProgramInfo fixed_;
  ProgramInfo fast_[kFastPrograms][2];  // by kind, then without and with the cut
  GLuint samplers_[2] = {0, 0};
  bool samplersDirty_[2] = {true, true};
  bool largestLevel_[2] = {false, false};  // this draw reads the stage's largest level only
  GLuint boundFbo_ = ~0u;
  std::array<int, 2> glViewport_ = {-1, -1};
  GLint maxViewport_[2] = {0, 0};
  bool guard_ = false;
  std::array<int, 4> glScissor_ = {-1, -1, -1, -1};
  std::unordered_map<GLuint, std::array<GLint, 5>> effectLocations_;
  std::array<uint32_t, 5> glBlend_ = {~0u, ~0u, ~0u, ~0u, ~0u};
  std::shared_ptr<GLBoundTextures> bound_ = std::make_shared<GLBoundTextures>();
  GLuint currentProgram_ = ~0u;
  DeviceStates states_;
  uint32_t fvf_ = FVF_ENGINE;
  Texture* textures_[kMaxStages] = {nullptr, nullptr};
  Texture* renderTarget_ = nullptr;
  GLVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  GLIndexBuffer* indices_ = nullptr;
  Viewport viewport_;
  Rect scissor_;
  GLEffect* effect_ = nullptr;
  bool deferSwaps_ = false, swapPending_ = false;
  // The fence of the last hand-over, while the renderer may still be filling it.
  GLsync handOverSync_ = nullptr;
  uint64_t framesShown_ = 0;
};

// ---------------------------------------------------------------------------------
// Once a GL driver is loaded it stays loaded until the process ends: unloading it (SDL
// does when video shuts down) leaves its thread-local storage behind, which leak
// checkers and late destructors then trip over.
int PinLoadedLibrary(struct dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

class GLDirect3D : public Direct3D {
 public:
  HRESULT GetAdapterIdentifier(AdapterIdentifier* out) override {
    out->driver = "OpenGL 3.3 core";
    const char* v = SDL_GetCurrentVideoDriver();
    out->description = std::string("SDL ") + (v ? v : "no video");
    out->deviceName = "display 0";
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(DeviceCaps* out) override {
    *out = DeviceCaps();
    out->pixelShaderMajor = 3;
    out->hardwareTnL = true;
    out->numSimultaneousRTs = 1;
    return D3D_OK;
  }
  HRESULT CheckDeviceFormat(uint32_t, Format f) override {
    return f == Format::A8R8G8B8 || f == Format::X8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  void EnumAdapterModes(std::vector<DisplayMode>* out) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      bool dup = false;
      for (const DisplayMode& d : *out)
        dup = dup || (d.width == m.w && d.height == m.h && d.refreshRate == m.refresh_rate);
      if (!dup) out->push_back(DisplayMode{m.w, m.h, m.refresh_rate, Format::X8R8G8B8});
    }
  }
  HRESULT CreateDevice(SDL_Window* window, VertexProcessing, PresentParameters* params,
                       std::unique_ptr<Device>* out) override {
    out->reset();
    if (!window) return D3DERR_INVALIDCALL;
    RequestGLPixelFormat();
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
      SDL_Log("Zentrak: OpenGL 3.3 context failed: %s", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    if (SDL_GL_MakeCurrent(window, ctx) != 0 || epoxy_gl_version() < 33) {
      SDL_GL_DeleteContext(ctx);
      return D3DERR_NOTAVAILABLE;
    }
    dl_iterate_phdr(PinLoadedLibrary, nullptr);
    // Wait for the display's refresh, as the classic default interval does: late swaps
    // (a late frame shows at once) where the driver has them, else every refresh.
    if (!params->vsync || SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(params->vsync ? 1 : 0);
    auto dev = std::make_unique<GLDevice>(window, ctx, *params);
    *out = std::move(dev);
    return D3D_OK;
  }
};

}  // namespace
}  // namespace gl

std::unique_ptr<Direct3D> CreateGLDirect3D() { return std::make_unique<gl::GLDirect3D>(); }

void RequestGLPixelFormat() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

bool IsSoftwareRasteriser(const char* glRenderer) {
  if (!glRenderer) return false;
  std::string r(glRenderer);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* cpu : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
    if (r.find(cpu) != std::string::npos) return true;
  return false;
}

}  // namespace platform
