// The JSON value type of commands, their arguments and their answers.
#pragma once

#include <nlohmann/json.hpp>

namespace oxle {
using Json = nlohmann::json;
}
