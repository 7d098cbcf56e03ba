// A stand-in for Microsoft Word's automation server, for tests under Wine:
// an out-of-process COM server (LocalServer32) registered under the ProgID
// "Word.Application". Each process serves one application object, as Word
// does for every new automation client.
//
// It answers, through IDispatch alone, the part of Word's object model the
// .doc job uses:
//   Application: Visible, DisplayAlerts, AutomationSecurity (get/put),
//                Options (get), Documents (get), Quit()
//   Options:     UpdateLinksAtOpen (get/put)
//   Documents:   Open(FileName, ConfirmConversions, ReadOnly, AddToRecentFiles)
//   Document:    SaveAs / SaveAs2(FileName, FileFormat), Close()
// Arguments may be positional or named. Open reads the file: a zip package
// (a .docx's bytes under a .doc name) opens, anything else fails the way Word
// reports a file it cannot read, with EXCEPINFO. SaveAs with FileFormat 16
// writes those bytes unchanged to the new name.
//
// Command line (as registered; COM appends -Embedding):
//   fake_word.exe /log LOG [/control FILE] -Embedding
// Every call is appended to LOG as one UTF-8 line "<pid> <call> [args]", plus
// "<pid> start" and "<pid> exit". FILE, read at each call, may hold lines
// "fail <Call>" (Visible, DisplayAlerts, AutomationSecurity, Open, SaveAs,
// Close, Quit) to make that call fail with a Word-style error.
//
// The process ends after Quit, or when its last object is released without
// one (logged as "released without Quit"), or two minutes after it started.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../com_object.hpp"

namespace {

// {6E1F6F0C-5B7A-4E52-9D5B-2A4C8F1E7D31}: a class id of our own. The ProgID
// points to it, as Word's points to Word's.
const CLSID kFakeWordClsid = {0x6e1f6f0c, 0x5b7a, 0x4e52, {0x9d, 0x5b, 0x2a, 0x4c, 0x8f, 0x1e, 0x7d, 0x31}};

std::wstring g_log_path;
std::wstring g_control_path;
DWORD g_main_thread = 0;
LONG g_objects = 0;
bool g_quit_called = false;
bool g_ending = false;

std::string utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void log_line(const std::string& text) {
  if (g_log_path.empty()) return;
  HANDLE h = CreateFileW(g_log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string line = std::to_string(GetCurrentProcessId()) + " " + text + "\n";
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

// Whether the control file asks `call` to fail.
bool should_fail(const std::string& call) {
  if (g_control_path.empty()) return false;
  HANDLE h = CreateFileW(g_control_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buf[4096];
  DWORD got = 0;
  ReadFile(h, buf, sizeof buf - 1, &got, nullptr);
  CloseHandle(h);
  std::string text(buf, got);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == "fail " + call) return true;
    start = end + 1;
  }
  return false;
}

void end_server() {
  if (g_ending) return;
  g_ending = true;
  PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
}

void object_created() { InterlockedIncrement(&g_objects); }
void object_destroyed() {
  if (InterlockedDecrement(&g_objects) == 0) {
    if (!g_quit_called) log_line("released without Quit");
    end_server();
  }
}

// An error as Word raises it: DISP_E_EXCEPTION with its source, a localised
// description and an HRESULT in the 0x800A.... range.
HRESULT word_error(EXCEPINFO* ei, const wchar_t* description, HRESULT code) {
  if (ei != nullptr) {
    ZeroMemory(ei, sizeof *ei);
    ei->bstrSource = SysAllocString(L"Microsoft Word");
    ei->bstrDescription = SysAllocString(description);
    ei->scode = code;
  }
  return DISP_E_EXCEPTION;
}

HRESULT injected_failure(const std::string& call, EXCEPINFO* ei) {
  log_line(call + " failed (injected)");
  return word_error(ei, L"命令失败", static_cast<HRESULT>(0x800A1066));
}

std::string describe(const VARIANT& v) {
  switch (V_VT(&v)) {
    case VT_EMPTY:
      return "<empty>";
    case VT_BSTR:
      return "\"" + utf8(std::wstring(V_BSTR(&v), SysStringLen(V_BSTR(&v)))) + "\"";
    case VT_BOOL:
      return V_BOOL(&v) ? "true" : "false";
    case VT_I4:
      return std::to_string(V_I4(&v));
    case VT_I2:
      return std::to_string(V_I2(&v));
    case VT_ERROR:
      return V_ERROR(&v) == static_cast<SCODE>(DISP_E_PARAMNOTFOUND) ? "<missing>" : "<error>";
    default:
      return "<vt " + std::to_string(V_VT(&v)) + ">";
  }
}

// The arguments of one call, by position in the member's parameter list.
// Named arguments carry their position as their DISPID (see GetIDsOfNames).
struct Args {
  std::vector<const VARIANT*> by_position;
  bool bad = false;

  Args(const DISPPARAMS* p, std::size_t params) : by_position(params, nullptr) {
    if (p == nullptr) return;
    UINT named = p->cNamedArgs;
    UINT positional = p->cArgs - named;
    for (UINT k = 0; k < positional; ++k) {
      if (k >= params) {
        bad = true;
        break;
      }
      by_position[k] = &p->rgvarg[p->cArgs - 1 - k];
    }
    for (UINT i = 0; i < named; ++i) {
      DISPID id = p->rgdispidNamedArgs[i];
      if (id < 0 || static_cast<std::size_t>(id) >= params) {
        bad = true;
        continue;
      }
      by_position[static_cast<std::size_t>(id)] = &p->rgvarg[i];
    }
  }
  const VARIANT* at(std::size_t i) const {
    const VARIANT* v = i < by_position.size() ? by_position[i] : nullptr;
    if (v != nullptr && V_VT(v) == VT_ERROR && V_ERROR(v) == static_cast<SCODE>(DISP_E_PARAMNOTFOUND))
      return nullptr;  // an optional argument left out
    return v;
  }
};

// Text of a by-value or by-reference string argument.
bool string_arg(const VARIANT* v, std::wstring& out) {
  if (v == nullptr) return false;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(v), 0, VT_BSTR))) return false;
  out.assign(V_BSTR(&copy), SysStringLen(V_BSTR(&copy)));
  VariantClear(&copy);
  return true;
}

