// tavimo-ocr-helper: holds one recognition engine for the program (Tesseract,
// or PP-OCR when TAVIMO_OCR_ENGINE is "ppocr") and reads
// one picture at a time from its standard input, answering on its standard
// output (see helper_protocol.hpp). The program starts it with
// OMP_THREAD_LIMIT=1 in its environment: the engine's OpenMP threading is
// several times slower than one thread on small machines, and the limit
// only takes effect if it is there before the OpenMP runtime starts.
//
// Keeping the engine in its own process also means that a picture which
// crashes a decoder or the engine fails alone: the program notices the
// closed stream and starts a fresh helper for the next picture. The same
// holds for a picture that needs more memory than the helper may have
// (limits::kHelperMemoryBytes): the helper answers that memory ran out and
// ends, and the next picture gets a fresh one.

#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

// Sanitizer builds (the threading tests) keep the sanitizer's allocator and
// its address space, which reserves terabytes of shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVIMO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVIMO_SANITIZED 1
#endif
#endif
#ifndef TAVIMO_SANITIZED
#define TAVIMO_SANITIZED 0
#endif
#include <leptonica/allheaders.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "core/limits.hpp"
#include "core/paths.hpp"
#include "ocr/helper_streams.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/picture_decoder.hpp"
#include "ocr/ppocr_engine.hpp"

namespace {

using namespace tavimo::ocr;

// The stream to the program and the answer for a picture that ran out of
// memory, both ready before any picture is read.
HelperStreams* g_streams = nullptr;
std::string g_out_of_memory;

std::string out_of_memory_message(std::uint64_t bound) {
  return "内存不足：识别这张图片所需的内存超出了文字识别进程的上限（" + std::to_string(bound >> 20) +
         " MB），图片可能过大";
}

// Set while a picture is in hand (decoding or recognising it).
std::atomic<bool> g_picture_in_hand{false};

// Memory ran out in the middle of a picture. Whatever the decoder or the
// engine was doing cannot be trusted to clean up after itself, so the helper
// answers for the picture and ends; the program starts a fresh one. Nothing
// here allocates; a second thread that runs out meanwhile waits for the end.
void end_out_of_memory() {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  write_reply(*g_streams, ReplyStatus::kPictureErrorHelperEnds, g_out_of_memory);
  std::_Exit(0);
}

// An allocation of `size` bytes came back as `p`.
void* checked(void* p, std::size_t size) {
  if (p == nullptr && size > 0 && g_picture_in_hand) end_out_of_memory();
  return p;
}

// Leptonica's allocator for the pixels of every picture, ours and the
// engine's copies. Without it a page that does not fit would come back null
// and be taken for a damaged picture, or be followed into a crash.
void* allocate_pixels(std::size_t size) { return checked(std::malloc(size), size); }
void free_pixels(void* p) { std::free(p); }

// Puts the helper's memory bound on itself (on Windows the job object the
// program starts it in does). RLIMIT_DATA counts the memory the helper
// writes (heap and private mappings), as Windows counts committed memory;
// RLIMIT_AS would also count address space that is only reserved, such as
// the libraries' code and every thread's stack and malloc arena, which
// grows with the number of cores the engines start threads for. A lower
// bound already in place stays. Returns the bound in effect.
std::uint64_t limit_memory() {
  const std::uint64_t bound = tavimo::limits::kHelperMemoryBytes;
#if defined(__linux__) && !TAVIMO_SANITIZED
  rlimit r{};
  if (getrlimit(RLIMIT_DATA, &r) != 0) return bound;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur <= bound) return r.rlim_cur;
  r.rlim_cur = (r.rlim_max != RLIM_INFINITY && r.rlim_max < bound) ? r.rlim_max : bound;
  if (setrlimit(RLIMIT_DATA, &r) == 0) return r.rlim_cur;
#endif
  return bound;
}

// The engine the program asked for; Tesseract unless it named another.
std::unique_ptr<RecognitionEngine> make_engine(EngineKind& kind) {
  const char* name = std::getenv(kEngineVariable);
  if (!name || !parse_engine_name(name, kind)) kind = EngineKind::kTesseract;
  if (kind == EngineKind::kPpocr)
    return std::make_unique<PpocrEngine>(PpocrFiles::in_folder(default_ppocr_folder()));
  return std::make_unique<OcrEngine>();
}

Reply recognize_picture(const std::string& picture, RecognitionEngine& engine, EngineKind kind,
                        HelperStreams& streams) {
  try {
    PageReader reader(picture);
    engine.begin_picture();
    std::string text;
    int pages = 0;
    while (PixPtr page = reader.next()) {
      if (pages++ == 0) {
        // Whatever the decoder printed is not the engine's business.
        streams.clear_messages();
        engine.load();
      } else {
        text += kPageSeparator;
      }
      text += engine.recognize(page.get());
    }
    return {ReplyStatus::kText, std::move(text)};
  } catch (const DecodeError& e) {
    return {ReplyStatus::kPictureError, e.what()};
  } catch (const EngineError& e) {
    // Tesseract explains itself on standard error ("Error opening data
    // file ...", "Failed loading language ..."): pass its words on. PP-OCR's
    // own message already names what is missing or failed.
    std::string said = kind == EngineKind::kTesseract ? tavimo::trim(streams.messages()) : std::string();
    return {ReplyStatus::kEngineError, said.empty() ? std::string(e.what()) : said};
  } catch (const std::bad_alloc&) {
    return {ReplyStatus::kPictureErrorHelperEnds, g_out_of_memory};
  } catch (const std::exception& e) {
    return {ReplyStatus::kEngineError, e.what()};
  }
}

}  // namespace

#if defined(__GLIBC__) && !TAVIMO_SANITIZED
// Every allocation of the helper, whichever library makes it (the picture
// decoders' own row buffers, the engines, ONNX Runtime), goes through these,
// so that running out of memory with a picture in hand always ends as above
// instead of as a "damaged picture" or a crash. glibc lets a program replace
// its allocator this way; these forward to glibc's own.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) { return checked(__libc_malloc(size), size); }
void* calloc(std::size_t count, std::size_t size) {
  return checked(__libc_calloc(count, size), count == 0 ? 0 : size);
}
void* realloc(void* p, std::size_t size) { return checked(__libc_realloc(p, size), size); }
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) {
  return checked(__libc_memalign(alignment, size), size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr && size > 0) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif

int main() {
#ifdef __linux__
  // When the program ends at once (its window closed mid-run), the picture in
  // hand is of no use to anyone: end with it instead of finishing the page.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  g_out_of_memory = out_of_memory_message(limit_memory());
  auto streams = HelperStreams::take_over_standard_streams();
  g_streams = streams.get();
  setMsgSeverity(L_SEVERITY_NONE);
  setPixMemoryManager(allocate_pixels, free_pixels);
  EngineKind kind = EngineKind::kTesseract;
  std::unique_ptr<RecognitionEngine> engine = make_engine(kind);
  while (auto picture = read_request(*streams)) {
    streams->clear_messages();
    g_picture_in_hand = true;
    Reply reply = recognize_picture(*picture, *engine, kind, *streams);
    g_picture_in_hand = false;
    picture.reset();
    if (!write_reply(*streams, reply.status, reply.text)) break;
    if (reply.status == ReplyStatus::kPictureErrorHelperEnds) break;
  }
  return 0;
}
