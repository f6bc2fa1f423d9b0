#pragma once
// Cutting text at a separator character.
#include "hv/core/array.h"

#include <functional>
#include <string>
#include <vector>

namespace hv {

// n cuts give n + 1 pieces: neighbouring, leading and trailing separators each
// give an empty piece; an empty text gives one empty piece. With max_cuts > 0
// the search stops after that many cuts and the rest, separators included, is
// the last piece.
std::vector<std::string> split(std::string const& text, char separator, int max_cuts = 0);

// The same cuts, each piece handed to `function` as it is found (a view into
// `text`). An empty text calls nothing. Pieces are limited to 2^31 - 1 bytes.
void split_each(
    std::string const& text, char separator, std::function<void(array<char>&)> const& function, int max_cuts = 0);

} // namespace hv
