/*
 * Cuts a text at each occurrence of one separator character, either gathering copies of the pieces
 * in a vector or handing each piece in turn to a callback as a view into the text. Both forms use
 * one walker that reports each piece as begin and end offsets, so their cuts match.
 */
#include "hv/core/split.h"

#include "hv/core/assert.h"

#include <cstdlib>
#include <limits>

namespace hv {

namespace {

// Calls `cut(begin, end)` for every piece, in order; shared by both forms so
// that they cut identically.
template <typename Cut> void for_each_piece(std::string const& text, char separator, int max_cuts, Cut&& cut)
{
    size_t start = 0;
    int cuts = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The limit is tested before the separator, so once max_cuts is reached the rest goes to
        // the last piece: "a,b,c" with max_cuts 1 gives "a" and "b,c".
        if (max_cuts > 0 && cuts >= max_cuts)
            break;
        if (text[i] == separator) {
            cut(start, i);
            start = i + 1;
            ++cuts;
        }
    }
    cut(start, text.size());
}

} // namespace

std::vector<std::string> split(std::string const& text, char separator, int max_cuts)
{
    std::vector<std::string> pieces;
    for_each_piece(
        text, separator, max_cuts, [&](size_t begin, size_t end) { pieces.emplace_back(text, begin, end - begin); });
    return pieces;
}

void split_each(
    std::string const& text, char separator, std::function<void(array<char>&)> const& function, int max_cuts)
{
    // Unlike split, an empty text hands the callback no empty piece.
    if (text.empty())
        return;
    for_each_piece(text, separator, max_cuts, [&](size_t begin, size_t end) {
        HV_ASSERT(end - begin <= size_t(std::numeric_limits<int32_t>::max()));
        array<char> piece;
        piece.data = const_cast<char*>(text.data()) + begin;
        piece.size = int32_t(end - begin);
        function(piece);
        if (piece.owned)
            std::free(piece.data);
    });
}

} // namespace hv
