// Microsoft Word through COM late binding (IDispatch), as the .doc job uses it.
//
// Every object here lives on the worker thread that created it: the COM
// apartment is entered when the application object is made and left when the
// last object of the conversion goes. Every interface pointer, BSTR and
// VARIANT is owned by an RAII holder, so failures release everything.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "word/automation.hpp"

namespace tavimo {

namespace {

// UTF-8 to UTF-16 for everything Word is given (paths with Chinese names must
// survive; the ANSI code page is never involved).
std::wstring widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("文本不是有效的 UTF-8: " + s);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w, int len) {
  if (w == nullptr || len == 0) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  if (len < 0 && !s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s;
}

std::string hex_code(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// The system's text for an HRESULT, in the user's language.
std::string system_message(HRESULT hr) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  std::string text;
  if (n != 0 && buf != nullptr) text = trim_end(narrow(buf, static_cast<int>(n)));
  if (buf != nullptr) LocalFree(buf);
  return text.empty() ? "COM 错误 " + hex_code(hr) : text + " (" + hex_code(hr) + ")";
}

// EXCEPINFO with its three strings freed on every path.
struct ExcepInfo {
  EXCEPINFO info{};
  ExcepInfo() = default;
  ~ExcepInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
};

[[noreturn]] void fail(const std::string& call, HRESULT hr, ExcepInfo* ei = nullptr) {
  std::string text;
  if (hr == DISP_E_EXCEPTION && ei != nullptr) {
    // Word's own error: its description (localised by Word) and its code.
    if (ei->info.pfnDeferredFillIn != nullptr) ei->info.pfnDeferredFillIn(&ei->info);
    HRESULT code = ei->info.scode != 0 ? ei->info.scode : static_cast<HRESULT>(ei->info.wCode);
    std::string description = ei->info.bstrDescription != nullptr
                                  ? trim_end(narrow(ei->info.bstrDescription,
                                                    static_cast<int>(SysStringLen(ei->info.bstrDescription))))
                                  : std::string();
    std::string source =
        ei->info.bstrSource != nullptr
            ? narrow(ei->info.bstrSource, static_cast<int>(SysStringLen(ei->info.bstrSource)))
            : std::string();
    if (description.empty()) {
      text = system_message(code != 0 ? code : hr);
    } else {
      text =
          description + " (" + (source.empty() ? "" : source + ", ") + hex_code(code != 0 ? code : hr) + ")";
    }
  } else {
    text = system_message(hr);
  }
  throw std::runtime_error(call + ": " + text);
}

// The worker thread's membership of a COM apartment, for as long as any
// object of one conversion lives.
class ComApartment {
 public:
  ComApartment() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) {
      owned_ = true;  // S_OK or S_FALSE: each needs its CoUninitialize
    } else if (hr != RPC_E_CHANGED_MODE) {
      // RPC_E_CHANGED_MODE: the thread is already in the multithreaded
      // apartment, where the calls work as well; anything else is fatal.
      fail("CoInitializeEx", hr);
    }
  }
  ~ComApartment() {
    if (owned_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool owned_ = false;
};

// One owned IDispatch reference.
class Dispatch {
 public:
  Dispatch() = default;
  explicit Dispatch(IDispatch* p) : p_(p) {}
  ~Dispatch() {
    if (p_ != nullptr) p_->Release();
  }
  Dispatch(Dispatch&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Dispatch& operator=(Dispatch&& o) noexcept {
    if (this != &o) {
      if (p_ != nullptr) p_->Release();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  IDispatch* get() const { return p_; }

 private:
  IDispatch* p_ = nullptr;
};

// One owned VARIANT.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  static void set_string(Variant& out, const std::string& utf8) {
    std::wstring w = widen(utf8);
    BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (b == nullptr) throw std::runtime_error("SysAllocStringLen: 内存不足");
    VariantClear(&out.v);
    V_VT(&out.v) = VT_BSTR;
    V_BSTR(&out.v) = b;  // freed by VariantClear
  }
  static void set_int(Variant& out, int value) {
    VariantClear(&out.v);
    V_VT(&out.v) = VT_I4;
    V_I4(&out.v) = value;
  }
  static void set_bool(Variant& out, bool value) {
    VariantClear(&out.v);
    V_VT(&out.v) = VT_BOOL;
    V_BOOL(&out.v) = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
};

// obj.name(args...) through IDispatch. `args` are in call order; COM wants
// them reversed, which this does.
void invoke(IDispatch* obj, const wchar_t* name, WORD flags, Variant* args[], UINT count, VARIANT* result,
            const std::string& call) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = obj->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) fail(call, hr);

  VARIANT reversed[8];
  if (count > 8) throw std::logic_error("invoke: too many arguments");
  for (UINT i = 0; i < count; ++i) reversed[count - 1 - i] = args[i]->v;  // shallow: args keep ownership

  DISPPARAMS params{};
  params.rgvarg = count > 0 ? reversed : nullptr;
  params.cArgs = count;
  DISPID named = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  ExcepInfo ei;
  UINT arg_error = 0;
  hr = obj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &ei.info, &arg_error);
  if (FAILED(hr)) fail(call, hr, &ei);
}

// Takes the IDispatch out of a call's result.
Dispatch dispatch_result(Variant& result, const std::string& call) {
  if (V_VT(&result.v) != VT_DISPATCH || V_DISPATCH(&result.v) == nullptr)
    throw std::runtime_error(call + ": 没有返回对象");
  IDispatch* p = V_DISPATCH(&result.v);
  V_VT(&result.v) = VT_EMPTY;  // ownership moves to the holder
  return Dispatch(p);
}

class ComWordDocument : public WordDocument {
 public:
  ComWordDocument(std::shared_ptr<ComApartment> apartment, Dispatch document)
      : apartment_(std::move(apartment)), document_(std::move(document)) {}

