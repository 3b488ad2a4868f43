/*
 * Parses a URL with a state machine that reads the preprocessed input one byte per step, filling a
 * Url and resolving against an optional base. Each state reads the current byte and may append it
 * to buffer_ or to a Url field. It may also move pointer_ back by one, so the next state rereads
 * that byte, or forward by one to skip a byte. Past the last byte, states get kEnd, so they can
 * flush what they buffered. A step that returns false aborts the parse with no result. Host text
 * goes to parse_host, and other parts go through append_percent_encoded with the set each part
 * needs.
 */
#include "support/url.h"

#include <cstddef>

#include "support/url_percent.h"

namespace lyrafold {
namespace {

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// at() returns bytes as 0..255, so -1 can never be mistaken for input.
constexpr int kEnd = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Leading and trailing C0 controls and spaces go, and every tab and newline anywhere.
std::string preprocess(std::string_view input) {
  // The cast to unsigned makes bytes from 0x80 up (UTF-8) count as ordinary text; 0x00..0x20
  // covers C0 controls and space.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// A letter and then ':' or '|': "C|" counts too, and path_state later rewrites it as "C:".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The drive letter must end the text or be followed by a segment or part delimiter; "C:x" does not
// count.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_lower(std::string_view s, std::string_view lower_text) {
  if (s.size() != lower_text.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (lower(s[i]) != lower_text[i]) return false;
  return true;
}

// Percent-encoded dots count as dots, in either case: "%2E" is ".", and ".%2e" and "%2E." are
// "..".
bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") ||
         equals_lower(s, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path.front()))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

class Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  // The loop stops only after a step at or past the end that leaves pointer_ there. A state that
  // steps back from kEnd is therefore fed kEnd again after the reread.
  std::optional<Url> run() {
    for (pointer_ = 0;; ++pointer_) {
      if (!step(at(pointer_))) return std::nullopt;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return std::move(url_);
    }
  }

 private:
  // Any index outside the input gives kEnd, including -1 after a state rewinds to restart.
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(input_.size())) return kEnd;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  // Peeks at the text after the current byte without consuming it.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here < input_.size() ? std::string_view(input_).substr(here) : std::string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  // A "/" or, in special schemes, a "\" ends a segment.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }

  // These set empty strings rather than nullopt, so "x?" keeps an empty query, which differs from
  // having no query.
  void begin_query() {
    url_.query = "";
    state_ = State::kQuery;
  }
  void begin_fragment() {
    url_.fragment = "";
    state_ = State::kFragment;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  bool step(int c);
  bool scheme_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  void file_state(int c);
  void file_slash_state(int c);
  bool file_host_state(int c);
  void path_state(int c);
  void relative_state(int c);

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

// A state that changes state_ and decrements pointer_ hands the same byte to the new state on the
// next iteration.
bool Parser::step(int c) {
  switch (state_) {
    case State::kSchemeStart:
      if (is_alpha(c)) {
        buffer_.push_back(lower(c));
        state_ = State::kScheme;
      } else {
        state_ = State::kNoScheme;
        --pointer_;
      }
      return true;
    case State::kScheme:
      return scheme_state(c);
    case State::kNoScheme:
      // With no base there is nothing to resolve against. A base with an opaque path only accepts
      // a fragment, as "#x" against "mailto:a".
      if (base_ == nullptr || (base_->opaque_path && c != '#')) return false;
      if (base_->opaque_path) {
        url_.scheme = base_->scheme;
        url_.opaque_path = true;
        url_.path = base_->path;
        url_.query = base_->query;
        url_.fragment = "";
        state_ = State::kFragment;
      } else {
        state_ = base_->scheme != "file" ? State::kRelative : State::kFile;
        --pointer_;
      }
      return true;
    case State::kSpecialRelativeOrAuthority:
      // "//" here is an authority: the second slash is skipped, so the next byte read is the one
      // after it.
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::kRelative;
        --pointer_;
      }
      return true;
    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kRelative:
      relative_state(c);
      return true;
    case State::kRelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::kAuthority;
      } else {
        copy_authority_from_base();
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kSpecialAuthoritySlashes:
      // Expects "//". Without it, the byte is reread in the next state, which skips any run of
      // slashes and backslashes anyway.
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining().starts_with('/'))
        ++pointer_;
      else
        --pointer_;
      return true;
    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      return true;
    case State::kAuthority:
      return authority_state(c);
    case State::kHost:
      return host_state(c);
    case State::kPort:
      return port_state(c);
    case State::kFile:
      file_state(c);
      return true;
    case State::kFileSlash:
      file_slash_state(c);
      return true;
    case State::kFileHost:
      return file_host_state(c);
    case State::kPathStart:
      if (special()) {
        state_ = State::kPath;
        if (c != '/' && c != '\\') --pointer_;
      } else if (c == '?') {
        begin_query();
      } else if (c == '#') {
        begin_fragment();
      } else if (c != kEnd) {
        state_ = State::kPath;
        if (c != '/') --pointer_;
      }
      return true;
    case State::kPath:
      path_state(c);
      return true;
    case State::kOpaquePath:
      if (c == '?') {
        begin_query();
      } else if (c == '#') {
        begin_fragment();
      } else if (c != kEnd) {
        // scheme_state created this single element when it chose an opaque path.
        append_percent_encoded(url_.path.front(), static_cast<unsigned char>(c),
                               PercentSet::kC0Control);
      }
      return true;
    case State::kQuery:
      if (c == '#') {
        begin_fragment();
      } else if (c != kEnd) {
        append_percent_encoded(*url_.query, static_cast<unsigned char>(c),
                               special() ? PercentSet::kSpecialQuery : PercentSet::kQuery);
      }
      return true;
    case State::kFragment:
      if (c != kEnd)
        append_percent_encoded(*url_.fragment, static_cast<unsigned char>(c),
                               PercentSet::kFragment);
      return true;
  }
  return false;
}

