// Word automation as the .doc job uses it: create the application, hide it,
// open one document, save it as a .docx package, close it, quit. Nothing more
// of Word's object model is exposed.
//
// On Windows the objects drive Microsoft Word through COM (IDispatch late
// binding, ProgID "Word.Application"). Elsewhere they are a stand-in that does
// the same work with LibreOffice's headless converter.
//
// Every call runs on the thread that created the application (the Word run's
// worker) and fails with std::runtime_error carrying the platform's message
// (UTF-8).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavimo {

// Word's FileFormat value for its default document format, the .docx package
// (wdFormatDocumentDefault).
inline constexpr int kWordFormatDocumentDefault = 16;

// One open document.
class WordDocument {
 public:
  virtual ~WordDocument() = default;
  // Document.SaveAs(FileName, FileFormat). When it returns, `path` (UTF-8,
  // absolute) holds the document in that format, replacing any file there.
  virtual void save_as(const std::string& path, int file_format) = 0;
  // Document.Close() with Word's defaults.
  virtual void close() = 0;
};

// One running Word instance. Destroying the object releases it without
// quitting; the caller quits explicitly.
class WordApplication {
 public:
  virtual ~WordApplication() = default;
  // Application.Visible = visible.
  virtual void set_visible(bool visible) = 0;
  // Documents.Open(FileName), read-only, kept out of the recent files, with
  // nothing in the document run or updated from elsewhere and no prompt
  // shown. `abs_path` is UTF-8 and absolute. Never returns null.
  virtual std::unique_ptr<WordDocument> open(const std::string& abs_path) = 0;
  // Application.Quit().
  virtual void quit() = 0;
};

// Creates a new application object, as from the ProgID "Word.Application".
// Throws std::runtime_error with the platform's message when none can be had
// (Word, or on POSIX systems LibreOffice, not installed). Never returns null.
using WordFactory = std::function<std::unique_ptr<WordApplication>()>;

// The platform's factory: COM on Windows, the LibreOffice stand-in elsewhere.
WordFactory default_word_factory();

}  // namespace tavimo
