#include "word/docx_reader.hpp"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

#include "core/input_file.hpp"
#include "core/paths.hpp"

namespace tavimo::docx {

namespace {

constexpr std::string_view kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kOfficeDocumentStrict =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

constexpr std::size_t kRelationshipsLimit = limits::kDocxRelationshipsBytes;

Result failure(Status status, std::string message) {
  Result r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

std::string zip_error_text(zip_error_t* error) {
  const char* s = zip_error_strerror(error);
  return s ? s : "unknown error";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() && (hi = hex_value(s[i + 1])) >= 0 &&
        (lo = hex_value(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A target with a URI scheme ("http:", "file:", "mailto:") names no part.
bool has_scheme(std::string_view t) {
  if (t.empty() || !((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'))) return false;
  for (std::size_t i = 1; i < t.size(); ++i) {
    char c = t[i];
    if (c == ':') return i > 1;  // "C:" is a drive letter, not a scheme
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return false;
}

std::string_view local_name(const char* qname) {
  std::string_view n(qname);
  std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

}  // namespace

std::string relationships_part_of(std::string_view part_name) {
  std::size_t slash = part_name.rfind('/');
  if (slash == std::string_view::npos) return "/_rels/" + std::string(part_name) + ".rels";
  return std::string(part_name.substr(0, slash + 1)) + "_rels/" + std::string(part_name.substr(slash + 1)) +
         ".rels";
}

std::string resolve_part_name(std::string_view source_part, std::string_view target) {
  std::string t(target);
  if (std::size_t cut = t.find_first_of("?#"); cut != std::string::npos) t.resize(cut);
  std::string path;
  if (!t.empty() && t[0] == '/') {
    path = t;
  } else {
    std::size_t slash = source_part.rfind('/');
    path = std::string(source_part.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
    path += t;
  }
  // A target that ends in a folder names no part.
  std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  if (last.empty() || last == "." || last == "..") return {};
  // Remove dot segments; ".." never climbs above the root.
  std::vector<std::string_view> segments;
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
  }
  std::string out;
  for (auto seg : segments) {
    out += '/';
    out += seg;
  }
  return percent_decode(out);
}

namespace {

// Picture and media kinds a document may embed. Any other extension of a
// picture part (".exe", ".lnk", ".html") is not kept: the copy would be one
// double-click from running or opening as something else.
constexpr std::string_view kPictureExtensions[] = {
    ".png",  ".jpg",  ".jpeg", ".jpe",  ".jfif", ".gif",  ".bmp",  ".dib",  ".tif",  ".tiff", ".emf",
    ".wmf",  ".emz",  ".wmz",  ".svg",  ".ico",  ".webp", ".heic", ".heif", ".avif", ".wdp",  ".jxr",
    ".hdp",  ".pcx",  ".pict", ".pct",  ".tga",  ".mp4",  ".m4v",  ".mov",  ".avi",  ".wmv",  ".asf",
    ".mpg",  ".mpeg", ".mkv",  ".webm", ".ogv",  ".3gp",  ".mp3",  ".m4a",  ".wav",  ".wma",  ".aac",
    ".flac", ".ogg",  ".oga",  ".mid",  ".midi", ".aif",  ".aiff",
};

}  // namespace

// The extension of a picture part's name, when it is a picture or media
// kind; the part name comes from the package and may hold anything, so any
// other extension becomes the neutral ".bin". Trailing dots and blanks go
// first, as Windows drops them from file names.
std::string picture_extension(std::string_view part_name) {
  std::string_view name = part_name.substr(part_name.rfind('/') + 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
  std::string ext = extension(name);
  if (ext.empty()) return ext;
  std::string lower = ext;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view known : kPictureExtensions)
    if (lower == known) return ext;
  return ".bin";
}

struct Package::Zip {
  zip_t* archive = nullptr;
  std::string bytes;  // the whole package when it was read into memory
  ~Zip() {
    if (archive) zip_discard(archive);
  }
};

namespace {

constexpr std::string_view kOleSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Stream name of an encrypted package inside its OLE container, as UTF-16LE.
constexpr std::string_view kEncryptedPackage =
    std::string_view("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

// A password-protected .docx is no zip but an OLE compound file holding an
// "EncryptedPackage" stream; an old binary .doc renamed to .docx is one too.
// Either is named as such instead of "not a zip archive". Looks at `bytes`,
// or, when f is given, reads the file from its start (and rewinds it).
Result check_not_ole(std::string_view bytes, FILE* f) {
  std::string head(8, '\0');
  if (f) {
    if (std::fseek(f, 0, SEEK_SET) != 0) return {};
    head.resize(std::fread(head.data(), 1, 8, f));
  } else {
    head = std::string(bytes.substr(0, 8));
  }
  if (head != kOleSignature) {
    if (f) std::fseek(f, 0, SEEK_SET);
    return {};
  }
  bool encrypted = false;
  if (f) {
    // The directory may sit anywhere: search the file in pieces, each piece
    // overlapping the last by the name's length.
    std::string piece(1 << 16, '\0');
    std::size_t keep = 0;
    for (;;) {
      std::size_t n = std::fread(piece.data() + keep, 1, piece.size() - keep, f);
      if (n == 0) break;
      std::string_view seen(piece.data(), keep + n);
      if (seen.find(kEncryptedPackage) != std::string_view::npos) {
        encrypted = true;
        break;
      }
      keep = std::min(seen.size(), kEncryptedPackage.size() - 1);
      std::memmove(piece.data(), seen.data() + seen.size() - keep, keep);
    }
  } else {
    encrypted = bytes.find(kEncryptedPackage) != std::string_view::npos;
  }
  if (encrypted)
    return failure(Status::encrypted, "文档已加密（受密码保护），无法读取；请在Word中取消密码后再处理");
  return failure(Status::not_a_package,
                 "不是DOCX压缩包，而是旧版Word（OLE）格式的文件；请将扩展名改为 .doc 后再处理");
}

}  // namespace

// Packages up to this size are read in one go and opened from memory: the zip
// reader then makes no system call per block, which is most of the cost of a
// small document. Larger ones are read through a FILE with a large buffer.
constexpr long kReadWholeLimit = 4L << 20;

Package::Package() = default;
Package::~Package() = default;
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;

Result Package::open_file(const std::string& path) {
  zip_.reset();
  main_part_.clear();
  FILE* f = nullptr;
  try {
    f = open_input_file(path);
  } catch (const std::exception& e) {
    return failure(Status::file_error, e.what());
  }
  auto zip = std::make_unique<Zip>();
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = nullptr;
  if (size >= 0 && size <= kReadWholeLimit && std::fseek(f, 0, SEEK_SET) == 0) {
    zip->bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = std::fread(zip->bytes.data(), 1, zip->bytes.size(), f);
    bool failed = got != zip->bytes.size() || std::ferror(f);
    std::fclose(f);
    if (failed) return failure(Status::file_error, "无法读取文件 " + path);
    if (Result ole = check_not_ole(zip->bytes, nullptr); !ole) return ole;
    src = zip_source_buffer_create(zip->bytes.data(), zip->bytes.size(), 0, &error);
  } else {
    if (Result ole = check_not_ole({}, f); !ole) {
      std::fclose(f);
      return ole;
    }
    std::setvbuf(f, nullptr, _IOFBF, 1 << 18);
    // The source takes the FILE* over, also when opening fails below.
    src = zip_source_filep_create(f, 0, -1, &error);
    if (!src) std::fclose(f);
  }
  if (!src) {
    std::string why = zip_error_text(&error);
    zip_error_fini(&error);
    return failure(Status::file_error, "无法读取文件 " + path + ": " + why);
  }
  return open_source(std::move(zip), src, error);
}

Result Package::open_memory(std::string_view bytes) {
  zip_.reset();
  main_part_.clear();
  if (Result ole = check_not_ole(bytes, nullptr); !ole) return ole;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) {
    std::string why = zip_error_text(&error);
    zip_error_fini(&error);
    return failure(Status::file_error, "无法读取数据: " + why);
  }
  return open_source(std::make_unique<Zip>(), src, error);
}

// Opens the archive from `src` (taken over) and finds the main part.
Result Package::open_source(std::unique_ptr<Zip> zip, zip_source_t* src, zip_error_t& error) {
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!za) {
    zip_source_free(src);
    std::string why = zip_error_text(&error);
    zip_error_fini(&error);
    return failure(Status::not_a_package, "不是有效的DOCX文件（无法作为ZIP压缩包打开）: " + why);
  }
  zip_error_fini(&error);
  zip->archive = za;
  zip_ = std::move(zip);
  return finish_open();
}

namespace {

// Parses a relationship part (small; a DOM is fine here).
Result parse_relationships(std::string& xml, std::string_view source_part, std::string_view rels_name,
                           std::vector<Relationship>& out) {
  out.clear();
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_minimal | pugi::parse_escapes);
  if (!parsed) {
    Result r = failure(Status::bad_xml, std::string(rels_name) + " 的XML格式错误（位置 " +
                                            std::to_string(parsed.offset) + "）: " + parsed.description());
    r.offset = static_cast<std::size_t>(parsed.offset);
    return r;
  }
  pugi::xml_node root = doc.document_element();
  if (local_name(root.name()) != "Relationships")
    return failure(Status::bad_xml, std::string(rels_name) + " 不是关系部件");
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || local_name(n.name()) != "Relationship") continue;
    Relationship rel;
    rel.id = n.attribute("Id").value();
    rel.type = n.attribute("Type").value();
    rel.target = n.attribute("Target").value();
    rel.external =
        std::string_view(n.attribute("TargetMode").value()) == "External" || has_scheme(rel.target);
    if (!rel.external) rel.part_name = resolve_part_name(source_part, rel.target);
    out.push_back(std::move(rel));
  }
  return {};
}

}  // namespace

Result Package::finish_open() {
  if (zip_get_num_entries(zip_->archive, 0) <= 0) {
    zip_.reset();
    return failure(Status::not_a_package, "不是有效的DOCX文件（空文件或空压缩包）");
  }
  std::string xml;
  Result r = read_part("/_rels/.rels", xml, std::min(part_limit_, kRelationshipsLimit));
  if (!r) {
    zip_.reset();
    if (r.status == Status::part_missing)
      return failure(Status::no_main_part, "不是有效的DOCX文件: 缺少包关系部件 /_rels/.rels");
    return r;
  }
  std::vector<Relationship> rels;
  r = parse_relationships(xml, "/", "/_rels/.rels", rels);
  if (!r) {
    zip_.reset();
    return r;
  }
  for (const auto& rel : rels) {
    if ((rel.type != kOfficeDocument && rel.type != kOfficeDocumentStrict) || rel.part_name.empty()) continue;
    std::uint64_t index;
    if (find_entry(rel.part_name, index)) {
      main_part_ = rel.part_name;
      return {};
    }
  }
  zip_.reset();
  return failure(Status::no_main_part, "不是有效的DOCX文件: 找不到主文档部件");
}

Result Package::find_entry(std::string_view part_name, std::uint64_t& index) const {
  if (!zip_) return failure(Status::file_error, "文档未打开");
  std::string name(part_name.substr(part_name.starts_with("/") ? 1 : 0));
  zip_int64_t i = zip_name_locate(zip_->archive, name.c_str(), 0);
  // Part names compare without regard to case.
  if (i < 0) i = zip_name_locate(zip_->archive, name.c_str(), ZIP_FL_NOCASE);
  // Some writers put Windows separators into targets ("media\\image1.png").
  if (i < 0 && name.find('\\') != std::string::npos) {
    for (char& c : name)
      if (c == '\\') c = '/';
    i = zip_name_locate(zip_->archive, name.c_str(), ZIP_FL_NOCASE);
  }
  if (i < 0) return failure(Status::part_missing, "文档中缺少部件 " + std::string(part_name));
  index = static_cast<std::uint64_t>(i);
  return {};
}

// One part opened for reading, with the bound on inflated bytes. The size in
// the zip directory is only a hint: the bound holds for the bytes actually
// inflated, so a directory that lies cannot make us allocate or read more.
class PartStream {
 public:
  PartStream(zip_t* archive, std::uint64_t index, std::string name, std::size_t limit)
      : name_(std::move(name)), limit_(limit) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) declared_ = st.size;
    if (declared_ > limit_) {
      error_ = too_large();
      return;
    }
    file_ = zip_fopen_index(archive, index, 0);
    if (!file_)
      error_ = failure(Status::part_damaged,
                       "无法读取部件 " + name_ + ": " + zip_error_text(zip_get_error(archive)));
  }
  ~PartStream() {
    if (file_) zip_fclose(file_);
  }
  PartStream(const PartStream&) = delete;
  PartStream& operator=(const PartStream&) = delete;

  // Bytes read, 0 at the end, -1 on failure (then error() tells why).
  std::int64_t read(char* dst, std::size_t n) {
    if (!error_) return -1;
    // Ask for one byte past the bound so that going past it shows.
    n = std::min(n, limit_ + 1 - std::min(limit_ + 1, total_));
    if (n == 0) {
      error_ = too_large();
      return -1;
    }
    zip_int64_t got = zip_fread(file_, dst, n);
    if (got < 0) {
      error_ = failure(Status::part_damaged,
                       "无法读取部件 " + name_ + ": " + zip_error_text(zip_file_get_error(file_)));
      return -1;
    }
    total_ += static_cast<std::size_t>(got);
    if (total_ > limit_) {
      error_ = too_large();
      return -1;
    }
    return got;
  }
  const Result& error() const { return error_; }
  std::uint64_t declared_size() const { return declared_; }

 private:
  Result too_large() const {
    return failure(Status::part_too_large,
                   "部件 " + name_ + " 解压后超过 " + std::to_string(limit_) + " 字节");
  }
  std::string name_;
  std::size_t limit_;
  zip_file_t* file_ = nullptr;
  std::uint64_t declared_ = 0;
  std::size_t total_ = 0;
  Result error_;
};

Result Package::read_part(std::string_view part_name, std::string& out) const {
  return read_part(part_name, out, part_limit_);
}

Result Package::locate_part(std::string_view part_name, std::uint64_t& entry) const {
  return find_entry(part_name, entry);
}

Result Package::stream_part(std::string_view part_name, const PartSink& sink) const {
  std::uint64_t index;
  Result r = find_entry(part_name, index);
  if (!r) return r;
  PartStream part(zip_->archive, index, std::string(part_name), part_limit_);
  if (!part.error()) return part.error();
  std::unique_ptr<char[]> piece(new char[kStreamPiece]);
  for (;;) {
    std::int64_t n = part.read(piece.get(), kStreamPiece);
    if (n < 0) return part.error();
    if (n == 0) return {};
    sink(piece.get(), static_cast<std::size_t>(n));
  }
}

Result Package::read_part(std::string_view part_name, std::string& out, std::size_t limit) const {
  out.clear();
  std::uint64_t index;
  Result r = find_entry(part_name, index);
  if (!r) return r;
  PartStream part(zip_->archive, index, std::string(part_name), limit);
  if (!part.error()) return part.error();
  // Room for the declared size plus one byte, so the normal case reads in one
  // go and sees the end without growing.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(part.declared_size(), limit)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(std::min(std::max<std::size_t>(used * 2, 1 << 16), limit + 1));
    std::int64_t n = part.read(out.data() + used, out.size() - used);
    if (n < 0) {
      out.clear();
      out.shrink_to_fit();
      return part.error();
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return {};
}

// The main part streams through the body scanner in windows, whatever its
// encoding.
Result Package::read_body(BodyText& out) const {
  out.clear();
  std::uint64_t index;
  Result r = find_entry(main_part_, index);
  if (!r) return r;
  PartStream part(zip_->archive, index, main_part_, part_limit_);
  if (!part.error()) return part.error();
  ReadChunk read = [&](char* dst, std::size_t n) -> std::int64_t { return part.read(dst, n); };
  auto hint = static_cast<std::size_t>(std::min<std::uint64_t>(part.declared_size(), part_limit_));
  r = parse_body_xml(read, out, kBodyWindow, hint);
  if (!r && !part.error()) return part.error();
  if (!r && (r.status == Status::bad_xml || r.status == Status::bad_encoding))
    r.message = main_part_ + " 的" + r.message;
  return r;
}

Result Package::read_relationships(std::vector<Relationship>& out) const {
  out.clear();
  if (!zip_) return failure(Status::file_error, "文档未打开");
  std::string rels_name = relationships_part_of(main_part_);
  std::string xml;
  Result r = read_part(rels_name, xml, std::min(part_limit_, kRelationshipsLimit));
  if (r.status == Status::part_missing) return {};
  if (!r) return r;
  return parse_relationships(xml, main_part_, rels_name, out);
}

}  // namespace tavimo::docx