bool Parser::scheme_state(int c) {
  if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
    buffer_.push_back(lower(c));
    return true;
  }
  if (c != ':') {
    // Not a scheme after all: start over without one.
    buffer_.clear();
    state_ = State::kNoScheme;
    // -1 makes the loop's increment restart at 0, so the whole input is reread as a URL without a
    // scheme.
    pointer_ = -1;
    return true;
  }
  url_.scheme = std::move(buffer_);
  buffer_.clear();
  if (url_.scheme == "file") {
    state_ = State::kFile;
  } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (special()) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::kPathOrAuthority;
    ++pointer_;
  } else {
    url_.opaque_path = true;
    url_.path.assign(1, std::string());
    state_ = State::kOpaquePath;
  }
  return true;
}

void Parser::relative_state(int c) {
  url_.scheme = base_->scheme;
  // Starting with a slash means a new path, or with a second slash a new authority, so nothing
  // more is copied from the base yet.
  if (is_slash(c)) {
    state_ = State::kRelativeSlash;
    return;
  }
  copy_authority_from_base();
  url_.path = base_->path;
  url_.query = base_->query;
  if (c == '?') {
    begin_query();
  } else if (c == '#') {
    begin_fragment();
  } else if (c != kEnd) {
    // Any other byte starts a relative path: the base query is dropped and so is the last base
    // segment. For example, "c" against "/a/b" gives "/a/c".
    url_.query.reset();
    shorten_path(url_);
    state_ = State::kPath;
    --pointer_;
  }
}

// Buffers the authority until it ends. At each "@" the buffer so far becomes userinfo: an earlier
// "@" is kept as "%40", and the first ":" switches from username to password. At the end, pointer_
// rewinds so kHost rereads the host text.
bool Parser::authority_state(int c) {
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (const char b : buffer_) {
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                             static_cast<unsigned char>(b), PercentSet::kUserinfo);
    }
    buffer_.clear();
  } else if (c == kEnd || is_slash(c) || c == '?' || c == '#') {
    if (at_sign_seen_ && buffer_.empty()) return false;
    // Rewinding by buffer size plus one puts pointer_ just before the host. For "u@host/", "/"
    // steps back over "host" to "@", and the increment lands on "h".
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    buffer_.push_back(static_cast<char>(c));
  }
  return true;
}