bool int_arg(const VARIANT* v, long& out) {
  if (v == nullptr) return false;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(v), 0, VT_I4))) return false;
  out = V_I4(&copy);
  return true;
}

// One member of an object: its name, its DISPID and its parameter names.
struct Member {
  const wchar_t* name;
  DISPID id;
  std::vector<const wchar_t*> params;
};

// IDispatch without a type library: names are looked up in a table, case
// insensitively, as Word does.
class DispatchObject : public ComObject<IDispatch> {
 public:
  explicit DispatchObject(std::vector<Member> members) : members_(std::move(members)) { object_created(); }
  ~DispatchObject() override { object_destroyed(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count == 0 || names == nullptr || ids == nullptr) return E_INVALIDARG;
    const Member* member = nullptr;
    for (const Member& m : members_)
      if (lstrcmpiW(m.name, names[0]) == 0) member = &m;
    HRESULT hr = S_OK;
    ids[0] = member != nullptr ? member->id : DISPID_UNKNOWN;
    if (member == nullptr) {
      log_line("unknown member " + utf8(names[0]));
      hr = DISP_E_UNKNOWNNAME;
    }
    for (UINT i = 1; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (member == nullptr) continue;
      for (std::size_t p = 0; p < member->params.size(); ++p)
        if (lstrcmpiW(member->params[p], names[i]) == 0) ids[i] = static_cast<DISPID>(p);
      if (ids[i] == DISPID_UNKNOWN) {
        log_line("unknown parameter " + utf8(names[i]));
        hr = DISP_E_UNKNOWNNAME;
      }
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* ei, UINT*) override {
    for (const Member& m : members_)
      if (m.id == id) {
        if (result != nullptr) VariantInit(result);
        return call(m, flags, params, result, ei);
      }
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  virtual HRESULT call(const Member& m, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei) = 0;

  // The value of a property put, which COM passes as the named argument
  // DISPID_PROPERTYPUT.
  static const VARIANT* put_value(const DISPPARAMS* p) {
    if (p == nullptr || p->cArgs != 1 || p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return nullptr;
    return &p->rgvarg[0];
  }

  static HRESULT return_object(IDispatch* object, VARIANT* result) {
    if (result == nullptr) {
      object->Release();
      return S_OK;
    }
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = object;  // our reference moves to the caller
    return S_OK;
  }

  // Logs "<name> arg arg ..." with every argument the caller passed, named or
  // not, left out ones shown as <missing>.
  static void log_call(const Member& m, const Args& args) {
    std::string line = utf8(m.name);
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const VARIANT* v = args.by_position[i];
      if (v == nullptr) continue;
      line += " " + utf8(m.params[i]) + "=" + describe(*v);
    }
    log_line(line);
  }

 private:
  std::vector<Member> members_;
};

class Document : public DispatchObject {
 public:
  Document(std::wstring path, std::string bytes)
      : DispatchObject({{L"SaveAs", 1, {L"FileName", L"FileFormat"}},
                        {L"SaveAs2", 2, {L"FileName", L"FileFormat"}},
                        {L"Close", 3, {L"SaveChanges", L"OriginalFormat", L"RouteDocument"}}}),
        path_(std::move(path)),
        bytes_(std::move(bytes)) {}

 protected:
  HRESULT call(const Member& m, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO* ei) override {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    Args args(params, m.params.size());
    log_call(m, args);
    if (args.bad) return DISP_E_BADPARAMCOUNT;
    if (closed_) return word_error(ei, L"该对象已被删除。", static_cast<HRESULT>(0x800A16BA));
    if (m.id == 3) {
      if (should_fail("Close")) return injected_failure("Close", ei);
      closed_ = true;
      return S_OK;
    }
    std::wstring target;
    long format = 0;
    if (!string_arg(args.at(0), target)) return DISP_E_PARAMNOTFOUND;
    if (args.at(1) != nullptr && !int_arg(args.at(1), format)) return DISP_E_TYPEMISMATCH;
    if (format != 16) return word_error(ei, L"此格式不受支持。", static_cast<HRESULT>(0x800A1066));
    if (should_fail("SaveAs")) return injected_failure("SaveAs", ei);
    HANDLE h =
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return word_error(ei, L"Word 无法保存此文件，因为它已在别处打开。", static_cast<HRESULT>(0x800A1436));
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes_.data(), static_cast<DWORD>(bytes_.size()), &written, nullptr);
    CloseHandle(h);
    if (!ok || written != bytes_.size())
      return word_error(ei, L"磁盘已满或打开的文件太多。", static_cast<HRESULT>(0x800A1436));
    return S_OK;
  }

 private:
  std::wstring path_;
  std::string bytes_;
  bool closed_ = false;
};

// The whole file, or false when it cannot be read.
bool read_file(const std::wstring& path, std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  return ok;
}

class Documents : public DispatchObject {
 public:
  Documents()
      : DispatchObject(
            {{L"Open",
              1,
              {L"FileName", L"ConfirmConversions", L"ReadOnly", L"AddToRecentFiles", L"PasswordDocument",
               L"PasswordTemplate", L"Revert", L"WritePasswordDocument", L"WritePasswordTemplate", L"Format",
               L"Encoding", L"Visible", L"OpenAndRepair", L"DocumentDirection", L"NoEncodingDialog"}},
             {L"Count", 2, {}}}) {}

