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
// closed stream and starts a fresh helper for the next picture.

#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#endif
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "core/paths.hpp"
#include "ocr/helper_streams.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/picture_decoder.hpp"
#include "ocr/ppocr_engine.hpp"

namespace {

using namespace tavimo::ocr;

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
    return {ReplyStatus::kPictureError, "内存不足，无法识别这张图片"};
  } catch (const std::exception& e) {
    return {ReplyStatus::kEngineError, e.what()};
  }
}

}  // namespace

int main() {
#ifdef __linux__
  // When the program ends at once (its window closed mid-run), the picture in
  // hand is of no use to anyone: end with it instead of finishing the page.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  auto streams = HelperStreams::take_over_standard_streams();
  setMsgSeverity(L_SEVERITY_NONE);
  EngineKind kind = EngineKind::kTesseract;
  std::unique_ptr<RecognitionEngine> engine = make_engine(kind);
  while (auto picture = read_request(*streams)) {
    streams->clear_messages();
    Reply reply = recognize_picture(*picture, *engine, kind, *streams);
    picture.reset();
    if (!write_reply(*streams, reply.status, reply.text)) break;
  }
  return 0;
}
