// Where the software renderer makes the drawing thread wait: each case times one small
// draw after a heavy scene (thirty blended full-screen quads into a target) is queued.
//
//   cc -O2 -o /tmp/renderer_waits tools/perf/renderer_waits.c $(pkg-config --cflags --libs sdl2 epoxy)
//   LP_NUM_THREADS=4 taskset -c 0-3 xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/renderer_waits
//
// A draw that waits takes about as long as the heavy scene alone (the last line); one that
// does not, a small fraction of a millisecond.
#include <SDL.h>
#include <epoxy/gl.h>
#include <stdio.h>
#include <time.h>

enum { kWidth = 1280, kHeight = 1024, kRounds = 10 };
static GLuint g_flat, g_textured, g_vbo, g_fbo[3], g_tex[3];
static int g_print;  // the first pass compiles the shaders' variants, unprinted

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static GLuint Program(const char* fragment) {
  const char* vertex =
      "#version 330\nlayout(location=0) in vec2 p; out vec2 uv;\n"
      "void main(){ uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }";
  GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(v, 1, &vertex, NULL);
  glCompileShader(v);
  glShaderSource(f, 1, &fragment, NULL);
  glCompileShader(f);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  return p;
}

static void Quad(float x0, float y0, float x1, float y1) {
  const float v[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
  glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

// Thirty blended full-screen quads into target 'target' (0 or 1): a scene that takes the
// renderer's threads tens of milliseconds.
static void Heavy(int target) {
  glUseProgram(g_flat);
  glBindFramebuffer(GL_FRAMEBUFFER, g_fbo[target]);
  for (int i = 0; i < 30; ++i) Quad(-1, -1, 1, 1);
}

// A small draw into 'into' (0 = the window) sampling texture 'sampled' (-1: none), timed.
static double SmallDraw(GLuint into, int sampled) {
  const double t0 = Now();
  glBindFramebuffer(GL_FRAMEBUFFER, into);
  glUseProgram(sampled >= 0 ? g_textured : g_flat);
  if (sampled >= 0) glBindTexture(GL_TEXTURE_2D, g_tex[sampled]);
  Quad(-1, -1, -0.9f, -0.9f);
  glFlush();
  return Now() - t0;
}

static void Case(const char* what, int drawFirst, int sampled, GLuint into) {
  double total = 0.0;
  for (int k = 0; k < kRounds; ++k) {
    glFinish();
    if (drawFirst == 2) {  // target 0 drawn and finished, then other work queued
      Heavy(0);
      glFinish();
      Heavy(1);
      glFlush();
    } else if (drawFirst == 1) {
      Heavy(0);
      glFlush();
    } else {
      Heavy(1);
      glFlush();
    }
    total += SmallDraw(into, sampled);
  }
  glFinish();
  if (g_print) printf("%-66s %7.2f ms\n", what, total / kRounds);
}

int main(void) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("renderer waits", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
  if (!window || !SDL_GL_CreateContext(window)) return 1;
  printf("%s\n", (const char*)glGetString(GL_RENDERER));
  g_flat = Program(
      "#version 330\nout vec4 o;\n"
      "void main(){ o = vec4(sin(gl_FragCoord.x * 0.01) * 0.5 + 0.5, 0.3, 0.2, 0.5); }");
  g_textured = Program(
      "#version 330\nin vec2 uv; uniform sampler2D t; out vec4 o;\n"
      "void main(){ o = texture(t, uv); }");
  GLuint vao;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &g_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g_vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glGenTextures(3, g_tex);
  glGenFramebuffers(3, g_fbo);
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, g_tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, g_fbo[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_tex[i], 0);
  }
  glViewport(0, 0, kWidth, kHeight);

  for (g_print = 0; g_print < 2; ++g_print) {
    Case("window, no texture, heavy scene queued", 1, -1, 0);
    Case("window samples a target no queued scene drew", 1, 2, 0);
    Case("window samples the target the queued heavy scene drew", 1, 0, 0);
    Case("target 2 samples the target the queued heavy scene drew", 1, 0, g_fbo[2]);
    Case("window samples a target drawn and finished before the queued scene", 2, 0, 0);
  }

  // Sixty-four scenes queued at once (a target switch each): afterwards, does a new scene
  // still start while the last one is being filled?
  Case("a new scene while one is queued, before a burst of scenes", 0, -1, g_fbo[2]);
  glFinish();
  for (int i = 0; i < 80; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, g_fbo[i & 1]);
    for (int j = 0; j < 3; ++j) Quad(-1, -1, 1, 1);
  }
  glFinish();
  Case("a new scene while one is queued, after a burst of 80 queued scenes", 0, -1, g_fbo[2]);

  glFinish();
  const double t0 = Now();
  Heavy(0);
  glFinish();
  printf("%-66s %7.2f ms\n", "the heavy scene alone", Now() - t0);
  return 0;
}
