/*
 * Makes plain-HTTP GET and POST requests through a libcurl that is opened with dlopen on the first
 * request, so a session that never goes online never loads it. Curl() resolves the functions once
 * into a static table whose error text says why it cannot be used. Run drives one easy handle
 * inside a multi handle of its own and polls it, so that a cancel can cut a wait short. WriteBody
 * gathers the reply under a cap. HttpCancel and HttpTransferScope share the running multi handle
 * under the token's mutex.
 */
#include "platform/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace platform {

namespace {

// libcurl, with what it links (TLS, LDAP, RTMP...), costs every start of the game about
// as much as all our other libraries together, before the first line of ours runs; and a
// session may never go online. So it is loaded with the first request, on the thread that
// makes it (the menu's update check runs on a worker of its own).
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_strerror) multi_strerror = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  std::string error;  // why it cannot be used; empty when it can
};

// The function-local static is built once, even when several threads call at the same moment.
// Later calls reuse its result, a failure included, so a missing library is not looked for again.
const CurlApi& Curl() {
  static const CurlApi api = [] {
    CurlApi c;
    // RTLD_NOW resolves the library's own dependencies at once, so a broken install fails here
    // with dlerror's reason rather than at some later call.
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      c.error = std::string("libcurl could not be loaded: ") + (why ? why : "unknown reason");
      return c;
    }
    const char* missing = nullptr;
    // Every lookup runs, but only the first name not found is kept, so the error names a single
    // missing function.
    auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(lib, name));
      if (!function && !missing) missing = name;
    };
    find(c.global_init, "curl_global_init");
    find(c.easy_init, "curl_easy_init");
    find(c.easy_cleanup, "curl_easy_cleanup");
    find(c.easy_setopt, "curl_easy_setopt");
    find(c.easy_getinfo, "curl_easy_getinfo");
    find(c.easy_strerror, "curl_easy_strerror");
    find(c.multi_init, "curl_multi_init");
    find(c.multi_cleanup, "curl_multi_cleanup");
    find(c.multi_add_handle, "curl_multi_add_handle");
    find(c.multi_remove_handle, "curl_multi_remove_handle");
    find(c.multi_perform, "curl_multi_perform");
    find(c.multi_poll, "curl_multi_poll");
    find(c.multi_info_read, "curl_multi_info_read");
    find(c.multi_strerror, "curl_multi_strerror");
    find(c.multi_wakeup, "curl_multi_wakeup");
    find(c.slist_append, "curl_slist_append");
    find(c.slist_free_all, "curl_slist_free_all");
    if (missing) {
      c.error = std::string("the libcurl found is too old: it has no ") + missing;
      return c;
    }
    // If the global start fails, the function pointers stay set but error is not empty, and Run
    // refuses every request.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "libcurl could not start";
    return c;
  }();
  return api;
}

// Where WriteBody puts the reply: the body string, its cap in bytes, whether the cap was hit, and
// the cancel token to check.
struct Sink {
  std::string* body;
  size_t cap;
  bool tooLarge = false;
  HttpCancel* cancel;
};

// Returning anything but n makes libcurl end the transfer with a write error. For example, with a
// cap of 1000 and 900 bytes held, a 200-byte chunk gives 1100, so it is refused and nothing is
// appended.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->cancel && sink->cancel->Cancelled()) return 0;
  // Our own cap: a body of unknown length is not held to CURLOPT_MAXFILESIZE.
  if (sink->body->size() + n > sink->cap) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

}  // namespace

// Publishes the running transfer's multi handle to the cancel token for its lifetime.
class HttpTransferScope {
 public:
  HttpTransferScope(HttpCancel* cancel, CURLM* multi) : cancel_(cancel) {
    if (!cancel_) return;
    std::lock_guard<std::mutex> lock(cancel_->mutex_);
    cancel_->multi_ = multi;
  }
  ~HttpTransferScope() {
    if (!cancel_) return;
    std::lock_guard<std::mutex> lock(cancel_->mutex_);
    cancel_->multi_ = nullptr;
  }

 private:
  HttpCancel* cancel_;
};

// The flag is stored before the lock is taken, so a Run that has not yet published its multi
// handle still sees the cancel at its next check.
void HttpCancel::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  // A transfer is running, so libcurl is loaded.
  if (multi_) Curl().multi_wakeup(static_cast<CURLM*>(multi_));
}

