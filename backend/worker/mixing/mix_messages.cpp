#include "mixing/mix_messages.h"

namespace lyrafold::mixing {
namespace {

// "von Anna (P2) für die Zeile „…“": as much as the service told us about the take.
std::string whose(const MixTake& take) {
  std::string who = take.singer.empty() ? take.part : take.singer;
  if (!take.singer.empty() && !take.part.empty()) who += " (" + take.part + ")";
  std::string text = who.empty() ? "Ein Take" : "Der Take von " + who;
  if (!take.line_text.empty()) text += " für die Zeile „" + take.line_text + "“";
  return text;
}

}  // namespace

std::string missing_take_message(const MixTake& take) {
  return whose(take) + " fehlt auf dem Server. Sobald er wieder da ist, den Mix erneut versuchen.";
}

std::string unreadable_take_message(const MixTake& take) {
  return whose(take) + " ist beschädigt und lässt sich nicht abspielen.";
}

}  // namespace lyrafold::mixing