  void save_as(const std::string& path, int file_format) override {
    Variant name, format;
    Variant::set_string(name, path);
    Variant::set_int(format, file_format);
    Variant* args[] = {&name, &format};
    Variant result;
    invoke(document_.get(), L"SaveAs", DISPATCH_METHOD, args, 2, &result.v, "Document.SaveAs");
  }

  void close() override {
    Variant result;
    invoke(document_.get(), L"Close", DISPATCH_METHOD, nullptr, 0, &result.v, "Document.Close");
  }

 private:
  // Declared first: released last, after the document reference.
  std::shared_ptr<ComApartment> apartment_;
  Dispatch document_;
};

// Word's values for the settings below (WdAlertLevel, MsoAutomationSecurity).
constexpr int kWordAlertsNone = 0;
constexpr int kAutomationSecurityForceDisable = 3;
// Given for documents with an open password, so that Word fails on them
// instead of waiting, hidden, for someone to type one. Word ignores it for
// documents without a password.
constexpr const char* kNoPassword = "tavimo-no-password";

class ComWordApplication : public WordApplication {
 public:
  ComWordApplication(std::shared_ptr<ComApartment> apartment, Dispatch app)
      : apartment_(std::move(apartment)), app_(std::move(app)) {}

  // The documents we open come from anywhere, and nobody sees this Word:
  // their macros must not run, no prompt may stop Word (it would wait
  // forever), and their links must not reach out to other files or servers
  // while Word opens them. Macro security and alerts hold for this instance
  // only; automatic link updating is a setting Word keeps, so it is put back
  // before Word quits.
  void lock_down() {
    put_int(app_.get(), L"AutomationSecurity", kAutomationSecurityForceDisable,
            "Application.AutomationSecurity");
    put_int(app_.get(), L"DisplayAlerts", kWordAlertsNone, "Application.DisplayAlerts");
    Dispatch options = get_object(app_.get(), L"Options", "Application.Options");
    Variant links;
    invoke(options.get(), L"UpdateLinksAtOpen", DISPATCH_PROPERTYGET, nullptr, 0, &links.v,
           "Options.UpdateLinksAtOpen");
    bool was_on = V_VT(&links.v) == VT_BOOL ? V_BOOL(&links.v) != VARIANT_FALSE : true;
    if (was_on) {
      put_bool(options.get(), L"UpdateLinksAtOpen", false, "Options.UpdateLinksAtOpen");
      restore_update_links_ = true;
    }
  }

