#pragma once
// The content security policy sent with every embedded document.

#include <string>

namespace lyrafold {

std::string content_security_policy();

}  // namespace lyrafold
