// The WHATWG conformance data (web-platform-tests urltestdata.json) against our parser.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/json.h"
#include "support/url.h"

namespace lyrafold {
namespace {

// The path is fixed at compile time from the test data folder macro.
constexpr const char* kDataFile = LYRAFOLD_TESTDATA_DIR "/url/urltestdata.json";

// The data holds lone UTF-16 surrogates in escapes; a browser turns them into U+FFFD when it
// converts the string, and the JSON reader refuses them, so they are replaced in the text first.
std::string replace_lone_surrogates(const std::string& text) {
  const auto surrogate_at = [&](std::size_t i, char first_low, char first_high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const char d = static_cast<char>(text[i + 2] | 0x20), n = static_cast<char>(text[i + 3] | 0x20);
    return d == 'd' && n >= first_low && n <= first_high;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    const bool high = surrogate_at(i, '8', 'b');
    const bool low = surrogate_at(i, 'c', 'f');
    // A high half followed directly by a low half is a valid pair and is copied whole, all 12
    // characters.
    if (high && surrogate_at(i + 6, 'c', 'f')) {
      out.append(text, i, 12);
      i += 11;
    } else if (high || low) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Json load_cases() {
  std::ifstream in(kDataFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(replace_lone_surrogates(text.str()));
}

// The scheme the input resolves to: its own, or the base's when it has none.
std::string resolved_scheme(const Json& entry) {
  if (entry.contains("protocol")) {
    const auto protocol = entry["protocol"].get<std::string>();
    // protocol ends in a colon, so "https:" gives "https".
    return protocol.substr(0, protocol.size() - 1);
  }
  const auto own = parse_url(entry["input"].get<std::string>());
  if (own) return own->scheme;
  // When parsing fails, the text before the first colon still counts if it is a special scheme,
  // lowercased and with leading whitespace skipped. Inputs that must fail under a special scheme
  // are thus still grouped as special.
  const std::string input = entry["input"].get<std::string>();
  const auto colon = input.find(':');
  if (colon != std::string::npos) {
    std::string scheme;
    std::size_t start = input.find_first_not_of(" \t\n\r\f");
    for (std::size_t i = start; i < colon; ++i)
      scheme.push_back(static_cast<char>(std::tolower(input[i])));
    if (is_special_scheme(scheme)) return scheme;
  }
  // Otherwise a relative input takes its base's scheme; an empty result groups the entry with the
  // other schemes.
  if (entry.contains("base") && entry["base"].is_string()) {
    const auto base = parse_url(entry["base"].get<std::string>());
    if (base) return base->scheme;
  }
  return "";
}

// An empty string when the entry passes, else what differed.
std::string check(const Json& entry) {
  std::optional<Url> base;
  if (entry.contains("base") && entry["base"].is_string()) {
    base = parse_url(entry["base"].get<std::string>());
    // A base that does not parse passes only when the entry expects failure.
    if (!base) return entry.value("failure", false) ? "" : "base failed to parse";
  }
  const auto url = parse_url(entry["input"].get<std::string>(), base ? &*base : nullptr);
  // An expected failure passes exactly when parsing fails; otherwise the href that was produced is
  // reported.
  if (entry.value("failure", false)) return url ? "parsed, expected failure: " + url->href() : "";
  if (!url) return "failed, expected " + entry["href"].get<std::string>();
  const std::pair<const char*, std::string> fields[] = {
      {"href", url->href()},         {"origin", url->origin()},   {"protocol", url->protocol()},
      {"username", url->username},   {"password", url->password}, {"host", url->host_text()},
      {"hostname", url->hostname()}, {"port", url->port_text()},  {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()}};
  std::string differences;
  for (const auto& [key, actual] : fields) {
    // Only fields the entry lists are compared; every difference is collected, not just the first.
    if (!entry.contains(key)) continue;
    const auto expected = entry[key].get<std::string>();
    if (expected != actual)
      differences += std::string(key) + " '" + actual + "' != '" + expected + "' ";
  }
  return differences;
}

// Entries of special schemes that we knowingly answer differently, with the reason.
const std::set<std::string> kKnownDifferences = {};

TEST(UrlConformance, EverySpecialSchemeEntryMatches) {
  const Json cases = load_cases();
  int special_total = 0, special_passed = 0, other_total = 0, other_passed = 0;
  std::string failures;
  for (const auto& entry : cases) {
    // Only objects are cases; any other element is skipped.
    if (!entry.is_object()) continue;
    const auto input = entry["input"].get<std::string>();
    const std::string difference = check(entry);
    // Entries are grouped by resolved scheme. Differences fail the test only for special schemes
    // not listed in kKnownDifferences; differences under other schemes are only printed.
    const bool special = is_special_scheme(resolved_scheme(entry));
    (special ? special_total : other_total) += 1;
    if (difference.empty()) {
      (special ? special_passed : other_passed) += 1;
    } else if (special && !kKnownDifferences.contains(input)) {
      failures += "\n  input '" + input + "' base '" +
                  (entry["base"].is_string() ? entry["base"].get<std::string>() : "null") +
                  "': " + difference;
    } else if (!special) {
      std::cout << "other-scheme difference: '" << input << "': " << difference << "\n";
    }
  }
  std::cout << "special-scheme entries: " << special_passed << " of " << special_total
            << " pass; other schemes: " << other_passed << " of " << other_total << "\n";
  EXPECT_TRUE(failures.empty()) << failures;
  // Guards against a run that silently read nothing: more than 400 special entries must have been
  // counted.
  EXPECT_GT(special_total, 400) << "the conformance data was not read";
}

}  // namespace
}  // namespace lyrafold
