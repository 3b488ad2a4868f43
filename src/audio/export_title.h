#pragma once
// The readable part of an exported mix's file name.

#include <optional>
#include <string>

namespace lyrafold {

// Keeps Unicode letters and numbers, spaces, "-" and "_" (at most 50 of them), trims spaces at
// both ends; "Mix" when nothing is left or there is no title.
std::string export_title(const std::optional<std::string>& title);

}  // namespace lyrafold