 protected:
  HRESULT call(const Member& m, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei) override {
    Args args(params, m.params.size());
    if (m.id == 2) {
      if (!(flags & DISPATCH_PROPERTYGET) || result == nullptr) return DISP_E_MEMBERNOTFOUND;
      V_VT(result) = VT_I4;
      V_I4(result) = 0;
      return S_OK;
    }
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    log_call(m, args);
    if (args.bad) return DISP_E_BADPARAMCOUNT;
    std::wstring path;
    if (!string_arg(args.at(0), path)) return DISP_E_PARAMNOTFOUND;
    if (should_fail("Open")) return injected_failure("Open", ei);
    std::string bytes;
    if (!read_file(path, bytes))
      return word_error(ei, L"很抱歉，找不到您的文件。该项目是否已移动、重命名或删除?",
                        static_cast<HRESULT>(0x800A13E9));
    if (bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0)
      return word_error(ei, L"Word 在试图打开文件时遇到错误。", static_cast<HRESULT>(0x800A1772));
    return return_object(new Document(path, std::move(bytes)), result);
  }
};

class Options : public DispatchObject {
 public:
  Options() : DispatchObject({{L"UpdateLinksAtOpen", 1, {}}}) {}

 protected:
  HRESULT call(const Member&, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*) override {
    if (flags & DISPATCH_PROPERTYPUT) {
      const VARIANT* v = put_value(params);
      VARIANT b;
      VariantInit(&b);
      if (v == nullptr || FAILED(VariantChangeType(&b, const_cast<VARIANT*>(v), 0, VT_BOOL)))
        return DISP_E_TYPEMISMATCH;
      update_links_at_open_ = V_BOOL(&b) != VARIANT_FALSE;
      log_line(std::string("Options.UpdateLinksAtOpen=") + (update_links_at_open_ ? "true" : "false"));
      return S_OK;
    }
    if (result == nullptr) return DISP_E_MEMBERNOTFOUND;
    log_line("get Options.UpdateLinksAtOpen");
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = update_links_at_open_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // A user's setting; Word's default is on.
  static inline bool update_links_at_open_ = true;
};

class Application : public DispatchObject {
 public:
  Application()
      : DispatchObject({{L"Visible", 1, {}},
                        {L"DisplayAlerts", 2, {}},
                        {L"Documents", 3, {}},
                        {L"Quit", 4, {L"SaveChanges", L"OriginalFormat", L"RouteDocument"}},
                        {L"AutomationSecurity", 5, {}},
                        {L"Options", 6, {}},
                        {L"Name", 7, {}}}) {}