  void set_visible(bool visible) override {
    put_bool(app_.get(), L"Visible", visible, "Application.Visible");
  }

  std::unique_ptr<WordDocument> open(const std::string& abs_path) override {
    Dispatch documents = get_object(app_.get(), L"Documents", "Application.Documents");

    // Documents.Open(FileName, ConfirmConversions, ReadOnly, AddToRecentFiles,
    // PasswordDocument): no conversion dialog, the file left untouched and
    // out of the user's recent files.
    Variant name, confirm, read_only, recent, password;
    Variant::set_string(name, abs_path);
    Variant::set_bool(confirm, false);
    Variant::set_bool(read_only, true);
    Variant::set_bool(recent, false);
    Variant::set_string(password, kNoPassword);
    Variant* args[] = {&name, &confirm, &read_only, &recent, &password};
    Variant document_result;
    invoke(documents.get(), L"Open", DISPATCH_METHOD, args, 5, &document_result.v, "Documents.Open");
    return std::make_unique<ComWordDocument>(apartment_, dispatch_result(document_result, "Documents.Open"));
  }

  void quit() override {
    if (restore_update_links_) {
      // Best effort: a Word that cannot take the setting back still has to go.
      restore_update_links_ = false;
      try {
        Dispatch options = get_object(app_.get(), L"Options", "Application.Options");
        put_bool(options.get(), L"UpdateLinksAtOpen", true, "Options.UpdateLinksAtOpen");
      } catch (const std::exception&) {
      }
    }
    Variant result;
    invoke(app_.get(), L"Quit", DISPATCH_METHOD, nullptr, 0, &result.v, "Application.Quit");
  }

 private:
  static void put_bool(IDispatch* obj, const wchar_t* name, bool value, const std::string& call) {
    Variant v;
    Variant::set_bool(v, value);
    Variant* args[] = {&v};
    invoke(obj, name, DISPATCH_PROPERTYPUT, args, 1, nullptr, call);
  }
  static void put_int(IDispatch* obj, const wchar_t* name, int value, const std::string& call) {
    Variant v;
    Variant::set_int(v, value);
    Variant* args[] = {&v};
    invoke(obj, name, DISPATCH_PROPERTYPUT, args, 1, nullptr, call);
  }
  static Dispatch get_object(IDispatch* obj, const wchar_t* name, const std::string& call) {
    Variant result;
    invoke(obj, name, DISPATCH_PROPERTYGET, nullptr, 0, &result.v, call);
    return dispatch_result(result, call);
  }

  std::shared_ptr<ComApartment> apartment_;
  Dispatch app_;
  bool restore_update_links_ = false;
};

std::unique_ptr<WordApplication> create_word_application() {
  auto apartment = std::make_shared<ComApartment>();
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Word.Application", &clsid);
  if (FAILED(hr)) fail("无法创建 Word.Application", hr);  // Word not installed: "Invalid class string"
  IDispatch* raw = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&raw));
  if (FAILED(hr) || raw == nullptr) fail("无法创建 Word.Application", FAILED(hr) ? hr : E_NOINTERFACE);
  auto word = std::make_unique<ComWordApplication>(std::move(apartment), Dispatch(raw));
  try {
    word->lock_down();
  } catch (...) {
    // Not safe to use: end it, and report why rather than how the quit went.
    try {
      word->quit();
    } catch (...) {
    }
    throw;
  }
  return word;
}

}  // namespace

WordFactory default_word_factory() {
  return [] { return create_word_application(); };
}

}  // namespace tavimo