bool Parser::host_state(int c) {
  // Inside brackets a colon belongs to the IPv6 address, not to the port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    auto host = parse_host(buffer_, !special());
    if (!host) return false;
    url_.host = std::move(host);
    buffer_.clear();
    state_ = State::kPort;
  } else if (c == kEnd || is_slash(c) || c == '?' || c == '#') {
    --pointer_;
    // Special schemes need a host. Other schemes may have an empty one, marked kEmpty.
    if (special() && buffer_.empty()) return false;
    auto host = parse_host(buffer_, !special());
    if (!host) return false;
    if (host->text.empty()) host->kind = HostKind::kEmpty;
    url_.host = std::move(host);
    buffer_.clear();
    state_ = State::kPathStart;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(static_cast<char>(c));
  }
  return true;
}

bool Parser::port_state(int c) {
  if (is_digit(c)) {
    // Leading zeros are allowed; anything past five significant digits is out of range.
    if (!(buffer_ == "0" && c == '0')) {
      if (buffer_ == "0") buffer_.clear();
      buffer_.push_back(static_cast<char>(c));
    }
    // The zero handling keeps only significant digits, so "00080" becomes "80", and a sixth digit
    // fails at once.
    return buffer_.size() <= 5;
  }
  if (c == kEnd || is_slash(c) || c == '?' || c == '#') {
    if (!buffer_.empty()) {
      const unsigned long port = std::stoul(buffer_);
      if (port > 65535) return false;
      if (default_port(url_.scheme) == port)
        url_.port.reset();
      else
        url_.port = static_cast<std::uint16_t>(port);
      buffer_.clear();
    }
    state_ = State::kPathStart;
    --pointer_;
    return true;
  }
  return false;
}

void Parser::file_state(int c) {
  url_.scheme = "file";
  // A file URL always has a host, empty unless one is parsed or copied from the base.
  url_.host = UrlHost{HostKind::kEmpty, ""};
  if (c == '/' || c == '\\') {
    state_ = State::kFileSlash;
    return;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      begin_query();
    } else if (c == '#') {
      begin_fragment();
    } else if (c != kEnd) {
      url_.query.reset();
      // A relative reference that starts with a drive letter replaces the whole base path.
      // Otherwise the last base segment goes, as in other schemes.
      if (!starts_with_windows_drive_letter(from_pointer()))
        shorten_path(url_);
      else
        url_.path.clear();
      state_ = State::kPath;
      --pointer_;
    }
    return;
  }
  state_ = State::kPath;
  --pointer_;
}

void Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::kFileHost;
    return;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    // "/x" against a base whose path starts with "C:" keeps that drive, giving "/C:/x".
    url_.host = base_->host;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
        is_normalized_windows_drive_letter(base_->path.front()))
      url_.path.push_back(base_->path.front());
  }
  state_ = State::kPath;
  --pointer_;
}

bool Parser::file_host_state(int c) {
  if (c != kEnd && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/" is a path, not a host; the buffer becomes its first segment.
    state_ = State::kPath;
    return true;
  }
  if (buffer_.empty()) {
    url_.host = UrlHost{HostKind::kEmpty, ""};
  } else {
    auto host = parse_host(buffer_, false);
    if (!host) return false;
    // "localhost" is stored as the empty host.
    if (host->text == "localhost") host = UrlHost{HostKind::kEmpty, ""};
    url_.host = std::move(host);
    buffer_.clear();
  }
  state_ = State::kPathStart;
  return true;
}

void Parser::path_state(int c) {
  // Every byte of a segment is percent-encoded as it arrives; the segment is only pushed or
  // resolved at a delimiter.
  if (c != kEnd && !is_slash(c) && c != '?' && c != '#') {
    append_percent_encoded(buffer_, static_cast<unsigned char>(c), PercentSet::kPath);
    return;
  }
  const bool ends_with_slash = is_slash(c);
  // ".." removes the last segment. When no slash follows, it also adds an empty one so the path
  // still ends in "/": "/a/b/.." gives "/a/".
  if (is_double_dot(buffer_)) {
    shorten_path(url_);
    if (!ends_with_slash) url_.path.emplace_back();
  } else if (is_single_dot(buffer_)) {
    if (!ends_with_slash) url_.path.emplace_back();
  } else {
    // Only the first segment of a file path is normalised from "C|" to "C:".
    if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
      buffer_[1] = ':';
    url_.path.push_back(std::move(buffer_));
  }
  buffer_.clear();
  if (c == '?') {
    begin_query();
  } else if (c == '#') {
    begin_fragment();
  }
}

}  // namespace

std::optional<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace lyrafold