 protected:
  HRESULT call(const Member& m, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei) override {
    switch (m.id) {
      case 1:
      case 2:
      case 5:
        return property(m, flags, params, result, ei);
      case 3:
      case 6:
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (g_quit_called) return RPC_E_DISCONNECTED;
        log_line("get " + utf8(m.name));
        return return_object(m.id == 3 ? static_cast<IDispatch*>(new Documents) : new Options, result);
      case 4: {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        Args args(params, m.params.size());
        log_call(m, args);
        if (should_fail("Quit")) return injected_failure("Quit", ei);
        // Word ends on Quit once the call has returned, whatever its clients
        // still hold.
        g_quit_called = true;
        end_server();
        return S_OK;
      }
      case 7:
        if (result == nullptr) return DISP_E_MEMBERNOTFOUND;
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(L"Microsoft Word");
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  HRESULT property(const Member& m, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei) {
    long* slot = m.id == 1 ? &visible_ : m.id == 2 ? &display_alerts_ : &automation_security_;
    VARTYPE type = m.id == 1 ? VT_BOOL : VT_I4;
    if (flags & DISPATCH_PROPERTYPUT) {
      const VARIANT* v = put_value(params);
      if (v == nullptr) return DISP_E_BADPARAMCOUNT;
      VARIANT converted;
      VariantInit(&converted);
      if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, type))) return DISP_E_TYPEMISMATCH;
      *slot = type == VT_BOOL ? (V_BOOL(&converted) != VARIANT_FALSE) : V_I4(&converted);
      log_line(utf8(m.name) + "=" + describe(*v));
      if (should_fail(utf8(m.name))) return injected_failure(utf8(m.name), ei);
      return S_OK;
    }
    if (result == nullptr) return DISP_E_MEMBERNOTFOUND;
    log_line("get " + utf8(m.name));
    if (type == VT_BOOL) {
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = *slot ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      V_VT(result) = VT_I4;
      V_I4(result) = *slot;
    }
    return S_OK;
  }

  // Word's values when started by automation: hidden, all alerts
  // (wdAlertsAll, -1), macros enabled (msoAutomationSecurityLow, 1).
  long visible_ = 0;
  long display_alerts_ = -1;
  long automation_security_ = 1;
};

class ClassFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static lifetime
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    log_line("create");
    auto* app = new Application;
    HRESULT hr = app->QueryInterface(riid, out);
    app->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool embedding = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"/log" && i + 1 < argc) {
      g_log_path = argv[++i];
    } else if (a == L"/control" && i + 1 < argc) {
      g_control_path = argv[++i];
    } else if (lstrcmpiW(a.c_str(), L"-Embedding") == 0 || lstrcmpiW(a.c_str(), L"/Embedding") == 0) {
      embedding = true;
    }
  }
  LocalFree(argv);
  g_main_thread = GetCurrentThreadId();
  log_line(embedding ? "start" : "start without -Embedding");

  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    log_line("CoInitializeEx failed");
    return 1;
  }
  static ClassFactory factory;
  DWORD cookie = 0;
  // One application per process, as Word gives every automation client its
  // own instance.
  HRESULT hr =
      CoRegisterClassObject(kFakeWordClsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
  if (FAILED(hr)) {
    log_line("CoRegisterClassObject failed");
    CoUninitialize();
    return 1;
  }
  // Never outlive a test: a client that vanished holding a reference would
  // otherwise keep this process (and Wine) running.
  UINT_PTR time_limit = SetTimer(nullptr, 0, 120000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == time_limit) {
      log_line("time limit");
      break;
    }
    DispatchMessageW(&msg);
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
  log_line("exit");
  return 0;
}