namespace {

HttpResult Run(const std::string& url, const void* postData, size_t postLength, bool post,
               const HttpOptions& options, HttpCancel* cancel) {
  HttpResult result;
  if (cancel && cancel->Cancelled()) {
    result.cancelled = true;
    result.error = "cancelled";
    return result;
  }
  if (url.compare(0, 7, "http://") != 0) {
    result.error = "only http:// addresses are used";
    return result;
  }
  const CurlApi& curl = Curl();
  if (!curl.error.empty()) {
    result.error = curl.error;
    return result;
  }
  CURL* easy = curl.easy_init();
  CURLM* multi = curl.multi_init();
  if (!easy || !multi) {
    if (easy) curl.easy_cleanup(easy);
    if (multi) curl.multi_cleanup(multi);
    result.error = "libcurl could not start a transfer";
    return result;
  }
  Sink sink{&result.body, options.maxReplyBytes, false, cancel};
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
  // The transfer is held to http alone with no redirects. NOSIGNAL keeps libcurl's timeouts from
  // using signals on this worker thread, and NOPROXY "*" ignores any proxy set in the environment.
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl.easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent);
  curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  if (post) {
    headers = curl.slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl.slist_append(headers, "Accept: */*");
    // An empty "Expect:" removes the header libcurl would add for larger bodies, so the body is
    // sent without waiting for a 100 Continue.
    headers = curl.slist_append(headers, "Expect:");
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(easy, CURLOPT_POST, 1L);
    // A zero-length post still gets a non-null pointer, and POSTFIELDSIZE_LARGE states the exact
    // length, so the body may hold zero bytes.
    curl.easy_setopt(easy, CURLOPT_POSTFIELDS, postLength ? postData : "");
    curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postLength));
  }
  curl.multi_add_handle(multi, easy);
  CURLcode code = CURLE_OK;
  bool finished = false;
  {
    // The scope ends before the handles are freed, so a Cancel can never wake a multi handle that
    // is already gone.
    HttpTransferScope scope(cancel, multi);
    while (!finished) {
      if (cancel && cancel->Cancelled()) break;
      int running = 0;
      CURLMcode mc = curl.multi_perform(multi, &running);
      if (mc != CURLM_OK) {
        result.error = curl.multi_strerror(mc);
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl.multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          code = msg->data.result;
          finished = true;
        }
      }
      // A transfer that is no longer running but left no DONE message also ends the loop, with
      // code still CURLE_OK, so the HTTP status decides the result.
      if (finished || running == 0) {
        finished = true;
        break;
      }
      // Woken early by a cancel (curl_multi_wakeup) or by socket activity.
      curl.multi_poll(multi, nullptr, 0, 200, nullptr);
    }
  }
  // The cancel is checked first, so a cancel that lands just as the transfer finishes is still
  // reported as cancelled.
  if (cancel && cancel->Cancelled()) {
    result.cancelled = true;
    result.error = "cancelled";
  } else if (finished) {
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    // The cap is checked before code, because WriteBody's refusal also shows up as a write error,
    // and the size is the more useful reason.
    if (sink.tooLarge) {
      result.tooLarge = true;
      result.error = "reply larger than " + std::to_string(options.maxReplyBytes) + " bytes";
    } else if (code != CURLE_OK) {
      result.error = errorBuffer[0] ? errorBuffer : curl.easy_strerror(code);
    } else if (result.status < 200 || result.status > 299) {
      result.error = "HTTP status " + std::to_string(result.status);
    } else {
      result.ok = true;
    }
  }
  curl.multi_remove_handle(multi, easy);
  curl.easy_cleanup(easy);
  curl.multi_cleanup(multi);
  if (headers) curl.slist_free_all(headers);
  // A failed GET drops any partial body, while a failed POST keeps whatever the server sent back.
  if (!result.ok && !post) result.body.clear();
  return result;
}

}  // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options, HttpCancel* cancel) {
  return Run(url, nullptr, 0, false, options, cancel);
}

HttpResult HttpPost(const std::string& url, const void* data, size_t length, const HttpOptions& options,
                    HttpCancel* cancel) {
  return Run(url, data, length, true, options, cancel);
}

}  // namespace platform
