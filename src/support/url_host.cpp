/*
 * Turns the host text of a URL into a UrlHost. parse_host sends bracketed text to the IPv6 parser.
 * Opaque hosts are only checked for forbidden bytes and C0-encoded. All other text is
 * percent-decoded and passed through domain_to_ascii, then through the IPv4 parser when it ends in
 * a number. domain_to_ascii lower-cases plain ASCII itself and hands only non-ASCII text or "xn--"
 * labels to ICU's UTS #46 mapping, which is opened once.
 */
#include "support/url_host.h"

#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/url_ip.h"
#include "support/url_percent.h"

namespace lyrafold {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also forbid every C0 control, "%" and DEL. These are checked after decoding and mapping.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// OR with 0x20 folds 'X' and 'N' to lower case, so "XN--" matches as well.
bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// ASCII without any "xn--" label: UTS #46 would only lower-case it.
bool needs_idna(std::string_view domain) {
  if (std::any_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) != 0; }))
    return true;
  std::size_t start = 0;
  for (;;) {
    const auto dot = domain.find('.', start);
    if (starts_with_ace_prefix(domain.substr(start, dot - start))) return true;
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

// Opened on first use and kept for the process. If ICU fails, this is nullptr and every later IDNA
// conversion fails.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Two passes: the first only measures, and ICU reports that as a buffer overflow, so that status
// is accepted. The second fills the string. Ill-formed UTF-8 becomes U+FFFD.
std::optional<std::u16string> to_utf16(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const auto size = static_cast<int32_t>(utf8.size());
  u_strFromUTF8WithSub(nullptr, 0, &length, utf8.data(), size, 0xfffd, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, utf8.data(), size, 0xfffd, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::optional<std::string> icu_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  const auto source = to_utf16(domain);
  if (idna == nullptr || !source) return std::nullopt;
  // First guess: four times the input length plus 64. On overflow, the length ICU reported sizes a
  // second call.
  std::vector<char16_t> out(source->size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  auto length = uidna_nameToASCII(idna, source->data(), static_cast<int32_t>(source->size()),
                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToASCII(idna, source->data(), static_cast<int32_t>(source->size()),
                               out.data(), length, &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // CheckHyphens and VerifyDnsLength are off in the URL standard.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Any other error flag, such as a bidi or joiner violation, rejects the domain.
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = out[static_cast<std::size_t>(i)];
    // Output that is still not ASCII rejects the domain.
    if (c > 0x7f) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  return ascii;
}

std::optional<UrlHost> parse_opaque_host(std::string_view input) {
  for (const char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  return UrlHost{HostKind::kOpaque, percent_encode(input, PercentSet::kC0Control)};
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> ascii;
  if (needs_idna(domain)) {
    ascii = icu_to_ascii(domain);
  } else {
    ascii = std::string(domain);
    for (auto& c : *ascii)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // An empty result fails too, as does any forbidden byte left after mapping.
  if (!ascii || ascii->empty()) return std::nullopt;
  for (const char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  return ascii;
}

std::optional<UrlHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // "[" alone, or text without a closing "]", is refused.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return UrlHost{HostKind::kIpv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (is_opaque) return parse_opaque_host(input);
  const auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  // Once ends_in_a_number holds, the text must parse as IPv4 or the host fails; it is never kept
  // as a domain.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return UrlHost{HostKind::kIpv4, serialize_ipv4(*address)};
  }
  return UrlHost{HostKind::kDomain, *ascii};
}

}  // namespace lyrafold
