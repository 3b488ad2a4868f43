/*
 * Builds the take list the mixing library gets, in the order of the job's `takes` id array. Take
 * rows, player names and chart line texts are first put into maps keyed by id, so each id is
 * joined with its row, the singer's display name and its line's text by lookup. Each take is given
 * a numbered WAV path in `folder` to download to.
 */
#include "worker/mix_inputs.h"

#include <map>
#include <string>

#include "mixing/mix_messages.h"

namespace lyrafold::worker {

namespace {

// Maps each chart line's string id to its text. Lines without a string id are skipped, and a
// missing or non-string text becomes empty. A later duplicate id overwrites an earlier one, and a
// chart with no `lines` array gives an empty map.
std::map<std::string, std::string> line_texts(const Json& chart) {
  std::map<std::string, std::string> texts;
  const auto lines = chart.find("lines");
  if (lines == chart.end() || !lines->is_array()) return texts;
  for (const Json& line : *lines)
    if (line.is_object() && line.value("id", Json()).is_string())
      texts[line["id"].get<std::string>()] =
          line.value("text", Json()).is_string() ? line["text"].get<std::string>() : "";
  return texts;
}

}  // namespace

Result<std::vector<FrozenTake>> frozen_takes(const MixJobRows& rows,
                                             const std::filesystem::path& folder) {
  // A `params` that is not an object counts the same as an absent, non-array or empty `takes`
  // list.
  const auto ids = rows.params.is_object() ? rows.params.find("takes") : rows.params.end();
  if (ids == rows.params.end() || !ids->is_array() || ids->empty())
    return fail(mixing::kBadSettings);

  std::map<std::string, const TakeRow*> by_id;
  // With duplicate take ids, the last row wins.
  for (const TakeRow& take : rows.takes) by_id[take.id] = &take;
  std::map<std::string, std::string> names;
  for (const PlayerRow& player : rows.players) names[player.user_id] = player.display_name;
  const auto texts = line_texts(rows.chart);

  std::vector<FrozenTake> frozen;
  for (const Json& id : *ids) {
    // One id that is not a non-empty string fails the whole list.
    if (!id.is_string() || id.get<std::string>().empty()) return fail(mixing::kBadSettings);
    // The file index is the number of takes already frozen, so the third id becomes `2.wav` even
    // if it repeats an earlier id.
    FrozenTake out;
    out.take.id = id.get<std::string>();
    // Numbered files: nothing a row says reaches a local file name.
    out.take.path = folder / (std::to_string(frozen.size()) + ".wav");
    // Without a row, the take keeps only its id and path, and `storage_path` stays empty.
    if (const auto row = by_id.find(out.take.id); row != by_id.end()) {
      const TakeRow& take = *row->second;
      out.storage_path = take.storage_path;
      out.take.start_sample = take.start_sample;
      out.take.line_id = take.line_id;
      out.take.part = take.part;
      // A singer with no player row keeps the take's default name.
      if (const auto name = names.find(take.user_id); name != names.end())
        out.take.singer = name->second;
      if (const auto text = texts.find(take.line_id); text != texts.end())
        out.take.line_text = text->second;
    }
    frozen.push_back(std::move(out));
  }
  return frozen;
}

}  // namespace lyrafold::worker
