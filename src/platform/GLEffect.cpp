/*
 * Runs an effect's passes on the GL device: CreateGLEffect builds one linked program per pass and
 * hands them to a GLEffect. BeginPass claims the device's active slot, and EndPass or the
 * destructor releases it. Apply uploads the effect's float values and texture bindings into a
 * program before a draw. Slot writes and the destructor's deletions happen only while the weak
 * alive handle reports the device alive.
 */
#include "platform/GLEffect.h"

#include "platform/GLShaders.h"

namespace platform {
namespace gl {

GLEffect::~GLEffect() {
  if (IsAlive(alive_)) {
    // The slot is cleared only if it still names this effect, so another effect's running pass
    // keeps it.
    if (*active_ == this) *active_ = nullptr;
    for (auto& t : programs_)
      for (GLuint p : t)
        if (p) glDeleteProgram(p);
  }
}

HRESULT GLEffect::BeginPass(int pass) {
  // A pass needs Begin first and must index the current technique, so a two-pass technique accepts
  // only 0 and 1.
  if (!begun_ || pass < 0 || pass >= int(programs_[size_t(technique_)].size())) return D3DERR_INVALIDCALL;
  pass_ = pass;
  passActive_ = true;
  if (IsAlive(alive_)) *active_ = this;
  return D3D_OK;
}

HRESULT GLEffect::EndPass() {
  if (!passActive_) return D3DERR_INVALIDCALL;
  passActive_ = false;
  if (IsAlive(alive_) && *active_ == this) *active_ = nullptr;
  return D3D_OK;
}

void GLEffect::Apply(GLuint program) {
  int unit = 2;
  std::vector<GLint>& locations = locations_[program];
  // A program's entry starts empty, so its first use fills it with one location per parameter.
  if (locations.size() != file_.params.size()) {
    locations.clear();
    for (const EffectParam& p : file_.params)
      locations.push_back(glGetUniformLocation(program, p.name.c_str()));
  }
  for (size_t i = 0; i < file_.params.size(); ++i) {
    const GLint loc = locations[i];
    // A negative location means the program has no such uniform, and a texture skipped here uses
    // no unit.
    if (loc < 0) continue;
    if (file_.params[i].kind == EffectParam::Float) {
      glUniform1f(loc, values_[i]);
    } else if (unit < 8) {
      glActiveTexture(GL_TEXTURE0 + GLenum(unit));
      glBindTexture(GL_TEXTURE_2D, textures_[i] ? static_cast<GLTexture*>(textures_[i])->id : 0);
      glBindSampler(GLuint(unit), 0);
      glUniform1i(loc, unit);
      ++unit;
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

HRESULT CreateGLEffect(const std::string& path, GLEffect** activeSlot, AliveWeak alive,
                       std::unique_ptr<Effect>* out, std::string* errors) {
  out->reset();
  EffectFile file;
  if (!LoadEffectFile(path, &file, errors)) return E_FAIL;
  std::string params;
  for (const EffectParam& p : file.params)
    params += (p.kind == EffectParam::Float ? "uniform float " : "uniform sampler2D ") + p.name + ";\n";
  std::vector<std::vector<GLuint>> programs;
  for (const EffectTechnique& t : file.techniques) {
    programs.emplace_back();
    for (const EffectPass& pass : t.passes) {
      std::string log;
      GLuint vs = CompileEffectVertexShader(pass.vertexSource, pass.vertexLine, &log);
      GLuint fs = 0;
      if (vs) {
        // The #line directive makes the driver's log report lines as numbered in the effect file.
        std::string src = ShaderPrelude(false) + params + "#line " + std::to_string(pass.fragmentLine) +
                          "\n" + pass.fragmentSource;
        fs = Compile(GL_FRAGMENT_SHADER, src, &log);
      }
      GLuint prog = (vs && fs) ? Link(vs, fs, &log) : 0;
      if (vs) glDeleteShader(vs);
      if (fs) glDeleteShader(fs);
      // One failed pass deletes every program built so far, and 'out' stays empty.
      if (!prog) {
        if (errors) *errors = path + ": " + log;
        for (auto& tp : programs)
          for (GLuint p : tp)
            if (p) glDeleteProgram(p);
        return E_FAIL;
      }
      programs.back().push_back(prog);
    }
  }
  *out = std::make_unique<GLEffect>(activeSlot, std::move(alive), std::move(file), std::move(programs));
  return D3D_OK;
}

}  // namespace gl
}  // namespace platform
