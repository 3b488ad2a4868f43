#pragma once
// lyrafold-audio score TAKE.wav GUIDE.wav [--instrumental FILE] [--at MS]

#include <span>

namespace lyrafold {

// Prints the take's score as one JSON object; returns the exit status.
int score_command(std::span<char*> args);

}  // namespace lyrafold
